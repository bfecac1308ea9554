/*
 * Converts GUIDs to and from their braced text, in narrow and UTF-16 form. Formatting happens
 * once, in GuidToString, and the UTF-16 variants widen its result; parsing happens once, in the
 * ParseGuid template, which serves both character types. The global functions at the end wrap
 * these for callers that use COM-style buffers and result codes.
 */
#include "platform/com/Guid.h"

#include "platform/com/HResult.h"

#include <cstdio>

namespace platform::com {

namespace {

constexpr size_t kGuidTextLength = 38;

int HexValue(char32_t inChar) {
    if (inChar >= '0' && inChar <= '9') return static_cast<int>(inChar - '0');
    if (inChar >= 'A' && inChar <= 'F') return static_cast<int>(inChar - 'A' + 10);
    if (inChar >= 'a' && inChar <= 'f') return static_cast<int>(inChar - 'a' + 10);
    return -1;
}

// Reads inDigits hexadecimal digits at inText[ioPos]; false when one is not a digit.
template <class Text>
bool ReadHex(const Text& inText, size_t& ioPos, int inDigits, uint64_t& outValue) {
    outValue = 0;
    for (int i = 0; i < inDigits; ++i) {
        int theDigit = HexValue(static_cast<char32_t>(inText[ioPos++]));
        if (theDigit < 0) return false;
        outValue = (outValue << 4) | static_cast<uint64_t>(theDigit);
    }
    return true;
}

template <class Text>
std::optional<GUID> ParseGuid(const Text& inText) {
    if (inText.size() != kGuidTextLength || inText[0] != '{' || inText[37] != '}') return std::nullopt;
    for (size_t theDash : {9u, 14u, 19u, 24u})
        if (inText[theDash] != '-') return std::nullopt;
    GUID theGuid;
    uint64_t theValue = 0;
    size_t thePos = 1;
    if (!ReadHex(inText, thePos, 8, theValue)) return std::nullopt;
    theGuid.Data1 = static_cast<uint32_t>(theValue);
    ++thePos;
    if (!ReadHex(inText, thePos, 4, theValue)) return std::nullopt;
    theGuid.Data2 = static_cast<uint16_t>(theValue);
    ++thePos;
    if (!ReadHex(inText, thePos, 4, theValue)) return std::nullopt;
    theGuid.Data3 = static_cast<uint16_t>(theValue);
    ++thePos;
    for (int i = 0; i < 8; ++i) {
        if (i == 2) ++thePos;  // the dash between the fourth and fifth groups
        if (!ReadHex(inText, thePos, 2, theValue)) return std::nullopt;
        theGuid.Data4[i] = static_cast<uint8_t>(theValue);
    }
    return theGuid;
}

}  // namespace

std::string GuidToString(REFGUID inGuid) {
    char theText[kGuidTextLength + 1];
    std::snprintf(theText, sizeof theText, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(inGuid.Data1), static_cast<unsigned>(inGuid.Data2),
                  static_cast<unsigned>(inGuid.Data3), inGuid.Data4[0], inGuid.Data4[1], inGuid.Data4[2],
                  inGuid.Data4[3], inGuid.Data4[4], inGuid.Data4[5], inGuid.Data4[6], inGuid.Data4[7]);
    return theText;
}

std::u16string GuidToString16(REFGUID inGuid) {
    std::string theText = GuidToString(inGuid);
    return std::u16string(theText.begin(), theText.end());
}

std::optional<GUID> GuidFromString(std::string_view inText) { return ParseGuid(inText); }
std::optional<GUID> GuidFromString(std::u16string_view inText) { return ParseGuid(inText); }

}  // namespace platform::com

int StringFromGUID2(REFGUID inGuid, LPOLESTR outText, int inCapacity) {
    std::u16string theText = platform::com::GuidToString16(inGuid);
    if (!outText || inCapacity < static_cast<int>(theText.size()) + 1) return 0;
    theText.copy(outText, theText.size());
    outText[theText.size()] = u'\0';
    return static_cast<int>(theText.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR inText, CLSID* outClass) {
    if (!inText || !outClass) return E_INVALIDARG;
    std::optional<GUID> theGuid = platform::com::GuidFromString(std::u16string_view(inText));
    if (!theGuid) return CO_E_CLASSSTRING;
    *outClass = *theGuid;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR inText, IID* outInterface) { return CLSIDFromString(inText, outInterface); }
