/*
 * Turns a coded strip into equally sized patterns, then paints a region by choosing one pattern
 * for each grid cell. Both procedures read their header fields in stream order before the coded
 * pixels, and the lowest flag bit sends the pixel decoding to either the MMR or the arithmetic
 * generic procedure. A list as DecodePatternDictionary returns it suits DecodeHalftoneRegion,
 * which takes the cell size from the first entry. Sizes read from the stream pass the budget
 * before anything is allocated from them.
 */
#include "SharedCodecs/jbig2/HalftoneRegion.h"

#include "SharedCodecs/jbig2/GenericRegion.h"
#include "SharedCodecs/jbig2/JBIG2Coding.h"

JBIG2SymbolList DecodePatternDictionary(JBIG2Data& ioData, JBIG2Contexts& ioContexts, JBIG2Budget& ioBudget) {
    const uint8_t flags = ioData.Byte();
    const bool mmr = flags & 1;
    const int templateId = (flags >> 1) & 3;
    const uint32_t patternWidth = ioData.Byte();
    const uint32_t patternHeight = ioData.Byte();
    const uint32_t grayMax = ioData.UInt32();
    if (patternWidth == 0 || patternHeight == 0) JBIG2Fail(kJBIG2BadData);
    // The 64-bit sum keeps a grayMax of 0xFFFFFFFF from wrapping to zero, and CheckSize rejects a
    // width above 32 bits before the casts below narrow it. With grayMax 4 and patterns 8 wide,
    // the strip is 40 wide.
    const uint64_t width = (uint64_t{grayMax} + 1) * patternWidth;
    ioBudget.CheckSize(width, patternHeight);
    std::unique_ptr<JBIG2Bitmap> collective;
    if (mmr) {
        collective = DecodeMMRRegion(static_cast<uint32_t>(width), patternHeight, ioData, ioBudget);
    } else {
        GenericRegionParams generic;
        generic.width = static_cast<uint32_t>(width);
        generic.height = patternHeight;
        generic.templateId = templateId;
        // The first adaptive pixel looks one pattern to the left: for patterns 8 wide, (-8, 0) is
        // the same spot in the preceding pattern.
        const int8_t at[8] = {static_cast<int8_t>(-static_cast<int>(patternWidth)), 0, -3, -1, 2, -2, -2, -2};
        for (int i = 0; i < 8; ++i) generic.at[i] = at[i];
        MQDecoder decoder;
        decoder.InitDecoder(ioData);
        collective = DecodeGenericRegion(generic, decoder, ioContexts.Generic(templateId, true), ioBudget);
    }
    JBIG2SymbolList patterns;
    // The counter is 64-bit so that the loop ends even for the largest 32-bit grayMax. Pattern 2
    // of width 8 takes columns 16 to 23.
    for (uint64_t i = 0; i <= grayMax; ++i) {
        // ExtractColumns does not go through the budget, so each pattern is charged here, however
        // small.
        ioBudget.Spend(64);
        patterns.push_back(collective->ExtractColumns(static_cast<uint32_t>(i * patternWidth),
                                                      static_cast<uint32_t>((i + 1) * patternWidth)));
    }
    return patterns;
}

