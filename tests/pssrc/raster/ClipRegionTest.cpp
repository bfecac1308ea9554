// Clip regions: whole pixels sampled as the filler samples them (a fill clipped to its own path
// paints what it paints unclipped, aliased and anti-aliased), geometry outside the window folded onto its
// border, the two fill rules, intersections (overlap tests), the outline of a region and of a clip
// path list.
#include <gtest/gtest.h>

#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/raster/ClipPathList.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/FillTraverse.h"
#include "tests/pssrc/support/RasterRender.h"
#include "tests/pssrc/support/RecordingTraverse.h"
#include "tests/pssrc/support/StrokeSheet.h"

namespace {

class ClipRegionTest : public ::testing::Test {
protected:
    ClipRegionTest() {
        const int theSize[2] = {100, 100};
        window.setIdent(theSize);
        setDeviceToleranceForPage(100, 100);
    }
    ~ClipRegionTest() override { setDeviceTolerance(0); }

    // A path of closed polygons.
    static std::unique_ptr<PSPath> polygons(const std::vector<std::vector<QPSPnt>>& inPolys) {
        auto thePath = std::make_unique<PSPath>(nullptr);
        for (const auto& thePoly : inPolys) {
            thePath->moveto(thePoly[0]);
            for (size_t i = 1; i < thePoly.size(); ++i) thePath->lineto(thePoly[i]);
            thePath->closepath();
        }
        return thePath;
    }
    static std::vector<QPSPnt> box(double x0, double y0, double x1, double y1, bool inReversed = false) {
        if (inReversed) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    }
    std::vector<double> row(const ClipRegion& inRegion, int inY) {
        std::vector<double> theX;
        inRegion.rowIntervals(inY, theX);
        return theX;
    }
    std::vector<int> columns(const ClipRegion& inRegion, int inY) {
        std::vector<int> theColumns;
        inRegion.pixelColumns(inY, theColumns);
        return theColumns;
    }

