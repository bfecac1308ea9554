// The halftone screens on their own: levels 0 and 255 at every kind, the tiling of threshold cells
// (from the device origin, across band origins, the two-rectangle lattice), the ordered cell, spot
// cells ranked by value, error diffusion and the bounds on cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pssrc/core/PSError.h"
#include "pssrc/screen/HalftoneScreen.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/func/SpotFunction.h"

namespace {

// A multiple of 8, so a row is 12 whole bytes with no spare bits, and of 16, so the ordered cell
// fits exactly 6 times.
constexpr int kWidth = 96;

// The leftmost pixel is the high bit of its byte: x = 10 reads byte 1 with mask 0x20. The column
// must lie within the row, as nothing checks it.
bool bitAt(const std::vector<uint8_t>& inRow, int inX) { return (inRow[size_t(inX >> 3)] & (0x80 >> (inX & 7))) != 0; }

// Row y painted at a level over the whole width, starting from clear bits (or set ones).
std::vector<uint8_t> paintRow(HalftoneScreen& ioScreen, int inLevel, int inY, bool inStartSet = false) {
    // Starting from set bits shows whether a screen clears the pixels it does not ink or merely
    // leaves them alone.
    std::vector<uint8_t> theRow(kWidth / 8, inStartSet ? 0xFF : 0);
    // The level is state of the screen and stays for later rows, so it is set before each row is
    // painted.
    ioScreen.setlevel(inLevel);
    ioScreen.renderpair(inY, 0, kWidth - 1, theRow.data());
    return theRow;
}

// Both ends are included, so 16 to 31 counts 16 columns.
int countInk(const std::vector<uint8_t>& inRow, int inX0 = 0, int inX1 = kWidth - 1) {
    int n = 0;
    for (int x = inX0; x <= inX1; ++x) n += bitAt(inRow, x);
    return n;
}

// Lets a lambda stand in for a PostScript function of two inputs and one output; the lambda writes
// the output through its reference and returns false to report failure.
class TableFunction : public PSFunction {
public:
    explicit TableFunction(std::function<bool(double, double, double&)> inBody)
        : PSFunction(2, 1), mBody(std::move(inBody)) {}
    bool eval(const double* inValues, double* outValues) override { return mBody(inValues[0], inValues[1], outValues[0]); }

private:
    std::function<bool(double, double, double&)> mBody;
};

// The screen is returned even when build fails, so a caller that may hit an error must pass
// outError and look at it before using the cell.
Ref<HalftoneScreen> spotScreen(double inFrequency, double inAngle, double inRes, int inNameIndex = 1859,
                               PSError* outError = nullptr) {
    SpotFunction::Routine theRoutine = SpotFunction::routineOf(inNameIndex);
    // The comma operator stores the spot value first and then returns true, so this function never
    // fails.
    TableFunction theFunction([&](double x, double y, double& out) { return out = theRoutine(x, y), true; });
    auto theSpot = makeRef<HalftoneSpot>(inFrequency, inAngle);
    const PSError theError = theSpot->build(theFunction, inRes, inRes);
    if (outError) *outError = theError;
    return Ref<HalftoneScreen>(theSpot.get());
}

Ref<HalftoneScreen> arrayScreen(int inWidth, int inHeight, const std::vector<uint8_t>& inData, int inType = 3) {
    PSError theError = PSError::noerror;
    auto theScreen = makeRef<HalftoneScreen, HalftoneTA>(inWidth, inHeight, inData.data(), inData.size(), inType, theError);
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_EQ(theError, PSError::noerror);
    return theScreen;
}

// Values are cut to a byte, so they stay distinct only up to 256 of them; sequence(256, 0) is
// exactly 0 to 255.
std::vector<uint8_t> sequence(int inCount, int inFirst = 1) {
    std::vector<uint8_t> theData(static_cast<size_t>(inCount), 0);
    for (int i = 0; i < inCount; ++i) theData[size_t(i)] = static_cast<uint8_t>(inFirst + i);
    return theData;
}

// Ink normally needs a threshold above the level, yet the ordered cell holds a threshold of 0 and
// must still be all ink at level 0, so that level is a case of its own.
TEST(HalftoneScreen, LevelZeroInksAndFullLevelClearsEveryKind) {
    PSError theError = PSError::noerror;
    const std::vector<uint8_t> theData = sequence(7 * 5 + 3 * 2);
    const std::pair<const char*, Ref<HalftoneScreen>> theScreens[] = {
        {"array", arrayScreen(5, 3, sequence(15, 100))},
        {"two rectangles", makeRef<HalftoneScreen, HalftoneTA2>(7, 5, 3, 2, theData.data(), theData.size(), 10, theError)},
        {"spot", spotScreen(30, 30, 300)},
        {"ordered", makeRef<HalftoneScreen, HalftoneBayer16>()},
        {"diffusion", makeRef<HalftoneScreen, HalftoneDiffuse>()},
    };
    for (const auto& [theName, theScreen] : theScreens) {
        SCOPED_TRACE(theName);
        ASSERT_TRUE(theScreen);
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(countInk(paintRow(*theScreen, 0, y)), kWidth);
            // The row starts fully set, so a count of 0 proves that level 255 writes clear bits.
            EXPECT_EQ(countInk(paintRow(*theScreen, 255, y, true)), 0);
        }
    }
}

