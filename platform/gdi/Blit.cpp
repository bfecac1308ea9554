/*
 * Copies a source rectangle onto a destination rectangle by asking, for each destination pixel
 * centre, which source pixel lies under it. Blit checks the transforms and rectangles, then a
 * Copier does one run: RunSeparable when the destination axes stay apart, RunGeneral when they
 * mix. SourceAxis takes a logical destination coordinate to a source pixel, and both runs move a
 * row as gather, convert, put, through the mValues buffer. When the two sides may share pixels,
 * either the order of rows or a private copy of the source keeps unread pixels from being
 * overwritten.
 */
#include "platform/gdi/Blit.h"

#include "platform/gdi/PixelRows.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace platform::gdi {
namespace {

// Row operations of one depth, chosen once per copy.
using GatherColumnsFn = void (*)(const uint8_t* inRow, const int32_t* inColumns, int32_t inCount, uint32_t* outValues);
using GatherPointsFn = void (*)(const PixelView& inView, const int32_t* inColumns, const int32_t* inRows,
                                int32_t inCount, uint32_t* outValues);
using PutRowFn = void (*)(uint8_t* inRow, int32_t inX, const uint32_t* inValues, int32_t inCount);

// The depth is a template argument, so it is settled once through RowOpsFor and not tested again
// for each pixel.
template <uint32_t Bits>
void GatherColumns(const uint8_t* inRow, const int32_t* inColumns, int32_t inCount, uint32_t* outValues) {
    for (int32_t i = 0; i < inCount; ++i) outValues[i] = ReadRaw<Bits>(inRow, inColumns[i]);
}

template <uint32_t Bits>
void GatherPoints(const PixelView& inView, const int32_t* inColumns, const int32_t* inRows, int32_t inCount,
                  uint32_t* outValues) {
    for (int32_t i = 0; i < inCount; ++i) outValues[i] = ReadRaw<Bits>(inView.Row(inRows[i]), inColumns[i]);
}

template <uint32_t Bits>
void PutRow(uint8_t* inRow, int32_t inX, const uint32_t* inValues, int32_t inCount) {
    for (int32_t i = 0; i < inCount; ++i) WriteRaw<Bits>(inRow, inX + i, inValues[i]);
}

struct RowOps {
    GatherColumnsFn gatherColumns;
    GatherPointsFn gatherPoints;
    PutRowFn putRow;
};

template <uint32_t Bits>
constexpr RowOps kRowOps = {&GatherColumns<Bits>, &GatherPoints<Bits>, &PutRow<Bits>};

RowOps RowOpsFor(uint32_t inBits) {
    switch (inBits) {
    case 1: return kRowOps<1>;
    case 4: return kRowOps<4>;
    case 8: return kRowOps<8>;
    case 16: return kRowOps<16>;
    case 24: return kRowOps<24>;
    // Any depth not listed above is handled as 32 bits.
    default: return kRowOps<32>;
    }
}

// A pixel range [first, last] (empty when first > last).
struct Span {
    int32_t first = 0;
    int32_t last = -1;
    int32_t Count() const { return last - first + 1; }
};

// The pixels of [0, inLimit) whose centres may lie between device positions inA and inB, with one
// to spare on each side for rounding.
Span CandidateSpan(double inA, double inB, int32_t inLimit) {
    double theLow = std::clamp(std::floor(std::min(inA, inB)) - 1, 0.0, double(inLimit));
    double theHigh = std::clamp(std::ceil(std::max(inA, inB)) + 1, -1.0, double(inLimit) - 1);
    return {int32_t(theLow), int32_t(theHigh)};
}

// One axis of the source: from a destination logical coordinate to a source pixel index.
struct SourceAxis {
    double destOrigin, destExtent;      // the destination rectangle on this axis
    double sourceOrigin, sourceExtent;  // the source rectangle
    double scale, offset;               // the source context's transform on this axis
    double pixelLow, pixelHigh;         // the source rectangle's pixels, first and last
    int32_t limit;                      // the source bitmap's size on this axis

