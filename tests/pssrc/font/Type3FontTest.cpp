// Type 3 fonts: widths and current points beside Ghostscript (BuildChar and BuildGlyph, each width
// operator, the code BuildChar receives), how often glyph procedures run beside Ghostscript (the glyph
// cache), a page of Type 3 text beside Ghostscript's, PDF glyphs advancing by their Widths beside
// Ghostscript's and MuPDF's, bitmap glyphs smaller than their bitmaps beside
// Ghostscript's and MuPDF's ink, cached glyphs beside glyphs drawn on the page, and the fonts and
// procedures that must end in errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/api/JobRunner.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/pssrc/support/GrayPages.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/support/Oracles.h"
#include "tests/support/PDFWriter.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A Type 3 font /T3 whose glyphs are boxes as wide as their code (in tenths of the em) and as high as
// their code's last digit; /a stands at codes 97 and 200. inBuild is the glyph procedure's body after
// the code or name is on the stack, inExtra more entries.
std::string type3Font(const std::string& inName, const std::string& inBuild, const std::string& inExtra = "") {
    return "/" + inName +
           " << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
           "/Encoding 256 array dup 0 1 255 { /.notdef put dup } for pop dup 97 /a put dup 98 /b put dup 200 /a put "
           "dup 65 /A put " + inExtra + inBuild + " >> definefont pop\n";
}

// BuildChar: width code × 4, a box of that width and 100 × (code mod 10) + 200 high.
const char kBoxes[] =
    "/BuildChar { exch pop /c exch def c 4 mul 0 0 0 c 4 mul c 10 mod 100 mul 200 add setcachedevice "
    "0 0 c 4 mul c 10 mod 100 mul 200 add rectfill }";

// BuildChar: a sector of a disc turned by the code and a stroke across it.
const char kArcs[] =
    "/BuildChar { exch pop 800 0 0 0 800 800 setcachedevice 2 mul 50 sub 360 mod 400 400 300 0 5 -1 roll arc "
    "400 400 lineto closepath fill 60 setlinewidth 100 700 moveto 700 100 lineto stroke }";

std::string numberRow(const std::string& inName, const std::string& inSnippet) {
    return "mark " + inSnippet + " counttomark array astore exch pop (row:" + inName +
           " ) print { ( ) print =only } forall (\n) print flush\n";
}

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

// Every row of Ghostscript's output (inRows of them) stands in ours with the same numbers, within
// inTolerance.
void expectRowsAgree(const std::string& inOurs, const std::string& inGs, size_t inRows, double inTolerance) {
    const auto theOurLines = numberLines(inOurs);
    const auto theGsLines = numberLines(inGs);
    ASSERT_EQ(theGsLines.size(), inRows) << inGs;
    for (const auto& [theName, theExpected] : theGsLines) {
        const auto it = theOurLines.find(theName);
        ASSERT_NE(it, theOurLines.end()) << theName << "\n" << inOurs;
        ASSERT_EQ(it->second.size(), theExpected.size()) << theName;
        for (size_t i = 0; i < theExpected.size(); ++i) EXPECT_NEAR(it->second[i], theExpected[i], inTolerance) << theName;
    }
}

