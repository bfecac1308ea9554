/*
 * Paints packed image samples through an image-to-device mapping by walking device rows and
 * reading the nearest sample for each column. The two renbuffer entry points differ in their row
 * target but share one path: paint clips the mapped box to the target and finds each row's run, a
 * callback positions a row on it, and fetchRow fills that row while the stepper tracks the
 * matching sample. The plain path hands each row on at once, whereas the supersampled path gathers
 * four sub-rows before reducing them. Planes are usable only once the constructor has obtained
 * them all, so the public operations test valid() before touching samples.
 */
#include "pssrc/raster/SampleBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "pssrc/geom/ImageMap.h"
#include "pssrc/geom/QuadScan.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/AASampler.h"
#include "pssrc/raster/PlaneAlloc.h"

namespace {

// The shift turns a column into a byte index: at 2 bits a byte holds four samples, so column x
// lies in byte x >> 2.
int shiftFor(int inBits) { return inBits == 1 ? 3 : inBits == 2 ? 2 : inBits == 4 ? 1 : 0; }

}  // namespace

SampleBuffer::SampleBuffer(const int inSize[2], const ClrDef& inDef, int inBits, int inFlags)
    : AABuffer(inSize, inDef, inBits, inFlags & kMaskPlane) {
    if ((inBits != 1 && inBits != 2 && inBits != 4 && inBits != 8) || inDef.ncomp() > kMaxPlanes) return;
    mComps = inDef.ncomp();
    mShift = shiftFor(inBits);
    // Computed in 64 bits so that bits times width cannot overflow, then rounded up to whole
    // bytes: 10 samples of 1 bit give 17 / 8 = 2 bytes.
    const int64_t theRowBytes = (int64_t{inBits} * width + 7) / 8;
    mRowBytes = static_cast<int>(theRowBytes);
    rowBytes = mRowBytes;
    // Ownership is set before anything is allocated, so that if the mask fails after the sample
    // planes succeeded, the destructor still releases them. The all-planes bit comes last and
    // marks success.
    flags |= kOwnsPlanes;
    const size_t thePlane = size_t(theRowBytes) * size_t(height);
    if (!allocPlanes(mPlanes, mComps, thePlane)) return;
    if ((inFlags & kMaskPlane) && !allocPlanes(&mMask, 1, thePlane)) return;
    flags |= kAllPlanes;
}

SampleBuffer::SampleBuffer(const SampleBuffer& inOther)
    : AABuffer(inOther), mComps(inOther.mComps), mRowBytes(inOther.mRowBytes), mShift(inOther.mShift),
      mMask(inOther.mMask) {
    std::copy(inOther.mPlanes, inOther.mPlanes + kMaxPlanes, mPlanes);
    // The copied flags still say the planes are complete, so the copy is valid; dropping ownership
    // keeps its destructor from freeing memory that the source will free.
    flags &= ~kOwnsPlanes;
}

SampleBuffer::~SampleBuffer() {
    if (!(flags & kOwnsPlanes)) return;
    freePlanes(mPlanes, kMaxPlanes);
    freePlanes(&mMask, 1);
}

void SampleBuffer::erase(const ClrComp*, const int*, const int*) {
    if (!valid()) return;
    // The colour and both ranges are ignored: the whole of each plane is cleared, padding bits
    // included.
    for (int p = 0; p < mComps; ++p) std::memset(mPlanes[p], 0, size_t(mRowBytes) * size_t(height));
}

int SampleBuffer::applyColorKey(const int* inRange) {
    if (!valid() || bits != 8 || mComps != 1 || !mMask || !inRange) return 0;
    const size_t theCount = size_t(width) * size_t(height);
    // At 8 bits a row is exactly width bytes with no padding, so a single index runs through all
    // rows of both planes.
    for (size_t i = 0; i < theCount; ++i) {
        const int v = mPlanes[0][i];
        // Both ends of the range count as inside: with the range 10 to 20, samples 10 and 20 give
        // 0 while 9 and 21 give 128.
        mMask[i] = v >= inRange[0] && v <= inRange[1] ? 0 : 128;
    }
    return static_cast<int>(std::min<size_t>(theCount, INT32_MAX));
}

int SampleBuffer::sample(const uint8_t* inPlane, int inX, int inY) const {
    const uint8_t theByte = inPlane[size_t(inY) * mRowBytes + (inX >> mShift)];
    if (mShift == 0) return theByte;
    const int theMask = (1 << bits) - 1;
    const int theIndex = inX & ((1 << mShift) - 1);
    // Samples start at the high end of the byte. At 2 bits, column 5 is in byte 1 at index 1, so
    // the byte moves right by 8 - 2 - 2 = 4 and the mask 3 keeps the two bits.
    return theByte >> (8 - bits - theIndex * bits) & theMask;
}

