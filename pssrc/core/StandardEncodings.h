// The eight standard encoding vectors of systemdict: StandardEncoding, ISOLatin1Encoding,
// MacRomanEncoding, MacExpertEncoding, WinAnsiEncoding, PDFDocEncoding, SymbolEncoding and
// ZapfDingEncoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/core/PSObject.h"

// Glyph names of consecutive codes from `first`, separated by single spaces; codes no run covers are
// .notdef.
struct EncodingRun {
    uint8_t first;
    const char* names;
};

struct EncodingData {
    const char* name;  // the systemdict key
    const EncodingRun* runs;
    size_t runCount;
};

inline constexpr int kStandardEncodingCount = 8;
extern const EncodingData kStandardEncodings[kStandardEncodingCount];

// Fills the 256 elements of ioVector with the encoding's literal glyph names, interned from their text
// (left null when VM is exhausted).
void fillEncoding(PSContext& ioContext, const EncodingData& inEncoding, PSObject& ioVector);

// Makes one array of 2048 elements in the current VM, splits it into eight read-only 256-element
// vectors, fills them as fillEncoding does and stores each in the dictionary under its name.
PSError defineStandardEncodings(PSContext& ioContext, PSObject& ioSystemDict);
