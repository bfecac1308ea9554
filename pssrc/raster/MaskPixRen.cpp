/*
 * Pipeline stages that multiply incoming coverage by an image mask before the next stage sees it,
 * and functions that replay a finished page buffer into a renderer. Each render method cuts its
 * columns to the row it was given, calls maskRow to sample the mask along that device row,
 * combines the two and passes the result on. maskRow narrows the columns to those the mask
 * reaches, so they must be read back after it. Rows are indexed by device column and built in
 * scratch memory that the next call overwrites, so each is handed on before another is begun. Full
 * coverage is 128 in the 8-bit stage and 0x8000 in the 16-bit one.
 */
#include "pssrc/raster/MaskPixRen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/BlendRen.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/SpanBatch.h"

MaskPixRen::MaskPixRen(RenProc* inNext, const uint8_t* inSamples, int inRowBytes, const ImageMap& inMap)
    : RenProc(inNext), mSamples(inSamples), mRowBytes(inRowBytes), mMap(inMap), mScan(nullptr) {
    // mScan works from the member copy of the map, not the caller's inMap, so it stays usable for
    // as long as this stage exists.
    mScan.setMap(&mMap);
    mMap.deviceBBox(mBox);
}

// Leaves the mask samples for one device row at the front of the scratch block, indexed by column,
// and narrows ioX0 and ioX1 to the run the mask covers. On false the columns are unchanged and
// nothing may be painted. Callers pick the samples up from scratch themselves.
bool MaskPixRen::maskRow(int inY, int* ioX0, int* ioX1) {
    if (!next || !mSamples || mMap.width <= 0 || mMap.height <= 0 || inY < mBox[2] || inY > mBox[3]) return false;
    // Columns below 0 are cut off here because the row is indexed by device column.
    const int theRange[2] = {std::max({*ioX0, mBox[0], 0}), std::min(*ioX1, mBox[1])};
    if (theRange[1] < theRange[0]) return false;
    int theRun[2];
    PixelStepper theStep;
    if (!mScan.scanSpan(inY, theRange, theRun, &theStep)) return false;
    uint8_t* theRow = scratch(size_t(theRun[1]) + 1);
    for (int x = theRun[0]; x <= theRun[1]; ++x, theStep.step()) {
        // The stepped position can land just past the last sample at an edge of the run, so row
        // and column are held inside the mask.
        const int sx = std::clamp(theStep.column(), 0, mMap.width - 1);
        const int sy = std::clamp(theStep.row(), 0, mMap.height - 1);
        // Capping at 128, which is full, means a product shifted right by 7 never exceeds the
        // other factor: a mask byte of 255 counts as 128, and 128 * 255 >> 7 is 255, still one
        // byte.
        theRow[x] = std::min<uint8_t>(mSamples[size_t(sy) * mRowBytes + sx], 128);
    }
    *ioX0 = theRun[0];
    *ioX1 = theRun[1];
    return true;
}

// Sends the mask samples as coverage wherever inKeep accepts the column, and 0 elsewhere. It must
// follow a successful maskRow directly, since it reads the samples that call left in scratch.
template <class Keep>
void MaskPixRen::passCoverage(int inY, int inX0, int inX1, Keep inKeep) {
    BufferInfo theInfo;
    next->getInfo(&theInfo);
    // The row spans at least the next stage's width, and more if the run ends beyond it.
    const int theWidth = std::max(theInfo.width, inX1 + 1);
    // The scratch block holds the samples first, then the coverage row.
    const size_t theOffset = size_t(theWidth);
    // This asks for a larger block than maskRow did and counts on the samples still being at its
    // front. With a width of 100, samples take bytes 0 to 99 and coverage 100 to 199.
    uint8_t* theBlock = scratch(theOffset + size_t(theWidth));
    uint8_t* theCoverage = theBlock + theOffset;
    bool theAny = false;
    for (int x = inX0; x <= inX1; ++x) {
        theCoverage[x] = inKeep(x) ? theBlock[x] : 0;
        theAny = theAny || theCoverage[x];
    }
    // A run with no coverage left is dropped, sparing the next stage an empty row.
    if (!theAny) return;
    ScanAl8 theRow(theWidth);
    theRow.mData = theCoverage;
    theRow.setcover(inX0, inX1, inY);
    next->renderalpha(&theRow);
    // The row only borrows scratch memory, so the pointer is taken back before the row is
    // destroyed.
    theRow.mData = nullptr;
}

