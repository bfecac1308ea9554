/*
 * Composites painted input (spans, one-bit runs, coverage rows, coverage buffers and colour rows)
 * in place into the rows that the next renderer hands out. BlendRen8 works on 8-bit rows with full
 * alpha 128, BlendRen16 on 16-bit rows with full alpha 0x8000, and BlendRen16Knock adds a shape
 * plane and an optional backdrop source for groups. The render methods reduce their input to a
 * weight and a value per column and pass these to a few shared templates, which fetch the target
 * row, clip to it, blend and then report the dirty columns. Colour and blend are state: setcolor
 * or setblend must come before the painting they apply to, and setcolor also replaces the blend
 * set earlier.
 */
#include "pssrc/raster/BlendRen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/ScanAl.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Full alpha, shape or weight in the 16-bit renderers. It is a power of two, so a product of two
// such values is brought back to scale by >> 15: 0x4000 * 0x4000 >> 15 is 0x2000, a half of a
// half.
constexpr int kFull16 = 0x8000;

// A unit value within 0..1; NaN gives 0.
inline double unit(double inV) { return inV > 0 ? std::min(inV, 1.0) : 0; }

// The columns of x0..x1 that a target row holds (rows handed out by buffers span their width).
template <class Row>
bool reach(const Row* inTarget, int* ioX0, int* ioX1) {
    // A null row and an empty intersection both give false, and callers then leave the row without
    // painting or reporting it. The bounds are changed even when the result is false, so they must
    // not be used afterwards.
    if (!inTarget) return false;
    *ioX0 = std::max(*ioX0, 0);
    *ioX1 = std::min(*ioX1, inTarget->mWidth - 1);
    return *ioX0 <= *ioX1;
}

// The columns of a span; false when it covers none.
bool spanColumns(const Span& inSpan, int* outX0, int* outX1) {
    // An empty span is dropped before conversion, since its two ends could still land on the same
    // column and would then paint it. The columns are not clipped to a row here; reach does that
    // later.
    if (!(inSpan.x0 <= inSpan.x1)) return false;
    *outX0 = spanColumn(inSpan.x0, -1, INT32_MAX);
    *outX1 = spanColumn(inSpan.x1, -1, INT32_MAX - 1);
    return *outX0 <= *outX1;
}

// The columns of a one-bit row that can be read.
int lastBitColumn(const ScanAlBW& inRow) { return std::min(inRow.mLast, std::min(inRow.mWidth, inRow.mBytew * 8) - 1); }

// Runs inPaint(y, x0, x1) for each span of a batch.
template <class Paint>
void eachSpan(const SpanBatch* inBatch, Paint inPaint) {
    // The count is capped at the batch's capacity, so an oversized count cannot carry the loop
    // past it.
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        int x0, x1;
        if (spanColumns(inBatch->spans[i], &x0, &x1)) inPaint(inBatch->spans[i].y, x0, x1);
    }
}

// Runs inPaint(x0, x1) for each run of set bits of a one-bit row, and inClear(x0, x1) for each run
// of clear bits when given.
template <class Paint, class Clear>
void eachRun(const ScanAlBW* inRow, Paint inPaint, Clear inClear) {
    if (!inRow->mData) return;
    const int x1 = lastBitColumn(*inRow);
    // The header has no increment: each pass extends theEnd over equal bits and restarts just
    // after it, so the runs are as long as possible, in rising order and without gaps. Bits
    // 1,1,0,1 give paint(0,1), clear(2,2), paint(3,3).
    for (int x = std::max(inRow->mFirst, 0); x <= x1;) {
        const bool theSet = bitAt(inRow->mData, x);
        int theEnd = x;
        while (theEnd < x1 && bitAt(inRow->mData, theEnd + 1) == theSet) ++theEnd;
        if (theSet) {
            inPaint(x, theEnd);
        } else {
            // This is called for each clear run without a test, so a caller with no use for clear
            // runs passes an empty lambda.
            inClear(x, theEnd);
        }
        x = theEnd + 1;
    }
}

// Alpha read from a row is limited to 0..128 before it enters a product, because the shifts by 7
// and the 128 - e terms hold only for that range.
int clampAlpha8(int inV) { return std::clamp(inV, 0, 128); }

// Whether every one of inCount alpha values is full (128).
bool opaqueOver(const uint8_t* inAlpha, int inCount) {
    constexpr uint64_t kOpaque = 0x8080808080808080u;
    // Gathers every bit that differs from 128: XOR leaves a byte zero only when it equals 0x80,
    // and OR keeps any difference found. There is no early exit, and a count of 0 gives true.
    uint64_t theOther = 0;
    int i = 0;
    for (; i + 8 <= inCount; i += 8) {
        uint64_t theEight;
        // memcpy reads the eight bytes at any alignment, which a cast to a 64-bit pointer would
        // not allow.
        std::memcpy(&theEight, inAlpha + i, 8);
        theOther |= theEight ^ kOpaque;
    }
    for (; i < inCount; ++i) theOther |= inAlpha[i] ^ 128u;
    return theOther == 0;
}
int clampAlpha16(int inV) { return std::clamp(inV, 0, kFull16); }

