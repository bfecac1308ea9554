/*
 * Composites painted rows, computed in doubles, into 16-bit rows carrying shape and two alphas
 * beside the colour. BlendRenD turns spans, masks and colour rows into one work line of fractions
 * and passes it to the rendercolor for double lines; there BlendRenD16 borrows the next stage's
 * row, composites into it and reports the dirty columns, and BlendRenD16Sub does so on
 * complemented colours. CompositeLine16 serves one uniform colour as a row, and GroupCompositor
 * takes the backdrop's share out of a group's rows before passing them on. Work rows are reused
 * between calls, so their contents last only until the next row.
 */
#include "pssrc/raster/CompositeRen.h"

#include <algorithm>
#include <cstring>

#include "pssrc/pixel/Clr16.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/ScanAl.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/BlendKernels.h"
#include "pssrc/raster/ColumnRuns.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Shape and alpha count 0x8000 as 1.0, so a product of two is brought back by a shift of 15, while
// colour components use the full range to 65535.
constexpr int kFull16 = 0x8000;
constexpr double kUnit16 = 1.0 / 32768;
constexpr double kFrom16 = 1.0 / 65535;

// Stored values above 0x8000 count as 1.0, which keeps terms such as 1 - alpha from going
// negative.
inline int64_t alpha16(uint16_t inV) { return std::min<int64_t>(inV, kFull16); }

// First..last of a row cut to columns 0..inWidth - 1; false when nothing is left.
bool cutTo(int inWidth, int* ioX0, int* ioX1) {
    *ioX0 = std::max(*ioX0, 0);
    *ioX1 = std::min(*ioX1, inWidth - 1);
    return *ioX0 <= *ioX1;
}

// A 16-bit row's shape and alphas (0..0x8000, larger values clamped) as fractions into the line.
template <class Row>
void takeAlphas16(const Row& inRow, ScanAlClrD& ioLine, int inX0, int inX1) {
    for (int x = inX0; x <= inX1; ++x) {
        ioLine.mShape[x] = alpha16(inRow.mShape[x]) * kUnit16;
        ioLine.mAlpha1[x] = alpha16(inRow.mAlpha1[x]) * kUnit16;
        ioLine.mAlpha2[x] = alpha16(inRow.mAlpha2[x]) * kUnit16;
    }
}

}  // namespace

// The line only grows, and each dimension keeps its maximum: 4 planes of 1000 columns followed by
// a request for 6 planes of 500 gives 6 of 1000. Growing replaces the storage, so plane pointers
// taken earlier become invalid and the old contents are lost. The definition is set on each call,
// as the allocation may have more planes than the colour uses.
ScanAlClrD& WorkLineD::reserve(const ClrDef& inDef, int inWidth) {
    const int theComps = std::max(pixelscale::compCount(inDef), 4);
    if (theComps > mComps || inWidth > mLine.mWidth) {
        mComps = std::max(theComps, mComps);
        ScanAlClrD theLine(ClrDef(inDef.space(), mComps), std::max(inWidth, mLine.mWidth));
        theLine.manageMem();
        mLine = std::move(theLine);
    }
    mLine.mDef = inDef;
    return mLine;
}

// Grows by the same rule as WorkLineD::reserve and likewise does not carry the old contents over.
ScanAlClr16& WorkRow16::reserve(const ClrDef& inDef, int inWidth) {
    const int theComps = std::max(pixelscale::compCount(inDef), 4);
    if (theComps > mComps || inWidth > mRow.mWidth) {
        mComps = std::max(theComps, mComps);
        ScanAlClr16 theRow;
        theRow.init(ClrDef(inDef.space(), mComps), std::max(inWidth, mRow.mWidth), RowAlloc::Yes);
        mRow = std::move(theRow);
    }
    mRow.mDef = inDef;
    return mRow;
}

// ---- BlendRenD

BlendRenD::BlendRenD(RenProc* inNext) : RenProc(inNext) {}

// Null keeps the blend already set.
void BlendRenD::setblend(const ClrBlend* inBlend) {
    if (inBlend) mBlend = *inBlend;
}

void BlendRenD::setcolor(const ClrComp* inColour) {
    if (!inColour) return;
    mColour = *inColour;
    if (next) next->setcolor(inColour);
}

int BlendRenD::targetWidth() {
    BufferInfo theInfo;
    if (next) next->getInfo(&theInfo);
    return theInfo.width;
}

