// The text sheet beside Ghostscript: Type 1 text from 6 to 72 points in each family, rotated, skewed
// and stroked outlines, Symbol and Dingbats, rendered by psrun (anti-aliased, gray) and by Ghostscript
// (pnggray, TextAlphaBits and GraphicsAlphaBits 4) at 150 dpi on a letter page. Glyphs are sampled at
// sub-pixel centres, hinted to the sub-pixel grid and placed from positions held in 1/256 pixel, as
// Ghostscript's 4 x 4 glyph rasters are. Every page keeps 30 dB, hinted or not (Ghostscript does not
// hint); the small sheet (6 to 14 points) hinted needs only 27. Pages now: unhinted 32.0 to 35.8,
// hinted 30.2 to 32.4. Ghostscript's outlines come out some 0.4 % smaller than the font's, which
// costs the large sizes most.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/pssrc/support/GrayPages.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char kGhostscript[] = "/usr/bin/gs";

const char* const kFamilies[] = {"Times-Roman", "Times-Italic", "Helvetica", "Helvetica-Bold", "Courier",
                                 "Palatino-Roman", "NewCenturySchlbk-Roman", "Bookman-Light", "AvantGarde-Book",
                                 "ZapfChancery-MediumItalic", "Helvetica-Narrow", "Courier-BoldOblique"};

// Lines of text at the sizes, one font after another down the page, a line's height apart, a new page
// when the page is full (text pages of ordinary density: the PSNR of a page falls with its ink).
std::string linesPages(const std::vector<int>& inSizes) {
    std::string thePages;
    double y = 760;
    for (const char* theFont : kFamilies) {
        for (const int theSize : inSizes) {
            if (y - 2 * theSize < 20) {
                thePages += "showpage\n";
                y = 760;
            }
            y -= 2 * theSize;
            thePages.append("/").append(theFont).append(" findfont ").append(std::to_string(theSize)).append(" scalefont setfont 36 ");
            thePages.append(std::to_string(int(y))).append(" moveto (Sphinx of black quartz, judge my vow 0123) show\n");
        }
    }
    return thePages + "showpage\n";
}

std::string sheet(bool inSmall) {
    if (inSmall) return linesPages({6, 8, 10, 12, 14});
    std::string theSheet = linesPages({18, 24, 36, 48, 72});
    // Turned, skewed and stroked text, and the symbol fonts.
    theSheet +=
        "/Times-Bold findfont 36 scalefont setfont\n"
        "gsave 300 400 translate 0 30 330 { gsave rotate 20 0 moveto (Rotate) show grestore } for grestore\n"
        "/Helvetica findfont [30 0 12 30 0 0] makefont setfont 36 700 moveto (Skewed text, makefont) show\n"
        "/Palatino-Bold findfont 60 scalefont setfont 36 620 moveto (Stroked) true charpath 1.5 setlinewidth stroke\n"
        "/Symbol findfont 28 scalefont setfont 36 160 moveto (abgdepqrstuvw \\(ABGDEPQ\\) 0123) show\n"
        "/ZapfDingbats findfont 28 scalefont setfont 36 110 moveto (abcdefghijklmnopqrstu) show\n"
        "/Courier findfont 72 scalefont setfont 36 40 moveto (Big 72) show\n"
        "showpage\n";
    return theSheet;
}

struct SheetCase {
    const char* name;
    bool small;
    bool hinted;
    double minPsnr;
};

class TextSheet : public ::testing::TestWithParam<SheetCase> {};

TEST_P(TextSheet, PagesAreCloseToGhostscripts) {
    MV_REQUIRE_ORACLES(kGhostscript);
    const SheetCase& theCase = GetParam();
    mvtest::TempDir theFolder;
    const std::string theProgram = std::string(theCase.hinted ? "" : "/t1hints false def\n") + sheet(theCase.small);
    const std::vector<pstest::PagePair> thePages = pstest::renderGrayPages(theProgram, theFolder.path(), true);
    ASSERT_FALSE(thePages.empty());
    for (size_t i = 0; i < thePages.size(); ++i) {
        const double thePsnr = pstest::grayPsnr(thePages[i].ours, thePages[i].gs);
        std::printf("%s page %zu: %.2f dB\n", theCase.name, i + 1, thePsnr);
        EXPECT_GE(thePsnr, theCase.minPsnr) << theCase.name << " page " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextSheet,
                         ::testing::Values(SheetCase{"large_unhinted", false, false, 30.0}, SheetCase{"small_unhinted", true, false, 30.0},
                                           SheetCase{"large_hinted", false, true, 30.0}, SheetCase{"small_hinted", true, true, 27.0}),
                         [](const ::testing::TestParamInfo<SheetCase>& inInfo) { return std::string(inInfo.param.name); });

}  // namespace
