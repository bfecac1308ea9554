// Clip path lists beside Ghostscript: fills and strokes painted through one, two and three clip paths
// (both rules), disjoint clips and a clip list thousands deep, aliased and anti-aliased, with the
// tolerances of the fill comparison. Ghostscript clips whole device pixels also when it smooths
// paths, as we do, so an anti-aliased page differs from its page by whole pixels along clip edges:
// there the count of pixels that differ by more than half the range stands in for the PSNR.
#include <gtest/gtest.h>

#include <sstream>

#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/raster/ClipPathList.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/FillTraverse.h"
#include "tests/pssrc/support/RasterRender.h"
#include "tests/pssrc/support/StrokeSheet.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rastertest;

// Differing pixels allowed per pixel of outline; kCornerAllowance comes on top, so an outline of
// 400 px allows 412.
constexpr double kEdgePixelsPerUnit = 1.0;
constexpr int kCornerAllowance = 12;

// One page described twice: paint drives our filler and paintPs is the same drawing for
// Ghostscript. The two must stay in step, since a difference in geometry would count as differing
// pixels.
struct ClipCase {
    std::string name;
    std::vector<Shape> clips;  // intersected in order; evenOdd selects eoclip
    std::function<void(FillTraverse&)> paint;
    std::string paintPs;
    // Summed length in pixels of the clips' and the paint's edges; it sets how many pixels may
    // differ.
    double outline;
};

std::vector<PathOp> rect(double x0, double y0, double x1, double y1) {
    return {{PathOp::Move, {x0, y0}}, {PathOp::Line, {x1, y0}}, {PathOp::Line, {x1, y1}}, {PathOp::Line, {x0, y1}},
            {PathOp::Close, {}}};
}

std::vector<ClipCase> clipCases() {
    const std::vector<Shape> s = sheetShapes();
    // A name that matches no shape yields the sheet's first one, so the names used below must be
    // spelled as in sheetShapes().
    auto theShape = [&](const std::string& inName) {
        for (const Shape& x : s) {
            if (x.name == inName) return x;
        }
        return s[0];
    };
    // Makes both forms of a fill from one Shape. The closure copies the shape because it is stored
    // in the case and runs long after inShape is gone.
    auto theFill = [](const Shape& inShape) {
        std::ostringstream ps;
        // Seventeen digits carry a double through text unchanged, so Ghostscript reads the same
        // coordinates we fill.
        ps.precision(17);
        writePath(ps, inShape.ops);
        ps << (inShape.evenOdd ? "eofill\n" : "fill\n");
        return std::pair{std::function<void(FillTraverse&)>([inShape](FillTraverse& f) { inShape.walk(f); }), ps.str()};
    };
    // Reaches 10 units past each side of the canvas, so its own edges are never seen and only clip
    // edges can differ.
    const Shape thePage{"page", false, rect(-10, -10, kCanvas + 10, kCanvas + 10)};
    const Shape theDisc = theShape("circle");
    std::vector<ClipCase> theCases;
    auto theAdd = [&](const std::string& inName, std::vector<Shape> inClips, const Shape& inFill) {
        auto [thePaint, thePs] = theFill(inFill);
        // Edge pixels may differ along the fill and along each clip, so the perimeters of both add
        // up.
        double theOutline = inFill.perimeter();
        for (const Shape& c : inClips) theOutline += c.perimeter();
        theCases.push_back({inName, std::move(inClips), thePaint, thePs, theOutline});
    };
    theAdd("star clip on the page", {theShape("star nonzero")}, thePage);
    theAdd("star eoclip on a circle", {theShape("star even-odd")}, theDisc);
    theAdd("ring eoclip on a square", {theShape("ring even-odd")}, Shape{"square", false, rect(20.5, 30.25, 140.5, 120.75)});
    theAdd("circle, square and bow tie", {theDisc, Shape{"sq", false, rect(30.3, 10.6, 150.2, 110.4)}, theShape("bow tie")},
           thePage);
    theAdd("self-crossing clip, curved fill", {theShape("self-crossing polygon nonzero")}, theShape("curved blob"));
    // The first square ends at 60 and the second starts at 80, so their intersection is empty and
    // the page must stay blank.
    theAdd("disjoint clips paint nothing",
           {Shape{"a", false, rect(10, 10, 60, 60)}, Shape{"b", false, rect(80, 80, 150, 150)}}, thePage);
    std::vector<Shape> theDeep;
    // Each rectangle lies inside the one before, and the two fill rules alternate. The last, with
    // i = 1999 and d = 59.97, still runs from (64.97, 48.98) to (131.01, 92.03), so the disc is
    // cut by a real area and not by an empty clip.
    for (int i = 0; i < 2000; ++i) {
        const double d = i * 0.03;
        theDeep.push_back(Shape{"nested", i % 2 == 1, rect(5 + d, 7 + d * 0.7, 155 - d * 0.4, 152 - d)});
    }
    theAdd("2000 nested clips", theDeep, theDisc);
    // A dashed stroke through a circle clip.
    StrokeCase theStroke{"zigzag", {{PathOp::Move, {10.3, 140.6}}, {PathOp::Line, {50.2, 15.4}},
                                    {PathOp::Line, {90.7, 150.1}}, {PathOp::Line, {150.4, 20.1}}}, {}};
    // These parameters repeat the setlinewidth, setlinecap, setlinejoin and setdash operators
    // written below; change both together.
    theStroke.params.lineWidth = 9;
    theStroke.params.cap = LineCap::Round;
    theStroke.params.join = LineJoin::Round;
    const double theDash[2] = {25, 10};
    theStroke.params.dash.set(3, theDash, 2);
    std::ostringstream ps;
    ps.precision(17);
    ps << "9 setlinewidth 1 setlinecap 1 setlinejoin [25 10] 3 setdash\n";
    writePath(ps, theStroke.ops);
    ps << "stroke\n";
    // The outline is an estimate: the zigzag is about 415 px long, so its two sides take 2 * 400,
    // and 400 more is left for the rest.
    theCases.push_back({"dashed stroke through a circle", {theShape("circle")},
                        [theStroke](FillTraverse& f) { theStroke.stroke(f); }, ps.str(), 2 * 400 + 400});
    return theCases;
}

