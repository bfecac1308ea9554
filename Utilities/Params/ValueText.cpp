/*
 * Turns the text of parameter values into numbers, booleans, points, rectangles and lists, and
 * formats some of them back into text. Two scanners, one for 32-bit integers and one for floating
 * point, do the reading and report where they stopped. The public parsers wrap them: most ignore
 * what follows the number, while ParseWholeLong uses the stopping place to refuse it. Lists run a
 * scanner item by item, and points and rectangles are lists of a fixed length. Bad input is
 * answered with false, and the result does not depend on the locale of the process.
 */
#include "Utilities/Params/ValueText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "Utilities/Errors/Assertions.h"

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsBlank(char inChar) {
    return inChar == ' ' || (inChar >= '\t' && inChar <= '\r');
}

namespace {

// Folds ASCII letters only; bytes of accented or multi-byte characters must match exactly.
char FoldCase(char inChar) {
    return (inChar >= 'A' && inChar <= 'Z') ? static_cast<char>(inChar - 'A' + 'a') : inChar;
}

int HexDigitValue(char inChar) {
    if (inChar >= '0' && inChar <= '9') return inChar - '0';
    if (inChar >= 'a' && inChar <= 'f') return inChar - 'a' + 10;
    if (inChar >= 'A' && inChar <= 'F') return inChar - 'A' + 10;
    return -1;
}

size_t SkipBlanks(std::string_view inText, size_t inPos) {
    while (inPos < inText.size() && IsBlank(inText[inPos])) ++inPos;
    // Equals the text's size when only blanks were left, so callers must check before they index.
    return inPos;
}

// Reads a number as ParseLong describes it; outEnd is where reading stopped.
bool ScanLong(std::string_view inText, int32_t& outValue, size_t& outEnd) {
    if (StartsWithNoCase(inText, "0x")) {
        // Hexadecimal: the "0" already counts as a digit, so "0x" alone reads 0.
        uint64_t theValue = 0;
        size_t thePos = 2;
        for (; thePos < inText.size(); ++thePos) {
            const int theDigit = HexDigitValue(inText[thePos]);
            if (theDigit < 0) break;
            theValue = theValue * 16 + static_cast<uint64_t>(theDigit);
            // Checked after each digit, so the 64-bit value can never overflow, however long the
            // text is. Leading zeros do no harm.
            if (theValue > 0xFFFFFFFFu) return false;
        }
        // The 32 bits are taken as a pattern, so "0xFFFFFFFF" reads as -1.
        outValue = static_cast<int32_t>(static_cast<uint32_t>(theValue));
        outEnd = thePos;
        return true;
    }
    // The decimal prefix is optional and blanks may follow it: "0d 12" reads 12.
    size_t thePos = StartsWithNoCase(inText, "0d") ? 2 : 0;
    thePos = SkipBlanks(inText, thePos);
    bool theNegative = false;
    if (thePos < inText.size() && (inText[thePos] == '+' || inText[thePos] == '-')) {
        theNegative = inText[thePos] == '-';
        ++thePos;
    }
    const size_t theFirstDigit = thePos;
    int64_t theValue = 0;
    for (; thePos < inText.size() && inText[thePos] >= '0' && inText[thePos] <= '9'; ++thePos) {
        theValue = theValue * 10 + (inText[thePos] - '0');
        // One more than the largest positive value is let through here, because "-2147483648"
        // needs it. The test after the sign is applied refuses the same digits without a minus.
        if (theValue > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    // A sign or prefix with no digit behind it is no number.
    if (thePos == theFirstDigit) return false;
    if (theNegative) theValue = -theValue;
    if (theValue > std::numeric_limits<int32_t>::max()) return false;
    outValue = static_cast<int32_t>(theValue);
    // Text after the digits is not an error here: "12px" gives 12 with the end at 2, and the
    // caller decides.
    outEnd = thePos;
    return true;
}

// The C locale, made once and kept for the life of the process.
locale_t CLocale() {
    // A function-local static is initialised once even when several threads arrive together.
    static const locale_t theLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return theLocale;
}

// Reads a double in the C locale; refuses infinities, NaN and overflow. outEnd is where reading stopped.
bool ScanDouble(std::string_view inText, double& outValue, size_t& outEnd) {
    // A number holds no blank, separator or NUL, so strtod_l is given a terminated copy of the run up to
    // the first of them.
    const size_t theStart = SkipBlanks(inText, 0);
    size_t theRunEnd = theStart;
    while (theRunEnd < inText.size() && inText[theRunEnd] != kListSeparator && inText[theRunEnd] != '\0' &&
           !IsBlank(inText[theRunEnd]))
        ++theRunEnd;
    const std::string theRun(inText.substr(theStart, theRunEnd - theStart));
    char* theEnd = nullptr;
    // strtod_l sets errno on a range error but does not clear it on success, so an old value would
    // be mistaken for one.
    errno = 0;
    const double theValue = strtod_l(theRun.c_str(), &theEnd, CLocale());
    if (theEnd == theRun.c_str() || !std::isfinite(theValue)) return false;
    if (errno == ERANGE && std::fabs(theValue) > 1.0) return false;  // overflow; underflow reads as 0
    outValue = theValue;
    // Turns the place in the copy back into a place in inText by adding the blanks skipped: "
    // 2.5" ends at 5.
    outEnd = theStart + static_cast<size_t>(theEnd - theRun.c_str());
    return true;
}

bool ScanFloat(std::string_view inText, float& outValue, size_t& outEnd) {
    double theValue = 0.0;
    if (!ScanDouble(inText, theValue, outEnd)) return false;
    // Must come before the cast, since converting a double beyond the range of float is undefined.
    if (std::fabs(theValue) > std::numeric_limits<float>::max()) return false;
    outValue = static_cast<float>(theValue);
    return true;
}

// Reads items until the text or the slots run out. On failure outCount holds the number of items
// read before the bad one, and the slots they filled keep their values. Empty text is a valid list
// of no items.
template <typename T, typename Scan>
bool ParseList(std::string_view inText, std::span<T> outValues, int32_t& outCount, Scan inScan) {
    outCount = 0;
    size_t thePos = 0;
    while (thePos < inText.size() && static_cast<size_t>(outCount) < outValues.size()) {
        T& theSlot = outValues[static_cast<size_t>(outCount)];
        theSlot = T{};
        size_t theEnd = 0;
        if (!inScan(inText.substr(thePos), theSlot, theEnd)) return false;
        ++outCount;
        // Goes to just after the next separator, so anything between a number and its separator is
        // skipped. A separator at the very end adds no item.
        thePos += NextListItem(inText.substr(thePos));
    }
    // Text left over means more items than slots, which is a failure even though every slot was
    // filled.
    return thePos >= inText.size();
}

}  // namespace

bool EqualsNoCase(std::string_view inA, std::string_view inB) {
    if (inA.size() != inB.size()) return false;
    for (size_t i = 0; i < inA.size(); ++i)
        if (FoldCase(inA[i]) != FoldCase(inB[i])) return false;
    return true;
}

// The length test comes first, so a text shorter than the prefix is simply no match.
bool StartsWithNoCase(std::string_view inText, std::string_view inPrefix) {
    return inText.size() >= inPrefix.size() && EqualsNoCase(inText.substr(0, inPrefix.size()), inPrefix);
}

// Reads the number at the front and ignores the rest. On failure outValue keeps what it had, so a
// caller's default survives.
bool ParseLong(std::string_view inText, int32_t& outValue) {
    int32_t theValue = 0;
    size_t theEnd = 0;
    if (!ScanLong(inText, theValue, theEnd)) return false;
    // ScanLong accepts this value, from "-2147483648" or "0x80000000", so it is reported as an
    // assertion and not answered with false.
    if (theValue == std::numeric_limits<int32_t>::min()) ReportAssertion(__FILE_NAME__, __LINE__, "theVal != LONG_MIN");
    outValue = theValue;
    return true;
}

// The first scan only checks that nothing but blanks follows the number, so "12 " passes and
// "12px" fails. ParseLong then reads it again to store the value and make its report.
bool ParseWholeLong(std::string_view inText, int32_t& outValue) {
    int32_t theValue = 0;
    size_t theEnd = 0;
    if (!ScanLong(inText, theValue, theEnd) || SkipBlanks(inText, theEnd) != inText.size()) return false;
    return ParseLong(inText, outValue);
}

bool ParseFloat(std::string_view inText, float& outValue) {
    float theValue = 0.0f;
    size_t theEnd = 0;
    if (!ScanFloat(inText, theValue, theEnd)) return false;
    if (theValue == std::numeric_limits<float>::min()) ReportAssertion(__FILE_NAME__, __LINE__, "theVal != FLT_MIN");
    outValue = theValue;
    return true;
}

// ScanDouble writes outValue only on success, so it can be passed straight through.
bool ParseDouble(std::string_view inText, double& outValue) {
    size_t theEnd = 0;
    return ScanDouble(inText, outValue, theEnd);
}

// The words must be the whole text, with no blanks round them. Anything else is read as a number,
// and a nonzero one counts as true: "-3" gives 1.
bool ParseBool(std::string_view inText, int32_t& outValue) {
    if (EqualsNoCase(inText, "true") || EqualsNoCase(inText, "yes")) {
        outValue = 1;
        return true;
    }
    if (EqualsNoCase(inText, "false") || EqualsNoCase(inText, "no")) {
        outValue = 0;
        return true;
    }
    int32_t theValue = 0;
    if (!ParseLong(inText, theValue)) return false;
    outValue = theValue != 0 ? 1 : 0;
    return true;
}

bool ParseLongList(std::string_view inText, std::span<int32_t> outValues, int32_t& outCount) {
    return ParseList(inText, outValues, outCount, ScanLong);
}

bool ParseFloatList(std::string_view inText, std::span<float> outValues, int32_t& outCount) {
    return ParseList(inText, outValues, outCount, ScanFloat);
}

// Values are read into a scratch list first, so outPoints stays as it was unless the whole text is
// good. An odd number of values is refused, as is a list of more than inMaxPoints points.
bool ParsePointList(std::string_view inText, size_t inMaxPoints, std::vector<FloatPoint>& outPoints) {
    std::vector<float> theValues(2 * inMaxPoints);
    int32_t theCount = 0;
    if (!ParseFloatList(inText, theValues, theCount) || theCount % 2 != 0) return false;
    // Both bounds are exclusive: 32766.5 passes, 32767 and -32768 do not.
    for (int32_t i = 0; i < theCount; ++i)
        if (!(theValues[static_cast<size_t>(i)] > -32768.0f && theValues[static_cast<size_t>(i)] < 32767.0f))
            return false;
    outPoints.clear();
    for (int32_t i = 0; i < theCount; i += 2)
        outPoints.push_back({theValues[static_cast<size_t>(i)], theValues[static_cast<size_t>(i) + 1]});
    return true;
}

bool ParseRect(std::string_view inText, IntRect& outRect) {
    // The fifth slot is there to notice a value too many: five values give a count of 5, and six
    // leave text over, so both fail. Failure clears outRect, unlike the number parsers, which
    // leave their result alone.
    int32_t theValues[5] = {};
    int32_t theCount = 0;
    if (!ParseLongList(inText, theValues, theCount) || theCount != 4) {
        outRect = {};
        return false;
    }
    outRect = {theValues[0], theValues[1], theValues[2], theValues[3]};
    return true;
}

bool ParsePoint(std::string_view inText, IntPoint& outPoint) {
    // One slot more than a point needs, for the same reason as in ParseRect.
    int32_t theValues[3] = {};
    int32_t theCount = 0;
    if (!ParseLongList(inText, theValues, theCount) || theCount != 2) {
        outPoint = {};
        return false;
    }
    outPoint = {theValues[0], theValues[1]};
    return true;
}

// The distance to the start of the next item, or the whole length when there is none, so adding it
// to a position never passes the end.
size_t NextListItem(std::string_view inText) {
    const size_t theSeparator = inText.find(kListSeparator);
    return theSeparator == std::string_view::npos ? inText.size() : theSeparator + 1;
}

// inCapacity counts a closing NUL, so one character less fits: with capacity 4, "abcde" is stored
// as "abc" and the answer is false. Leading blanks are dropped, trailing ones kept.
bool ReadListItem(std::string_view inText, size_t inCapacity, std::string& outItem) {
    const size_t theStart = SkipBlanks(inText, 0);
    size_t theEnd = inText.find(kListSeparator, theStart);
    if (theEnd == std::string_view::npos) theEnd = inText.size();
    const size_t theLength = theEnd - theStart;
    // Guards the unsigned subtraction, which would wrap to a huge room at capacity 0.
    const size_t theRoom = inCapacity > 0 ? inCapacity - 1 : 0;
    outItem.assign(inText.substr(theStart, std::min(theLength, theRoom)));
    return theLength <= theRoom;
}

// The items are views into inText, whose characters must outlive them. Empty items count: with ';'
// as separator "a;" gives "a" and an empty item, and empty text gives one empty item.
std::vector<std::string_view> SplitValueList(std::string_view inText, char inSeparator, size_t inMax) {
    std::vector<std::string_view> theItems;
    size_t thePos = 0;
    while (thePos <= inText.size() && theItems.size() < inMax) {
        // The last permitted item takes the rest unsplit, quotes included: "a;b;c" with inMax 2
        // gives "a" and "b;c".
        if (theItems.size() + 1 == inMax) {
            theItems.push_back(inText.substr(thePos));
            break;
        }
        // A quote at the start of an item shields separators inside it: 'a;b';c gives a;b and c.
        // The quotes are removed, and text between the closing quote and the next separator is
        // dropped.
        if (thePos < inText.size() && inText[thePos] == '\'') {
            const size_t theClose = inText.find('\'', thePos + 1);
            // An unclosed quote runs to the end of the text.
            if (theClose == std::string_view::npos) {
                theItems.push_back(inText.substr(thePos + 1));
                break;
            }
            theItems.push_back(inText.substr(thePos + 1, theClose - thePos - 1));
            const size_t theNext = inText.find(inSeparator, theClose + 1);
            if (theNext == std::string_view::npos) break;
            thePos = theNext + 1;
            continue;
        }
        const size_t theNext = inText.find(inSeparator, thePos);
        if (theNext == std::string_view::npos) {
            theItems.push_back(inText.substr(thePos));
            break;
        }
        theItems.push_back(inText.substr(thePos, theNext - thePos));
        thePos = theNext + 1;
    }
    return theItems;
}

std::string FormatLong(int32_t inValue) {
    // The longest value, -2147483648, takes 11 characters. to_chars writes no NUL, so the length
    // comes from the pointer it returns.
    char theBuffer[16];
    const auto theResult = std::to_chars(theBuffer, theBuffer + sizeof theBuffer, inValue);
    return std::string(theBuffer, theResult.ptr);
}

// Left, top, right, bottom is the order ParseRect reads, so the text can be parsed back.
std::string FormatRect(const IntRect& inRect) {
    return FormatLong(inRect.left) + kListSeparator + FormatLong(inRect.top) + kListSeparator +
           FormatLong(inRect.right) + kListSeparator + FormatLong(inRect.bottom);
}

std::string FormatPoint(const IntPoint& inPoint) {
    return FormatLong(inPoint.x) + kListSeparator + FormatLong(inPoint.y);
}

std::string FormatFixed1(double inValue) {
    // The largest double has 309 digits before the point; with sign, point and one decimal that is
    // 312 characters, so the buffer always suffices.
    char theBuffer[400];
    const auto theResult =
        std::to_chars(theBuffer, theBuffer + sizeof theBuffer, inValue, std::chars_format::fixed, 1);
    return std::string(theBuffer, theResult.ptr);
}