void SampleBuffer::fetchRow(ScanAlClr8* ioRow, const SampleLookup* inLookup, PixelStepper* ioStepper) const {
    if (!valid() || width == 0 || height == 0) return;
    // One-component samples through a lookup of several components (index images) give every output
    // component from the one sample.
    const bool theIndexed = inLookup && mComps == 1;
    // Limited to the planes that the caller's row has, and for an indexed image to the four tables
    // a lookup can hold. One component with a three-component lookup thus fills three output
    // planes.
    const int theComps = std::min(theIndexed ? std::min(inLookup->def.ncomp(), 4) : mComps, ioRow->mDef.ncomp());
    // The stepper advances once per column written, so it must start on the first of them; paint
    // ensures this by never starting a run left of column 0.
    for (int x = std::max(ioRow->mFirst, 0); x <= std::min(ioRow->mLast, ioRow->mWidth - 1); ++x, ioStepper->step()) {
        // Clamping keeps the precondition of sample() when the mapped position falls just outside
        // the image, repeating the edge sample instead of reading past the plane.
        const int sx = std::clamp(ioStepper->column(), 0, width - 1), sy = std::clamp(ioStepper->row(), 0, height - 1);
        ioRow->mData[x] = mMask ? static_cast<uint8_t>(sample(mMask, sx, sy)) : 128;
        for (int p = 0; p < theComps; ++p) {
            const int v = sample(mPlanes[theIndexed ? 0 : p], sx, sy);
            // A component without a table passes its raw sample through unchanged.
            const uint8_t* theTable = inLookup && p < 4 ? inLookup->plane[p] : nullptr;
            ioRow->mPlane[p][x] = theTable ? theTable[v] : static_cast<uint8_t>(v);
        }
    }
}

template <class Emit>
void SampleBuffer::paint(const QPSMatrix& inImage, const QPSMatrix& inDevice, RenProc* inTarget, int inScale, Emit inEmit) {
    if (!valid() || !inTarget || width == 0 || height == 0) return;
    ImageMap theMap;
    theMap.setup(inImage, width, height);
    QPSMatrix theDevice = inDevice;
    // Scaling the device matrix makes the box, rows and runs below count in sub-pixels; the
    // target's limits are multiplied by the same factor to match.
    if (inScale != 1) theDevice.scale2(inScale, inScale);
    theMap.setupConcat(theDevice);
    BufferInfo theInfo;
    inTarget->getInfo(&theInfo);
    int theBox[4];
    theMap.deviceBBox(theBox);
    const int x0 = std::max(theBox[0], 0), x1 = std::min(theBox[1], theInfo.width * inScale - 1);
    const int y0 = std::max(theBox[2], 0), y1 = std::min(theBox[3], theInfo.height * inScale - 1);
    if (x1 < x0 || y1 < y0) return;
    // The target is told its range in device rows, before any row arrives: sub-rows 5 to 14 at
    // scale 4 announce rows 1 to 3.
    inTarget->setrange(y0 / inScale, y1 / inScale);
    QuadScan theScan(&theMap);
    // On the device's own grid an image thinner than a pixel paints the pixels it touches; supersampled,
    // its sub-pixels cover it.
    theScan.setTouching(inScale == 1);
    const int theRange[2] = {x0, x1};
    for (int y = y0; y <= y1; ++y) {
        int theRun[2];
        PixelStepper theStep;
        if (theScan.scanSpan(y, theRange, theRun, &theStep)) inEmit(y, theRun, &theStep);
    }
}

void SampleBuffer::renbuffer8(const QPSMatrix& inImage, const QPSMatrix& inDevice, RenProc* inTarget) {
    if (!inTarget) return;
    BufferInfo theInfo;
    inTarget->getInfo(&theInfo);
    ScanAlClr8 theLine;
    // The row allocates nothing itself; its planes are laid out in the scratch block, which is
    // zeroed first, and one row serves every scan line.
    theLine.init(clrdef, theInfo.width, RowAlloc::No);
    uint8_t* theBlock = scratch(theLine.reqbytes());
    std::memset(theBlock, 0, theLine.reqbytes());
    theLine.distmem(theBlock);
    paint(inImage, inDevice, inTarget, 1, [&](int y, const int inRun[2], PixelStepper* ioStep) {
        theLine.setcover(inRun[0], inRun[1], y);
        fetchRow(&theLine, nullptr, ioStep);
        inTarget->rendercolor(&theLine);
    });
    theLine.mData = nullptr;
}

void SampleBuffer::renbuffer8AA(const QPSMatrix& inImage, const QPSMatrix& inDevice, const SampleLookup& inLookup,
                                RenProc* inTarget) {
    if (!inTarget) return;
    BufferInfo theInfo;
    inTarget->getInfo(&theInfo);
    AASampler theSampler(inLookup.def, theInfo.width, 0);
    theSampler.setnext(inTarget);
    int theLast = -1;
    paint(inImage, inDevice, inTarget, 4, [&](int y, const int inRun[2], PixelStepper* ioStep) {
        // Rows arrive in rising order, so a change of y / 4 means the previous device row is
        // complete: going from sub-row 7 to 8 reduces row 1. Sub-rows without a run do not get
        // here, hence the comparison with the last row seen rather than a test of y % 4.
        if (theLast >= 0 && y / 4 != theLast / 4) theSampler.reduce(theLast / 4);
        ScanAlClr8& theSub = theSampler.subRow(y);
        theSub.setcover(inRun[0], inRun[1], y);
        fetchRow(&theSub, &inLookup, ioStep);
        theSampler.addDirtySpan(y, inRun[0], inRun[1]);
        theLast = y;
    });
    // The last device row has no successor to trigger its reduction; a negative theLast means
    // nothing was painted.
    if (theLast >= 0) theSampler.reduce(theLast / 4);
}
