#include "pssrc/pixel/ScanAl16.h"

#include <algorithm>
#include <utility>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/base/MemoryPool.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/RowSpan.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlD.h"

using pixelscale::compCount;
using rowspan::Cover;

namespace {

uint16_t invert16(uint16_t inValue) { return static_cast<uint16_t>(0xFFFF - inValue); }

}  // namespace

// --- ScanAl16 ---------------------------------------------------------------------------------

ScanAl16::ScanAl16(int inWidth) : ScanB(inWidth), mAlpha2(nullptr), mAlpha1(nullptr), mShape(nullptr) {}

ScanAl16::ScanAl16(const ScanAl16& inSource)
    : ScanB(inSource), mAlpha2(nullptr), mAlpha1(nullptr), mShape(nullptr) {}

ScanAl16::ScanAl16(ScanAl16&& inSource) noexcept
    : ScanB(inSource), mAlpha2(inSource.mAlpha2), mAlpha1(inSource.mAlpha1), mShape(inSource.mShape) { takeOwnership(inSource); }

ScanAl16& ScanAl16::operator=(const ScanAl16& inSource) {
    if (this == &inSource) return *this;
    releaseUnless(inSource.basemem());
    ScanB::operator=(inSource);
    mAlpha2 = inSource.mAlpha2;
    mAlpha1 = inSource.mAlpha1;
    mShape = inSource.mShape;
    return *this;
}

ScanAl16& ScanAl16::operator=(ScanAl16&& inSource) noexcept { return moveAssign(*this, inSource); }

ScanAl16::~ScanAl16() { releaseMem(); }

uint8_t* ScanAl16::distmem(uint8_t* inBlock) {
    releaseUnless(inBlock);
    uint16_t* thePlanes = reinterpret_cast<uint16_t*>(inBlock);
    mShape = thePlanes;
    mAlpha1 = thePlanes + columns();
    mAlpha2 = thePlanes + 2 * columns();
    return inBlock + reqbytes();
}

void ScanAl16::manageMem() {
    releaseMem();
    clearAlphaPlanes();
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    mFlags |= kOwnsMem;
}

void ScanAl16::setalpha(const ClrBlend& inBlend) {
    const Cover theCover(mFirst, mLast);
    const uint16_t theAlpha = static_cast<uint16_t>(inBlend.alpha16());
    rowspan::fill(mShape, theCover, static_cast<uint16_t>(inBlend.shape16()));
    rowspan::fill(mAlpha1, theCover, theAlpha);
    rowspan::fill(mAlpha2, theCover, theAlpha);
}

void ScanAl16::setalpha(const ScanAl8* inSource) {
    const Cover theCover(inSource->mFirst, inSource->mLast);
    const auto theWiden = [](uint8_t inAlpha) { return static_cast<uint16_t>(inAlpha << 8); };
    rowspan::map(inSource->mData, mShape, theCover, theWiden);
    rowspan::map(inSource->mData, mAlpha1, theCover, theWiden);
    rowspan::map(inSource->mData, mAlpha2, theCover, theWiden);
}

void ScanAl16::setalpha(const ScanAl16* inSource) {
    const Cover theCover(mFirst, mLast);
    rowspan::copy(inSource->mShape, mShape, theCover);
    rowspan::copy(inSource->mAlpha1, mAlpha1, theCover);
    rowspan::copy(inSource->mAlpha2, mAlpha2, theCover);
}

void ScanAl16::setalpha(const ScanAlD* inSource) {
    const Cover theCover(mFirst, mLast);
    rowspan::map(inSource->mShape, mShape, theCover, pixelscale::alphaTo16);
    rowspan::map(inSource->mAlpha1, mAlpha1, theCover, pixelscale::alphaTo16);
    rowspan::map(inSource->mAlpha2, mAlpha2, theCover, pixelscale::alphaTo16);
}

// --- ScanAlClr16 ------------------------------------------------------------------------------

ScanAlClr16::ScanAlClr16(int inWidth) : ScanAl16(inWidth), mPlane(), mDef() {}

ScanAlClr16::ScanAlClr16(const ClrDef& inDef, int inWidth) : ScanAl16(inWidth), mPlane(), mDef(inDef) {}

ScanAlClr16::ScanAlClr16(const ScanAlClr16& inSource) : ScanAl16(inSource), mPlane(), mDef(inSource.mDef) {}

ScanAlClr16::ScanAlClr16(ScanAlClr16&& inSource) noexcept
    : ScanAl16(std::move(static_cast<ScanAl16&>(inSource))), mDef(inSource.mDef) {
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
}

