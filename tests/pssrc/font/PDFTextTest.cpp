// PDF text through the show state, with a font and a text state made here: word spacing applies to
// code 32 only and scales with the horizontal scaling, a TJ number moves by its thousandths of the font
// size, and rendering mode 3 moves without painting.
#include <gtest/gtest.h>

#include <string>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/gstate/GStateStack.h"
#include "tests/pssrc/font/Type1TestSupport.h"

namespace {

// Text is shown through ShowState directly, with no PDF page or content stream around it. The
// constructor defines the font in PostScript and builds its FontBase; advance() then sets the text
// state, runs one string and returns how far the text matrix moved. The one context is shared by
// the calls of a test, so the text state has to be set before each ShowState begins.
struct PDFText {
    PSContext context;
    FontBase* font = nullptr;
    PSObject dict;

    PDFText() {
        // The character widths come from Metrics, as CharStrings holds only .notdef: at size 12 a
        // space is 0.25 * 12 = 3 wide and an a is 6.
        EXPECT_EQ(t1test::runPS(context,
                                "/F << /FontType 1 /FontMatrix [0.001 0 0 0.001 0 0] /Encoding StandardEncoding "
                                "/FontBBox [0 0 1000 1000] /Private << /lenIV -1 >> /CharStrings << /.notdef <8b8b0d0e> >> "
                                "/Metrics << /space 250 /a 500 >> >> def"),
                  "");
        dict = t1test::userValue(context, "F");
        font = makeFont(context, dict);
    }
    // The text matrix's x translation after showing the text from the origin.
    double advance(const char* inText, double inSize, double inWordSpacing, double inScaling, int inMode = 0) {
        DevGState& theText = currentGState(context).uniqueDev();
        theText.fontSize = inSize;
        theText.wordSpacing = inWordSpacing;
        theText.horizScaling = inScaling;
        theText.renderMode = inMode;
        // A new ShowState for each call starts its text matrix afresh, so the cases of a loop do
        // not add up.
        ShowState theShow(context.interpreter(), *font, dict);
        EXPECT_EQ(theShow.begin(ShowState::kPDF, ShowState::pdfRenderFlags(inMode), nullptr), PSError::noerror);
        // The reader is given a bare pointer and a length, so this string has to outlive run().
        const std::string theText8(inText);
        ByteCodeReader theReader(reinterpret_cast<const uint8_t*>(theText8.data()), static_cast<int32_t>(theText8.size()));
        EXPECT_EQ(theShow.run(theReader), PSError::noerror);
        return theShow.textMatrix.e;
    }
};

TEST(PDFText, WordSpacingAppliesToCode32AndScales) {
    PDFText theText;
    ASSERT_NE(theText.font, nullptr);
    const struct {
        const char* text;
        double size, wordSpacing, scaling, expected;
    } kCases[] = {
        {" ", 12, 10, 1.0, 0.25 * 12 + 10},
        {" ", 12, 10, 0.5, (0.25 * 12 + 10) * 0.5},
        {"a", 12, 10, 1.0, 0.5 * 12},
        {"a a", 10, 4, 1.0, 0.5 * 10 + 0.25 * 10 + 4 + 0.5 * 10},
    };
    // By hand the four cases give 13, 6.5, 6 and 16.5: the third leaves out the word spacing of
    // 10, as the string has no code 32, and the second halves the spacing with the width.
    for (const auto& theCase : kCases)
        EXPECT_NEAR(theText.advance(theCase.text, theCase.size, theCase.wordSpacing, theCase.scaling), theCase.expected, 1e-5)
            << "'" << theCase.text << "' Th " << theCase.scaling;
}

TEST(PDFText, TJNumbersMoveByThousandthsOfTheSize) {
    PDFText theText;
    ASSERT_NE(theText.font, nullptr);
    DevGState& theState = currentGState(theText.context).uniqueDev();
    theState.fontSize = 12;
    theState.horizScaling = 1.0;
    ShowState theShow(theText.context.interpreter(), *theText.font, theText.dict);
    ASSERT_EQ(theShow.begin(ShowState::kPDF, 0x04, nullptr), PSError::noerror);
    // The argument is already divided by a thousand and negated: a TJ number of 1000 arrives as
    // -1, and times the size 12 it moves the text back by 12.
    theShow.adjustTJ(1000 * -0.001);
    EXPECT_NEAR(theShow.textMatrix.e, -12, 1e-5);
}

TEST(PDFText, InvisibleTextStillAdvances) {
    PDFText theText;
    ASSERT_NE(theText.font, nullptr);
    EXPECT_EQ(ShowState::pdfRenderFlags(3), 0);
    EXPECT_EQ(ShowState::pdfRenderFlags(7), 0x40);
    // Two a's of 0.5 at size 10 give 10, the same advance as painted text.
    EXPECT_NEAR(theText.advance("aa", 10, 0, 1.0, 3), 10, 1e-5);
}

}  // namespace