// The line comes back with the current colour, cut to the target's columns, or null when none is
// left. Callers must still write shape and both alphas, and must do so over mFirst..mLast, which
// can be narrower than the range they asked for.
ScanAlClrD* BlendRenD::paintLine(int inY, int inX0, int inX1) {
    const int theWidth = targetWidth();
    if (!cutTo(theWidth, &inX0, &inX1)) return nullptr;
    ScanAlClrD& theLine = mWork.reserve(mColour.mDef, theWidth);
    theLine.setcover(inX0, inX1, inY);
    theLine.setcoloronly(mColour);
    return &theLine;
}

void BlendRenD::renderspans(const SpanBatch* inBatch) {
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        if (!(theSpan.x0 <= theSpan.x1)) continue;
        // The upper limits differ by one so that a span wholly beyond the integer range gets x0
        // above x1 and is dropped. A span wholly left of column 0 becomes -1..-1, which paintLine
        // then cuts away.
        const int x0 = spanColumn(theSpan.x0, -1, INT32_MAX), x1 = spanColumn(theSpan.x1, -1, INT32_MAX - 1);
        ScanAlClrD* theLine = x0 <= x1 ? paintLine(theSpan.y, x0, x1) : nullptr;
        if (!theLine) continue;
        const int a = theLine->mFirst, b = theLine->mLast;
        std::fill(theLine->mShape + a, theLine->mShape + b + 1, 1.0);
        std::fill(theLine->mAlpha1 + a, theLine->mAlpha1 + b + 1, 1.0);
        std::fill(theLine->mAlpha2 + a, theLine->mAlpha2 + b + 1, 1.0);
        rendercolor(theLine);
    }
}

void BlendRenD::renderbwal(const ScanAlBW* inRow) {
    if (!inRow->mData) return;
    // The last column is bounded by the bytes held as well as by the width: a width of 20 with 2
    // bytes a row ends at column 15.
    const int theLast = std::min(inRow->mLast, std::min(inRow->mWidth, inRow->mBytew * 8) - 1);
    ScanAlClrD* theRow = paintLine(inRow->mY, inRow->mFirst, theLast);
    if (!theRow) return;
    ScanAlClrD& theLine = *theRow;
    for (int x = theLine.mFirst; x <= theLine.mLast; ++x) {
        const double v = bitAt(inRow->mData, x) ? 1.0 : 0.0;
        // A clear bit gives shape 0, which composite passes over without touching the destination.
        theLine.mShape[x] = theLine.mAlpha1[x] = theLine.mAlpha2[x] = v;
    }
    rendercolor(&theLine);
}

void BlendRenD::renderalpha(const ScanAl8* inRow) {
    // Mask bytes count 128 as full, so 64 becomes 0.5 and anything from 128 up becomes 1.0.
    ScanAlClrD* theRow = !inRow->mData ? nullptr : paintLine(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1));
    if (!theRow) return;
    ScanAlClrD& theLine = *theRow;
    for (int x = theLine.mFirst; x <= theLine.mLast; ++x)
        theLine.mShape[x] = theLine.mAlpha1[x] = theLine.mAlpha2[x] = std::min<int>(inRow->mData[x], 128) / 128.0;
    rendercolor(&theLine);
}

void BlendRenD::renderalpha(const ScanAlD* inRow) {
    ScanAlClrD* theRow = !inRow->mShape ? nullptr : paintLine(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1));
    if (!theRow) return;
    ScanAlClrD& theLine = *theRow;
    for (int x = theLine.mFirst; x <= theLine.mLast; ++x) {
        // Fractions are taken over unchecked here; composite later limits shape to 0..1 and alpha
        // to 0..shape.
        theLine.mShape[x] = inRow->mShape[x];
        theLine.mAlpha1[x] = inRow->mAlpha1[x];
        theLine.mAlpha2[x] = inRow->mAlpha2[x];
    }
    rendercolor(&theLine);
}

void BlendRenD::renderalpha(const ScanAl16* inRow) {
    ScanAlClrD* theRow = !inRow->mShape ? nullptr : paintLine(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1));
    if (!theRow) return;
    ScanAlClrD& theLine = *theRow;
    takeAlphas16(*inRow, theLine, theLine.mFirst, theLine.mLast);
    rendercolor(&theLine);
}