// Writes one page per case in the order of inCases, so that page i of the result can be compared
// with case i.
std::string postScript(const std::vector<ClipCase>& inCases) {
    std::ostringstream ps;
    ps.precision(17);
    ps << "%!PS\n<< /PageSize [" << kCanvas << " " << kCanvas << "] >> setpagedevice\n";
    for (const ClipCase& c : inCases) {
        // PostScript's y axis points up and our device's points down. The translate and the
        // negative scale send y to kCanvas - y, so both sides use the same numbers. The gsave and
        // its grestore keep this flip and the clips from reaching the next page.
        ps << "gsave 0 " << kCanvas << " translate 1 -1 scale 0 setgray\n";
        for (const Shape& theClip : c.clips) {
            writePath(ps, theClip.ops);
            ps << (theClip.evenOdd ? "eoclip\n" : "clip\n");
        }
        ps << c.paintPs << "grestore showpage\n";
    }
    return ps.str();
}

// The clip list of a case as our device keeps it.
std::unique_ptr<ClipPathList> clipList(const ClipCase& inCase, const DevClipRect& inWindow) {
    auto theList = std::make_unique<ClipPathList>(&inWindow);
    for (const Shape& theClip : inCase.clips) {
        // StrokeCase serves only as a path builder here; its stroke parameters stay at their
        // defaults.
        PSPath thePath(nullptr);
        StrokeCase{theClip.name, theClip.ops, {}}.build(thePath);
        theList->add(new CPoly(*thePath.root, nullptr), theClip.evenOdd, 0.2);
    }
    return theList;
}

// Renders the cases in a single Ghostscript run, then ours one by one. Aliased pages are judged by
// the count of differing pixels, anti-aliased ones by the count of pixels that are far apart.
void compare(Smoothing inSmoothing) {
    MV_REQUIRE_ORACLES(kGhostscript);
    const std::vector<ClipCase> theCases = clipCases();
    mvtest::TempDir theFolder;
    const auto theTheirs = renderGhostscript(postScript(theCases), int(theCases.size()), kCanvas, kCanvas,
                                             inSmoothing == Smoothing::Aliased ? 1 : 4, theFolder.path());
    ASSERT_TRUE(theTheirs.has_value());
    for (size_t i = 0; i < theCases.size(); ++i) {
        const ClipCase& theCase = theCases[i];
        SCOPED_TRACE(theCase.name);
        const GrayPage theOurs = renderOurs(theCase.paint, kCanvas, kCanvas, inSmoothing,
                                            [&](const DevClipRect& inWindow) { return clipList(theCase, inWindow)->region(); });
        if (inSmoothing == Smoothing::Aliased) {
            const int theDifferent = countDifferent(theOurs, (*theTheirs)[i]);
            std::printf("%-40s aliased: %4d px differ, outline %6.1f px\n", theCase.name.c_str(), theDifferent,
                        theCase.outline);
            // The cap keeps the budget meaningful for the 2000 nested clips, whose summed
            // perimeters would otherwise allow any picture to pass.
            EXPECT_LE(theDifferent, kEdgePixelsPerUnit * std::min(theCase.outline, 8.0 * kCanvas) + kCornerAllowance);
        } else {
            int theFar = 0;
            for (size_t k = 0; k < theOurs.pixels.size(); ++k) {
                // Softer differences along smoothed edges are left out: a pixel off by exactly 128
                // does not count, one off by 129 does.
                theFar += std::abs(theOurs.pixels[k] - (*theTheirs)[i].pixels[k]) > 128;
            }
            // The PSNR is printed for information only; the count alone decides.
            std::printf("%-40s anti-aliased: %4d px differ by more than half, PSNR %5.1f dB\n", theCase.name.c_str(),
                        theFar, psnr(theOurs, (*theTheirs)[i]));
            EXPECT_LE(theFar, kEdgePixelsPerUnit * std::min(theCase.outline, 8.0 * kCanvas) + kCornerAllowance);
        }
    }
}

