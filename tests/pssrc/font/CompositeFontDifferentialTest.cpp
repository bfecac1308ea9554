// Composite fonts, CMaps and CFF font sets beside Ghostscript: Type 0 fonts of FMapType 2 to 8 over
// Type 1 and Type 3 rectangle glyphs (aliased pages), Japanese text through composefont, the embedded CMaps and a
// CID-keyed CFF font set, a URW font set's page, a font set the resource map lists, and stringwidth
// rows at size 1000.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Operations/ExportTestSupport.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/pssrc/support/GrayPages.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::DiffCase;
namespace fs = std::filesystem;

// A FontSet resource of a CFF table, as a job runs it.
std::string fontSetProgram(const std::string& inSetName, const std::string& inTable) {
    return "/FontSetInit /ProcSet findresource begin\n/" + inSetName + " " + std::to_string(inTable.size()) + " StartData " + inTable +
           "\n";
}

// The Japanese CID-keyed CFF fixture as a font set defining the CIDFont MorvellanCJKTest-Regular.
std::string japaneseFontSet() {
    return fontSetProgram("MorvellanCJKTest",
                          mvtest::ReadFileBytes(fs::path(MV_SOURCE_DIR) / "tests/pssrc/font/cjk/MorvellanCJKTest-Regular.cff"));
}

// The program that runs the setup, then each row, writing the row's stack.
std::string rowsProgram(const std::string& inSetup, std::span<const DiffCase> inCases) {
    std::ostringstream theProgram;
    theProgram << pstest::kDumpPrologue << inSetup;
    for (const DiffCase& theCase : inCases) theProgram << pstest::snippetLines(theCase.name, theCase.program);
    return theProgram.str();
}

