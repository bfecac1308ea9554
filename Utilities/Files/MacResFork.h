// Macintosh resource forks held in memory: validation, look-up of a resource by type and identifier,
// and finding the resource fork inside MacBinary data. Every number is big-endian; every offset is
// checked against the bytes actually present, whatever the structures claim.
#pragma once

#include <cstdint>

// A view of a resource fork (it owns nothing; the bytes must outlive it).
class MacResFork {
public:
    MacResFork(const uint8_t* inData, uint64_t inLength) : mData(inData), mLength(inLength) {}

    // The header's data and map lie inside the fork, one after the other, the later one ending exactly at
    // the fork's end.
    bool IsValid() const;
    // The bytes of the resource (after its length word) of inType (four characters read as a big-endian
    // number, e.g. 'PICT') and inIdentifier; false with null and 0 when it is missing or any structure on
    // the way reaches beyond the fork.
    bool Lookup(uint32_t inType, int16_t inIdentifier, const uint8_t*& outData, uint32_t& outLength) const;

private:
    const uint8_t* mData;
    uint64_t mLength;
};

// MacBinary: a 128-byte header (data-fork length at 83, resource-fork length at 87), the data fork padded
// to a multiple of 128 bytes, then the resource fork. Answers the start of the valid resource fork in
// inData (its length is the header's, and it lies wholly inside inLength bytes), or null.
const uint8_t* FindMacBinaryResFork(const uint8_t* inData, uint64_t inLength);
