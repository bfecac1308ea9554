/*
 * Converts one code point per loop pass, joining surrogate pairs first and then choosing one to
 * four output bytes by value. An unpaired surrogate discards the whole result.
 */
#include "Utilities/Utf16.h"

#include <cstdint>

std::optional<std::string> Utf16ToUtf8(std::u16string_view inText) {
    std::string theOut;
    // Only a starting size: one unit can need three bytes, so the string may still grow.
    theOut.reserve(inText.size());
    for (size_t i = 0; i < inText.size(); ++i) {
        uint32_t theCode = inText[i];
        if (theCode >= 0xD800 && theCode <= 0xDBFF) {
            if (i + 1 >= inText.size() || inText[i + 1] < 0xDC00 || inText[i + 1] > 0xDFFF) return std::nullopt;
            // Also steps past the low half. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            theCode = 0x10000 + ((theCode - 0xD800) << 10) + (inText[++i] - 0xDC00);
        } else if (theCode >= 0xDC00 && theCode <= 0xDFFF) {
            return std::nullopt;
        }
        if (theCode < 0x80) {
            theOut += static_cast<char>(theCode);
        } else if (theCode < 0x800) {
            theOut += static_cast<char>(0xC0 | (theCode >> 6));
            theOut += static_cast<char>(0x80 | (theCode & 0x3F));
        } else if (theCode < 0x10000) {
            // For example, 0x20AC becomes E2 82 AC.
            theOut += static_cast<char>(0xE0 | (theCode >> 12));
            theOut += static_cast<char>(0x80 | ((theCode >> 6) & 0x3F));
            theOut += static_cast<char>(0x80 | (theCode & 0x3F));
        } else {
            theOut += static_cast<char>(0xF0 | (theCode >> 18));
            theOut += static_cast<char>(0x80 | ((theCode >> 12) & 0x3F));
            theOut += static_cast<char>(0x80 | ((theCode >> 6) & 0x3F));
            theOut += static_cast<char>(0x80 | (theCode & 0x3F));
        }
    }
    return theOut;
}
