// Text and fonts against Ghostscript: widths, current points, procedure calls, outlines and font
// dictionaries. Numeric rows print "name v1 v2 ..." from both interpreters and compare within a
// tolerance; the dictionary rows go through the canonical stack dump.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::DiffCase;

const char* const kStandardFonts[] = {
    "AvantGarde-Book", "AvantGarde-BookOblique", "AvantGarde-Demi", "AvantGarde-DemiOblique", "Bookman-Demi",
    "Bookman-DemiItalic", "Bookman-Light", "Bookman-LightItalic", "Courier", "Courier-Bold", "Courier-BoldOblique",
    "Courier-Oblique", "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Helvetica-Narrow",
    "Helvetica-Narrow-Bold", "Helvetica-Narrow-BoldOblique", "Helvetica-Narrow-Oblique", "NewCenturySchlbk-Bold",
    "NewCenturySchlbk-BoldItalic", "NewCenturySchlbk-Italic", "NewCenturySchlbk-Roman", "Palatino-Bold",
    "Palatino-BoldItalic", "Palatino-Italic", "Palatino-Roman", "Symbol", "Times-Bold", "Times-BoldItalic",
    "Times-Italic", "Times-Roman", "ZapfChancery-MediumItalic", "ZapfDingbats"};

// Lines "name numbers..." of an output, by name.
std::map<std::string, std::vector<double>> numberLines(const std::string& inOutput) {
    std::map<std::string, std::vector<double>> theLines;
    std::istringstream theStream(inOutput);
    std::string theLine;
    while (std::getline(theStream, theLine)) {
        std::istringstream theWords(theLine);
        std::string theName;
        if (!(theWords >> theName) || theName.rfind("row:", 0) != 0) continue;
        std::vector<double>& theValues = theLines[theName.substr(4)];
        double theValue;
        while (theWords >> theValue) theValues.push_back(theValue);
    }
    return theLines;
}

// One numeric row: the snippet leaves numbers on the stack; they are printed after the name.
std::string numberRow(const std::string& inName, const std::string& inSnippet) {
    return "mark " + inSnippet + " counttomark array astore exch pop (row:" + inName +
           " ) print { ( ) print =only } forall (\n) print flush\n";
}

void expectRowsAgree(const std::string& inOurs, const std::string& inGs, double inTolerance, size_t inRows) {
    const auto theOurs = numberLines(inOurs);
    const auto theGs = numberLines(inGs);
    ASSERT_EQ(theGs.size(), inRows) << inGs;
    for (const auto& [theName, theExpected] : theGs) {
        const auto it = theOurs.find(theName);
        ASSERT_NE(it, theOurs.end()) << "no row " << theName << "\n" << inOurs;
        ASSERT_EQ(it->second.size(), theExpected.size()) << theName;
        for (size_t i = 0; i < theExpected.size(); ++i)
            EXPECT_NEAR(it->second[i], theExpected[i], inTolerance) << theName << " value " << i;
    }
}

