/*
 * Reads resource-fork structures in place and hands out pointers into the caller's buffer, copying
 * nothing. A look-up goes from the header to the map, the type list, the reference list and the
 * resource data, and checks each stage against the buffer before reading it. The MacBinary search
 * relies on the fork's own validity check to recognise where the fork starts.
 */
#include "Utilities/Files/MacResFork.h"

#include <algorithm>

namespace {

constexpr uint64_t kHeaderBytes = 16;
constexpr uint64_t kMacBinaryHeader = 128;

uint32_t Read32(const uint8_t* inBytes) {
    return (uint32_t(inBytes[0]) << 24) | (uint32_t(inBytes[1]) << 16) | (uint32_t(inBytes[2]) << 8) | inBytes[3];
}
uint32_t Read24(const uint8_t* inBytes) { return (uint32_t(inBytes[0]) << 16) | (uint32_t(inBytes[1]) << 8) | inBytes[2]; }
uint16_t Read16(const uint8_t* inBytes) { return static_cast<uint16_t>((inBytes[0] << 8) | inBytes[1]); }

// [inStart, inStart + inBytes) lies within a fork of inLength bytes (all sums in 64 bits).
bool Within(uint64_t inStart, uint64_t inBytes, uint64_t inLength) {
    return inStart <= inLength && inBytes <= inLength - inStart;
}

}  // namespace

bool MacResFork::IsValid() const {
    if (!mData || mLength < kHeaderBytes) return false;
    const uint64_t theDataOffset = Read32(mData);
    const uint64_t theMapOffset = Read32(mData + 4);
    const uint64_t theDataLength = Read32(mData + 8);
    const uint64_t theMapLength = Read32(mData + 12);
    if (theDataOffset < kHeaderBytes || theMapOffset < kHeaderBytes) return false;
    // Either part may come first, and a gap between them is allowed. With data at 256 for 100
    // bytes and the map at 356 for 50, the fork must be exactly 406 bytes long.
    if (theMapOffset >= theDataOffset)
        return theMapOffset >= theDataOffset + theDataLength && theMapOffset + theMapLength == mLength;
    return theDataOffset >= theMapOffset + theMapLength && theDataOffset + theDataLength == mLength;
}

bool MacResFork::Lookup(uint32_t inType, int16_t inIdentifier, const uint8_t*& outData, uint32_t& outLength) const {
    outData = nullptr;
    outLength = 0;
    if (!mData || mLength < kHeaderBytes) return false;
    const uint64_t theDataOffset = Read32(mData);
    const uint64_t theMap = Read32(mData + 4);
    const uint64_t theMapLength = Read32(mData + 12);
    // The map must have 30 bytes even if it claims fewer, because the type count is read from its
    // bytes 28 and 29.
    if (!Within(theMap, std::max<uint64_t>(theMapLength, 30), mLength)) return false;

    const uint64_t theTypeList = theMap + Read16(mData + theMap + 24);
    // Counts are stored less one, here and in the type entries: a stored 0 means one item.
    const uint64_t theTypeCount = uint64_t(Read16(mData + theMap + 28)) + 1;
    if (!Within(theTypeList + 2, theTypeCount * 8, mLength)) return false;
    for (uint64_t theType = 0; theType < theTypeCount; ++theType) {
        const uint8_t* theEntry = mData + theTypeList + 2 + theType * 8;
        if (Read32(theEntry) != inType) continue;
        const uint64_t theCount = uint64_t(Read16(theEntry + 4)) + 1;
        // This offset counts from the start of the type list, not from the entry that holds it.
        const uint64_t theReferences = theTypeList + Read16(theEntry + 6);
        if (!Within(theReferences, theCount * 12, mLength)) return false;
        for (uint64_t theIndex = 0; theIndex < theCount; ++theIndex) {
            const uint8_t* theReference = mData + theReferences + theIndex * 12;
            if (static_cast<int16_t>(Read16(theReference)) != inIdentifier) continue;
            const uint64_t theResource = theDataOffset + Read24(theReference + 5);
            // The length word must itself be in range before its value can be used to check the
            // bytes after it.
            if (!Within(theResource, 4, mLength)) return false;
            const uint32_t theLength = Read32(mData + theResource);
            if (!Within(theResource + 4, theLength, mLength)) return false;
            outData = mData + theResource + 4;
            outLength = theLength;
            return true;
        }
        // The first entry of the wanted type decides; a later entry of the same type is not
        // searched.
        return false;
    }
    return false;
}

const uint8_t* FindMacBinaryResFork(const uint8_t* inData, uint64_t inLength) {
    if (!inData || inLength < kMacBinaryHeader) return nullptr;
    const uint64_t theDataLength = Read32(inData + 83);
    const uint64_t theForkLength = Read32(inData + 87);
    const uint64_t theDataEnd = kMacBinaryHeader + theDataLength;
    if (theDataEnd > inLength) return nullptr;
    // The outer remainder turns a padding of 128 into 0. A data fork of 300 bytes gets 84, one of
    // 256 gets none.
    const uint64_t thePadding = (kMacBinaryHeader - theDataLength % kMacBinaryHeader) % kMacBinaryHeader;
    auto theForkAt = [&](uint64_t inStart) -> const uint8_t* {
        if (!Within(inStart, theForkLength, inLength)) return nullptr;
        // A fork length below 16, including 0, fails the validity check, so a file without a
        // resource fork gives null.
        return MacResFork(inData + inStart, theForkLength).IsValid() ? inData + inStart : nullptr;
    };
    if (const uint8_t* theFork = theForkAt(theDataEnd + thePadding)) return theFork;
    // When the padded place holds no valid fork, every start from the unpadded data end to 127
    // bytes past the padded place is tried. For 300 data bytes that is 428 to 639, with 512 the
    // padded place.
    const uint64_t thePositions = std::min(kMacBinaryHeader + thePadding, inLength - theDataEnd);
    for (uint64_t theStep = 0; theStep < thePositions; ++theStep) {
        if (const uint8_t* theFork = theForkAt(theDataEnd + theStep)) return theFork;
    }
    return nullptr;
}