void BlendRenD::rendercolor(const ScanAlClr8* inRow) {
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (!inRow->mData || !cutTo(targetWidth(), &x0, &x1)) return;
    // The line takes the row's own definition and colours, not those given to setcolor. It is
    // reserved at the row's width, which covers x1 because x1 was cut to that width as well.
    ScanAlClrD& theLine = mWork.reserve(inRow->mDef, inRow->mWidth);
    theLine.setcover(x0, x1, inRow->mY);
    for (int p = 0; p < pixelscale::compCount(inRow->mDef); ++p)
        for (int x = x0; x <= x1; ++x) theLine.mPlane[p][x] = inRow->mPlane[p][x] / 255.0;
    for (int x = x0; x <= x1; ++x)
        theLine.mShape[x] = theLine.mAlpha1[x] = theLine.mAlpha2[x] = std::min<int>(inRow->mData[x], 128) / 128.0;
    rendercolor(&theLine);
}

void BlendRenD::rendercolor(const ScanAlClr16* inRow) {
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (!inRow->mShape || !cutTo(targetWidth(), &x0, &x1)) return;
    ScanAlClrD& theLine = mWork.reserve(inRow->mDef, inRow->mWidth);
    theLine.setcover(x0, x1, inRow->mY);
    for (int p = 0; p < pixelscale::compCount(inRow->mDef); ++p)
        for (int x = x0; x <= x1; ++x) theLine.mPlane[p][x] = inRow->mPlane[p][x] * kFrom16;
    // Alphas are divided by 32768 but the components above by 65535, the two scales of a 16-bit
    // row.
    takeAlphas16(*inRow, theLine, x0, x1);
    rendercolor(&theLine);
}

// ---- BlendRenD16

