/*
 * Reads a Coons or tensor-product patch mesh from its shading dictionary and answers raster rows
 * with its colours. build fills the patch list; setmatrix moves the points to device pixels, sets
 * the mesh's box and discards the band. Until setmatrix has run the box is empty and no row is
 * painted. A row request goes through bandRow, which has drawBand paint up to kBandRows rows when
 * the wanted one is not held. There each patch is cut into pieces, the pieces are scanned into a
 * BandSink and the patch's sides are padded, so later patches paint over earlier ones. rowReach
 * and shadeRow read the result, converting between raster and device columns by mScale.
 */
#include "pssrc/shading/PatchShade.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/filter/DataSources.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/shading/ShaPatchScan.h"

namespace {

// A device value 0..1 as a level 0..255 (NaN to 0).
uint8_t unitLevel(double inValue) { return static_cast<uint8_t>(unitClamp(inValue) * 255 + 0.5); }

// An integer entry: undefined when missing, typecheck when not an integer.
PSError intEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, int& outValue) {
    PSObject theValue;
    if (inDict.dictGetByName(ioContext, inKey, theValue) != PSError::noerror) return PSError::undefined;
    if (!theValue.isInt()) return PSError::typecheck;
    outValue = theValue.mValue.i;
    return PSError::noerror;
}


// Takes the colour rows of the pieces into the band: per pixel a mark, then the components, a byte
// each; ioReach keeps the first and last column each row holds.
class BandSink : public RenProc {
public:
    // The band and the reach table belong to the caller and must outlive the sink. ioReach needs
    // two entries a row, preset by the caller to an empty range, because rendercolor only ever
    // widens it.
    BandSink(uint8_t* inBand, int inWidth, int inRows, int inComps, std::vector<int>& ioReach)
        : mBand(inBand), mWidth(inWidth), mRows(inRows), mComps(inComps), mReach(ioReach) {}

    // The mark painted pixels get (not 0).
    void setMark(uint8_t inMark) { mMark = inMark; }

    // ShaPatchScan sizes its colour line and picks its number of components from this answer, so
    // mComps here decides how many planes copy can read.
    void getInfo(BufferInfo* outInfo) override {
        outInfo->width = mWidth;
        outInfo->height = mRows;
        outInfo->clrdef = ClrDef(CS_DeviceN, mComps);
    }
    void rendercolor(const ScanAlClr8* inRow) override {
        if (inRow->mY < 0 || inRow->mY >= mRows) return;
        const int x0 = std::max(inRow->mFirst, 0), x1 = std::min(inRow->mLast, mWidth - 1);
        if (x1 < x0) return;
        // The reach takes in the whole clipped span before copy looks at single pixels, so it
        // bounds the painted columns and may include unpainted ones.
        int* theReach = &mReach[2 * size_t(inRow->mY)];
        theReach[0] = std::min(theReach[0], x0);
        theReach[1] = std::max(theReach[1], x1);
        switch (mComps) {
            case 1: copy<1>(*inRow, x0, x1); break;
            case 3: copy<3>(*inRow, x0, x1); break;
            case 4: copy<4>(*inRow, x0, x1); break;
            default: copy<0>(*inRow, x0, x1);
        }
    }

private:
    // The row's painted columns x0..x1 into the band; N components, or mComps when N is 0.
    template <int N>
    void copy(const ScanAlClr8& inRow, int inX0, int inX1) {
        const int theComps = N ? N : mComps;
        // A pixel takes theComps + 1 bytes. With 3 components and a band 10 wide, row 2, column 5
        // starts at byte (2 * 10 + 5) * 4 = 100.
        uint8_t* p = mBand + (size_t(inRow.mY) * size_t(mWidth) + size_t(inX0)) * size_t(theComps + 1);
        for (int x = inX0; x <= inX1; ++x, p += theComps + 1) {
            if (!inRow.mData[x]) continue;
            p[0] = mMark;
            for (int k = 0; k < theComps; ++k) p[1 + k] = inRow.mPlane[k][x];
        }
    }

    uint8_t* mBand;
    int mWidth, mRows, mComps;
    std::vector<int>& mReach;
    uint8_t mMark = 1;
};

}  // namespace