TEST(Type3Font, WidthsAndPointsAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    std::string theProgram = type3Font("T3", kBoxes) +
                             type3Font("W", "/BuildChar { exch pop 3 mul 0 setcharwidth }") +
                             type3Font("G", "/BuildGlyph { exch pop /a eq { 700 } { 300 } ifelse 0 setcharwidth } /BuildChar { pop pop }") +
                             type3Font("V", "/BuildChar { pop pop 500 0 0 0 500 500 0 -800 250 900 setcachedevice2 }");
    const std::pair<const char*, const char*> kRows[] = {
        {"stringwidth_1000", "/T3 findfont 1000 scalefont setfont (ab) stringwidth"},
        {"stringwidth_12", "/T3 findfont 12 scalefont setfont (abA) stringwidth"},
        {"code_200_reaches_buildchar", "/W findfont 1000 scalefont setfont (\\310) stringwidth"},
        {"setcharwidth_show", "/W findfont 10 scalefont setfont 100 100 moveto (ab) show currentpoint"},
        {"buildglyph_gets_names", "/G findfont 1000 scalefont setfont (ab\\310) stringwidth"},
        {"setcachedevice2", "/V findfont 20 scalefont setfont 10 10 moveto (a) show currentpoint"},
        {"glyphshow", "/T3 findfont 10 scalefont setfont 0 0 moveto /b glyphshow currentpoint"},
        {"ashow", "/T3 findfont 10 scalefont setfont 0 0 moveto 2 1 (ab) ashow currentpoint"},
        {"rotated", "/T3 findfont 10 scalefont setfont 30 rotate 0 0 moveto (aA) show currentpoint"},
        {"kshow", "/T3 findfont 10 scalefont setfont 0 0 moveto {pop pop 5 0 rmoveto} (aAb) kshow currentpoint"},
    };
    for (const auto& [theName, theSnippet] : kRows) theProgram += numberRow(theName, std::string("gsave ") + theSnippet + " grestore");
    mvtest::TempDir theDir;
    const auto [theOurs, theGs] = pstest::runBoth(theProgram, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    // Positions are kept in 1/256 of a device unit by Ghostscript.
    expectRowsAgree(theOurs.out, theGs.out, std::size(kRows), 1e-2);
}

// How often each glyph procedure runs, beside Ghostscript: a glyph of setcachedevice (BuildChar or
// BuildGlyph) runs once per glyph and size, whatever shows it later (show, stringwidth, glyphshow); one
// of setcharwidth every time it is shown, as does one over the glyph byte limit or outlined by charpath.
// Codes 97 and 200 both name /a; BuildChar draws its code, so codes naming .notdef are kept apart.
TEST(Type3Font, GlyphProceduresRunAsOftenAsGhostscripts) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    std::string theProgram =
        "/Calls 20 dict def\n"
        "/count { Calls exch 2 copy known { 2 copy get 1 add } { 1 } ifelse put } def\n"
        "/calls { Calls exch 2 copy known { get } { pop pop 0 } ifelse } def\n";
    // Font inName: BuildChar counts its calls, declares its metrics by inWidths and fills a box as wide
    // as its code.
    const auto countingFont = [](const std::string& inName, const std::string& inWidths) {
        return type3Font(inName, "/BuildChar { /" + inName + " count exch pop " + inWidths + " 0 0 3 -1 roll 2 mul 300 rectfill }");
    };
    theProgram += countingFont("C", "500 0 0 0 400 500 setcachedevice") + countingFont("D", "500 0 0 0 400 500 setcachedevice") +
                  countingFont("E", "500 0 0 0 400 500 setcachedevice") + countingFont("N", "500 0 0 0 400 500 setcachedevice") +
                  countingFont("S", "500 0 0 0 400 500 setcachedevice") + countingFont("Q", "500 0 0 0 400 500 setcachedevice") +
                  countingFont("L", "500 0 0 0 400 500 setcachedevice") + countingFont("W", "500 0 setcharwidth") +
                  type3Font("G", "/BuildChar { pop pop } /BuildGlyph { /G count pop pop 500 0 0 0 400 500 setcachedevice 0 0 300 300 rectfill }");
    const std::pair<const char*, const char*> kRows[] = {
        {"repeated_show", "/C findfont 20 scalefont setfont 10 10 moveto (ab\\310ab\\310) show (ab\\310) show /C calls"},
        {"two_sizes", "/D findfont 20 scalefont setfont 10 10 moveto (ab) show /D findfont 30 scalefont setfont (abab) show /D calls"},
        {"glyphshow_after_show", "/E findfont 20 scalefont setfont 10 10 moveto (ab) show /a glyphshow /b glyphshow /E calls"},
        {"notdef_codes_apart", "/N findfont 20 scalefont setfont 10 10 moveto (\\001\\002\\003\\001\\002\\003) show /N calls"},
        {"stringwidth_then_show", "/S findfont 20 scalefont setfont (abab) stringwidth pop pop 10 10 moveto (abab) show /S calls"},
        {"charpath", "/Q findfont 20 scalefont setfont 10 10 moveto (ab) true charpath (ab) true charpath newpath /Q calls"},
        {"setcharwidth", "/W findfont 20 scalefont setfont 10 10 moveto (ab\\310ab\\310) show /W calls"},
        {"buildglyph", "/G findfont 20 scalefont setfont 10 10 moveto (ab\\310ab\\310) show /G calls"},
        // Last: the limit stays for the rest of the job.
        {"over_the_byte_limit", "/L findfont 20 scalefont setfont 0 setcachelimit 10 10 moveto (abab) show /L calls"},
    };
    for (const auto& [theName, theSnippet] : kRows) theProgram += numberRow(theName, std::string("gsave ") + theSnippet + " grestore");
    // Ours on a page raster, whose device makes the cache devices.
    mvtest::TempDir theDir;
    const fs::path theFile = theDir / "calls.ps";
    mvtest::WriteFileBytes(theFile, theProgram);
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun",
                                            {"-r", "72", "-d", "gray", "-f", "null", "-o", (theDir / "ours").string(), theFile.string()},
                                            theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", theFile.string()}, theDir.path());
    expectRowsAgree(theOurs.out, theGs.out, std::size(kRows), 0);
}