// One plane of opaque pixels under coverage (0..255, weighed as at most 128) at paint alpha inAlpha,
// columns x0..x0 + count - 1 of a row of inWidth: C becomes e L + (128 - e) C >> 7 with
// e = min(coverage, 128) inAlpha >> 7, eight columns at a time with no test a pixel, so that short
// rows (a glyph's) cost no mispredicted branches. A run of eight or more ends with the eight columns
// before its end, computed from their values before any was written, so that it needs no column by
// column tail; a shorter run is painted as the eight columns of the row around it (of a copy of the
// row eight columns wide when it is narrower), the others under no coverage, which leaves them as
// they are. inCoverRoom: the coverage bytes that can be read from
// inCoverage (at least the count, or 8; those past the count are not painted with).
inline __attribute__((always_inline)) void coverOpaquePlane(uint8_t* __restrict ioRow, int inWidth, int inX0,
                                                            int inCount, const uint8_t* __restrict inCoverage,
                                                            int inCoverRoom, int inAlpha, int inValue) {
    using Bytes = uint8_t __attribute__((vector_size(8)));
    using Words = int16_t __attribute__((vector_size(16)));  // every product below stays under 2^15
    const auto theAlpha = static_cast<int16_t>(inAlpha), theValue = static_cast<int16_t>(inValue);
    // Blends eight lanes at once. The largest sum is 128 * 255 = 32640, which still fits a signed
    // 16-bit lane. With coverage 64, alpha 128, L 255 and C 0, e is 64 and the result 64 * 255 >>
    // 7 = 127; coverage 255 is cut to 128 and gives L itself.
    const auto cover = [&](Bytes inCover, Bytes inPixels) {
        Words c = __builtin_convertvector(inCover, Words);
        c = c > 128 ? Words{} + 128 : c;
        const Words e = (c * theAlpha) >> 7;
        const Words p = __builtin_convertvector(inPixels, Words);
        return __builtin_convertvector((e * theValue + (128 - e) * p) >> 7, Bytes);
    };
    Bytes theCover, thePixels;
    // Too short for a full vector. All eight pixels of the window are rewritten, and those outside
    // the run come out unchanged because at e 0 the formula is 128 C >> 7 = C.
    if (inCount < 8) {
        uint8_t theNarrow[8] = {};
        uint8_t* const theRow = inWidth < 8 ? theNarrow : ioRow;
        if (inWidth < 8) std::memcpy(theNarrow, ioRow, static_cast<size_t>(inWidth));
        // Slides the window left when eight columns from inX0 would pass the row's end. For width
        // 100, inX0 97 and count 3 it starts at 92, and the coverage goes to lanes 5 to 7. A row
        // narrower than eight starts at 0 in the copy.
        const int theStart = std::max(std::min(inX0, inWidth - 8), 0);
        if (theStart == inX0 && inCoverRoom >= 8) {
            // The eight coverage bytes are read at once and those past the count masked off.
            constexpr Bytes kLanes = {0, 1, 2, 3, 4, 5, 6, 7};
            std::memcpy(&theCover, inCoverage, 8);
            // The comparison gives 0xFF in the lanes below inCount and 0 in the rest, so the AND
            // clears coverage that belongs to columns after the run.
            theCover &= reinterpret_cast<Bytes>(kLanes < static_cast<uint8_t>(inCount));
        } else {
            // Taken when the window was moved or fewer than eight coverage bytes can be read. Just
            // inCount bytes are read, and each is put at its pixel's offset in the window, the
            // others staying 0.
            uint8_t thePadded[8] = {};
            for (int i = 0; i < inCount; ++i) thePadded[inX0 - theStart + i] = inCoverage[i];
            std::memcpy(&theCover, thePadded, 8);
        }
        std::memcpy(&thePixels, theRow + theStart, 8);
        thePixels = cover(theCover, thePixels);
        std::memcpy(theRow + theStart, &thePixels, 8);
        // Only inWidth bytes go back, as the rest of the narrow copy has no place in the row.
        if (theRow == theNarrow) std::memcpy(ioRow, theNarrow, static_cast<size_t>(inWidth));
        return;
    }
    uint8_t* thePlane = ioRow + inX0;
    const int theLast = inCount - 8;
    Bytes theEnd, theEndCover;
    // The last eight pixels must be loaded before the loop writes. For count 20 the loop covers
    // 0..15 and the end block 12..19; loaded afterwards, pixels 12..15 would be blended twice. Now
    // they are computed twice from the same old values, with the same result. For count 8 the loop
    // does not run and the end block does everything.
    std::memcpy(&theEnd, thePlane + theLast, 8);
    std::memcpy(&theEndCover, inCoverage + theLast, 8);
    for (int i = 0; i < theLast; i += 8) {
        std::memcpy(&theCover, inCoverage + i, 8);
        std::memcpy(&thePixels, thePlane + i, 8);
        thePixels = cover(theCover, thePixels);
        std::memcpy(thePlane + i, &thePixels, 8);
    }
    theEnd = cover(theEndCover, theEnd);
    std::memcpy(thePlane + theLast, &theEnd, 8);
}

}  // namespace

// --- BlendRen8 ------------------------------------------------------------------------------------

BlendRen8::BlendRen8(RenProc* inNext) : BlendRen8(inNext, false) {}

// With inOverprint, a source component of 0 means that the target keeps its own value in that
// plane. The column's alpha is still composited as for any other paint.
BlendRen8::BlendRen8(RenProc* inNext, bool inOverprint) : RenProc(inNext), mOverprint(inOverprint) {}

// Replaces only the blend part of the paint, the colour components staying as setcolor left them.
// Shape and opacity are rounded to 0..128, the scale of the 8-bit alpha plane. A null pointer
// keeps the current state.
void BlendRen8::setblend(const ClrBlend* inBlend) {
    if (!inBlend) return;
    mBlend = *inBlend;
    mPaint.shape = static_cast<uint8_t>(pixelscale::scaleRound(mBlend.mShape, 128, 128));
    mPaint.opacity = static_cast<uint8_t>(pixelscale::scaleRound(mBlend.mOpacity, 128, 128));
    mPaint.alpha = static_cast<uint8_t>(mBlend.alpha8());
}

// Keeps the colour twice: mPaint for the integer paths, and mColour for coverage rows in double,
// which read its components directly. Both have to change together or the two kinds of input would
// paint different colours.
void BlendRen8::setcolor(const ClrComp* inColour) {
    if (!inColour) return;
    mColour = *inColour;
    mBlend = inColour->mBlend;
    mPaint.set(*inColour);
}

// The general 8-bit composite: inWeight(x) gives the weight on the 0..128 scale and inValue(p, x)
// the component. Columns of weight 0 or less are left untouched, but the dirty span still reports
// the whole clipped range.
template <class Weight, class Value>
void BlendRen8::composite(int inY, int inX0, int inX1, int inComps, Weight inWeight, Value inValue) {
    if (!next) return;
    ScanAlClr8* theRow = next->getclr8(inY);
    if (!reach(theRow, &inX0, &inX1)) return;
    // Source and target may differ in component count. Only planes that both have are written, and
    // further target planes keep their values.
    const int theComps = std::min(inComps, theRow->mDef.ncomp());
    uint8_t* theAlpha = theRow->mData;
    for (int x = inX0; x <= inX1; ++x) {
        const int e = inWeight(x);
        if (e <= 0) continue;
        if (theAlpha[x] == 128) {
            // Over an opaque pixel (a page's usual case) alpha stays full and C becomes
            // e L + (128 - e) C >> 7, which is L at full weight.
            const int theWeight = std::min(e, 128);
            for (int p = 0; p < theComps; ++p) {
                const int L = inValue(p, x);
                if (mOverprint && L == 0) continue;
                uint8_t& C = theRow->mPlane[p][x];
                C = static_cast<uint8_t>((theWeight * L + (128 - theWeight) * C) >> 7);
            }
            continue;
        }
        if (e >= 128) {  // full weight replaces
            for (int p = 0; p < theComps; ++p) {
                const int L = inValue(p, x);
                if (!(mOverprint && L == 0)) theRow->mPlane[p][x] = static_cast<uint8_t>(L);
            }
            theAlpha[x] = 128;
            continue;
        }
        // f is what remains of the old pixel under the paint, and g the union of both. For e 64
        // over alpha 64, f is 64 * 64 >> 7 = 32 and g is 96, so C becomes (64 L + 32 C) / 96. Over
        // alpha 0, f is 0 and the result is L. As e is above 0 here, g cannot be 0 as a divisor.
        const int f = (128 - e) * clampAlpha8(theAlpha[x]) >> 7;
        const int g = e + f;
        // Over an opaque pixel g is 128: the division is a shift.
        const bool theOpaque = g == 128;
        for (int p = 0; p < theComps; ++p) {
            const int L = inValue(p, x);
            if (mOverprint && L == 0) continue;
            uint8_t& C = theRow->mPlane[p][x];
            C = static_cast<uint8_t>(theOpaque ? (e * L + f * C) >> 7 : (e * L + f * C) / g);
        }
        theAlpha[x] = static_cast<uint8_t>(g);
    }
    next->addDirtySpan(inY, inX0, inX1);
}

