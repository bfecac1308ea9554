// The tiling walk: cells copied under coverage match a brute-force lay of every cell of the lattice
// (later cells over earlier ones, rows of the lattice first), for lattices stepping by whole pixels,
// with gaps, overlapping, negative, rotated, skewed and fractional; coverage scales the cell's alpha;
// an uncoloured cell paints its shape in the renderer's colour.
#include "pssrc/pattern/PatternExec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

constexpr int kWidth = 40, kHeight = 30;

struct Lattice {
    const char* name;
    int origin[2];
    double stepX[2], stepY[2];
    int cellWidth, cellHeight;
};

const Lattice kLattices[] = {
    {"whole steps", {3, 2}, {10, 0}, {0, -8}, 10, 8},
    {"gaps", {-2, 4}, {13, 0}, {0, 11}, 7, 5},
    {"overlapping", {1, 1}, {6, 0}, {0, 5}, 10, 9},
    {"negative", {5, -3}, {-9, 0}, {0, -7}, 9, 7},
    {"rotated", {-4, 1}, {8.66, 5}, {-5, 8.66}, 12, 12},
    {"skewed", {0, 0}, {10, 0}, {3.3, 9}, 10, 9},
    {"fractional", {2, 2}, {10.4, 0}, {0, 7.6}, 9, 7},
};

// Cell pixel (x, y) has gray value 1 + (x + 3y) % 250 and full alpha, but for a hole at its centre.
PatternCell makeCell(const Lattice& inLattice) {
    PatternCell theCell;
    theCell.def = ClrDef(CS_DeviceGray);
    theCell.width = inLattice.cellWidth;
    theCell.height = inLattice.cellHeight;
    const size_t thePixels = size_t(theCell.width) * size_t(theCell.height);
    theCell.alpha.assign(thePixels, 128);
    theCell.planes.resize(thePixels);
    for (int y = 0; y < theCell.height; ++y)
        for (int x = 0; x < theCell.width; ++x) theCell.planes[size_t(y * theCell.width + x)] = uint8_t(1 + (x + 3 * y) % 250);
    theCell.alpha[size_t(theCell.height / 2 * theCell.width + theCell.width / 2)] = 0;
    theCell.origin[0] = inLattice.origin[0];
    theCell.origin[1] = inLattice.origin[1];
    for (int k = 0; k < 2; ++k) {
        theCell.stepX[k] = inLattice.stepX[k];
        theCell.stepY[k] = inLattice.stepY[k];
    }
    return theCell;
}

// Every cell of a wide range of the lattice laid on a white page, in the walk's order.
std::vector<int> bruteForce(const Lattice& inLattice, const PatternCell& inCell) {
    std::vector<int> thePage(size_t(kWidth * kHeight), 255);
    for (int j = -60; j <= 60; ++j) {
        for (int i = -60; i <= 60; ++i) {
            const double vx = i * inLattice.stepX[0] + j * inLattice.stepY[0];
            const double vy = i * inLattice.stepX[1] + j * inLattice.stepY[1];
            const int tx = inLattice.origin[0] + int(std::floor(vx + 1e-3));
            const int ty = inLattice.origin[1] + int(std::floor(vy + 1e-3));
            for (int cy = 0; cy < inCell.height; ++cy) {
                for (int cx = 0; cx < inCell.width; ++cx) {
                    const int x = tx + cx, y = ty + cy;
                    const size_t c = size_t(cy * inCell.width + cx);
                    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || inCell.alpha[c] == 0) continue;
                    thePage[size_t(y * kWidth + x)] = inCell.planes[c];
                }
            }
        }
    }
    return thePage;
}

std::unique_ptr<PageBuffer8> grayPage() {
    const int theSize[2] = {kWidth, kHeight};
    std::unique_ptr<PageBuffer8> thePage(static_cast<PageBuffer8*>(makePageBuffer(ClrDef(CS_DeviceGray), theSize, 8)));
    thePage->erase(nullptr, nullptr, nullptr);
    return thePage;
}

