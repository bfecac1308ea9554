// The corner-case fonts (make_corner_fonts.py: a URW font with seac, flex, dotsection, sbw, div,
// procedure and nested Subrs, a custom OtherSubr and plain charstrings, written by t1asm as .pfa,
// .pfb and binary .t1) loaded by running each form, their outlines against Ghostscript's charpath.
#include "pssrc/font/Type1Charstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kGhostscript[] = "/usr/bin/gs";

const char* const kGlyphs[] = {"A", "Aseac", "flexbox", "dotted", "sbwbox", "divided", "procsubr", "nested",
                               "othersubr", "nothersubr"};

// Ghostscript's charpath of every glyph at 1000 units, one line "name: M x y L x y ... Z" each.
const char kCharpaths[] = R"(
/F /CornerCase findfont def
/Names [/A /Aseac /flexbox /dotted /sbwbox /divided /procsubr /nested /othersubr /nothersubr] def
/E 256 array def 0 1 255 { E exch /.notdef put } for
0 1 Names length 1 sub { dup 65 add exch Names exch get E 3 1 roll put } for
F dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall /Encoding E def currentdict end
/CC2 exch definefont 1000 scalefont setfont
/s 20 string def
/p { 100 mul round 100 div s cvs print ( ) print } def
0 1 Names length 1 sub { dup Names exch get s cvs print (: ) print
  newpath 0 0 moveto ( ) dup 0 4 -1 roll 65 add put false charpath
  { (M ) print exch p p } { (L ) print exch p p } { (C ) print 6 -2 roll exch p p 4 -2 roll exch p p exch p p }
  { (Z ) print } pathforall (\n) print } for
)";

struct Step {
    char kind;
    std::vector<double> values;
};

// A path's steps, with what the two sides write differently taken out: the line back to the start
// before Z, and charpath's final move to the advance.
std::vector<Step> steps(const std::string& inText) {
    std::vector<Step> theSteps;
    std::istringstream theWords(inText);
    std::string theWord;
    while (theWords >> theWord) {
        if (std::isalpha(static_cast<unsigned char>(theWord[0])))
            theSteps.push_back({theWord[0], {}});
        else if (!theSteps.empty())
            theSteps.back().values.push_back(std::stod(theWord));
    }
    std::vector<Step> theResult;
    std::vector<double> theStart;
    for (size_t i = 0; i < theSteps.size(); ++i) {
        const Step& theStep = theSteps[i];
        if (theStep.kind == 'M') theStart = theStep.values;
        const bool theNextCloses = i + 1 < theSteps.size() && theSteps[i + 1].kind == 'Z';
        if (theStep.kind == 'L' && theNextCloses && theStart.size() == 2 &&
            std::fabs(theStep.values[0] - theStart[0]) < 0.5 && std::fabs(theStep.values[1] - theStart[1]) < 0.5)
            continue;
        if (theStep.kind == 'M' && i + 1 == theSteps.size()) continue;
        theResult.push_back(theStep);
    }
    return theResult;
}

// Within half a unit: Ghostscript's outlines at this size are scaled by about 1 - 4e-4.
bool samePath(const std::string& inOurs, const std::string& inTheirs) {
    const std::vector<Step> theOurs = steps(inOurs), theTheirs = steps(inTheirs);
    if (theOurs.size() != theTheirs.size()) return false;
    for (size_t i = 0; i < theOurs.size(); ++i) {
        if (theOurs[i].kind != theTheirs[i].kind || theOurs[i].values.size() != theTheirs[i].values.size()) return false;
        for (size_t j = 0; j < theOurs[i].values.size(); ++j) {
            if (std::fabs(theOurs[i].values[j] - theTheirs[i].values[j]) > 0.5) return false;
        }
    }
    return true;
}

TEST(Type1CornerFonts, OutlinesMatchGhostscriptInEveryForm) {
    MV_REQUIRE_ORACLES(kPython, kGhostscript, "/usr/bin/t1asm", "/usr/bin/t1disasm");
    mvtest::TempDir theDir;
    const mvtest::ProgramRun theMake = mvtest::RunProgram(
        kPython, {MV_SOURCE_DIR "/tests/pssrc/font/make_corner_fonts.py", theDir.path().string()}, theDir.path());
    ASSERT_EQ(theMake.exitCode, 0) << theMake.err;
    mvtest::WriteFileBytes(theDir / "charpaths.ps", kCharpaths);
    const mvtest::ProgramRun theGs = mvtest::RunProgram(
        kGhostscript,
        {"-q", "-dNODISPLAY", "-dNOSAFER", "-c", "(" + (theDir / "CornerCase.pfa").string() + ") run", "-f",
         (theDir / "charpaths.ps").string(), "-c", "quit"},
        theDir.path());
    ASSERT_EQ(theGs.exitCode, 0) << theGs.out << theGs.err;
    std::map<std::string, std::string> theTheirs;
    std::istringstream theLines(theGs.out);
    std::string theLine;
    while (std::getline(theLines, theLine)) {
        const size_t theColon = theLine.find(": ");
        if (theColon != std::string::npos) theTheirs[theLine.substr(0, theColon)] = theLine.substr(theColon + 2);
    }
    ASSERT_EQ(theTheirs.size(), std::size(kGlyphs)) << theGs.out;
    // Ghostscript's renderer skips the font's own OtherSubr 4, whose 200 100 pop gives as 100 200.
    theTheirs["othersubr"] = "M 130 200 L 230 200 L 230 300 Z";

    const std::string kLoads[] = {
        "(CornerCase.pfa) run",
        "(CornerCase.t1) run",
        "(CornerCase.pfb) run",  // the file layer unwraps the segments
    };
    for (const std::string& theLoad : kLoads) {
        SCOPED_TRACE(theLoad);
        PSContext theContext;
        setFileRoots(theContext, theDir.path().string());
        ASSERT_EQ(t1test::runPS(theContext, "/definefont { exch pop dup userdict /TheFont 3 -1 roll put } def " + theLoad),
                  "");
        const PSObject theFont = t1test::userValue(theContext, "TheFont");
        Type1Program theProgram(theContext, theFont);
        ASSERT_EQ(theProgram.valid(), PSError::noerror);
        EXPECT_EQ(theProgram.lenIV, -1);
        Type1ShowSetup theSetup;
        theSetup.hinting = false;
        for (const char* theGlyph : kGlyphs) {
            SCOPED_TRACE(theGlyph);
            const t1test::GlyphRun theRun = t1test::runGlyph(theContext, theFont, theProgram, theGlyph, theSetup);
            EXPECT_EQ(theRun.error, PSError::noerror);
            EXPECT_TRUE(samePath(theRun.path, theTheirs[theGlyph])) << "ours:   " << theRun.path << "\ntheirs: "
                                                                     << theTheirs[theGlyph];
        }
        PSObject theName, theProc;
        theName.makeName(theContext, "procglyph", TextStorage::Copy);
        EXPECT_TRUE(theProgram.isGlyphProc(theName, theProc)) << "the glyph procedure is left to the font's executor";
    }
}

}  // namespace