TEST(Type3Font, PageAgreesWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    // Box glyphs at several sizes, turned and skewed, and glyphs drawn by curves and strokes.
    const std::string theProgram =
        type3Font("T3", kBoxes) +
        type3Font("C", kArcs) +
        "/T3 findfont 24 scalefont setfont 36 700 moveto (abAab AbaAb) show\n"
        "/T3 findfont 9 scalefont setfont 36 650 moveto (abAab AbaAb abAab) show\n"
        "/T3 findfont [30 0 10 30 0 0] makefont setfont 36 560 moveto (aAbAa) show\n"
        "gsave 300 400 translate 0 45 315 { gsave rotate 40 0 moveto (Ab) show grestore } for grestore\n"
        "/C findfont 40 scalefont setfont 36 150 moveto (abAab) show\n"
        "/C findfont 16 scalefont setfont 36 100 moveto (abAabAAbab) show showpage\n";
    mvtest::TempDir theDir;
    const std::vector<pstest::PagePair> thePages = pstest::renderGrayPages(theProgram, theDir.path(), true);
    ASSERT_EQ(thePages.size(), 1u);
    const double thePsnr = pstest::grayPsnr(thePages[0].ours, thePages[0].gs);
    std::printf("Type 3 page: PSNR %.1f dB\n", thePsnr);
    EXPECT_GE(thePsnr, 30.0);
}

// PDF Type 3 fonts whose FontMatrix is not 0.001 (a hundredth of the em per unit, and whole units
// with y flipped, as some converters write them), their Widths in glyph space, beside Ghostscript and
// MuPDF: letters stand apart rather than on one spot.
TEST(Type3Font, PDFFontMatricesPlaceGlyphsAsThePeers) {
    constexpr char kMutool[] = "/usr/bin/mutool";
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kMutool, mvtest::kCompare);
    std::string theContent;
    for (const char* theFont : {"F1", "F2"}) {
        for (const int theSize : {10, 24, 48}) {
            theContent += std::string("BT /") + theFont + " " + std::to_string(theSize) + " Tf 36 " +
                          std::to_string((theFont[1] == '1' ? 760 : 420) - 5 * theSize) + " Td (abbaababa) Tj ET\n";
        }
    }
    theContent += "BT /F2 30 Tf 0.8 0.6 -0.6 0.8 300 150 Tm 2 Tc (abab) Tj ET\n";
    mvtest::PDFWriter theFile;
    theFile.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> >>")
        .object(4, mvtest::PDFStream(theContent))
        .object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 70 70] /FontMatrix [0.01 0 0 0.01 0 0] "
                   "/CharProcs << /box 6 0 R /tri 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /box /tri] >> "
                   "/FirstChar 97 /LastChar 98 /Widths [60 70] >>")
        .object(6, mvtest::PDFStream("60 0 0 0 50 70 d1 5 0 40 70 re f"))
        .object(7, mvtest::PDFStream("70 0 0 0 70 70 d1 5 0 m 65 0 l 35 60 l f"))
        .object(8, "<< /Type /Font /Subtype /Type3 /FontBBox [0 -1 1 0] /FontMatrix [1 0 0 -1 0 0] "
                   "/CharProcs << /box 9 0 R /tri 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /box /tri] >> "
                   "/FirstChar 97 /LastChar 98 /Widths [0.6 0.75] >>")
        .object(9, mvtest::PDFStream("0.6 0 d0 0.05 -0.7 0.4 0.7 re f"))
        .object(10, mvtest::PDFStream("0.75 0 d0 0.05 0 m 0.7 0 l 0.375 -0.6 l f"));
    theFile.table(11, "<< /Size 11 /Root 1 0 R >>");
    mvtest::TempDir theDir;
    const fs::path thePDF = theDir / "t3.pdf";
    mvtest::WriteFileBytes(thePDF, theFile.bytes());
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", "150", "-a", "7", "-d", "gray", "-o", (theDir / "ours").string(),
                                                                     thePDF.string()},
                                            theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r150",
                                                                 "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                                                 "-sOutputFile=" + (theDir / "gs-1.png").string(), thePDF.string()},
                                          theDir.path());
    ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
    const auto theMu = mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "150", "-c", "gray", "-o", (theDir / "mu-1.png").string(), thePDF.string()},
                                          theDir.path());
    ASSERT_EQ(theMu.exitCode, 0) << theMu.err;
    for (const char* thePeer : {"gs", "mu"}) {
        const auto theCompare = mvtest::RunProgram(mvtest::kCompare, {"-metric", "PSNR", (theDir / "ours-1.png").string(),
                                                                      (theDir / (std::string(thePeer) + "-1.png")).string(), "null:"},
                                                   theDir.path());
        const double theRatio = std::atof(theCompare.err.c_str());
        std::printf("Type 3 font matrices beside %s: %.2f dB\n", thePeer, theRatio);
        EXPECT_GE(theRatio, 30.0) << thePeer << ": " << theCompare.err;
    }
}

