/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. DecodeUtf8 turns bytes into a
 * code point, which Utf8ToUtf16 splits into one or two units; Utf16ToUtf8 joins surrogate pairs
 * and hands each code point to AppendUtf8. Malformed input becomes kReplacement on both paths. The
 * two checking functions reuse the same rules: IsValidUtf8 runs the decoder and discards its
 * values, and Utf16ToUtf8Strict looks for lone surrogates before it converts.
 */
#include "platform/com/Utf16.h"

namespace platform::com {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at ioPos (advancing past it). A malformed sequence gives one kReplacement
// per maximal subpart, as Unicode recommends: the lead byte and the continuation bytes that could still
// belong to a valid sequence are consumed together, and the byte that breaks it starts afresh. Overlong
// forms and surrogates are refused at their second byte.
char32_t DecodeUtf8(std::string_view inText, size_t& ioPos) {
    // Precondition: ioPos is inside the text. The lead byte is consumed whatever follows, so the
    // callers' loops always move forward.
    const auto theLead = static_cast<uint8_t>(inText[ioPos++]);
    if (theLead < 0x80) return theLead;
    int theCount = 0;
    char32_t theValue = 0;
    uint8_t theLow = 0x80, theHigh = 0xBF;  // the range of the second byte
    // C0 and C1 could only start overlong forms, so two-byte leads begin at C2. Stray continuation
    // bytes and F5 to FF fall through to the last branch.
    if (theLead >= 0xC2 && theLead <= 0xDF) { theCount = 1; theValue = theLead & 0x1F; }
    else if (theLead >= 0xE0 && theLead <= 0xEF) {
        theCount = 2;
        theValue = theLead & 0x0F;
        if (theLead == 0xE0) theLow = 0xA0;
        if (theLead == 0xED) theHigh = 0x9F;
    } else if (theLead >= 0xF0 && theLead <= 0xF4) {
        theCount = 3;
        theValue = theLead & 0x07;
        if (theLead == 0xF0) theLow = 0x90;
        if (theLead == 0xF4) theHigh = 0x8F;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < theCount; ++i) {
        if (ioPos >= inText.size()) return kReplacement;
        const auto theNext = static_cast<uint8_t>(inText[ioPos]);
        // Returning without advancing leaves the offending byte to be read as the next lead. E0 80
        // therefore gives two replacements: 80 is below A0, and then fails as a lead itself.
        if (theNext < (i == 0 ? theLow : 0x80) || theNext > (i == 0 ? theHigh : 0xBF)) return kReplacement;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        theValue = (theValue << 6) | (theNext & 0x3F);
        ++ioPos;
    }
    return theValue;
}

// Expects a code point up to U+10FFFF that is no surrogate, since nothing is checked here;
// Utf16ToUtf8 replaces lone surrogates first. U+00E9 becomes C3 A9.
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
    // A sequence never gives more units than it has bytes, so this is enough for the whole result.
    theResult.reserve(inText.size());
    size_t thePos = 0;
    while (thePos < inText.size()) {
        char32_t theValue = DecodeUtf8(inText, thePos);
        if (IsHighSurrogate(theValue) || IsLowSurrogate(theValue)) theValue = kReplacement;
        if (theValue >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
            theValue -= 0x10000;
            theResult += static_cast<char16_t>(0xD800 + (theValue >> 10));
            theResult += static_cast<char16_t>(0xDC00 + (theValue & 0x3FF));
        } else {
            theResult += static_cast<char16_t>(theValue);
        }
    }
    return theResult;
}

bool IsValidUtf8(std::string_view inText) {
    size_t thePos = 0;
    while (thePos < inText.size()) {
        const size_t theStart = thePos;
        // A replacement character that is not the text's own three bytes marks a malformed sequence.
        if (DecodeUtf8(inText, thePos) == kReplacement && inText.substr(theStart, thePos - theStart) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::string Utf16ToUtf8(std::u16string_view inText) {
    std::string theResult;
    theResult.reserve(inText.size());
    for (size_t i = 0; i < inText.size(); ++i) {
        char32_t theUnit = inText[i];
        if (IsHighSurrogate(theUnit) && i + 1 < inText.size() && IsLowSurrogate(inText[i + 1])) {
            // The reverse of the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment skips the low half, which would otherwise count as
            // unpaired.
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
    // Each surrogate is now known to be paired, so this conversion substitutes nothing.
    return Utf16ToUtf8(inText);
}

}  // namespace platform::com