void MaskPixRen::renderspans(const SpanBatch* inBatch) {
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        int x0 = spanColumn(theSpan.x0, 0, mBox[1]), x1 = spanColumn(theSpan.x1, 0, mBox[1]);
        // The span's own x1 is tested, not the column derived from it, so that a span ending left
        // of the page is skipped.
        if (theSpan.x1 < 0 || !maskRow(theSpan.y, &x0, &x1)) continue;
        passCoverage(theSpan.y, x0, x1, [](int) { return true; });
    }
}

void MaskPixRen::renderbwal(const ScanAlBW* inRow) {
    if (!inRow->mData) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (!maskRow(inRow->mY, &x0, &x1)) return;
    passCoverage(inRow->mY, x0, x1, [&](int x) { return bitAt(inRow->mData, x); });
}

// Multiplies incoming coverage by the mask: with 128 as full, coverage 128 under a mask sample of
// 64 gives 128 * 64 >> 7 = 64.
void MaskPixRen::renderalpha(const ScanAl8* inRow) {
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (!maskRow(inRow->mY, &x0, &x1)) return;
    const uint8_t* theMask = scratch(0);
    // The products get a block of their own, as the mask samples still occupy scratch. It ends at
    // x1, the last column the row covers.
    std::vector<uint8_t, PoolAllocator<uint8_t>> theAlpha(size_t(x1) + 1);
    for (int x = x0; x <= x1; ++x) theAlpha[x] = static_cast<uint8_t>(theMask[x] * inRow->mData[x] >> 7);
    ScanAl8 theRow(inRow->mWidth);
    theRow.mData = theAlpha.data();
    theRow.setcover(x0, x1, inRow->mY);
    next->renderalpha(&theRow);
    theRow.mData = nullptr;
}

// Only the alpha is scaled by the mask; the colour planes go on as they came, and the mask acts
// when the next stage blends.
void MaskPixRen::rendercolor(const ScanAlClr8* inRow) {
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (!maskRow(inRow->mY, &x0, &x1)) return;
    const uint8_t* theMask = scratch(0);
    std::vector<uint8_t, PoolAllocator<uint8_t>> theAlpha(size_t(inRow->mWidth > 0 ? inRow->mWidth : x1 + 1));
    for (int x = x0; x <= x1; ++x) theAlpha[x] = static_cast<uint8_t>(theMask[x] * inRow->mData[x] >> 7);
    ScanAlClr8 theRow;
    theRow = *inRow;  // the incoming colour planes, borrowed
    theRow.mData = theAlpha.data();
    theRow.mFirst = x0;
    theRow.mLast = x1;
    next->rendercolor(&theRow);
    theRow.mData = nullptr;
}

// Working rows for one device row. The pointers lead into the stage's scratch block, so they hold
// only until the next maskRow, which sets them afresh.
struct MaskPixRen16::Rows {
    uint16_t* shape = nullptr;  // the mask's samples, indexed by column
    uint16_t* alpha = nullptr;
    ScanAlClr16 out;
};

MaskPixRen16::MaskPixRen16(RenProc* inNext, PageBuffer16* inMask, const ImageMap& inMap)
    : RenProc(inNext), mMask(inMask), mMap(inMap), mScan(nullptr) {
    mScan.setMap(&mMap);
    mMap.deviceBBox(mBox);
}

// Samples both mask planes along one device row and prepares an output row with inDef's
// components. On success shape, alpha and the cover of out are set, but the caller still has to
// fill in out's own samples from *ioX0 to *ioX1.
bool MaskPixRen16::maskRow(int inY, int* ioX0, int* ioX1, const ClrDef& inDef, Rows& outRows) {
    if (!next || !mMask || !mMask->valid() || mMap.width <= 0 || mMap.height <= 0 || inY < mBox[2] || inY > mBox[3])
        return false;
    const int theRange[2] = {std::max({*ioX0, mBox[0], 0}), std::min(*ioX1, mBox[1])};
    if (theRange[1] < theRange[0]) return false;
    int theRun[2];
    PixelStepper theStep;
    if (!mScan.scanSpan(inY, theRange, theRun, &theStep)) return false;
    BufferInfo theInfo;
    next->getInfo(&theInfo);
    const int theWidth = std::max(theInfo.width, theRun[1] + 1);
    // The row is set up without memory first, because its size must be known before the shared
    // block is requested; distmem then places it there.
    outRows.out.init(inDef, theWidth, RowAlloc::No);
    // One block: the two mask rows, then the row passed on.
    const size_t theMaskBytes = 4 * size_t(theWidth);
    uint8_t* theBlock = scratch(theMaskBytes + outRows.out.reqbytes());
    outRows.shape = reinterpret_cast<uint16_t*>(theBlock);
    outRows.alpha = outRows.shape + theWidth;
    outRows.out.distmem(theBlock + theMaskBytes);
    outRows.out.setcover(theRun[0], theRun[1], inY);
    // No clamped row equals -1, so the first pixel always asks for its row.
    int theReady = -1;  // the mask row made ready last: a row once as the run reaches it, not a pixel at a time
    for (int x = theRun[0]; x <= theRun[1]; ++x, theStep.step()) {
        const int sx = std::clamp(theStep.column(), 0, mMap.width - 1);
        const int sy = std::clamp(theStep.row(), 0, mMap.height - 1);
        if (sy != theReady) mMask->ensureRow(theReady = sy);
        outRows.shape[x] = static_cast<uint16_t>(std::min<int>(mMask->planeA(sy)[sx], 0x8000));
        outRows.alpha[x] = static_cast<uint16_t>(std::min<int>(mMask->planeB(sy)[sx], 0x8000));
    }
    *ioX0 = theRun[0];
    *ioX1 = theRun[1];
    return true;
}

