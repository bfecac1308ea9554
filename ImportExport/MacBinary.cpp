#include "ImportExport/MacBinary.h"

#include "Utilities/Files/MacResFork.h"

namespace {

uint32_t ReadBigEndian32(const uint8_t* inBytes) {
    return uint32_t(inBytes[0]) << 24 | uint32_t(inBytes[1]) << 16 | uint32_t(inBytes[2]) << 8 | inBytes[3];
}

}  // namespace

uint32_t MacBinary::DataForkLength() const { return ReadBigEndian32(mData + 83); }

uint32_t MacBinary::ResourceForkLength() const { return ReadBigEndian32(mData + 87); }

bool MacBinary::IsValid() const {
    if (!mData || mLength < int32_t(kHeaderSize)) return false;
    if (DataForkLength() & 0x80000000u) return false;
    if (int32_t(ResourceForkLength()) < 0) return false;
    // The search itself requires the data fork within the bytes and the resource fork wholly inside them.
    return FindMacBinaryResFork(mData, uint64_t(mLength)) != nullptr;
}
