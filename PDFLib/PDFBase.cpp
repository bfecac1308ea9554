/*
 * Scans PDF text and converts numbers without depending on the host's locale. SkipWhiteSpace and
 * ReadToken peek at a byte before consuming it, so the byte that stops them stays for the next
 * call. The two searches instead compare directly in the stream's memory and then set its
 * position.
 */
#include "PDFLib/PDFBase.h"

#include "PDFLib/PDFStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// Zero counts as white space, while the negative value PeekByte gives at the end does not, so
// callers have to test for the end themselves.
bool IsWhiteSpace(int32_t inChar) {
    return inChar == 0 || inChar == 9 || inChar == 10 || inChar == 12 || inChar == 13 || inChar == 32;
}

bool IsDelimiter(int32_t inChar) {
    switch (inChar) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']':
        return true;
    default:
        return false;
    }
}

// Appends one digit to the accumulator: starting from 0, "4A" gives 4 and then 4 * 16 + 10 = 74. A
// character that is no hex digit counts as digit 0 and still shifts the value.
int32_t HexDigitValue(int32_t inAccumulator, int32_t inChar) {
    int32_t theDigit = 0;
    if (inChar >= '0' && inChar <= '9')
        theDigit = inChar - '0';
    else if (inChar >= 'A' && inChar <= 'F')
        theDigit = inChar - 'A' + 10;
    else if (inChar >= 'a' && inChar <= 'f')
        theDigit = inChar - 'a' + 10;
    return inAccumulator * 16 + theDigit;
}

void SkipWhiteSpace(PDFStream& inStream) {
    for (;;) {
        const int32_t theChar = inStream.PeekByte();
        if (theChar < 0)
            return;
        if (theChar == '%') {
            // A comment runs up to its line end, which is left in place and skipped as white space
            // in the next round.
            int32_t c;
            do {
                inStream.Skip(1);
                c = inStream.PeekByte();
            } while (c >= 0 && c != '\n' && c != '\r');
            continue;
        }
        if (!IsWhiteSpace(theChar))
            return;
        inStream.Skip(1);
    }
}

// inSize must be at least 1, as the ending zero is written in any case. A longer token is cut and
// its rest stays in the stream. If a delimiter comes first, the result is empty and nothing is
// consumed, so a loop over tokens must step past it itself.
void ReadToken(PDFStream& inStream, char* outBuffer, size_t inSize) {
    size_t n = 0;
    while (n + 1 < inSize) {
        const int32_t theChar = inStream.PeekByte();
        if (theChar < 0 || IsWhiteSpace(theChar) || IsDelimiter(theChar))
            break;
        outBuffer[n++] = static_cast<char>(theChar);
        inStream.Skip(1);
    }
    outBuffer[n] = 0;
}

bool SearchForward(PDFStream& inStream, const char* inText) {
    const int64_t theLength = inStream.GetLength();
    const uint8_t* theData = inStream.GetData();
    const size_t theTextLength = std::strlen(inText);
    if (theLength <= 0 || !theData)
        return false;
    // At the end of the data the search still begins at the last byte. An empty text counts as not
    // found.
    const int64_t theStart = std::min(inStream.Tell(), theLength - 1);
    const uint8_t* theEnd = theData + theLength;
    const uint8_t* theFound = std::search(theData + theStart, theEnd, inText, inText + theTextLength);
    if (theFound != theEnd && theTextLength > 0) {
        inStream.Seek(theFound - theData);
        return true;
    }
    inStream.Seek(theLength);
    return false;
}

bool SearchBackward(PDFStream& inStream, const char* inText) {
    const int64_t n = static_cast<int64_t>(std::strlen(inText));
    const int64_t theLength = inStream.GetLength();
    const uint8_t* theData = inStream.GetData();
    if (theLength < n || !theData)
        return false;
    // The start is pulled back so that each comparison stays inside the data: with 100 bytes and a
    // text of 5, it is 95 at most. Without a match the loop runs down and leaves the stream at
    // offset 0.
    int64_t theStart = std::min(inStream.Tell(), theLength - n);
    bool theMatch = std::memcmp(theData + theStart, inText, static_cast<size_t>(n)) == 0;
    while (!theMatch && theStart > 0) {
        --theStart;
        theMatch = theStart > 0 && std::memcmp(theData + theStart, inText, static_cast<size_t>(n)) == 0;
    }
    inStream.Seek(theStart);
    return theMatch;
}