TEST(HalftoneScreen, OrderedCellHoldsEveryThresholdOnce) {
    HalftoneBayer16 theScreen;
    const std::vector<uint8_t>& theCell = theScreen.cell()->thresholds;
    const std::vector<uint8_t> theFirstRow(theCell.begin(), theCell.begin() + 16);
    EXPECT_EQ(theFirstRow, (std::vector<uint8_t>{0, 128, 32, 160, 8, 136, 40, 168, 2, 130, 34, 162, 10, 138, 42, 170}));
    std::vector<uint8_t> theSorted = theCell;
    std::sort(theSorted.begin(), theSorted.end());
    // Equal to 0 to 255 after sorting, so no threshold is missing or doubled.
    EXPECT_EQ(theSorted, sequence(256, 0));
    // Level 127 inks the 128 cells of thresholds 128..255 in every 16 x 16 block.
    int theInk = 0;
    // Columns 16 to 31 are the second cell across, which checks the repeat as well as the cell.
    for (int y = 0; y < 16; ++y) theInk += countInk(paintRow(theScreen, 127, y), 16, 31);
    EXPECT_EQ(theInk, 128);
}

TEST(HalftoneScreen, ArraysTileFromTheDeviceOriginAndRunOnAcrossBands) {
    Ref<HalftoneScreen> theScreen = arrayScreen(5, 3, sequence(15, 10));
    // Level 14 inks thresholds above 14: cell columns 0..4 of row r hold 10 + 5 r .. 14 + 5 r.
    for (int y = 0; y < 6; ++y) {
        const std::vector<uint8_t> theRow = paintRow(*theScreen, 14, y);
        // At x = 7, y = 4 the cell position is column 2 of row 1, threshold 10 + 5 + 2 = 17, which
        // is above 14 and inks.
        for (int x = 0; x < kWidth; ++x) EXPECT_EQ(bitAt(theRow, x), 10 + 5 * (y % 3) + x % 5 > 14) << x << "," << y;
    }
    Ref<HalftoneScreen> theBand = theScreen->clone();
    // Row y of the band is now device row 100 + y. As 100 % 3 is 1, the band starts on cell row 1
    // with thresholds 15 to 19, and level 17 inks columns 3 and 4 of each cell.
    theBand->setorigin(100);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(paintRow(*theBand, 17, y), paintRow(*theScreen, 17, 100 + y));
    // A clone shares the cell.
    EXPECT_EQ(static_cast<HalftoneTA&>(*theBand).cell(), static_cast<HalftoneTA&>(*theScreen).cell());
}

