/*
 * Recovers object positions from raw bytes. ScanPDFObjects makes one forward pass that collects
 * trailer keywords and object headers, then picks the newest trailer or cross-reference stream and
 * keeps the last definition of each number. Headers are recognised backwards from the obj keyword,
 * through ObjectAt and DigitsBefore, while ReadDictionary walks forwards and notes a few top-level
 * names. FindPDFCatalog needs a finished scan of the same buffer; PDFObjectStartsAt checks a
 * single offset without one.
 */
#include "SharedCodecs/pdf/PDFObjectScan.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsWhiteSpace(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool IsDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Positions before the first byte and past the last count as boundaries, so a keyword touching
// either end of the buffer is still accepted. The range tests come first because they guard the
// reads.
bool IsBoundary(const uint8_t* inData, size_t inLength, int64_t inAt) {
    return inAt < 0 || static_cast<size_t>(inAt) >= inLength || IsWhiteSpace(inData[inAt]) ||
           IsDelimiter(inData[inAt]);
}

// The decimal number of up to ten digits ending at inLast (inclusive); its first digit's position in
// outStart. False when there is no digit, more than ten or a value over the 32-bit range.
bool DigitsBefore(const uint8_t* inData, int64_t inLast, int64_t& outStart, int32_t& outValue) {
    int64_t theStart = inLast;
    // Takes ten digits at most, so the value stays below 10^10 and cannot overflow the 64-bit sum.
    while (theStart >= 0 && IsDigit(inData[theStart]) && inLast - theStart < 10)
        --theStart;
    ++theStart;
    // Fails when inLast is no digit, or when an eleventh digit precedes the ten taken, since the
    // tail of a longer run is not its number.
    if (theStart > inLast || (theStart > 0 && IsDigit(inData[theStart - 1])))
        return false;
    int64_t theValue = 0;
    for (int64_t k = theStart; k <= inLast; ++k)
        theValue = theValue * 10 + (inData[k] - '0');
    if (theValue > INT32_MAX)
        return false;
    outStart = theStart;
    outValue = static_cast<int32_t>(theValue);
    return true;
}

// "n g obj" whose "obj" starts at inAt: the object found, or false.
bool ObjectAt(const uint8_t* inData, size_t inLength, int64_t inAt, PDFScannedObject& outObject) {
    if (!IsBoundary(inData, inLength, inAt + 3))
        return false;
    // For "12 0 obj" at the start of the buffer inAt is 5: the first turn reads 0 at position 3,
    // the second reads 12 ending at 1, and p ends at -1, which counts as a boundary. The offset
    // stored is 0.
    int64_t p = inAt - 1;
    int32_t theValues[2];
    int64_t theStart = -1;
    for (int32_t& theValue : theValues) {  // the generation, then the number
        // White space must separate the parts, which also turns away the obj inside endobj: the
        // byte before it is a d.
        if (p < 0 || !IsWhiteSpace(inData[p]))
            return false;
        while (p >= 0 && IsWhiteSpace(inData[p]))
            --p;
        if (p < 0 || !DigitsBefore(inData, p, theStart, theValue))
            return false;
        p = theStart - 1;
    }
    if (!IsBoundary(inData, inLength, p) || theValues[1] < 1 || theValues[1] > kMaxScannedObjectNumber ||
        theValues[0] > 65535)
        return false;
    outObject = {theValues[1], theValues[0], theStart};
    return true;
}

// What the dictionary starting at or after inAt holds at its top level, read no further than inLimit.
struct DictionaryKeys {
    bool root = false;
    bool xref = false;     // the name XRef (the value of Type)
    bool catalog = false;  // the name Catalog
};