// PDF Type 3 glyphs advance by the font's Widths, through its FontMatrix, where their d0 or d1 declares
// another width, as Ghostscript and MuPDF advance them: 25 glyphs of Widths 500 and d1 700, and under a
// FontMatrix of 0.01 a glyph of d0 wider than its Widths entry beside one of d1 narrower. The page beside
// both peers, and the last square's left edge where the Widths put it.
TEST(Type3Font, PDFGlyphsAdvanceByTheirWidths) {
    constexpr char kMutool[] = "/usr/bin/mutool";
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kMutool, mvtest::kCompare);
    const std::string theContent = "BT /F1 20 Tf 5 130 Td <" + std::string(50, '4') + "> Tj ET\n"
                                   "BT /F2 20 Tf 5 80 Td (abababab) Tj ET\n";
    mvtest::PDFWriter theFile;
    theFile.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 160] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 7 0 R >> >> >>")
        .object(4, mvtest::PDFStream(theContent))
        .object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 400 600] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << /sq 6 0 R >> /Encoding << /Type /Encoding /Differences [68 /sq] >> "
                   "/FirstChar 68 /LastChar 68 /Widths [500] /Resources << >> >>")
        .object(6, mvtest::PDFStream("700 0 0 0 400 600 d1 0 0 400 600 re f"))
        .object(7, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 70 70] /FontMatrix [0.01 0 0 0.01 0 0] "
                   "/CharProcs << /box 8 0 R /tri 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /box /tri] >> "
                   "/FirstChar 97 /LastChar 98 /Widths [120 80] >>")
        .object(8, mvtest::PDFStream("200 0 d0 5 0 40 70 re f"))
        .object(9, mvtest::PDFStream("30 0 0 0 70 70 d1 5 0 m 65 0 l 35 60 l f"));
    theFile.table(10, "<< /Size 10 /Root 1 0 R >>");
    mvtest::TempDir theDir;
    const fs::path thePDF = theDir / "t3.pdf";
    mvtest::WriteFileBytes(thePDF, theFile.bytes());
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", "72", "-a", "7", "-d", "gray", "-o", (theDir / "ours").string(),
                                                                     thePDF.string()},
                                            theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r72",
                                                                 "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                                                 "-sOutputFile=" + (theDir / "gs-1.png").string(), thePDF.string()},
                                          theDir.path());
    ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
    const auto theMu = mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "72", "-c", "gray", "-o", (theDir / "mu-1.png").string(), thePDF.string()},
                                          theDir.path());
    ASSERT_EQ(theMu.exitCode, 0) << theMu.err;
    for (const char* thePeer : {"gs", "mu"}) {
        const auto theCompare = mvtest::RunProgram(mvtest::kCompare, {"-metric", "PSNR", (theDir / "ours-1.png").string(),
                                                                      (theDir / (std::string(thePeer) + "-1.png")).string(), "null:"},
                                                   theDir.path());
        const double theRatio = std::atof(theCompare.err.c_str());
        std::printf("Type 3 glyphs by their Widths beside %s: %.2f dB\n", thePeer, theRatio);
        EXPECT_GE(theRatio, 30.0) << thePeer << ": " << theCompare.err;
    }
    // The 25th square of F1 begins 24 widths of 10 points on, at x 245 (by d1 it would begin at 341).
    pstest::GrayPage thePage;
    ASSERT_TRUE(pstest::readGrayPng(theDir / "ours-1.png", thePage));
    const size_t theRow = size_t(160 - 135) * thePage.width;
    EXPECT_LT(thePage.pixels[theRow + 247], 64);
    EXPECT_GT(thePage.pixels[theRow + 244], 192);
    EXPECT_GT(thePage.pixels[theRow + 260], 192);
}

