// Text on a canvas in several fonts, sizes, styles and alignments: its measured extent against FreeType's
// advances and metrics for the same font file, and its ink box against ImageMagick's -annotate of the
// same text with the same file (within 2 pixels).
#include "ESource/ECanvas.h"
#include "Operations/DrawGDIShape.h"
#include "Utilities/Errors/ErrorList.h"
#include "platform/com/Variant.h"
#include "tests/support/FreeTypeReference.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The face is named twice: the canvas picks it by family plus style, while FreeType and
// ImageMagick read the file that the pattern finds. Both must lead to the same face, so a case
// with style bold needs a pattern ending in :bold.
struct TextCase {
    const char* what;
    const char* font;     // the family, and fontconfig's pattern for the same file
    const char* pattern;
    int32_t size;         // points: the em is size * 96 / 72 pixels
    // Pasted into the parameter string without added quotes, so a case with no style passes a pair
    // of quotes and the text reads textstyle="".
    const char* style;
    const char* halign;
    // Must agree with halign: left goes with NorthWest, middle with North, right with NorthEast.
    const char* gravity;  // ImageMagick's placement for the alignment
};

void PrintTo(const TextCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

std::string Failure(ECanvas& inCanvas) { return inCanvas.GetError() ? inCanvas.GetError()->GetText() : ""; }

struct InkBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// The box of what differs from white, from ImageMagick's trim.
InkBox Ink(const fs::path& inPicture, const fs::path& inFolder) {
    // The fuzz counts pixels within 25% of the background as background, so faint edge pixels do
    // not widen the box.
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram(mvtest::kConvert, {inPicture.string(), "-fuzz", "25%", "-format", "%@", "info:"}, inFolder);
    InkBox b;
    // The size comes before the offset, as in 200x20+5+12. Output that does not parse leaves the
    // zeros in place, and the comparisons below then fail.
    std::sscanf(theRun.out.c_str(), "%dx%d+%d+%d", &b.width, &b.height, &b.x, &b.y);
    return b;
}

class TextOracleTest : public ::testing::TestWithParam<TextCase> {};

// Has to stay the same as the narrow literal handed to -annotate below.
const std::u16string kText = u"Hamburgefonstiv 42";

TEST_P(TextOracleTest, ExtentMatchesFreeTypeAndInkMatchesImageMagick) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const TextCase& c = GetParam();
    // Adding 36, half of 72, rounds to the nearest pixel: 15 points give 1476 / 72 = 20, and 11
    // points would give 1092 / 72 = 15.
    const int32_t theEm = (c.size * 96 + 36) / 72;
    const std::string theFile = mvtest::FontFile(c.pattern);
    ASSERT_FALSE(theFile.empty());
    mvtest::FreeTypeReference theReference(theFile, theEm);
    ASSERT_TRUE(theReference.Valid());

    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.SetWidth(640), 0);
    ASSERT_EQ(theCanvas.SetHeight(100), 0);
    ASSERT_EQ(theCanvas.Erase(), 0);
    char theParams[256];
    // The font name is quoted because it contains spaces. The rectangle's top of 10 is matched by
    // the +0+10 offset given to ImageMagick.
    std::snprintf(theParams, sizeof theParams, "rect=0,10,640,100 textfont=\"%s\" textsize=%d textstyle=%s halign=%s",
                  c.font, c.size, c.style, c.halign);
    platform::com::UniqueVariant w, h, lh;
    std::string theArea;
    ASSERT_EQ(theCanvas.TextArea(kText, theParams, w.get(), h.get(), lh.get(), theArea), 0) << Failure(theCanvas);
    // The text must stay on one line within the 640 pixels, so the total height and the line
    // height are both ascent plus descent.
    const int32_t theLine = theReference.Ascent() + theReference.Descent();
    EXPECT_EQ(w->lVal, theReference.Advance(kText)) << "the extent is FreeType's advances";
    EXPECT_EQ(lh->lVal, theLine);
    EXPECT_EQ(h->lVal, theLine);

    std::string theRect;
    ASSERT_EQ(theCanvas.DrawText(kText, theParams, theRect), 0) << Failure(theCanvas);
    mvtest::TempDir theDir;
    const fs::path theOurs = theDir / "ours.png", theTheirs = theDir / "theirs.png";
    ASSERT_EQ(theCanvas.SaveAs(theOurs.string(), ""), 0) << Failure(theCanvas);
    // The em in pixels is passed as the point size, because ImageMagick's default of 72 dots per
    // inch makes a point one pixel.
    const mvtest::ProgramRun theDraw = mvtest::RunProgram(
        mvtest::kConvert,
        {"-size", "640x100", "xc:white", "-font", theFile, "-pointsize", std::to_string(theEm), "-fill", "black",
         "-gravity", c.gravity, "-annotate", "+0+10", "Hamburgefonstiv 42", theTheirs.string()},
        theDir.path());
    ASSERT_EQ(theDraw.exitCode, 0) << theDraw.err;
    const InkBox a = Ink(theOurs, theDir.path()), b = Ink(theTheirs, theDir.path());
    // Two blank pictures would have equal boxes, so real ink is demanded first: more than 80
    // pixels for the 16-pixel em.
    EXPECT_GT(a.width, theEm * 5);
    EXPECT_NEAR(a.x, b.x, 2);
    EXPECT_NEAR(a.y, b.y, 2);
    EXPECT_NEAR(a.width, b.width, 2);
    EXPECT_NEAR(a.height, b.height, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, TextOracleTest,
    ::testing::Values(TextCase{"sans, left", "DejaVu Sans", "DejaVu Sans", 15, "\"\"", "left", "NorthWest"},
                      TextCase{"serif bold, centred", "DejaVu Serif", "DejaVu Serif:bold", 24, "bold", "middle", "North"},
                      TextCase{"mono, right", "DejaVu Sans Mono", "DejaVu Sans Mono", 12, "\"\"", "right", "NorthEast"},
                      TextCase{"sans bold, large", "DejaVu Sans", "DejaVu Sans:bold", 36, "bold", "left", "NorthWest"}));

}  // namespace