ScanAlClr16& ScanAlClr16::operator=(const ScanAlClr16& inSource) {
    ScanAl16::operator=(inSource);
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

ScanAlClr16& ScanAlClr16::operator=(ScanAlClr16&& inSource) noexcept {
    ScanAl16::operator=(std::move(static_cast<ScanAl16&>(inSource)));
    std::copy(inSource.mPlane, inSource.mPlane + kMaxClrComps, mPlane);
    mDef = inSource.mDef;
    return *this;
}

ScanAlClr16::~ScanAlClr16() = default;

void ScanAlClr16::init(const ClrDef& inDef, int inWidth, RowAlloc inAlloc) {
    mWidth = inWidth > 0 ? inWidth : 0;
    mDef = inDef;
    if (inAlloc == RowAlloc::Yes) manageMem();
}

size_t ScanAlClr16::reqbytes() const { return (compCount(mDef) + 3) * columns() * 2; }

uint8_t* ScanAlClr16::distmem(uint8_t* inBlock) { return distmemclr(ScanAl16::distmem(inBlock)); }

uint8_t* ScanAlClr16::distmemclr(uint8_t* inBlock) {
    const int theCount = compCount(mDef);
    uint16_t* thePlanes = reinterpret_cast<uint16_t*>(inBlock);
    for (int i = 0; i < theCount; ++i) mPlane[i] = thePlanes + i * columns();
    return inBlock + theCount * columns() * 2;
}

void ScanAlClr16::manageMem() {
    releaseMem();
    clearAlphaPlanes();
    std::fill(mPlane, mPlane + kMaxClrComps, nullptr);
    distmem(MemoryPool::allocMem(reqbytes(), nullptr));
    mFlags |= kOwnsMem;
}

void ScanAlClr16::setcolor(const ClrComp& inColour) {
    mDef = inColour.mDef;
    setalpha(inColour.mBlend);
    setcoloronly(inColour);
}

void ScanAlClr16::setcolor(const ScanAlClr8* inSource) {
    const Cover theCover(mFirst, mLast);
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::map(inSource->mPlane[i], mPlane[i], theCover,
                     [](uint8_t inValue) { return static_cast<uint16_t>(inValue * 257); });
    setalpha(static_cast<const ScanAl8*>(inSource));
}

void ScanAlClr16::setcolor(const ScanAlClr16* inSource) {
    setalpha(static_cast<const ScanAl16*>(inSource));
    setcoloronly(inSource);
}

void ScanAlClr16::setcolor(const ScanAlClrD* inSource) {
    setalpha(static_cast<const ScanAlD*>(inSource));
    setcoloronly(inSource);
}

void ScanAlClr16::setcoloronly(const ClrComp& inColour) {
    // The components as a Clr16 would hold them (rounded and clamped), for every count up to 32.
    mDef = inColour.mDef;
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::fill(mPlane[i], Cover(mFirst, mLast), pixelscale::unitTo16Round(inColour.mComp[i]));
}

void ScanAlClr16::setcoloronly(const ScanAlClr16* inSource) {
    mDef = inSource->mDef;
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) rowspan::copy(inSource->mPlane[i], mPlane[i], Cover(mFirst, mLast));
}

void ScanAlClr16::setcoloronly(const ScanAlClrD* inSource) {
    mDef = inSource->mDef;
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::map(inSource->mPlane[i], mPlane[i], Cover(mFirst, mLast), pixelscale::unitTo16);
}

void ScanAlClr16::invertclr() {
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) rowspan::map(mPlane[i], mPlane[i], Cover(mFirst, mLast), invert16);
}

void ScanAlClr16::invertclr(ScanAlClr16* outRow) const {
    outRow->setalpha(static_cast<const ScanAl16*>(this));
    outRow->mDef = mDef;
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) rowspan::map(mPlane[i], outRow->mPlane[i], Cover(mFirst, mLast), invert16);
}

void ScanAlClr16::cmyk2rgb() {
    if (mDef.mSpace != CS_DeviceCMYK || !mPlane[3]) return;
    const Cover theCover(mFirst, mLast);
    for (int i = 0; i < 3; ++i)
        for (ptrdiff_t x = theCover.mBegin; x < theCover.mEnd; ++x)
            mPlane[i][x] = static_cast<uint16_t>(0xFFFF - std::min(0xFFFF, mPlane[i][x] + mPlane[3][x]));
    mDef.def(CS_DeviceRGB, 3);
}

void ScanAlClr16::rgb2cmyk() {
    if (mDef.mSpace != CS_DeviceRGB || !mPlane[3]) return;
    const Cover theCover(mFirst, mLast);
    for (int i = 0; i < 3; ++i) rowspan::map(mPlane[i], mPlane[i], theCover, invert16);
    rowspan::fill(mPlane[3], theCover, uint16_t{0});
    mDef.def(CS_DeviceCMYK, 4);
}

void ScanAlClr16::rgb2cmyk(ScanAlClr16* outRow) const {
    if (mDef.mSpace != CS_DeviceRGB || !outRow->mPlane[3]) return;
    const Cover theCover(mFirst, mLast);
    rowspan::copy(mShape, outRow->mShape, theCover);
    rowspan::copy(mAlpha1, outRow->mAlpha1, theCover);
    rowspan::copy(mAlpha2, outRow->mAlpha2, theCover);
    for (int i = 0; i < 3; ++i) rowspan::map(mPlane[i], outRow->mPlane[i], theCover, invert16);
    rowspan::fill(outRow->mPlane[3], theCover, uint16_t{0});
    outRow->mDef.def(CS_DeviceCMYK, 4);
}

// Every plane is mirrored, the shape and first alpha planes too: each holds a value per pixel, so leaving
// them in place would pair every mirrored colour with another pixel's shape and group alpha (a row
// drawn mirrored would come out with its coverage the wrong way round).
void ScanAlClr16::reverse() {
    const Cover theCover(mFirst, mLast);
    rowspan::reverse(mShape, theCover);
    rowspan::reverse(mAlpha1, theCover);
    rowspan::reverse(mAlpha2, theCover);
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) rowspan::reverse(mPlane[i], theCover);
}