// The rows, after the setup, beside Ghostscript.
void expectRowsAgree(const std::string& inSetup, std::span<const DiffCase> inCases) {
    mvtest::TempDir theDir;
    const auto [theOurs, theGs] = pstest::runBoth(rowsProgram(inSetup, inCases), theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    pstest::expectCasesAgree(inCases, theOurs.out, theGs.out);
}

// The CFF table of a URW OpenType font, through fontTools.
std::string urwTable(const fs::path& inFolder, const char* inFont) {
    const fs::path theOut = inFolder / (std::string(inFont) + ".cff");
    const auto theRun = mvtest::RunProgram(exporttest::kPython, {"-c",
                                                     "import sys\nfrom fontTools.ttLib import TTFont\n"
                                                     "open(sys.argv[2], 'wb').write(TTFont(sys.argv[1]).getTableData('CFF '))",
                                                     std::string("/usr/share/fonts/opentype/urw-base35/") + inFont + ".otf", theOut.string()},
                                           inFolder);
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    return mvtest::ReadFileBytes(theOut);
}

// The composite fonts of the Japanese set: horizontal CMaps only (Ghostscript draws vertical
// CFF CIDFonts horizontally).
const char kJapaneseFonts[] =
    "/J /UniJIS-UCS2-H [/MorvellanCJKTest-Regular] composefont pop\n"
    "/JI /Identity-H [/MorvellanCJKTest-Regular] composefont pop\n"
    "/JS /90ms-RKSJ-H [/MorvellanCJKTest-Regular] composefont pop\n"
    "/JE /EUC-H [/MorvellanCJKTest-Regular] composefont pop\n"
    "/JU /UniJIS-UTF8-H [/MorvellanCJKTest-Regular] composefont pop\n";

// Type 0 fonts of each FMapType over Helvetica and Times-Roman (and a widened Times).
const char kType0Fonts[] =
    "/mk { 6 dict begin /FMapType exch def /Encoding exch def /FontType 0 def /FontMatrix [1 0 0 1 0 0] def\n"
    "  /FDepVector [ /Helvetica findfont /Times-Roman findfont dup [2 0 0 1 0 0] makefont ] def currentdict end definefont pop } def\n"
    "/F2 [0 1 2] 2 mk /F3 [0 1 2] 3 mk /F4 [1 0] 4 mk /F5 [0 1 2 0 1 2] 5 mk /F7 [0 1 2 253 {0} repeat 2 1 0] 7 mk /F8 [0 2] 8 mk\n"
    "/F6 << /FontType 0 /FMapType 6 /SubsVector <01 0100 0080> /FontMatrix [1 0 0 1 0 0] /Encoding [0 1 2]\n"
    "  /FDepVector [ /Helvetica findfont /Times-Roman findfont dup [2 0 0 1 0 0] makefont ] >> definefont pop\n"
    "/F8s << /FontType 0 /FMapType 8 /ShiftIn 65 /ShiftOut 66 /FontMatrix [0.5 0 0 0.5 0 0] /Encoding [0 1]\n"
    "  /FDepVector [ /Helvetica findfont /Times-Roman findfont ] >> definefont pop\n";

const DiffCase kWidthCases[] = {
    {"fmap2", "/F2 findfont 1000 scalefont setfont (\\000A\\001A\\002B\\000W) stringwidth", nullptr, nullptr},
    {"fmap2_odd", "/F2 findfont 1000 scalefont setfont (\\000A\\001) stringwidth", "R:667 R:0 ",
     "a code cut short by the end of the string ends it (Ghostscript raises rangecheck)"},
    {"fmap3", "/F3 findfont 1000 scalefont setfont (AB\\377\\001AB\\377\\002C\\377\\000W) stringwidth", nullptr, nullptr},
    {"fmap4", "/F4 findfont 1000 scalefont setfont (A\\301B\\327) stringwidth", nullptr, nullptr},
    {"fmap5", "/F5 findfont 1000 scalefont setfont (\\000A\\000\\301\\001A\\002\\327) stringwidth", nullptr, nullptr},
    {"fmap6", "/F6 findfont 1000 scalefont setfont (\\000A\\001A\\001\\020\\002\\000) stringwidth", nullptr, nullptr},
    {"fmap7", "/F7 findfont 1000 scalefont setfont (A\\377\\001B\\377\\377\\000C\\377\\002D) stringwidth", nullptr, nullptr},
    {"fmap8", "/F8 findfont 1000 scalefont setfont (A\\016AW\\017W) stringwidth", nullptr, nullptr},
    {"fmap8_own_shifts", "/F8s findfont 1000 scalefont setfont (xByAz) stringwidth", nullptr, nullptr},
    {"fmap4_kshow", "/F4 findfont 1000 scalefont setfont 0 0 moveto { pop pop 10 0 rmoveto } (A\\301B) kshow currentpoint",
     nullptr, nullptr},
    {"fmap_glyphshow", "/F2 findfont 1000 scalefont setfont 0 0 moveto { /A glyphshow } stopped { $error /errorname get } { /ok } ifelse",
     nullptr, nullptr},
    {"cjk_unicode", "/J findfont 1000 scalefont setfont <65e5 672c 8a9e 0041 3042 30a2 6f22 5b57> stringwidth", nullptr, nullptr},
    {"cjk_identity", "/JI findfont 1000 scalefont setfont <0001 0022 0283 0284> stringwidth", nullptr, nullptr},
    {"cjk_shift_jis", "/JS findfont 1000 scalefont setfont <93fa 967b 8cea 41 82a0 8341> stringwidth", nullptr, nullptr},
    {"cjk_euc", "/JE findfont 1000 scalefont setfont <c6fc cbdc b8ec 41 a4a2 a5a2> stringwidth", nullptr, nullptr},
    {"cjk_utf8", "/JU findfont 1000 scalefont setfont <e697a5 e69cac 41 e38182> stringwidth", nullptr, nullptr},
    {"cjk_scaled", "/J findfont 12 scalefont setfont <65e5 672c> stringwidth", nullptr, nullptr},
    {"cjk_font_type", "/J findfont dup /FontType get exch /FMapType get", nullptr, nullptr},
    {"cidfont_type", "/MorvellanCJKTest-Regular /CIDFont findresource dup /CIDFontType get exch /FontType get", nullptr, nullptr},
    {"cidfont_ros", "/MorvellanCJKTest-Regular /CIDFont findresource /CIDSystemInfo get dup /Registry get exch /Ordering get", nullptr,
     nullptr},
    {"cmap_wmode", "/UniJIS-UCS2-V /CMap findresource /WMode get /UniJIS-UCS2-H /CMap findresource /WMode get", nullptr, nullptr},
    {"composefont_no_cmap", "mark { /X /NoSuchCMapAnywhere [/MorvellanCJKTest-Regular] composefont } stopped cleartomark "
                            "$error /errorname get", nullptr, nullptr},
    {"nested_composite", "mark { /N << /FontType 0 /FMapType 2 /Encoding [0] /FDepVector [/F2 findfont] /FontMatrix [1 0 0 1 0 0] >> "
                         "definefont 10 scalefont setfont 0 0 moveto (\\000\\000A) show } stopped { cleartomark $error /errorname get } "
                         "{ cleartomark /ok } ifelse",
     "N:invalidfont ", "a composite font among the descendants is refused at definefont (Ghostscript splits it again)"},
    {"self_nested", "mark { << /FontType 0 /FMapType 2 /Encoding [0] /FDepVector [null] /FontMatrix [1 0 0 1 0 0] >> "
                    "dup /FDepVector get 0 2 index put /S exch definefont 10 scalefont setfont 0 0 moveto (\\000A) show } stopped "
                    "{ cleartomark $error /errorname get } { cleartomark /ok } ifelse", nullptr, nullptr},
    {"fmap_out_of_range", "mark { /X << /FontType 0 /FMapType 1 /FontMatrix [1 0 0 1 0 0] /Encoding [0] "
                          "/FDepVector [/Helvetica findfont] >> definefont } stopped cleartomark $error /errorname get", nullptr, nullptr},
};

TEST(CompositeFontDifferential, StringwidthRowsAtAThousand) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    expectRowsAgree(japaneseFontSet() + kJapaneseFonts + kType0Fonts, kWidthCases);
}