    DevClipRect window;
};

TEST_F(ClipRegionTest, RowsAreSampledAsTheFillerSamplesThem) {
    // The filler paints rows 5 to 9: 6 to 9 sampled on y = row, 5 from the top edge, which crosses
    // no sample row.
    auto thePath = polygons({box(10.2, 5.5, 20.7, 9.5)});
    const ClipRegion theRegion(*thePath->root, &window, false, 0.2);
    EXPECT_TRUE(theRegion.nonEmpty());
    EXPECT_TRUE(row(theRegion, 4).empty());
    for (int y = 5; y <= 9; ++y) {
        const auto theX = row(theRegion, y);
        ASSERT_EQ(theX.size(), 2u) << y;
        EXPECT_DOUBLE_EQ(theX[0], 10.2);
        EXPECT_DOUBLE_EQ(theX[1], 20.7);
        EXPECT_EQ(columns(theRegion, y), (std::vector<int>{10, 20})) << y;
    }
    EXPECT_TRUE(row(theRegion, 10).empty());
}

TEST_F(ClipRegionTest, GeometryLeftOfTheWindowRunsAlongItsBorder) {
    auto thePath = polygons({{{-50, 10.5}, {30, 10.5}, {30, 20.5}, {-40, 20.5}}});
    const ClipRegion theRegion(*thePath->root, &window, false, 0.2);
    const auto theX = row(theRegion, 15);
    ASSERT_EQ(theX.size(), 2u);
    EXPECT_DOUBLE_EQ(theX[0], window.x0);
    EXPECT_DOUBLE_EQ(theX[1], 30);
}

TEST_F(ClipRegionTest, TheRuleDecidesWhetherANestedSquareIsAHole) {
    auto thePath = polygons({box(10, 10.5, 90, 90.5), box(30, 30.5, 70, 70.5)});
    const ClipRegion theWinding(*thePath->root, &window, false, 0.2);
    const ClipRegion theEvenOdd(*thePath->root, &window, true, 0.2);
    EXPECT_EQ(row(theWinding, 50), (std::vector<double>{10, 90}));
    EXPECT_EQ(row(theEvenOdd, 50), (std::vector<double>{10, 30, 70, 90}));
}

TEST_F(ClipRegionTest, CrossingEdgesAreUntangled) {
    // A bow tie: its edges cross inside one band.
    auto thePath = polygons({{{10, 10.5}, {90, 80.5}, {90, 10.5}, {10, 80.5}}});
    const ClipRegion theRegion(*thePath->root, &window, false, 0.2);
    for (int y = 11; y <= 80; ++y) {
        const auto theX = row(theRegion, y);
        ASSERT_FALSE(theX.empty()) << y;
        for (size_t i = 1; i < theX.size(); ++i) EXPECT_LE(theX[i - 1], theX[i]) << y;
    }
}

TEST_F(ClipRegionTest, IntersectionsTellWhetherPathsOverlap) {
    // An L and a square in its notch: their boxes overlap, their areas do not.
    auto theL = polygons({{{10, 10.5}, {30, 10.5}, {30, 60.5}, {80, 60.5}, {80, 80.5}, {10, 80.5}}});
    auto theNotch = polygons({box(40, 20.5, 70, 50.5)});
    auto theArm = polygons({box(20, 40.5, 50, 70.5)});
    const ClipRegion theRegion(*theL->root, &window, false, 0.2);
    EXPECT_FALSE(ClipRegion(*theNotch->root, &window, false, 0.2, &theRegion).nonEmpty());
    EXPECT_TRUE(ClipRegion(*theArm->root, &window, false, 0.2, &theRegion).nonEmpty());
}

TEST_F(ClipRegionTest, OutlinesOfEmptyAndOfFilledRegions) {
    PSPath theEmptyOutline(nullptr);
    auto theNothing = polygons({box(10, 110.5, 30, 120.5)});
    ClipRegion(*theNothing->root, &window, false, 0.2).toPath(theEmptyOutline, QPSMatrix(MATINIT_Ident));
    RecordingTraverse theOut;
    SubPath::traversePath(*theEmptyOutline.root, &theOut, 0);
    EXPECT_EQ(theOut.calls, (std::vector<std::string>{"start 0", "mto 0 0 1", "lto 0.5 0", "lto 0 0", "lto 0 0", "finish"}));

    // The outline of a region fills to the same region.
    auto theStar = polygons({{{50, 5.3}, {78.2, 92.1}, {4.3, 38.4}, {95.7, 38.4}, {21.8, 92.1}}});
    const ClipRegion theRegion(*theStar->root, &window, false, 0.2);
    PSPath theOutline(nullptr);
    theRegion.toPath(theOutline, QPSMatrix(MATINIT_Ident));
    const ClipRegion theRefilled(*theOutline.root, &window, false, 0.2);
    for (int y = 0; y < 100; ++y) EXPECT_EQ(columns(theRegion, y), columns(theRefilled, y)) << y;
}

// Each connected part of a region is one outline traced around its trapezoids, holes and forks
// included, and the outline fills to the region under either rule.
TEST_F(ClipRegionTest, OutlinesAreTracedOnePerConnectedPart) {
    struct Case {
        const char* name;
        std::vector<std::vector<QPSPnt>> polys;
        bool evenOdd;
        int outlines;
    };
    const std::vector<QPSPnt> theU = {{10.5, 10.5}, {30.5, 10.5}, {30.5, 60.5}, {70.5, 60.5}, {70.5, 10.5},
                                      {90.5, 10.5}, {90.5, 80.5}, {10.5, 80.5}};
    const Case theCases[] = {
        {"square with a square hole", {box(10.5, 10.5, 90.5, 90.5), box(30.5, 30.5, 70.5, 70.5)}, true, 1},
        {"two disjoint squares", {box(10.5, 10.5, 30.5, 30.5), box(50.5, 50.5, 70.5, 70.5)}, false, 2},
        {"a U: two arms joining below", {theU}, false, 1},
        {"an upturned U: one top forking into two legs",
         {{{10.5, 90.5}, {30.5, 90.5}, {30.5, 40.5}, {70.5, 40.5}, {70.5, 90.5}, {90.5, 90.5}, {90.5, 20.5}, {10.5, 20.5}}},
         false, 1},
        {"squares side by side in the same rows", {box(10.5, 10.5, 30.5, 50.5), box(40.5, 20.5, 60.5, 40.5)}, false, 2},
    };
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.name);
        auto thePath = polygons(c.polys);
        const ClipRegion theRegion(*thePath->root, &window, c.evenOdd, 0.2);
        PSPath theOutline(nullptr);
        theRegion.toPath(theOutline, QPSMatrix(MATINIT_Ident));
        int theOutlines = 0;
        for (ListElem* e = theOutline.root->elems.head; e; e = e->next) {
            theOutlines += static_cast<SubPath*>(e)->elems.count > 1;  // closepath leaves a lone point
        }
        EXPECT_EQ(theOutlines, c.outlines);
        for (const bool theEvenOdd : {false, true}) {
            const ClipRegion theRefilled(*theOutline.root, &window, theEvenOdd, 0.2);
            for (int y = 0; y < 100; ++y) {
                EXPECT_EQ(columns(theRegion, y), columns(theRefilled, y)) << y << (theEvenOdd ? " even-odd" : " winding");
            }
        }
    }
}