namespace {

// v (0..0x8000) scaled by a mask sample (0..0x8000).
inline uint16_t maskScaled(uint32_t inV, uint32_t inMask) { return static_cast<uint16_t>(std::min(inV, 0x8000u) * inMask >> 15); }

}  // namespace

// Widens 8-bit coverage to the 16-bit scale: 128 << 8 is 0x8000, full, and 64 << 8 is 0x4000.
// Bytes above 128 are capped in maskScaled. One incoming value feeds the shape and both alphas,
// each scaled by its own mask row.
void MaskPixRen16::maskAlphas(const uint8_t* inAlpha, int inX0, int inX1, Rows& ioRows) {
    for (int x = inX0; x <= inX1; ++x) {
        const uint32_t a = uint32_t{inAlpha[x]} << 8;
        ioRows.out.mShape[x] = maskScaled(a, ioRows.shape[x]);
        ioRows.out.mAlpha1[x] = ioRows.out.mAlpha2[x] = maskScaled(a, ioRows.alpha[x]);
    }
}

// Shape is scaled by the mask's shape and both alphas by its alpha, so the two quantities stay
// separate for the next stage.
void MaskPixRen16::maskAlphas(const ScanAl16& inRow, int inX0, int inX1, Rows& ioRows) {
    for (int x = inX0; x <= inX1; ++x) {
        ioRows.out.mShape[x] = maskScaled(inRow.mShape[x], ioRows.shape[x]);
        ioRows.out.mAlpha1[x] = maskScaled(inRow.mAlpha1[x], ioRows.alpha[x]);
        ioRows.out.mAlpha2[x] = maskScaled(inRow.mAlpha2[x], ioRows.alpha[x]);
    }
}

// A span carries full coverage, so the mask's own shape and alpha become the row unscaled.
void MaskPixRen16::renderspans(const SpanBatch* inBatch) {
    Rows theRows;
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        int x0 = spanColumn(theSpan.x0, 0, mBox[1]), x1 = spanColumn(theSpan.x1, 0, mBox[1]);
        if (theSpan.x1 < 0 || !maskRow(theSpan.y, &x0, &x1, ClrDef(), theRows)) continue;
        for (int x = x0; x <= x1; ++x) {
            theRows.out.mShape[x] = theRows.shape[x];
            theRows.out.mAlpha1[x] = theRows.out.mAlpha2[x] = theRows.alpha[x];
        }
        // The cast selects the 16-bit alpha overload, as the row was set up with a default ClrDef.
        // It must go out before the next span, which reuses the same scratch.
        next->renderalpha(static_cast<const ScanAl16*>(&theRows.out));
    }
}

void MaskPixRen16::renderbwal(const ScanAlBW* inRow) {
    if (!inRow->mData) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    Rows theRows;
    if (!maskRow(inRow->mY, &x0, &x1, ClrDef(), theRows)) return;
    bool theAny = false;
    for (int x = x0; x <= x1; ++x) {
        const bool theSet = bitAt(inRow->mData, x);
        theAny = theAny || theSet;
        // A clear bit zeroes shape and alpha alike, so the pixel counts as untouched, not as
        // covered by something transparent.
        theRows.out.mShape[x] = theSet ? theRows.shape[x] : 0;
        theRows.out.mAlpha1[x] = theRows.out.mAlpha2[x] = theSet ? theRows.alpha[x] : 0;
    }
    if (theAny) next->renderalpha(static_cast<const ScanAl16*>(&theRows.out));
}