// A Type 1 font of rectangle glyphs r0 ... r15 (plain charstrings), code c drawing r(c mod 16); the
// rectangles differ in width and height, and the two fonts in where they stand.
std::string rectangleFont(const char* inName, int inShift) {
    std::string theFont = std::string("/") + inName + " 10 dict begin /FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0] def\n"
              "/FontBBox [0 0 1000 1000] def /PaintType 0 def /Private << /lenIV -1 /BlueValues [] >> def\n"
              "/Encoding [ 0 1 255 { 16 mod (r) exch 2 string cvs concatstrings cvn } for ] def\n"
              "/CharStrings 17 dict def CharStrings /.notdef " + t1test::hexString(t1test::assemble("0 500 hsbw endchar")) + " put\n";
    for (int i = 0; i < 16; ++i) {
        const int theWidth = 100 + 40 * (i % 8), theHeight = 200 + 40 * i, theX = 40 + inShift;
        const std::string theGlyph = "0 " + std::to_string(theWidth + 150) + " hsbw " + std::to_string(theX) + " " + std::to_string(inShift) +
                                     " rmoveto " + std::to_string(theWidth) + " 0 rlineto 0 " + std::to_string(theHeight) + " rlineto -" +
                                     std::to_string(theWidth) + " 0 rlineto closepath endchar";
        theFont += "CharStrings /r" + std::to_string(i) + " " + t1test::hexString(t1test::assemble(theGlyph)) + " put\n";
    }
    return theFont + "currentdict end definefont pop\n";
}

// The same rectangles as a Type 3 font: BuildChar caches and fills the rectangle of code mod 16.
std::string rectangleType3Font(const char* inName, int inShift) {
    const std::string theX = std::to_string(40 + inShift), theY = std::to_string(inShift);
    return std::string("/") + inName + " 10 dict begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def\n"
           "/FontBBox [0 0 1000 1000] def /Encoding [ 0 1 255 { 16 mod (r) exch 2 string cvs concatstrings cvn } for ] def\n"
           // code -> width height -> cached, then x y width height rectfill
           "/BuildChar { exch pop 16 mod dup 8 mod 40 mul 100 add exch 40 mul 200 add\n"
           "  exch dup 150 add 0 " + theX + " " + theY + " 4 index " + theX + " add 6 index " + theY + " add setcachedevice\n"
           "  exch " + theX + " " + theY + " 4 2 roll rectfill } bind def\n"
           "currentdict end definefont pop\n";
}

TEST(CompositeFontDifferential, FMapTypesOverRectangleGlyphsAliased) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const struct {
        const char* kind;
        std::string (*font)(const char*, int);
    } kKinds[] = {{"Type 1", rectangleFont}, {"Type 3", rectangleType3Font}};
    for (const auto& theKind : kKinds) {
        SCOPED_TRACE(theKind.kind);
        // concatstrings for both interpreters.
        std::string theProgram = "/concatstrings { exch dup length 2 index length add string dup dup 4 2 roll copy length "
                                 "4 -1 roll putinterval } bind def\n" +
                                 theKind.font("RectA", 0) + theKind.font("RectB", 60) +
                                 "/mk { 6 dict begin /FMapType exch def /Encoding exch def /FontType 0 def "
                                 "/FontMatrix [1 0 0 1 0 0] def /FDepVector [ /RectA findfont /RectB findfont dup [1.5 0 0 0.5 0 0] makefont ] def "
                                 "currentdict end definefont pop } def\n"
                                 "/F2 [0 1 2] 2 mk /F3 [0 1 2] 3 mk /F4 [1 0] 4 mk /F5 [0 1 2 0 1 2] 5 mk /F7 [0 1 2 253 {0} repeat 2 1 0] 7 mk /F8 [0 2] 8 mk\n"
                                 "/F6 << /FontType 0 /FMapType 6 /SubsVector <01 0100 0080> /FontMatrix [1 0 0 1 0 0] /Encoding [0 1 2] "
                                 "/FDepVector [ /RectA findfont /RectB findfont dup [1.5 0 0 0.5 0 0] makefont ] >> definefont pop\n";
        const std::pair<const char*, const char*> kLines[] = {
            {"F2", "(\\000\\001\\001\\002\\002\\003\\000\\004\\001\\005)"},
            {"F3", "(\\001\\002\\377\\001\\003\\004\\377\\002\\005\\006\\377\\000\\007)"},
            {"F4", "(\\001\\201\\002\\202\\003\\203\\017)"},
            {"F5", "(\\000\\001\\000\\201\\001\\002\\002\\203\\001\\204)"},
            {"F6", "(\\000\\001\\001\\002\\002\\003\\000\\017)"},
            {"F7", "(\\001\\377\\001\\002\\377\\377\\000\\003\\377\\002\\004)"},
            {"F8", "(\\001\\002\\016\\003\\004\\017\\005\\006)"},
        };
        // At 48 points and 150 dpi a glyph unit is a tenth of a pixel and the origins lie on whole pixels
        // (36 points are 75 pixels): the rectangles' edges fall between pixels.
        int y = 0;
        for (const auto& [theFont, theString] : kLines) {
            theProgram += std::string("/") + theFont + " findfont 48 scalefont setfont 36 " + std::to_string(720 - 86.4 * y) + " moveto " +
                          theString + " show\n";
            ++y;
        }
        theProgram += "showpage\n";
        mvtest::TempDir theDir;
        const auto thePages = pstest::renderGrayPages(theProgram, theDir.path(), false);
        ASSERT_EQ(thePages.size(), 1u);
        EXPECT_LE(pstest::differingShare(thePages[0].ours, thePages[0].gs), 0.001);
    }
}

