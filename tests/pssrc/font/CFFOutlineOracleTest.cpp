// Every glyph of CFF fonts through our font set parser and Type 2 interpreter, unhinted in
// character space, against the outlines and widths fontTools decodes from the same tables: the
// CFF tables of the URW OpenType fonts, and CID-keyed fonts fontTools makes from them.
#include "pssrc/font/Type2Charstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pssrc/font/CFFTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kFontFolder[] = "/usr/share/fonts/opentype/urw-base35";

struct OracleGlyph {
    uint32_t gid = 0;
    std::string name;
    double width = 0;
    std::string path;
};

struct OracleFont {
    std::string file;
    std::vector<OracleGlyph> glyphs;
};

// Runs the oracle script over the arguments and reads what it prints.
std::vector<OracleFont> decodeWithFontTools(const std::string& inScript, const std::vector<std::string>& inArguments,
                                            const std::filesystem::path& inDir) {
    std::vector<std::string> theArguments = {MV_SOURCE_DIR "/tests/pssrc/font/" + inScript, inDir.string()};
    theArguments.insert(theArguments.end(), inArguments.begin(), inArguments.end());
    const mvtest::ProgramRun theOracle = mvtest::RunProgram(kPython, theArguments, inDir);
    EXPECT_EQ(theOracle.exitCode, 0) << theOracle.err;
    std::istringstream theLines(theOracle.out);
    std::string theLine;
    std::vector<OracleFont> theFonts;
    while (std::getline(theLines, theLine)) {
        if (theLine.rfind("font ", 0) == 0) {
            theFonts.push_back({theLine.substr(5), {}});
        } else if (theLine.rfind("glyph ", 0) == 0 && !theFonts.empty()) {
            OracleGlyph theGlyph;
            std::istringstream theWords(theLine.substr(6));
            theWords >> theGlyph.gid >> theGlyph.name >> theGlyph.width;
            std::getline(theLines, theGlyph.path);
            theFonts.back().glyphs.push_back(theGlyph);
        }
    }
    return theFonts;
}

// Each glyph's outline and width as ours; ioGlyphCount counts the glyphs compared.
void compareFonts(const std::vector<OracleFont>& inFonts, size_t& ioGlyphCount) {
    for (const OracleFont& theOracle : inFonts) {
        SCOPED_TRACE(theOracle.file);
        const std::string theBytes = mvtest::ReadFileBytes(theOracle.file);
        CFFFontSet theSet;
        ASSERT_EQ(theSet.parse(std::vector<uint8_t>(theBytes.begin(), theBytes.end())), PSError::noerror);
        std::unique_ptr<CFFFont> theFont;
        ASSERT_EQ(theSet.makeFont(0, theFont), PSError::noerror);
        ASSERT_EQ(theFont->glyphCount(), theOracle.glyphs.size());
        PSContext theContext;
        Type1ShowSetup theSetup;
        theSetup.hinting = false;
        Type2Interpreter theInterpreter(theContext, *theFont);
        theInterpreter.setShow(theSetup);
        int theMismatches = 0;
        for (const OracleGlyph& theGlyph : theOracle.glyphs) {
            ++ioGlyphCount;
            // The glyph is found from its name or CID as a font would find it.
            const bool theByCID = theFont->cidKeyed() && theGlyph.name.rfind("cid", 0) == 0;
            const int32_t theGid = theByCID ? theFont->glyphOfCID(static_cast<uint32_t>(std::stoul(theGlyph.name.substr(3))))
                                   : theFont->cidKeyed() ? theFont->glyphOfCID(0)
                                                         : theFont->glyphOfName(theGlyph.name);
            const cfftest::GlyphRun theRun = cfftest::runGlyph(theContext, theInterpreter, theGid);
            if (theGid == static_cast<int32_t>(theGlyph.gid) && theRun.error == PSError::noerror &&
                theRun.path == theGlyph.path && std::round(theRun.info.w0x * 100) / 100 == theGlyph.width)
                continue;
            if (++theMismatches <= 3) {
                ADD_FAILURE() << theGlyph.name << " (" << theGlyph.gid << " / " << theGid << "): error "
                              << static_cast<int>(theRun.error) << " width " << theRun.info.w0x << " ("
                              << theGlyph.width << ")\n ours:   " << theRun.path << "\n oracle: " << theGlyph.path;
            }
        }
        EXPECT_EQ(theMismatches, 0);
    }
}

std::vector<std::string> urwFonts() {
    std::vector<std::string> theFiles;
    for (const auto& theEntry : std::filesystem::directory_iterator(kFontFolder)) {
        if (theEntry.path().extension() == ".otf") theFiles.push_back(theEntry.path().string());
    }
    std::sort(theFiles.begin(), theFiles.end());
    return theFiles;
}

TEST(CFFOutlines, AgreeWithFontToolsOnTheUrwFonts) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_TRUE(std::filesystem::is_directory(kFontFolder)) << "fonts-urw-base35 is not installed";
    const std::vector<std::string> theFiles = urwFonts();
    ASSERT_EQ(theFiles.size(), 35u);
    mvtest::TempDir theDir;
    const std::vector<OracleFont> theFonts = decodeWithFontTools("cff_outlines.py", theFiles, theDir.path());
    ASSERT_EQ(theFonts.size(), theFiles.size());
    size_t theGlyphCount = 0;
    compareFonts(theFonts, theGlyphCount);
    EXPECT_GT(theGlyphCount, 10000u);
}

TEST(CFFOutlines, CIDKeyedFontsAgreeWithFontTools) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_TRUE(std::filesystem::is_directory(kFontFolder)) << "fonts-urw-base35 is not installed";
    mvtest::TempDir theDir;
    // Charset format 0 with FDSelect format 0, and format 2 with format 3, from two fonts each.
    std::vector<std::string> theTables;
    for (const char* theFont : {"NimbusRoman-Italic.otf", "NimbusMonoPS-Bold.otf"}) {
        for (const char* theKind : {"0", "2"}) {
            const std::string theTable = (theDir.path() / (std::string(theFont) + theKind + ".cff")).string();
            const mvtest::ProgramRun theMake = mvtest::RunProgram(
                kPython, {MV_SOURCE_DIR "/tests/pssrc/font/make_cid_cff.py", std::string(kFontFolder) + "/" + theFont,
                          theTable, theKind},
                theDir.path());
            ASSERT_EQ(theMake.exitCode, 0) << theMake.err;
            theTables.push_back(theTable);
        }
    }
    const std::vector<OracleFont> theFonts = decodeWithFontTools("cff_outlines.py", theTables, theDir.path());
    ASSERT_EQ(theFonts.size(), theTables.size());
    size_t theGlyphCount = 0;
    compareFonts(theFonts, theGlyphCount);
    EXPECT_GT(theGlyphCount, 1000u);
}

}  // namespace
