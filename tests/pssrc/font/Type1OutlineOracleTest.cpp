// Every glyph of the URW base fonts through our interpreter (loaded by running the font file),
// unhinted in character space, against the outlines fontTools decodes from the same files.
#include "pssrc/font/Type1Charstring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// Holds the Type 1 interpreter to an outside decoder. One Python run prints every font's glyphs,
// which are parsed into a list of fonts; each font file is then run in its own context and its
// glyphs drawn with runGlyph. Outlines are compared as strings, so the script must write them in
// the form PathHost::text gives.
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kFontFolder[] = "/usr/share/fonts/type1/urw-base35";

struct OracleGlyph {
    std::string name;
    double width = 0;
    std::string path;
};

TEST(Type1Outlines, AgreeWithFontToolsOnTheUrwFonts) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_TRUE(std::filesystem::is_directory(kFontFolder)) << "fonts-urw-base35 is not installed";
    std::vector<std::string> theFiles;
    for (const auto& theEntry : std::filesystem::directory_iterator(kFontFolder)) {
        if (theEntry.path().extension() == ".t1") theFiles.push_back(theEntry.path().string());
    }
    // Directory order is unspecified; sorting keeps runs and their failures in the same order.
    std::sort(theFiles.begin(), theFiles.end());
    ASSERT_EQ(theFiles.size(), 35u);
    mvtest::TempDir theDir;
    std::vector<std::string> theArguments = {MV_SOURCE_DIR "/tests/pssrc/font/t1_outlines.py"};
    theArguments.insert(theArguments.end(), theFiles.begin(), theFiles.end());
    const mvtest::ProgramRun theOracle = mvtest::RunProgram(kPython, theArguments, theDir.path());
    ASSERT_EQ(theOracle.exitCode, 0) << theOracle.err;

    std::istringstream theLines(theOracle.out);
    std::string theLine;
    std::vector<std::pair<std::string, std::vector<OracleGlyph>>> theFonts;
    while (std::getline(theLines, theLine)) {
        if (theLine.rfind("font ", 0) == 0) {
            theFonts.push_back({theLine.substr(5), {}});
        } else if (theLine.rfind("glyph ", 0) == 0) {
            OracleGlyph theGlyph;
            std::istringstream theWords(theLine.substr(6));
            theWords >> theGlyph.name >> theGlyph.width;
            // A glyph takes two lines: after "glyph A 722" comes its outline, read here so that
            // the loop does not see it. A glyph without marks still needs its empty line.
            std::getline(theLines, theGlyph.path);
            theFonts.back().second.push_back(theGlyph);
        }
    }
    ASSERT_EQ(theFonts.size(), theFiles.size());

    size_t theGlyphCount = 0;
    for (const auto& [theFile, theGlyphs] : theFonts) {
        SCOPED_TRACE(theFile);
        PSContext theContext;
        // Replaces definefont before the font file runs: the key is dropped, the font is stored as
        // /TheFont in userdict, and the font stays on the stack as definefont's result.
        const std::string theProgram = "/definefont { exch pop dup userdict /TheFont 3 -1 roll put } def " +
                                       mvtest::ReadFileBytes(theFile);
        ASSERT_EQ(t1test::runPS(theContext, theProgram), "");
        const PSObject theFont = t1test::userValue(theContext, "TheFont");
        Type1Program theType1(theContext, theFont);
        ASSERT_EQ(theType1.valid(), PSError::noerror);
        EXPECT_EQ(theType1.lenIV, 4);
        Type1ShowSetup theSetup;
        theSetup.hinting = false;
        int theMismatches = 0;
        for (const OracleGlyph& theGlyph : theGlyphs) {
            const t1test::GlyphRun theRun =
                t1test::runGlyph(theContext, theFont, theType1, theGlyph.name.c_str(), theSetup);
            ++theGlyphCount;
            // Widths and texts must be equal; the only leeway is the rounding to 0.01 in the text.
            if (theRun.error == PSError::noerror && theRun.path == theGlyph.path && theRun.info.w0x == theGlyph.width)
                continue;
            // Prints a font's first three mismatches only, but counts them all for the check
            // below.
            if (++theMismatches <= 3) {
                ADD_FAILURE() << theGlyph.name << ": error " << static_cast<int>(theRun.error) << " width "
                              << theRun.info.w0x << " (" << theGlyph.width << ")\n ours:   " << theRun.path
                              << "\n oracle: " << theGlyph.path;
            }
        }
        EXPECT_EQ(theMismatches, 0);
    }
    // Without this, an oracle that named the fonts but listed no glyphs would pass.
    EXPECT_GT(theGlyphCount, 10000u);
}

}  // namespace