// The composite for rows whose alpha is in double. The weight is the row's own mAlpha2, and
// mPaint.alpha takes no part. mAlpha2 is read without a test, so callers check it first.
template <class Row, class Value>
void BlendRen8::compositeD(const Row* inRow, int inComps, Value inValue) {
    if (!next) return;
    int x0 = inRow->mFirst, x1 = inRow->mLast;
    ScanAlClr8* theRow = next->getclr8(inRow->mY);
    if (!reach(theRow, &x0, &x1)) return;
    // reach has clipped to the target's width only; this adds the source row's width. The range
    // can become empty here, which is why the dirty span at the end is guarded.
    x1 = std::min(x1, inRow->mWidth - 1);
    const int theComps = std::min(inComps, theRow->mDef.ncomp());
    for (int x = x0; x <= x1; ++x) {
        // unit turns NaN and negative alpha into 0, so such columns are skipped, and alpha above 1
        // counts as full.
        const double d = unit(inRow->mAlpha2[x]);
        if (d == 0) continue;
        if (d == 1) {
            // Full coverage replaces: the blend below reduces to 255 X exactly. A run of such
            // columns is written plane by plane.
            int theEnd = x;
            while (theEnd < x1 && inRow->mAlpha2[theEnd + 1] >= 1) ++theEnd;
            for (int p = 0; p < theComps; ++p) {
                uint8_t* thePlane = theRow->mPlane[p];
                for (int c = x; c <= theEnd; ++c) {
                    const double X = unit(inValue(p, c));
                    if (!(mOverprint && X == 0)) thePlane[c] = static_cast<uint8_t>(std::min(255.0, 255 * X));
                }
            }
            std::memset(theRow->mData + x, 128, size_t(theEnd - x + 1));
            x = theEnd;
            continue;
        }
        const double b = clampAlpha8(theRow->mData[x]) / 128.0;
        // The union of paint and backdrop alpha. For d 0.5 over b 0.5 it is 0.75, stored as 96,
        // and the new component weighs the paint 0.5 and the old pixel 0.25 before division by
        // 0.75. Since d is above 0 here, f is too.
        const double f = d + (1 - d) * b;
        for (int p = 0; p < theComps; ++p) {
            const double X = unit(inValue(p, x));
            if (mOverprint && X == 0) continue;
            uint8_t& C = theRow->mPlane[p][x];
            C = static_cast<uint8_t>(std::min(255.0, 255 * (b * (1 - d) * C / 255 + d * X) / f));
        }
        theRow->mData[x] = static_cast<uint8_t>(std::min(128.0, f * 128));
    }
    if (x0 <= x1) next->addDirtySpan(inRow->mY, x0, x1);
}

// Paints one run of the current colour. At full alpha the old pixels do not matter, so planes and
// alpha are filled directly; any other alpha goes through composite with a constant weight.
void BlendRen8::paintSpan(int inY, int inX0, int inX1) {
    const int a = mPaint.alpha;
    const int theComps = std::min(mPaint.def.ncomp(), Clr8::kComps);
    if (a == 128 && next) {  // opaque: whole runs are filled
        ScanAlClr8* theRow = next->getclr8(inY);
        if (!reach(theRow, &inX0, &inX1)) return;
        const size_t n = size_t(inX1 - inX0 + 1);
        for (int p = 0; p < std::min(theComps, theRow->mDef.ncomp()); ++p) {
            if (!(mOverprint && mPaint.comp[p] == 0)) std::memset(theRow->mPlane[p] + inX0, mPaint.comp[p], n);
        }
        std::memset(theRow->mData + inX0, 128, n);
        next->addDirtySpan(inY, inX0, inX1);
        return;
    }
    composite(inY, inX0, inX1, theComps, [a](int) { return a; },
              [this](int p, int) { return int{mPaint.comp[p]}; });
}

void BlendRen8::renderspans(const SpanBatch* inBatch) {
    if (mPaint.alpha == 0) return;
    eachSpan(inBatch, [this](int y, int x0, int x1) { paintSpan(y, x0, x1); });
}

// Only the runs of set bits paint. With overprint a zero alpha is let through: composite then
// changes no pixel, yet the runs are still reported dirty.
void BlendRen8::renderbwal(const ScanAlBW* inRow) {
    if (mPaint.alpha == 0 && !mOverprint) return;
    eachRun(inRow, [&](int x0, int x1) { paintSpan(inRow->mY, x0, x1); }, [](int, int) {});
}

// Chooses the planes once so that the pixel loops need no overprint test. A component of 0 under
// overprint is simply not listed, and for a paint of 0, 200, 0, 50 the list is planes 1 and 3.
BlendRen8::CoverPlanes BlendRen8::coverPlanes(int inTargetComps) const {
    CoverPlanes thePlanes;
    for (int p = 0; p < std::min({mPaint.def.ncomp(), Clr8::kComps, inTargetComps}); ++p) {
        if (mOverprint && mPaint.comp[p] == 0) continue;
        thePlanes.index[thePlanes.count] = p;
        thePlanes.value[thePlanes.count++] = mPaint.comp[p];
    }
    return thePlanes;
}