// Runs each row's snippet after the set-up (between gsave and grestore) in both interpreters; the
// numbers it leaves agree within inTolerance.
void expectShowRowsAgree(const std::string& inSetup, const std::vector<std::pair<std::string, std::string>>& inRows,
                         double inTolerance) {
    std::string theProgram;
    for (const auto& [theName, theSnippet] : inRows) theProgram += numberRow(theName, "gsave " + inSetup + theSnippet + " grestore");
    mvtest::TempDir theDir;
    const auto [theOurs, theGs] = pstest::runBoth(theProgram, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    expectRowsAgree(theOurs.out, theGs.out, inTolerance, inRows.size());
}

TEST(FontDifferential, StringwidthInTheStandardFonts) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    std::string theProgram;
    for (const char* theFont : kStandardFonts) {
        const std::string theText = std::string(theFont) == "Symbol" || std::string(theFont) == "ZapfDingbats"
                                        ? "(abcdefghij ABCDEF 0123456789)"
                                        : "(The quick brown fox, 1234567890! \\(fin\\))";
        for (const char* theSize : {"1000", "12"}) {
            theProgram += numberRow(std::string(theFont) + "@" + theSize,
                                    std::string("/").append(theFont).append(" findfont ").append(theSize).append(" scalefont setfont ").append(theText).append(" stringwidth"));
        }
    }
    mvtest::TempDir theDir;
    const auto [theOurs, theGs] = pstest::runBoth(theProgram, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    // Ghostscript rounds each glyph's width at small sizes to 1/32 of a unit: 1e-3 holds at 1000 only,
    // at 12 the sum may differ by half that step for each glyph.
    const auto theOurLines = numberLines(theOurs.out);
    const auto theGsLines = numberLines(theGs.out);
    ASSERT_EQ(theGsLines.size(), std::size(kStandardFonts) * 2) << theGs.out;
    for (const auto& [theName, theExpected] : theGsLines) {
        const double theTolerance = theName.ends_with("@1000") ? 1e-3 : 40.0 / 64;
        const auto it = theOurLines.find(theName);
        ASSERT_NE(it, theOurLines.end()) << theName << "\n" << theOurs.out;
        ASSERT_EQ(it->second.size(), 2u) << theName;
        for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(it->second[i], theExpected[i], theTolerance) << theName;
    }
}

TEST(FontDifferential, ShowVariantsMoveTheCurrentPoint) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const std::string theSetup = "/Times-Roman findfont 24 scalefont setfont newpath 100 200 moveto ";
    const std::vector<std::pair<std::string, std::string>> kRows = {
        {"show", "(Hello) show currentpoint"},
        {"ashow", "3 1 (Hello) ashow currentpoint"},
        {"widthshow", "5 2 32 (a b c) widthshow currentpoint"},
        {"awidthshow", "5 2 32 1 0.5 (a b c) awidthshow currentpoint"},
        {"xshow", "(abc) [10 20 30] xshow currentpoint"},
        {"yshow", "(abc) [10 20 30] yshow currentpoint"},
        {"xyshow", "(ab) [10 1 20 2] xyshow currentpoint"},
        {"kshow", "{pop pop 4 0 rmoveto} (Hello) kshow currentpoint"},
        {"kshow_calls", "/n 0 def {pop pop /n n 1 add def} (Hello) kshow n"},
        {"kshow_one_glyph", "/n 0 def {pop pop /n n 1 add def} (H) kshow n"},
        {"kshow_empty", "/n 0 def {pop pop /n n 1 add def} () kshow n currentpoint"},
        {"cshow_pushes", "{} (AV) cshow"},
        {"cshow_point", "{pop pop pop} (AV) cshow currentpoint"},
        {"glyphshow", "/A glyphshow currentpoint"},
        {"rotated_show", "30 rotate (Hello) show currentpoint"},
        {"scaled_stringwidth", "2 1 scale (Hello) stringwidth"},
        {"makefont_show", "currentfont [12 0 6 12 0 0] makefont setfont (Hello) show currentpoint"},
        {"empty_show", "() show currentpoint"},
    };
    // Ghostscript keeps positions in 1/256 of a device unit.
    expectShowRowsAgree(theSetup, kRows, 2.5e-2);
}

