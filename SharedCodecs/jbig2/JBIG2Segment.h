// A segment header, and what the decoder keeps of a segment for later segments that refer to it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "SharedCodecs/jbig2/JBIG2Bitmap.h"
#include "SharedCodecs/jbig2/JBIG2Contexts.h"
#include "SharedCodecs/jbig2/JBIG2Huffman.h"

enum class JBIG2SegmentType : uint8_t {
    SymbolDictionary = 0,
    IntermediateText = 4,
    ImmediateText = 6,
    ImmediateLosslessText = 7,
    PatternDictionary = 16,
    IntermediateHalftone = 20,
    ImmediateHalftone = 22,
    ImmediateLosslessHalftone = 23,
    IntermediateGeneric = 36,
    ImmediateGeneric = 38,
    ImmediateLosslessGeneric = 39,
    IntermediateRefinement = 40,
    ImmediateRefinement = 42,
    ImmediateLosslessRefinement = 43,
    PageInformation = 48,
    EndOfPage = 49,
    EndOfStripe = 50,
    EndOfFile = 51,
    Profiles = 52,
    Tables = 53,
    Extension = 62,
};

struct JBIG2Segment {
    static constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

    uint32_t number = 0;
    uint8_t type = 0;  // a JBIG2SegmentType value, or another the decoder skips
    bool deferredNonRetain = false;
    std::vector<uint32_t> referred;
    uint32_t page = 0;
    uint32_t dataLength = 0;
};

// Where a region goes and how it is combined there.
struct JBIG2RegionInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    JBIG2Op op = JBIG2Op::Or;
};

// What a dictionary, an intermediate region or a tables segment leaves for later segments.
struct JBIG2StoredSegment {
    uint8_t type = 0;
    JBIG2SymbolList symbols;                  // exported symbols, or the patterns of a pattern dictionary
    std::unique_ptr<JBIG2Contexts> contexts;  // a symbol dictionary's contexts, when it retains them
    std::unique_ptr<JBIG2Bitmap> region;      // an intermediate region
    JBIG2RegionInfo info;
    std::unique_ptr<JBIG2HuffmanTable> table;
};