TEST_F(ClipRegionTest, AClipPathListIntersectsItsEntries) {
    ClipPathList theList(&window);
    PSPath theOutline(nullptr);
    EXPECT_EQ(theList.intersect(theOutline, QPSMatrix(MATINIT_Ident)), 0);
    EXPECT_EQ(theOutline.root->elems.count, 0);
    auto a = polygons({box(10, 10.5, 60, 60.5)});
    auto b = polygons({box(40, 30.5, 90, 90.5, true)});
    theList.add(new CPoly(*a->root, nullptr), false, 0.2);
    theList.add(new CPoly(*b->root, nullptr), true, 0.2);
    const auto theRegion = theList.region();
    EXPECT_TRUE(row(*theRegion, 20).empty());
    EXPECT_EQ(row(*theRegion, 45), (std::vector<double>{40, 60}));
    EXPECT_TRUE(row(*theRegion, 70).empty());
    const std::unique_ptr<ClipNode> theCopy = theList.clone();
    EXPECT_EQ(static_cast<ClipPathList&>(*theCopy).region()->bands().size(), theRegion->bands().size());
    EXPECT_EQ(theList.intersect(theOutline, QPSMatrix(MATINIT_Ident)), 1);
}

// A list keeps its polygons: one that another holder keeps outlives the list, and the last drop frees
// it (the sanitizer sees a leak or a double free otherwise).
TEST_F(ClipRegionTest, AClipPathListKeepsItsPolygons) {
    auto a = polygons({box(10, 10.5, 60, 60.5)});
    const auto theShared = makeRef<CPoly>(*a->root, nullptr);
    {
        ClipPathList theList(&window);
        theList.add(theShared.get(), false, 0.2);
        theList.add(new CPoly(*a->root, nullptr), true, 0.2);
        EXPECT_EQ(theShared->holders(), 2);
        const std::unique_ptr<ClipNode> theCopy = theList.clone();
        EXPECT_EQ(theShared->holders(), 2);  // a copy copies the polygons
    }
    EXPECT_EQ(theShared->holders(), 1);
    EXPECT_EQ(theShared->count, 4);
}

