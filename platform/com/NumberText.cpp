/*
 * Converts between UTF-16 text and numbers without consulting the process locale. Parsing trims
 * blanks, takes off one sign and then either reads hexadecimal or octal digits straight into a
 * 64-bit integer or rebuilds the decimal text as ASCII for std::from_chars. A decimal integer is
 * converted twice, once as a double and once as an exact magnitude. Formatting goes through
 * std::to_chars and widens the result.
 */
#include "platform/com/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace platform::com {

namespace {

bool IsBlank(char16_t inChar) {
    return inChar == u' ' || inChar == u'\t' || inChar == u'\r' || inChar == u'\n' || inChar == u'\v' ||
           inChar == u'\f';
}

bool IsDigit(char16_t inChar) { return inChar >= u'0' && inChar <= u'9'; }

// "&H1F" / "&O17" after the sign: the digits in base inBase, at most 64 bits.
HRESULT ParseRadix(std::u16string_view inDigits, int inBase, bool inNegative, ParsedNumber& outNumber) {
    if (inDigits.empty()) return DISP_E_TYPEMISMATCH;
    uint64_t theValue = 0;
    for (char16_t theChar : inDigits) {
        int theDigit = -1;
        if (IsDigit(theChar)) theDigit = theChar - u'0';
        else if (theChar >= u'a' && theChar <= u'f') theDigit = theChar - u'a' + 10;
        else if (theChar >= u'A' && theChar <= u'F') theDigit = theChar - u'A' + 10;
        if (theDigit < 0 || theDigit >= inBase) return DISP_E_TYPEMISMATCH;
        // Tests before multiplying, so theValue * inBase + theDigit cannot wrap. In base 16,
        // sixteen F digits just reach UINT64_MAX; a seventeenth finds theValue above the limit and
        // gives DISP_E_OVERFLOW.
        if (theValue > (UINT64_MAX - static_cast<uint64_t>(theDigit)) / static_cast<uint64_t>(inBase))
            return DISP_E_OVERFLOW;
        theValue = theValue * static_cast<uint64_t>(inBase) + static_cast<uint64_t>(theDigit);
    }
    outNumber.isInteger = true;
    outNumber.negative = inNegative && theValue != 0;
    outNumber.magnitude = theValue;
    // Above 2^53 the double may be rounded, while magnitude keeps the exact integer.
    outNumber.value = inNegative ? -static_cast<double>(theValue) : static_cast<double>(theValue);
    return S_OK;
}

}  // namespace

