/*
 * Searches and edits byte texts in place, without allocating; the search reports null or reversed
 * pointers as assertions, while the replacement ignores a null text.
 */
#include "Utilities/Text/TextSearch.h"

#include "Utilities/Errors/Assertions.h"

#include <cstring>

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
    if (static_cast<size_t>(inLimit - inStart) < theLength) return nullptr;
    // Searching "abc" for "bc" succeeds with inLimit three bytes on, but not with two, where only
    // the first position is tried.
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
