/*
 * Checks that ParseNumberText turns a whole box's text into a rounded 32-bit number, or into
 * nothing.
 */
#include "settings/NumberText.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberTextTest, FractionsRoundHalfToEvenAndNonNumbersAreRefused) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    } const kCases[] = {
        {"1500.6", 1501}, {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"-1500.6", -1501}, {"0.5", 0},
        {" 42 ", 42}, {"+7", 7}, {"1e3", 1000}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483647.4", 2147483647}, {"2147483647.5", std::nullopt}, {"3000000000", std::nullopt},
        {"-2147483649", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt}, {"", std::nullopt},
        {"  ", std::nullopt}, {"inf", std::nullopt}, {"-nan", std::nullopt}, {"1e400", std::nullopt},
        {"1,5", std::nullopt}, {"+", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.expected, ParseNumberText(c.text)) << '"' << c.text << '"';
}

}  // namespace
