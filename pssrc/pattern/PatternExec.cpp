/*
 * Tiles a painted cell over the raster rows it is handed, one row at a time. Each render method
 * readies the row buffer mRow through prepareRow, then gives paintRow its own way of reading
 * coverage. paintRow asks tileBounds and tileColumns which lattice cells may reach the row, places
 * each with tileOrigin, composes their pixels in mRow and hands the result to the next renderer.
 * The shift that setmatrix stores enters all three lattice computations, so it must be set before
 * the rows of another raster are painted.
 */
#include "pssrc/pattern/PatternExec.h"

#include <algorithm>
#include <cmath>

#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Lattice indexes are kept far inside 64 bits, whatever the steps.
constexpr double kIndexLimit = 1e12;
// A lattice point this close to a pixel's corner counts as on it: steps made from single-precision
// numbers (0.8 and 0.6 for a turn) miss whole pixels they land on by some millionths.
constexpr double kOnCorner = 1e-3;

// Casting a double that does not fit int64_t is undefined, so the value is clamped first.
int64_t floorIndex(double inValue) { return static_cast<int64_t>(std::floor(std::clamp(inValue, -kIndexLimit, kIndexLimit))); }
int64_t ceilIndex(double inValue) { return static_cast<int64_t>(std::ceil(std::clamp(inValue, -kIndexLimit, kIndexLimit))); }

// The interval of t with inLo <= t * inScale <= inHi, narrowing ioLo..ioHi; unchanged for a zero scale.
void narrow(double inLo, double inHi, double inScale, double& ioLo, double& ioHi) {
    // A step with no extent in this coordinate cannot limit t, and dividing by it would give
    // infinities.
    if (std::fabs(inScale) < 1e-12) return;
    double a = inLo / inScale, b = inHi / inScale;
    // A negative scale turns the interval round: 2..6 over -2 gives -1 and -3, swapped to -3..-1.
    if (a > b) std::swap(a, b);
    ioLo = std::max(ioLo, a);
    ioHi = std::min(ioHi, b);
}

}  // namespace

PatternExec::PatternExec(PatternCell&& inCell, int inPaintType) : mCell(std::move(inCell)), mPaintType(inPaintType) {
    const double ax = mCell.stepX[0], ay = mCell.stepX[1], bx = mCell.stepY[0], by = mCell.stepY[1];
    const double theDet = ax * by - bx * ay;
    // Parallel or zero steps span no lattice and have no inverse. With the size set to zero, each
    // render method returns before it needs one.
    if (theDet == 0 || !std::isfinite(theDet)) {
        mCell.width = mCell.height = 0;
        return;
    }
    mInverse[0] = by / theDet;
    mInverse[1] = -bx / theDet;
    mInverse[2] = -ay / theDet;
    mInverse[3] = ax / theDet;
}

void PatternExec::setmatrix(const QPSMatrix& inDeviceToRaster) {
    const QPSMatrix& theMade = mCell.deviceToRaster;
    // A raster under the same scale and rotation only moves the lattice; another one keeps it where
    // the cell was painted.
    if (inDeviceToRaster.isSameScale(theMade)) {
        // Adding 0.5 before the floor rounds to the nearest pixel for negative offsets too: 2.6
        // gives 3 and -2.6 gives -3.
        mShift[0] = static_cast<int64_t>(std::floor(std::clamp(inDeviceToRaster.e - theMade.e, -kIndexLimit, kIndexLimit) + 0.5));
        mShift[1] = static_cast<int64_t>(std::floor(std::clamp(inDeviceToRaster.f - theMade.f, -kIndexLimit, kIndexLimit) + 0.5));
    } else {
        mShift[0] = mShift[1] = 0;
    }
}

void PatternExec::tileOrigin(int64_t inI, int64_t inJ, int64_t outXY[2]) const {
    const double i = static_cast<double>(inI), j = static_cast<double>(inJ);
    const double vx = i * mCell.stepX[0] + j * mCell.stepY[0], vy = i * mCell.stepX[1] + j * mCell.stepY[1];
    // With origin 10 and no shift, a step sum of 2.999999 lands on pixel 13; a bare floor would
    // give 12 and leave a seam between cells.
    outXY[0] = mCell.origin[0] + mShift[0] + static_cast<int64_t>(std::floor(vx + kOnCorner));
    outXY[1] = mCell.origin[1] + mShift[1] + static_cast<int64_t>(std::floor(vy + kOnCorner));
}

