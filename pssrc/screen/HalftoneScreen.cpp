/*
 * Decides which pixels of a row take ink, either by comparing a level of light with a tiled cell
 * of thresholds or by passing the rounding error on to neighbouring pixels. The render calls of
 * the base pack their arguments into a ScreenRow for paint, which uses the one level set on the
 * screen or a level per column. Threshold cells are made once, from bytes, two rectangles, a spot
 * function or a fixed pattern, and painting only reads them. Error diffusion keeps state from row
 * to row, so there the order in which rows are painted shapes the result.
 */
#include "pssrc/screen/HalftoneScreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "pssrc/core/CPSStream.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/pixel/ScanAlBW.h"

namespace {

// Rounds down where C++ rounds towards zero, so that cells repeat without a seam across row or
// column 0: -1 by 4 gives -1 here, and floorMod then gives 3.
int64_t floorDiv(int64_t inA, int64_t inB) {
    const int64_t q = inA / inB;
    return (inA % inB != 0 && ((inA < 0) != (inB < 0))) ? q - 1 : q;
}

int64_t floorMod(int64_t inA, int64_t inB) { return inA - floorDiv(inA, inB) * inB; }

void writeBit(uint8_t* ioBits, int inX, bool inInk) {
    const uint8_t theBit = static_cast<uint8_t>(0x80 >> (inX & 7));
    if (inInk) ioBits[inX >> 3] |= theBit;
    else ioBits[inX >> 3] &= static_cast<uint8_t>(~theBit);
}

// Bits written a byte at a time: the columns set in the mask take the ink gathered for them.
class BitWriter {
public:
    BitWriter(uint8_t* ioBits, int inX) : mBits(ioBits), mByte(inX >> 3) {}
    // The last byte is written only here, so the bits are complete once the writer has gone out of
    // scope.
    ~BitWriter() { flush(); }
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    void put(int inX, bool inInk) {
        if ((inX >> 3) != mByte) {
            flush();
            mByte = inX >> 3;
        }
        const uint8_t theBit = static_cast<uint8_t>(0x80 >> (inX & 7));
        mMask |= theBit;
        if (inInk) mInk |= theBit;
    }

private:
    void flush() {
        // Columns that were not put keep their old bits. If columns 1 and 2 were put and only 2
        // inks, mMask is 0x60 and mInk 0x20, so 0xC1 becomes 0xA1.
        if (mMask) mBits[mByte] = static_cast<uint8_t>((mBits[mByte] & ~mMask) | mInk);
        mMask = mInk = 0;
    }

    uint8_t* mBits;
    int mByte;
    uint8_t mMask = 0, mInk = 0;
};

// Level 0 inks, 255 never does, anything between inks below the threshold.
bool inks(int inLevel, int inThreshold) { return inLevel == 0 || (inLevel != 255 && inLevel < inThreshold); }

// The thresholds of a cell: limitcheck past kMaxCell, rangecheck for an empty cell.
PSError checkCell(int64_t inWidth, int64_t inHeight) {
    // The sides are tested before the area, since two negative sides would give a positive
    // product.
    if (inWidth <= 0 || inHeight <= 0) return PSError::rangecheck;
    if (inWidth * inHeight > HalftoneScreen::kMaxCell) return PSError::limitcheck;
    return PSError::noerror;
}

// inCount thresholds from a source: bytes, or for HalftoneType 16 the high byte of each pair; the
// rest stays 0 when the source ends.
std::vector<uint8_t> readThresholds(CPSStream* inSource, int64_t inCount, int inType) {
    std::vector<uint8_t> theData(static_cast<size_t>(inCount), 0);
    if (!inSource) return theData;
    if (inType != 16) {
        inSource->readBytes(theData.data(), theData.size());
        return theData;
    }
    for (uint8_t& theThreshold : theData) {
        const int theHigh = inSource->getChar();
        const int theLow = theHigh < 0 ? -1 : inSource->getChar();
        // A pair cut short leaves its threshold at 0, like all that follow it; a threshold of 0
        // inks at level 0 only.
        if (theLow < 0) break;
        theThreshold = static_cast<uint8_t>(theHigh);
    }
    return theData;
}

// The same from bytes, never reading past them.
std::vector<uint8_t> copyThresholds(const uint8_t* inBytes, size_t inCount, int64_t inCells, int inType) {
    std::vector<uint8_t> theData(static_cast<size_t>(inCells), 0);
    const size_t theStep = inType == 16 ? 2 : 1;
    // Counts whole elements only: for type 16, 7 bytes give 3 thresholds, taken from bytes 0, 2
    // and 4.
    const size_t theAvailable = std::min(theData.size(), inCount / theStep);
    for (size_t i = 0; i < theAvailable; ++i) theData[i] = inBytes[i * theStep];
    return theData;
}

Ref<ThresholdCell> makeCell(int inWidth, int inHeight, std::vector<uint8_t> inData) {
    auto theCell = makeRef<ThresholdCell>();
    theCell->width = inWidth;
    theCell->height = inHeight;
    theCell->thresholds = std::move(inData);
    return theCell;
}

// Integers p, q with p a + q b = gcd(a, b) (a, b > 0); the gcd.
int64_t extendedGcd(int64_t inA, int64_t inB, int64_t& outP, int64_t& outQ) {
    int64_t r0 = inA, r1 = inB, p0 = 1, p1 = 0, q0 = 0, q1 = 1;
    // Each turn keeps r0 = p0 a + q0 b, and the same for r1, so when r1 reaches 0 the first set
    // holds the gcd and its factors. For 2 and 1 it ends with p = 0, q = 1 and gcd 1.
    while (r1 != 0) {
        const int64_t q = r0 / r1;
        r0 = std::exchange(r1, r0 - q * r1);
        p0 = std::exchange(p1, p0 - q * p1);
        q0 = std::exchange(q1, q0 - q * q1);
    }
    outP = p0;
    outQ = q0;
    return r0;
}

}  // namespace

