// Parameter strings: tokens, comparisons, error codes, positions and the exact error sentences.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "Utilities/Params/Params.h"
#include "tests/Utilities/Settings/PrivateRegistry.h"

namespace {

// One input with its expected outcome. The text is a std::string because one case carries a NUL
// inside it, which a plain C string could not hold.
struct ParseCase {
    const char* what;
    std::string text;
    int32_t code;
    std::string sentence;  // empty when the code is 0
};

// The parentheses matter: with braces the two arguments would be taken as a list of characters,
// not as a count and a character.
std::string Repeat(char inChar, size_t inCount) {
    return std::string(inCount, inChar);
}

// GoogleTest builds a new fixture for each case, so the registry object exists before the Params
// under test is made and outlives it.
class ParseCaseTest : public testing::TestWithParam<ParseCase> {
    PrivateRegistry mRegistry;
};

class ParamParserTest : public testing::Test {
    PrivateRegistry mRegistry;
};

// The code must come back both from Parse and from GetError. GetErrorText answers 1 when there is
// an error and 0 otherwise, and without an error the sentence stays empty.
TEST_P(ParseCaseTest, GivesCodeAndSentence) {
    const ParseCase& theCase = GetParam();
    Params theParams;
    EXPECT_EQ(theParams.Parse(theCase.text), theCase.code);
    EXPECT_EQ(theParams.GetError(), theCase.code);
    std::string theSentence;
    EXPECT_EQ(theParams.GetErrorText(theSentence), theCase.code != 0 ? 1 : 0);
    EXPECT_EQ(theSentence, theCase.sentence);
}

// Positions count from 0 in the text as given, even where the sentence shows a shorter masked
// form. The ^ stands before the character at that position, with at most 30 characters shown on
// each side. Token limits show in the positions: a bare value may have 4095 characters, and the
// 4096th, at 5 + 4095 = 4100 after "text=", is the error. A key fails in the same way at its 256th
// character, position 255. A NUL ends the text, so what follows it is not parsed.
const ParseCase kParseCases[] = {
    {"empty string", "", 0, ""},
    {"only blanks", "  \t \r\n ", 0, ""},
    {"one pair", "width=5", 0, ""},
    {"pairs with blanks around the sign", " width = 5\theight>= 7 ", 0, ""},
    {"quoted key", "'width'=5", 0, ""},
    {"empty quoted value", "title=\"\"", 0, ""},
    {"string cut at NUL", std::string("width=5\0 garbage", 16), 0, ""},
    {"value not understood", "width=big", 6, "Could not understand value of parameter \"width=big\""},
    {"value context keeps the key's spelling", "WIDTH<big", 6,
     "Could not understand value of parameter \"WIDTH=big\""},
    {"unknown key", "foo=1", 7, "Do not recognise parameter \"foo\""},
    {"no comparison", "width 300", 2, "Could not find equals sign expected at character 6 \"width ^300\""},
    {"key at the end", "width", 2, "Could not find equals sign expected at character 5 \"width^\""},
    {"string starts with =", "=5", 3, "Could not find a parameter expected at character 0 \"^=5\""},
    {"empty quoted key", "''=5", 3, "Could not find a parameter expected at character 2 \"''^=5\""},
    {"empty value at the end", "width=", 3, "Could not find a parameter expected at character 6 \"width=^\""},
    {"missing closing quote", "text=\"abc", 5,
     "Gave up looking for end quote of quoted string at character 9 \"text=\"abc^\""},
    {"doubled quote then end", "text='it''s", 5,
     "Gave up looking for end quote of quoted string at character 11 \"text='it''s^\""},
    {"bare value of 4095 characters", "text=" + Repeat('a', 4095), 0, ""},
    {"bare value of 4096 characters", "text=" + Repeat('a', 4096), 4,
     "Gave up getting value at character 4100 because token was too long  \"" + Repeat('a', 30) + "^a\""},
    {"quoted value of 4096 characters", "text='" + Repeat('b', 4096) + "'", 4,
     "Gave up getting value at character 4101 because token was too long  \"" + Repeat('b', 30) + "^b'\""},
    {"key of 256 characters", Repeat('k', 256) + "=1", 4,
     "Gave up getting value at character 255 because token was too long  \"" + Repeat('k', 30) + "^k=1\""},
    {"window of 30 characters each side", "textsize=1 textfont=abcdefghij pensize 2 " + Repeat('z', 40), 2,
     "Could not find equals sign expected at character 39 \"1 textfont=abcdefghij pensize ^2 " + Repeat('z', 28) +
         "\""},
    {"second pair fails", "width=5 height", 2, "Could not find equals sign expected at character 14 \"width=5 height^\""},
    {"pair glued to the next", "x=1b=2", 3, "Could not find a parameter expected at character 4 \"x=1b^=2\""},
    {"invalid module list, no context", "modules=TIF,XYZ", 7, "Do not recognise parameter \"\""},
    {"20 module names are too many", "modules=" + [] {
         // One TIF and nineteen PS make twenty names. Like an unknown name, this gives code 7 with
         // an empty context.
         std::string theList = "TIF";
         for (int i = 1; i < 20; ++i) theList += ",PS";
         return theList;
     }(), 7, "Do not recognise parameter \"\""},
    {"an earlier error is not masked by the module list", "modules=XYZ width=big", 6,
     "Could not understand value of parameter \"width=big\""},
    {"rectangle of three numbers", "rect=1,2,3", 6, "Could not understand value of parameter \"rect=1,2,3\""},
    {"rectangle of five numbers", "rect=1,2,3,4,5", 6,
     "Could not understand value of parameter \"rect=1,2,3,4,5\""},
    {"point of one number", "pos=7", 6, "Could not understand value of parameter \"pos=7\""},
    {"number beyond 32 bits", "width=2147483648", 6,
     "Could not understand value of parameter \"width=2147483648\""},
    {"hex beyond 32 bits", "pensize=0x100000000", 6,
     "Could not understand value of parameter \"pensize=0x100000000\""},
    // A page number read in part would draw another page than the one asked for.
    {"page number with an exponent", "image=3e5", 6, "Could not understand value of parameter \"image=3e5\""},
    {"page number with letters", "image=3x", 6, "Could not understand value of parameter \"image=3x\""},
    {"page number with a list separator", "image=3,5", 6, "Could not understand value of parameter \"image=3,5\""},
    {"page number with a fraction", "image=2.9", 6, "Could not understand value of parameter \"image=2.9\""},
    {"page number in hexadecimal", "image=0x2", 0, ""},
    {"float beyond the float range", "res=1e39", 6, "Could not understand value of parameter \"res=1e39\""},
    {"float that is not finite", "timeout=inf", 6, "Could not understand value of parameter \"timeout=inf\""},
    {"antialias with an unknown item", "antialias=text,foo", 6,
     "Could not understand value of parameter \"antialias=text,foo\""},
    {"text field over 255 characters", "textfont=" + Repeat('f', 256), 6,
     "Could not understand value of parameter \"textfont=" + Repeat('f', 246) + "\""},
    {"CanvasPtrs is accepted and ignored", "CanvasPtrs=0x1234", 0, ""},
    // Logon values never show.
    {"password too long", "password=" + Repeat('s', 256), 6,
     "Could not understand value of parameter \"password=****\""},
    {"user too long", "USER='" + Repeat('u', 300) + "'", 6, "Could not understand value of parameter \"USER=****\""},
    {"password before the error position", "password=secret width 5", 2,
     "Could not find equals sign expected at character 22 \"password=**** width ^5\""},
    {"quoted password before the error position", "password='a b' width 5", 2,
     "Could not find equals sign expected at character 21 \"password=**** width ^5\""},
    {"password after the error position", "width 5 password=secret", 2,
     "Could not find equals sign expected at character 6 \"width ^5 password****\""},
    {"password without its closing quote", "domain=x password='abc", 5,
     "Gave up looking for end quote of quoted string at character 22 \"domain=**** password=****^\""},
    {"password too long as a token", "password=" + Repeat('s', 4100), 4,
     "Gave up getting value at character 4104 because token was too long  \"****^****\""},
    {"password with no comparison", "password 'secret'", 2,
     "Could not find equals sign expected at character 9 \"password ^****\""},
    // A stray quote or an empty value swallows a logon pair that was meant; it does not show either.
    {"password after a stray quote", "text='it's password=secret' width=5", 2,
     "Could not find equals sign expected at character 11 \"text='it's ^password****\""},
    {"password taken as the user's value", "user= password=secret", 3,
     "Could not find a parameter expected at character 14 \"user= ****^****\""},
    // Only what may be a logon value is hidden: words that merely contain a logon key word, or a logon
    // word in a quoted value, show as they are; a bare logon word may be a pair with its sign forgotten.
    {"a value that starts with user", "text='user guide' foo=1", 7, "Do not recognise parameter \"foo\""},
    {"a value holding a logon word as part of a longer one", "title=Username width=big", 6,
     "Could not understand value of parameter \"width=big\""},
    {"a value ending in a logon word", "pencolor=superusers", 6,
     "Could not understand value of parameter \"pencolor=superusers\""},
    {"password as another value, perhaps a pair without its sign", "modules=password secret=1", 7,
     "Do not recognise parameter \"****\""},
    {"password inside a value not understood", "width='x password=secret'", 6,
     "Could not understand value of parameter \"width=****\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseCaseTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& inInfo) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so each other character becomes an underscore. Descriptions
                             // that differ only in such characters would collide, and test names
                             // must be unique. The cast is needed because isalnum is undefined for
                             // negative char values.
                             std::string theName;
                             for (const char* p = inInfo.param.what; *p; ++p)
                                 theName += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return theName;
                         });

TEST_F(ParamParserTest, QuotesInsideTokens) {
    Params theParams;
    // Inside quotes a doubled quote of the same kind stands for one. The three quotes after hi are
    // therefore one quote of the text followed by the closing one. Keys may be quoted as well.
    ASSERT_EQ(theParams.Parse("text='it''s' title=\"say \"\"hi\"\"\" \"textfont\"=\"Arial Bold\""), 0);
    EXPECT_EQ(theParams.mText, u"it's");
    EXPECT_EQ(theParams.mTitle, u"say \"hi\"");
    EXPECT_EQ(theParams.mFont, "Arial Bold");
}

TEST_F(ParamParserTest, FirstErrorStopsAndKeepsEarlierFields) {
    Params theParams;
    // Pairs take effect one by one from left to right. The pen size before the bad width is kept,
    // while the text size after it is never reached and stays at its initial 9.
    EXPECT_EQ(theParams.Parse("pensize=4 width=big textsize=30"), 6);
    EXPECT_EQ(theParams.mPenSize, 4);
    EXPECT_EQ(theParams.mTextSize, 9);
}

TEST_F(ParamParserTest, ParsingAgainAddsToTheBlockOrKeepsTheError) {
    Params theParams;
    ASSERT_EQ(theParams.Parse("pensize=4"), 0);
    // A second successful Parse does not reset the block: the pen size from the first call is
    // still there afterwards.
    ASSERT_EQ(theParams.Parse("textsize=12"), 0);
    EXPECT_EQ(theParams.mPenSize, 4);
    EXPECT_EQ(theParams.mTextSize, 12);

    EXPECT_EQ(theParams.Parse("width 3"), 2);
    // This text is valid, but the block already holds an error. Parse answers the old code 2,
    // changes no field and leaves the first sentence in place, so a caller can parse several
    // strings and look at the error once at the end.
    EXPECT_EQ(theParams.Parse("pensize=8"), 2);
    EXPECT_EQ(theParams.mPenSize, 4);
    std::string theSentence;
    theParams.GetErrorText(theSentence);
    EXPECT_EQ(theSentence, "Could not find equals sign expected at character 6 \"width ^3\"");
}

TEST_F(ParamParserTest, ComparisonBits) {
    struct Case {
        const char* text;
        uint16_t flags;
    };
    // The values are sums of bits. Width sets 0x02, with 0x01 added for a "less" and 0x04 for a
    // "greater" comparison; height sets 0x10, with 0x08 and 0x20 in the same roles. Both carry
    // 0x100, and a complete size adds 0x40, so width=300 height=200 gives 0x100 + 0x40 + 0x10 +
    // 0x02 = 0x152. The forms with "or equal" give the same bits as those without.
    const Case kCases[] = {
        {"width=300", 0x102},
        {"width<300", 0x103},
        {"width<=300", 0x103},
        {"width>300", 0x106},
        {"width >= 300", 0x106},
        {"height<200", 0x118},
        {"height>200", 0x130},
        {"width=300 height=200", 0x152},
        // A later comparison replaces the earlier one; a second width counts as a complete size.
        {"width<300 width>300", 0x146},
        {"size=10,20", 0x040},
        {"rect=0,0,1,1", 0x080},
    };
    for (const Case& theCase : kCases) {
        Params theParams;
        ASSERT_EQ(theParams.Parse(theCase.text), 0) << theCase.text;
        EXPECT_EQ(theParams.mSizeFlags, theCase.flags) << theCase.text;
    }
}

TEST_F(ParamParserTest, SetErrorComposesTheContext) {
    Params theParams;
    // The context is the key, sign and value joined together, and SetError hands its code back so
    // that a caller can return it directly.
    EXPECT_EQ(theParams.SetError(6, "key", "=", "value"), 6);
    EXPECT_EQ(theParams.GetContext(), "key=value");
    // Unlike Parse, which keeps an earlier error, SetError replaces the code and the context.
    theParams.SetError(7, "key");
    EXPECT_EQ(theParams.GetContext(), "key");
    // The key is matched without regard to case, and its value is hidden before it gets into the
    // stored context.
    theParams.SetError(6, "Password", "=", "hunter2");
    EXPECT_EQ(theParams.GetContext(), "Password=****");
    // A context holds at most 255 characters and never a cut character.
    theParams.SetError(6, "text", "=", Repeat('a', 250) + "\xC3\xA9\xC3\xA9");
    // "text=" and 250 letters fill the 255 bytes exactly, so neither of the two-byte characters is
    // let in, not even by its first byte.
    EXPECT_EQ(theParams.GetContext(), "text=" + Repeat('a', 250));
}

TEST_F(ParamParserTest, ContextWindowNeverCutsACharacter) {
    Params theParams;
    // 29 two-byte characters before the error: the window starts on a character boundary.
    std::string theText = "textfont=" + [] {
        std::string theFont;
        for (int i = 0; i < 14; ++i) theFont += "\xC3\xA9";
        return theFont;
    }() + " width 5";
    // The fourteen characters take 28 bytes after the nine of "textfont=", so the error is at byte
    // 44 and the window would start 30 bytes earlier, at byte 14. Characters start at bytes 9, 11,
    // 13 and so on, which makes byte 14 the second half of one; the start has to move off it.
    ASSERT_EQ(theParams.Parse(theText), 2);
    const std::string& theContext = theParams.GetContext();
    ASSERT_FALSE(theContext.empty());
    // In UTF-8 the bytes that continue a character have 10 as their top two bits, so a context
    // that starts with one would begin in the middle of a character.
    EXPECT_NE(static_cast<unsigned char>(theContext[0]) & 0xC0, 0x80);
    EXPECT_EQ(theContext.substr(theContext.size() - 2), "^5");
}

TEST_F(ParamParserTest, UnknownCodeSentence) {
    Params theParams;
    // A code without a sentence of its own still gives a readable text, with position 0 and an
    // empty context when nothing else was passed.
    theParams.SetError(9);
    std::string theSentence;
    EXPECT_EQ(theParams.GetErrorText(theSentence), 1);
    EXPECT_EQ(theSentence, "Unknown parsing error at character 0 \"\"");
    theParams.SetError(1, "abc");
    theParams.GetErrorText(theSentence);
    EXPECT_EQ(theSentence, "Parameter string finished unexpectedly at character 0  \"abc\"");
}

// Random strings built from the characters that matter to the tokenizer, each holding a password pair
// (however the text around it swallows or breaks it): the parse gives a known code and a sentence, and
// the password shows nowhere.
TEST_F(ParamParserTest, RandomStringsNeverShowThePassword) {
    const std::string kPieces[] = {"=", "<", ">", "'", "\"", " ", ",", "width", "rect", "1", "0x", "-",
                                   "text", "modules", "TIF", "\xC3\xA9", "\xFF", "user", "domain", "foo"};
    // A fixed seed makes each run build the same strings, so a failure can be repeated.
    uint32_t theSeed = 12345;
    auto theNext = [&theSeed](uint32_t inRange) {
        // A linear congruential generator; the answer comes from the upper 16 bits because the low
        // bits of such a generator repeat after very short cycles.
        theSeed = theSeed * 1103515245u + 12345u;
        return (theSeed >> 16) % inRange;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string theText;
        const uint32_t theCount = theNext(12);
        // The range is one larger than the number of pieces, so the password can also come after
        // the last piece.
        const uint32_t theSecretAt = theNext(theCount + 1);
        // Runs once more than there are pieces. With theCount 3 and theSecretAt 3, three pieces
        // are added first and the last round adds the password alone.
        for (uint32_t k = 0; k <= theCount; ++k) {
            if (k == theSecretAt) {
                // Covers a plain pair, a quote left open, a missing sign, and another comparison
                // with blanks around it.
                const char* kForms[] = {" password=Zq9Zq9 ", " Password='Zq9Zq9", " password Zq9Zq9", " password > \"Zq9Zq9\""};
                theText += kForms[theNext(4)];
            }
            if (k < theCount) theText += kPieces[theNext(std::size(kPieces))];
        }
        Params theParams;
        const int32_t theCode = theParams.Parse(theText);
        EXPECT_GE(theCode, 0) << theText;
        EXPECT_LE(theCode, 7) << theText;
        std::string theSentence;
        EXPECT_EQ(theParams.GetErrorText(theSentence), theCode != 0 ? 1 : 0);
        // None of the pieces contains these characters, so a match can only come from the
        // password. Searching for its first half also catches a value that is shown in part.
        EXPECT_EQ(theSentence.find("Zq9"), std::string::npos) << theText << " -> " << theSentence;
        // The masking function is checked on the whole text too, whether or not the parse failed
        // and whatever part of it the error sentence would have shown.
        EXPECT_EQ(HideLogonValues(theText).find("Zq9"), std::string::npos) << theText;
    }
}

// A long string of logon pairs that ends in an error is read in one pass (no work per pair and character).
TEST_F(ParamParserTest, LongStringOfLogonPairs) {
    std::string theText;
    for (int i = 0; i < 100000; ++i) theText += "user=u" + std::to_string(i) + " ";
    theText += "pensize=big";
    Params theParams;
    EXPECT_EQ(theParams.Parse(theText), 6);
    std::string theSentence;
    theParams.GetErrorText(theSentence);
    EXPECT_EQ(theSentence, "Could not understand value of parameter \"pensize=big\"");
    // Each later user pair replaces the one before, so the last of the 100000 is what remains.
    EXPECT_EQ(theParams.mUser, "u99999");
    // Turns "pensize=big" into "pensize=bi " before a pair without its sign is added, so that the
    // masking also runs over a long text with a break near its end.
    theText.back() = ' ';
    theText += "width 5";
    EXPECT_EQ(HideLogonValues(theText).find("u99999"), std::string::npos);
}

TEST_F(ParamParserTest, HideLogonValues) {
    struct Case {
        const char* text;
        const char* hidden;
    };
    // In a well-formed pair only the value is replaced, quotes included, while the key's spelling,
    // the sign and the blanks stay. After a pair that lacks its sign, what follows a logon word is
    // hidden together with its sign, as in "width 5 password****". A logon word that is itself the
    // whole value of another key is left as it is.
    const Case kCases[] = {
        {"width=5 height=6", "width=5 height=6"},
        {"user=bob password='p w' domain=\"corp\" width=5", "user=**** password=**** domain=**** width=5"},
        {"PASSWORD = secret", "PASSWORD = ****"},
        {"password='unterminated", "password=****"},
        {"password secret", "password ****"},
        {"width 5 password=secret", "width 5 password****"},
        {"width password secret", "width password****"},
        {"title=password", "title=password"},
    };
    for (const Case& theCase : kCases) EXPECT_EQ(HideLogonValues(theCase.text), theCase.hidden) << theCase.text;
}

}  // namespace
