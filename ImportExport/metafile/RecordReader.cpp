/*
 * Reads the two items too long for the header's inline readers: a float rebuilt from its bits, and
 * a font description in its narrow or wide form. Both use the checked reads, so short input gives
 * zeros.
 */
#include "ImportExport/metafile/RecordReader.h"

#include <cstring>

float RecordReader::F32(size_t inAt) {
    // Copied as bytes because reading a uint32_t through a float pointer would break the aliasing
    // rules.
    const uint32_t theBits = U32(inAt);
    float theValue;
    std::memcpy(&theValue, &theBits, sizeof theValue);
    return theValue;
}

platform::gdi::LOGFONT ReadLogFont(RecordReader& r, size_t inAt, int inNumberBytes) {
    const bool theWide = inNumberBytes == 4;
    const auto theNumber = [&](int inIndex) {
        const size_t theAt = inAt + size_t(inIndex * inNumberBytes);
        return theWide ? r.I32(theAt) : int32_t(r.I16(theAt));
    };
    const size_t theBytes = inAt + size_t(5 * inNumberBytes);
    platform::gdi::LOGFONT theFont;
    theFont.lfHeight = theNumber(0), theFont.lfWidth = theNumber(1), theFont.lfEscapement = theNumber(2);
    theFont.lfOrientation = theNumber(3), theFont.lfWeight = theNumber(4), theFont.lfItalic = r.U8(theBytes);
    theFont.lfUnderline = r.U8(theBytes + 1), theFont.lfStrikeOut = r.U8(theBytes + 2);
    theFont.lfCharSet = r.U8(theBytes + 3), theFont.lfQuality = r.U8(theBytes + 6);
    const size_t theName = theBytes + 8, theCharBytes = theWide ? 2 : 1;
    size_t n = 0;
    // The bound is tested before the read, so a name that ends with the record does not mark it
    // overrun, and one place stays free for the closing zero.
    for (; n + 1 < size_t(platform::gdi::LF_FACESIZE) && theName + (n + 1) * theCharBytes <= r.Size(); ++n) {
        const uint16_t c = theWide ? r.U16(theName + 2 * n) : r.U8(theName + n);
        if (c == 0) break;
        theFont.lfFaceName[n] = c < 0x80 ? char(c) : '?';
    }
    theFont.lfFaceName[n] = 0;
    return theFont;
}