uint8_t ThresholdCell::at(int64_t inX, int64_t inY) const {
    // The plane is tiled in bands as high as the cell, each moved right by shift from the band
    // before it, so the shift is taken off again to find the column.
    const int64_t theBand = floorDiv(inY, height);
    const int64_t theRow = inY - theBand * height;
    return thresholds[size_t(theRow * width + floorMod(inX - theBand * shift, width))];
}

// --- the screen base -----------------------------------------------------------------------------

void HalftoneScreen::renderpair(int inY, int inX0, int inX1, uint8_t* ioBits) {
    ScreenRow theRow;
    theRow.y = inY;
    theRow.x0 = inX0;
    theRow.x1 = inX1;
    theRow.bits = ioBits;
    paint(theRow, false);
}

void HalftoneScreen::renderbwal(const ScanAlBW& inCoverage, uint8_t* ioBits) {
    ScreenRow theRow;
    theRow.y = inCoverage.mY;
    theRow.x0 = inCoverage.mFirst;
    theRow.x1 = inCoverage.mLast;
    theRow.bits = ioBits;
    theRow.coverBits = inCoverage.mData;
    paint(theRow, false);
}

void HalftoneScreen::renderbits(int inY, int inFirst, int inLast, const uint8_t* inCoverage, uint8_t* ioBits) {
    ScreenRow theRow;
    theRow.y = inY;
    theRow.x0 = inFirst;
    theRow.x1 = inLast;
    theRow.bits = ioBits;
    theRow.coverBytes = inCoverage;
    paint(theRow, false);
}

void HalftoneScreen::renderlumin(int inY, int inFirst, int inLast, const uint8_t* inLevels,
                                 const uint8_t* inCoverage, uint8_t* ioBits) {
    ScreenRow theRow;
    theRow.y = inY;
    theRow.x0 = inFirst;
    theRow.x1 = inLast;
    theRow.bits = ioBits;
    // Levels are read by page column, so the array must reach inLast even when inFirst is far from
    // 0.
    theRow.levels = inLevels;
    theRow.coverBytes = inCoverage;
    paint(theRow, true);
}

// --- threshold arrays ----------------------------------------------------------------------------

HalftoneTA::HalftoneTA(int inWidth, int inHeight, CPSStream* inSource, int inType, PSError& outError)
    : HalftoneScreen(inType) {
    outError = checkCell(inWidth, inHeight);
    if (outError == PSError::noerror)
        mCell = makeCell(inWidth, inHeight, readThresholds(inSource, int64_t{inWidth} * inHeight, inType));
}

HalftoneTA::HalftoneTA(int inWidth, int inHeight, const uint8_t* inBytes, size_t inCount, int inType,
                       PSError& outError)
    : HalftoneScreen(inType) {
    outError = checkCell(inWidth, inHeight);
    if (outError == PSError::noerror)
        mCell = makeCell(inWidth, inHeight, copyThresholds(inBytes, inCount, int64_t{inWidth} * inHeight, inType));
}

