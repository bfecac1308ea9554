// The path against path test of the insideness operators: whether two filled areas overlap.
#include <gtest/gtest.h>

#include <vector>

#include "pssrc/geom/PSPath.h"
#include "pssrc/paint/PathOverlap.h"

namespace {

using Polygon = std::vector<QPSPnt>;

void addPolygon(PSPath& ioPath, const Polygon& inPoints) {
    ioPath.moveto(inPoints[0]);
    for (size_t i = 1; i < inPoints.size(); ++i) ioPath.lineto(inPoints[i]);
    ioPath.closepath();
}

Polygon box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// An L and a square in its notch share a bounding box but no area; a square over one arm overlaps.
TEST(PathOverlap, PathsOverlapOnlyWhereTheirAreasMeet) {
    PSPath theL(nullptr);
    addPolygon(theL, {{0, 0}, {10, 0}, {10, 3}, {3, 3}, {3, 10}, {0, 10}});
    PSPath theNotch(nullptr), theArm(nullptr);
    addPolygon(theNotch, box(5, 5, 9, 9));
    addPolygon(theArm, box(6, 1, 9, 6));
    EXPECT_EQ(pathsOverlap(*theL.root, *theNotch.root, SubPath::kWinding, 0.5), 0);
    EXPECT_EQ(pathsOverlap(*theL.root, *theArm.root, SubPath::kWinding, 0.5), 1);
}

TEST(PathOverlap, EitherWayRoundAndByEitherRule) {
    PSPath theL(nullptr);
    addPolygon(theL, {{10, 10.5}, {30, 10.5}, {30, 60.5}, {80, 60.5}, {80, 80.5}, {10, 80.5}});
    struct Case {
        const char* name;
        Polygon other;
        int overlaps;
    };
    const Case theCases[] = {
        {"a square in the notch", box(40, 20.5, 70, 50.5), 0},
        {"a square over an arm", box(20, 40.5, 50, 70.5), 1},
        {"a square wholly inside", box(12, 65, 20, 75), 1},
        {"a square sharing only the L's right edge", box(80, 62, 95, 75), 0},
        {"a square far away", box(200, 200, 300, 300), 0},
        {"a square a thousandth of the box over the L", box(79.9, 62, 95, 75), 1},
    };
    for (const Case& c : theCases) {
        PSPath theOther(nullptr);
        addPolygon(theOther, c.other);
        for (const int theRule : {0, SubPath::kWinding}) {
            EXPECT_EQ(pathsOverlap(*theL.root, *theOther.root, theRule, 0.2), c.overlaps) << c.name << " rule " << theRule;
            EXPECT_EQ(pathsOverlap(*theOther.root, *theL.root, theRule, 0.2), c.overlaps) << c.name << " rule " << theRule;
        }
    }
}

}  // namespace
