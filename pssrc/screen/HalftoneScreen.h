// Halftone screens: each turns 8-bit levels of one colourant (0 = no light, 255 = full light) into
// bits of one 1-bit plane, a set bit being ink. Level 0 sets every bit it covers and 255 clears every
// bit; between them a threshold screen inks a pixel when the level is below the pixel's threshold,
// and the diffusion screen spreads each pixel's error to its neighbours.
//
// Screens are counted: the halftone's slots share them, and a clone shares the threshold cell. A
// screen is used by the thread of its context.
#pragma once

#include <cstdint>
#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RandomGen.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"

class CPSStream;
class PSFunction;
class ScanAlBW;

// Thresholds tiled over the device: row r of band k (rows k x height .. k x height + height - 1)
// starts shift x k columns to the right. A plain array has shift 0.
struct ThresholdCell : RefCounted, PoolObject {
    int32_t width = 0;
    int32_t height = 0;
    int64_t shift = 0;
    std::vector<uint8_t> thresholds;  // row-major; unfilled thresholds are 0

    uint8_t at(int64_t inX, int64_t inY) const;
};

// One row to paint: columns x0..x1 of row y (before the origin is added), written into bits. Levels
// (per column, indexed by column) replace the current level; a coverage row (bytes, or bits most
// significant first) limits the columns written.
struct ScreenRow {
    int32_t y = 0;
    int32_t x0 = 0;
    int32_t x1 = -1;
    uint8_t* bits = nullptr;
    const uint8_t* levels = nullptr;
    const uint8_t* coverBytes = nullptr;
    const uint8_t* coverBits = nullptr;

    bool covered(int inX) const {
        if (coverBytes) return coverBytes[inX] != 0;
        if (coverBits) return (coverBits[inX >> 3] & (0x80 >> (inX & 7))) != 0;
        return true;
    }
};

class HalftoneScreen : public RefCounted, public PoolObject {
public:
    // The largest threshold cell (thresholds) a screen takes.
    static constexpr int64_t kMaxCell = int64_t{1} << 24;

    int halftoneType() const { return mType; }
    void setlevel(int inLevel) { mLevel = inLevel < 0 ? 0 : inLevel > 255 ? 255 : inLevel; }
    int level() const { return mLevel; }
    // Added to every row number, so that the pattern runs on across bands. Set as each paint begins.
    virtual void setorigin(int inY) { mOrigin = inY; }

    // Columns x0..x1 of row y at the current level.
    void renderpair(int inY, int inX0, int inX1, uint8_t* ioBits);
    // The columns of the row's range whose coverage bit is set, at the current level.
    void renderbwal(const ScanAlBW& inCoverage, uint8_t* ioBits);
    // The columns first..last whose coverage byte is not 0, at the current level.
    void renderbits(int inY, int inFirst, int inLast, const uint8_t* inCoverage, uint8_t* ioBits);
    // The columns first..last whose coverage byte is not 0, each at its own level.
    void renderlumin(int inY, int inFirst, int inLast, const uint8_t* inLevels, const uint8_t* inCoverage,
                     uint8_t* ioBits);

    // A new screen with the same fields (a threshold screen shares its cell).
    virtual Ref<HalftoneScreen> clone() const = 0;

protected:
    explicit HalftoneScreen(int inType) : mType(inType) {}
    virtual void paint(const ScreenRow& inRow, bool inOwnLevels) = 0;

    int mType;
    int mLevel = 0;
    int32_t mOrigin = 0;
};

// A threshold cell walked in device space: straight for arrays from dictionaries, through the screen
// matrix (device to cell, 16 fraction bits) for rotated spot screens.
class HalftoneTA : public HalftoneScreen {
public:
    // A width x height cell from a data source: one byte per threshold, or for HalftoneType 16 the
    // high byte of each pair. A source that ends early leaves the rest 0; limitcheck for a cell
    // larger than kMaxCell, rangecheck for an empty one (outError).
    HalftoneTA(int inWidth, int inHeight, CPSStream* inSource, int inType, PSError& outError);
    // The same from bytes (a string): as many as are there, never more than the cell.
    HalftoneTA(int inWidth, int inHeight, const uint8_t* inBytes, size_t inCount, int inType, PSError& outError);