Ref<HalftoneScreen> HalftoneTA::clone() const {
    HalftoneTA* theCopy = new HalftoneTA(mType);
    theCopy->mLevel = mLevel;
    theCopy->mOrigin = mOrigin;
    // The cell is shared, not copied, which works because painting only reads it; level and origin
    // belong to each copy.
    theCopy->mCell = mCell;
    theCopy->mRotated = mRotated;
    std::copy(std::begin(mMatrix), std::end(mMatrix), theCopy->mMatrix);
    return Ref<HalftoneScreen>(theCopy);
}

void HalftoneTA::paint(const ScreenRow& inRow, bool inOwnLevels) {
    if (!mCell || inRow.x1 < inRow.x0) return;
    const ThresholdCell& theCell = *mCell;
    const int64_t theY = int64_t{inRow.y} + mOrigin;
    // With no coverage and a level of 0 or 255 the thresholds cannot change the answer, so they
    // are not consulted.
    if (!inOwnLevels && !inRow.coverBits && !inRow.coverBytes && (mLevel == 0 || mLevel == 255)) {
        for (int x = inRow.x0; x <= inRow.x1; ++x) writeBit(inRow.bits, x, mLevel == 0);
        return;
    }
    if (!mRotated) {
        // The same band and shift arithmetic as in ThresholdCell::at, done once for the row; after
        // that the column just counts up and wraps.
        const int64_t theBand = floorDiv(theY, theCell.height);
        const uint8_t* theThresholds = theCell.thresholds.data() + (theY - theBand * theCell.height) * theCell.width;
        int64_t theColumn = floorMod(inRow.x0 - theBand * theCell.shift, theCell.width);
        BitWriter theWriter(inRow.bits, inRow.x0);
        for (int x = inRow.x0; x <= inRow.x1; ++x) {
            if (inRow.covered(x))
                theWriter.put(x, inks(inOwnLevels ? inRow.levels[x] : mLevel, theThresholds[theColumn]));
            if (++theColumn == theCell.width) theColumn = 0;
        }
        return;
    }
    // Device to cell in 16 fraction bits, kept within the cell as the row goes (a step is under one
    // pixel); the step is rounded, so a row drifts by less than a pixel.
    constexpr double kOne = 65536;
    const int64_t theSpanU = int64_t{theCell.width} << 16, theSpanV = int64_t{theCell.height} << 16;
    int64_t u = floorMod(std::llround((inRow.x0 * mMatrix[0] + double(theY) * mMatrix[2]) * kOne), theSpanU);
    int64_t v = floorMod(std::llround((inRow.x0 * mMatrix[1] + double(theY) * mMatrix[3]) * kOne), theSpanV);
    // The steps are brought into 0 to the span too, so a negative step becomes a positive one and
    // a single subtraction per pixel is enough to wrap. In a cell 12 high, mMatrix[1] = -0.7071
    // gives -46341, which becomes 786432 - 46341 = 740091.
    const int64_t theStepU = floorMod(std::llround(mMatrix[0] * kOne), theSpanU);
    const int64_t theStepV = floorMod(std::llround(mMatrix[1] * kOne), theSpanV);
    BitWriter theWriter(inRow.bits, inRow.x0);
    for (int x = inRow.x0; x <= inRow.x1; ++x) {
        if (inRow.covered(x)) {
            const uint8_t theThreshold = theCell.thresholds[size_t((v >> 16) * theCell.width + (u >> 16))];
            theWriter.put(x, inks(inOwnLevels ? inRow.levels[x] : mLevel, theThreshold));
        }
        u += theStepU;
        if (u >= theSpanU) u -= theSpanU;
        v += theStepV;
        if (v >= theSpanV) v -= theSpanV;
    }
}

// --- two rectangles ------------------------------------------------------------------------------

HalftoneTA2::HalftoneTA2(int inWidth, int inHeight, int inWidth2, int inHeight2, CPSStream* inSource,
                         int inType, PSError& outError)
    : HalftoneTA(inType) {
    outError = checkCell(inWidth, inHeight);
    if (outError == PSError::noerror) outError = checkCell(inWidth2, inHeight2);
    // Both rectangles end up in one threshold array, so their sum has to keep to kMaxCell as well.
    if (outError == PSError::noerror)
        outError = checkCell(1, int64_t{inWidth} * inHeight + int64_t{inWidth2} * inHeight2);
    if (outError != PSError::noerror) return;
    const int64_t theCount = int64_t{inWidth} * inHeight + int64_t{inWidth2} * inHeight2;
    outError = arrange(inWidth, inHeight, inWidth2, inHeight2, readThresholds(inSource, theCount, inType));
}

