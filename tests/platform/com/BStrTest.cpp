/*
 * Checks the BSTR allocation functions and the UTF-8/UTF-16 conversions by comparing what they
 * return with exact units, bytes and lengths. Most texts are held in a UniqueBStr, while the
 * reallocation test works on a raw BSTR, because SysReAllocString and its length form replace the
 * caller's pointer, and frees it by hand. The tests share no state and can run in any order.
 */
#include "platform/com/BStr.h"
#include "platform/com/Utf16.h"

#include <gtest/gtest.h>

#include <cstring>

using platform::com::BStrView;
using platform::com::UniqueBStr;

namespace {

TEST(BStr, LengthComesFromThePrefixNotTheFirstNul) {
    // Five units with NULs at 1 and 3: a scan for the first NUL would report length 1, the prefix
    // gives 5 units and 10 bytes.
    const char16_t theUnits[] = {u'a', u'\0', u'b', u'\0', u'c'};
    UniqueBStr theText(SysAllocStringLen(theUnits, 5));
    ASSERT_TRUE(theText.get());
    EXPECT_EQ(5u, SysStringLen(theText.get()));
    EXPECT_EQ(10u, SysStringByteLen(theText.get()));
    EXPECT_EQ(std::u16string_view(theUnits, 5), theText.view());
    EXPECT_EQ(u'\0', theText.get()[5]) << "a NUL unit follows the last unit";
    uint32_t thePrefix = 0;
    // The prefix sits just before the address the BSTR points to; memcpy reads it without forming
    // a uint32_t pointer into character storage.
    std::memcpy(&thePrefix, reinterpret_cast<const char*>(theText.get()) - 4, 4);
    EXPECT_EQ(10u, thePrefix) << "the 4-byte prefix holds the length in bytes";
}

TEST(BStr, NullIsTheEmptyText) {
    EXPECT_EQ(0u, SysStringLen(nullptr));
    EXPECT_EQ(0u, SysStringByteLen(nullptr));
    EXPECT_TRUE(BStrView(nullptr).empty());
    EXPECT_EQ("", platform::com::BStrToUtf8(nullptr));
    SysFreeString(nullptr);
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
}

TEST(BStr, AllocationForms) {
    UniqueBStr theZeroed(SysAllocStringLen(nullptr, 3));
    ASSERT_TRUE(theZeroed.get());
    // The length is passed explicitly because a view built from the literal alone would end at its
    // first NUL and be empty.
    EXPECT_EQ(std::u16string_view(u"\0\0\0", 3), theZeroed.view());

    UniqueBStr theOdd(SysAllocStringByteLen("abc", 3));
    ASSERT_TRUE(theOdd.get());
    EXPECT_EQ(3u, SysStringByteLen(theOdd.get()));
    EXPECT_EQ(1u, SysStringLen(theOdd.get()));
    // Compares three data bytes plus two zero bytes. The unit count rounds down: 3 / 2 = 1.
    EXPECT_EQ(0, std::memcmp(theOdd.get(), "abc\0\0", 5)) << "odd byte lengths still end in a NUL unit";

    UniqueBStr theCopy(SysAllocString(u"hello"));
    EXPECT_EQ(u"hello", theCopy.view());

    EXPECT_EQ(nullptr, SysAllocStringByteLen(nullptr, kMaxBStrBytes + 1)) << "beyond the limit is refused";
}

// The source points into the block being replaced, so the new text has to be copied before the old
// block is freed. From "abcdef", offset 2 and length 3 give "cde"; offset 1 of that gives "de".
TEST(BStr, ReallocationMayCopyFromTheOldText) {
    BSTR theText = SysAllocString(u"abcdef");
    // These functions report success as 1, not as S_OK, which is 0.
    ASSERT_EQ(1, SysReAllocStringLen(&theText, theText + 2, 3));
    EXPECT_EQ(u"cde", BStrView(theText));
    ASSERT_EQ(1, SysReAllocString(&theText, theText + 1));
    EXPECT_EQ(u"de", BStrView(theText));
    SysFreeString(theText);
}

TEST(BStr, Utf8ConversionsKeepEveryCharacter) {
    // The characters take 1, 2, 3 and 4 bytes. The last one lies beyond U+FFFF and becomes the
    // pair D83D DE00, so four characters make five units.
    const std::string theUtf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e-acute, euro, an emoji
    const std::u16string theUtf16 = platform::com::Utf8ToUtf16(theUtf8);
    EXPECT_EQ((std::u16string{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00}), theUtf16);
    EXPECT_EQ(theUtf8, platform::com::Utf16ToUtf8(theUtf16));
    UniqueBStr theText(platform::com::AllocBStrUtf8(theUtf8));
    EXPECT_EQ(5u, SysStringLen(theText.get()));
    EXPECT_EQ(theUtf8, theText.utf8());
}

TEST(BStr, MalformedTextBecomesReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit after it, and b is one.
    EXPECT_EQ(u"a\uFFFDb", platform::com::Utf8ToUtf16("a\xFF" "b"));
    EXPECT_EQ(u"\uFFFD", platform::com::Utf8ToUtf16("\xE2\x82"));           // cut short
    EXPECT_EQ(u"\uFFFD\uFFFD", platform::com::Utf8ToUtf16("\xC0\xAF"));     // overlong
    // One replacement per maximal subpart, as Unicode recommends.
    EXPECT_EQ(u"\uFFFD\uFFFD\uFFFD", platform::com::Utf8ToUtf16("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_EQ(u"\uFFFD\uFFFD\uFFFD", platform::com::Utf8ToUtf16("\xE0\x80\x80"));  // overlong, three bytes
    EXPECT_EQ("x\xEF\xBF\xBD", platform::com::Utf16ToUtf8(std::u16string{u'x', 0xD800}));  // a lone surrogate
}

TEST(BStr, TellsWellFormedUtf8) {
    struct Case {
        const char* what;
        std::string_view text;
        bool valid;
    };
    // The control case passes its length of 4, otherwise the view would stop at the NUL after "a".
    // The last case would decode to 0x110000, one past the highest code point.
    const Case kCases[] = {
        {"empty", "", true},
        {"ASCII with controls", std::string_view("a\0\x04\x1B", 4), true},
        {"two to four bytes", "Caf\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x98\x80", true},
        {"its own replacement character", "\xEF\xBF\xBD", true},
        {"a Latin-1 byte", "Caf\xE9", false},
        {"cut short", "\xE6\x9D", false},
        {"overlong", "\xC0\xAF", false},
        {"an encoded surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const Case& theCase : kCases) EXPECT_EQ(platform::com::IsValidUtf8(theCase.text), theCase.valid) << theCase.what;
}

}  // namespace