// The page's spans, whole rows, in batches of a few rows.
void paintRows(PaintSource& ioSource, RenProc* inNext) {
    SpanBatch theBatch;
    for (int y = 0; y < kHeight; ++y) {
        theBatch.spans[theBatch.count++] = {y, kSpanBetweenCrossings, 0.0, double(kWidth - 1)};
        if (theBatch.count == 4) {
            ioSource.renderspans(&theBatch, inNext);
            theBatch.count = 0;
        }
    }
    if (theBatch.count > 0) ioSource.renderspans(&theBatch, inNext);
}

TEST(PatternExec, WalkLaysEveryCellOfTheLattice) {
    for (const Lattice& theLattice : kLattices) {
        SCOPED_TRACE(theLattice.name);
        PatternCell theCell = makeCell(theLattice);
        const std::vector<int> theExpected = bruteForce(theLattice, theCell);
        auto thePattern = makeRef<PatternExec>(std::move(theCell), 1);
        thePattern->setmatrix(QPSMatrix(MATINIT_Ident));
        auto thePage = grayPage();
        paintRows(*thePattern, thePage.get());
        int theWrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) theWrong += thePage->plane(0)[y * kWidth + x] != theExpected[size_t(y * kWidth + x)];
        EXPECT_EQ(theWrong, 0);
    }
}

TEST(PatternExec, RasterMovedAlongShiftsTheLattice) {
    const Lattice& theLattice = kLattices[0];
    PatternCell theCell = makeCell(theLattice);
    Lattice theMoved = theLattice;
    theMoved.origin[0] += 4;
    theMoved.origin[1] -= 3;
    const std::vector<int> theExpected = bruteForce(theMoved, theCell);
    auto thePattern = makeRef<PatternExec>(std::move(theCell), 1);
    QPSMatrix theRaster(MATINIT_Ident);
    const double theOffset[2] = {4, -3};
    theRaster.addOffset(theOffset);
    thePattern->setmatrix(theRaster);
    auto thePage = grayPage();
    paintRows(*thePattern, thePage.get());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(thePage->plane(0)[y * kWidth + x], theExpected[size_t(y * kWidth + x)]) << x << "," << y;
}

TEST(PatternExec, CoverageScalesTheCellAndUncolouredCellsPaintTheirShape) {
    PatternCell theCell = makeCell(kLattices[0]);
    auto thePattern = makeRef<PatternExec>(std::move(theCell), 2);
    thePattern->setmatrix(QPSMatrix(MATINIT_Ident));
    auto thePage = grayPage();
    ClrComp theBlack;
    theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    const double theZero = 0;
    theBlack.setcomp(&theZero);
    thePage->setcolor(&theBlack);
    // Half coverage over row 5, columns 10..19.
    ScanAl8 theRow(kWidth);
    theRow.manageMem();
    for (int x = 0; x < kWidth; ++x) theRow.mData[x] = x >= 10 && x <= 19 ? 64 : 0;
    theRow.setcover(10, 19, 5);
    thePattern->renderalpha(&theRow, thePage.get());
    const uint8_t* theGray = thePage->plane(0);
    const uint8_t* theAlpha = thePage->alphaPlane();
    for (int x = 0; x < kWidth; ++x) {
        SCOPED_TRACE(x);
        if (x < 10 || x > 19) {
            EXPECT_EQ(theGray[5 * kWidth + x], 255);
            continue;
        }
        // The hole of the cell whose origin is (3, 2) lies at (8, 6): none on row 5.
        EXPECT_NEAR(theGray[5 * kWidth + x], 128, 2);  // black at half coverage over white
        EXPECT_NEAR(theAlpha[5 * kWidth + x], 64, 1);
    }
    EXPECT_EQ(theGray[4 * kWidth + 12], 255);
}

TEST(PatternExec, EmptyOrFlatLatticePaintsNothing) {
    Lattice theFlat = kLattices[0];
    theFlat.stepY[0] = 20;  // parallel to stepX: no lattice
    theFlat.stepY[1] = 0;
    auto thePattern = makeRef<PatternExec>(makeCell(theFlat), 1);
    thePattern->setmatrix(QPSMatrix(MATINIT_Ident));
    auto thePage = grayPage();
    paintRows(*thePattern, thePage.get());
    for (int i = 0; i < kWidth * kHeight; ++i) ASSERT_EQ(thePage->plane(0)[i], 255);
}

}  // namespace