void BlendRenD16::composite(const ScanAlClrD& inLine, ScanAlClr16* D, const ScanAlClr16* S, const ScanAlClr16* B) {
    // D is the group row, read and rewritten in place; S is the backdrop the group started from; B
    // is what the line blends with, either of the latter possibly null. The caller has already cut
    // the line to columns that D and S hold.
    const int x0 = inLine.mFirst, x1 = inLine.mLast;
    const int theMode = mBlend.blendMode();
    // Normal, and modes outside the known range, paint the colour unblended, as does a missing
    // backdrop.
    const bool theBlending = B && theMode > BM_Normal && theMode <= BM_Luminosity;
    // Alpha is judged after rounding to 16 bits: 0.99999 gives 32767.67, which rounds to full, so
    // no scaled copy is made for it.
    const bool theScaling = pixelscale::scaleRound(std::max(mBlend.alpha(), 0.0), 32768, kFull16) < kFull16;
    const bool theKnockout = knockout();
    // Planes of D beyond the line's components are left as they are.
    const int theComps = std::min(pixelscale::compCount(inLine.mDef), pixelscale::compCount(D->mDef));
    const int theBackComps = B ? std::min(theComps, pixelscale::compCount(B->mDef)) : 0;
    // Runs of equal columns, found before any column is written, over everything a column's results
    // depend on: the line, the backdrops, the group (the blended line is a function of the line and B).
    uint8_t* theSame = mRuns.begin(x0, x1);
    const auto mark = [&](const auto* inPlane) { ColumnRuns::clearChanges(theSame, inPlane, x0, x1); };
    mark(inLine.mShape);
    mark(inLine.mAlpha1);
    mark(inLine.mAlpha2);
    // All planes of the line are compared, not just the first theComps, because blending receives
    // the whole line.
    for (int p = 0; p < pixelscale::compCount(inLine.mDef); ++p) mark(inLine.mPlane[p]);
    if (S) mark(S->mAlpha2);
    // When B is D, its planes are compared by the marks on D below.
    if (B && B != D) {
        mark(B->mAlpha2), mark(B->mAlpha1);
        for (int p = 0; p < pixelscale::compCount(B->mDef); ++p) mark(B->mPlane[p]);
    }
    mark(D->mAlpha1);
    mark(D->mAlpha2);
    mark(D->mShape);
    for (int p = 0; p < pixelscale::compCount(D->mDef); ++p) mark(D->mPlane[p]);
    // L: the blended and scaled copy of the line, made for the columns that start a run; the line
    // itself when there is nothing to change.
    const ScanAlClrD* L = &inLine;
    ScanAlClrD* theCopy = nullptr;
    const double theShapeScale = std::clamp(mBlend.shape(), 0.0, 1.0), theAlphaScale = std::clamp(mBlend.alpha(), 0.0, 1.0);
    if (theBlending || theScaling) {
        // Blending needs a separate copy because the weighting below uses both the blended colour
        // in L and the unblended one in inLine.
        theCopy = &mBlended.reserve(inLine.mDef, inLine.mWidth);
        L = theCopy;
    }
    // What the column before did: nothing (no shape), or wrote theLastOut.
    bool theLastWrote = false;
    uint16_t theLastOut[kMaxClrComps + 3] = {};
    for (int x = x0; x <= x1; ++x) {
        // The column's inputs equal its neighbour's, so it gets the neighbour's result. With
        // columns 10..20 alike, 10 is computed, 11..20 are filled at x = 11, and x is set to 20
        // for the loop to move on to 21.
        if (theSame[x]) {
            const int theEnd = ColumnRuns::runEnd(theSame, x, x1);
            if (theLastWrote) {
                for (int p = 0; p < theComps; ++p) std::fill(D->mPlane[p] + x, D->mPlane[p] + theEnd, theLastOut[p]);
                std::fill(D->mShape + x, D->mShape + theEnd, theLastOut[kMaxClrComps]);
                std::fill(D->mAlpha2 + x, D->mAlpha2 + theEnd, theLastOut[kMaxClrComps + 1]);
                std::fill(D->mAlpha1 + x, D->mAlpha1 + theEnd, theLastOut[kMaxClrComps + 2]);
            }
            x = theEnd - 1;
            continue;
        }
        theLastWrote = false;
        if (theCopy) {
            // The cover is narrowed to this one column, so copying and blending are not done for
            // columns the run will fill.
            theCopy->setcover(x, x, inLine.mY);
            theCopy->setcolor(&inLine);
            if (theBlending) applyBlendMode(theMode, theCopy, B);
            if (theScaling) {
                theCopy->mShape[x] *= theShapeScale;
                theCopy->mAlpha1[x] *= theAlphaScale;
                theCopy->mAlpha2[x] *= theAlphaScale;
            }
        }
        const double fs = std::clamp(L->mShape[x], 0.0, 1.0);
        // Without shape the group stays unchanged, and theLastWrote stays false so that the rest
        // of the run is skipped too.
        if (fs == 0) continue;
        // Alpha is held to at most shape, so fs - as, the part that is shaped but transparent,
        // cannot be negative.
        const double as = std::clamp(L->mAlpha1[x], 0.0, fs);
        const double a0 = S ? alpha16(S->mAlpha2[x]) * kUnit16 : 0;
        const double ab = B ? alpha16(B->mAlpha2[x]) * kUnit16 : 0;
        const double ag = alpha16(D->mAlpha1[x]) * kUnit16, a = alpha16(D->mAlpha2[x]) * kUnit16;
        double I = as + (1 - fs) * ag;
        if (!theKnockout) I += (fs - as) * (B ? alpha16(B->mAlpha1[x]) * kUnit16 : 0);
        const double M = a0 + I - a0 * I;
        if (M > 0) {
            // The weights of the source, its blend, the backdrop and the old group colour, over M.
            const double theScale = 65535 / M;
            // Take shape 1, alpha 0.5 and a backdrop alpha of 0.5 that came wholly from the group:
            // M is 0.75, and the plain source, the blended source and the backdrop weigh 0.25
            // each, a third of the result apiece.
            const double wCs = as * (1 - ab) * theScale, wBl = as * ab * theScale;
            // These two weigh colours read from 16-bit rows, already 0..65535, hence the extra
            // factor that the line's fractions do not need.
            const double wCb = (fs - as) * ab * theScale * kFrom16, wCd = (1 - fs) * a * theScale * kFrom16;
            for (int p = 0; p < theComps; ++p) {
                const double Cb = p < theBackComps ? B->mPlane[p][x] : 0;
                const double v = wCs * inLine.mPlane[p][x] + wBl * L->mPlane[p][x] + wCb * Cb + wCd * D->mPlane[p][x];
                D->mPlane[p][x] = static_cast<uint16_t>(pixelscale::scaleTrunc(v, 1, 65535));
            }
        }
        const int64_t f16 = pixelscale::scaleTrunc(fs, 32768, kFull16), s = alpha16(D->mShape[x]);
        // Shapes combine as a union and stay within 0x8000: 0x4000 with 0x4000 gives 0x4000 +
        // 0x4000 - 0x2000 = 0x6000.
        D->mShape[x] = static_cast<uint16_t>(s + f16 - (s * f16 >> 15));
        D->mAlpha2[x] = static_cast<uint16_t>(pixelscale::scaleTrunc(M, 32768, kFull16));
        D->mAlpha1[x] = static_cast<uint16_t>(pixelscale::scaleTrunc(I, 32768, kFull16));
        for (int p = 0; p < theComps; ++p) theLastOut[p] = D->mPlane[p][x];
        // The three slots after the components hold shape, mAlpha2 and mAlpha1, the order in which
        // the run fill above reads them.
        theLastOut[kMaxClrComps] = D->mShape[x], theLastOut[kMaxClrComps + 1] = D->mAlpha2[x];
        theLastOut[kMaxClrComps + 2] = D->mAlpha1[x];
        theLastWrote = true;
    }
}