std::string MakeParseError(PDFStream& inStream, const char* inMessage) {
    const int64_t thePos = inStream.Tell();
    // Near the start there are fewer than 32 bytes to show. The buffers hold one byte more than is
    // read, which keeps them zero-terminated, and the final Seek restores the caller's position.
    const int64_t theBefore = std::min<int64_t>(thePos, 32);
    char theHead[33] = {0};
    char theTail[33] = {0};
    inStream.Seek(thePos - theBefore);
    inStream.Read(theHead, theBefore);
    inStream.Seek(thePos);
    inStream.Read(theTail, 32);
    inStream.Seek(thePos);
    // Zero bytes in the data would end the excerpts early; show them as spaces too.
    for (int64_t i = 0; i < theBefore; ++i)
        if (theHead[i] == 0)
            theHead[i] = ' ';
    std::string theText(inMessage);
    theText += " Error at \"";
    theText += theHead;
    theText += "^";
    theText += theTail;
    theText += "\" at offset " + std::to_string(static_cast<int32_t>(thePos)) + ".";
    for (char& c : theText)
        if (static_cast<uint8_t>(c) < 32 || static_cast<uint8_t>(c) > 127)
            c = ' ';
    return theText;
}

// A null text is written like an empty one: the mark and the 0, with a count of 0.
int32_t WriteWideText(PDFStream& inStream, const char16_t* inText) {
    inStream.WriteShort(0xFFFE);
    int32_t n = 0;
    for (; inText && inText[n]; ++n)
        inStream.WriteShort(inText[n]);
    inStream.WriteShort(0);
    return n;
}

void ParseDiagnostic(PDFStream&, const char*) {}

char* FormatPDFReal(double inValue, char* outText) {
    // Infinite and undefined values have no PDF notation and become "0", as do values too small
    // for four decimals.
    if (!std::isfinite(inValue) || (inValue > -0.0001 && inValue < 0.0001)) {
        std::strcpy(outText, "0");
        return outText;
    }
    if (inValue > 0.9999 && inValue < 1.0001) {
        std::strcpy(outText, "1");
        return outText;
    }
    // Ten integer digits at most: larger magnitudes are written as the largest such number.
    inValue = std::clamp(inValue, -9999999999.0, 9999999999.0);
    // to_chars writes the point whatever the host's locale.
    char* theEnd = std::to_chars(outText, outText + 31, inValue, std::chars_format::fixed, 4).ptr;
    *theEnd = 0;
    // Four decimals are always written, so the stripping stops at the point at the latest and
    // keeps the zeros of whole numbers: "100.0000" becomes "100." and then "100".
    while (theEnd > outText && theEnd[-1] == '0')
        *--theEnd = 0;
    if (theEnd > outText && theEnd[-1] == '.')
        *--theEnd = 0;
    if (std::strcmp(outText, "-0") == 0)
        std::strcpy(outText, "0");
    return outText;
}

// Text after the digits is ignored, so "12abc" gives 12. On failure outValue keeps its old value,
// which lets callers preset a default.
bool ParseInt32(const char* inText, int32_t& outValue) {
    const char* p = inText;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    int64_t theValue = 0;
    // Capping at 2^40 keeps long digit strings from overflowing 64 bits, yet lies far enough
    // outside the 32-bit range for the clamp below to give the limit.
    for (; *p >= '0' && *p <= '9'; ++p)
        theValue = std::min<int64_t>(theValue * 10 + (*p - '0'), int64_t(1) << 40);
    theValue = negative ? -theValue : theValue;
    outValue = static_cast<int32_t>(std::clamp<int64_t>(theValue, INT32_MIN, INT32_MAX));
    return true;
}

// The sign is read by hand because from_chars rejects a leading plus. Exponents are accepted and
// text after the number is ignored; a value outside the range of double fails and leaves outValue
// unchanged.
bool ParseReal(const char* inText, double& outValue) {
    const char* p = inText;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double theValue = 0;
    const auto theResult = std::from_chars(p, p + std::strlen(p), theValue, std::chars_format::general);
    if (theResult.ec != std::errc() || !std::isfinite(theValue))
        return false;
    outValue = negative ? -theValue : theValue;
    return true;
}