// A CIDFont file of Type 1 glyph data (CIDFontType 0): CIDs 0 to 7 are rectangles of their own
// widths and heights, read by StartData from the file.
std::string rectangleCIDFont() {
    std::vector<std::string> theGlyphs;
    for (int c = 0; c < 8; ++c) {
        const int theWidth = 100 + 50 * c, theHeight = 300 + 60 * c;
        theGlyphs.push_back(t1test::assemble("0 " + std::to_string(theWidth + 200) + " hsbw 50 0 rmoveto " + std::to_string(theWidth) +
                                             " 0 rlineto 0 " + std::to_string(theHeight) + " rlineto -" + std::to_string(theWidth) +
                                             " 0 rlineto closepath endchar"));
    }
    std::string theMap, theData;
    size_t theOffset = (theGlyphs.size() + 1) * 3;
    for (size_t i = 0; i <= theGlyphs.size(); ++i) {
        theMap += '\0';
        theMap += static_cast<char>(theOffset >> 8);
        theMap += static_cast<char>(theOffset & 0xFF);
        if (i < theGlyphs.size()) theOffset += theGlyphs[i].size(), theData += theGlyphs[i];
    }
    return std::string("/CIDInit /ProcSet findresource begin 20 dict begin /CIDFontName /RectCID def /CIDFontType 0 def\n") +
           "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Identity) def /Supplement 0 def end def\n"
           "/FontBBox [0 0 1000 1000] def /FontMatrix [0.001 0 0 0.001 0 0] def /CIDMapOffset 0 def /FDBytes 1 def\n"
           "/GDBytes 2 def /CIDCount 8 def /FDArray [ 5 dict dup begin /FontType 1 def /PaintType 0 def\n"
           "/FontMatrix [1 0 0 1 0 0] def /Private 5 dict dup begin /lenIV -1 def /BlueValues [] def /SubrCount 0 def\n"
           "/SDBytes 1 def /SubrMapOffset 0 def end def end ] def\n" +
           "(Binary) " + std::to_string(theMap.size() + theData.size()) + " StartData " + theMap + theData + "\n";
}

// The rectangle CIDFont under another name with extra entries (a font of its own: Ghostscript gives a
// copy's CDevProc and Metrics2 to its original).
std::string rectangleCIDFontWith(const char* inName, const std::string& inEntries) {
    std::string theFont = rectangleCIDFont();
    theFont.replace(theFont.find("/RectCID "), 9, std::string("/") + inName + " ");
    theFont.insert(theFont.find("/CIDFontType 0 def") + 18, " " + inEntries);
    return theFont;
}

TEST(CompositeFontDifferential, Type1CIDFontThroughComposefont) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    // RectCIDW: the same glyphs, a font of their own (gs gives a copy's CDevProc to its original), whose
    // CDevProc gives every glyph the width 1234 and CID 2 the width 2000.
    const std::string theWide = rectangleCIDFontWith("RectCIDW", "/CDevProc { 2 eq { 2000 } { 1234 } ifelse 11 -1 roll pop 10 1 roll } bind def");
    const std::string theFonts = rectangleCIDFont() + theWide + "/R /Identity-H [/RectCID] composefont pop\n"
                                 "/RW /Identity-H [/RectCIDW] composefont pop\n";
    const DiffCase kCases[] = {
        {"widths", "/R findfont 1000 scalefont setfont <0000 0001 0002 0007 0003> stringwidth", nullptr, nullptr},
        {"cdevproc_widths", "/RW findfont 1000 scalefont setfont <0000 0001 0002> stringwidth", nullptr, nullptr},
        {"missing_cid", "/R findfont 1000 scalefont setfont <0009> stringwidth", nullptr, nullptr},
        {"cidfont_type", "/RectCID /CIDFont findresource /CIDFontType get", nullptr, nullptr},
    };
    expectRowsAgree(theFonts, kCases);

    mvtest::TempDir theDir;
    const std::string thePage = theFonts + "/R findfont 48 scalefont setfont 36 720 moveto <0000 0001 0002 0003 0004 0005 0006 0007> show\n"
                                           "/R findfont 24 scalefont setfont 36 633.6 moveto <0007 0006 0005 0004 0003 0002 0001> show\nshowpage\n";
    const auto thePages = pstest::renderGrayPages(thePage, theDir.path(), false);
    ASSERT_EQ(thePages.size(), 1u);
    EXPECT_LE(pstest::differingShare(thePages[0].ours, thePages[0].gs), 0.001);
}

// In vertical writing a CDevProc's w1 advances the glyph and its v places it (rectangle CID 1: x 50 to
// 200, y 0 to 360); it is handed Metrics2's w1 and v.
TEST(CompositeFontDifferential, CDevProcInVerticalWriting) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const std::string theFonts =
        rectangleCIDFontWith("RectCIDC", "/CDevProc { pop pop pop pop pop 0 -800 100 700 } bind def") +
        rectangleCIDFontWith("RectCIDM", "/Metrics2 << 1 [20 -740 125 890] >> def "
                                         "/CDevProc { 11 array astore dup 6 4 getinterval userdict /Seen 3 -1 roll put aload pop pop } bind def") +
        "/RC /Identity-V [/RectCIDC] composefont pop /RM /Identity-V [/RectCIDM] composefont pop\n";
    const DiffCase kCases[] = {
        {"widths", "/RC findfont 1000 scalefont setfont <0001 0002> stringwidth", nullptr, nullptr},
        {"show_point", "/RC findfont 100 scalefont setfont 100 500 moveto <0001> show currentpoint", nullptr, nullptr},
        // Ghostscript's outline falls a fiftieth of a unit short of the top.
        {"charpath_box", "newpath /RC findfont 100 scalefont setfont 100 500 moveto <0001> false charpath flattenpath pathbbox "
                         "4 array astore { round } forall", nullptr, nullptr},
        {"metrics2_given", "/RM findfont 1000 scalefont setfont <0001> stringwidth pop pop Seen aload pop", nullptr, nullptr},
    };
    expectRowsAgree(theFonts, kCases);
}

