// Runs of equal columns in the rows a compositor reads: a column whose inputs all equal the column
// before's gets that column's results, its results being a function of those inputs alone. Painted
// rows come as runs of one colour over runs of one backdrop, so most columns are found this way, with
// a comparison per input plane that runs on whole vectors instead of the arithmetic per column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ColumnRuns {
public:
    // Columns inX0..inX1 marked equal to the column before, inX0 not.
    uint8_t* begin(int inX0, int inX1) {
        if (mSame.size() <= size_t(inX1)) mSame.resize(size_t(inX1) + 1);
        uint8_t* theSame = mSame.data();
        for (int x = inX0 + 1; x <= inX1; ++x) theSame[x] = 1;
        theSame[inX0] = 0;
        return theSame;
    }
    // Unmarks the columns where the plane differs from the column before (doubles by their bits).
    static void clearChanges(uint8_t* __restrict ioSame, const uint16_t* __restrict inPlane, int inX0, int inX1) {
        for (int x = inX0 + 1; x <= inX1; ++x) ioSame[x] &= inPlane[x] == inPlane[x - 1];
    }
    static void clearChanges(uint8_t* __restrict ioSame, const double* __restrict inPlane, int inX0, int inX1) {
        using Bits = uint64_t __attribute__((may_alias));
        const Bits* __restrict theBits = reinterpret_cast<const Bits*>(inPlane);
        for (int x = inX0 + 1; x <= inX1; ++x) ioSame[x] &= theBits[x] == theBits[x - 1];
    }
    // The end (one past) of the run of marked columns from inX.
    static int runEnd(const uint8_t* inSame, int inX, int inX1) {
        int theEnd = inX + 1;
        while (theEnd <= inX1 && inSame[theEnd]) ++theEnd;
        return theEnd;
    }

private:
    std::vector<uint8_t> mSame;
};
