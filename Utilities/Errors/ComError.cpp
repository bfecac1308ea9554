/*
 * Prefers the system's text for a status and falls back on a number when nothing but line breaks
 * is found.
 */
#include "Utilities/Errors/ComError.h"

#include <cinttypes>
#include <cstdio>

std::string StatusSentence(HRESULT inResult) {
    std::string theText = HResultText(inResult);
    while (!theText.empty() && (theText.back() == '\n' || theText.back() == '\r')) theText.pop_back();
    if (!theText.empty()) return theText;
    char theBuffer[64];
    // Failure codes are negative as signed numbers, so the range test needs the unsigned value:
    // 0x80040205 gives "IDispatch error #5".
    const uint32_t theCode = static_cast<uint32_t>(inResult);
    if (theCode >= 0x80040200u && theCode <= 0x8004FFFFu)
        std::snprintf(theBuffer, sizeof theBuffer, "IDispatch error #%" PRId32, static_cast<int32_t>(theCode - 0x80040200u));
    else
        std::snprintf(theBuffer, sizeof theBuffer, "Unknown error 0x%0" PRIX32, theCode);
    return theBuffer;
}