void MaskPixRen16::renderalpha(const ScanAl8* inRow) {
    if (!inRow->mData) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    Rows theRows;
    if (!maskRow(inRow->mY, &x0, &x1, ClrDef(), theRows)) return;
    maskAlphas(inRow->mData, x0, x1, theRows);
    next->renderalpha(static_cast<const ScanAl16*>(&theRows.out));
}

void MaskPixRen16::renderalpha(const ScanAl16* inRow) {
    if (!inRow->mAlpha2) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    Rows theRows;
    if (!maskRow(inRow->mY, &x0, &x1, ClrDef(), theRows)) return;
    maskAlphas(*inRow, x0, x1, theRows);
    next->renderalpha(static_cast<const ScanAl16*>(&theRows.out));
}

void MaskPixRen16::rendercolor(const ScanAlClr8* inRow) {
    if (!inRow->mData) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    Rows theRows;
    if (!maskRow(inRow->mY, &x0, &x1, inRow->mDef, theRows)) return;
    maskAlphas(inRow->mData, x0, x1, theRows);
    for (int p = 0; p < theRows.out.mDef.ncomp(); ++p) {
        // Multiplying by 257 stretches a byte over the full 16 bits: 0 stays 0, 128 becomes 0x8080
        // and 255 becomes 65535.
        for (int x = x0; x <= x1; ++x) theRows.out.mPlane[p][x] = static_cast<uint16_t>(inRow->mPlane[p][x] * 257);
    }
    next->rendercolor(&theRows.out);
}

void MaskPixRen16::rendercolor(const ScanAlClr16* inRow) {
    if (!inRow->mAlpha2) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    Rows theRows;
    if (!maskRow(inRow->mY, &x0, &x1, inRow->mDef, theRows)) return;
    maskAlphas(*inRow, x0, x1, theRows);
    for (int p = 0; p < theRows.out.mDef.ncomp(); ++p) {
        // Colour is copied unscaled, as the mask has already been applied to shape and alpha.
        std::copy(inRow->mPlane[p] + x0, inRow->mPlane[p] + x1 + 1, theRows.out.mPlane[p] + x0);
    }
    next->rendercolor(&theRows.out);
}

namespace {

// The buffer's rows and columns shifted by the offset and cut to the renderer: false when none is left.
bool replayRange(const AABuffer& inBuffer, int inDx, int inDy, RenProc* inRenderer, BufferInfo& outInfo, int outRange[4]) {
    if (!inRenderer) return false;
    inRenderer->getInfo(&outInfo);
    // Computed in 64 bits so that a large offset cannot overflow. A buffer 10 wide at inDx = -3
    // keeps device columns 0 to 6 of a wide renderer.
    const int64_t x0 = std::max<int64_t>(int64_t{0} + inDx, 0), x1 = std::min<int64_t>(int64_t{inBuffer.width} - 1 + inDx, outInfo.width - 1);
    const int64_t y0 = std::max<int64_t>(int64_t{0} + inDy, 0), y1 = std::min<int64_t>(int64_t{inBuffer.height} - 1 + inDy, outInfo.height - 1);
    if (x1 < x0 || y1 < y0) return false;
    outRange[0] = int(x0);
    outRange[1] = int(x1);
    outRange[2] = int(y0);
    outRange[3] = int(y1);
    return true;
}

}  // namespace