    Ref<HalftoneScreen> clone() const override;
    const ThresholdCell* cell() const { return mCell.get(); }

protected:
    explicit HalftoneTA(int inType) : HalftoneScreen(inType) {}
    void paint(const ScreenRow& inRow, bool inOwnLevels) override;

    Ref<ThresholdCell> mCell;
    bool mRotated = false;
    double mMatrix[4] = {1, 0, 0, 1};  // device (x, y) to cell (x a + y c, x b + y d)
};

// Two rectangles of thresholds, the second (width2 x height2) under the first (width x height),
// repeating by (width2, height) and (width, -height2): built into one cell of width area / g and
// height g (g the greatest common divisor of the heights), shifted per band.
class HalftoneTA2 : public HalftoneTA {
public:
    HalftoneTA2(int inWidth, int inHeight, int inWidth2, int inHeight2, CPSStream* inSource, int inType,
                PSError& outError);
    HalftoneTA2(int inWidth, int inHeight, int inWidth2, int inHeight2, const uint8_t* inBytes, size_t inCount,
                int inType, PSError& outError);

private:
    // The two rectangles' thresholds (rows counted from the top) into the shifted cell.
    PSError arrange(int inWidth, int inHeight, int inWidth2, int inHeight2, const std::vector<uint8_t>& inData);
};

// A spot screen: frequency (lines per inch), angle (degrees) and spot function, its cell built at
// once for a device resolution, so that a spot procedure fails in the operator that sets it.
class HalftoneSpot : public HalftoneTA {
public:
    // The largest spot cell side in pixels.
    static constexpr int kMaxSide = 1024;

    HalftoneSpot(double inFrequency, double inAngle);

    // The thresholds from the function over the cell: f = cell size rounded (at least 1), the side
    // doubled to at least 12; each sample moved by up to half a sample at random, the thresholds
    // 1 + rank x 255 / samples by the rank of the values (the highest first). limitcheck for a cell
    // over kMaxSide, rangecheck for a frequency without a cell, the function's failure as typecheck
    // (a procedure's own error goes up through the interpreter).
    PSError build(PSFunction& ioFunction, double inXRes, double inYRes);

    Ref<HalftoneScreen> clone() const override;
    double frequency() const { return mFrequency; }
    double angle() const { return mAngle; }
    // The frequency and angle the cell gives on the device.
    double actualFrequency() const { return mActualFrequency; }

private:
    double mFrequency;
    double mAngle;
    double mActualFrequency = 0;
};

// The 16 x 16 ordered-dither cell of 256 distinct thresholds.
class HalftoneBayer16 : public HalftoneTA {
public:
    HalftoneBayer16();
    Ref<HalftoneScreen> clone() const override;
};

// Error diffusion: each pixel's level plus the error it received is inked below 128, and what it
// missed by passes on, a random share (1/1 .. 1/8) to the pixel below and the rest to the right. A
// row following the paint's previous row starts from the shares put aside for it; a change of level
// clears the errors. Each paint and each page row that is a multiple of kStripRows starts afresh: the
// random shares restart from the row number and the row takes the errors its own levels leave after
// kWarmRows rows diffused unwritten. A row's bits then follow from the paint's rows since the last
// such row alone, whichever band they are rendered in: bands start on those rows.
class HalftoneDiffuse : public HalftoneScreen {
public:
    static constexpr int kStripRows = 4;
    // Rows diffused unwritten before a fresh row.
    static constexpr int kWarmRows = 4;

    HalftoneDiffuse() : HalftoneScreen(100) {}
    Ref<HalftoneScreen> clone() const override;
    void setorigin(int inY) override;

protected:
    void paint(const ScreenRow& inRow, bool inOwnLevels) override;

private:
    // Makes the error rows hold column inX1 + 1.
    void reserve(int32_t inX1);
    // Moves to row inRow; true when it starts afresh.
    bool startRow(int64_t inRow);
    // The shares put aside become the next row's errors.
    void nextRow();
    // One pass over the row's columns, putting shares aside for the row below; bits written when inWrite.
    void diffuse(const ScreenRow& inRow, bool inOwnLevels, bool inWrite);

    int mLastLevel = -1;
    int64_t mLastRow = -1;
    std::vector<int32_t> mErrors;  // the current row
    std::vector<int32_t> mBelow;   // the shares put aside for the next row
    RandomGen mRandom;
};
