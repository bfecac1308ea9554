/*
 * Checks a substring search that stops at a limit pointer, and a character replacement done in
 * place. The fixture's event file shows which precondition a refused search reported.
 */
#include "Utilities/Text/TextSearch.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using TextSearch = EventFileFixture;

TEST_F(TextSearch, FindTextBoundedWantsTheWholeTextBeforeTheLimit) {
    const char* kText = "%%BoundingBox: 0 0 10 10";
    const char* theEnd = kText + std::strlen(kText);
    EXPECT_EQ(kText + 2, FindTextBounded(kText, "Bounding", theEnd));
    EXPECT_EQ(kText + 19, FindTextBounded(kText, "10", theEnd));
    EXPECT_EQ(kText + 22, FindTextBounded(kText + 20, "10", theEnd));
    EXPECT_EQ(nullptr, FindTextBounded(kText + 20, "10", theEnd - 1));  // its last character would be at the limit
    EXPECT_EQ(kText + 19, FindTextBounded(kText, "10", kText + 21));
    // The limit is exclusive: this "10" fills offsets 19 and 20, so it needs a limit of at least
    // 21.
    EXPECT_EQ(nullptr, FindTextBounded(kText, "10", kText + 20));
    EXPECT_EQ(kText + 5, FindTextBounded(kText + 5, "", theEnd));
    EXPECT_EQ(nullptr, FindTextBounded(kText, "Box", kText + 3));
    EXPECT_EQ(nullptr, FindTextBounded(theEnd, "x", kText));
    EXPECT_EQ(nullptr, FindTextBounded(kText, nullptr, theEnd));
    // A limit before the start or a null argument yields null and records the failed condition,
    // and the test goes on.
    EXPECT_NE(std::string::npos, Events().find("(maxptr >= ptr)")) << Events();
    EXPECT_NE(std::string::npos, Events().find("(ptr && str && maxptr)")) << Events();
}

TEST_F(TextSearch, ReplaceCharReplacesEveryOccurrence) {
    char theName[] = "a,b,c";
    ReplaceChar(theName, ',', ';');
    EXPECT_STREQ("a;b;c", theName);
}

}  // namespace
