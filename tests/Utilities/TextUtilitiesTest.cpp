/*
 * Checks small helpers for text, bits and durations by their edge cases. FindTextBounded is also
 * checked through the event file, where it reports failed preconditions.
 */
#include "Utilities/TextUtilities.h"
#include "tests/Utilities/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using TextUtilities = EventFileFixture;

TEST_F(TextUtilities, FindTextBoundedWantsTheWholeTextBeforeTheLimit) {
    const char* kText = "%%BoundingBox: 0 0 10 10";
    const char* theEnd = kText + std::strlen(kText);
    EXPECT_EQ(kText + 2, FindTextBounded(kText, "Bounding", theEnd));
    EXPECT_EQ(kText + 19, FindTextBounded(kText, "10", theEnd));
    EXPECT_EQ(kText + 22, FindTextBounded(kText + 20, "10", theEnd));
    // Offset 22 plus two characters needs the full limit of 24; at 23 the match is refused.
    EXPECT_EQ(nullptr, FindTextBounded(kText + 20, "10", theEnd - 1));  // its last character would be at the limit
    EXPECT_EQ(kText + 19, FindTextBounded(kText, "10", kText + 21));
    EXPECT_EQ(nullptr, FindTextBounded(kText, "10", kText + 20));
    EXPECT_EQ(kText + 5, FindTextBounded(kText + 5, "", theEnd));
    EXPECT_EQ(nullptr, FindTextBounded(kText, "Box", kText + 3));
    EXPECT_EQ(nullptr, FindTextBounded(theEnd, "x", kText));
    EXPECT_EQ(nullptr, FindTextBounded(kText, nullptr, theEnd));
    EXPECT_NE(std::string::npos, Events().find("(maxptr >= ptr)")) << Events();
    EXPECT_NE(std::string::npos, Events().find("(ptr && str && maxptr)")) << Events();
}

TEST_F(TextUtilities, SmallRoutines) {
    // The scheme matches in either case, but both slashes are required and file URLs are not
    // accepted.
    EXPECT_TRUE(IsURL("HTTP://example/x.mov"));
    EXPECT_TRUE(IsURL("rtsp://host"));
    EXPECT_TRUE(IsURL("ftp://host"));
    EXPECT_FALSE(IsURL("file:///tmp/x"));
    EXPECT_FALSE(IsURL("http:/"));
    EXPECT_FALSE(IsURL(nullptr));

    // Zero has no set bit, so -1 stands apart from the positions 0 to 31.
    EXPECT_EQ(-1, LowestSetBit(0));
    EXPECT_EQ(0, LowestSetBit(1));
    EXPECT_EQ(8, LowestSetBit(0xFF00));
    EXPECT_EQ(31, LowestSetBit(0x80000000));
    // The low half comes first, the high half second.
    EXPECT_EQ(0x0000000500000007u, MakeLong64(7, 5));

    int32_t d, h, m, s;
    // The duration counts 10000000 units a second; the extra 9999999 fall just short of another
    // second and must be dropped, not rounded up.
    SplitDuration(((2ull * 86400 + 3 * 3600 + 4 * 60 + 5) * 10000000) + 9999999, d, h, m, s);
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 5}), (std::vector<int32_t>{d, h, m, s}));

    // The count is 5, so the X after it must not be copied.
    const uint8_t kPascal[] = {5, 'H', 'e', 'l', 'l', 'o', 'X'};
    char theText[256];
    PascalToCString(theText, kPascal);
    EXPECT_STREQ("Hello", theText);

    char theName[] = "a,b,c";
    ReplaceChar(theName, ',', ';');
    EXPECT_STREQ("a;b;c", theName);
    EXPECT_TRUE(IsNT5OrLater());
}

}  // namespace
