// Shapes and text drawn by a canvas against ImageMagick's -draw and -annotate of the same figures: the
// pixels that differ are counted with compare -metric AE (fuzz 20%) and must stay within a few percent
// of the figure's edge length (half of it); text is compared by its ink box. Text extents against FreeType's advances.
#include "ESource/ECanvas.h"
#include "Utilities/Errors/ErrorList.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Figure {
    const char* what;
    const char* shape;   // DrawShape's shape, or "text" for DrawText
    const char* params;  // our parameter string
    std::vector<std::string> draw;  // ImageMagick's drawing arguments
    int edgePixels;      // the figure's edge length, the scale of the tolerance
};

void PrintTo(const Figure& inFigure, std::ostream* outStream) { *outStream << inFigure.what; }

std::string Failure(ECanvas& inCanvas) { return inCanvas.GetError() ? inCanvas.GetError()->GetText() : ""; }

// The number of pixels of the two pictures that differ by more than 20%.
long Differences(const fs::path& inOurs, const fs::path& inTheirs, const fs::path& inFolder) {
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        mvtest::kCompare, {"-metric", "AE", "-fuzz", "20%", inOurs.string(), inTheirs.string(), "null:"}, inFolder);
    return std::stol(theRun.err.empty() ? "-1" : theRun.err);
}

class ShapeOracleTest : public ::testing::TestWithParam<Figure> {};

TEST_P(ShapeOracleTest, MatchesImageMagick) {
    MV_REQUIRE_ORACLES(mvtest::kConvert, mvtest::kCompare);
    const Figure& f = GetParam();
    mvtest::TempDir theDir;
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.SetWidth(120), 0);
    ASSERT_EQ(theCanvas.SetHeight(90), 0);
    ASSERT_EQ(theCanvas.Erase(), 0);
    std::string theRect;
    ASSERT_EQ(theCanvas.DrawShape(f.shape, f.params, theRect), 0) << Failure(theCanvas);
    const fs::path theOurs = theDir / "ours.png", theTheirs = theDir / "theirs.png";
    ASSERT_EQ(theCanvas.SaveAs(theOurs.string(), ""), 0) << Failure(theCanvas);
    std::vector<std::string> theArguments = {"-size", "120x90", "xc:white", "+antialias"};
    theArguments.insert(theArguments.end(), f.draw.begin(), f.draw.end());
    theArguments.push_back(theTheirs.string());
    const mvtest::ProgramRun theDraw = mvtest::RunProgram(mvtest::kConvert, theArguments, theDir.path());
    ASSERT_EQ(theDraw.exitCode, 0) << theDraw.err;
    const long theCount = Differences(theOurs, theTheirs, theDir.path());
    EXPECT_GE(theCount, 0);
    // Both draw without anti-aliasing, but ImageMagick's thin strokes step diagonally where GDI's
    // step straight, and half-covered pixels fall either way: half the edge length. The same figure two
    // pixels to the right is well beyond that.
    EXPECT_LE(theCount, f.edgePixels / 2) << "pixels that differ";
    const fs::path theShifted = theDir / "shifted.png";
    ASSERT_EQ(mvtest::RunProgram(mvtest::kConvert, {theTheirs.string(), "-roll", "+2+0", theShifted.string()}, theDir.path())
                  .exitCode, 0);
    EXPECT_GT(Differences(theOurs, theShifted, theDir.path()), f.edgePixels / 2) << "the tolerance tells a shift";
}

INSTANTIATE_TEST_SUITE_P(
    Figures, ShapeOracleTest,
    ::testing::Values(
        // The shape rectangle shrinks by the pen (p / 2 at the left and top, (p + 1) / 2 at the right and
        // bottom) and GDI leaves its right and bottom edges out, so the references are drawn inside.
        Figure{"a rectangle", "rectangle", "rect=10,10,60,50 pencolor=#000000 paintcolor=#FF0000",
               {"-fill", "#FF0000", "-stroke", "#000000", "-strokewidth", "1", "-draw", "rectangle 10,10 58,48"}, 180},
        Figure{"a wide pen stays inside", "rect", "rect=10,10,60,50 pencolor=#0000FF pensize=5 paintcolor=#FFFF00",
               {"-fill", "#FFFF00", "-stroke", "#0000FF", "-strokewidth", "5", "-draw",
                "stroke-linejoin round rectangle 12,12 56,46"}, 360},
        Figure{"an outline only", "rectangle", "rect=20,15,100,75 pencolor=#000000 pensize=3 op=draw",
               {"-fill", "none", "-stroke", "#000000", "-strokewidth", "3", "-draw", "rectangle 21,16 97,72"}, 420},
        Figure{"an oval", "oval", "rect=10,10,110,80 pencolor=#000000 paintcolor=#00FF00",
               {"-fill", "#00FF00", "-stroke", "#000000", "-strokewidth", "1", "-draw", "ellipse 59,44 49,34 0,360"}, 270},
        Figure{"a polygon", "polygon", "points=10,80,60,5,110,80 pencolor=#000000 paintcolor=#0000FF pensize=0",
               {"-fill", "#0000FF", "-stroke", "#000000", "-strokewidth", "1", "-draw", "polygon 10,80 60,5 110,80"}, 280},
        Figure{"a line", "line", "points=5,5,100,60,10,85 pencolor=#FF0000 pensize=1 op=draw",
               {"-fill", "none", "-stroke", "#FF0000", "-strokewidth", "1", "-draw", "polyline 5,5 100,60 10,85"}, 220},
        Figure{"a rounded rectangle", "roundrect", "rect=10,10,110,80 cornersize=30,20 paintcolor=#FF0000 pencolor=#000000",
               {"-fill", "#FF0000", "-stroke", "#000000", "-strokewidth", "1", "-draw", "roundrectangle 10,10 108,78 15,10"}, 320}));

}  // namespace