void BlendRenD16::rendercolor(const ScanAlClrD* inRow) {
    if (!next || !inRow->mShape) return;
    ScanAlClr16* D = next->getclr16(inRow->mY);
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (!D || !D->mShape || !cutTo(D->mWidth, &x0, &x1)) return;
    const ScanAlClr16* S = mSource ? mSource->getclr16(inRow->mY) : nullptr;
    // A backdrop row too short to reach x1 is treated as no backdrop at all, so composite may
    // index S at any column of the line.
    if (S && (S->mWidth <= x1 || !S->mShape)) S = nullptr;
    // Under knockout each element blends with the group's initial backdrop; otherwise it blends
    // with what the group has accumulated so far.
    const ScanAlClr16* B = knockout() ? S : D;
    ScanAlClrD theLine(*inRow);  // shares the planes, over the columns D holds
    theLine.mShape = inRow->mShape, theLine.mAlpha1 = inRow->mAlpha1, theLine.mAlpha2 = inRow->mAlpha2;
    // The cut goes on the local line, so the caller's row keeps its own cover.
    theLine.setcover(x0, x1, inRow->mY);
    composite(theLine, D, S, B);
    next->addDirtySpan(inRow->mY, x0, x1);
}

// ---- BlendRenD16Sub

void BlendRenD16Sub::rendercolor(const ScanAlClrD* inRow) {
    if (!next || !inRow->mShape) return;
    ScanAlClr16* D = next->getclr16(inRow->mY);
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (!D || !D->mShape || !cutTo(D->mWidth, &x0, &x1)) return;
    const ScanAlClr16* S = mSource ? mSource->getclr16(inRow->mY) : nullptr;
    if (S && (S->mWidth <= x1 || !S->mShape)) S = nullptr;
    // Complemented copies of the group row, the backdrop row and the line.
    ScanAlClr16& theGroup = mGroupCopy.reserve(D->mDef, D->mWidth);
    // All work is done on the copies, and D is written only after compositing, so the destination
    // never holds complemented colours.
    theGroup.setcover(x0, x1, inRow->mY);
    theGroup.setcolor(D);
    theGroup.invertclr();
    ScanAlClr16* theBack = nullptr;
    if (S) {
        theBack = &mBackdropCopy.reserve(S->mDef, S->mWidth);
        theBack->setcover(x0, x1, inRow->mY);
        theBack->setcolor(S);
        theBack->invertclr();
    }
    // A member of its own is used here because composite takes mBlended for its blended copy.
    ScanAlClrD& theLine = mComplemented.reserve(inRow->mDef, inRow->mWidth);
    theLine.setcover(x0, x1, inRow->mY);
    theLine.setcolor(inRow);
    theLine.invertclr();
    // The complemented group is both destination and backdrop unless knockout is on, when the
    // complemented initial backdrop, or null without one, takes its place.
    composite(theLine, &theGroup, theBack, knockout() ? theBack : &theGroup);
    const size_t theBytes = size_t(x1 - x0 + 1) * sizeof(uint16_t);
    std::memcpy(D->mShape + x0, theGroup.mShape + x0, theBytes);
    std::memcpy(D->mAlpha1 + x0, theGroup.mAlpha1 + x0, theBytes);
    std::memcpy(D->mAlpha2 + x0, theGroup.mAlpha2 + x0, theBytes);
    // Only the colours are complemented back; shape and alphas were copied as they are.
    for (int p = 0; p < pixelscale::compCount(D->mDef); ++p)
        for (int x = x0; x <= x1; ++x) D->mPlane[p][x] = static_cast<uint16_t>(0xFFFF - theGroup.mPlane[p][x]);
    next->addDirtySpan(inRow->mY, x0, x1);
}