// A cell (i, j) meets row y, columns x0..x1, when its origin T = O + floor(i a + j b) has
// x0 - width < Tx <= x1 and y - height < Ty <= y: a parallelogram of (i, j), whose bounds these are
// (widened by the pixel the floor takes).
bool PatternExec::tileBounds(int inY, int inX0, int inX1, int64_t& outFirst, int64_t& outLast) const {
    if (mCell.width <= 0 || mCell.height <= 0 || inX1 < inX0) return false;
    const double ox = double(mCell.origin[0] + mShift[0]), oy = double(mCell.origin[1] + mShift[1]);
    // For a 10 by 10 cell at origin 0 with steps (10, 0) and (0, 10), row 25 gives v from 14 to
    // 26, so j runs from 1.4 to 2.6 and the range is 1..3. Only j = 2 really covers the row;
    // paintRow drops the others.
    const double ux[2] = {inX0 - mCell.width - ox - 1, inX1 - ox + 1};
    const double uy[2] = {inY - mCell.height - oy - 1, inY - oy + 1};
    double theLo = HUGE_VAL, theHi = -HUGE_VAL;
    for (const double u : ux) {
        for (const double v : uy) {
            // j is linear in u and v, so its extremes over the rectangle lie at the four corners.
            const double j = mInverse[2] * u + mInverse[3] * v;
            theLo = std::min(theLo, j);
            theHi = std::max(theHi, j);
        }
    }
    outFirst = floorIndex(theLo);
    outLast = ceilIndex(theHi);
    return outFirst <= outLast;
}

bool PatternExec::tileColumns(int64_t inJ, int inY, int inX0, int inX1, int64_t& outFirst, int64_t& outLast) const {
    const double ox = double(mCell.origin[0] + mShift[0]), oy = double(mCell.origin[1] + mShift[1]);
    const double j = static_cast<double>(inJ);
    double theLo = -kIndexLimit, theHi = kIndexLimit;
    // With j fixed, the column and row conditions each bound i, and the two calls intersect those
    // bounds. An empty intersection usually ends as first > last; a cell let through by the
    // outward rounding is rejected in paintRow.
    narrow(inX0 - mCell.width - ox - 1 - j * mCell.stepY[0], inX1 - ox + 1 - j * mCell.stepY[0], mCell.stepX[0], theLo, theHi);
    narrow(inY - mCell.height - oy - 1 - j * mCell.stepY[1], inY - oy + 1 - j * mCell.stepY[1], mCell.stepX[1], theLo, theHi);
    outFirst = floorIndex(theLo);
    outLast = ceilIndex(theHi);
    return outFirst <= outLast;
}

bool PatternExec::prepareRow(RenProc* inNext) {
    if (!inNext) return false;
    BufferInfo theInfo;
    inNext->getInfo(&theInfo);
    if (theInfo.width <= 0) return false;
    // The buffer is kept between calls and made anew only when the next renderer's width changes
    // or it has no memory yet.
    if (mRow.mWidth != theInfo.width || !mRow.basemem()) {
        ScanAlClr8 theRow;
        theRow.init(mCell.def, theInfo.width, RowAlloc::Yes);
        mRow = std::move(theRow);
    }
    mRow.mDef = mCell.def;
    return true;
}

