/*
 * Small helpers that share no state: copying, searching and editing byte texts, testing a URL's
 * beginning, and integer sums. Null texts are turned away first; PascalToCString and
 * FindTextBounded report an assertion, whereas ReplaceChar and IsURL return quietly.
 */
#include "Utilities/TextUtilities.h"

#include "Utilities/Assertions.h"

#include <cstring>
#include <strings.h>

void PascalToCString(char* outText, const uint8_t* inPascal) {
    if (!outText || !inPascal) {
        ReportAssertion(__FILE_NAME__, __LINE__, "outCstr && inPstr");
        return;
    }
    std::memmove(outText, inPascal + 1, inPascal[0]);
    outText[inPascal[0]] = '\0';
}

const char* FindTextBounded(const char* inStart, const char* inText, const char* inLimit) {
    if (!inStart || !inText || !inLimit) {
        ReportAssertion(__FILE_NAME__, __LINE__, "ptr && str && maxptr");
        return nullptr;
    }
    if (inLimit < inStart) {
        ReportAssertion(__FILE_NAME__, __LINE__, "maxptr >= ptr");
        return nullptr;
    }
    const size_t theLength = std::strlen(inText);
    if (theLength == 0) return inStart;
    // The cast relies on the order test above; a negative distance would turn into a huge unsigned
    // number and pass.
    if (static_cast<size_t>(inLimit - inStart) < theLength) return nullptr;
    for (const char* p = inStart; p + theLength <= inLimit; ++p) {
        if (*p == inText[0] && std::memcmp(p, inText, theLength) == 0) return p;
    }
    return nullptr;
}

void ReplaceChar(char* ioText, char inFrom, char inTo) {
    if (!ioText) return;
    for (; *ioText; ++ioText) {
        if (*ioText == inFrom) *ioText = inTo;
    }
}

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined: low 1
// and high 2 give 0x200000001.
uint64_t MakeLong64(uint32_t inLow, uint32_t inHigh) { return (uint64_t(inHigh) << 32) | inLow; }

// Zero is handled apart because __builtin_ctz is undefined for it; 12 (binary 1100) gives 2.
int32_t LowestSetBit(uint32_t inMask) { return inMask ? __builtin_ctz(inMask) : -1; }

bool IsURL(const char* inText) {
    if (!inText) return false;
    for (const char* thePrefix : {"http://", "ftp://", "rtsp://"}) {
        if (strncasecmp(inText, thePrefix, std::strlen(thePrefix)) == 0) return true;
    }
    return false;
}

void SplitDuration(uint64_t inInterval, int32_t& outDays, int32_t& outHours, int32_t& outMinutes, int32_t& outSeconds) {
    // Fractions of a second are dropped. 900610000000 units are 90061 seconds, which split into 1
    // day, 1 hour, 1 minute and 1 second.
    uint64_t theSeconds = inInterval / 10000000;
    outSeconds = static_cast<int32_t>(theSeconds % 60);
    outMinutes = static_cast<int32_t>(theSeconds / 60 % 60);
    outHours = static_cast<int32_t>(theSeconds / 3600 % 24);
    outDays = static_cast<int32_t>(theSeconds / 86400);
}

bool IsNT5OrLater() { return true; }
