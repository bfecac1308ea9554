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

#include "pssrc/font/CFFStandardData.h"
#include "tests/pssrc/font/CFFTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kFontFolder[] = "/usr/share/fonts/opentype/urw-base35";

// The path is text in the form runGlyph gives, so outlines are compared as strings. In a CID-keyed
// font a name may be cid plus a number, which compareFonts turns back into the CID.
struct OracleGlyph {
    uint32_t gid = 0;
    std::string name;
    double width = 0;
    std::string path;
};

// The file must be a path that can be opened, as compareFonts reads the table from it again.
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
    // An EXPECT, since ASSERT needs a function that returns void; the callers check the number of
    // fonts before they go on.
    EXPECT_EQ(theOracle.exitCode, 0) << theOracle.err;
    std::istringstream theLines(theOracle.out);
    std::string theLine;
    std::vector<OracleFont> theFonts;
    while (std::getline(theLines, theLine)) {
        // The output has a "font" line with the file, then two lines per glyph: "glyph" with
        // index, name and width, and the outline by itself. A glyph line ahead of the first font
        // line is dropped, as it has no font to belong to.
        if (theLine.rfind("font ", 0) == 0) {
            theFonts.push_back({theLine.substr(5), {}});
        } else if (theLine.rfind("glyph ", 0) == 0 && !theFonts.empty()) {
            OracleGlyph theGlyph;
            std::istringstream theWords(theLine.substr(6));
            theWords >> theGlyph.gid >> theGlyph.name >> theGlyph.width;
            // The outline's line is read even when it is empty, as for a glyph that draws nothing,
            // so the loop next meets a glyph or font line again.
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
        // A failed ASSERT leaves only compareFonts, and the fonts after this one are not compared;
        // the failure still counts against the calling test.
        ASSERT_EQ(theSet.parse(std::vector<uint8_t>(theBytes.begin(), theBytes.end())), PSError::noerror);
        std::unique_ptr<CFFFont> theFont;
        ASSERT_EQ(theSet.makeFont(0, theFont), PSError::noerror);
        ASSERT_EQ(theFont->glyphCount(), theOracle.glyphs.size());
        PSContext theContext;
        Type1ShowSetup theSetup;
        // Hinting could move points, and the oracle's outlines are unhinted.
        theSetup.hinting = false;
        // One interpreter runs all the glyphs of a font, so state left over from a glyph, such as
        // its stems or width, could show as a mismatch in a later one.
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
            // The index found must equal the oracle's, which tests the charset along with the
            // outline. Our width is rounded to hundredths before the comparison: 333.3333 becomes
            // 33333 / 100 = 333.33.
            if (theGid == static_cast<int32_t>(theGlyph.gid) && theRun.error == PSError::noerror &&
                theRun.path == theGlyph.path && std::round(theRun.info.w0x * 100) / 100 == theGlyph.width)
                continue;
            // Three mismatches per font are reported in full; later ones are only counted, and the
            // check after the loop fails with their number.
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
    // A directory lists its entries in no set order; sorting keeps the fonts and their failures in
    // the same order from run to run.
    std::sort(theFiles.begin(), theFiles.end());
    return theFiles;
}

TEST(CFFOutlines, AgreeWithFontToolsOnTheUrwFonts) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_TRUE(std::filesystem::is_directory(kFontFolder)) << "fonts-urw-base35 is not installed";
    const std::vector<std::string> theFiles = urwFonts();
    // An incomplete font set fails here instead of quietly testing fewer fonts.
    ASSERT_EQ(theFiles.size(), 35u);
    mvtest::TempDir theDir;
    const std::vector<OracleFont> theFonts = decodeWithFontTools("cff_outlines.py", theFiles, theDir.path());
    ASSERT_EQ(theFonts.size(), theFiles.size());
    size_t theGlyphCount = 0;
    compareFonts(theFonts, theGlyphCount);
    // Guards against a run that passes because hardly anything was compared.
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
            // The kind is part of the name, as in NimbusRoman-Italic.otf0.cff, so the two tables
            // made from one font don't overwrite each other.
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

// Every path command in its forms (optional widths, odd and even counts, the fifth value of the
// alternating curves, the four flex commands, masks with implied stems, subroutines of both kinds,
// endchar in a subroutine, accented characters) in a table of our making, against fontTools.
TEST(CFFOutlines, PathCommandsAgreeWithFontTools) {
    MV_REQUIRE_ORACLES(kPython);
    // An extra first operand is a width relative to nominalWidthX: 100 10 20 rmoveto gives 100 +
    // 100 = 200, and a glyph without one gets the default 500. Two hstemhm stems and the implied
    // one from 5 6 need 3 mask bits, one byte; nine hstem pairs need two, #ff #80. In 30 0 0 65
    // 194 endchar, 30 is the width, 0 0 the accent's shift, and 65 and 194 the StandardEncoding
    // codes of A and acute.
    const std::vector<std::string> kGlyphs = {
        "endchar",
        "10 20 rmoveto 30 hlineto 40 vlineto 5 hlineto -10 -20 rlineto endchar",
        "100 10 20 rmoveto 10 20 30 40 50 60 1 2 3 4 5 6 rrcurveto 7 8 rlineto endchar",
        "0 0 rmoveto 10 0 20 10 30 30 5 6 rcurveline endchar",
        "0 0 rmoveto 5 5 6 6 10 0 20 10 30 30 rlinecurve endchar",
        "0 0 rmoveto 7 10 20 30 40 10 20 30 40 vvcurveto 10 20 30 40 vvcurveto endchar",
        "0 0 rmoveto 7 10 20 30 40 10 20 30 40 hhcurveto 10 20 30 40 hhcurveto endchar",
        "0 0 rmoveto 10 20 30 40 hvcurveto 10 20 30 40 5 hvcurveto 1 2 3 4 5 6 7 8 hvcurveto "
        "1 2 3 4 5 6 7 8 9 hvcurveto 1 2 3 4 5 6 7 8 9 10 11 12 13 hvcurveto endchar",
        "0 0 rmoveto 10 20 30 40 vhcurveto 10 20 30 40 5 vhcurveto 1 2 3 4 5 6 7 8 vhcurveto "
        "1 2 3 4 5 6 7 8 9 vhcurveto 1 2 3 4 5 6 7 8 9 10 11 12 vhcurveto endchar",
        "0 0 rmoveto 10 1 20 2 30 0 40 -2 50 -1 60 0 50 flex endchar",
        "0 0 rmoveto 10 20 5 30 40 50 60 hflex endchar",
        "0 0 rmoveto 10 3 20 5 30 40 50 -4 60 hflex1 endchar",
        "0 0 rmoveto 10 1 20 2 30 3 40 2 50 1 25 flex1 1 10 2 20 3 30 2 40 1 50 25 flex1 endchar",
        "300 1 2 3 4 hstemhm 5 6 hintmask #c0 20 20 rmoveto 50 hlineto cntrmask #ff 30 vlineto endchar",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 hstem hintmask #ff #80 20 20 rmoveto 50 hlineto endchar",
        "300 50 hmoveto 20 vlineto 70 vmoveto 20 hlineto 20 vmoveto 10 hlineto endchar",
        "0 0 rmoveto -107 callsubr -107 callgsubr endchar",
        "0 0 rmoveto -105 callsubr",
        "1.5 2.25 rmoveto 0.5 hlineto -1.75 vlineto endchar",
        "30 0 0 65 194 endchar",
        "10 10 rmoveto 600 hlineto 700 vlineto -600 hlineto endchar",
        "0 0 rmoveto 100 200 rlineto 100 -200 rlineto endchar",
    };
    // The accented character (19) is Aacute, from A (20) and acute (21).
    const auto theSID = [](const char* inName) {
        // A linear search by text; a name that isn't a standard string gives 0, the SID of
        // .notdef.
        for (uint16_t i = 0; i < kCFFStandardStringCount; ++i) {
            if (std::string_view(kCFFStandardStrings[i]) == inName) return i;
        }
        return uint16_t{0};
    };
    cfftest::TableSpec theSpec;
    for (const std::string& theGlyph : kGlyphs) theSpec.glyphs.push_back(cfftest::assemble(theGlyph));
    // Glyph 0 is .notdef and has no entry, so entry i - 1 belongs to glyph i. SIDs 1 to 18 merely
    // give distinct names, which compareFonts needs to find the glyphs. The last three must be the
    // true ones, as endchar reaches A and acute through their standard names.
    for (uint16_t i = 1; i < 19; ++i) theSpec.sids.push_back(i);
    for (const char* theName : {"Aacute", "A", "acute"}) theSpec.sids.push_back(theSID(theName));
    // With three local subroutines the bias is 107, so -107, -106 and -105 call numbers 0, 1 and
    // 2. Number 1 has no return and stops where its data ends; the global subroutine calls it,
    // which makes a nested call. Number 2 finishes the glyph itself with endchar.
    theSpec.localSubrs = {cfftest::assemble("10 10 rlineto return"), cfftest::assemble("0 20 rlineto"),
                          cfftest::assemble("30 30 rlineto -20 hlineto endchar")};
    theSpec.globalSubrs = {cfftest::assemble("20 0 rlineto -106 callsubr return")};
    theSpec.defaultWidthX = 500;
    theSpec.nominalWidthX = 100;
    mvtest::TempDir theDir;
    const std::string theFile = (theDir.path() / "table.cff").string();
    // Both sides read the same bytes: fontTools from this file, and our parser when compareFonts
    // opens it again.
    mvtest::WriteFileBytes(theFile, cfftest::buildTable(theSpec));
    const std::vector<OracleFont> theFonts = decodeWithFontTools("cff_outlines.py", {theFile}, theDir.path());
    ASSERT_EQ(theFonts.size(), 1u);
    ASSERT_EQ(theFonts[0].glyphs.size(), kGlyphs.size());
    size_t theGlyphCount = 0;
    compareFonts(theFonts, theGlyphCount);
}

}  // namespace