template <class Cover>
void PatternExec::paintRow(int inY, int inX0, int inX1, RenProc* inNext, Cover inCover) {
    const int x0 = std::max(inX0, 0), x1 = std::min(inX1, mRow.mWidth - 1);
    int64_t theFirstJ = 0, theLastJ = 0;
    if (x1 < x0 || !tileBounds(inY, x0, x1, theFirstJ, theLastJ)) return;
    uint8_t* theAlpha = mRow.mData;
    // Only alpha is cleared. A pixel with zero alpha takes the first cell's colour by plain copy,
    // so colours left from an earlier row are never mixed in.
    std::fill(theAlpha + x0, theAlpha + x1 + 1, uint8_t{0});
    const int theComps = mCell.def.ncomp();
    const size_t thePlaneSize = size_t(mCell.width) * size_t(mCell.height);
    // Cells are laid in lattice order; where they overlap a later one goes over an earlier one.
    for (int64_t j = theFirstJ; j <= theLastJ; ++j) {
        int64_t theFirstI = 0, theLastI = 0;
        if (!tileColumns(j, inY, x0, x1, theFirstI, theLastI)) continue;
        for (int64_t i = theFirstI; i <= theLastI; ++i) {
            int64_t t[2];
            tileOrigin(i, j, t);
            const int64_t cy = inY - t[1];
            // The lattice ranges are wider than needed, so this test and the column test below
            // decide which cells really meet the row.
            if (cy < 0 || cy >= mCell.height) continue;
            const int64_t c0 = std::max<int64_t>(x0, t[0]), c1 = std::min<int64_t>(x1, t[0] + mCell.width - 1);
            if (c0 > c1) continue;
            const size_t theRowStart = size_t(cy) * size_t(mCell.width);
            for (int64_t x = c0; x <= c1; ++x) {
                const size_t theCell = theRowStart + size_t(x - t[0]);
                const int a = mCell.alpha[theCell];
                if (a == 0) continue;
                const int theUnder = theAlpha[x];
                if (a >= 128 || theUnder == 0) {
                    theAlpha[x] = static_cast<uint8_t>(std::min(a, 128));
                    for (int p = 0; p < theComps; ++p) mRow.mPlane[p][x] = mCell.planes[size_t(p) * thePlaneSize + theCell];
                    continue;
                }
                // The new pixel goes over what is there, and the colour is the average weighted by
                // alpha. With a = 64 over alpha 128, theRest is 64 and theSum 128, so values 200
                // over 100 give 150. theSum is never zero, as a is at least 1 here, and never
                // passes 128.
                const int theRest = theUnder * (128 - a) / 128;
                const int theSum = a + theRest;
                for (int p = 0; p < theComps; ++p) {
                    const int theValue = mCell.planes[size_t(p) * thePlaneSize + theCell] * a + mRow.mPlane[p][x] * theRest;
                    mRow.mPlane[p][x] = static_cast<uint8_t>(theValue / theSum);
                }
                theAlpha[x] = static_cast<uint8_t>(theSum);
            }
        }
    }
    int theFirst = -1, theLast = -1;
    for (int x = x0; x <= x1; ++x) {
        // Coverage is applied after all cells are composed, so overlapping cells are not each
        // thinned by it: alpha 64 under coverage 64 leaves 32.
        theAlpha[x] = static_cast<uint8_t>(theAlpha[x] * inCover(x) / 128);
        if (theAlpha[x] == 0) continue;
        if (theFirst < 0) theFirst = x;
        theLast = x;
    }
    if (theFirst < 0) return;
    mRow.setcover(theFirst, theLast, inY);
    // The cast picks the overload that takes alpha alone, so the cell's planes play no part in an
    // uncoloured paint.
    if (isUncoloured()) inNext->renderalpha(static_cast<const ScanAl8*>(&mRow));
    else inNext->rendercolor(&mRow);
}

void PatternExec::renderspans(const SpanBatch* inBatch, RenProc* inNext) {
    if (mCell.width <= 0 || !prepareRow(inNext)) return;
    for (int k = 0; k < inBatch->count; ++k) {
        const Span& s = inBatch->spans[k];
        const int x0 = spanColumn(s.x0, 0, mRow.mWidth - 1), x1 = spanColumn(s.x1, 0, mRow.mWidth - 1);
        // Spans are fully covered, and 128 leaves the composed alpha as it is.
        paintRow(s.y, x0, x1, inNext, [](int) { return 128; });
    }
}

void PatternExec::renderbwal(const ScanAlBW* inRow, RenProc* inNext) {
    if (mCell.width <= 0 || !prepareRow(inNext)) return;
    paintRow(inRow->mY, inRow->mFirst, inRow->mLast, inNext, [inRow](int x) { return inRow->value(x) ? 128 : 0; });
}

void PatternExec::renderalpha(const ScanAl8* inRow, RenProc* inNext) {
    if (mCell.width <= 0 || !prepareRow(inNext)) return;
    // Capping coverage at 128 keeps its product with the cell's alpha within 0..128.
    paintRow(inRow->mY, inRow->mFirst, inRow->mLast, inNext,
             [inRow](int x) { return std::min<int>(inRow->mData[x], 128); });
}

void PatternExec::renderalpha(const ScanAlD* inRow, RenProc* inNext) {
    if (mCell.width <= 0 || !prepareRow(inNext) || !inRow->mAlpha2) return;
    paintRow(inRow->mY, inRow->mFirst, inRow->mLast, inNext,
             [inRow](int x) { return static_cast<int>(std::lround(std::clamp(inRow->mAlpha2[x], 0.0, 1.0) * 128)); });
}
