#include "pssrc/pixel/ScanAl8.h"

#include <algorithm>
#include <utility>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/base/MemoryPool.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/RowSpan.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlBW.h"

using pixelscale::compCount;
using rowspan::Cover;

// --- ScanAl8 ----------------------------------------------------------------------------------

ScanAl8::ScanAl8(int inWidth) : ScanB(inWidth), mData(nullptr) {}

ScanAl8::ScanAl8(const ScanAl8& inSource) : ScanB(inSource), mData(nullptr) {}

ScanAl8::ScanAl8(ScanAl8&& inSource) noexcept : ScanB(inSource), mData(inSource.mData) {
    mFlags = inSource.mFlags;
    inSource.mFlags &= ~kOwnsMem;
}

ScanAl8& ScanAl8::operator=(const ScanAl8& inSource) {
    if (this == &inSource) return *this;
    releaseUnless(inSource.mData);
    ScanB::operator=(inSource);
    mData = inSource.mData;
    return *this;
}

ScanAl8& ScanAl8::operator=(ScanAl8&& inSource) noexcept { return moveAssign(*this, inSource); }

ScanAl8::~ScanAl8() { releaseMem(); }

uint8_t* ScanAl8::distmem(uint8_t* inBlock) {
    releaseUnless(inBlock);
    mData = inBlock;
    return inBlock + columns();
}

void ScanAl8::manageMem() {
    releaseMem();
    mData = nullptr;
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    mFlags |= kOwnsMem;
}

void ScanAl8::setalpha(const ClrBlend& inBlend) {
    rowspan::fill(mData, Cover(mFirst, mLast), static_cast<uint8_t>(inBlend.alpha8()));
}

void ScanAl8::setalpha(const ScanAl16* inSource) {
    rowspan::map(inSource->mAlpha2, mData, Cover(mFirst, mLast),
                 [](uint16_t inAlpha) { return static_cast<uint8_t>(inAlpha >> 8); });
}

void ScanAl8::setalpha(const ScanAlBW* inSource, int inValue) {
    const Cover theCover(mFirst, mLast);
    for (ptrdiff_t x = theCover.mBegin; x < theCover.mEnd; ++x)
        mData[x] = inSource->value(static_cast<int>(x)) ? static_cast<uint8_t>(inValue) : 0;
}

// --- ScanAlClr8 -------------------------------------------------------------------------------

ScanAlClr8::ScanAlClr8(int inWidth) : ScanAl8(inWidth), mPlane(), mDef() {}

ScanAlClr8::ScanAlClr8(const ClrDef& inDef, int inWidth) : ScanAl8(inWidth), mPlane(), mDef(inDef) {}

ScanAlClr8::ScanAlClr8(const ScanAlClr8& inSource) : ScanAl8(inSource), mPlane(), mDef(inSource.mDef) {}

ScanAlClr8::ScanAlClr8(ScanAlClr8&& inSource) noexcept
    : ScanAl8(std::move(static_cast<ScanAl8&>(inSource))), mDef(inSource.mDef) {
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
}

ScanAlClr8& ScanAlClr8::operator=(const ScanAlClr8& inSource) {
    ScanAl8::operator=(inSource);
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

ScanAlClr8& ScanAlClr8::operator=(ScanAlClr8&& inSource) noexcept {
    ScanAl8::operator=(std::move(static_cast<ScanAl8&>(inSource)));
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

ScanAlClr8::~ScanAlClr8() = default;

void ScanAlClr8::init(int inY, int inFirst, int inLast) {
    setcover(inFirst, inLast, inY);
    std::fill(mPlane, mPlane + kMaxClrComps, nullptr);
}

void ScanAlClr8::init(const ClrDef& inDef, int inWidth, RowAlloc inAlloc) {
    mWidth = inWidth > 0 ? inWidth : 0;
    mDef = inDef;
    if (inAlloc == RowAlloc::Yes) manageMem();
}

size_t ScanAlClr8::reqbytes() const { return columns() * (compCount(mDef) + 1); }

uint8_t* ScanAlClr8::distmem(uint8_t* inBlock) { return distmemclr(ScanAl8::distmem(inBlock)); }

uint8_t* ScanAlClr8::distmemclr(uint8_t* inBlock) {
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) mPlane[i] = inBlock + i * columns();
    return inBlock + theCount * columns();
}

void ScanAlClr8::manageMem() {
    releaseMem();
    mData = nullptr;
    std::fill(mPlane, mPlane + kMaxClrComps, nullptr);
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    mFlags |= kOwnsMem;
}

void ScanAlClr8::setcolor(const ClrComp& inColour) {
    mDef = inColour.mDef;
    setalpha(inColour.mBlend);
    setcoloronly(inColour);
}

void ScanAlClr8::setcoloronly(const ClrComp& inColour) {
    mDef = inColour.mDef;
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::fill(mPlane[i], Cover(mFirst, mLast), pixelscale::unitTo8(inColour.mComp[i]));
}

int ScanAlClr8::copy(const ScanAlClr8& inSource) {
    const int theCount = compCount(inSource.mDef);
    if (int64_t{mWidth} < int64_t{inSource.mLast} + 1 || inSource.mFirst < 0) return 0;
    if (theCount > compCount(mDef)) return 0;
    for (int i = 0; i < theCount; ++i)
        if (!mPlane[i] || !inSource.mPlane[i]) return 0;
    copyCover(inSource);
    const Cover theCover(mFirst, mLast);
    if (mData && inSource.mData) rowspan::copy(inSource.mData, mData, theCover);
    for (int i = 0; i < theCount; ++i) rowspan::copy(inSource.mPlane[i], mPlane[i], theCover);
    return 1;
}

void ScanAlClr8::reverse() {
    const Cover theCover(mFirst, mLast);
    rowspan::reverse(mData, theCover);
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) rowspan::reverse(mPlane[i], theCover);
}

void ScanAlClr8::cmyk2rgb() {
    if (mDef.mSpace != CS_DeviceCMYK || !mPlane[3]) return;
    const Cover theCover(mFirst, mLast);
    for (int i = 0; i < 3; ++i)
        for (ptrdiff_t x = theCover.mBegin; x < theCover.mEnd; ++x)
            mPlane[i][x] = static_cast<uint8_t>(255 - std::min(255, mPlane[i][x] + mPlane[3][x]));
    mDef.def(CS_DeviceRGB, 3);
}

void ScanAlClr8::rgb2cmyk() {
    if (mDef.mSpace != CS_DeviceRGB || !mPlane[3]) return;
    const Cover theCover(mFirst, mLast);
    for (int i = 0; i < 3; ++i)
        rowspan::map(mPlane[i], mPlane[i], theCover, [](uint8_t v) { return static_cast<uint8_t>(255 - v); });
    rowspan::fill(mPlane[3], theCover, uint8_t{0});
    mDef.def(CS_DeviceCMYK, 4);
}