// The second rectangle hangs below the first at its left edge. The two steps span |3 * -2 - 5 * 7|
// = 41 pixels, the area of both rectangles, so the shape tiles the plane without gaps or overlap.
TEST(HalftoneScreen, TwoRectanglesRepeatByTheirLattice) {
    // 7 x 5 over 3 x 2, thresholds numbered in reading order: repeating by (3, 5) and (7, -2).
    const int w = 7, h = 5, w2 = 3, h2 = 2;
    const std::vector<uint8_t> theData = sequence(w * h + w2 * h2);
    for (const int theType : {10, 16}) {
        SCOPED_TRACE(theType);
        std::vector<uint8_t> theBytes = theData;
        if (theType == 16) {
            theBytes.clear();
            // The low byte of 0xFF would change the result if it were rounded in; both types must
            // give the same cell.
            for (uint8_t v : theData) theBytes.insert(theBytes.end(), {v, 0xFF});
        }
        PSError theError = PSError::noerror;
        HalftoneTA2 theScreen(w, h, w2, h2, theBytes.data(), theBytes.size(), theType, theError);
        ASSERT_EQ(theError, PSError::noerror);
        const ThresholdCell& theCell = *theScreen.cell();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(theCell.at(x, y), theData[size_t(y * w + x)]);
        for (int y = 0; y < h2; ++y)
            for (int x = 0; x < w2; ++x) EXPECT_EQ(theCell.at(x, h + y), theData[size_t(w * h + y * w2 + x)]);
        // Negative coordinates are included because a plain % would give negative remainders
        // there.
        for (int y = -20; y < 20; ++y) {
            for (int x = -20; x < 20; ++x) {
                EXPECT_EQ(theCell.at(x, y), theCell.at(x + w2, y + h));
                EXPECT_EQ(theCell.at(x, y), theCell.at(x + w, y - h2));
            }
        }
    }
    // Each run of area pixels on a row holds every threshold once.
    PSError theError = PSError::noerror;
    // The sequence is a temporary that dies with this statement, while the cell is read later, so
    // the thresholds have to be copied by the constructor.
    HalftoneTA2 theSquares(5, 5, 3, 3, sequence(34).data(), 34, 10, theError);
    std::vector<uint8_t> theRun;
    // The steps (3, 5) and (5, -3) first return to the same row after 3 of one and 5 of the other,
    // at x + 34, so 34 neighbouring pixels meet each threshold once wherever the run starts.
    for (int x = 11; x < 11 + 34; ++x) theRun.push_back(theSquares.cell()->at(x, 7));
    std::sort(theRun.begin(), theRun.end());
    EXPECT_EQ(theRun, sequence(34));
}

TEST(HalftoneScreen, CellsFromShortSourcesAndBadSizes) {
    // A string that ends early leaves thresholds of 0, which no level but 0 inks.
    Ref<HalftoneScreen> theShort = arrayScreen(4, 1, {200, 200});
    // The cell is 200, 200, 0, 0, so level 1 inks two columns of every four.
    EXPECT_EQ(countInk(paintRow(*theShort, 1, 0)), kWidth / 2);
    // Sixteen-bit thresholds keep their high byte.
    Ref<HalftoneScreen> theWide = arrayScreen(2, 1, {0x10, 0xFF, 0x80, 0x00}, 16);
    EXPECT_EQ(static_cast<HalftoneTA&>(*theWide).cell()->thresholds, (std::vector<uint8_t>{0x10, 0x80}));
    // Sizes of zero or below are rangecheck, too large ones limitcheck. The product of 1 << 30 by
    // itself is 2^60, which does not fit 32 bits, so the bound must hold without wrapping.
    const struct {
        int width, height;
        PSError error;
    } kCases[] = {{0, 4, PSError::rangecheck}, {4, -1, PSError::rangecheck}, {100000, 10000, PSError::limitcheck},
                  {1 << 30, 1 << 30, PSError::limitcheck}};
    for (const auto& c : kCases) {
        PSError theError = PSError::noerror;
        HalftoneTA theScreen(c.width, c.height, nullptr, size_t{0}, 3, theError);
        EXPECT_EQ(theError, c.error) << c.width << " x " << c.height;
    }
}