// Paints one row's coverage, inCoverage pointing at the byte for inX0. The caller must have
// clipped the range to the row and made sure it is not empty, and must report the dirty span
// itself.
void BlendRen8::coverRow(ScanAlClr8& ioRow, int inX0, int inX1, const uint8_t* inCoverage,
                         const CoverPlanes& inPlanes) const {
    const int a = mPaint.alpha;
    const int n = inX1 - inX0 + 1;
    const int* theValues = inPlanes.value;
    uint8_t* theAlpha = ioRow.mData + inX0;
    // The test pays because a wholly opaque range needs no alpha writes and can go plane by plane,
    // eight pixels at a time. One pixel that is not opaque sends the whole range to the loop
    // below.
    if (opaqueOver(theAlpha, n)) {
        // A row over opaque pixels (a filled shape or a glyph on a page): alpha stays full and each
        // component becomes e L + (128 - e) C >> 7, which is C at e 0 and L at e 128.
        for (int k = 0; k < inPlanes.count; ++k)
            coverOpaquePlane(ioRow.mPlane[inPlanes.index[k]], ioRow.mWidth, inX0, n, inCoverage, n, a, theValues[k]);
        return;
    }
    uint8_t* thePlanes[Clr8::kComps];
    for (int k = 0; k < inPlanes.count; ++k) thePlanes[k] = ioRow.mPlane[inPlanes.index[k]] + inX0;
    // Column by column, composite's arithmetic with its usual cases told apart: empty columns, an
    // opaque pixel, and full weight or an empty pixel, where the paint replaces (alpha becomes e).
    for (int i = 0; i < n; ++i) {
        if (inCoverage[i] == 0) continue;
        // Coverage runs to 255 but is weighed as at most 128. A faint product can vanish: coverage
        // 1 at alpha 64 gives 64 >> 7 = 0, and the next line skips it.
        const int e = std::min(std::min<int>(inCoverage[i], 128) * a >> 7, 128);
        if (e == 0) continue;
        const int A = theAlpha[i];
        if (A == 128) {
            for (int k = 0; k < inPlanes.count; ++k) {
                uint8_t& C = thePlanes[k][i];
                C = static_cast<uint8_t>((e * theValues[k] + (128 - e) * C) >> 7);
            }
            continue;
        }
        // In both cases nothing of the old pixel remains: f would be 0 and g would equal e.
        // Writing the paint directly gives the same result without a division.
        if (e == 128 || A == 0) {
            for (int k = 0; k < inPlanes.count; ++k) thePlanes[k][i] = static_cast<uint8_t>(theValues[k]);
            theAlpha[i] = static_cast<uint8_t>(e);
            continue;
        }
        const int f = (128 - e) * clampAlpha8(A) >> 7;
        const int g = e + f;
        for (int k = 0; k < inPlanes.count; ++k) {
            uint8_t& C = thePlanes[k][i];
            C = static_cast<uint8_t>(g == 128 ? (e * theValues[k] + f * C) >> 7 : (e * theValues[k] + f * C) / g);
        }
        theAlpha[i] = static_cast<uint8_t>(g);
    }
}

// A single 8-bit coverage row. The range is cut to the row's own width and then to the target's
// before the coverage pointer is advanced to the first column, so the pointer and x0 stay in step.
void BlendRen8::renderalpha(const ScanAl8* inRow) {
    if (mPaint.alpha == 0 || !inRow->mData || !next) return;
    int x0 = std::max(inRow->mFirst, 0), x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    if (x0 > x1) return;
    ScanAlClr8* theRow = next->getclr8(inRow->mY);
    if (!reach(theRow, &x0, &x1)) return;
    coverRow(*theRow, x0, x1, inRow->mData + x0, coverPlanes(theRow->mDef.ncomp()));
    next->addDirtySpan(inRow->mY, x0, x1);
}

// Paints a whole coverage buffer shifted by inDx, inDy. inRange is {x0, x1, y0, y1}, inclusive, in
// target coordinates. It is clipped against the target but not against the coverage, so the
// caller's range has to lie within the shifted buffer.
void BlendRen8::renderCoverage(const PageBuffer8& inCoverage, int inDx, int inDy, const int inRange[4]) {
    if (mPaint.alpha == 0 || !next || !(inCoverage.flags & AABuffer::kAllPlanes)) return;
    // When the next renderer exposes an opaque page, its planes are painted directly, with no row
    // lookup and no alpha test for each row.
    if (PageBuffer8* thePage = next->pageBuffer8(); thePage && thePage->opaque()) {
        coverOpaquePage(*thePage, inCoverage, inDx, inDy, inRange);
        return;
    }
    CoverPlanes thePlanes;
    // The rows and columns painted: {x0, x1, y0, y1}.
    int thePainted[4] = {INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    for (int y = inRange[2]; y <= inRange[3]; ++y) {
        ScanAlClr8* theRow = next->getclr8(y);
        int x0 = inRange[0], x1 = inRange[1];
        if (!reach(theRow, &x0, &x1)) continue;
        // Every row of the target has the same planes: they are chosen on the first.
        if (thePainted[2] == INT_MAX) thePlanes = coverPlanes(theRow->mDef.ncomp());
        // Target row y takes coverage row y - inDy, and column x0 takes byte x0 - inDx. With inDx
        // 10, target column 12 reads coverage byte 2. The clipped x0 is used, so columns cut off
        // on the left are skipped in the coverage too.
        coverRow(*theRow, x0, x1, inCoverage.alphaRow(y - inDy) + (x0 - inDx), thePlanes);
        thePainted[0] = std::min(thePainted[0], x0);
        thePainted[1] = std::max(thePainted[1], x1);
        thePainted[2] = std::min(thePainted[2], y);
        thePainted[3] = y;
    }
    // Two corners give the dirty rectangle every row's span would.
    if (thePainted[2] > thePainted[3]) return;
    next->addDirtySpan(thePainted[2], thePainted[0], thePainted[1]);
    next->addDirtySpan(thePainted[3], thePainted[0], thePainted[1]);
}

// The page's alpha is not written, since painting over an opaque pixel leaves it opaque. The range
// is clipped once for the page rather than for each row.
void BlendRen8::coverOpaquePage(PageBuffer8& ioPage, const PageBuffer8& inCoverage, int inDx, int inDy,
                                const int inRange[4]) const {
    const int x0 = std::max(inRange[0], 0), x1 = std::min(inRange[1], ioPage.width - 1);
    const int y0 = std::max(inRange[2], 0), y1 = std::min(inRange[3], ioPage.height - 1);
    if (x0 > x1 || y0 > y1 || !(ioPage.flags & AABuffer::kAllPlanes)) return;
    const CoverPlanes thePlanes = coverPlanes(ioPage.components());
    const int n = x1 - x0 + 1, a = mPaint.alpha;
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* theCoverage = inCoverage.alphaRow(y - inDy) + (x0 - inDx);
        // The coverage bytes that can be read from the first column on, capped at 8 because
        // coverOpaquePlane only asks whether there are eight. A short run in the middle of a wide
        // buffer can then be loaded in one read; with 5 bytes left it goes through the padded
        // copy.
        const int theRoom = int(std::min<size_t>(inCoverage.alphaRowRoom(y - inDy) - size_t(x0 - inDx), 8));
        for (int k = 0; k < thePlanes.count; ++k) {
            coverOpaquePlane(ioPage.paintRow(thePlanes.index[k], y), ioPage.width, x0, n, theCoverage, theRoom, a,
                             thePlanes.value[k]);
        }
    }
    ioPage.addDirtySpan(y0, x0, x1);
    ioPage.addDirtySpan(y1, x0, x1);
}

// 16-bit coverage is brought to the 0..128 scale before the paint's alpha is applied: 0x4000 >> 8
// is 64, and at alpha 64 the weight is 64 * 64 >> 7 = 32.
void BlendRen8::renderalpha(const ScanAl16* inRow) {
    const int a = mPaint.alpha;
    if (a == 0 || !inRow->mAlpha2) return;
    composite(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1),
              std::min(mPaint.def.ncomp(), Clr8::kComps),
              [&](int x) { return (clampAlpha16(inRow->mAlpha2[x]) >> 8) * a >> 7; },
              [this](int p, int) { return int{mPaint.comp[p]}; });
}