// Replays an 8-bit buffer with its column 0 at inDx and its row 0 at inDy. ioRow belongs to the
// caller and is kept between calls, so replaying many small buffers to one renderer does not
// allocate a row each time.
void renderPageBuffer8(PageBuffer8& inBuffer, int inDx, int inDy, RenProc* inRenderer, ScanAlClr8& ioRow) {
    BufferInfo theInfo;
    int r[4];
    if (!replayRange(inBuffer, inDx, inDy, inRenderer, theInfo, r)) return;
    // Only components that both sides have are copied; with none in common the buffer is replayed
    // as alpha alone.
    const int theComps = std::min(inBuffer.components(), theInfo.clrdef.ncomp());
    if (auto* theBlend = theComps == 0 ? dynamic_cast<BlendRen8*>(inRenderer) : nullptr) {
        // Coverage straight onto the page's planes, a glyph at a time; columns and rows of no
        // coverage (a glyph's margin) are left out.
        if (inBuffer.clearOutsideDirty()) {
            // The dirty box is in buffer coordinates, so the offset is added before it is cut
            // against the device range.
            r[0] = std::max<int64_t>(r[0], int64_t{inDx} + inBuffer.dirtyX0);
            r[1] = std::min<int64_t>(r[1], int64_t{inDx} + inBuffer.dirtyX1);
            r[2] = std::max<int64_t>(r[2], int64_t{inDy} + inBuffer.dirtyY0);
            r[3] = std::min<int64_t>(r[3], int64_t{inDy} + inBuffer.dirtyY1);
            if (r[0] > r[1] || r[2] > r[3]) return;
        }
        inRenderer->setrange(r[2], r[3]);
        theBlend->renderCoverage(inBuffer, inDx, inDy, r);
        return;
    }
    ClrDef theDef = theInfo.clrdef;
    theDef.def(theDef.space(), theComps);
    // The row is rebuilt only when the width or colour definition changes, and then cleared so
    // that columns outside the cover hold defined values.
    if (!ioRow.mData || ioRow.mWidth != theInfo.width || !(ioRow.mDef == theDef)) {
        ioRow.init(theDef, theInfo.width, RowAlloc::Yes);
        std::memset(ioRow.basemem(), 0, ioRow.reqbytes());
    }
    inRenderer->setrange(r[2], r[3]);
    if (!(inBuffer.flags & AABuffer::kAllPlanes)) return;
    // theColumn is the buffer column under r[0]: 3 when inDx is -3 and r[0] is 0.
    const size_t theCount = size_t(r[1] - r[0] + 1), theColumn = size_t(r[0] - inDx);
    for (int y = r[2]; y <= r[3]; ++y) {
        ioRow.setcover(r[0], r[1], y);
        std::memcpy(ioRow.mData + r[0], inBuffer.alphaRow(y - inDy) + theColumn, theCount);
        for (int p = 0; p < theComps; ++p) std::memcpy(ioRow.mPlane[p] + r[0], inBuffer.planeRow(p, y - inDy) + theColumn, theCount);
        if (theComps > 0) inRenderer->rendercolor(&ioRow);
        else inRenderer->renderalpha(static_cast<const ScanAl8*>(&ioRow));
    }
}

// Replays a 16-bit buffer as rows of doubles, placed by the same offsets. Rows for which getclr16
// gives nothing are skipped.
void renderPageBuffer16(PageBuffer16& inBuffer, int inDx, int inDy, RenProc* inRenderer) {
    BufferInfo theInfo;
    int r[4];
    if (!replayRange(inBuffer, inDx, inDy, inRenderer, theInfo, r)) return;
    const int theComps = std::min(inBuffer.components(), theInfo.clrdef.ncomp());
    ClrDef theDef = theInfo.clrdef;
    theDef.def(theDef.space(), theComps);
    ScanAlClrD theRow;
    theRow.init(theDef, theInfo.width);
    // Allocated as doubles for their alignment; the extra element makes up for the division
    // rounding down, so 100 bytes get 13 doubles.
    std::vector<double, PoolAllocator<double>> theBlock(ScanAlClrD::reqbytes(theComps, theInfo.width) / sizeof(double) + 1);
    theRow.distmem(reinterpret_cast<uint8_t*>(theBlock.data()));
    inRenderer->setrange(r[2], r[3]);
    for (int y = r[2]; y <= r[3]; ++y) {
        const ScanAlClr16* theSource = inBuffer.getclr16(y - inDy);
        if (!theSource) continue;
        theRow.setcover(r[0], r[1], y);
        for (int x = r[0]; x <= r[1]; ++x) {
            const int sx = x - inDx;
            // Shape and alpha are full at 0x8000 but colour at 65535, hence the two divisors; both
            // map full to 1.0.
            theRow.mShape[x] = theSource->mShape[sx] / 32768.0;
            theRow.mAlpha1[x] = theSource->mAlpha1[sx] / 32768.0;
            theRow.mAlpha2[x] = theSource->mAlpha2[sx] / 32768.0;
            for (int p = 0; p < theComps; ++p) theRow.mPlane[p][x] = theSource->mPlane[p][sx] / 65535.0;
        }
        if (theComps > 0) inRenderer->rendercolor(&theRow);
        else inRenderer->renderalpha(static_cast<const ScanAlD*>(&theRow));
    }
    // theBlock is declared after theRow and so destroyed before it; the row must not keep these
    // pointers into it.
    theRow.mShape = theRow.mAlpha1 = theRow.mAlpha2 = nullptr;
}
