/*
 * Checks a scan that shades a patch of sixteen control points from one value at each corner. One
 * test picks a row with sety, reads single pixels with colorAt and compares them with bilinear
 * mixes worked out by hand. The other runs fill through a FillTraverse into an 8-bit page and
 * probes the rows for coverage and gray level. Both get their patches from quadPatch and pass the
 * same one-component evaluator, so the interpolated corner value is itself the gray.
 */
#include "pssrc/shading/ShaPatchScan.h"

#include <gtest/gtest.h>

#include <memory>

#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/PageBuffer8.h"

namespace {

// A patch with straight sides over the quadrilateral p00, p03, p33, p30 and one value a corner.
PatchRecord quadPatch(QPSPnt inP00, QPSPnt inP03, QPSPnt inP33, QPSPnt inP30, std::initializer_list<double> inValues) {
    PatchRecord patch{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // u runs from the p00-p03 side to the p30-p33 side and v along them; i = 1, j = 2
            // gives p03 the weight 2/3 * 2/3 = 4/9.
            const double u = i / 3.0, v = j / 3.0;
            patch.p[4 * i + j] = QPSPnt((1 - u) * (1 - v) * inP00.x + (1 - u) * v * inP03.x + u * (1 - v) * inP30.x + u * v * inP33.x,
                                        (1 - u) * (1 - v) * inP00.y + (1 - u) * v * inP03.y + u * (1 - v) * inP30.y + u * v * inP33.y);
        }
    // The points are passed round the outline, p33 before p30, but the values go in slot order,
    // p30 before p33.
    int slot = 0;
    for (double c : inValues) patch.c[slot++][0] = c;
    return patch;
}

const ShaPatchScan::Evaluator kGrey = [](const double* inValues, double* outComponents) { outComponents[0] = inValues[0]; };

TEST(ShaPatchScan, RowsInterpolateTheCornersBilinearly) {
    // Corner values: slot 0 = p00 (C1), 1 = p03 (C2), 2 = p30 (C3), 3 = p33 (C4).
    const PatchRecord square = quadPatch({0, 0}, {100, 0}, {100, 100}, {0, 100}, {0.0, 1.0, 0.5, 0.25});
    const PatchRecord tilted = quadPatch({50, 0}, {100, 50}, {50, 100}, {0, 50}, {0.0, 1.0, 0.0, 1.0});
    // The quarter row case works out as 0.75 * 0.75 + 0.25 * 0.3125 = 0.640625.
    struct Case {
        const char* name;
        const PatchRecord& patch;
        double origin[2];
        int y, x;
        double expected;
    } cases[] = {
        {"top edge start", square, {0, 0}, 0, 0, 0.0},
        {"top edge end", square, {0, 0}, 0, 100, 1.0},
        {"middle", square, {0, 0}, 50, 50, 0.5 * (0.5 * 0.0 + 0.5 * 1.0) + 0.5 * (0.5 * 0.5 + 0.5 * 0.25)},
        {"quarter row, three quarters across", square, {0, 0}, 25, 75, 0.75 * (0.25 * 0.0 + 0.75 * 1.0) + 0.25 * (0.25 * 0.5 + 0.75 * 0.25)},
        {"origin moves the row and column", square, {10, 20}, 30, 40, 0.5 * (0.5 * 0.0 + 0.5 * 1.0) + 0.5 * (0.5 * 0.5 + 0.5 * 0.25)},
        {"below the patch: the two nearest corners", square, {0, 0}, 150, 100, 0.25},
        {"diamond: the top corner", tilted, {0, 0}, 0, 50, 0.0},
        {"diamond: the middle row's right corner", tilted, {0, 0}, 50, 100, 1.0},
        {"diamond: centre", tilted, {0, 0}, 50, 50, 0.5},
    };
    for (const Case& c : cases) {
        ScanAlClr8 line;
        ShaPatchScan scan(c.patch, 1, kGrey, c.origin, line);
        // sety comes first, because colorAt takes only x and works on the row chosen here.
        EXPECT_EQ(scan.sety(c.y), 1);
        double value;
        scan.colorAt(c.x, &value);
        EXPECT_NEAR(value, c.expected, 1e-9) << c.name;
    }
}

TEST(ShaPatchScan, FillPaintsTheCurvedOutlineInto8BitRows) {
    const int size[2] = {64, 64};
    setDeviceToleranceForPage(size[0], size[1]);
    std::unique_ptr<PageBuffer8> page(static_cast<PageBuffer8*>(makePageBuffer(ClrDef(CS_DeviceGray), size, 8)));
    page->erase(nullptr, nullptr, nullptr);
    // 10..50 both ways, the top side bowed upward to y = 4; values 0 at the left, 1 at the right.
    PatchRecord patch = quadPatch({10, 10}, {50, 10}, {50, 50}, {10, 50}, {0.0, 1.0, 0.0, 1.0});
    // These are the two inner control points of the top side. They weigh 3/4 together at the
    // middle of a cubic, so moving them by 8 lifts it by 6, from 10 to 4.
    patch.p[1].y -= 8, patch.p[2].y -= 8;
    DevClipRect window;
    window.setIdent(size);
    FillTraverse filler(&window);
    const double origin[2] = {0, 0};
    ScanAlClr8 line;
    ShaPatchScan scan(patch, 1, kGrey, origin, line);
    EXPECT_EQ(scan.fill(filler, page.get()), 1);
    // Full coverage is 128. Levels are the value times 255: at x = 48 that is 38 / 40 * 255 = 242.
    struct Probe {
        int x, y;
        int alpha, level;  // level -1: not checked
    } probes[] = {
        {30, 6, 128, -1},   // inside the bow, above the corners' line
        {30, 2, 0, -1},     // above the bow
        {12, 30, 128, 13},  // near the left: 2 / 40 of the way
        {48, 30, 128, 242},
        {30, 30, 128, 128},
        {55, 30, 0, -1},
    };
    for (const Probe& p : probes) {
        const ScanAlClr8* row = page->getclr8(p.y);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->mData[p.x], p.alpha) << p.x << ", " << p.y;
        if (p.level >= 0) {
            EXPECT_NEAR(row->mPlane[0][p.x], p.level, 1) << p.x << ", " << p.y;
        }
    }
    setDeviceTolerance(0);
}

}  // namespace