    SourceAxis(int32_t inDest, int32_t inDestExtent, int32_t inSource, int32_t inSourceExtent, double inScale,
               double inOffset, int32_t inLimit)
        : destOrigin(inDest), destExtent(inDestExtent), sourceOrigin(inSource), sourceExtent(inSourceExtent),
          scale(inScale), offset(inOffset), limit(inLimit) {
        // Source 2 with extent 3 and scale 1 gives pixels 2..4, and so does source 5 with extent
        // -3, because min and max undo the direction. The outer max keeps pixelLow <= pixelHigh,
        // which std::clamp requires.
        double a = scale * sourceOrigin + offset;
        double b = scale * (sourceOrigin + sourceExtent) + offset;
        pixelLow = std::floor(std::min(a, b));
        pixelHigh = std::max(pixelLow, std::ceil(std::max(a, b)) - 1);
    }

    // The lower edge belongs to the rectangle and the upper does not, whichever way it runs:
    // origin 10 covers 10 up to 15 with extent 5, and 5 up to 10 with extent -5. Rectangles that
    // meet at an edge thus do not both claim a pixel centre on it.
    bool InDest(double inLogical) const {
        return inLogical >= std::min(destOrigin, destOrigin + destExtent) &&
               inLogical < std::max(destOrigin, destOrigin + destExtent);
    }

    // The source pixel under the logical destination coordinate, kept within the source rectangle
    // (so rounding cannot step outside it); may lie outside the bitmap.
    int32_t SourcePixel(double inLogical) const {
        // Stretching 8 source units onto 4, centre 0.5 maps to 1.0 and reads pixel 1. With source
        // origin 4 and extent -4 the copy is mirrored: 0.5 maps to 3.5 and reads pixel 3.
        // destExtent is not 0 here, because Blit returns early for empty rectangles.
        double theSource = sourceOrigin + ((inLogical - destOrigin) * sourceExtent) / destExtent;
        return int32_t(std::floor(std::clamp(scale * theSource + offset, pixelLow, pixelHigh)));
    }

    bool InBitmap(int32_t inPixel) const { return inPixel >= 0 && inPixel < limit; }
    int32_t Clamp(int32_t inPixel) const { return std::clamp(inPixel, 0, limit - 1); }
};

// The covered destination pixels of one axis of a separable copy and the source pixel of each.
Span MapAxis(double inInvScale, double inInvOffset, double inEdgeA, double inEdgeB, int32_t inDestLimit,
             const SourceAxis& inAxis, std::vector<int32_t>& outMap) {
    Span theCandidates = CandidateSpan(inEdgeA, inEdgeB, inDestLimit);
    Span theCovered{0, -1};
    bool theFound = false;
    for (int32_t p = theCandidates.first; p <= theCandidates.last; ++p) {
        double theLogical = inInvScale * (p + 0.5) + inInvOffset;
        if (!inAxis.InDest(theLogical) || !inAxis.InBitmap(inAxis.SourcePixel(theLogical))) continue;
        if (!theFound) theCovered.first = p;
        theFound = true;
        theCovered.last = p;
    }
    outMap.clear();
    for (int32_t p = theCovered.first; p <= theCovered.last; ++p)
        outMap.push_back(inAxis.Clamp(inAxis.SourcePixel(inInvScale * (p + 0.5) + inInvOffset)));
    return theCovered;
}

// True when the map is a plain shift without stretching or mirroring; a map of one entry counts as
// a shift too.
bool UnitSteps(const std::vector<int32_t>& inMap) {
    for (size_t i = 1; i < inMap.size(); ++i)
        if (inMap[i] != inMap[i - 1] + 1) return false;
    return true;
}

// Holds the state of one copy. The axes use only the diagonal and offset of the source transform,
// and mDestInverse divides by the determinant, so Blit must have made its checks before one is
// built.
class Copier {
public:
    Copier(const BlitSide& inDest, const BlitSide& inSource, RasterOp inOp, PixelSharing inSharing)
        : mDest(inDest), mSource(inSource), mSharing(inSharing), mConverter(inSource.format, inDest.format, inOp),
          mSourceOps(RowOpsFor(inSource.format.bitCount)), mDestOps(RowOpsFor(inDest.format.bitCount)),
          mDestInverse(inDest.transform.Inverse()),
          mAxisX(inDest.rect.x, inDest.rect.width, inSource.rect.x, inSource.rect.width, inSource.transform.m11,
                 inSource.transform.dx, inSource.view.width),
          mAxisY(inDest.rect.y, inDest.rect.height, inSource.rect.y, inSource.rect.height, inSource.transform.m22,
                 inSource.transform.dy, inSource.view.height) {}