// The components come from mColour, not from the 8-bit mPaint, so they are first quantised when
// the result is stored.
void BlendRen8::renderalpha(const ScanAlD* inRow) {
    if (!inRow->mAlpha2) return;
    compositeD(inRow, std::min(mColour.ncomp(), kMaxClrComps), [this](int p, int) { return mColour.mComp[p]; });
}

// The row brings its own colours; the current paint adds only its alpha, which scales the row's.
void BlendRen8::rendercolor(const ScanAlClr8* inRow) {
    const int a = mPaint.alpha;
    if (a == 0 || !inRow->mData) return;
    composite(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1), inRow->mDef.ncomp(),
              [&](int x) { return clampAlpha8(inRow->mData[x]) * a >> 7; },
              [&](int p, int x) { return int{inRow->mPlane[p][x]}; });
}

// Components are scaled from 65535 to 255 by truncation: 65535 gives 255, and 32768 gives 127.
void BlendRen8::rendercolor(const ScanAlClr16* inRow) {
    const int a = mPaint.alpha;
    if (a == 0 || !inRow->mAlpha2) return;
    composite(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1), inRow->mDef.ncomp(),
              [&](int x) { return (clampAlpha16(inRow->mAlpha2[x]) >> 8) * a >> 7; },
              [&](int p, int x) { return inRow->mPlane[p][x] * 255 / 65535; });
}

void BlendRen8::rendercolor(const ScanAlClrD* inRow) {
    if (!inRow->mAlpha2) return;
    compositeD(inRow, inRow->mDef.ncomp(), [&](int p, int x) { return inRow->mPlane[p][x]; });
}

// --- BlendRen16 -----------------------------------------------------------------------------------

namespace {

// The 16-bit composite of a value under weight w over a target column: f = (0x8000 - w) x T >> 15,
// g = w + f. Nothing is painted where g is 0 (no weight over an empty column). Otherwise each
// component becomes (w x X + f x C) / g rounded to nearest (full weight gives X, and X over C = X
// gives X), and the group and total alpha take g and full - or, for 8-bit colour rows, the other
// way round.
struct Target16 {
    ScanAlClr16* row;
    int comps;
};

// The backdrop alpha is read from mAlpha2 whichever plane later takes g. With inTotalTakesG false,
// mAlpha2 is left full, so a second paint on the same column meets an opaque backdrop and its g is
// 0x8000.
template <class Weight, class Value>
void blend16(Target16 inTarget, int inX0, int inX1, bool inTotalTakesG, Weight inWeight, Value inValue) {
    ScanAlClr16& R = *inTarget.row;
    for (int x = inX0; x <= inX1; ++x) {
        const int64_t w = inWeight(x);
        if (w <= 0) continue;
        if (w >= kFull16) {  // full weight replaces
            for (int p = 0; p < inTarget.comps; ++p) R.mPlane[p][x] = static_cast<uint16_t>(std::min<int64_t>(inValue(p, x), 0xFFFF));
            R.mAlpha1[x] = R.mAlpha2[x] = kFull16;
            continue;
        }
        // For w 0x4000 over T 0x4000, f is 0x2000 and g 0x6000, so the component becomes (2 X + C)
        // / 3. Adding g / 2 before the division rounds to nearest. The 64-bit type leaves room for
        // the products of a weight and a 16-bit component.
        const int64_t f = (kFull16 - w) * clampAlpha16(R.mAlpha2[x]) >> 15;
        const int64_t g = w + f;
        if (g == 0) continue;
        for (int p = 0; p < inTarget.comps; ++p) {
            uint16_t& C = R.mPlane[p][x];
            C = static_cast<uint16_t>(std::min<int64_t>((w * inValue(p, x) + f * C + g / 2) / g, 0xFFFF));
        }
        const uint16_t theG = static_cast<uint16_t>(std::min<int64_t>(g, kFull16));
        R.mAlpha1[x] = inTotalTakesG ? kFull16 : theG;
        R.mAlpha2[x] = inTotalTakesG ? theG : kFull16;
    }
}

}  // namespace

BlendRen16::BlendRen16(RenProc* inNext) : RenProc(inNext) {}

// Passes the blend on to the 16-bit paint while its colour stays. A null pointer changes nothing.
void BlendRen16::setblend(const ClrBlend* inBlend) {
    if (!inBlend) return;
    mBlend = *inBlend;
    mPaint.setBlend(mBlend);
}

void BlendRen16::setcolor(const ClrComp* inColour) {
    if (!inColour) return;
    mColour = *inColour;
    mBlend = inColour->mBlend;
    mPaint.set(*inColour);
}

// The common path of the 16-bit coverage and colour rows: it clips to the source width and the
// target, blends with the result going to mAlpha1, then reports the range.
template <class Alpha, class Value>
void BlendRen16::composite16(const ScanB& inRow, int inComps, Alpha inAlpha, Value inValue) {
    if (!next) return;
    int x0 = inRow.mFirst, x1 = std::min(inRow.mLast, inRow.mWidth - 1);
    ScanAlClr16* theRow = next->getclr16(inRow.mY);
    if (!reach(theRow, &x0, &x1)) return;
    blend16({theRow, std::min(inComps, theRow->mDef.ncomp())}, x0, x1, false, inAlpha, inValue);
    next->addDirtySpan(inRow.mY, x0, x1);
}

// The target row is fetched for each span, as the spans of a batch each carry their own y. A span
// that misses the row returns from the lambda only, and the batch goes on.
void BlendRen16::renderspans(const SpanBatch* inBatch) {
    const int a = mPaint.mAlpha;
    if (a == 0 || !next) return;
    const int theComps = std::min(mPaint.mDef.ncomp(), 8);
    eachSpan(inBatch, [&](int y, int x0, int x1) {
        ScanAlClr16* theRow = next->getclr16(y);
        if (!reach(theRow, &x0, &x1)) return;
        blend16({theRow, std::min(theComps, theRow->mDef.ncomp())}, x0, x1, false, [a](int) { return a; },
                      [this](int p, int) { return int64_t{mPaint.mComp[p]}; });
        next->addDirtySpan(y, x0, x1);
    });
}

// There is no early return for alpha 0, because the clear runs change the target as well: they set
// both alpha planes to full whatever the paint is.
void BlendRen16::renderbwal(const ScanAlBW* inRow) {
    if (!next) return;
    int x0 = inRow->mFirst, x1 = lastBitColumn(*inRow);
    ScanAlClr16* theRow = next->getclr16(inRow->mY);
    if (!reach(theRow, &x0, &x1)) return;
    const int a = mPaint.mAlpha;
    const Target16 theTarget{theRow, std::min({mPaint.mDef.ncomp(), 8, theRow->mDef.ncomp()})};
    eachRun(
        inRow,
        [&](int r0, int r1) {
            // eachRun walks the bit row's own range, which can be wider than the target, so each
            // run is clipped again. A run wholly outside ends with r0 above r1 and its loop does
            // not run.
            r0 = std::max(r0, x0), r1 = std::min(r1, x1);
            blend16(theTarget, r0, r1, false, [a](int) { return a; },
                          [this](int p, int) { return int64_t{mPaint.mComp[p]}; });
        },
        [&](int r0, int r1) {
            // Uncovered columns of the row's range are made opaque, their colour kept.
            for (int x = std::max(r0, x0); x <= std::min(r1, x1); ++x) theRow->mAlpha1[x] = theRow->mAlpha2[x] = kFull16;
        });
    next->addDirtySpan(inRow->mY, x0, x1);
}