HRESULT ParseNumberText(std::u16string_view inText, ParsedNumber& outNumber) {
    // Reset first, so the error returns below leave a default ParsedNumber and not an earlier
    // result.
    outNumber = ParsedNumber{};
    while (!inText.empty() && IsBlank(inText.front())) inText.remove_prefix(1);
    while (!inText.empty() && IsBlank(inText.back())) inText.remove_suffix(1);
    bool theNegative = false;
    if (!inText.empty() && (inText.front() == u'+' || inText.front() == u'-')) {
        theNegative = inText.front() == u'-';
        inText.remove_prefix(1);
    }
    // The sign is already gone, so "-&H1F" arrives here as "&H1F" and yields -31.
    if (inText.size() >= 2 && inText[0] == u'&') {
        if (inText[1] == u'H' || inText[1] == u'h') return ParseRadix(inText.substr(2), 16, theNegative, outNumber);
        if (inText[1] == u'O' || inText[1] == u'o') return ParseRadix(inText.substr(2), 8, theNegative, outNumber);
        return DISP_E_TYPEMISMATCH;
    }

    // Rebuild the number as plain ASCII for from_chars: digits, ".", "e", exponent digits.
    std::string theClean;
    theClean.reserve(inText.size() + 1);
    size_t thePos = 0;
    size_t theIntegerDigits = 0;   // significant digits before the point (leading zeros skipped)
    size_t theMantissaDigits = 0;
    // Leading zeros must not count as integer digits, because the count feeds the range decision
    // below: "007" gives 1.
    bool theSeenNonZero = false;
    // Commas are dropped without checking group lengths, so "1,23" reads as 123; one before the
    // first digit ends the loop and leads to a mismatch.
    for (; thePos < inText.size(); ++thePos) {
        const char16_t theChar = inText[thePos];
        if (IsDigit(theChar)) {
            theClean += static_cast<char>(theChar);
            ++theMantissaDigits;
            theSeenNonZero = theSeenNonZero || theChar != u'0';
            if (theSeenNonZero) ++theIntegerDigits;
        } else if (theChar == u',' && theMantissaDigits > 0) {
            continue;  // a group separator
        } else {
            break;
        }
    }
    bool theHasFraction = false;
    if (thePos < inText.size() && inText[thePos] == u'.') {
        theHasFraction = true;
        theClean += '.';
        for (++thePos; thePos < inText.size() && IsDigit(inText[thePos]); ++thePos) {
            theClean += static_cast<char>(inText[thePos]);
            ++theMantissaDigits;
        }
    }
    // Checked after both parts, so ".5" and "5." pass while "." fails.
    if (theMantissaDigits == 0) return DISP_E_TYPEMISMATCH;
    bool theHasExponent = false;
    int64_t theExponent = 0;
    if (thePos < inText.size() && (inText[thePos] == u'e' || inText[thePos] == u'E' || inText[thePos] == u'd' ||
                                   inText[thePos] == u'D')) {
        theHasExponent = true;
        theClean += 'e';
        ++thePos;
        bool theExponentNegative = false;
        if (thePos < inText.size() && (inText[thePos] == u'+' || inText[thePos] == u'-')) {
            theExponentNegative = inText[thePos] == u'-';
            theClean += static_cast<char>(inText[thePos]);
            ++thePos;
        }
        size_t theExponentDigits = 0;
        for (; thePos < inText.size() && IsDigit(inText[thePos]); ++thePos, ++theExponentDigits) {
            theClean += static_cast<char>(inText[thePos]);
            // Stops growing once it reaches 100000, so a long run of exponent digits cannot
            // overflow the integer; theClean still gets each digit.
            if (theExponent < 100000) theExponent = theExponent * 10 + (inText[thePos] - u'0');
        }
        if (theExponentDigits == 0) return DISP_E_TYPEMISMATCH;
        if (theExponentNegative) theExponent = -theExponent;
    }
    if (thePos != inText.size()) return DISP_E_TYPEMISMATCH;

    double theValue = 0;
    const auto [theEnd, theError] = std::from_chars(theClean.data(), theClean.data() + theClean.size(), theValue);
    // With "1e400" the sum is 1 + 400, above 0, so the text overflows; with "1e-400" it is -399
    // and the result becomes 0.
    if (theError == std::errc::result_out_of_range) {
        // Too large or too small for a double: the decimal exponent of the leading digit says which.
        if (static_cast<int64_t>(theIntegerDigits) + theExponent > 0) return DISP_E_OVERFLOW;
        theValue = 0;
    } else if (theError != std::errc() || theEnd != theClean.data() + theClean.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    outNumber.value = theNegative ? -theValue : theValue;
    // "-0" is not flagged negative, although value then holds a negative zero.
    outNumber.negative = theNegative && theValue != 0;
    if (!theHasFraction && !theHasExponent) {
        const auto [theIntEnd, theIntError] =
            std::from_chars(theClean.data(), theClean.data() + theClean.size(), outNumber.magnitude);
        // 18446744073709551616 is one past UINT64_MAX, so isInteger stays false and only the
        // double carries it.
        outNumber.isInteger = theIntError == std::errc() && theIntEnd == theClean.data() + theClean.size();
    }
    return S_OK;
}

std::u16string FormatNumber(double inValue, int inDigits) {
    if (std::isnan(inValue)) return u"NAN";
    if (std::isinf(inValue)) return inValue < 0 ? u"-INF" : u"INF";
    // Also catches negative zero, which to_chars would write as "-0".
    if (inValue == 0) return u"0";
    char theText[64];
    const auto [theEnd, theError] =
        std::to_chars(theText, theText + sizeof theText, inValue, std::chars_format::general, inDigits);
    std::u16string theResult;
    // A precision that needs more than the 64 characters makes to_chars fail, and the caller gets
    // an empty text.
    if (theError != std::errc()) return theResult;
    // to_chars adds no terminator, so the loop runs to theEnd. 1234567 with 3 digits comes out as
    // "1.23e+06" and is stored as "1.23E+06".
    for (const char* theChar = theText; theChar != theEnd; ++theChar)
        theResult += static_cast<char16_t>(*theChar == 'e' ? 'E' : *theChar);
    return theResult;
}

}  // namespace platform::com