// The ink of a gray page: its pixels' darkness summed, in whole black pixels.
double pageInk(const pstest::GrayPage& inPage) {
    double theInk = 0;
    for (const uint8_t p : inPage.pixels) theInk += (255 - p) / 255.0;
    return theInk;
}

// Bitmap fonts drawn smaller than their bitmaps keep their thin strokes, beside Ghostscript's ink on
// the same kind of page: a "T" of strokes half a pixel wide, ten times, from a Type 3 font whose
// BuildChar runs imagemask and from a PDF Type 3 font whose CharProc holds an inline image mask; and a
// page of text in 600-dpi bitmap fonts at 72 dpi, as a DVI converter writes it. On an anti-aliased page
// each pixel is as dark as the share of its sub-pixel centres the strokes cover (a PostScript glyph's
// strokes widened by a quarter of a sub-pixel at each edge), as Ghostscript's anti-aliased glyphs; MuPDF
// filters the PDF glyph's bitmap to the area it covers, a tenth less ink than sixteen sub-pixels in
// fifteen levels give. On an aliased or one-bit page a PostScript glyph's strokes are widened by a
// quarter of a pixel at each edge, as Ghostscript draws the masks of the glyphs it caches, and a PDF
// glyph's mask is sampled at the pixel centres alone, as it draws those.
TEST(Type3Font, BitmapGlyphsKeepTheirThinStrokes) {
    constexpr char kMutool[] = "/usr/bin/mutool";
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kMutool);
    const fs::path theFixtures = fs::path(MV_SOURCE_DIR) / "tests/pssrc/font/bitmaps";
    const struct {
        const char* what;
        std::vector<std::string> ours;  // psrun's page options
        std::vector<std::string> gs;    // Ghostscript's
        bool mutool;                    // whether MuPDF's ink is a peer too
    } kPages[] = {
        {"anti-aliased", {"-a", "7", "-d", "gray"}, {"-sDEVICE=pnggray", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"}, true},
        {"aliased", {"-a", "0", "-d", "gray"}, {"-sDEVICE=pnggray", "-dTextAlphaBits=1", "-dGraphicsAlphaBits=1"}, false},
        {"one-bit", {"-d", "mono"}, {"-sDEVICE=pngmono"}, false},
    };
    const struct {
        const char* file;
        const char* size;  // of the page both draw, in points (pixels at 72 dpi)
        double muShare;    // how far ours may stand from MuPDF's ink, as a share of it (0: not drawn by MuPDF)
    } kCases[] = {{"thin-strokes.ps", "100x100", 0}, {"thin-strokes.pdf", "100x100", 0.12}, {"bitmap-fonts.ps", "612x792", 0}};
    for (const auto& thePage : kPages) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(thePage.what) + " " + c.file);
            mvtest::TempDir theDir;
            const std::string theFile = (theFixtures / c.file).string();
            std::vector<std::string> theArguments = {"-r", "72"};
            theArguments.insert(theArguments.end(), thePage.ours.begin(), thePage.ours.end());
            theArguments.insert(theArguments.end(), {"-o", (theDir / "ours").string(), theFile});
            const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", theArguments, theDir.path());
            ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
            EXPECT_EQ(theOurs.err, "");
            std::vector<std::string> theGsArguments = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72", "-g" + std::string(c.size), "-dFIXEDMEDIA",
                                                       "-sOutputFile=" + (theDir / "gs-1.png").string()};
            theGsArguments.insert(theGsArguments.end(), thePage.gs.begin(), thePage.gs.end());
            theGsArguments.push_back(theFile);
            const auto theGs = mvtest::RunProgram(pstest::kGhostscript, theGsArguments, theDir.path());
            ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
            pstest::GrayPage theOurPage, theGsPage;
            ASSERT_TRUE(pstest::readGrayPng(theDir / "ours-1.png", theOurPage));
            ASSERT_TRUE(pstest::readGrayPng(theDir / "gs-1.png", theGsPage));
            ASSERT_EQ(theOurPage.width, theGsPage.width);
            ASSERT_EQ(theOurPage.height, theGsPage.height);
            const double theOurInk = pageInk(theOurPage), theGsInk = pageInk(theGsPage);
            std::printf("%s %s at 72 dpi: ink %.1f, Ghostscript's %.1f, PSNR %.1f dB\n", thePage.what, c.file, theOurInk, theGsInk,
                        pstest::grayPsnr(theOurPage, theGsPage));
            EXPECT_NEAR(theOurInk, theGsInk, 0.05 * theGsInk);
            if (thePage.mutool && c.muShare > 0) {
                const auto theMu = mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "72", "-c", "gray", "-o", (theDir / "mu-1.png").string(), theFile},
                                                      theDir.path());
                ASSERT_EQ(theMu.exitCode, 0) << theMu.err;
                pstest::GrayPage theMuPage;
                ASSERT_TRUE(pstest::readGrayPng(theDir / "mu-1.png", theMuPage));
                const double theMuInk = pageInk(theMuPage);
                std::printf("%s: MuPDF's ink %.1f, PSNR %.1f dB\n", c.file, theMuInk, pstest::grayPsnr(theOurPage, theMuPage));
                EXPECT_NEAR(theOurInk, theMuInk, c.muShare * theMuInk);
            }
        }
    }
}