// An 8-bit coverage of 128 leaves the paint's 16-bit alpha as it is; 64 halves it, 0x8000 * 64 >>
// 7 being 0x4000.
void BlendRen16::renderalpha(const ScanAl8* inRow) {
    const int64_t a = mPaint.mAlpha;
    if (a == 0 || !inRow->mData) return;
    composite16(*inRow, std::min(mPaint.mDef.ncomp(), 8), [&](int x) { return a * clampAlpha8(inRow->mData[x]) >> 7; },
                [this](int p, int) { return int64_t{mPaint.mComp[p]}; });
}

void BlendRen16::renderalpha(const ScanAl16* inRow) {
    const int64_t a = mPaint.mAlpha;
    if (a == 0 || !inRow->mAlpha2) return;
    composite16(*inRow, std::min(mPaint.mDef.ncomp(), 8),
                [&](int x) { return a * clampAlpha16(inRow->mAlpha2[x]) >> 15; },
                [this](int p, int) { return int64_t{mPaint.mComp[p]}; });
}

// Multiplying by 257 spreads 8-bit components over the full 16-bit range exactly: 255 * 257 is
// 65535 and 0 stays 0.
void BlendRen16::rendercolor(const ScanAlClr8* inRow) {
    const int64_t a = mPaint.mAlpha;
    if (a == 0 || !inRow->mData || !next) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    ScanAlClr16* theRow = next->getclr16(inRow->mY);
    if (!reach(theRow, &x0, &x1)) return;
    // The total alpha takes the result and the group alpha is made full, the other way round from
    // the coverage inputs.
    blend16({theRow, std::min(inRow->mDef.ncomp(), theRow->mDef.ncomp())}, x0, x1, true,
                  [&](int x) { return clampAlpha8(inRow->mData[x]) * a >> 7; },
                  [&](int p, int x) { return int64_t{inRow->mPlane[p][x]} * 257; });
    next->addDirtySpan(inRow->mY, x0, x1);
}

void BlendRen16::rendercolor(const ScanAlClr16* inRow) {
    const int64_t a = mPaint.mAlpha;
    if (a == 0 || !inRow->mAlpha2) return;
    composite16(*inRow, inRow->mDef.ncomp(), [&](int x) { return a * clampAlpha16(inRow->mAlpha2[x]) >> 15; },
                [&](int p, int x) { return int64_t{inRow->mPlane[p][x]}; });
}

// The double counterpart of blend16 with inTotalTakesG false: the backdrop alpha comes from
// mAlpha2, the union goes to mAlpha1 and mAlpha2 becomes full. The weight is the row's own alpha,
// without the paint's.
template <class Row, class Value>
void BlendRen16::compositeD(const Row* inRow, int inComps, Value inValue) {
    if (!next || !inRow->mAlpha2) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    ScanAlClr16* theRow = next->getclr16(inRow->mY);
    if (!reach(theRow, &x0, &x1)) return;
    const int theComps = std::min(inComps, theRow->mDef.ncomp());
    for (int x = x0; x <= x1; ++x) {
        const double d = unit(inRow->mAlpha2[x]);
        if (d == 0) continue;
        const double b = clampAlpha16(theRow->mAlpha2[x]) / 32768.0;
        const double f = d + (1 - d) * b;
        // Rounded to nearest, as the fixed-point rows are: a value that comes out a hair below a
        // whole level (X over C = X, or an opaque pixel staying opaque) keeps that level.
        for (int p = 0; p < theComps; ++p) {
            uint16_t& C = theRow->mPlane[p][x];
            const double theValue = (b * (1 - d) * C + d * 65535 * unit(inValue(p, x))) / f;
            C = static_cast<uint16_t>(std::min(65535.0, theValue + 0.5));
        }
        theRow->mAlpha1[x] = static_cast<uint16_t>(std::min(32768.0, f * 32768 + 0.5));
        theRow->mAlpha2[x] = kFull16;
    }
    next->addDirtySpan(inRow->mY, x0, x1);
}

void BlendRen16::renderalpha(const ScanAlD* inRow) {
    compositeD(inRow, std::min(mColour.ncomp(), kMaxClrComps), [this](int p, int) { return mColour.mComp[p]; });
}

void BlendRen16::rendercolor(const ScanAlClrD* inRow) {
    compositeD(inRow, inRow->mDef.ncomp(), [&](int p, int x) { return inRow->mPlane[p][x]; });
}

// --- BlendRen16Knock ------------------------------------------------------------------------------

BlendRen16Knock::BlendRen16Knock(RenProc* inNext, RenProc* inSource, bool inKnockout)
    : BlendRen16(inNext), mSource(inSource), mKnockout(inKnockout) {}