HalftoneTA2::HalftoneTA2(int inWidth, int inHeight, int inWidth2, int inHeight2, const uint8_t* inBytes,
                         size_t inCount, int inType, PSError& outError)
    : HalftoneTA(inType) {
    outError = checkCell(inWidth, inHeight);
    if (outError == PSError::noerror) outError = checkCell(inWidth2, inHeight2);
    if (outError == PSError::noerror)
        outError = checkCell(1, int64_t{inWidth} * inHeight + int64_t{inWidth2} * inHeight2);
    if (outError != PSError::noerror) return;
    const int64_t theCount = int64_t{inWidth} * inHeight + int64_t{inWidth2} * inHeight2;
    outError = arrange(inWidth, inHeight, inWidth2, inHeight2, copyThresholds(inBytes, inCount, theCount, inType));
}

PSError HalftoneTA2::arrange(int inWidth, int inHeight, int inWidth2, int inHeight2,
                             const std::vector<uint8_t>& inData) {
    // The lattice of (width2, height) and (width, -height2) holds (area / g, 0) and (shift, g).
    int64_t p = 0, q = 0;
    // Both rectangles are folded into one cell of g rows, g being the gcd of their heights, that
    // repeats with a shift. For 3 x 2 and 1 x 1 the area is 7 and g is 1, so the cell is 7 wide
    // and 1 high, and p = 0, q = 1 give a shift of floorMod(0 - 3, 7) = 4.
    const int64_t theBandHeight = extendedGcd(inHeight, inHeight2, p, q);
    const int64_t theArea = int64_t(inData.size());
    const int64_t theWidth = theArea / theBandHeight;
    if (theWidth > INT32_MAX) return PSError::limitcheck;
    auto theCell = makeRef<ThresholdCell>();
    theCell->width = static_cast<int32_t>(theWidth);
    theCell->height = static_cast<int32_t>(theBandHeight);
    theCell->shift = floorMod(p * inWidth2 - q * inWidth, theWidth);
    theCell->thresholds.assign(inData.size(), 0);
    std::vector<bool> theFilled(inData.size(), false);
    size_t theNext = 0;
    // Puts the next sample of the data at (inX, inY) folded into the cell, and answers false if
    // that place was taken. There are as many places as samples, so with no clash the cell is
    // full. In the 3 x 2 and 1 x 1 example the first rectangle fills places 0 to 5 and the second
    // fills 6.
    const auto place = [&](int64_t inX, int64_t inY) {
        const int64_t theBand = floorDiv(inY, theBandHeight);
        const size_t theIndex =
            size_t((inY - theBand * theBandHeight) * theWidth + floorMod(inX - theBand * theCell->shift, theWidth));
        const bool theFree = !theFilled[theIndex];
        theFilled[theIndex] = true;
        theCell->thresholds[theIndex] = inData[theNext++];
        return theFree;
    };
    for (int64_t y = 0; y < inHeight; ++y) {
        for (int64_t x = 0; x < inWidth; ++x)
            if (!place(x, y)) return PSError::rangecheck;
    }
    for (int64_t y = 0; y < inHeight2; ++y) {
        for (int64_t x = 0; x < inWidth2; ++x)
            if (!place(x, inHeight + y)) return PSError::rangecheck;
    }
    mCell = theCell;
    return PSError::noerror;
}

// --- spot screens --------------------------------------------------------------------------------

HalftoneSpot::HalftoneSpot(double inFrequency, double inAngle)
    : HalftoneTA(1), mFrequency(inFrequency), mAngle(inAngle) {}