DictionaryKeys ReadDictionary(const uint8_t* inData, size_t inLimit, size_t inAt) {
    DictionaryKeys theKeys;
    size_t p = inAt;
    while (p < inLimit && (IsWhiteSpace(inData[p]) || inData[p] == '%')) {
        if (inData[p] == '%')
            while (p < inLimit && inData[p] != '\n' && inData[p] != '\r')
                ++p;
        else
            ++p;
    }
    if (p + 1 >= inLimit || inData[p] != '<' || inData[p + 1] != '<')
        return theKeys;
    // p stands on the opening <<, so the first turn raises the depth to 1 and the matching >> ends
    // the loop. A dictionary cut off by inLimit gives the names seen so far.
    int32_t theDepth = 0;
    while (p < inLimit) {
        const uint8_t c = inData[p];
        if (c == '<' && p + 1 < inLimit && inData[p + 1] == '<') {
            ++theDepth;
            p += 2;
        } else if (c == '>' && p + 1 < inLimit && inData[p + 1] == '>') {
            p += 2;
            if (--theDepth == 0)
                break;
        } else if (c == '<') {
            // A hexadecimal string is passed over up to its own >: in "<AB>>>" the first > closes
            // the string and the other two the dictionary.
            while (p < inLimit && inData[p] != '>')
                ++p;
            ++p;
        } else if (c == '(') {
            // Brackets and names inside a literal string must not count. Balanced parentheses nest
            // and a backslash hides the next byte, so (a\)b(c)) ends at its last parenthesis.
            int32_t theNesting = 0;
            for (; p < inLimit; ++p) {
                if (inData[p] == '\\')
                    ++p;
                else if (inData[p] == '(')
                    ++theNesting;
                else if (inData[p] == ')' && --theNesting == 0)
                    break;
            }
            ++p;
        } else if (c == '%') {
            while (p < inLimit && inData[p] != '\n' && inData[p] != '\r')
                ++p;
        } else if (c == '/') {
            const size_t theName = ++p;
            while (p < inLimit && !IsWhiteSpace(inData[p]) && !IsDelimiter(inData[p]))
                ++p;
            const size_t theLength = p - theName;
            // Depth 1 is the dictionary itself, so a Root inside a nested dictionary is ignored.
            // Keys and values are not told apart: /Type /XRef sets xref through its value.
            if (theDepth == 1 && theLength == 4 && std::memcmp(inData + theName, "Root", 4) == 0)
                theKeys.root = true;
            if (theDepth == 1 && theLength == 4 && std::memcmp(inData + theName, "XRef", 4) == 0)
                theKeys.xref = true;
            if (theDepth == 1 && theLength == 7 && std::memcmp(inData + theName, "Catalog", 7) == 0)
                theKeys.catalog = true;
        } else {
            ++p;
        }
    }
    return theKeys;
}

// What the dictionary of the object found at its offset holds, read no further than inLimit.
DictionaryKeys ObjectDictionary(const uint8_t* inData, size_t inLimit, const PDFScannedObject& inObject) {
    // Digits, white space and the letters ob are all that lies between the offset and the first j,
    // so the search ends on the keyword and reading starts right after it.
    const uint8_t* theObj = static_cast<const uint8_t*>(
        std::memchr(inData + inObject.offset, 'j', inLimit - static_cast<size_t>(inObject.offset)));
    return theObj ? ReadDictionary(inData, inLimit, static_cast<size_t>(theObj - inData) + 1) : DictionaryKeys();
}

}  // namespace