// Composites into a group row D with separate shape and alpha, S being the row of the backdrop the
// group lies on. The work for a column depends only on its inputs, so a run of equal columns is
// computed once and its results are copied along.
template <class Shape, class Alpha, class Value>
void BlendRen16Knock::knock(int inY, int inX0, int inX1, int inComps, Shape inShape, Alpha inAlpha, Value inValue) {
    if (!next) return;
    ScanAlClr16* D = next->getclr16(inY);
    if (!reach(D, &inX0, &inX1)) return;
    const ScanAlClr16* S = mSource ? mSource->getclr16(inY) : nullptr;
    // A backdrop row that does not reach inX1 or has no total alpha is treated as absent, which
    // then counts as a backdrop of alpha 0 and components 0.
    if (S && (S->mWidth <= inX1 || !S->mAlpha2)) S = nullptr;
    const int theComps = std::min(inComps, D->mDef.ncomp());
    const int theSourceComps = S ? std::min(theComps, S->mDef.ncomp()) : 0;
    // Runs of equal columns, found before any column is written: the paint, the backdrop, the group.
    uint8_t* theSame = mRuns.begin(inX0, inX1);
    const auto markValues = [&](const auto& inAt) {
        // A column stays marked only if each input equals its left neighbour's, hence the &= over
        // all the passes. The first column has no neighbour within the range and is left out.
        for (int x = inX0 + 1; x <= inX1; ++x) theSame[x] &= inAt(x) == inAt(x - 1);
    };
    const auto mark = [&](const uint16_t* inPlane) { ColumnRuns::clearChanges(theSame, inPlane, inX0, inX1); };
    markValues(inShape);
    markValues(inAlpha);
    for (int p = 0; p < theComps; ++p) markValues([&](int x) { return inValue(p, x); });
    if (S) {
        mark(S->mAlpha1);
        mark(S->mAlpha2);
        for (int p = 0; p < theSourceComps; ++p) mark(S->mPlane[p]);
    }
    // The target's own planes are inputs as well. They have to be compared before the main loop,
    // because once a column is written it no longer shows whether its old value matched the next
    // one's.
    mark(D->mAlpha1);
    mark(D->mAlpha2);
    mark(D->mShape);
    for (int p = 0; p < theComps; ++p) mark(D->mPlane[p]);
    bool theLastWrote = false;  // the column before wrote the results of its inputs (else it had no shape)
    for (int x = inX0; x <= inX1; ++x) {
        if (theSame[x]) {
            // theEnd is one past the run, as std::fill expects, and x is set to theEnd - 1 so that
            // the loop's increment lands on it. If the column before had no shape, the run has
            // none either and stays unwritten.
            const int theEnd = ColumnRuns::runEnd(theSame, x, inX1);
            if (theLastWrote) {
                for (int p = 0; p < theComps; ++p) std::fill(D->mPlane[p] + x, D->mPlane[p] + theEnd, D->mPlane[p][x - 1]);
                std::fill(D->mAlpha2 + x, D->mAlpha2 + theEnd, D->mAlpha2[x - 1]);
                std::fill(D->mAlpha1 + x, D->mAlpha1 + theEnd, D->mAlpha1[x - 1]);
                std::fill(D->mShape + x, D->mShape + theEnd, D->mShape[x - 1]);
            }
            x = theEnd - 1;
            continue;
        }
        theLastWrote = false;
        const int64_t fs = clampAlpha16(inShape(x));
        if (fs == 0) continue;
        theLastWrote = true;
        // Alpha cannot exceed shape. The limit keeps fs - as, the part that is shaped but not
        // painted, from going negative in the weights below.
        const int64_t as = std::min<int64_t>(clampAlpha16(inAlpha(x)), fs);
        const int64_t t = S ? clampAlpha16(S->mAlpha2[x]) : 0;
        const int64_t Dg = clampAlpha16(D->mAlpha1[x]), Dt = clampAlpha16(D->mAlpha2[x]);
        // B is the backdrop in a knockout group, the group row itself otherwise (read before writing).
        const int64_t Bg = mKnockout ? (S ? clampAlpha16(S->mAlpha1[x]) : 0) : Dg;
        const int64_t Bt = mKnockout ? t : Dt;
        const int64_t k = mKnockout ? 0 : fs - as;
        // The group alpha. Without knockout the terms add up to as + Dg (1 - as), an ordinary
        // union; with knockout the old content under the shape is dropped. For full fs, as 0x4000
        // and full Dg, the result is 0x8000 without knockout and 0x4000 with it.
        const int64_t I = std::min<int64_t>(as + ((Dg * (kFull16 - fs) + k * Bg) >> 15), kFull16);
        // The total alpha is the union of the backdrop's t and the group's I. Without a backdrop
        // row t is 0 and M equals I.
        const int64_t M = t + I - (t * I >> 15);
        if (M > 0) {
            // Three parts share the result: the paint by as, the backdrop by what is shaped but
            // not painted, and the old pixel by what lies outside the shape. For fs and as 0x4000
            // over opaque pixels, with t full, these are 0x4000, 0 and 0x4000, which makes an even
            // mix.
            const int64_t theBackWeight = (fs - as) * Bt >> 15, theOldWeight = (kFull16 - fs) * Dt >> 15;
            for (int p = 0; p < theComps; ++p) {
                const int64_t Cb = mKnockout ? (p < theSourceComps ? S->mPlane[p][x] : 0) : D->mPlane[p][x];
                const int64_t C = D->mPlane[p][x];
                const int64_t theValue = theBackWeight * Cb / M + C * theOldWeight / M + as * inValue(p, x) / M;
                D->mPlane[p][x] = static_cast<uint16_t>(std::clamp<int64_t>(theValue, 0, 0xFFFF));
            }
        }
        D->mAlpha2[x] = static_cast<uint16_t>(std::min<int64_t>(M, kFull16));
        D->mAlpha1[x] = static_cast<uint16_t>(I);
        const int64_t s = clampAlpha16(D->mShape[x]);
        // Shape accumulates as a union and does not depend on the alpha: 0x4000 over 0x4000 gives
        // 0x8000 - 0x2000 = 0x6000.
        D->mShape[x] = static_cast<uint16_t>(s + fs - (fs * s >> 15));
    }
    next->addDirtySpan(inY, inX0, inX1);
}

// Shape and alpha are constant over a span, so runs in knock break only where the target or the
// backdrop changes.
void BlendRen16Knock::renderspans(const SpanBatch* inBatch) {
    const int64_t fs = mPaint.mShape, as = mPaint.mAlpha;
    if (as == 0) return;
    eachSpan(inBatch, [&](int y, int x0, int x1) {
        knock(y, x0, x1, std::min(mPaint.mDef.ncomp(), 8), [fs](int) { return fs; }, [as](int) { return as; },
              [this](int p, int) { return int64_t{mPaint.mComp[p]}; });
    });
}

// A zero alpha still reaches knock here. In a knockout group such paint takes away the group's old
// content under its shape without adding any of its own.
void BlendRen16Knock::renderbwal(const ScanAlBW* inRow) {
    const int64_t fs = mPaint.mShape, as = mPaint.mAlpha;
    eachRun(
        inRow,
        [&](int x0, int x1) {
            knock(inRow->mY, x0, x1, std::min(mPaint.mDef.ncomp(), 8), [fs](int) { return fs; },
                  [as](int) { return as; }, [this](int p, int) { return int64_t{mPaint.mComp[p]}; });
        },
        [](int, int) {});
}

void BlendRen16Knock::renderalpha(const ScanAl8* inRow) {
    if (mPaint.mAlpha == 0 || !inRow->mData) return;
    const int64_t theShape = mPaint.mShape;
    const int64_t theOpacity = pixelscale::scaleTrunc(mBlend.mOpacity, 32768, kFull16);
    // Coverage 0..128 is widened by 256 to 0..0x8000 and scaled by the paint's shape. As the shape
    // is already in fs, the alpha below multiplies it by the opacity alone.
    auto fs = [&](int x) { return (int64_t{clampAlpha8(inRow->mData[x])} * 256) * theShape >> 15; };
    knock(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1), std::min(mPaint.mDef.ncomp(), 8), fs,
          [&](int x) { return fs(x) * theOpacity >> 15; }, [this](int p, int) { return int64_t{mPaint.mComp[p]}; });
}

