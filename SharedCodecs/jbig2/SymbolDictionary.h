// Symbol dictionary decoding: height classes of new symbols (generic, refined or aggregate coding
// under arithmetic coding; collective bitmaps under Huffman coding) and the exported symbols.
#pragma once

#include <cstdint>

#include "SharedCodecs/jbig2/JBIG2Bitmap.h"
#include "SharedCodecs/jbig2/JBIG2Coding.h"

struct SymbolDictionaryParams {
    bool refineAggregate = false;
    int templateId = 0;
    int8_t at[8] = {};
    int refinementTemplate = 0;
    int8_t refinementAt[4] = {};
    uint32_t exportedCount = 0;
    uint32_t newCount = 0;
    const JBIG2SymbolList* inputs = nullptr;
    // Huffman coding: the tables of the height differences, the width differences, the collective
    // bitmap sizes and the aggregate instance counts.
    const JBIG2HuffmanTable* dh = nullptr;
    const JBIG2HuffmanTable* dw = nullptr;
    const JBIG2HuffmanTable* bmsize = nullptr;
    const JBIG2HuffmanTable* aggregateInstances = nullptr;
};

// The exported symbols. The caller has prepared the contexts (or the bit reader over the segment).
JBIG2SymbolList DecodeSymbolDictionary(const SymbolDictionaryParams& inParams, JBIG2Coding& ioCoding);