// A clipping show (PDF render mode 7, charpath then clip) of a Type 3 font clips to what its glyph
// procedures fill and stroke, beside the peer that does so (MuPDF for PDF glyphs of d1, Ghostscript for
// charpath with strokes outlined); a render mode set after Tf clips as one set before it, and the glyphs
// before a Tf within the text object stay in its clip. The page is then painted whole: only the
// glyphs' shapes take the paint.
TEST(Type3Font, ClippingShowsClipToWhatGlyphProceduresPaint) {
    constexpr char kMutool[] = "/usr/bin/mutool";
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kMutool, mvtest::kCompare);
    const char kPaint[] = "0 0 612 792";
    const auto thePDF = [&](const std::string& inText) {
        mvtest::PDFWriter theFile;
        theFile.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                       "/Resources << /Font << /F 5 0 R /G 5 0 R >> >> >>")
            .object(4, mvtest::PDFStream(inText + "\n0.3 g " + kPaint + " re f\n"))
            .object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                       "/CharProcs << /box 6 0 R /tri 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /box /tri] >> "
                       "/FirstChar 97 /LastChar 98 /Widths [1000 1000] >>")
            .object(6, mvtest::PDFStream("1000 0 0 0 800 800 d1 100 100 600 300 re f 100 500 m 700 700 l 80 w S"))
            .object(7, mvtest::PDFStream("1000 0 0 0 800 800 d1 100 100 m 700 100 l 400 700 l h f"));
        theFile.table(8, "<< /Size 8 /Root 1 0 R >>");
        return theFile.bytes();
    };
    const std::string theCharpath =
        "<< /PageSize [612 792] >> setpagedevice\n" + type3Font("S", "/BuildChar { exch pop 97 eq { 1000 0 0 0 800 800 setcachedevice 100 100 moveto 600 0 rlineto 0 300 rlineto "
                       "-600 0 rlineto closepath fill 100 500 moveto 700 700 lineto 80 setlinewidth stroke } "
                       "{ 1000 0 setcharwidth 1 0 0 setrgbcolor 100 100 moveto 700 100 lineto 400 700 lineto closepath fill "
                       "50 setlinewidth 1 setlinecap 600 600 moveto 700 700 lineto stroke } ifelse }") +
        "/S findfont 100 scalefont setfont 50 500 moveto (abab) true charpath clip newpath\n0.3 setgray " + kPaint +
        " rectfill showpage\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* peer;  // kMutool or Ghostscript
    } kCases[] = {
        {"mode7.pdf", thePDF("BT /F 100 Tf 7 Tr 50 500 Td (abab) Tj ET"), kMutool},
        {"two-fonts.pdf", thePDF("BT 7 Tr /F 100 Tf 50 500 Td (ab) Tj /G 100 Tf (ba) Tj ET"), kMutool},
        {"charpath.ps", theCharpath, pstest::kGhostscript},
    };
    mvtest::TempDir theDir;
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        const fs::path theFile = theDir / theCase.name;
        mvtest::WriteFileBytes(theFile, theCase.bytes);
        const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", "100", "-a", "7", "-d", "gray", "-o", (theDir / "ours").string(),
                                                                         theFile.string()},
                                                theDir.path());
        ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
        const fs::path thePeerPage = theDir / "peer-1.png";
        const auto thePeer =
            theCase.peer == std::string(kMutool)
                ? mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "100", "-c", "gray", "-o", thePeerPage.string(), theFile.string()}, theDir.path())
                : mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r100",
                                                            "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                                            "-sOutputFile=" + thePeerPage.string(), theFile.string()},
                                     theDir.path());
        ASSERT_EQ(thePeer.exitCode, 0) << thePeer.err;
        pstest::GrayPage thePages[2];
        ASSERT_TRUE(pstest::readGrayPng(theDir / "ours-1.png", thePages[0]));
        ASSERT_TRUE(pstest::readGrayPng(thePeerPage, thePages[1]));
        ASSERT_EQ(thePages[0].pixels.size(), thePages[1].pixels.size());
        // The page is neither blank (the clip emptied) nor painted whole (the clip lost).
        const auto theDark = std::count_if(thePages[0].pixels.begin(), thePages[0].pixels.end(), [](uint8_t p) { return p < 128; });
        EXPECT_GT(theDark, 0);
        EXPECT_LT(theDark, std::ssize(thePages[0].pixels) / 10);
        const double thePsnr = pstest::grayPsnr(thePages[0], thePages[1]);
        std::printf("Clipping show %s beside %s: %.2f dB\n", theCase.name, theCase.peer, thePsnr);
        EXPECT_GE(thePsnr, 30.0);
    }
}