PSError PatchShade::build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState, int inType) {
    MV_TRY(readCommon(ioContext, inDict, inGState, 1));
    mSmoothness = inGState.smoothness;
    PatchMeshFormat theFormat;
    theFormat.shadingType = inType;
    theFormat.values = pointValues();
    // This bounds values to 1..32 before the loop below writes two range entries for each of them.
    MV_TRY(theFormat.check(false, 0));
    for (int v = 0; v < theFormat.values; ++v) valueRange(v, theFormat.range + 2 * v);
    PSObject theSource;
    if (inDict.dictGetByName(ioContext, "DataSource", theSource) != PSError::noerror) return PSError::undefined;
    // A literal array holds the patches as numbers; a procedure is a data source like a string or file.
    if ((theSource.type() != OT_ARRAY && theSource.type() != OT_PACKEDARRAY) || theSource.isExec())
        return readStream(ioContext, inDict, theSource, theFormat);
    // Returning false for an element that cannot be fetched or is not a number makes readNumbers
    // fail with a typecheck and leave the list empty.
    return mList.readNumbers(size_t(theSource.mLen), [&](size_t inIndex, double& outValue) {
        PSObject theElement;
        if (theSource.get(int(inIndex), theElement) != PSError::noerror || !theElement.isNumber()) return false;
        outValue = theElement.numberValue();
        return true;
    }, theFormat);
}

// Reads the packed form: the three bit widths and Decode are required here, unlike in the array
// form, and are checked before any data is read. The data is first gathered whole in memory, then
// decoded into mList.
PSError PatchShade::readStream(PSContext& ioContext, const PSObject& inDict, const PSObject& inSource,
                               PatchMeshFormat& ioFormat) {
    MV_TRY(intEntry(ioContext, inDict, "BitsPerCoordinate", ioFormat.bitsPerCoordinate));
    MV_TRY(intEntry(ioContext, inDict, "BitsPerComponent", ioFormat.bitsPerComponent));
    MV_TRY(intEntry(ioContext, inDict, "BitsPerFlag", ioFormat.bitsPerFlag));
    PSObject theDecode;
    if (inDict.dictGetByName(ioContext, "Decode", theDecode) != PSError::noerror) return PSError::undefined;
    // The limit is the capacity of decode: 4 coordinate entries and a pair for each of up to 32
    // values, 68 in all. The check below then requires the length that fits this mesh's own number
    // of values.
    const int theLength = shadingNumbers(theDecode, ioFormat.decode, 4 + 2 * kMaxPatchValues);
    if (theLength < 0) return PSError::typecheck;
    MV_TRY(ioFormat.check(true, size_t(theLength)));

    std::vector<uint8_t> theData;
    MV_TRY(readMeshData(ioContext, inSource, mCharge, theData));
    const PSError theError = mList.readBits(theData, ioFormat);
    // The raw bytes go away on return, whether decoding succeeded or not, so their charge is
    // dropped; the patches' storage is counted by the list's own allocator.
    mCharge.set(0);
    return theError;
}

void PatchShade::setmatrix(const QPSMatrix& inToDevice) {
    setDeviceToShading(inToDevice);
    mScale = std::max(1, rasterScale);
    QPSMatrix theToPixels(inToDevice);
    // inToDevice leads to raster pixels. Dividing by mScale puts the patches in device pixels, the
    // unit in which flattening, padding and the band work.
    theToPixels.scale2(1.0 / mScale);
    mList.setMatrix(theToPixels);
    // Marks the band as holding nothing, so the next bandRow draws it again with the moved points.
    mBandRows = 0;
    double theBox[4];
    // One infinite or NaN coordinate makes the sum non-finite, so a single test covers all four.
    // Such a mesh gets the empty box and paints nothing.
    if (!mList.bounds(theBox) || !std::isfinite(theBox[0] + theBox[1] + theBox[2] + theBox[3])) {
        mBox[0] = 0, mBox[1] = -1, mBox[2] = 0, mBox[3] = -1;
        return;
    }
    // The device pixels the padded sides reach.
    constexpr double kLimit = 1e8;
    // The order changes here from x0, y0, x1, y1 to x0, x1, y0, y1. Half a pixel is added on each
    // side: x from 10.2 to 20.7 gives columns 9 to 21. The clamp keeps the conversion to int in
    // range.
    mBox[0] = int(std::floor(std::clamp(theBox[0] - 0.5, -kLimit, kLimit)));
    mBox[1] = int(std::floor(std::clamp(theBox[2] + 0.5, -kLimit, kLimit)));
    mBox[2] = int(std::floor(std::clamp(theBox[1] - 0.5, -kLimit, kLimit)));
    mBox[3] = int(std::floor(std::clamp(theBox[3] + 0.5, -kLimit, kLimit)));
}

int PatchShade::extents(int outBox[4]) {
    if (mBox[1] < mBox[0] || mBox[3] < mBox[2]) return 0;
    // Odd entries are last pixels and so take the end of their block: at mScale 4, device columns
    // 9 to 21 become raster columns 36 to 87.
    for (int i = 0; i < 4; ++i) outBox[i] = mBox[i] * mScale + (i % 2 ? mScale - 1 : 0);
    return 1;
}

