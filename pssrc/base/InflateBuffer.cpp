/*
 * Runs zlib once over the whole input with Z_FINISH, so a stream that needs more room than the
 * output has does not reach Z_STREAM_END.
 */
#include "pssrc/base/InflateBuffer.h"

#include <climits>
#include <zlib.h>

bool inflateBuffer(const uint8_t* inPacked, size_t inPackedSize, uint8_t* outData, size_t inSize) {
    // zlib counts available bytes in uInt; the casts below would cut larger sizes.
    if (!inPacked || inPackedSize > UINT_MAX || inSize > UINT_MAX || (inSize > 0 && !outData)) return false;
    z_stream theStream{};
    if (inflateInit(&theStream) != Z_OK) return false;
    theStream.next_in = const_cast<Bytef*>(inPacked);
    theStream.avail_in = static_cast<uInt>(inPackedSize);
    theStream.next_out = outData;
    theStream.avail_out = static_cast<uInt>(inSize);
    const int theResult = inflate(&theStream, Z_FINISH);
    const bool theWhole = theResult == Z_STREAM_END && theStream.total_out == inSize;
    inflateEnd(&theStream);
    return theWhole;
}
