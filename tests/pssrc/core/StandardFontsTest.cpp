// The standard fonts: finding them by exact name, and their widths against Ghostscript's stringwidth
// in the same fonts.
#include "pssrc/core/StandardFonts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "pssrc/core/SystemNames.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// The search respects case and takes no prefix and no trailing blank: "helvetica", "Times" and
// "Helvetica " find nothing. A hit must be the very entry of kStandardFonts, so the test compares
// addresses.
TEST(StandardFonts, FoundByExactName) {
    struct Case {
        const char* name;
        int entry;  // -1: none
        int glyphs;
    };
    const Case kCases[] = {
        {"Helvetica", 7, 315},     {"Courier-Bold", 0, 315}, {"Symbol", 8, 190},
        {"ZapfDingbats", 13, 202}, {"Times-Roman", 12, 315}, {"helvetica", -1, 0},
        {"Helvetica ", -1, 0},     {"Times", -1, 0},         {"", -1, 0},
    };
    for (const Case& theCase : kCases) {
        const StandardFont* theFont = findStandardFont(theCase.name);
        if (theCase.entry < 0) {
            EXPECT_EQ(theFont, nullptr) << theCase.name;
            continue;
        }
        ASSERT_EQ(theFont, &kStandardFonts[theCase.entry]) << theCase.name;
        EXPECT_EQ(theFont->glyphCount, theCase.glyphs) << theCase.name;
    }
    const StandardFont& theHelvetica = kStandardFonts[7];
    // width takes an index into the system names, not a character code, and gives -1 for a name
    // the font has no glyph for.
    EXPECT_EQ(theHelvetica.width(376), 667);  // A
    EXPECT_EQ(theHelvetica.width(943), 278);  // space
    EXPECT_EQ(theHelvetica.width(1346), -1);  // a205, a dingbat
    EXPECT_EQ(theHelvetica.width(0), -1);
}

// Each font's glyphs, re-encoded 256 at a time, measured at 1000 units by Ghostscript.
TEST(StandardFonts, WidthsAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES("/usr/bin/gs");
    std::ostringstream theProgram;
    // Measure copies the font dictionary, as the one from findfont is read-only, and gives the
    // copy an encoding of 256 .notdef entries, over which the given names are laid from code 0. At
    // a size of 1000 stringwidth gives the width in the units of the table, rounded to an integer
    // before printing.
    theProgram << "/Measure { % glyph-names font-name\n"
                  "  findfont dup length dict copy dup /Encoding 256 array 0 1 255 { 1 index exch /.notdef put } for\n"
                  "  dup 5 index 0 exch putinterval put /M exch definefont 1000 scalefont setfont\n"
                  "  0 1 2 index length 1 sub { 1 string dup 0 4 -1 roll put stringwidth pop round cvi =only ( ) print } for\n"
                  "  pop } def\n";
    std::string theExpected;
    for (const StandardFont& theFont : kStandardFonts) {
        // A character code is one byte and reaches at most 256 glyphs, so a font with 315 is
        // measured in two parts, of 256 and 59. Ours and Ghostscript's widths are written in the
        // same order, each followed by a blank.
        for (int theFirst = 0; theFirst < theFont.glyphCount; theFirst += 256) {
            theProgram << "[";
            for (int i = theFirst; i < std::min<int>(theFirst + 256, theFont.glyphCount); ++i) {
                theProgram << " /" << kSystemNameTexts[theFont.glyphs[i]];
                theExpected += std::to_string(theFont.widths[i]) + " ";
            }
            theProgram << " ] /" << theFont.name << " Measure\n";
        }
        // Ends the line once per font and not once per part, so that line n on both sides belongs
        // to the same font.
        theProgram << "(\\n) print\n";
        theExpected += "\n";
    }
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir.path() / "widths.ps", theProgram.str());
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        "/usr/bin/gs", {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", (theDir.path() / "widths.ps").string()}, theDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    std::istringstream theOurs(theExpected), theTheirs(theRun.out);
    std::string theOurLine, theirLine;
    // Comparing line by line lets a failure name its font.
    for (const StandardFont& theFont : kStandardFonts) {
        std::getline(theOurs, theOurLine);
        std::getline(theTheirs, theirLine);
        EXPECT_EQ(theOurLine, theirLine) << theFont.name;
    }
}

}  // namespace