// Each advance goes onto the 1/256 grid of device space on its own (the width, then the additions),
// so a long line ends where Ghostscript's ends, not where the exact sum would: 150 dpi, 10.3 pt.
TEST(FontDifferential, LongLinesAdvanceOnTheDeviceGrid) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const std::string theLine =
        "(Hamburgefonstiv quick brown fox jumps over the lazy dog Hamburgefonstiv quick brown fox jumps over "
        "the lazy dog)";
    const std::string theSetup = "[2.0833333 0 0 2.0833333 0 0] setmatrix /Times-Roman findfont 10.3 scalefont "
                                 "setfont newpath 72.1 300 moveto ";
    const std::vector<std::pair<std::string, std::string>> kRows = {
        {"show", theLine + " show currentpoint"},
        {"ashow", ".311 0 " + theLine + " ashow currentpoint"},
        {"ashow_back", "-.219 0 " + theLine + " ashow currentpoint"},
        {"widthshow", ".478 0 32 " + theLine + " widthshow currentpoint"},
        {"widthshow_back", "-.37 0 32 " + theLine + " widthshow currentpoint"},
        {"awidthshow", ".478 0 32 .1 0 " + theLine + " awidthshow currentpoint"},
        {"rmoveto_between", "0 1 40 { pop .219 0 rmoveto (a) show } for currentpoint"},
        {"rmoveto_back", "0 1 40 { pop -.25 0 rmoveto (ab) show } for currentpoint"},
    };
    // The exact sums end 0.02-0.04 units away.
    expectShowRowsAgree(theSetup, kRows, 2e-3);
}

TEST(FontDifferential, CharpathBoxesAtAThousandPixelsPerEm) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    // The box of the outline's points: the current point the glyph leaves is not part of it.
    std::string theProgram =
        "/t1hints false def\n"
        "/outlinebox { /x0 1e9 def /y0 1e9 def /x1 -1e9 def /y1 -1e9 def\n"
        "  { pop pop } { /py exch def /px exch def px x0 lt { /x0 px def } if px x1 gt { /x1 px def } if\n"
        "    py y0 lt { /y0 py def } if py y1 gt { /y1 py def } if } { } { } pathforall x0 y0 x1 y1 } def\n";
    for (const char* theFont : {"Times-Roman", "Helvetica-Bold", "Courier", "Palatino-Italic", "Symbol"}) {
        for (const char* theGlyph : {"A", "g", "O", "8", "&"}) {
            theProgram += numberRow(std::string(theFont) + "_" + theGlyph,
                                    std::string("gsave /").append(theFont).append(" findfont 1000 scalefont setfont newpath 0 0 moveto (").append(theGlyph).append(
                                        ") true charpath flattenpath outlinebox grestore"));
        }
    }
    mvtest::TempDir theDir;
    // 72 dpi: one unit of user space is one pixel, so the font is 1000 pixels to the em.
    const auto [theOurs, theGs] = pstest::runBoth(theProgram, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    expectRowsAgree(theOurs.out, theGs.out, 1.5, 25);
}

// charpath takes the fonts' own outlines at text sizes too, where the current point is, as Ghostscript
// does: hints and the whole pixels that fit a shown glyph do not move its path.
TEST(FontDifferential, CharpathBoxesAtTextSizesAreTheFontsOwn) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    std::vector<std::pair<std::string, std::string>> theRows;
    for (const char* theFont : {"Times-Roman", "Helvetica", "Courier-Bold"}) {
        for (const char* theSize : {"100", "37", "11"}) {
            for (const char* theGlyph : {"A", "g"}) {
                theRows.emplace_back(std::string(theFont) + "@" + theSize + "_" + theGlyph,
                                     std::string("/").append(theFont).append(" findfont ").append(theSize).append(
                                         " scalefont setfont newpath 10.3 20.6 moveto (").append(theGlyph).append(") false charpath pathbbox"));
            }
        }
    }
    // 72 dpi: a pixel is a unit, so hinting would move the boxes' edges by up to a pixel.
    expectShowRowsAgree("", theRows, 0.1);
}