// ---- CompositeLine16

CompositeLine16::CompositeLine16(int inWidth, const ClrDef& inDef) { reset(inWidth, inDef); }

void CompositeLine16::reset(int inWidth, const ClrDef& inDef) {
    // The row is allocated with at least 4 planes and then given the true definition, so a later
    // colour of up to 4 components needs no new storage.
    mComps = std::max(pixelscale::compCount(inDef), 4);
    ScanAlClr16 theRow;
    theRow.init(ClrDef(inDef.space(), mComps), std::max(inWidth, 1), RowAlloc::Yes);
    mRow = std::move(theRow);
    mRow.mDef = inDef;
    // No row is served again until setcolor has filled the new storage.
    mFilled = false;
}

// Fills span the whole width, so column 0 stands for its plane and setting the same colour again
// costs a few comparisons. At most 8 components are taken.
void CompositeLine16::setcolor(const ClrComp* inColour) {
    if (!inColour) return;
    const int theComps = std::min(pixelscale::compCount(inColour->mDef), 8);
    // Growing also clears mFilled, which forces the fills below to write the fresh storage.
    if (theComps > mComps) reset(mRow.mWidth, inColour->mDef);
    Clr16 theColour;
    theColour.set(*inColour);
    mRow.mDef = inColour->mDef;
    const int w = mRow.mWidth;
    for (int p = 0; p < theComps; ++p) {
        if (!mFilled || mRow.mPlane[p][0] != theColour.mComp[p]) std::fill_n(mRow.mPlane[p], w, theColour.mComp[p]);
    }
    // Both alphas are filled with the same value, so comparing one of them is enough.
    if (!mFilled || mRow.mShape[0] != theColour.mShape || mRow.mAlpha2[0] != theColour.mAlpha) {
        std::fill_n(mRow.mShape, w, theColour.mShape);
        std::fill_n(mRow.mAlpha1, w, theColour.mAlpha);
        std::fill_n(mRow.mAlpha2, w, theColour.mAlpha);
    }
    mFilled = true;
}

// The same row is lent for each y, with only its position changed, so a pointer from an earlier
// call now shows the latest y.
ScanAlClr16* CompositeLine16::getclr16(int inY) {
    if (!mFilled) return nullptr;
    mRow.setcover(0, mRow.mWidth - 1, inY);
    return &mRow;
}

int CompositeLine16::getclr16(ScanAlClr16* ioRow) {
    if (!mFilled) return 0;
    int x0 = ioRow->mFirst, x1 = std::min(ioRow->mLast, ioRow->mWidth - 1);
    // Columns wholly outside the line still count as success and leave ioRow untouched; 0 is
    // answered only before a colour is set.
    if (!cutTo(mRow.mWidth, &x0, &x1)) return 1;
    const size_t n = size_t(x1 - x0 + 1) * sizeof(uint16_t);
    std::memcpy(ioRow->mShape + x0, mRow.mShape + x0, n);
    std::memcpy(ioRow->mAlpha1 + x0, mRow.mAlpha1 + x0, n);
    std::memcpy(ioRow->mAlpha2 + x0, mRow.mAlpha2 + x0, n);
    const int theComps = std::min(pixelscale::compCount(ioRow->mDef), std::min(pixelscale::compCount(mRow.mDef), mComps));
    for (int p = 0; p < theComps; ++p) std::memcpy(ioRow->mPlane[p] + x0, mRow.mPlane[p] + x0, n);
    return 1;
}

// ---- GroupCompositor