// A CDevProc's bounding box is the glyph's cache-device box: the glyph paints within it (here the
// lower left of each rectangle), at every size and after it is cached, beside Ghostscript; a procedure
// that hands the box back unchanged paints the whole glyph.
TEST(CompositeFontDifferential, CDevProcBoxBoundsTheGlyph) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const std::string thePage =
        rectangleCIDFont() +
        rectangleCIDFontWith("RectCIDK", "/CDevProc { pop 10 array astore dup 2 [0 0 120 250] putinterval aload pop } bind def") +
        rectangleCIDFontWith("RectCIDU", "/CDevProc { pop } bind def") +
        "/R /Identity-H [/RectCID] composefont pop /K /Identity-H [/RectCIDK] composefont pop /U /Identity-H [/RectCIDU] composefont pop\n"
        "/K findfont 48 scalefont setfont 36 700 moveto <0000 0001 0002 0003 0000 0001> show\n"
        "/K findfont 20 scalefont setfont 36 620 moveto <0004 0005 0006 0007 0004 0005 0006 0007> show\n"
        "/U findfont 48 scalefont setfont 36 520 moveto <0000 0001 0002 0003 0000 0001> show\n"
        "/R findfont 48 scalefont setfont 36 420 moveto <0000 0001 0002 0003> show showpage\n";
    mvtest::TempDir theDir;
    const auto thePages = pstest::renderGrayPages(thePage, theDir.path(), false);
    ASSERT_EQ(thePages.size(), 1u);
    EXPECT_LE(pstest::differingShare(thePages[0].ours, thePages[0].gs), 0.001);
}

// The ink box of a page's dark pixels within columns x0 to x1 and rows y0 to y1 (inclusive, rows down the page):
// left, top, right, bottom.
std::array<int, 4> inkBox(const pstest::GrayPage& inPage, const std::array<int, 4>& inCell) {
    std::array<int, 4> theBox = {inPage.width, inPage.height, -1, -1};
    for (int y = std::max(inCell[1], 0); y <= std::min(inCell[3], inPage.height - 1); ++y) {
        for (int x = std::max(inCell[0], 0); x <= std::min(inCell[2], inPage.width - 1); ++x) {
            if (inPage.pixels[static_cast<size_t>(y) * inPage.width + x] >= 128) continue;
            theBox = {std::min(theBox[0], x), std::min(theBox[1], y), std::max(theBox[2], x), std::max(theBox[3], y)};
        }
    }
    return theBox;
}

// A CDevProc box well inside the glyph (rectangle CID 7: x 50 to 500, y 0 to 720) decides the glyph's ink
// edges to the pixel beside Ghostscript: whole and fractional box edges and origins, at 72, 150 and 300 dpi.
TEST(CompositeFontDifferential, CDevProcBoxInkEdgesToThePixel) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const struct {
        double size, x, y, box[4];
    } kGlyphs[] = {
        {48, 100, 40, {120, 100, 170, 600}},          {48, 100.3, 40.41, {120, 100, 170, 600}},
        {48, 100.77, 40.9, {120, 100, 170, 600}},     {37.3, 100.77, 40.9, {120, 100, 170, 600}},
        {96, 72, 36, {131, 201, 151, 501}},           {96, 72, 36, {134.5, 204.5, 154.5, 504.5}},
        {100, 45.552, 34.673, {115.931, 103.099, 178.495, 601.535}},
        {73.7, 70.756, 25.877, {116.852, 102.44, 176.869, 601.244}},
        {64, 60.493, 26.967, {115.306, 104.59, 175.365, 601.491}},
        {100, 41.262, 25.339, {119.754, 101.393, 179.748, 600.044}},
    };
    // Glyph i is shown in a cell of its own, 250 by 140 points, two to a row.
    const auto theCellOrigin = [](size_t i) { return std::array<double, 2>{250.0 * (i % 2), 140.0 * (i / 2)}; };
    std::string theProgram;
    for (size_t i = 0; i < std::size(kGlyphs); ++i) {
        const auto& theGlyph = kGlyphs[i];
        const std::string theName = "RectCIDB" + std::to_string(i);
        std::ostringstream theBox, theShow;
        theBox << "/CDevProc { pop 10 array astore dup 2 [" << theGlyph.box[0] << ' ' << theGlyph.box[1] << ' ' << theGlyph.box[2] << ' '
               << theGlyph.box[3] << "] putinterval aload pop } bind def";
        theShow << "/B /Identity-H [/" << theName << "] composefont " << theGlyph.size << " scalefont setfont "
                << theCellOrigin(i)[0] + theGlyph.x << ' ' << theCellOrigin(i)[1] + theGlyph.y << " moveto <0007> show\n";
        theProgram += rectangleCIDFontWith(theName.c_str(), theBox.str()) + theShow.str();
    }
    theProgram += "showpage\n";
    for (const int theResolution : {72, 150, 300}) {
        SCOPED_TRACE(theResolution);
        mvtest::TempDir theDir;
        const auto thePages = pstest::renderGrayPages(theProgram, theDir.path(), false, theResolution);
        ASSERT_EQ(thePages.size(), 1u);
        const double theScale = theResolution / 72.0;
        const int theHeight = thePages[0].gs.height;
        for (size_t i = 0; i < std::size(kGlyphs); ++i) {
            const auto [x, y] = theCellOrigin(i);
            const std::array<int, 4> theCell = {static_cast<int>(x * theScale), theHeight - static_cast<int>((y + 140) * theScale),
                                                static_cast<int>((x + 250) * theScale) - 1, theHeight - static_cast<int>(y * theScale) - 1};
            EXPECT_EQ(inkBox(thePages[0].ours, theCell), inkBox(thePages[0].gs, theCell)) << "glyph " << i;
        }
    }
}