PSError HalftoneSpot::build(PSFunction& ioFunction, double inXRes, double inYRes) {
    const double theAngle = mAngle * 0.017453292519943295;
    const double theCos = std::cos(theAngle), theSin = std::sin(theAngle);
    const double theSize = std::hypot(inYRes * theSin / mFrequency, inXRes * theCos / mFrequency);
    // A frequency of 0 gives an infinite or NaN size and ends here, before the size is converted
    // to int.
    if (!std::isfinite(theSize) || !std::isfinite(theAngle)) return PSError::rangecheck;
    if (theSize + 0.5 > kMaxSide) return PSError::limitcheck;
    // f is the side of one spot in whole samples; g doubles it until it is at least 12, which
    // gives small spots more levels. At resolution 300, angle 0 and frequency 53 the size is 5.66,
    // so f is 6, g is 12 and the actual frequency 300 / 6 = 50.
    const int f = std::max(1, static_cast<int>(std::floor(theSize + 0.5)));
    int g = f;
    while (g < 12) g *= 2;
    mActualFrequency = std::hypot(inYRes * theSin, inXRes * theCos) / f;
    mRotated = mAngle != 0;
    mMatrix[0] = theCos;
    mMatrix[1] = -theSin;
    mMatrix[2] = theSin;
    mMatrix[3] = theCos;

    // Each sample moved by up to half a sample, so that copies of the spot cell within the cell rank
    // apart and the cell gives g x g levels.
    RandomGen theRandom;
    // The spot function's square is 2 wide and f samples cover it, so a cell of g samples holds g
    // / f copies of the spot along each side.
    const double w = 1.0 / f, theStep = 2.0 / f;
    const auto jittered = [&](int inIndex) {
        double theValue = inIndex * theStep + w * theRandom.nextInt() * 4.656612875245797e-10;
        // Wraps a sample moved off one edge to the other, so that the function sees values from -1
        // up to but not including 1.
        if (theValue < 0) theValue += 2;
        return std::fmod(theValue, 2.0) - 1;
    };
    const size_t theCount = size_t(g) * size_t(g);
    std::vector<double> theValues(theCount);
    for (int j = 0; j < g; ++j) {
        for (int i = 0; i < g; ++i) {
            double theIn[2];
            theIn[0] = jittered(i);
            theIn[1] = jittered(j);
            double theOut[2] = {0, 0};
            if (!ioFunction.eval(theIn, theOut) || !std::isfinite(theOut[0])) return PSError::typecheck;
            theValues[size_t(j) * g + i] = theOut[0];
        }
    }
    std::vector<uint32_t> theOrder(theCount);
    std::iota(theOrder.begin(), theOrder.end(), 0u);
    std::stable_sort(theOrder.begin(), theOrder.end(),
                     [&](uint32_t a, uint32_t b) { return theValues[a] > theValues[b]; });
    std::vector<uint8_t> theThresholds(theCount);
    // Spreads the ranks evenly over the thresholds from 1 up: of 400 samples, rank 0 gets 1, rank
    // 200 gets 128 and rank 399 gets 255. The highest spot values get the lowest thresholds, so
    // they are the last to ink as the level falls.
    for (size_t theRank = 0; theRank < theCount; ++theRank)
        theThresholds[theOrder[theRank]] = static_cast<uint8_t>(1 + theRank * 255 / theCount);
    mCell = makeCell(g, g, std::move(theThresholds));
    return PSError::noerror;
}

Ref<HalftoneScreen> HalftoneSpot::clone() const {
    HalftoneSpot* theCopy = new HalftoneSpot(mFrequency, mAngle);
    theCopy->mLevel = mLevel;
    theCopy->mOrigin = mOrigin;
    theCopy->mCell = mCell;
    theCopy->mRotated = mRotated;
    std::copy(std::begin(mMatrix), std::end(mMatrix), theCopy->mMatrix);
    theCopy->mActualFrequency = mActualFrequency;
    return Ref<HalftoneScreen>(theCopy);
}

// --- the ordered cell ----------------------------------------------------------------------------

HalftoneBayer16::HalftoneBayer16() : HalftoneTA(100) {
    std::vector<uint8_t> theThresholds(256);
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            int theValue = 0;
            for (int b = 0; b < 4; ++b) {
                const int ib = (i >> b) & 1, jb = (j >> b) & 1;
                // The low bits of row and column land in the high bits of the value, which keeps
                // neighbours far apart: the top left corner reads 0, 128 over 192, 64. The 8 bits
                // determine i and j, so each value from 0 to 255 occurs once.
                theValue |= ((ib ^ jb) << (7 - 2 * b)) | (ib << (6 - 2 * b));
            }
            theThresholds[size_t(i) * 16 + j] = static_cast<uint8_t>(theValue);
        }
    }
    mCell = makeCell(16, 16, std::move(theThresholds));
}

Ref<HalftoneScreen> HalftoneBayer16::clone() const {
    HalftoneBayer16* theCopy = new HalftoneBayer16;
    theCopy->mLevel = mLevel;
    theCopy->mOrigin = mOrigin;
    return Ref<HalftoneScreen>(theCopy);
}