TEST(GhostscriptClip, AliasedPixelsDifferOnlyAlongEdges) { compare(Smoothing::Aliased); }

// The outline of the list's intersection (clippath), filled under either rule, beside Ghostscript's
// clippath fill.
TEST(GhostscriptClip, IntersectionOutlineFillsTheClip) {
    MV_REQUIRE_ORACLES(kGhostscript);
    const std::vector<ClipCase> theCases = clipCases();
    std::ostringstream ps;
    ps << "%!PS\n<< /PageSize [" << kCanvas << " " << kCanvas << "] >> setpagedevice\n";
    for (const ClipCase& c : theCases) {
        ps << "gsave 0 " << kCanvas << " translate 1 -1 scale 0 setgray\n";
        for (const Shape& theClip : c.clips) {
            writePath(ps, theClip.ops);
            ps << (theClip.evenOdd ? "eoclip\n" : "clip\n");
        }
        // clippath replaces the current path with the outline of the clip, so this fill paints the
        // clip region itself and the case's own paint is not used.
        ps << "clippath fill grestore showpage\n";
    }
    mvtest::TempDir theFolder;
    const auto theTheirs = renderGhostscript(ps.str(), int(theCases.size()), kCanvas, kCanvas, 1, theFolder.path());
    ASSERT_TRUE(theTheirs.has_value());
    for (size_t i = 0; i < theCases.size(); ++i) {
        const ClipCase& theCase = theCases[i];
        SCOPED_TRACE(theCase.name);
        // Both rules are held against the same Ghostscript page, so the outline must enclose the
        // same area whether it is filled by winding or by even-odd.
        for (const bool theEvenOdd : {false, true}) {
            int theSubpaths = 0;
            const GrayPage theOurs = renderOurs(
                [&](FillTraverse& f) {
                    // A failed ASSERT in this lambda leaves only the lambda; the comparison after
                    // it still runs on whatever was painted.
                    DevClipRect theWindow;
                    const int theSize[2] = {kCanvas, kCanvas};
                    theWindow.setIdent(theSize);
                    PSPath theOutline(nullptr);
                    // The result must be 1 for each case, the disjoint clips included. The
                    // identity matrix leaves the outline in device coordinates.
                    ASSERT_EQ(clipList(theCase, theWindow)->intersect(theOutline, QPSMatrix(MATINIT_Ident)), 1);
                    // closepath leaves a lone point after each outline.
                    for (ListElem* e = theOutline.root->elems.head; e; e = e->next) {
                        // Counts subpaths of more than one element, for the printed line only.
                        theSubpaths += static_cast<SubPath*>(e)->elems.count > 1;
                    }
                    // The rule goes to both the filler and the traversal, and the two must agree.
                    f.setpolybit(1, theEvenOdd);
                    SubPath::traversePath(*theOutline.root, &f, theEvenOdd ? 1 : 0);
                },
                kCanvas, kCanvas, Smoothing::Aliased);
            const int theDifferent = countDifferent(theOurs, (*theTheirs)[i]);
            std::printf("%-40s clippath %s: %4d px differ, %d outlines\n", theCase.name.c_str(),
                        theEvenOdd ? "eofill" : "fill", theDifferent, theSubpaths);
            // The budget is the one compare uses, so it also includes the perimeter of the case's
            // fill, which is not drawn here.
            EXPECT_LE(theDifferent, kEdgePixelsPerUnit * std::min(theCase.outline, 8.0 * kCanvas) + kCornerAllowance);
        }
    }
}

TEST(GhostscriptClip, AntiAliasedCoverageIsCloseToGhostscripts) { compare(Smoothing::AntiAliased); }

}  // namespace
