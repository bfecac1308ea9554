#include "ImportExport/metafile/RecordReader.h"

#include <cstring>

float RecordReader::F32(size_t inAt) {
    const uint32_t theBits = U32(inAt);
    float theValue;
    std::memcpy(&theValue, &theBits, sizeof theValue);
    return theValue;
}