TEST(HalftoneScreen, SpotCellsRankTheSpotValues) {
    // 60 lines at 300 dpi and 0 degrees: f = 5, a 20 x 20 cell.
    Ref<HalftoneScreen> theSpot = spotScreen(60, 0, 300);
    // Sizes double until they reach at least 16: 5 becomes 10 and then 20, and 1 becomes 16.
    const ThresholdCell& theCell = *static_cast<HalftoneTA&>(*theSpot).cell();
    EXPECT_EQ(theCell.width, 20);
    EXPECT_EQ(theCell.height, 20);
    // Ranked thresholds: every level inks its share of the cell, 50 % gray half of it.
    for (const int theLevel : {1, 64, 128, 191, 254}) {
        int theInk = 0;
        for (int y = 0; y < 20; ++y) theInk += countInk(paintRow(*theSpot, theLevel, y), 0, 19);
        const int theExpected = int(std::count_if(theCell.thresholds.begin(), theCell.thresholds.end(),
                                                  [&](uint8_t t) { return t > theLevel; }));
        EXPECT_EQ(theInk, theExpected) << theLevel;
        // The tolerance is one level step plus one pixel of the 400 in the cell.
        EXPECT_NEAR(theInk / 400.0, 1 - theLevel / 255.0, 1.0 / 255 + 1.0 / 400) << theLevel;
    }
    // The lowest spot values ink longest: SimpleDot's corner pixels before its centre.
    EXPECT_GT(theCell.at(0, 0), theCell.at(2, 2));

    const struct {
        double frequency;
        double res;
        // Not compared when an error is expected; the cell is then left unread.
        int side;
        PSError error;
    } kCases[] = {
        {1e6, 600, 16, PSError::noerror},   // f rounds to 0: one pixel, doubled to 16
        {0.5, 300, 600, PSError::noerror},  // f = 600
        {0.1, 300, 0, PSError::limitcheck},  // 3000 pixels a side
    };
    for (const auto& c : kCases) {
        PSError theError = PSError::noerror;
        Ref<HalftoneScreen> theScreen = spotScreen(c.frequency, 0, c.res, 1859, &theError);
        EXPECT_EQ(theError, c.error) << c.frequency;
        if (c.error == PSError::noerror) {
            EXPECT_EQ(static_cast<HalftoneTA&>(*theScreen).cell()->width, c.side);
        }
    }
    // A spot function that fails fails the screen.
    TableFunction theFailing([](double, double, double&) { return false; });
    HalftoneSpot theBroken(60, 0);
    EXPECT_EQ(theBroken.build(theFailing, 300, 300), PSError::typecheck);
}

// Error is carried from row to row, so the rows are painted in order on one screen. The allowed
// 0.01 is about 61 of the 6144 pixels.
TEST(HalftoneScreen, DiffusionKeepsTheLevelsShareOfInk) {
    HalftoneDiffuse theScreen;
    for (const int theLevel : {32, 128, 200}) {
        int theInk = 0;
        for (int y = 0; y < 64; ++y) theInk += countInk(paintRow(theScreen, theLevel, y));
        EXPECT_NEAR(theInk / double(64 * kWidth), 1 - theLevel / 255.0, 0.01) << theLevel;
    }
    // Coverage limits the columns written, not the error passed on.
    std::vector<uint8_t> theCoverage(kWidth, 0), theRow(kWidth / 8, 0xFF);
    for (int x = 0; x < kWidth; x += 2) theCoverage[size_t(x)] = 1;
    theScreen.setlevel(255);
    // Even columns are covered and level 255 clears them; the odd ones keep the bits the row
    // started with.
    theScreen.renderbits(0, 0, kWidth - 1, theCoverage.data(), theRow.data());
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(bitAt(theRow, x), x % 2 == 1) << x;
}

TEST(HalftoneScreen, ColourRowsScreenEachColumnAtItsOwnLevel) {
    Ref<HalftoneScreen> theScreen = arrayScreen(1, 1, {128});
    std::vector<uint8_t> theLevels(kWidth), theCoverage(kWidth, 1), theRow(kWidth / 8, 0);
    // The ramp runs from 0 to 255. Column 47 gets 126 and inks, column 48 gets 128 and does not,
    // as ink needs a level below the single threshold.
    for (int x = 0; x < kWidth; ++x) theLevels[size_t(x)] = static_cast<uint8_t>(x * 255 / (kWidth - 1));
    // Column 0 has level 0 and would ink, so its clear bit can only come from the missing
    // coverage.
    theCoverage[0] = 0;
    theScreen->renderlumin(0, 0, kWidth - 1, theLevels.data(), theCoverage.data(), theRow.data());
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(bitAt(theRow, x), x > 0 && theLevels[size_t(x)] < 128) << x;
}

}  // namespace