// A glyph kept in the cache paints the pixels it painted when its procedure drew it on the page: Type 3
// text shown with its cache devices beside the same text drawn directly (PostScript: no cache device
// under a glyph byte limit of 0; PDF: d0 in place of d1), on the aliased, anti-aliased, supersampled and
// one-bit pages, in black, gray and colour, turned and at several sizes, glyphs of fills, strokes and
// image masks (but for the anti-aliased page, where a kept glyph's image mask is smoothed as its
// outlines are, and one drawn on the page is not).
TEST(Type3Font, CachedGlyphsPaintAsGlyphsDrawnOnThePage) {
    const std::string theOutlines =
        type3Font("T3", kBoxes) +
        type3Font("C", kArcs) +
        "/T3 findfont 24 scalefont setfont 36 700 moveto (abAab AbaAb) show\n"
        "0.5 setgray /T3 findfont 9 scalefont setfont 36 650 moveto (abAab AbaAb abAab) show\n"
        "0.2 0.4 0.8 setrgbcolor /T3 findfont [30 0 10 30 0 0] makefont setfont 36 560 moveto (aAbAa) show 0 setgray\n"
        "gsave 300 400 translate 0 45 315 { gsave rotate 40 0 moveto (Ab) show grestore } for grestore\n"
        "/C findfont 40 scalefont setfont 36 150 moveto (abAab) show\n"
        "/C findfont 16 scalefont setfont 36 100 moveto (abAabAAbab) show\n";
    const std::string theMasks =
        type3Font("M", "/BuildChar { pop pop 600 0 0 0 600 600 setcachedevice 600 600 scale 8 8 true [8 0 0 8 0 0] "
                       "{<81422418 18244281>} imagemask }") +
        "/M findfont 30 scalefont setfont 36 300 moveto (aaAAbb) show 0.5 setgray (aaAAbb) show\n";
    // The PDF font: a box and an arc in CharProcs, run with d1 (kept) or d0 (drawn).
    const auto thePDF = [](bool inKept) {
        const std::string theMetrics = inKept ? " 0 0 0 700 700 d1 " : " 0 d0 ";
        const std::string theGlyphs[] = {"600" + theMetrics + "50 0 400 700 re f",
                                         "700" + theMetrics + "350 350 m 650 350 l 650 516 516 650 350 650 c f"};
        std::string theContent;
        for (const int theSize : {9, 24, 48}) {
            theContent += "BT /F " + std::to_string(theSize) + " Tf 36 " + std::to_string(760 - 3 * theSize) + " Td (abbaab) Tj ET\n";
        }
        theContent += "0.5 g BT /F 30 Tf 0.8 0.6 -0.6 0.8 200 300 Tm (abab) Tj ET\n";
        mvtest::PDFWriter theFile;
        theFile.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F 5 0 R >> >> >>")
            .object(4, mvtest::PDFStream(theContent))
            .object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 700 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                       "/CharProcs << /box 6 0 R /arc 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /box /arc] >> "
                       "/FirstChar 97 /LastChar 98 /Widths [600 700] >>")
            .object(6, mvtest::PDFStream(theGlyphs[0]))
            .object(7, mvtest::PDFStream(theGlyphs[1]));
        theFile.table(8, "<< /Size 8 /Root 1 0 R >>");
        return theFile.bytes();
    };
    mvtest::TempDir theDir;
    const std::string theText = theOutlines + theMasks + "showpage\n";
    const std::pair<std::string, std::string> kPairs[] = {
        {"kept.ps", theText}, {"drawn.ps", "0 setcachelimit\n" + theText}, {"kept.pdf", thePDF(true)}, {"drawn.pdf", thePDF(false)},
        {"kept-outlines.ps", theOutlines + "showpage\n"}, {"drawn-outlines.ps", "0 setcachelimit\n" + theOutlines + "showpage\n"}};
    for (const auto& [theName, theBytes] : kPairs) mvtest::WriteFileBytes(theDir / theName, theBytes);
    const std::vector<std::string> kPages[] = {{"-a", "0", "-d", "gray"}, {"-a", "7", "-d", "gray"}, {"-a", "8", "-d", "gray"},
                                               {"-a", "0", "-d", "mono"}};
    for (const std::vector<std::string>& thePage : kPages) {
        for (const char* theKind : {"ps", "pdf"}) {
            const std::string theLabel = thePage[1] + " " + thePage[3] + " " + theKind;
            pstest::GrayPage theRendered[2];
            for (int i = 0; i < 2; ++i) {
                const bool theSmoothed = thePage[1] == "7" && std::string(theKind) == "ps";
                const std::string theStem = std::string(i == 0 ? "kept" : "drawn") + (theSmoothed ? "-outlines." : ".") + theKind;
                std::vector<std::string> theArguments = {"-r", "150"};
                theArguments.insert(theArguments.end(), thePage.begin(), thePage.end());
                theArguments.insert(theArguments.end(), {"-o", (theDir / theStem).string(), (theDir / theStem).string()});
                const auto theRun = mvtest::RunProgram(MV_BINARY_DIR "/psrun", theArguments, theDir.path());
                ASSERT_EQ(theRun.exitCode, 0) << theLabel << theRun.err;
                ASSERT_TRUE(pstest::readGrayPng(theDir / (theStem + "-1.png"), theRendered[i])) << theLabel;
            }
            // Anti-aliased marks of one glyph that overlap (the fill and stroke of C) meet in the glyph's
            // coverage rather than on the page: the two roundings may part by a level or two.
            ASSERT_EQ(theRendered[0].pixels.size(), theRendered[1].pixels.size()) << theLabel;
            int theLargest = 0;
            for (size_t i = 0; i < theRendered[0].pixels.size(); ++i)
                theLargest = std::max(theLargest, std::abs(int(theRendered[0].pixels[i]) - theRendered[1].pixels[i]));
            EXPECT_LE(theLargest, thePage[1] == "7" ? 2 : 0) << theLabel;
        }
    }
}

