/*
 * Checks the conversion between a GUID and its braced text, both through GuidToString and
 * GuidFromString and through StringFromGUID2 and CLSIDFromString.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

using platform::com::GuidFromString;
using platform::com::GuidToString;

namespace {

constexpr GUID kSample{0x04ED248D, 0xEA2C, 0x480C, {0xA9, 0x4D, 0x25, 0xA4, 0xF9, 0x48, 0x17, 0xB3}};

TEST(Guid, TextFormRoundTrips) {
    EXPECT_EQ("{04ED248D-EA2C-480C-A94D-25A4F94817B3}", GuidToString(kSample));
    EXPECT_EQ(kSample, GuidFromString("{04ED248D-EA2C-480C-A94D-25A4F94817B3}"));
    EXPECT_EQ(kSample, GuidFromString("{04ed248d-ea2c-480c-a94d-25a4f94817b3}"));
    EXPECT_EQ(kSample, GuidFromString(std::u16string_view(u"{04ED248D-EA2C-480C-A94D-25A4F94817B3}")));
    OLECHAR theText[39];
    // The text has 38 characters and the NUL makes 39; the returned count includes that NUL.
    EXPECT_EQ(39, StringFromGUID2(kSample, theText, 39));
    EXPECT_EQ(0, StringFromGUID2(kSample, theText, 38)) << "too small a buffer";
    CLSID theClass;
    // This reads the text of the first call, so the refused call with room for 38 must have left
    // it intact.
    EXPECT_EQ(S_OK, CLSIDFromString(theText, &theClass));
    EXPECT_EQ(kSample, theClass);
}

TEST(Guid, MalformedTextsAreRefused) {
    // Each text breaks one rule: empty, no braces, no closing brace, a trailing character, a wrong
    // separator, a non-hex letter, a blank in place of a digit.
    for (const char* theText : {"", "04ED248D-EA2C-480C-A94D-25A4F94817B3", "{04ED248D-EA2C-480C-A94D-25A4F94817B3",
                                "{04ED248D-EA2C-480C-A94D-25A4F94817B3}x", "{04ED248D+EA2C-480C-A94D-25A4F94817B3}",
                                "{04ED248G-EA2C-480C-A94D-25A4F94817B3}", "{ 4ED248D-EA2C-480C-A94D-25A4F94817B3}"}) {
        SCOPED_TRACE(theText);
        EXPECT_FALSE(GuidFromString(std::string_view(theText)));
    }
    CLSID theClass;
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(u"Morvellan6.Canvas", &theClass));
    EXPECT_EQ(E_INVALIDARG, CLSIDFromString(nullptr, &theClass));
}

}  // namespace