const DiffCase kCases[] = {
    // font dictionaries
    {"makefont_matrix", "/Times-Roman findfont [2 0 0 3 4 5] makefont /FontMatrix get aload pop", nullptr, nullptr},
    {"scalefont_matrix", "/Times-Roman findfont 12 scalefont /FontMatrix get aload pop", nullptr, nullptr},
    {"makefont_twice_origfont", "/Times-Roman findfont dup 2 scalefont 3 scalefont /OrigFont get eq", nullptr, nullptr},
    {"makefont_scalematrix", "/Times-Roman findfont 2 scalefont 3 scalefont /ScaleMatrix get aload pop",
     "R:3 R:0 R:0 R:3 R:0 R:0 ", "ScaleMatrix holds the last operand only, not the product of every scaling"},
    // errors: only the error name is compared (the operands left differ with the font dictionaries)
    {"makefont_bad_matrix", "mark { /Times-Roman findfont [1 2 3] makefont } stopped cleartomark $error /errorname get", nullptr, nullptr},
    {"definefont_no_fonttype", "mark { /X << /FontMatrix [1 0 0 1 0 0] >> definefont } stopped cleartomark $error /errorname get",
     nullptr, nullptr},
    {"definefont_bad_matrix", "mark { /X << /FontType 1 /FontMatrix [1 0 0] /Encoding StandardEncoding /FontBBox [0 0 1 1] >> "
     "definefont } stopped cleartomark $error /errorname get", nullptr, nullptr},
    {"definefont_no_encoding", "mark { /X << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /BuildChar {} >> "
     "definefont } stopped cleartomark $error /errorname get", nullptr, nullptr},
    {"definefont_bbox_size", "mark { /X << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1] /Encoding StandardEncoding "
     "/BuildChar {} >> definefont } stopped cleartomark $error /errorname get", "N:invalidfont ",
     "a FontBBox of other than four numbers is invalidfont (Ghostscript takes three)"},
    {"definefont_not_dict", "mark { /X 5 definefont } stopped cleartomark $error /errorname get", nullptr, nullptr},
    {"setfont_not_font", "<< >> setfont", nullptr, nullptr},
    {"currentfont_name", "/Helvetica findfont 10 scalefont setfont currentfont /FontName get", nullptr, nullptr},
    {"rootfont_is_current", "/Helvetica findfont 10 scalefont setfont rootfont currentfont eq", nullptr, nullptr},
    {"selectfont_number", "/Helvetica 10 selectfont currentfont /FontMatrix get aload pop", nullptr, nullptr},
    {"selectfont_string_key", "(Helvetica) 10 selectfont currentfont /FontName get", nullptr, nullptr},
    {"selectfont_matrix", "/Helvetica [10 0 0 20 0 0] selectfont currentfont /FontMatrix get aload pop", nullptr, nullptr},
    {"findfont_unknown", "mark { /NoSuchFontAnywhere-Bold findfont } stopped counttomark 1 add 1 roll cleartomark", nullptr, nullptr},
    {"show_no_point", "/Helvetica 10 selectfont newpath (a) show", nullptr, nullptr},
    {"stringwidth_no_point", "/Helvetica 10 selectfont newpath (ab) stringwidth pop 0 gt", nullptr, nullptr},
    {"xshow_short_numbers", "/Helvetica 10 selectfont 0 0 moveto (abc) [1 2] xshow", nullptr, nullptr},
    {"charpath_bool", "/Helvetica 10 selectfont 0 0 moveto (a) 1 charpath", nullptr, nullptr},
    {"show_type", "/Helvetica 10 selectfont 0 0 moveto 5 show", nullptr, nullptr},
    {"glyphshow_missing", "/Helvetica 10 selectfont 0 0 moveto /NoSuchGlyph glyphshow currentpoint pop 0 ge", nullptr, nullptr},
};

TEST(FontDifferential, FontDictionariesAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    std::ostringstream theProgram;
    theProgram << pstest::kDumpPrologue;
    for (const DiffCase& theCase : kCases) theProgram << pstest::snippetLines(theCase.name, theCase.program);
    mvtest::TempDir theDir;
    const auto [theOurs, theGs] = pstest::runBoth(theProgram.str(), theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    pstest::expectCasesAgree(kCases, theOurs.out, theGs.out);
}

}  // namespace