// --- error diffusion -----------------------------------------------------------------------------

Ref<HalftoneScreen> HalftoneDiffuse::clone() const {
    // Running errors, last row and random state are not carried over; the copy gathers its own.
    HalftoneDiffuse* theCopy = new HalftoneDiffuse;
    theCopy->mLevel = mLevel;
    theCopy->mOrigin = mOrigin;
    return Ref<HalftoneScreen>(theCopy);
}

void HalftoneDiffuse::setorigin(int inY) {
    HalftoneScreen::setorigin(inY);
    // A new origin renumbers the rows, so the old errors must not run on. Row 0 would count as
    // following -1, but startRow takes it as fresh because it is a multiple of kStripRows.
    mLastRow = -1;
    mLastLevel = -1;
}

void HalftoneDiffuse::reserve(int32_t inX1) {
    // One entry past inX1 is needed because the last column passes error to its right. Both
    // buffers grow together, since nextRow swaps them.
    const size_t theSize = size_t(inX1) + 2;
    if (mErrors.size() < theSize) {
        mErrors.resize(theSize, 0);
        mBelow.resize(theSize, 0);
    }
}

bool HalftoneDiffuse::startRow(int64_t inRow) {
    if (inRow == mLastRow) return false;
    // Errors run on only from the row directly above, and even then stop at multiples of
    // kStripRows. Seeding with the row number makes the random sequence from a fresh row
    // repeatable.
    const bool theFresh = inRow != mLastRow + 1 || floorMod(inRow, kStripRows) == 0;
    if (theFresh) {
        std::fill(mErrors.begin(), mErrors.end(), 0);
        std::fill(mBelow.begin(), mBelow.end(), 0);
        mRandom.seed(static_cast<uint32_t>(inRow));
    } else {
        nextRow();
    }
    mLastRow = inRow;
    return theFresh;
}

void HalftoneDiffuse::nextRow() {
    // What was gathered for the row below becomes the current row, and the used buffer is emptied
    // to gather for the one after.
    mErrors.swap(mBelow);
    std::fill(mBelow.begin(), mBelow.end(), 0);
}

void HalftoneDiffuse::diffuse(const ScreenRow& inRow, bool inOwnLevels, bool inWrite) {
    for (int x = inRow.x0; x <= inRow.x1; ++x) {
        int32_t n = (inOwnLevels ? inRow.levels[x] : mLevel) + mErrors[size_t(x)];
        const bool theInk = n < 128;
        if (!theInk) n -= 255;
        // Uncovered columns keep their bit but still pass on their error, so the coverage does not
        // disturb the pattern.
        if (inWrite && inRow.covered(x)) writeBit(inRow.bits, x, theInk);
        if (n == 0) continue;
        // d runs from 1 to 8, so between all and an eighth of the error goes down. The right
        // neighbour gets the remainder by subtraction, so rounding loses nothing: level 100 with
        // no error and d = 4 puts 25 below and 75 to the right.
        const int32_t d = ((mRandom.nextInt() >> 1) & 7) + 1;
        const int32_t b = n / d;
        mErrors[size_t(x) + 1] += n - b;
        mBelow[size_t(x)] += b;
    }
}

void HalftoneDiffuse::paint(const ScreenRow& inRow, bool inOwnLevels) {
    if (inRow.x1 < inRow.x0 || inRow.x0 < 0) return;
    reserve(inRow.x1);
    // Errors left by another flat level would show in this one, so they are cleared. Rows with
    // their own levels neither clear them here nor change mLastLevel.
    if (!inOwnLevels && mLevel != mLastLevel) {
        std::fill(mErrors.begin(), mErrors.end(), 0);
        std::fill(mBelow.begin(), mBelow.end(), 0);
        mLastLevel = mLevel;
    }
    const int64_t theRow = int64_t{inRow.y} + mOrigin;
    if (startRow(theRow)) {
        // A fresh row takes the errors the row's own levels leave after a few rows unwritten, so that
        // it is screened as a row with rows above it.
        for (int i = 0; i < kWarmRows; ++i) {
            // Each pass feeds the next through nextRow, and the last one leaves its errors for the
            // row that is written. The passes also use up random numbers, so changing kWarmRows
            // changes the pattern.
            diffuse(inRow, inOwnLevels, false);
            nextRow();
        }
    }
    diffuse(inRow, inOwnLevels, true);
}
