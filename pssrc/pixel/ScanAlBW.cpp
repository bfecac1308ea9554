#include "pssrc/pixel/ScanAlBW.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/pixel/PixelScale.h"

using pixelscale::compCount;

namespace {

int32_t bytesFor(int inWidth) { return inWidth > 0 ? static_cast<int32_t>((int64_t{inWidth} + 7) / 8) : 0; }

// Inverts the bits of columns inFirst..inLast of a 1-bit plane.
void invertBits(uint8_t* inPlane, int64_t inFirst, int64_t inLast) {
    inFirst = std::max<int64_t>(inFirst, 0);
    if (inLast < inFirst) return;
    const int64_t theFirstByte = inFirst >> 3;
    const int64_t theLastByte = inLast >> 3;
    const uint8_t theFirstMask = static_cast<uint8_t>(0xFF >> (inFirst & 7));
    const uint8_t theLastMask = static_cast<uint8_t>(0xFF << (7 - (inLast & 7)));
    if (theFirstByte == theLastByte) {
        inPlane[theFirstByte] ^= theFirstMask & theLastMask;
        return;
    }
    inPlane[theFirstByte] ^= theFirstMask;
    for (int64_t i = theFirstByte + 1; i < theLastByte; ++i) inPlane[i] ^= 0xFF;
    inPlane[theLastByte] ^= theLastMask;
}

}  // namespace

// --- ScanAlBW ---------------------------------------------------------------------------------

ScanAlBW::ScanAlBW(int inWidth) : ScanB(inWidth), mBytew(bytesFor(inWidth)), mData(nullptr) {}

ScanAlBW::ScanAlBW(uint8_t* inData, int inY, int inFirst, int inLast) : ScanB(0), mBytew(0), mData(inData) {
    setcover(inFirst, inLast, inY);
}

ScanAlBW::ScanAlBW(const ScanAlBW& inSource) : ScanB(inSource), mBytew(inSource.mBytew), mData(inSource.mData) {}

ScanAlBW::ScanAlBW(ScanAlBW&& inSource) noexcept
    : ScanB(inSource), mBytew(inSource.mBytew), mData(inSource.mData) { takeOwnership(inSource); }

ScanAlBW& ScanAlBW::operator=(const ScanAlBW& inSource) {
    if (this == &inSource) return *this;
    releaseUnless(inSource.mData);
    ScanB::operator=(inSource);
    mBytew = inSource.mBytew;
    mData = inSource.mData;
    return *this;
}

ScanAlBW& ScanAlBW::operator=(ScanAlBW&& inSource) noexcept { return moveAssign(*this, inSource); }

ScanAlBW::~ScanAlBW() { releaseMem(); }

void ScanAlBW::init(int inWidth) {
    mWidth = inWidth > 0 ? inWidth : 0;
    mBytew = bytesFor(inWidth);
}

void ScanAlBW::init(uint8_t* inData, int inY, int inFirst, int inLast) {
    releaseUnless(inData);
    setcover(inFirst, inLast, inY);
    mData = inData;
}

size_t ScanAlBW::reqbytes() const { return planeBytes(); }

uint8_t* ScanAlBW::distmem(uint8_t* inBlock) {
    releaseUnless(inBlock);
    mData = inBlock;
    return inBlock + planeBytes();
}

int ScanAlBW::value(int inX) const { return inX >= 0 ? mData[inX / 8] & (0x80 >> (inX % 8)) : 0; }

void ScanAlBW::manageMem() {
    recycleMem();
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    mFlags |= kOwnsMem;
}

void ScanAlBW::recycleMem() {
    releaseMem();
    mData = nullptr;
}

// --- ScanAlClrBW ------------------------------------------------------------------------------

ScanAlClrBW::ScanAlClrBW(int inWidth) : ScanAlBW(inWidth), mPlane(), mDef() {}

ScanAlClrBW::ScanAlClrBW(const ClrDef& inDef, int inWidth) : ScanAlBW(inWidth), mPlane(), mDef(inDef) {}

ScanAlClrBW::ScanAlClrBW(const ScanAlClrBW& inSource) : ScanAlBW(inSource), mPlane(), mDef(inSource.mDef) {}

ScanAlClrBW::ScanAlClrBW(ScanAlClrBW&& inSource) noexcept
    : ScanAlBW(std::move(static_cast<ScanAlBW&>(inSource))), mDef(inSource.mDef) {
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
}

ScanAlClrBW& ScanAlClrBW::operator=(const ScanAlClrBW& inSource) {
    ScanAlBW::operator=(inSource);
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

ScanAlClrBW& ScanAlClrBW::operator=(ScanAlClrBW&& inSource) noexcept {
    ScanAlBW::operator=(std::move(static_cast<ScanAlBW&>(inSource)));
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

ScanAlClrBW::~ScanAlClrBW() = default;

void ScanAlClrBW::init(int inY, int inFirst, int inLast) {
    setcover(inFirst, inLast, inY);
    std::fill(mPlane, mPlane + kMaxClrComps, nullptr);
}

void ScanAlClrBW::init(const ClrDef& inDef, int inWidth, RowAlloc inAlloc) {
    ScanAlBW::init(inWidth);
    mDef = inDef;
    if (inAlloc == RowAlloc::Yes) manageMem();
}

size_t ScanAlClrBW::reqbytes() const { return (compCount(mDef) + 1) * planeBytes(); }

uint8_t* ScanAlClrBW::distmem(uint8_t* inBlock) { return distmemclr(ScanAlBW::distmem(inBlock)); }

uint8_t* ScanAlClrBW::distmemclr(uint8_t* inBlock) {
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) mPlane[i] = inBlock + i * planeBytes();
    return inBlock + theCount * planeBytes();
}

void ScanAlClrBW::manageMem() {
    recycleMem();
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    mFlags |= kOwnsMem;
}

void ScanAlClrBW::recycleMem() {
    ScanAlBW::recycleMem();
    std::fill(mPlane, mPlane + kMaxClrComps, nullptr);
}

int ScanAlClrBW::invertclr() {
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) invertBits(mPlane[i], mFirst, mLast);
    return 1;
}

int ScanAlClrBW::copy(const ScanAlClrBW& inSource) {
    const int theCount = compCount(inSource.mDef);
    if (theCount > compCount(mDef)) return 0;
    if (inSource.mLast >= 0 && int64_t{mBytew} * 8 < int64_t{inSource.mLast} + 1) return 0;
    for (int i = 0; i < theCount; ++i)
        if (!mPlane[i] || !inSource.mPlane[i]) return 0;
    copyCover(inSource);
    const size_t theBytes = std::min(planeBytes(), inSource.planeBytes());
    if (mData && inSource.mData) std::memmove(mData, inSource.mData, theBytes);
    for (int i = 0; i < theCount; ++i) std::memmove(mPlane[i], inSource.mPlane[i], theBytes);
    return 1;
}
