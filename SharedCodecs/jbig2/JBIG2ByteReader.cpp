/*
 * Builds big-endian numbers bytewise: 0x01 then 0x02 gives 0x0102.
 */
#include "SharedCodecs/jbig2/JBIG2ByteReader.h"

uint32_t JBIG2ByteReader::ReadNumber(int inBytes) {
    uint32_t value = 0;
    for (int i = 0; i < inBytes; ++i) value = (value << 8) | static_cast<uint32_t>(ReadByte() & 0xFF);
    return value;
}
