// The filler's pixels beside Ghostscript's at the same resolution, for both fill rules, aliased and
// anti-aliased. The two differ only along edges (different rules decide which boundary pixels are
// in), so the aliased comparison counts differing pixels per pixel of outline, and the
// anti-aliased one measures the PSNR.
#include <gtest/gtest.h>

#include "tests/pssrc/support/RasterRender.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rastertest;

// Aliased: differing pixels at most this many per pixel of outline, plus a few for corners.
constexpr double kEdgePixelsPerUnit = 1.0;
constexpr int kCornerAllowance = 12;
// Anti-aliased: at least this PSNR against GraphicsAlphaBits 4.
constexpr double kMinPsnr = 30.0;

TEST(GhostscriptFill, AliasedPixelsDifferOnlyAlongEdges) {
    MV_REQUIRE_ORACLES(kGhostscript);
    mvtest::TempDir theFolder;
    const std::vector<Shape> theShapes = sheetShapes();
    const auto theTheirs =
        renderGhostscript(postScriptSheet(theShapes), int(theShapes.size()), kCanvas, kCanvas, 1, theFolder.path());
    ASSERT_TRUE(theTheirs.has_value());
    for (size_t i = 0; i < theShapes.size(); ++i) {
        const Shape& theShape = theShapes[i];
        SCOPED_TRACE(theShape.name);
        const GrayPage theOurs = renderOurs({theShape}, kCanvas, kCanvas, Smoothing::Aliased);
        const int theDifferent = countDifferent(theOurs, (*theTheirs)[i]);
        std::printf("%-42s aliased: %4d px differ, outline %6.1f px\n", theShape.name.c_str(), theDifferent,
                    theShape.perimeter());
        EXPECT_LE(theDifferent, kEdgePixelsPerUnit * std::min(theShape.perimeter(), 4.0 * kCanvas) + kCornerAllowance);
    }
}

TEST(GhostscriptFill, AntiAliasedCoverageIsCloseToGhostscripts) {
    MV_REQUIRE_ORACLES(kGhostscript);
    mvtest::TempDir theFolder;
    const std::vector<Shape> theShapes = sheetShapes();
    const auto theTheirs =
        renderGhostscript(postScriptSheet(theShapes), int(theShapes.size()), kCanvas, kCanvas, 4, theFolder.path());
    ASSERT_TRUE(theTheirs.has_value());
    for (size_t i = 0; i < theShapes.size(); ++i) {
        const Shape& theShape = theShapes[i];
        SCOPED_TRACE(theShape.name);
        const GrayPage theOurs = renderOurs({theShape}, kCanvas, kCanvas, Smoothing::AntiAliased);
        const double thePsnr = psnr(theOurs, (*theTheirs)[i]);
        std::printf("%-42s anti-aliased: PSNR %5.1f dB\n", theShape.name.c_str(), thePsnr);
        EXPECT_GE(thePsnr, kMinPsnr);
    }
}

}  // namespace