// A region keeps the whole pixels the aliased filler paints for its path: an aliased fill clipped to
// its own path paints what it paints unclipped, and a page filled through the region paints those
// pixels, aliased or anti-aliased. An anti-aliased fill through it keeps its smoothing on the kept
// pixels; where the filler's rows paint every partly covered pixel (flat edges) it keeps them all.
// The region's outline fills to its pixels.
TEST(ClipRegionFill, AClipKeepsExactlyThePixelsItsPathFills) {
    using namespace rastertest;
    auto theRect = [](double x0, double y0, double x1, double y1) {
        return std::vector<PathOp>{move(x0, y0), line(x1, y0), line(x1, y1), line(x0, y1), close()};
    };
    auto theCircle = [](double cx, double cy, double r) {
        const double k = 0.5523 * r;
        return std::vector<PathOp>{move(cx + r, cy),
                                   curve(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
                                   curve(cx - k, cy + r, cx - r, cy + k, cx - r, cy),
                                   curve(cx - r, cy - k, cx - k, cy - r, cx, cy - r),
                                   curve(cx + k, cy - r, cx + r, cy - k, cx + r, cy),
                                   close()};
    };
    const struct {
        Shape shape;
        bool keepsAllSmoothed;  // the anti-aliased fill's pixels all lie in the region
    } kShapes[] = {
        {{"rectangle on whole pixels", false, theRect(10, 20, 30, 50)}, true},
        {{"rectangle on half pixels", false, theRect(10.5, 20.5, 30.5, 50.5)}, true},
        {{"rectangle off the grid", false, theRect(10.3, 20.7, 31.2, 49.45)}, true},
        {{"turned square", false, {move(40, 10), line(60.3, 25.2), line(45.1, 45.5), line(24.8, 30.3), close()}}, false},
        {{"circle", false, theCircle(40.3, 40.6, 17.2)}, false},
        {{"two squares, one a hole under even-odd", true, [&] {
              auto theOps = theRect(5.5, 5.25, 58.5, 58.75);
              for (const PathOp& o : theRect(20, 20.5, 40.5, 40)) theOps.push_back(o);
              return theOps;
          }()},
         true},
    };
    const Shape thePage{"page", false, theRect(-5, -5, 70, 70)};
    constexpr int kSize = 64;
    auto thePaint = [](const Shape& inShape) { return [&inShape](FillTraverse& f) { inShape.walk(f); }; };
    for (const auto& theCase : kShapes) {
        const Shape& theShape = theCase.shape;  // named, not bound: clang before 16 lets no lambda capture a binding
        const bool theKeepsAll = theCase.keepsAllSmoothed;
        auto theClip = [&](const DevClipRect& inWindow) {
            PSPath thePath(nullptr);
            StrokeCase{theShape.name, theShape.ops, {}}.build(thePath);
            return std::make_unique<ClipRegion>(*thePath.root, &inWindow, theShape.evenOdd, 0.01);
        };
        const GrayPage theFill = renderOurs(thePaint(theShape), kSize, kSize, Smoothing::Aliased);
        const GrayPage theRegion = renderOurs(thePaint(thePage), kSize, kSize, Smoothing::Aliased, theClip);
        // Its outline (clippath) fills to the same pixels, under either rule.
        for (const bool theEvenOdd : {false, true}) {
            const GrayPage theOutlineFill = renderOurs(
                [&](FillTraverse& f) {
                    DevClipRect theWindow;
                    const int theSize[2] = {kSize, kSize};
                    theWindow.setIdent(theSize);
                    PSPath theOutline(nullptr);
                    theClip(theWindow)->toPath(theOutline, QPSMatrix(MATINIT_Ident));
                    f.setpolybit(1, theEvenOdd);
                    SubPath::traversePath(*theOutline.root, &f, theEvenOdd ? 1 : 0);
                },
                kSize, kSize, Smoothing::Aliased);
            EXPECT_EQ(countDifferent(theRegion, theOutlineFill), 0) << theShape.name << (theEvenOdd ? " eofill" : " fill");
        }
        // The region follows curves through chords within its flatness, the filler exactly: a page
        // through a circle's region may differ from the circle in a few edge pixels.
        const int thePageSlack = theShape.name == "circle" ? 12 : 0;
        for (const Smoothing theSmoothing : {Smoothing::Aliased, Smoothing::AntiAliased}) {
            SCOPED_TRACE(theShape.name + (theSmoothing == Smoothing::Aliased ? ", aliased" : ", anti-aliased"));
            const GrayPage thePlain = renderOurs(thePaint(theShape), kSize, kSize, theSmoothing);
            const GrayPage theClipped = renderOurs(thePaint(theShape), kSize, kSize, theSmoothing, theClip);
            const GrayPage thePageClipped = renderOurs(thePaint(thePage), kSize, kSize, theSmoothing, theClip);
            EXPECT_LE(countDifferent(theFill, thePageClipped), thePageSlack);
            // The plain fill on the region's pixels, white elsewhere.
            GrayPage theKept = thePlain;
            for (size_t i = 0; i < theKept.pixels.size(); ++i) {
                if (theRegion.pixels[i] == 255) theKept.pixels[i] = 255;
            }
            EXPECT_EQ(countDifferent(theKept, theClipped), 0);
            if (theKeepsAll) {
                EXPECT_EQ(countDifferent(thePlain, theClipped), 0);
            }
        }
    }
}

}  // namespace
