// The stroker's pixels beside Ghostscript's for caps × joins × dashes × widths, curves, closed
// figures, dots, miter limits and a turned, unequally stretched user space, aliased and anti-aliased, with the tolerances of the fill
// comparison (differing pixels per pixel of outline; PSNR). strokepath then fill paints what stroke
// paints.
#include <gtest/gtest.h>

#include "tests/pssrc/support/RasterRender.h"
#include "tests/pssrc/support/StrokeSheet.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rastertest;

constexpr double kEdgePixelsPerUnit = 1.0;
constexpr int kCornerAllowance = 12;
// Anti-aliased: the fills' 30 dB, less one on the pages below. There Ghostscript's 4 x 4 sampling,
// beside our (1, 2, 2, 1) sub-row weights, paints 6-8 % more than the exact coverage of short wide
// dashes (its own rendering at 16 times the resolution, box-filtered, is only 31 dB from its
// anti-aliased page), and the circle's outline is flattened at the graphics state's flatness, whose
// chords sit up to a quarter pixel inside the curve. At 16 times the resolution both geometries agree
// within 42 dB on every case.
constexpr double kMinPsnr = 30.0;
constexpr double kMinPsnrWideDashes = 29.0;

double minPsnr(const std::string& inName, bool inOutline) {
    if (inName.find("dash 9 4 1 4 offset 5 w12") != std::string::npos) return kMinPsnrWideDashes;
    if (inOutline && inName == "circle dashed round w4") return kMinPsnrWideDashes;
    return kMinPsnr;
}

class GhostscriptStroke : public ::testing::Test {
protected:
    void compare(Smoothing inSmoothing) {
        MV_REQUIRE_ORACLES(kGhostscript);
        mvtest::TempDir theFolder;
        const std::vector<StrokeCase> theCases = strokeSheet();
        const int theBits = inSmoothing == Smoothing::Aliased ? 1 : 4;
        const auto theTheirs =
            renderGhostscript(postScriptStrokes(theCases), int(theCases.size()), kCanvas, kCanvas, theBits, theFolder.path());
        ASSERT_TRUE(theTheirs.has_value());
        for (size_t i = 0; i < theCases.size(); ++i) {
            const StrokeCase& theCase = theCases[i];
            SCOPED_TRACE(theCase.name);
            const GrayPage theOurs = renderOurs([&](FillTraverse& f) { theCase.stroke(f); }, kCanvas, kCanvas, inSmoothing);
            const GrayPage theOutline =
                renderOurs([&](FillTraverse& f) { theCase.strokeOutline(f); }, kCanvas, kCanvas, inSmoothing);
            const double theLimit = kEdgePixelsPerUnit * std::min(theCase.outlineLength(), 8.0 * kCanvas) + kCornerAllowance;
            if (inSmoothing == Smoothing::Aliased) {
                const int theDifferent = countDifferent(theOurs, (*theTheirs)[i]);
                const int theOutlineDifferent = countDifferent(theOutline, (*theTheirs)[i]);
                std::printf("%-44s aliased: stroke %4d, strokepath %4d px differ, outline %6.1f px\n",
                            theCase.name.c_str(), theDifferent, theOutlineDifferent, theCase.outlineLength());
                EXPECT_LE(theDifferent, theLimit);
                EXPECT_LE(theOutlineDifferent, theLimit);
                EXPECT_LE(countDifferent(theOurs, theOutline), theLimit);
            } else {
                const double thePsnr = psnr(theOurs, (*theTheirs)[i]);
                std::printf("%-44s anti-aliased: PSNR stroke %5.1f, strokepath %5.1f dB\n", theCase.name.c_str(),
                            thePsnr, psnr(theOutline, (*theTheirs)[i]));
                EXPECT_GE(thePsnr, minPsnr(theCase.name, false));
                EXPECT_GE(psnr(theOutline, (*theTheirs)[i]), minPsnr(theCase.name, true));
            }
        }
    }
};

TEST_F(GhostscriptStroke, AliasedPixelsDifferOnlyAlongEdges) { compare(Smoothing::Aliased); }

TEST_F(GhostscriptStroke, AntiAliasedCoverageIsCloseToGhostscripts) { compare(Smoothing::AntiAliased); }

}  // namespace
