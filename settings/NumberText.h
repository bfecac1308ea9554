// The 32-bit number a number box's text stands for when the settings are applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Decimal text in the C locale, blanks around it allowed, with an optional sign, fraction and exponent
// ("1500.6", " -3 ", "1e3"). A fraction goes to the nearest integer, a half to the even neighbour
// ("2.5" is 2, "3.5" is 4). Nothing for text that is not a number or whose value lies outside the
// 32-bit range.
std::optional<int32_t> ParseNumberText(std::string_view inText);
