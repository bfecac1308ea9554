// Font dictionaries: the factory's messages, identities for fonts without UniqueID, the Metrics forms,
// definefont's checks, makefont's OrigFont, and what a PDF font dictionary sets up (FirstChar and
// Widths, Differences).
#include <gtest/gtest.h>

#include <string>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "tests/pssrc/font/Type1TestSupport.h"

namespace {

// A minimal Type 1 font dictionary (one empty glyph) with extra entries.
std::string fontProgram(const char* inName, const std::string& inExtra = "") {
    // The text ends in def, so running it stores the dictionary under inName, where
    // t1test::userValue finds it. inExtra lands at the top level of the font dictionary, beside
    // CharStrings and not inside Private.
    return std::string("/") + inName +
           " << /FontType 1 /FontMatrix [0.001 0 0 0.001 0 0] /Encoding StandardEncoding /FontBBox [0 -200 1000 800] "
           "/Private << /lenIV -1 >> /CharStrings << /.notdef <8b8b0d0e> >> " + inExtra + " >> def";
}

// The glyph name in an encoding slot, or "-" where the slot selects by something else or has no
// name, so that a wrong slot fails as a readable mismatch instead of reading a null name.
std::string nameText(const GlyphSelector& inGlyph) {
    if (inGlyph.kind != GlyphSelector::kName || !inGlyph.name) return "-";
    char theText[64];
    PSObject::fromName(const_cast<NameRec*>(inGlyph.name), false).getNameText(theText, sizeof theText);
    return theText;
}

TEST(FontDict, FontsWithoutUniqueIDTakeNegativeIdentitiesWrittenBack) {
    PSContext theContext;
    ASSERT_EQ(t1test::runPS(theContext, fontProgram("F1") + " " + fontProgram("F2") + " " + fontProgram("F3", "/UniqueID 4711.9")), "");
    // The order matters: identities count down from -1 in a fresh context as fonts are made, so F1
    // must come before F2. F3 brings its own number, a real, which is cut to 4711 and not rounded
    // to 4712.
    for (const auto& [theKey, theIdentity] : {std::pair{"F1", -1}, std::pair{"F2", -2}, std::pair{"F3", 4711}}) {
        const PSObject theDict = t1test::userValue(theContext, theKey);
        FontBase* theFont = makeFont(theContext, theDict);
        ASSERT_NE(theFont, nullptr) << theKey;
        EXPECT_EQ(theFont->uniqueID, theIdentity) << theKey;
        // Encoding slots carry the identity as well, since a glyph's fontId is what tells fonts
        // apart in the glyph cache.
        EXPECT_EQ(theFont->encoding[65].fontId, theIdentity) << theKey;
        PSObject theStored;
        ASSERT_EQ(theDict.dictGetByName(theContext, "UniqueID", theStored), PSError::noerror) << theKey;
        // Only identities handed out by makeFont are compared with the stored entry; F3's UniqueID
        // was in the dictionary from the start, as a real.
        if (theIdentity < 0) {
            EXPECT_EQ(theStored.intValue(), theIdentity) << theKey;
        }
    }
}

TEST(FontDict, FactoryRefusesWithItsMessages) {
    // The first row holds both type keys and gets the CID message, so CIDFontType decides before
    // FontType. In the second, a missing FontType is reported as -1. The last has a known type but
    // lacks the rest of a Type 1 font.
    const std::pair<const char*, const char*> kCases[] = {
        {"/X << /CIDFontType 1 /FontType 1 >> def", "Invalid CID font dictionary (type 1)"},
        {"/X << /FontMatrix [1 0 0 1 0 0] >> def", "Unknown FontType: -1"},
        {"/X << /FontType 77 >> def", "Unknown FontType: 77"},
        {"/X << /FontType 1 /FontMatrix [0.001 0 0 0.001 0 0] >> def", "Invalid font dictionary (type 1)"},
    };
    for (const auto& [theProgram, theMessage] : kCases) {
        // A fresh context for each row, so the message read below can only come from this font.
        PSContext theContext;
        ASSERT_EQ(t1test::runPS(theContext, theProgram), "");
        EXPECT_EQ(makeFont(theContext, t1test::userValue(theContext, "X")), nullptr) << theProgram;
        EXPECT_NE(theContext.lastMessage().find(theMessage), std::string::npos) << theProgram << ": " << theContext.lastMessage();
    }
}

TEST(FontDict, DefinefontChecksInOrder) {
    // The refused rows mend one fault at a time and meet the next, so the message shows which
    // check comes first. A one-name Encoding array counts as missing. The rows with a null message
    // must pass; FontType 0 does so without Encoding or FontBBox.
    const std::pair<const char*, const char*> kCases[] = {
        {"<< /FontMatrix [1 0 0 1 0 0] >>", "Missing FontType"},
        {"<< /FontType (1) >>", "FontType not number"},
        {"<< /FontType 1 >>", "Missing FontMatrix"},
        {"<< /FontType 1 /FontMatrix [1 0 0 1 0] >>", "Bad FontMatrix"},
        {"<< /FontType 1 /FontMatrix [1 0 0 1 0 0] /Encoding [/a] >>", "Missing FontEncoding"},
        {"<< /FontType 1 /FontMatrix [1 0 0 1 0 0] /Encoding StandardEncoding >>", "Missing FontBBox"},
        {"<< /FontType 1 /FontMatrix [1 0 0 1 0 0] /Encoding StandardEncoding /FontBBox 5 >>", "Bad FontBBox"},
        {"<< /FontType 1 /FontMatrix [1 0 0 1 0 0] /Encoding StandardEncoding /FontBBox [0 0 1] >>", "FontBBox wrong size"},
        {"<< /FontType 0 /FontMatrix [1 0 0 1 0 0] >>", nullptr},
        {"<< /FontType 1 /FontMatrix [1 0 0 1 0 0] /Encoding StandardEncoding /FontBBox [0 0 1 1] >>", nullptr},
    };
    for (const auto& [theDict, theMessage] : kCases) {
        PSContext theContext;
        ASSERT_EQ(t1test::runPS(theContext, std::string("/X ") + theDict + " def"), "");
        const PSError theError = validateFontDict(theContext, t1test::userValue(theContext, "X"));
        if (!theMessage) {
            EXPECT_EQ(theError, PSError::noerror) << theDict;
            continue;
        }
        // The error is the same for each refusal; only the message tells the checks apart, so it
        // is compared whole.
        EXPECT_EQ(theError, PSError::invalidfont) << theDict;
        EXPECT_EQ(theContext.lastMessage(), theMessage) << theDict;
    }
}

TEST(FontDict, MetricsFormsGiveTheirFlags) {
    PSContext theContext;
    ASSERT_EQ(t1test::runPS(theContext, fontProgram("F", "/Metrics << /a 500 /b [10 600] /c [10 20 700 800] >>") + " " +
                                             fontProgram("V", "/WMode 1 /Metrics2 << /c [10 20 700 800] >>")),
              "");
    FontBase* theFont = makeFont(theContext, t1test::userValue(theContext, "F"));
    ASSERT_NE(theFont, nullptr);
    // One number is the width, two are the side bearing and the width, four begin with both
    // bearing coordinates and then the width. The flags add up accordingly: 0x2 for the width, 0x4
    // for sbx, 0x8 for sby. Glyph d has no entry, so it gives 0 and leaves the metrics at zero.
    const struct {
        int code;
        int flags;
        double width, sbx, sby;
    } kCases[] = {{'a', 0x2, 500, 0, 0}, {'b', 0x6, 600, 10, 0}, {'c', 0xE, 700, 10, 20}, {'d', 0, 0, 0, 0}};
    for (const auto& theCase : kCases) {
        GlyphSelector theGlyph;
        theGlyph.code = theCase.code;
        // Metrics is keyed by glyph name, so the code has to go through the encoding before
        // getMetrics can find its entry.
        ASSERT_EQ(theFont->mapCode(theGlyph), PSError::noerror);
        FontMetrics theMetrics;
        EXPECT_EQ(theFont->getMetrics(theGlyph, theMetrics), theCase.flags) << char(theCase.code);
        EXPECT_EQ(theMetrics.width, theCase.width) << char(theCase.code);
        EXPECT_EQ(theMetrics.sbx, theCase.sbx) << char(theCase.code);
        EXPECT_EQ(theMetrics.sby, theCase.sby) << char(theCase.code);
    }
    FontBase* theVertical = makeFont(theContext, t1test::userValue(theContext, "V"));
    ASSERT_NE(theVertical, nullptr);
    GlyphSelector theGlyph;
    theGlyph.code = 'c';
    theVertical->mapCode(theGlyph);
    // Metrics2 holds w1x w1y vx vy: the vertical advance and the vertical origin.
    FontMetrics theMetrics;
    EXPECT_EQ(theVertical->getMetrics(theGlyph, theMetrics), kMetricWidth | kMetricVerticalOrigin);
    EXPECT_EQ(theMetrics.w1x, 10);
    // In vertical writing the width field carries w1y, the second number, while w1x has a field of
    // its own.
    EXPECT_EQ(theMetrics.width, 20);
    EXPECT_EQ(theMetrics.v[0], 700);
    EXPECT_EQ(theMetrics.v[1], 800);
    GlyphSelector theHigh;
    // The encoding has 256 slots, so code 300 must be refused and not read past the table.
    theHigh.code = 300;
    EXPECT_EQ(theFont->mapCode(theHigh), PSError::rangecheck);
}

TEST(FontDict, MakefontKeepsTheFirstOrigFont) {
    PSContext theContext;
    ASSERT_EQ(t1test::runPS(theContext, fontProgram("F")), "");
    const PSObject theFont = t1test::userValue(theContext, "F");
    PSObject theOnce, theTwice, theOrig, theMatrix;
    // The second matrix also moves by 5, to show that its translation reaches the FontMatrix
    // unscaled.
    QPSMatrix theTwo(2, 0, 0, 2, 0, 0, 0), theThree(3, 0, 0, 3, 5, 0, 0);
    ASSERT_EQ(makeScaledFont(theContext, theFont, theTwo, theOnce), PSError::noerror);
    ASSERT_EQ(makeScaledFont(theContext, theOnce, theThree, theTwice), PSError::noerror);
    ASSERT_EQ(theTwice.dictGetByName(theContext, "OrigFont", theOrig), PSError::noerror);
    // The font scaled twice points back to the very first dictionary, not to theOnce in between.
    EXPECT_TRUE(theOrig.equals(theFont));
    ASSERT_EQ(theTwice.dictGetByName(theContext, "FontMatrix", theMatrix), PSError::noerror);
    double theSix[6];
    ASSERT_EQ(theMatrix.getReals(theSix, 6), PSError::noerror);
    // Both scalings are in the FontMatrix: 0.001 * 2 * 3 = 0.006.
    EXPECT_NEAR(theSix[0], 0.006, 1e-9);
    EXPECT_NEAR(theSix[4], 5, 1e-9);
    ASSERT_EQ(theTwice.dictGetByName(theContext, "ScaleMatrix", theMatrix), PSError::noerror);
    ASSERT_EQ(theMatrix.getReals(theSix, 6), PSError::noerror);
    // ScaleMatrix holds the last operand only, 3 and not the product 6.
    EXPECT_EQ(theSix[0], 3);
    PSObject theBad;
    // A FontMatrix of two numbers cannot be multiplied, so the call has to report invalidfont.
    ASSERT_EQ(t1test::runPS(theContext, "/B << /FontMatrix [1 2] >> def"), "");
    EXPECT_EQ(makeScaledFont(theContext, t1test::userValue(theContext, "B"), theTwo, theBad), PSError::invalidfont);
}

TEST(FontDict, PDFWidthsAndDifferences) {
    PSContext theContext;
    // Both lists run past the last code on purpose. Ten widths from 250 would reach 259, and /d
    // after 255 would land on 256; what lies beyond 255 has to be dropped without writing outside
    // the encoding.
    ASSERT_EQ(t1test::runPS(theContext, fontProgram("F") +
                                            " /P << /FirstChar 250 /Widths [1 2 3 4 5 6 7 8 9 10] /DW 333"
                                            " /Encoding << /Differences [30 /a /b 255 /c /d] >> >> def"),
              "");
    FontBase* theFont = makeFont(theContext, t1test::userValue(theContext, "F"));
    ASSERT_NE(theFont, nullptr);
    FontRequest theRequest;
    ASSERT_EQ(theFont->setupPDF(t1test::userValue(theContext, "P"), theRequest), 1);
    // Widths count up from FirstChar: code 250 takes 1 and code 255 takes 6, leaving the last four
    // unused.
    for (int theCode = 250; theCode < 256; ++theCode) {
        EXPECT_TRUE(theFont->encoding[theCode].flags & GlyphSelector::kHasIndexOrWidth) << theCode;
        EXPECT_EQ(theFont->encoding[theCode].indexOrWidth, theCode - 249) << theCode;
    }
    // The code just below FirstChar gets no width of its own.
    EXPECT_FALSE(theFont->encoding[249].flags & GlyphSelector::kHasIndexOrWidth);
    EXPECT_TRUE(theFont->flags & FontBase::kEncodingCarriesWidths);
    EXPECT_EQ(theFont->defaultWidth, 333);
    // A number in Differences sets the code and each name after it takes the next one, so 30 /a /b
    // fills 30 and 31.
    EXPECT_EQ(nameText(theFont->encoding[30]), "a");
    EXPECT_EQ(nameText(theFont->encoding[31]), "b");
    EXPECT_EQ(nameText(theFont->encoding[255]), "c");
    EXPECT_EQ(nameText(theFont->encoding[65]), "A");  // the rest stays StandardEncoding
    GlyphSelector theGlyph;
    theGlyph.code = 252;
    theFont->mapCode(theGlyph);
    FontMetrics theMetrics;
    // The font has no Metrics, so the width-only flag here comes from the width stored in the slot
    // for code 252, the third in the list.
    EXPECT_EQ(theFont->getMetrics(theGlyph, theMetrics), 0x2);
    // 3 thousandths of text space are 3 units of glyph space under the FontMatrix [0.001 0 0 0.001 0 0].
    EXPECT_NEAR(theMetrics.width, 3.0, 1e-6);
}

}  // namespace