// Each side is walked as the same 2^k chords that subdividePatch uses for its boundary, and each
// chord pads the band rows it comes near. Must run after the patch's pieces, whose marks tell it
// which pixels to leave. Pixels of earlier patches carry other marks and are painted over.
void PatchShade::padSides(const PatchRecord& inPatch, uint8_t inPieceMark) {
    // The side's points and its end corners' value slots, round the patch.
    constexpr int kSides[4][6] = {{0, 1, 2, 3, 0, 1}, {3, 7, 11, 15, 1, 3}, {15, 14, 13, 12, 3, 2}, {12, 8, 4, 0, 2, 0}};
    const int theValues = mList.values, theComps = deviceComps();
    const size_t theStride = size_t(theComps + 1);
    double theAt[kMaxPatchValues], theDevice[kMaxClrComps];
    for (const auto& side : kSides) {
        const QPSPnt& p0 = inPatch.p[side[0]];
        const QPSPnt& p1 = inPatch.p[side[1]];
        const QPSPnt& p2 = inPatch.p[side[2]];
        const QPSPnt& p3 = inPatch.p[side[3]];
        const double* c0 = inPatch.c[side[4]];
        const double* c1 = inPatch.c[side[5]];
        const int theChords = 1 << sideHalvings(p0, p1, p2, p3);
        for (int n = 1; n <= theChords; ++n) {
            const double t0 = double(n - 1) / theChords, t1 = double(n) / theChords;
            const QPSPnt a = bezierPoint(p0, p1, p2, p3, t0), b = bezierPoint(p0, p1, p2, p3, t1);
            const double theA[2] = {a.x, a.y}, theB[2] = {b.x, b.y};
            const double dx = b.x - a.x, dy = b.y - a.y, theLength2 = dx * dx + dy * dy;
            const double theTop = std::max(std::floor(std::min(a.y, b.y) - 0.5), double(mBandY0));
            const double theBottom = std::min(std::floor(std::max(a.y, b.y) + 0.5), double(mBandY0 + mBandRows - 1));
            // Skips chords that miss the band; written as a negation so that a NaN bound is
            // skipped too.
            if (!(theTop <= theBottom)) continue;
            for (int y = int(theTop); y <= theBottom; ++y) {
                double x0, x1;
                int first, last;
                if (!edgePadding(theA, theB, y + 0.5, x0, x1) ||
                    !centreColumns(x0, x1, mBandX0, mBandX0 + mBandColumns - 1, first, last))
                    continue;
                uint8_t* theRow = mBand.data() + size_t(y - mBandY0) * size_t(mBandColumns) * theStride;
                int* theReach = &mBandReach[2 * size_t(y - mBandY0)];
                theReach[0] = std::min(theReach[0], first - mBandX0);
                theReach[1] = std::max(theReach[1], last - mBandX0);
                for (int x = first; x <= last; ++x) {
                    uint8_t* p = theRow + size_t(x - mBandX0) * theStride;
                    if (p[0] == inPieceMark) continue;  // the patch's own pieces paint it
                    // The values where the pixel's centre falls along the chord.
                    const double s = theLength2 > 0 ? ((x + 0.5 - a.x) * dx + (y + 0.5 - a.y) * dy) / theLength2 : 0;
                    // s is the position along this chord, held to 0..1, and t the position along
                    // the whole side. With 4 chords, the third runs from 0.5 to 0.75, so s = 0.5
                    // gives t = 0.625. A chord of no length uses its start.
                    const double t = t0 + (s > 0 ? std::min(s, 1.0) : 0) * (t1 - t0);
                    for (int k = 0; k < theValues; ++k) theAt[k] = c0[k] + t * (c1[k] - c0[k]);
                    evalColour(theAt, theDevice);
                    p[0] = kPaddingMark;
                    for (int k = 0; k < theComps; ++k) p[1 + k] = unitLevel(theDevice[k]);
                }
            }
        }
    }
}