    void Run() {
        if (mDest.transform.IsAxisAligned())
            RunSeparable();
        else
            RunGeneral();
    }

private:
    // Reads the source from a copy of its pixels, when the destination may write where they lie.
    void DetachSource() {
        const PixelView& v = mSource.view;
        const uint8_t* theFirst = std::min(v.top, v.Row(v.height - 1));  // the first row in memory
        size_t theStride = size_t(v.step < 0 ? -v.step : v.step);
        mSourceCopy.assign(theFirst, theFirst + theStride * size_t(v.height));
        mSource.view.top = mSourceCopy.data() + (v.top - theFirst);
    }

    void RunSeparable() {
        const AffineMap& d = mDest.transform;
        const BlitRect& r = mDest.rect;
        // Without skew the other coordinate has no influence, hence the 0. The width is added in
        // double because x + width could overflow int32_t.
        Span theColumns = MapAxis(mDestInverse.m11, mDestInverse.dx, d.MapX(r.x, 0), d.MapX(r.x + double(r.width), 0),
                                  mDest.view.width, mAxisX, mColumnMap);
        Span theRows = MapAxis(mDestInverse.m22, mDestInverse.dy, d.MapY(0, r.y), d.MapY(0, r.y + double(r.height)),
                               mDest.view.height, mAxisY, mRowMap);
        // The maps have entries from here on, which the calls to front() below rely on.
        if (theColumns.Count() <= 0 || theRows.Count() <= 0) return;

        bool theTranslation = UnitSteps(mColumnMap) && UnitSteps(mRowMap);
        bool theBottomUp = false;
        // Moving rows 0..2 to 1..3 writes 3, then 2, then 1, so each source row is read before it
        // is overwritten. A sideways shift needs no such order, since a row is read whole before
        // it is written. Stretched or mirrored copies, and overlaps not known to be the same
        // bitmap, read from a detached copy instead.
        if (mSharing == PixelSharing::SameBitmap && theTranslation)
            theBottomUp = mRowMap.front() < theRows.first;  // rows move down: write the lowest first
        else if (mSharing != PixelSharing::Apart)
            DetachSource();

        int32_t theCount = theColumns.Count();
        mValues.resize(size_t(theCount));
        uint32_t theBits = mSource.format.bitCount;
        // Below 8 bits a pixel need not start on a byte boundary, so such rows go through the
        // gather and put path even when nothing is converted.
        bool theStraight = theTranslation && mConverter.IsIdentity() && theBits >= 8;
        size_t theBytes = size_t(theCount) * (theBits / 8);
        for (int32_t i = 0; i < theRows.Count(); ++i) {
            int32_t y = theBottomUp ? theRows.last - i : theRows.first + i;
            const uint8_t* theSourceRow = mSource.view.Row(mRowMap[size_t(y - theRows.first)]);
            uint8_t* theDestRow = mDest.view.Row(y);
            if (theStraight) {
                // The ranges can overlap when a row is shifted within itself, so memcpy would not
                // do. At 24 bits, column 5 starts at byte 15.
                std::memmove(theDestRow + size_t(theColumns.first) * (theBits / 8),
                             theSourceRow + size_t(mColumnMap.front()) * (theBits / 8), theBytes);
                continue;
            }
            mSourceOps.gatherColumns(theSourceRow, mColumnMap.data(), theCount, mValues.data());
            mConverter.ConvertRow(mValues.data(), theCount);
            mDestOps.putRow(theDestRow, theColumns.first, mValues.data(), theCount);
        }
    }

