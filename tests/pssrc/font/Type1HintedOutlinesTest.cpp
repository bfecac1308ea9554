// Hinting moves outline points by about a pixel at most (a stem's edges each go to the grid and its
// width to whole pixels): every glyph of a few URW fonts, hinted and unhinted at small sizes on a
// y-down device, keeps its structure and stays within two pixels (at most 1.6 seen).
#include "pssrc/font/Type1Charstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Splits path text such as "M 0 0 L 10 0 Z" into its operators, here "MLZ", and its numbers, here
// 0 0 10 0. The operators are appended to outKinds, so pass an empty string where they are to be
// compared.
std::vector<double> numbers(const std::string& inPath, std::string& outKinds) {
    std::vector<double> theNumbers;
    std::istringstream theWords(inPath);
    std::string theWord;
    while (theWords >> theWord) {
        // isalpha is defined only for values of unsigned char and EOF, so a negative char has to
        // be cast first. Words that do not start with a letter go to stod, which throws if they
        // are no number.
        if (std::isalpha(static_cast<unsigned char>(theWord[0])))
            outKinds += theWord;
        else
            theNumbers.push_back(std::stod(theWord));
    }
    return theNumbers;
}

// Runs each glyph twice with setups that differ only in hinting, then compares operators first and
// coordinates after.
TEST(Type1HintedOutlines, StayWithinAPixelOfTheUnhinted) {
    const char* const kFonts[] = {"NimbusSans-Regular", "NimbusRoman-Bold", "C059-Italic", "NimbusMonoPS-Regular"};
    for (const char* theFontName : kFonts) {
        SCOPED_TRACE(theFontName);
        const std::string theFile = std::string("/usr/share/fonts/type1/urw-base35/") + theFontName + ".t1";
        const std::string theBytes = mvtest::ReadFileBytes(theFile);
        // The skip leaves the whole test, so one absent font also ends the run for those after it.
        if (theBytes.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
        PSContext theContext;
        // The font program ends by calling definefont. This replacement drops the key, stores the
        // font as TheFont in userdict and leaves the font on the stack, as the real operator does,
        // so the rest of the program finds what it expects.
        ASSERT_EQ(t1test::runPS(theContext, "/definefont { exch pop dup userdict /TheFont 3 -1 roll put } def " + theBytes), "");
        const PSObject theFont = t1test::userValue(theContext, "TheFont");
        Type1Program theProgram(theContext, theFont);
        ASSERT_EQ(theProgram.valid(), PSError::noerror);
        PSObject theCharStrings = theProgram.charStrings();
        for (const double thePixelsPerEm : {9.0, 12.5, 25.0}) {
            SCOPED_TRACE(thePixelsPerEm);
            // These fonts have 1000 units to the em, so 12.5 pixels per em is 0.0125 pixel a unit.
            const double theScale = thePixelsPerEm / 1000;
            Type1ShowSetup theHinted;
            // The origin lies a quarter and a half pixel off the grid, so hinting cannot pass by
            // only working for glyphs placed on whole pixels.
            theHinted.toDevice = QPSMatrix(theScale, 0, 0, -theScale, 100.25, 200.5);
            Type1ShowSetup theUnhinted = theHinted;
            theUnhinted.hinting = false;
            double theWorst = 0;
            std::string theWorstGlyph;
            int theGlyphs = 0;
            // This walks the slots of the dictionary, not its entries, so an empty slot gives an
            // error and is passed over.
            for (int32_t i = 0; i < theCharStrings.dictCapacity(); ++i) {
                PSObject theKey, theValue;
                if (theCharStrings.dictEntry(i, theKey, theValue) != PSError::noerror || theKey.type() != OT_NAME) continue;
                char theName[128];
                theKey.getNameText(theName, sizeof theName);
                const t1test::GlyphRun theA = t1test::runGlyph(theContext, theFont, theProgram, theName, theHinted);
                const t1test::GlyphRun theB = t1test::runGlyph(theContext, theFont, theProgram, theName, theUnhinted);
                ASSERT_EQ(theA.error, PSError::noerror) << theName;
                std::string theKindsA, theKindsB;
                const std::vector<double> theNumbersA = numbers(theA.path, theKindsA);
                const std::vector<double> theNumbersB = numbers(theB.path, theKindsB);
                // Equal operators mean equally many numbers, which makes the shared index in the
                // loop below valid for both lists.
                ASSERT_EQ(theKindsA, theKindsB) << theName;
                for (size_t j = 0; j < theNumbersA.size(); ++j) {
                    // The distance is along one axis, as x and y are separate numbers in the list.
                    // It is in device pixels, because the setup's matrix is already applied.
                    const double theDistance = std::fabs(theNumbersA[j] - theNumbersB[j]);
                    if (theDistance > theWorst) {
                        theWorst = theDistance;
                        theWorstGlyph = theName;
                    }
                }
                ++theGlyphs;
            }
            // Guards against a walk that found hardly any glyphs, where the worst distance would
            // stay near 0 and pass.
            EXPECT_GT(theGlyphs, 190);
            EXPECT_LT(theWorst, 2.0) << theWorstGlyph;
        }
    }
}

}  // namespace

namespace {

TEST(Type1HintedOutlines, StemEdgesLandOnPixels) {
    const std::string theBytes = mvtest::ReadFileBytes("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    if (theBytes.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    PSContext theContext;
    ASSERT_EQ(t1test::runPS(theContext, "/definefont { exch pop dup userdict /TheFont 3 -1 roll put } def " + theBytes), "");
    const PSObject theFont = t1test::userValue(theContext, "TheFont");
    Type1Program theProgram(theContext, theFont);
    // Anti-aliased text fits its hints to the quarter pixels it is sampled on.
    for (const int theGrid : {1, 4}) {
        SCOPED_TRACE(theGrid);
        Type1ShowSetup theSetup;
        // 25 pixels per em and no offset, so whole numbers in the path are pixel edges.
        theSetup.toDevice = QPSMatrix(0.025, 0, 0, -0.025, 0, 0);
        theSetup.hintGrid = theGrid;
        // Set by any coordinate between whole pixels. Grid 1 must leave it false and grid 4 must
        // set it, since fitting to whole pixels would also satisfy the quarter pixel check.
        bool theOffWholePixels = false;
        for (const char* theGlyph : {"l", "H", "I"}) {  // every edge of these has a stem or a zone
            SCOPED_TRACE(theGlyph);
            const t1test::GlyphRun theRun = t1test::runGlyph(theContext, theFont, theProgram, theGlyph, theSetup);
            std::string theKinds;
            for (const double theValue : numbers(theRun.path, theKinds)) {
                // Scaled by the grid, a fitted value is whole: with grid 4, 3.25 becomes 13 and
                // passes, while 3.3 becomes 13.2 and fails.
                EXPECT_EQ(theValue * theGrid, std::round(theValue * theGrid)) << theRun.path;
                theOffWholePixels |= theValue != std::round(theValue);
            }
        }
        EXPECT_EQ(theOffWholePixels, theGrid > 1);
    }
}

}  // namespace