// Needs a box that is not empty and inY0 within it, which bandRow checks first; the band then has
// at least one row. The clamps leave at least one column even when the mesh lies beside the
// target.
void PatchShade::drawBand(int inY0, int inWidth) {
    const int theComps = deviceComps();
    // The band spans the mesh's columns within the target's row.
    mBandX0 = std::clamp(mBox[0], 0, inWidth - 1);
    mBandY0 = inY0;
    // The band stops at the mesh's last row: with that at 300 and inY0 at 250 it holds 51 rows,
    // not 128.
    mBandRows = std::min(kBandRows, mBox[3] - inY0 + 1);
    mBandColumns = std::clamp(mBox[1], 0, inWidth - 1) - mBandX0 + 1;
    mBandWidth = inWidth;
    mBand.assign(size_t(mBandRows) * size_t(mBandColumns) * size_t(theComps + 1), 0);
    mBandReach.assign(2 * size_t(mBandRows), 0);
    // First = mBandColumns with last = 0 is the empty range, as there is at least one column;
    // painting narrows first and raises last.
    for (int r = 0; r < mBandRows; ++r) mBandReach[2 * size_t(r)] = mBandColumns;
    const int theSize[2] = {mBandColumns, mBandRows};
    DevClipRect theWindow;
    theWindow.setIdent(theSize);
    FillTraverse theFiller(&theWindow);
    BandSink theSink(mBand.data(), mBandColumns, mBandRows, theComps, mBandReach);
    const double theOrigin[2] = {double(mBandX0), double(inY0)};
    // One pixel wider than the band on every side, so that pieces just touching its edge are not
    // dropped by subdividePatch.
    const double theClip[4] = {double(mBandX0) - 1, double(inY0) - 1, double(mBandX0 + mBandColumns) + 1,
                               double(inY0 + mBandRows) + 1};
    const ShaPatchScan::Evaluator theEvaluator = [this](const double* inValues, double* outComponents) {
        evalColour(inValues, outComponents);
    };
    ScanAlClr8& theLine = mLine;
    // A patch's pieces mark their pixels with the patch's own mark, so that its padded sides, painted
    // after them, leave those pixels as the pieces painted them. Marks run 1 .. kPaddingMark - 1; when
    // they are used up, every painted pixel is marked as padding and they start again.
    const size_t theStride = size_t(theComps + 1);
    uint8_t theMark = 0;
    for (const PatchRecord& thePatch : mList.patches) {
        if (++theMark == kPaddingMark) {
            // Without this, a pixel left by an earlier patch with the same mark would pass for one
            // of the current patch's and its padding would be skipped.
            for (size_t i = 0; i < mBand.size(); i += theStride) {
                if (mBand[i]) mBand[i] = kPaddingMark;
            }
            theMark = 1;
        }
        theSink.setMark(theMark);
        subdividePatch(thePatch, mList.values, mSmoothness, theClip, [&](const PatchRecord& inPiece) {
            ShaPatchScan(inPiece, mList.values, theEvaluator, theOrigin, theLine).fill(theFiller, &theSink);
        });
        padSides(thePatch, theMark);
    }
}

// The band starts at the row asked for, so rows taken downwards share one drawing, while a row
// above mBandY0 forces a new one. The pointer holds only until the band is next drawn.
const uint8_t* PatchShade::bandRow(int inY) {
    // The band holds device pixels: on a supersampled raster each is a block of mScale raster pixels.
    const int theY = int(std::floor(double(inY) / mScale));
    if (theY < mBox[2] || theY > mBox[3]) return nullptr;
    // Rounded up so that a partly filled last block still has its device column: 10 raster pixels
    // at mScale 4 need 3.
    const int theWidth = (rowWidth() + mScale - 1) / mScale;
    if (theWidth <= 0) return nullptr;
    if (mBandRows == 0 || mBandWidth != theWidth || theY < mBandY0 || theY >= mBandY0 + mBandRows) drawBand(theY, theWidth);
    return mBand.data() + size_t(theY - mBandY0) * size_t(mBandColumns) * size_t(deviceComps() + 1);
}

// Narrows ioX0..ioX1 to the raster columns the row's reach covers. bandRow must come first, as it
// may redraw the band and change mBandY0 and the reach read below. A row with nothing painted has
// first > last, which leaves ioX0 > ioX1 and returns false.
bool PatchShade::rowReach(int inY, int& ioX0, int& ioX1) {
    if (!bandRow(inY)) return false;
    const int* theReach = &mBandReach[2 * size_t(int(std::floor(double(inY) / mScale)) - mBandY0)];
    ioX0 = std::max(ioX0, (mBandX0 + theReach[0]) * mScale);
    ioX1 = std::min(ioX1, (mBandX0 + theReach[1]) * mScale + mScale - 1);
    return ioX0 <= ioX1;
}

void PatchShade::shadeRow(int inY, int inX0, int inX1) {
    const uint8_t* theRow = bandRow(inY);
    if (!theRow) return;
    const int theComps = deviceComps();
    // Keeps the columns inside the band, whose last raster column is the end of its last block.
    // mBandX0 is not negative, so the division below finds the device pixel that holds x0: at
    // mScale 4, raster column 38 lies in device column 9.
    const int x0 = std::max(inX0, mBandX0 * mScale), x1 = std::min(inX1, (mBandX0 + mBandColumns) * mScale - 1);
    if (x1 < x0) return;
    copyLevels(theRow + size_t(x0 / mScale - mBandX0) * size_t(theComps + 1), mScale, x0, x1);
}