    // A destination transform that rotates or skews: each destination pixel is mapped on its own.
    void RunGeneral() {
        // Under rotation or skew one destination row reads from many source rows, so no row order
        // would do and any possible sharing needs the copy.
        if (mSharing != PixelSharing::Apart) DetachSource();
        const AffineMap& d = mDest.transform;
        const BlitRect& r = mDest.rect;
        double theXs[4], theYs[4];
        double theCornersX[2] = {double(r.x), double(r.x) + r.width};
        double theCornersY[2] = {double(r.y), double(r.y) + r.height};
        // Bit 0 of i picks the x edge and bit 1 the y edge, which visits all four corners; their
        // extremes bound the turned rectangle.
        for (int i = 0; i < 4; ++i) {
            theXs[i] = d.MapX(theCornersX[i & 1], theCornersY[i >> 1]);
            theYs[i] = d.MapY(theCornersX[i & 1], theCornersY[i >> 1]);
        }
        Span theColumns = CandidateSpan(*std::min_element(theXs, theXs + 4), *std::max_element(theXs, theXs + 4),
                                        mDest.view.width);
        Span theRows = CandidateSpan(*std::min_element(theYs, theYs + 4), *std::max_element(theYs, theYs + 4),
                                     mDest.view.height);
        if (theColumns.Count() <= 0) return;
        size_t theWidth = size_t(theColumns.Count());
        mColumnMap.resize(theWidth);
        mRowMap.resize(theWidth);
        mValues.resize(theWidth);
        std::vector<uint8_t> theCovered(theWidth);

        for (int32_t y = theRows.first; y <= theRows.last; ++y) {
            Span theRun{0, -1};
            bool theFound = false;
            for (int32_t x = theColumns.first; x <= theColumns.last; ++x) {
                // Adding 0.5 samples the pixel's centre, as MapAxis does.
                double lx = mDestInverse.MapX(x + 0.5, y + 0.5);
                double ly = mDestInverse.MapY(x + 0.5, y + 0.5);
                size_t i = size_t(x - theColumns.first);
                mColumnMap[i] = mAxisX.SourcePixel(lx);
                mRowMap[i] = mAxisY.SourcePixel(ly);
                theCovered[i] = mAxisX.InDest(lx) && mAxisY.InDest(ly) && mAxisX.InBitmap(mColumnMap[i]) &&
                                mAxisY.InBitmap(mRowMap[i]);
                if (!theCovered[i]) continue;
                if (!theFound) theRun.first = x;
                theFound = true;
                theRun.last = x;
            }
            if (!theFound) continue;
            // The maps are indexed from the first candidate column, but mValues from the start of
            // the run: with candidates from 4 and a run from 7, theStart is 3.
            size_t theStart = size_t(theRun.first - theColumns.first);
            int32_t theCount = theRun.Count();
            // The whole run is written, including a pixel inside it that failed the test itself;
            // clamping keeps its read within the bitmap.
            for (size_t i = theStart; i < theStart + size_t(theCount); ++i) {
                mColumnMap[i] = mAxisX.Clamp(mColumnMap[i]);
                mRowMap[i] = mAxisY.Clamp(mRowMap[i]);
            }
            mSourceOps.gatherPoints(mSource.view, mColumnMap.data() + theStart, mRowMap.data() + theStart, theCount,
                                    mValues.data());
            mConverter.ConvertRow(mValues.data(), theCount);
            mDestOps.putRow(mDest.view.Row(y), theRun.first, mValues.data(), theCount);
        }
    }

    BlitSide mDest;
    BlitSide mSource;
    PixelSharing mSharing;
    PixelConverter mConverter;
    RowOps mSourceOps;
    RowOps mDestOps;
    AffineMap mDestInverse;
    SourceAxis mAxisX;
    SourceAxis mAxisY;
    // RunSeparable keeps one entry per covered destination column here and one per covered row in
    // mRowMap. RunGeneral refills both for each row, with one entry per candidate column.
    std::vector<int32_t> mColumnMap;
    std::vector<int32_t> mRowMap;
    std::vector<uint32_t> mValues;
    // Backs mSource.view once DetachSource has run, so it must not be resized afterwards.
    std::vector<uint8_t> mSourceCopy;
};

}  // namespace

// A bad transform is reported even when a rectangle is empty, because that check comes first; an
// empty rectangle on either side then succeeds without drawing.
uint32_t Blit(const BlitSide& inDest, const BlitSide& inSource, RasterOp inOp, PixelSharing inSharing) {
    if (!inSource.transform.IsAxisAligned() || inSource.transform.m11 == 0 || inSource.transform.m22 == 0 ||
        inDest.transform.Determinant() == 0)
        return ERROR_INVALID_PARAMETER;
    if (inDest.rect.width == 0 || inDest.rect.height == 0 || inSource.rect.width == 0 || inSource.rect.height == 0)
        return ERROR_SUCCESS;
    try {
        Copier(inDest, inSource, inOp, inSharing).Run();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_SUCCESS;
}

}  // namespace platform::gdi
