/*
 * Turns typed text into a 32-bit integer by trimming it, reading the whole of it as a double,
 * rounding, and checking the range last.
 */
#include "settings/NumberText.h"

#include <cctype>
#include <charconv>
#include <cmath>

std::optional<int32_t> ParseNumberText(std::string_view inText) {
    constexpr std::string_view kBlanks = " \t";
    const size_t theFirst = inText.find_first_not_of(kBlanks);
    if (theFirst == std::string_view::npos) return std::nullopt;
    inText = inText.substr(theFirst, inText.find_last_not_of(kBlanks) - theFirst + 1);
    // from_chars accepts a leading minus but no plus.
    if (inText.front() == '+') inText.remove_prefix(1);
    // from_chars reads "inf" and "nan" too; a number box never means them.
    if (inText.empty() || !(std::isdigit(static_cast<unsigned char>(inText.front())) || inText.front() == '-' ||
                            inText.front() == '.'))
        return std::nullopt;
    double theValue = 0;
    const auto [theEnd, theError] = std::from_chars(inText.data(), inText.data() + inText.size(), theValue);
    // The end check refuses "12abc", and isfinite refuses "-inf", which gets past the
    // first-character test.
    if (theError != std::errc() || theEnd != inText.data() + inText.size() || !std::isfinite(theValue))
        return std::nullopt;
    const double theRounded = std::nearbyint(theValue);  // the default rounding: a half to the even neighbour
    // Tested after rounding and before the cast, which is undefined outside the range:
    // "2147483647.4" passes, "2147483647.5" rounds to 2147483648 and fails.
    if (theRounded < -2147483648.0 || theRounded > 2147483647.0) return std::nullopt;
    return static_cast<int32_t>(theRounded);
}
