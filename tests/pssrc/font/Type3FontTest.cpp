// Type 3 fonts: widths and current points beside Ghostscript (BuildChar and BuildGlyph, each width
// operator, the code BuildChar receives), a page of Type 3 text beside Ghostscript's, and the fonts
// and procedures that must end in errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/api/JobRunner.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/pssrc/support/GrayPages.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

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
    const auto theOurLines = numberLines(theOurs.out);
    const auto theGsLines = numberLines(theGs.out);
    ASSERT_EQ(theGsLines.size(), std::size(kRows)) << theGs.out;
    for (const auto& [theName, theExpected] : theGsLines) {
        const auto it = theOurLines.find(theName);
        ASSERT_NE(it, theOurLines.end()) << theName << "\n" << theOurs.out;
        ASSERT_EQ(it->second.size(), theExpected.size()) << theName;
        // Positions are kept in 1/256 of a device unit by Ghostscript.
        for (size_t i = 0; i < theExpected.size(); ++i) EXPECT_NEAR(it->second[i], theExpected[i], 1e-2) << theName;
    }
}

TEST(Type3Font, PageAgreesWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    // Box glyphs at several sizes, turned and skewed, and glyphs drawn by curves and strokes.
    const std::string theProgram =
        type3Font("T3", kBoxes) +
        type3Font("C", "/BuildChar { exch pop 800 0 0 0 800 800 setcachedevice 2 mul 50 sub 360 mod 400 400 300 0 5 -1 roll arc "
                       "400 400 lineto closepath fill 60 setlinewidth 100 700 moveto 700 100 lineto stroke }") +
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