PDFObjectScan ScanPDFObjects(const uint8_t* inData, size_t inLength) {
    PDFObjectScan theScan;
    if (!inData)
        return theScan;
    std::vector<PDFScannedObject> theFound;  // in file order
    for (size_t i = 0; i + 3 <= inLength; ++i) {
        if (inData[i] == 't' && i + 7 <= inLength && std::memcmp(inData + i, "trailer", 7) == 0 &&
            IsBoundary(inData, inLength, static_cast<int64_t>(i) - 1) &&
            IsBoundary(inData, inLength, static_cast<int64_t>(i) + 7)) {
            theScan.trailers.push_back(static_cast<int64_t>(i + 7));
            i += 6;
            continue;
        }
        PDFScannedObject theObject;
        if (inData[i] == 'o' && std::memcmp(inData + i, "obj", 3) == 0 &&
            ObjectAt(inData, inLength, static_cast<int64_t>(i), theObject))
            theFound.push_back(theObject);
    }

    // The newest trailer naming a Root: each dictionary is read up to the next trailer at most.
    for (size_t k = theScan.trailers.size(); k-- > 0 && theScan.trailer < 0;) {
        const size_t theLimit = k + 1 < theScan.trailers.size() ? static_cast<size_t>(theScan.trailers[k + 1]) : inLength;
        if (ReadDictionary(inData, theLimit, static_cast<size_t>(theScan.trailers[k])).root)
            theScan.trailer = theScan.trailers[k];
    }
    if (theScan.trailer < 0 && !theScan.trailers.empty())
        theScan.trailer = theScan.trailers.back();

    // Without trailers, the newest cross-reference stream naming a Root: each object's dictionary is
    // read up to the next object at most.
    for (size_t k = theFound.size(); theScan.trailers.empty() && k-- > 0;) {
        // theFound is still in file order here, so the next entry's offset bounds this dictionary;
        // the sort by number has to come later.
        const size_t theLimit = k + 1 < theFound.size() ? static_cast<size_t>(theFound[k + 1].offset) : inLength;
        const DictionaryKeys theKeys = ObjectDictionary(inData, theLimit, theFound[k]);
        if (theKeys.root && theKeys.xref) {
            theScan.xrefStream = theFound[k].offset;
            break;
        }
    }

    // Of the definitions of one number the newest: sort by number keeping file order, take each last.
    std::stable_sort(theFound.begin(), theFound.end(),
                     [](const PDFScannedObject& inA, const PDFScannedObject& inB) { return inA.number < inB.number; });
    // Objects 3 at 10, 5 at 40 and 3 at 90 sort to 3 at 10, 3 at 90, 5 at 40; the last of each run
    // stays, giving 3 at 90 and 5 at 40.
    for (size_t k = 0; k < theFound.size(); ++k)
        if (k + 1 == theFound.size() || theFound[k + 1].number != theFound[k].number)
            theScan.objects.push_back(theFound[k]);
    return theScan;
}

bool PDFObjectStartsAt(const uint8_t* inData, size_t inLength, int64_t inOffset, int32_t inNumber, int32_t inGeneration) {
    if (!inData || inOffset < 0 || static_cast<uint64_t>(inOffset) >= inLength)
        return false;
    size_t i = static_cast<size_t>(inOffset);
    auto theWhite = [&] {
        while (i < inLength && IsWhiteSpace(inData[i]))
            ++i;
    };
    auto theNumber = [&](int64_t& outValue) {
        const size_t theStart = i;
        outValue = 0;
        while (i < inLength && IsDigit(inData[i]) && i - theStart < 10)
            outValue = outValue * 10 + (inData[i++] - '0');
        return i > theStart;
    };
    int64_t theNumberRead = 0, theGeneration = 0;
    theWhite();
    if (!theNumber(theNumberRead))
        return false;
    theWhite();
    if (!theNumber(theGeneration))
        return false;
    theWhite();
    return theNumberRead == inNumber && theGeneration == inGeneration && inLength - i >= 3 &&
           std::memcmp(inData + i, "obj", 3) == 0;
}

bool FindPDFCatalog(const uint8_t* inData, size_t inLength, const PDFObjectScan& inScan, PDFScannedObject& outCatalog) {
    if (!inData)
        return false;
    // The scan is ordered by number, so a copy is sorted by offset to learn where the next object
    // starts and to go from newest to oldest.
    std::vector<PDFScannedObject> theObjects = inScan.objects;
    std::sort(theObjects.begin(), theObjects.end(),
              [](const PDFScannedObject& inA, const PDFScannedObject& inB) { return inA.offset < inB.offset; });
    for (size_t k = theObjects.size(); k-- > 0;) {
        const size_t theLimit = k + 1 < theObjects.size() ? static_cast<size_t>(theObjects[k + 1].offset) : inLength;
        // ObjectDictionary searches limit minus offset bytes, which would wrap if the offset were
        // beyond the limit, so such entries are passed over. outCatalog is written on success
        // alone.
        if (static_cast<size_t>(theObjects[k].offset) < theLimit && ObjectDictionary(inData, theLimit, theObjects[k]).catalog) {
            outCatalog = theObjects[k];
            return true;
        }
    }
    return false;
}
