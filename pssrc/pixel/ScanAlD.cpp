#include "pssrc/pixel/ScanAlD.h"

#include <algorithm>
#include <utility>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/base/MemoryPool.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/RowSpan.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"

using pixelscale::compCount;
using rowspan::Cover;

// --- ScanAlD ----------------------------------------------------------------------------------

ScanAlD::ScanAlD(int inWidth) : ScanB(inWidth), mShape(nullptr), mAlpha1(nullptr), mAlpha2(nullptr) {}

ScanAlD::ScanAlD(const ScanAlD& inSource) : ScanB(inSource), mShape(nullptr), mAlpha1(nullptr), mAlpha2(nullptr) {}

ScanAlD::ScanAlD(ScanAlD&& inSource) noexcept
    : ScanB(inSource), mShape(inSource.mShape), mAlpha1(inSource.mAlpha1), mAlpha2(inSource.mAlpha2) { takeOwnership(inSource); }

ScanAlD& ScanAlD::operator=(const ScanAlD& inSource) {
    if (this == &inSource) return *this;
    releaseUnless(inSource.basemem());
    ScanB::operator=(inSource);
    mShape = inSource.mShape;
    mAlpha1 = inSource.mAlpha1;
    mAlpha2 = inSource.mAlpha2;
    return *this;
}

ScanAlD& ScanAlD::operator=(ScanAlD&& inSource) noexcept { return moveAssign(*this, inSource); }

ScanAlD::~ScanAlD() { releaseMem(); }

uint8_t* ScanAlD::distmem(uint8_t* inBlock) {
    releaseUnless(inBlock);
    double* thePlanes = reinterpret_cast<double*>(inBlock);
    mShape = thePlanes;
    mAlpha1 = thePlanes + columns();
    mAlpha2 = thePlanes + 2 * columns();
    return inBlock + reqbytes();
}

void ScanAlD::manageMem() {
    releaseMem();
    clearAlphaPlanes();
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    mFlags |= kOwnsMem;
}

void ScanAlD::setalpha(const ClrComp& inColour) {
    const Cover theCover(mFirst, mLast);
    const double theAlpha = inColour.mBlend.mShape * inColour.mBlend.mOpacity;
    rowspan::fill(mShape, theCover, inColour.mBlend.mShape);
    rowspan::fill(mAlpha1, theCover, theAlpha);
    rowspan::fill(mAlpha2, theCover, theAlpha);
}

void ScanAlD::setalpha(const ScanAl8* inSource) {
    const Cover theCover(inSource->mFirst, inSource->mLast);
    const auto theScale = [](uint8_t inAlpha) { return inAlpha / 128.0; };
    rowspan::map(inSource->mData, mShape, theCover, theScale);
    rowspan::map(inSource->mData, mAlpha1, theCover, theScale);
    rowspan::map(inSource->mData, mAlpha2, theCover, theScale);
}

void ScanAlD::setalpha(const ScanAl16* inSource) {
    const Cover theCover(mFirst, mLast);
    const auto theScale = [](uint16_t inAlpha) { return inAlpha / 32768.0; };
    rowspan::map(inSource->mShape, mShape, theCover, theScale);
    rowspan::map(inSource->mAlpha1, mAlpha1, theCover, theScale);
    rowspan::map(inSource->mAlpha2, mAlpha2, theCover, theScale);
}

void ScanAlD::setalpha(const ScanAlD* inSource) {
    const Cover theCover(mFirst, mLast);
    rowspan::copy(inSource->mShape, mShape, theCover);
    rowspan::copy(inSource->mAlpha1, mAlpha1, theCover);
    rowspan::copy(inSource->mAlpha2, mAlpha2, theCover);
}

// --- ScanAlClrD -------------------------------------------------------------------------------

ScanAlClrD::ScanAlClrD(int inWidth) : ScanAlD(inWidth), mPlane(), mDef() {}

ScanAlClrD::ScanAlClrD(const ClrDef& inDef, int inWidth) : ScanAlD(inWidth), mPlane(), mDef(inDef) {}

