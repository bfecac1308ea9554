/*
 * Translates between the bytes duktape stores and UTF-16. Surrogates pass through as separate
 * units in both directions, so a text pushed and read back keeps its JS length. Malformed bytes
 * become U+FFFD instead of an error, so the decoder accepts whatever bytes it is given.
 */
#include "platform/host/DukText.h"

#include "platform/com/Utf16.h"

namespace mvscript {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Writes a surrogate like other units from 0x800 up, as three bytes. U+00E9 gives C3 A9, and the
// pair D83D DE00 gives ED A0 BD ED B8 80.
void AppendUnit(std::string& ioBytes, char16_t inUnit) {
    if (inUnit < 0x80) {
        ioBytes += static_cast<char>(inUnit);
    } else if (inUnit < 0x800) {
        ioBytes += static_cast<char>(0xC0 | (inUnit >> 6));
        ioBytes += static_cast<char>(0x80 | (inUnit & 0x3F));
    } else {
        ioBytes += static_cast<char>(0xE0 | (inUnit >> 12));
        ioBytes += static_cast<char>(0x80 | ((inUnit >> 6) & 0x3F));
        ioBytes += static_cast<char>(0x80 | (inUnit & 0x3F));
    }
}

}  // namespace

std::u16string DukToUtf16(std::string_view inBytes) {
    std::u16string theText;
    theText.reserve(inBytes.size());
    size_t thePos = 0;
    while (thePos < inBytes.size()) {
        const auto theLead = static_cast<uint8_t>(inBytes[thePos++]);
        int theCount = 0;
        char32_t theValue = 0;
        char32_t theMinimum = 0;
        if (theLead < 0x80) { theText += static_cast<char16_t>(theLead); continue; }
        if ((theLead & 0xE0) == 0xC0) { theCount = 1; theValue = theLead & 0x1F; theMinimum = 0x80; }
        else if ((theLead & 0xF0) == 0xE0) { theCount = 2; theValue = theLead & 0x0F; theMinimum = 0x800; }
        else if ((theLead & 0xF8) == 0xF0) { theCount = 3; theValue = theLead & 0x07; theMinimum = 0x10000; }
        else { theText += kReplacement; continue; }
        bool theValid = true;
        for (int i = 0; i < theCount; ++i) {
            // The offending byte is not consumed, so it is read again as a new lead: C3 41 decodes
            // to U+FFFD and then A.
            if (thePos >= inBytes.size() || (static_cast<uint8_t>(inBytes[thePos]) & 0xC0) != 0x80) {
                theValid = false;
                break;
            }
            theValue = (theValue << 6) | (static_cast<uint8_t>(inBytes[thePos++]) & 0x3F);
        }
        // theMinimum refuses overlong forms, such as C0 80 for zero.
        if (!theValid || theValue < theMinimum || theValue > 0x10FFFF) {
            theText += kReplacement;
        } else if (theValue >= 0x10000) {
            // F0 9F 98 80 gives 0x1F600; less 0x10000 that is 0xF600, whose upper bits give D83D
            // and low ten bits DE00.
            theValue -= 0x10000;
            theText += static_cast<char16_t>(0xD800 + (theValue >> 10));
            theText += static_cast<char16_t>(0xDC00 + (theValue & 0x3FF));
        } else {
            theText += static_cast<char16_t>(theValue);  // surrogates (CESU-8 halves) stay units
        }
    }
    return theText;
}

std::u16string DukStringToUtf16(duk_context* inContext, duk_idx_t inIndex) {
    duk_size_t theLength = 0;
    const char* theBytes = duk_get_lstring(inContext, inIndex, &theLength);
    return theBytes ? DukToUtf16(std::string_view(theBytes, theLength)) : std::u16string();
}

// Goes by way of UTF-16 because duktape's bytes may hold a surrogate pair as two three-byte
// sequences, which UTF-8 does not allow.
std::string DukStringToUtf8(duk_context* inContext, duk_idx_t inIndex) {
    return platform::com::Utf16ToUtf8(DukStringToUtf16(inContext, inIndex));
}

void PushUtf16(duk_context* inContext, std::u16string_view inText) {
    std::string theBytes;
    theBytes.reserve(inText.size());
    for (char16_t theUnit : inText) AppendUnit(theBytes, theUnit);
    duk_push_lstring(inContext, theBytes.data(), theBytes.size());
}

}  // namespace mvscript