// A Type 3 font in vertical writing, alone and under an 8/8 composite font: glyph a is the box 0 0 500 700
// with w0 (500, 0), w1 (0, -1000) and v (250, 880) from setcachedevice2.
constexpr char kVerticalType3[] =
    "/T3V 8 dict dup begin /FontType 3 def /WMode 1 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 500 700] def\n"
    "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for Encoding 97 /a put\n"
    "/BuildChar { pop pop 500 0 0 0 500 700 0 -1000 250 880 setcachedevice2\n"
    "0 0 moveto 500 0 lineto 500 700 lineto 0 700 lineto closepath fill } def end definefont pop\n"
    "/T0V << /FontType 0 /WMode 1 /FMapType 2 /FontMatrix [1 0 0 1 0 0] /Encoding [0] /FDepVector [/T3V findfont] >> definefont pop\n";

// Vertical writing: the rectangle CIDFont and the Japanese CFF CIDFont, each copied with Metrics2 (w1x w1y vx
// vy per CID), and the rectangle CIDFont without it, under Identity-V; the vertical Type 3 fonts.
std::string verticalFonts() {
    std::string theRect = "/RectCID /CIDFont findresource dup length 2 add dict copy dup /FID known { dup /FID undef } if dup /Metrics2 <<";
    for (int c = 0; c < 8; ++c) {
        theRect.append(" ").append(std::to_string(c)).append(" [").append(std::to_string(c * 20));
        for (const int theNumber : {-(700 + 40 * c), 100 + 25 * c, 880 + 10 * c}) theRect.append(" ").append(std::to_string(theNumber));
        theRect += "]";
    }
    // The same rectangles under another name without Metrics2 (Ghostscript gives a copy's Metrics2 to its original).
    const std::string theBare = rectangleCIDFontWith("RectCID0", "");
    return rectangleCIDFont() + theBare + japaneseFontSet() + theRect + " >> put /RectCIDV exch /CIDFont defineresource pop\n" +
           "/MorvellanCJKTest-Regular /CIDFont findresource dup length 2 add dict copy dup /FID known { dup /FID undef } if dup /Metrics2 <<"
           " 1 [0 -1000 500 880] 34 [0 -900 250 800] 643 [100 -1100 500 1000] 644 [0 -1000 500 880] >> put"
           " /CJKV exch /CIDFont defineresource pop\n"
           "/RV /Identity-V [/RectCIDV] composefont pop /JV /Identity-V [/CJKV] composefont pop\n"
           "/R0V /Identity-V [/RectCID0] composefont pop\n" + kVerticalType3;
}

// Advances by w1 and the current point beside Ghostscript; the outline's place by the vertical origin
// from the rectangle's known geometry (CID 0: x 50 to 150, y 0 to 300, w0x 300; Metrics2 v (100, 880),
// without Metrics2 v (w0x / 2, 880) and w1 (0, -1000)); a Type 3 glyph placed by setcachedevice2's v.
TEST(CompositeFontDifferential, VerticalWriting) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const DiffCase kCases[] = {
        {"rect_widths", "/RV findfont 1000 scalefont setfont <0000 0001 0002 0007 0003> stringwidth", nullptr, nullptr},
        {"cjk_widths", "/JV findfont 1000 scalefont setfont <0001 0022 0283 0284> stringwidth", nullptr, nullptr},
        {"show_point", "/RV findfont 1000 scalefont setfont 0 0 moveto <0001 0005> show currentpoint", nullptr, nullptr},
        {"ashow_point", "/JV findfont 10 scalefont setfont 0 0 moveto 1 2 <0001 0022> ashow currentpoint", nullptr, nullptr},
        {"charpath_point", "/RV findfont 100 scalefont setfont 100 500 moveto <0000> false charpath currentpoint", nullptr, nullptr},
        {"charpath_box", "/RV findfont 100 scalefont setfont 100 500 moveto <0000> false charpath flattenpath pathbbox",
         "R:95 R:412 R:105 R:442 ", "Ghostscript 10.0 leaves a charpath outline at the current point (its show moves glyphs "
                                    "by an amount that does not follow the size)"},
        {"wmode", "/RV findfont /WMode get", nullptr, nullptr},
        {"default_widths", "/R0V findfont 1000 scalefont setfont <0000 0001 0007> stringwidth", "R:0 R:-3000 ",
         "Ghostscript 10.0 advances a CIDFont without Metrics2 by w0 in vertical writing"},
        {"default_show_point", "/R0V findfont 10 scalefont setfont 0 0 moveto <0001 0005> show currentpoint", "R:0 R:-20 ",
         "as default_widths"},
        {"default_charpath_box", "newpath /R0V findfont 100 scalefont setfont 100 500 moveto <0000> false charpath flattenpath pathbbox",
         "R:90 R:412 R:100 R:442 ", "the glyph's own box, as pathbbox leaves the trailing point out; the advance is default_widths'"},
        {"type3_widths", "/T0V findfont 1000 scalefont setfont <0061 0061> stringwidth", nullptr, nullptr},
        {"type3_show_point", "/T3V findfont 10 scalefont setfont 0 0 moveto (aa) show currentpoint", nullptr, nullptr},
    };
    expectRowsAgree(verticalFonts(), kCases);
}