ScanAlClrD::ScanAlClrD(const ScanAlClrD& inSource) : ScanAlD(inSource), mDef(inSource.mDef) {
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
}

ScanAlClrD::ScanAlClrD(ScanAlClrD&& inSource) noexcept
    : ScanAlD(std::move(static_cast<ScanAlD&>(inSource))), mDef(inSource.mDef) {
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
}

ScanAlClrD& ScanAlClrD::operator=(const ScanAlClrD& inSource) {
    ScanAlD::operator=(inSource);
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

ScanAlClrD& ScanAlClrD::operator=(ScanAlClrD&& inSource) noexcept {
    ScanAlD::operator=(std::move(static_cast<ScanAlD&>(inSource)));
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

ScanAlClrD::~ScanAlClrD() = default;

void ScanAlClrD::init(const ClrDef& inDef, int inWidth) {
    mWidth = inWidth > 0 ? inWidth : 0;
    mDef = inDef;
}

size_t ScanAlClrD::reqbytes(int inCount, int inWidth) {
    return inWidth > 0 ? static_cast<size_t>(inWidth) * (compCount(inCount) + 3) * 8 : 0;
}

uint8_t* ScanAlClrD::distmem(uint8_t* inBlock) {
    double* theComps = reinterpret_cast<double*>(ScanAlD::distmem(inBlock));
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) mPlane[i] = theComps + i * columns();
    return inBlock + reqbytes();
}

void ScanAlClrD::manageMem() {
    releaseMem();
    clearAlphaPlanes();
    std::fill(mPlane, mPlane + kMaxClrComps, nullptr);
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    mFlags |= kOwnsMem;
}

void ScanAlClrD::setcolor(const ClrComp& inColour) {
    setcoloronly(inColour);
    setalpha(inColour);
}

void ScanAlClrD::setcolor(const ScanAlClr8* inSource) {
    mDef = inSource->mDef;
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::map(inSource->mPlane[i], mPlane[i], Cover(mFirst, mLast),
                     [](uint8_t inValue) { return inValue * 0.00392156862745098; });
    setalpha(static_cast<const ScanAl8*>(inSource));
}

void ScanAlClrD::setcolor(const ScanAlClr16* inSource) {
    setcoloronly(inSource);
    setalpha(static_cast<const ScanAl16*>(inSource));
}

void ScanAlClrD::setcolor(const ScanAlClrD* inSource) {
    setcoloronly(inSource);
    setalpha(static_cast<const ScanAlD*>(inSource));
}

void ScanAlClrD::setcoloronly(const ClrComp& inColour) {
    mDef = inColour.mDef;
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) rowspan::fill(mPlane[i], Cover(mFirst, mLast), inColour.mComp[i]);
}

void ScanAlClrD::setcoloronly(const ScanAlClr16* inSource) {
    mDef = inSource->mDef;
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::map(inSource->mPlane[i], mPlane[i], Cover(mFirst, mLast),
                     [](uint16_t inValue) { return inValue * 0.000015259021896696422; });
}

void ScanAlClrD::setcoloronly(const ScanAlClrD* inSource) {
    mDef = inSource->mDef;
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) rowspan::copy(inSource->mPlane[i], mPlane[i], Cover(mFirst, mLast));
}

void ScanAlClrD::invertclr() {
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::map(mPlane[i], mPlane[i], Cover(mFirst, mLast), [](double v) { return 1 - v; });
}

void ScanAlClrD::cmyk2rgb() {
    if (mDef.mSpace != CS_DeviceCMYK || !mPlane[3]) return;
    const Cover theCover(mFirst, mLast);
    for (int i = 0; i < 3; ++i)
        for (ptrdiff_t x = theCover.mBegin; x < theCover.mEnd; ++x)
            mPlane[i][x] = 1 - std::min(1.0, mPlane[i][x] + mPlane[3][x]);
    rowspan::fill(mPlane[3], theCover, 0.0);
    mDef.def(CS_DeviceRGB, 3);
}