void GroupCompositor::rendercolor(const ScanAlClrD* inRow) {
    // Without a backdrop row nothing is painted, since the group's colours cannot be separated
    // from it.
    const ScanAlClr16* S = mSource ? mSource->getclr16(inRow->mY) : nullptr;
    if (!S || !next || !inRow->mShape) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (!cutTo(S->mWidth, &x0, &x1)) return;
    ScanAlClrD& theLine = mWork.reserve(inRow->mDef, inRow->mWidth);
    theLine.setcover(x0, x1, inRow->mY);
    theLine.setcolor(inRow);
    const int theComps = std::min(pixelscale::compCount(inRow->mDef), pixelscale::compCount(S->mDef));
    for (int x = x0; x <= x1; ++x) {
        const double g = theLine.mAlpha1[x];
        if (g != 0) {
            // The group's colour moves away from the backdrop by the share the backdrop had in it.
            // With g = 0.5 and a0 = 1, f is 2 - 1 = 1, so 0.6 over a backdrop of 0.5 becomes 0.7.
            // The result is not clamped here: 0.9 over 0.2 becomes 1.6.
            const double a0 = alpha16(S->mAlpha1[x]) * kUnit16, f = a0 / g - a0;
            for (int p = 0; p < theComps; ++p) {
                double& c = theLine.mPlane[p][x];
                c += f * (c - S->mPlane[p][x] * kFrom16);
            }
        }
        // The group's own alpha replaces mAlpha2, so the row goes on with both alphas free of the
        // backdrop.
        theLine.mAlpha2[x] = g;
    }
    next->rendercolor(&theLine);
}

void GroupCompositor::rendercolor(const ScanAlClr16* inRow) {
    const ScanAlClr16* S = mSource ? mSource->getclr16(inRow->mY) : nullptr;
    if (!S || !next || !inRow->mShape) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (!cutTo(S->mWidth, &x0, &x1)) return;
    ScanAlClr16& theRow = mRow.reserve(inRow->mDef, inRow->mWidth);
    theRow.setcover(x0, x1, inRow->mY);
    theRow.setcolor(inRow);
    const int theComps = std::min(pixelscale::compCount(inRow->mDef), pixelscale::compCount(S->mDef));
    // Marks are made before the loop rewrites theRow, over each value the colour and alpha results
    // depend on.
    uint8_t* theSame = mRuns.begin(x0, x1);
    ColumnRuns::clearChanges(theSame, theRow.mAlpha1, x0, x1);
    ColumnRuns::clearChanges(theSame, S->mAlpha1, x0, x1);
    for (int p = 0; p < theComps; ++p) {
        ColumnRuns::clearChanges(theSame, theRow.mPlane[p], x0, x1);
        ColumnRuns::clearChanges(theSame, S->mPlane[p], x0, x1);
    }
    for (int x = x0; x <= x1; ++x) {
        if (theSame[x]) {
            const int theEnd = ColumnRuns::runEnd(theSame, x, x1);
            // Column x - 1 already holds its result, and it exists because the first column is
            // never marked.
            for (int p = 0; p < theComps; ++p) std::fill(theRow.mPlane[p] + x, theRow.mPlane[p] + theEnd, theRow.mPlane[p][x - 1]);
            std::fill(theRow.mAlpha2 + x, theRow.mAlpha2 + theEnd, theRow.mAlpha2[x - 1]);
            x = theEnd - 1;
            continue;
        }
        const int64_t g = alpha16(theRow.mAlpha1[x]), h = alpha16(S->mAlpha1[x]);
        // m is the union of the group's and the backdrop's alphas, and o below is the part of it
        // showing only the backdrop. With g = 0x4000 and h = 0x8000, m is 0x8000 and o is 0x4000.
        const int64_t m = g - (g * h >> 15) + h;
        if (m > 0) {
            const int64_t o = (kFull16 - g) * h / m;
            for (int p = 0; p < theComps; ++p) {
                uint16_t& c = theRow.mPlane[p][x];
                // This happens only when g is 0: the column shows nothing but backdrop, and
                // dividing by kFull16 - o would be a division by zero.
                if (o >= kFull16) {
                    c = 0;
                } else {
                    // The backdrop's part is subtracted and the rest scaled back up. With o =
                    // 0x4000 this is 2c - S, the same result as the double version gives for those
                    // alphas.
                    const int64_t v = ((int64_t{c} << 15) - o * S->mPlane[p][x]) / (kFull16 - o);
                    // A backdrop brighter than the group can push the value below zero: c = 1000
                    // over 3000 gives -1000, stored as 0.
                    c = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF));
                }
            }
        }
        theRow.mAlpha2[x] = static_cast<uint16_t>(g);
    }
    next->rendercolor(&theRow);
}
