// Narrow text read in a numbered code page: each page's letters come out as the page defines them, a
// byte the page leaves undefined becomes U+FFFD, and an unknown page converts nothing. Written back, a
// text gives the page's bytes, or nothing when the page lacks one of its characters. The text
// operation reads a narrow "text" in its "codepage": Cyrillic in Windows-1251 draws as the same letters
// given in UTF-8 do, and differently without the page.
#include "Utilities/Text/CodePageText.h"

#include "ESource/ECanvas.h"
#include "Utilities/Errors/ErrorList.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePageText, EachPageReadsItsOwnLetters) {
    struct Case {
        const char* what;
        uint32_t page;
        std::string bytes;
        std::u16string text;
    } const kCases[] = {
        {"Windows-1251", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
        {"Windows-1252 quotes and euro", 1252, "\x93\x80\x94", u"\u201C€\u201D"},
        {"KOI8-R", 20866, "\xF0\xD2\xC9\xD7\xC5\xD4", u"Привет"},
        {"Shift JIS", 932, "\x93\xFA\x96\x7B", u"日本"},
        {"UTF-8", 65001, "\xD0\x9F\xC3\xA9", u"Пé"},
        {"ISO 8859-2", 28592, "\xB1\xE6", u"ąć"},
        {"a byte Windows-1252 leaves undefined", 1252, "a\x81" "b", u"a\uFFFDb"},
        {"a cut-off UTF-8 sequence", 65001, "ok\xD0", u"ok\uFFFD"},
        {"nothing", 1251, "", u""},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        const std::optional<std::u16string> theText = CodePageToUtf16(theCase.page, theCase.bytes);
        ASSERT_TRUE(theText.has_value());
        EXPECT_EQ(*theText, theCase.text);
    }
    EXPECT_FALSE(CodePageToUtf16(0, "abc").has_value());
    EXPECT_FALSE(CodePageToUtf16(54321, "abc").has_value());
}

TEST(CodePageText, TextsTurnBackIntoThePagesBytes) {
    struct Case {
        const char* what;
        uint32_t page;
        std::u16string text;
        std::optional<std::string> bytes;
    } const kCases[] = {
        {"Windows-1252 letters, quotes and euro", 1252, u"Caf\u00E9 \u201C€\u201D", "Caf\xE9 \x93\x80\x94"},
        {"Windows-1251", 1251, u"Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"longer than one pass", 1252, std::u16string(3000, u'\u00E9'), std::string(3000, '\xE9')},
        {"a letter Windows-1252 lacks", 1252, u"ok \u65E5", std::nullopt},
        {"a lone surrogate", 1252, std::u16string(1, char16_t(0xD800)), std::nullopt},
        {"an unknown page", 54321, u"abc", std::nullopt},
        {"nothing", 1252, u"", ""},
    };
    for (const Case& theCase : kCases) EXPECT_EQ(Utf16ToCodePage(theCase.page, theCase.text), theCase.bytes) << theCase.what;
}

TEST(CodePageText, ATextInItsCodePageDrawsItsLetters) {
    const std::string theFrame = "rect=0,0,160,40 textsize=24 textcolor=#000000";
    std::string theRect;
    ECanvas theWide;
    ASSERT_EQ(theWide.DrawShape("text", theFrame + " text=Привет", theRect), 0);
    ECanvas theCoded;
    ASSERT_EQ(theCoded.DrawShape("text", theFrame + " codepage=1251 text=\xCF\xF0\xE8\xE2\xE5\xF2", theRect), 0)
        << theCoded.GetError()->GetText();
    ECanvas theUncoded;
    ASSERT_EQ(theUncoded.DrawShape("text", theFrame + " text=\xCF\xF0\xE8\xE2\xE5\xF2", theRect), 0);
    const jpegtest::Picture theExpected = jpegtest::BitmapPicture(theWide.GetBitmap());
    EXPECT_EQ(jpegtest::BitmapPicture(theCoded.GetBitmap()), theExpected);
    EXPECT_NE(jpegtest::BitmapPicture(theUncoded.GetBitmap()), theExpected);
}

}  // namespace