// A vertical Type 3 glyph hangs from setcachedevice2's v, alone and inside a composite font: a page of
// them beside Ghostscript (whose charpath leaves no Type 3 outline to measure).
TEST(CompositeFontDifferential, Type3GlyphsHangFromTheirVerticalOrigin) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    std::string theProgram = kVerticalType3;
    double x = 60;
    for (const int theSize : {12, 30, 60}) {
        for (const char* theShow : {"/T3V findfont % scalefont setfont X 700 moveto (aaa) show", "/T0V findfont % scalefont setfont X 700 moveto <006100610061> show"}) {
            std::string theLine = theShow;
            theLine.replace(theLine.find('%'), 1, std::to_string(theSize));
            theLine.replace(theLine.find('X'), 1, std::to_string(static_cast<int>(x)));
            theProgram += theLine + " 0 setgray X 700 2 0 360 arc fill\n";
            theProgram.replace(theProgram.rfind('X'), 1, std::to_string(static_cast<int>(x)));
            x += theSize * 1.5;
        }
    }
    theProgram += "showpage\n";
    mvtest::TempDir theDir;
    const auto thePages = pstest::renderGrayPages(theProgram, theDir.path(), true);
    ASSERT_EQ(thePages.size(), 1u);
    EXPECT_GE(pstest::grayPsnr(thePages[0].ours, thePages[0].gs), 30.0);
}

TEST(CompositeFontDifferential, JapaneseTextThroughComposefont) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    std::string theProgram = japaneseFontSet() + kJapaneseFonts;
    const std::pair<const char*, const char*> kLines[] = {
        {"J", "<65e5 672c 8a9e 6587 5b57 5217 0041 0042 3042 3044 3046 30a2 30a4 30a6>"},
        {"J", "<6771 4eac 5927 962a 4eac 90fd 6f22 5b57 7e26 66f8 6a2a 7d44 660e 671d 4f53>"},
        {"JI", "<0001 0022 0283 0284 0285 0286 0287>"},
        {"JS", "<93fa 967b 8cea 95b6 8e9a 41 42 82a0 82a2 82a4 8341 8343>"},
        {"JE", "<c6fc cbdc b8ec cab8 bbfa 41 42 a4a2 a4a4 a5a2 a5a4>"},
        {"JU", "<e697a5 e69cac e8aa9e 41 e38182 e382a2>"},
    };
    double y = 740;
    for (const int theSize : {10, 18, 30}) {
        for (const auto& [theFont, theString] : kLines) {
            theProgram += std::string("/") + theFont + " findfont " + std::to_string(theSize) + " scalefont setfont 36 " + std::to_string(y) +
                          " moveto " + theString + " show\n";
            y -= theSize * 1.6;
        }
    }
    theProgram += "/J findfont [24 0 8 24 0 0] makefont setfont 300 100 moveto <65e5 672c 8a9e> show\n"
                  "/J findfont 20 scalefont setfont 200 60 moveto 30 rotate <6f22 5b57> show\nshowpage\n";
    mvtest::TempDir theDir;
    const auto thePages = pstest::renderGrayPages(theProgram, theDir.path(), true);
    ASSERT_EQ(thePages.size(), 1u);
    EXPECT_GE(pstest::grayPsnr(thePages[0].ours, thePages[0].gs), 30.0);
}

