/*
 * Pins down the text helpers through small literal inputs whose results are written out or worked
 * out by a second implementation. The splitters cut a writable buffer in place and hand back
 * pointers into it, so each input is a local char array that must outlive the pointers checked.
 * Wild patterns are compiled once and then matched against many names, with the C library's
 * fnmatch as the reference. The bit vector checks cover rounding of the capacity and the late
 * allocation.
 */
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <string>
#include <vector>

#include "pssrc/base/BitVec.h"
#include "pssrc/base/TextTools.h"
#include "pssrc/base/WildPattern.h"

namespace {

// The standard character-class table as far as separators go: bytes 0 to 32 and 127.
std::vector<uint16_t> standardClasses() {
    // One entry for each byte value. The quote (34) keeps class 0, so quoting is not driven by
    // this table.
    std::vector<uint16_t> theTable(256, 0);
    for (int c = 0; c <= 32; ++c) theTable[c] = 0x20;
    theTable[127] = 0x20;
    return theTable;
}

TEST(TextTools, SplitTokensKeepsQuotedBlanks) {
    const auto theClasses = standardClasses();
    char theBuf[] = "a \"b c\" d";
    char* theWords[8];
    ASSERT_EQ(splitTokens(theClasses.data(), theBuf, int(sizeof theBuf - 1), theWords, 8), 3);
    EXPECT_STREQ(theWords[0], "a");
    EXPECT_STREQ(theWords[1], "b c");
    EXPECT_STREQ(theWords[2], "d");
    char theOpen[] = "x \"yz";
    ASSERT_EQ(splitTokens(theClasses.data(), theOpen, int(sizeof theOpen - 1), theWords, 8), 2);
    EXPECT_STREQ(theWords[1], "y");  // an open quote ends at the last byte
    // Four words but room for two pointers: the count stops at 2.
    char theMany[] = "1 2 3 4";
    EXPECT_EQ(splitTokens(theClasses.data(), theMany, int(sizeof theMany - 1), theWords, 2), 2);
}

TEST(TextTools, SplitQuotedAndLowerCase) {
    char theBuf[] = "x \"one\" y \"\" \"two words\"";
    char* theStrings[4];
    // Only quoted text counts: x and y are skipped, while the empty pair still yields a string.
    ASSERT_EQ(splitQuoted(theBuf, int(sizeof theBuf - 1), theStrings, 4), 3);
    EXPECT_STREQ(theStrings[0], "one");
    EXPECT_STREQ(theStrings[1], "");
    EXPECT_STREQ(theStrings[2], "two words");
    char theText[] = "Times-Roman.PFB";
    strLower(theText);
    EXPECT_STREQ(theText, "times-roman.pfb");
}

TEST(WildPattern, MatchesLikeFnmatchWithLeadingDots) {
    // Under FNM_PERIOD a leading dot needs a literal dot, so *.pfb matches times.pfb but not .pfb.
    const char* kPatterns[] = {"*.pfb", "???", "", "**", "a*b*c", "*x", "x*", "t?mes.*", "*.*", "abc"};
    const char* kNames[] = {"times.pfb", ".pfb", "times.pfa", "xyz", "wxyz", "abbc", "axbyc", "x", "xx", "times.ttf",
                            "abc", "ab", ".hidden", "a.b"};
    for (const char* thePattern : kPatterns) {
        const WildPattern theCompiled(thePattern);
        for (const char* theName : kNames) {
            // An empty pattern, like *, matches every name that does not begin with a dot.
            const bool theExpected = *thePattern == 0 ? theName[0] != '.' : fnmatch(thePattern, theName, FNM_PERIOD) == 0;
            EXPECT_EQ(theCompiled.match(theName), theExpected ? 1 : 0) << thePattern << " ~ " << theName;
        }
    }
    EXPECT_EQ(WildPattern("a\\*b").match("a*b"), 1);
    EXPECT_EQ(WildPattern("a\\*b").match("axb"), 0);
    // The backslash is not counted: a, ? and b make 3.
    EXPECT_EQ(wildLength("a\\?b"), 3);
}

TEST(WildPattern, OversizedPatternsAreRefused) {
    // Eleven letters between stars are one too many; the ten below still compile.
    EXPECT_EQ(WildPattern().compile("a*b*c*d*e*f*g*h*i*j*k", -1), -1);
    const std::string theLong(2000, 'a');
    WildPattern theTooLong(theLong.c_str());
    EXPECT_EQ(theTooLong.match(theLong.c_str()), 0);
    EXPECT_EQ(WildPattern("a*b*c*d*e*f*g*h*i*j").count, 10);
}

TEST(BitVec, CapacityIsWholeBytesAllocatedOnFirstUse) {
    // Bits round up to a multiple of 8, with 8 as the least: 0 gives 8, 9 gives 16.
    EXPECT_EQ(BitVec(0).bits, 8u);
    BitVec theVec(9);
    EXPECT_EQ(theVec.bits, 16u);
    EXPECT_EQ(theVec.data, nullptr);
    theVec.alloc();
    ASSERT_NE(theVec.data, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(theVec.data[i], 0);
}

}  // namespace