void BlendRen16Knock::rendercolor(const ScanAlClr8* inRow) {
    if (mPaint.mAlpha == 0 || !inRow->mData) return;
    const int64_t theShape = mPaint.mShape, theAlpha = mPaint.mAlpha;
    // The row's 8-bit alpha serves as shape once widened to the 0x8000 scale, 64 becoming 0x4000
    // before the paint's shape is applied. The row's components are widened by 257 as in
    // BlendRen16.
    auto fs = [&](int x) { return (int64_t{clampAlpha8(inRow->mData[x])} * 256) * theShape >> 15; };
    knock(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1), inRow->mDef.ncomp(), fs,
          [&](int x) { return fs(x) * theAlpha >> 15; }, [&](int p, int x) { return int64_t{inRow->mPlane[p][x]} * 257; });
}

// The row carries shape and group alpha in planes of their own, and both are needed: without
// either one nothing is painted.
void BlendRen16Knock::renderalpha(const ScanAl16* inRow) {
    if (!inRow->mShape || !inRow->mAlpha1) return;
    const int64_t theShape = mPaint.mShape, theAlpha = mPaint.mAlpha;
    // At full paint alpha the row's shape and alpha are passed on as stored, knock clamping them
    // itself. Otherwise each is clamped first and multiplied by its own factor, shape by shape and
    // alpha by alpha.
    const bool theScaled = theAlpha != kFull16;
    knock(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1), std::min(mPaint.mDef.ncomp(), 8),
          [&](int x) { return theScaled ? clampAlpha16(inRow->mShape[x]) * theShape >> 15 : inRow->mShape[x]; },
          [&](int x) { return theScaled ? clampAlpha16(inRow->mAlpha1[x]) * theAlpha >> 15 : inRow->mAlpha1[x]; },
          [this](int p, int) { return int64_t{mPaint.mComp[p]}; });
}

void BlendRen16Knock::rendercolor(const ScanAlClr16* inRow) {
    if (!inRow->mShape || !inRow->mAlpha1) return;
    const int64_t theShape = mPaint.mShape, theAlpha = mPaint.mAlpha;
    const bool theScaled = theAlpha != kFull16;
    knock(inRow->mY, inRow->mFirst, std::min(inRow->mLast, inRow->mWidth - 1), inRow->mDef.ncomp(),
          [&](int x) { return theScaled ? clampAlpha16(inRow->mShape[x]) * theShape >> 15 : inRow->mShape[x]; },
          [&](int x) { return theScaled ? clampAlpha16(inRow->mAlpha1[x]) * theAlpha >> 15 : inRow->mAlpha1[x]; },
          [&](int p, int x) { return int64_t{inRow->mPlane[p][x]}; });
}

// The arithmetic of knock in double for rows whose shape and alpha are in 0..1, worked column by
// column with no search for equal runs. Results are quantised only when stored.
template <class Row, class Value>
void BlendRen16Knock::knockD(const Row* inRow, int inComps, Value inValue) {
    if (!next || !inRow->mShape || !inRow->mAlpha1) return;
    int x0 = inRow->mFirst, x1 = std::min(inRow->mLast, inRow->mWidth - 1);
    ScanAlClr16* D = next->getclr16(inRow->mY);
    if (!reach(D, &x0, &x1)) return;
    const ScanAlClr16* S = mSource ? mSource->getclr16(inRow->mY) : nullptr;
    if (S && (S->mWidth <= x1 || !S->mAlpha2)) S = nullptr;
    // A normal blend at full alpha leaves the row's shape and alpha unscaled. For the others,
    // shape is scaled by the blend's shape and alpha by its combined alpha, each limited to 0..1.
    const bool theScaled = !(mBlend.mMode == BM_Normal && mBlend.alpha16() == kFull16);
    const double theShapeScale = theScaled ? unit(mBlend.mShape) : 1;
    const double theAlphaScale = theScaled ? unit(mBlend.alpha()) : 1;
    const int theComps = std::min(inComps, D->mDef.ncomp());
    const int theSourceComps = S ? std::min(theComps, S->mDef.ncomp()) : 0;
    constexpr double kUnit = 1.0 / 32768;
    for (int x = x0; x <= x1; ++x) {
        const double fs = unit(inRow->mShape[x]) * theShapeScale;
        if (fs == 0) continue;
        const double as = std::min(unit(inRow->mAlpha1[x]) * theAlphaScale, fs);
        const double a0 = S ? clampAlpha16(S->mAlpha2[x]) * kUnit : 0;
        // Both target alphas are read before anything is stored, as all the later terms need the
        // values from before this paint.
        const double ag = clampAlpha16(D->mAlpha1[x]) * kUnit, a = clampAlpha16(D->mAlpha2[x]) * kUnit;
        const double ab = mKnockout ? a0 : a;
        const double Bg = mKnockout ? (S ? clampAlpha16(S->mAlpha1[x]) * kUnit : 0) : ag;
        // With fs 1, as 0.5 and ag 1, knockout gives 0.5, the old content being replaced; without
        // knockout the last term adds 0.5 * 1 back and the result is 1.
        const double I = as + (1 - fs) * ag + (mKnockout ? 0 : (fs - as) * Bg);
        const double M = a0 + I - a0 * I;
        // M is 0 when neither the paint, the group nor the backdrop has any alpha. The components
        // are then kept, which avoids a division by 0, while the shape below is still accumulated.
        if (M > 0) {
            for (int p = 0; p < theComps; ++p) {
                const double Cd = D->mPlane[p][x] / 65535.0;
                const double Cb = mKnockout ? (p < theSourceComps ? S->mPlane[p][x] / 65535.0 : 0) : Cd;
                const double Cs = unit(inValue(p, x));
                const double v = 65535 * (as * Cs + (fs - as) * ab * Cb + (1 - fs) * a * Cd) / M;
                D->mPlane[p][x] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
            }
        }
        // The shape is brought to the integer scale first, so its union with the stored shape uses
        // the same arithmetic as knock. All three planes are truncated, not rounded.
        const int f16 = pixelscale::scaleTrunc(fs, 32768, kFull16);
        const int s = clampAlpha16(D->mShape[x]);
        D->mShape[x] = static_cast<uint16_t>(s + f16 - (s * f16 >> 15));
        D->mAlpha2[x] = static_cast<uint16_t>(pixelscale::scaleTrunc(M, 32768, kFull16));
        D->mAlpha1[x] = static_cast<uint16_t>(pixelscale::scaleTrunc(I, 32768, kFull16));
    }
    next->addDirtySpan(inRow->mY, x0, x1);
}

// The full-precision mColour supplies the components, the same for each column, while shape and
// alpha come from the row.
void BlendRen16Knock::renderalpha(const ScanAlD* inRow) {
    knockD(inRow, std::min(mColour.ncomp(), kMaxClrComps), [this](int p, int) { return mColour.mComp[p]; });
}

void BlendRen16Knock::rendercolor(const ScanAlClrD* inRow) {
    knockD(inRow, inRow->mDef.ncomp(), [&](int p, int x) { return inRow->mPlane[p][x]; });
}
