#include "platform/com/Utf16.h"

namespace platform::com {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at ioPos (advancing past it). A malformed sequence gives kReplacement once:
// an impossible lead byte consumes itself, a sequence cut short consumes the lead and the continuation
// bytes it has, and an overlong or out-of-range one consumes itself whole.
char32_t DecodeUtf8(std::string_view inText, size_t& ioPos) {
    const auto theLead = static_cast<uint8_t>(inText[ioPos++]);
    if (theLead < 0x80) return theLead;
    int theCount = 0;
    char32_t theValue = 0;
    char32_t theMinimum = 0;
    if (theLead >= 0xC2 && theLead <= 0xDF) { theCount = 1; theValue = theLead & 0x1F; theMinimum = 0x80; }
    else if ((theLead & 0xF0) == 0xE0) { theCount = 2; theValue = theLead & 0x0F; theMinimum = 0x800; }
    else if (theLead >= 0xF0 && theLead <= 0xF4) { theCount = 3; theValue = theLead & 0x07; theMinimum = 0x10000; }
    else return kReplacement;
    for (int i = 0; i < theCount; ++i) {
        if (ioPos >= inText.size()) return kReplacement;
        const auto theNext = static_cast<uint8_t>(inText[ioPos]);
        if ((theNext & 0xC0) != 0x80) return kReplacement;
        theValue = (theValue << 6) | (theNext & 0x3F);
        ++ioPos;
    }
    if (theValue < theMinimum || theValue > 0x10FFFF) return kReplacement;
    return theValue;
}

void AppendUtf8(std::string& ioText, char32_t inValue) {
    if (inValue < 0x80) {
        ioText += static_cast<char>(inValue);
    } else if (inValue < 0x800) {
        ioText += static_cast<char>(0xC0 | (inValue >> 6));
        ioText += static_cast<char>(0x80 | (inValue & 0x3F));
    } else if (inValue < 0x10000) {
        ioText += static_cast<char>(0xE0 | (inValue >> 12));
        ioText += static_cast<char>(0x80 | ((inValue >> 6) & 0x3F));
        ioText += static_cast<char>(0x80 | (inValue & 0x3F));
    } else {
        ioText += static_cast<char>(0xF0 | (inValue >> 18));
        ioText += static_cast<char>(0x80 | ((inValue >> 12) & 0x3F));
        ioText += static_cast<char>(0x80 | ((inValue >> 6) & 0x3F));
        ioText += static_cast<char>(0x80 | (inValue & 0x3F));
    }
}

bool IsHighSurrogate(char32_t inUnit) { return inUnit >= 0xD800 && inUnit <= 0xDBFF; }
bool IsLowSurrogate(char32_t inUnit) { return inUnit >= 0xDC00 && inUnit <= 0xDFFF; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view inText) {
    std::u16string theResult;
    theResult.reserve(inText.size());
    size_t thePos = 0;
    while (thePos < inText.size()) {
        char32_t theValue = DecodeUtf8(inText, thePos);
        if (IsHighSurrogate(theValue) || IsLowSurrogate(theValue)) theValue = kReplacement;
        if (theValue >= 0x10000) {
            theValue -= 0x10000;
            theResult += static_cast<char16_t>(0xD800 + (theValue >> 10));
            theResult += static_cast<char16_t>(0xDC00 + (theValue & 0x3FF));
        } else {
            theResult += static_cast<char16_t>(theValue);
        }
    }
    return theResult;
}

std::string Utf16ToUtf8(std::u16string_view inText) {
    std::string theResult;
    theResult.reserve(inText.size());
    for (size_t i = 0; i < inText.size(); ++i) {
        char32_t theUnit = inText[i];
        if (IsHighSurrogate(theUnit) && i + 1 < inText.size() && IsLowSurrogate(inText[i + 1])) {
            theUnit = 0x10000 + ((theUnit - 0xD800) << 10) + (inText[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(theUnit) || IsLowSurrogate(theUnit)) {
            theUnit = kReplacement;
        }
        AppendUtf8(theResult, theUnit);
    }
    return theResult;
}

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view inText) {
    for (size_t i = 0; i < inText.size(); ++i) {
        if (IsHighSurrogate(inText[i]) && i + 1 < inText.size() && IsLowSurrogate(inText[i + 1])) ++i;
        else if (IsHighSurrogate(inText[i]) || IsLowSurrogate(inText[i])) return std::nullopt;
    }
    return Utf16ToUtf8(inText);
}

}  // namespace platform::com