TEST(Type3Font, BadFontsAndProceduresEndInErrors) {
    struct Case {
        const char* what;
        std::string program;
        const char* error;
    };
    const Case kCases[] = {
        {"BuildGlyph without BuildChar", type3Font("X", "/BuildGlyph { pop pop }"), "invalidfont"},
        {"a glyph procedure showing its own font", type3Font("X", "/BuildChar { 500 0 setcharwidth pop setfont 0 0 moveto (a) show }") +
                                                       "/X findfont 10 scalefont setfont 0 0 moveto (a) show",
         "limitcheck"},
        {"glyphshow of a name the encoding lacks, without .notdef",
         "/X << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1] /Encoding 256 array dup 0 1 255 { /x put dup } for "
         "pop /BuildChar { pop pop } >> definefont 10 scalefont setfont 0 0 moveto /y glyphshow",
         "invalidfont"},
        {"an error inside BuildChar", type3Font("X", "/BuildChar { pop pop 1 0 div }") + "/X findfont 10 scalefont setfont 0 0 moveto (a) show",
         "undefinedresult"},
    };
    for (const Case& theCase : kCases) {
        PSContext theContext;
        addEmbeddedResources(theContext);
        ASSERT_TRUE(runPrologFile(theContext, "prolog.ps"));
        const std::string theError = t1test::runPS(theContext, theCase.program);
        EXPECT_NE(theError.find(theCase.error), std::string::npos) << theCase.what << ": " << theError;
    }
    PSContext theContext;
    addEmbeddedResources(theContext);
    ASSERT_TRUE(runPrologFile(theContext, "prolog.ps"));
    t1test::runPS(theContext, type3Font("X", "/BuildGlyph { pop pop }"));
    EXPECT_NE(theContext.lastMessage().find("Invalid font dictionary (type 3)"), std::string::npos) << theContext.lastMessage();
}

}  // namespace