std::unique_ptr<JBIG2Bitmap> DecodeHalftoneRegion(uint32_t inWidth, uint32_t inHeight, const JBIG2SymbolList& inPatterns,
                                                  JBIG2Data& ioData, JBIG2Contexts& ioContexts, JBIG2Budget& ioBudget) {
    const uint8_t flags = ioData.Byte();
    const bool mmr = flags & 1;
    const int templateId = (flags >> 1) & 3;
    const bool enableSkip = (flags >> 3) & 1;
    // Three bits can also give 5 to 7; Compose draws nothing for those, which leaves the region at
    // its default pixel.
    const JBIG2Op op = static_cast<JBIG2Op>((flags >> 4) & 7);
    const int defaultPixel = (flags >> 7) & 1;
    const uint32_t gridWidth = ioData.UInt32();
    const uint32_t gridHeight = ioData.UInt32();
    const int64_t gridX = ioData.Int32();
    const int64_t gridY = ioData.Int32();
    const int64_t stepX = ioData.UInt16();
    const int64_t stepY = ioData.UInt16();
    // The code below needs at least one pattern, for inPatterns[0] and for the clamp to size() -
    // 1.
    if (inPatterns.empty()) JBIG2Fail(kJBIG2BadData);
    const int64_t patternWidth = inPatterns[0]->Width();
    const int64_t patternHeight = inPatterns[0]->Height();
    auto region = ioBudget.NewBitmap(inWidth, inHeight);
    region->Fill(defaultPixel);
    ioBudget.CheckSize(gridWidth, gridHeight);
    // Grid positions have 8 fractional bits, and the row step is the column step turned by a right
    // angle. With gridX 0, stepX 2048 and stepY 0, column 3 lies at x = 6144 >> 8 = 24.
    auto cellX = [&](int64_t mg, int64_t ng) { return (gridX + mg * stepY + ng * stepX) >> 8; };
    auto cellY = [&](int64_t mg, int64_t ng) { return (gridY + mg * stepX - ng * stepY) >> 8; };

    std::unique_ptr<JBIG2Bitmap> skip;
    if (enableSkip) {
        skip = ioBudget.NewBitmap(gridWidth, gridHeight);
        for (uint32_t mg = 0; mg < gridHeight; ++mg)
            for (uint32_t ng = 0; ng < gridWidth; ++ng) {
                const int64_t x = cellX(mg, ng);
                const int64_t y = cellY(mg, ng);
                // Marks cells whose pattern would lie wholly outside the region. The arithmetic
                // decoder reads no bits for them, so their value stays 0 and composing them
                // changes nothing.
                if (x + patternWidth <= 0 || x >= inWidth || y + patternHeight <= 0 || y >= inHeight) skip->Set(ng, mg, 1);
            }
    }
    // The gray-scale image: bit planes, most significant first, each Gray-coded against the one above.
    const int bitsPerValue = CodeLength(inPatterns.size());
    // One entry per cell, built up plane by plane. With 5 patterns there are 3 planes; with a
    // single pattern there are none, and the zeros here are the final values.
    std::vector<uint32_t> values(static_cast<size_t>(gridWidth) * gridHeight, 0);
    std::unique_ptr<JBIG2Bitmap> above;
    MQDecoder decoder;
    // Started once, because the arithmetic planes form one continuous stream; MMR planes instead
    // each advance ioData themselves.
    if (!mmr) decoder.InitDecoder(ioData);
    // Cleared once, before the first plane, so the statistics learned in one plane carry over to
    // the next.
    auto& contexts = ioContexts.Generic(templateId, true);
    for (int plane = bitsPerValue - 1; plane >= 0; --plane) {
        std::unique_ptr<JBIG2Bitmap> bits;
        if (mmr) {
            bits = DecodeMMRRegion(gridWidth, gridHeight, ioData, ioBudget);
        } else {
            GenericRegionParams generic;
            generic.width = gridWidth;
            generic.height = gridHeight;
            generic.templateId = templateId;
            const int8_t at[8] = {static_cast<int8_t>(templateId <= 1 ? 3 : 2), -1, -3, -1, 2, -2, -2, -2};
            for (int i = 0; i < 8; ++i) generic.at[i] = at[i];
            generic.skip = skip.get();
            bits = DecodeGenericRegion(generic, decoder, contexts, ioBudget);
        }
        // The plane above is already un-Grayed here, so one XOR restores this plane. Coded bits 1,
        // 1, 0 become 1, 0, 0, which is value 4. Both planes have the same size, so whole bytes
        // can be combined.
        if (above) {
            auto& pixels = bits->Pixels();
            const auto& previous = above->Pixels();
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] ^= previous[i];
        }
        for (uint32_t mg = 0; mg < gridHeight; ++mg)
            for (uint32_t ng = 0; ng < gridWidth; ++ng)
                values[static_cast<size_t>(mg) * gridWidth + ng] |= static_cast<uint32_t>(bits->Get(ng, mg)) << plane;
        above = std::move(bits);
    }
    // A value beyond the patterns names the last pattern.
    for (uint32_t mg = 0; mg < gridHeight; ++mg)
        for (uint32_t ng = 0; ng < gridWidth; ++ng) {
            uint32_t value = values[static_cast<size_t>(mg) * gridWidth + ng];
            if (value >= inPatterns.size()) value = static_cast<uint32_t>(inPatterns.size() - 1);
            // The added 1 makes even tiny or off-region patterns cost something, which bounds the
            // work of a huge grid.
            ioBudget.Spend(static_cast<uint64_t>(patternWidth * patternHeight / 8) + 1);
            region->Compose(*inPatterns[value], cellX(mg, ng), cellY(mg, ng), op);
        }
    return region;
}