TEST(CompositeFontDifferential, URWFontSetPageAndWidths) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, exporttest::kPython);
    mvtest::TempDir theDir;
    const std::string theSet = fontSetProgram("URWSet", urwTable(theDir.path(), "NimbusSans-Regular")) +
                               fontSetProgram("URWSet2", urwTable(theDir.path(), "NimbusRoman-Italic"));
    std::string thePage = theSet;
    double y = 720;
    for (const char* theFont : {"NimbusSans-Regular", "NimbusRoman-Italic"}) {
        for (const int theSize : {9, 14, 24, 40}) {
            thePage += std::string("/") + theFont + " findfont " + std::to_string(theSize) + " scalefont setfont 36 " + std::to_string(y) +
                       " moveto (The quick brown fox jumps over 1234567890 \\(fin\\) \\344\\366\\374) show\n";
            y -= theSize * 1.5;
        }
    }
    thePage += "showpage\n";
    const auto thePages = pstest::renderGrayPages(thePage, theDir.path(), true);
    ASSERT_EQ(thePages.size(), 1u);
    // The same text in the same faces from the Type 1 files, unhinted, gives the same page to the pixel.
    EXPECT_GE(pstest::grayPsnr(thePages[0].ours, thePages[0].gs), 30.0);

    const DiffCase kCases[] = {
        {"sans", "/NimbusSans-Regular findfont 1000 scalefont setfont (The quick brown fox, 1234567890!) stringwidth", nullptr, nullptr},
        {"italic", "/NimbusRoman-Italic findfont 1000 scalefont setfont (Jumps over the lazy dog \\(fin\\)) stringwidth", nullptr, nullptr},
        {"font_type", "/NimbusSans-Regular findfont /FontType get", nullptr, nullptr},
        {"glyphshow", "/NimbusSans-Regular findfont 1000 scalefont setfont 0 0 moveto /Adieresis glyphshow currentpoint", nullptr, nullptr},
    };
    expectRowsAgree(theSet, kCases);
}

// A font set defined by StartData inside a save, as documents that embed CFF fonts page by page do, is
// an instance in local VM: the page draws from it as Ghostscript's does, and the restore takes it back.
TEST(CompositeFontDifferential, FontSetDefinedInsideASaveGoesWithItsRestore) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, exporttest::kPython);
    mvtest::TempDir theDir;
    const std::string theSet = "/pgsave save def\n" + fontSetProgram("NimbusSans-Regular", urwTable(theDir.path(), "NimbusSans-Regular")) +
                               "/NimbusSans-Regular findfont 24 scalefont setfont 10 30 moveto (StartData ok) show\n";
    const std::string theStatus = "/NimbusSans-Regular /FontSet resourcestatus { pop pop true } { false } ifelse ==\n";
    const auto [theOurs, theGs] =
        pstest::runBoth(theSet + theStatus + "/NimbusSans-Regular /FontSet findresource length ==\npgsave restore\n" + theStatus, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    EXPECT_EQ(theOurs.out, "true\n1\nfalse\n");
    EXPECT_EQ(theOurs.out, theGs.out);
    const auto thePages = pstest::renderGrayPages(theSet + "showpage\npgsave restore\n", theDir.path(), false);
    ASSERT_EQ(thePages.size(), 1u);
    EXPECT_LE(pstest::differingShare(thePages[0].ours, thePages[0].gs), 0.001);
}

// A CFF font set the resource map lists (through a FontSet file) is a FontSet resource of its fonts,
// as the same set defined by StartData is in Ghostscript: found, enumerated and drawn from alike.
TEST(CompositeFontDifferential, ListedFontSetIsAFontSetResource) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, exporttest::kPython);
    mvtest::TempDir theDir;
    const std::string theTable = urwTable(theDir.path(), "NimbusSans-Regular");
    mvtest::WriteFileBytes(theDir.path() / "urwset.ps", fontSetProgram("URWListed", theTable));
    mvtest::WriteFileBytes(theDir.path() / "sets.txt", "NimbusSans-Regular.cff URWListed\n");
    mvtest::WriteFileBytes(theDir.path() / "listed.map",
                           mvtest::ReadFileBytes(fs::path(MV_SOURCE_DIR) / "resources/psce/files/resource.map") + "FontSet sets.txt\n");
    // Ghostscript defines the set from its StartData file; ours finds it listed.
    const std::string theSetup =
        "/URWListed /FontSet resourcestatus { pop pop } { (StartData\\n) print (" + (theDir.path() / "urwset.ps").string() + ") run } ifelse\n";
    const DiffCase kCases[] = {
        {"fonts", "/URWListed /FontSet findresource { pop } forall", nullptr, nullptr},
        {"enumerated", "[ (URWList*) { dup length string copy } 100 string /FontSet resourceforall ]", nullptr, nullptr},
        {"font_type", "/URWListed /FontSet findresource /NimbusSans-Regular get /FontType get", nullptr, nullptr},
        {"width", "/URWListed /FontSet findresource /NimbusSans-Regular get 1000 scalefont setfont (The quick brown fox, 1234567890!) stringwidth",
         nullptr, nullptr},
        {"outline", "/URWListed /FontSet findresource /NimbusSans-Regular get 1000 scalefont setfont newpath 0 0 moveto (H) true charpath "
                    "pathbbox 4 { round cvi 4 1 roll } repeat",
         nullptr, nullptr},
    };
    const auto [theOurs, theGs] = pstest::runBothWith(rowsProgram(theSetup, kCases), theDir.path(),
                                                      {"QUENNPS=" + theDir.path().string(), "QUENNPSRC=resourcefile=listed.map"}, {"-dNOSAFER"});
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    EXPECT_EQ(theOurs.out.find("StartData\n"), std::string::npos) << theOurs.out;
    EXPECT_NE(theGs.out.find("StartData\n"), std::string::npos) << theGs.out;
    pstest::expectCasesAgree(kCases, theOurs.out, theGs.out);
}

}  // namespace
