// Text region decoding: symbol instances placed in strips, optionally refined.
#pragma once

#include <cstdint>
#include <memory>

#include "SharedCodecs/jbig2/JBIG2Bitmap.h"
#include "SharedCodecs/jbig2/JBIG2Coding.h"

struct TextRegionParams {
    uint32_t width = 0;
    uint32_t height = 0;
    bool refine = false;
    uint32_t strips = 1;  // 1, 2, 4 or 8
    JBIG2Corner corner = JBIG2Corner::TopLeft;
    bool transposed = false;
    JBIG2Op op = JBIG2Op::Or;
    int defaultPixel = 0;
    int32_t dsOffset = 0;
    int refinementTemplate = 0;
    int8_t refinementAt[4] = {};
    uint32_t instances = 0;
    const JBIG2SymbolList* symbols = nullptr;
    int symbolCodeLength = 0;
    // Huffman coding: the tables of each value; symbolCodes null means fixed-length symbol codes.
    const JBIG2HuffmanTable* fs = nullptr;
    const JBIG2HuffmanTable* ds = nullptr;
    const JBIG2HuffmanTable* dt = nullptr;
    const JBIG2HuffmanTable* rdw = nullptr;
    const JBIG2HuffmanTable* rdh = nullptr;
    const JBIG2HuffmanTable* rdx = nullptr;
    const JBIG2HuffmanTable* rdy = nullptr;
    const JBIG2HuffmanTable* rsize = nullptr;
    const JBIG2HuffmanTable* symbolCodes = nullptr;
};

std::unique_ptr<JBIG2Bitmap> DecodeTextRegion(const TextRegionParams& inParams, JBIG2Coding& ioCoding);

// The symbol-ID code of a Huffman text region, read from its segment data (run-length coded code
// lengths, then alignment to a byte).
JBIG2HuffmanTable ReadSymbolCodes(JBIG2BitReader& ioBits, uint32_t inSymbolCount);
