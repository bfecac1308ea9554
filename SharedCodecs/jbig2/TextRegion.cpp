/*
 * Builds a bitmap by placing symbols along strips. DecodeTextRegion keeps two running coordinates,
 * s along the strip and t across it, and for each instance reads its position, its symbol ID and,
 * when refinement is allowed, a flag that may send the symbol through RefineInstance before it is
 * composed. Values come from the arithmetic decoder or from Huffman tables, depending on the
 * coding in use. ReadSymbolCodes builds the ID table that Huffman regions can use, and has to read
 * it ahead of the instances.
 */
#include "SharedCodecs/jbig2/TextRegion.h"

#include "SharedCodecs/jbig2/RefinementRegion.h"

namespace {

// A symbol instance refined against its symbol.
JBIG2Symbol RefineInstance(const TextRegionParams& inParams, JBIG2Coding& ioCoding, const JBIG2Bitmap& inSymbol) {
    JBIG2Contexts& contexts = ioCoding.contexts;
    // These four values are read in stream order; swapping two calls would desynchronise
    // everything after them.
    const int32_t rdw = ioCoding.Value(contexts.iardw, inParams.rdw);
    const int32_t rdh = ioCoding.Value(contexts.iardh, inParams.rdh);
    const int32_t rdx = ioCoding.Value(contexts.iardx, inParams.rdx);
    const int32_t rdy = ioCoding.Value(contexts.iardy, inParams.rdy);
    RefinementRegionParams refinement;
    const int64_t width = int64_t{inSymbol.Width()} + rdw;
    const int64_t height = int64_t{inSymbol.Height()} + rdh;
    if (width < 0 || height < 0) JBIG2Fail(kJBIG2BadData);
    refinement.width = static_cast<uint32_t>(width);
    refinement.height = static_cast<uint32_t>(height);
    refinement.templateId = inParams.refinementTemplate;
    for (int i = 0; i < 4; ++i) refinement.at[i] = inParams.refinementAt[i];
    refinement.reference = &inSymbol;
    // Half the growth in size is added so the symbol stays roughly centred: rdw 4 and rdx 1 put
    // reference column 0 at column 3. The shift rounds down, so rdw -3 contributes -2.
    refinement.referenceDX = (rdw >> 1) + int64_t{rdx};
    refinement.referenceDY = (rdh >> 1) + int64_t{rdy};
    auto& table = contexts.Refinement(inParams.refinementTemplate, false);
    if (!ioCoding.Huffman()) return DecodeRefinementRegion(refinement, *ioCoding.arithmetic, table, ioCoding.budget);
    // Under Huffman coding the refinement data is an arithmetic-coded block of its own.
    const int32_t size = ioCoding.Value(contexts.iaai, inParams.rsize);
    // Has to come before the cast, which would turn a negative size into a huge one.
    if (size < 0) JBIG2Fail(kJBIG2BadData);
    JBIG2Data block = ioCoding.bits->Data().Take(static_cast<size_t>(size));
    MQDecoder decoder;
    decoder.InitDecoder(block);
    return DecodeRefinementRegion(refinement, decoder, table, ioCoding.budget);
}

}  // namespace

std::unique_ptr<JBIG2Bitmap> DecodeTextRegion(const TextRegionParams& inParams, JBIG2Coding& ioCoding) {
    auto region = ioCoding.budget.NewBitmap(inParams.width, inParams.height);
    region->Fill(inParams.defaultPixel);
    JBIG2Contexts& contexts = ioCoding.contexts;
    const JBIG2SymbolList& symbols = *inParams.symbols;
    const int64_t strips = inParams.strips;
    // The starting value is negated, then each strip adds its own difference. With strips 4, a
    // start of 1 gives -4, and a first difference of 3 moves the strip to 8.
    int64_t stripT = -int64_t{ioCoding.Value(contexts.iadt, inParams.dt)} * strips;
    int64_t firstS = 0;
    uint32_t instances = 0;
    while (instances < inParams.instances) {
        stripT += int64_t{ioCoding.Value(contexts.iadt, inParams.dt)} * strips;
        int64_t curS = 0;
        for (bool first = true;; first = false) {
            if (first) {
                // Relative to the first instance of the previous strip, not to its last, hence
                // firstS is kept apart from curS. This read has no out-of-band case, so every
                // strip places at least one instance and the outer loop advances.
                firstS += ioCoding.Value(contexts.iafs, inParams.fs);
                curS = firstS;
            } else {
                int32_t ds = 0;
                // Out-of-band ends the strip.
                if (!ioCoding.Integer(contexts.iads, inParams.ds, ds)) break;
                curS += int64_t{ds} + inParams.dsOffset;
            }
            int64_t curT = 0;
            // In strips of height 1 the offset can only be 0, and no bits are spent on it.
            if (strips > 1) {
                curT = ioCoding.Huffman() ? ioCoding.bits->ReadBits(CodeLength(inParams.strips))
                                          : ioCoding.Value(contexts.iait, nullptr);
            }
            const int64_t t = stripT + curT;
            uint32_t id;
            if (!ioCoding.Huffman()) {
                id = DecodeIAID(*ioCoding.arithmetic, contexts.iaid, inParams.symbolCodeLength);
            } else if (inParams.symbolCodes) {
                int32_t value = 0;
                DecodeHuffman(*ioCoding.bits, *inParams.symbolCodes, value);
                id = static_cast<uint32_t>(value);
            } else {
                id = ioCoding.bits->ReadBits(inParams.symbolCodeLength);
            }
            // Catches IDs beyond the list, which a fixed-length code can express, and empty
            // entries, which would be dereferenced below.
            if (id >= symbols.size() || !symbols[id]) JBIG2Fail(kJBIG2BadData);
            JBIG2Symbol symbol = symbols[id];
            if (inParams.refine) {
                const bool refined = ioCoding.Huffman() ? ioCoding.bits->ReadBit() != 0
                                                        : ioCoding.Value(contexts.iari, nullptr) != 0;
                // The refined bitmap replaces the local symbol alone; the one in the list stays as
                // it was for later instances.
                if (refined) symbol = RefineInstance(inParams, ioCoding, *symbol);
            }
            const int64_t width = symbol->Width();
            const int64_t height = symbol->Height();
            const bool right = inParams.corner == JBIG2Corner::TopRight || inParams.corner == JBIG2Corner::BottomRight;
            const bool bottom = inParams.corner == JBIG2Corner::BottomLeft || inParams.corner == JBIG2Corner::BottomRight;
            // The instance's extent along s is added before placing it for right (or, transposed,
            // bottom) corners and after it for the others.
            const int64_t extent = (inParams.transposed ? height : width) - 1;
            const bool before = inParams.transposed ? bottom : right;
            // A symbol 10 wide at s 20 is placed at 20 for a left corner and at 29 for a right
            // one; either way curS ends at 29, its last column, from which the next difference
            // counts.
            if (before) curS += extent;
            ioCoding.budget.Spend(static_cast<uint64_t>(width * height / 8) + 1);
            region->ComposeAt(*symbol, curS, t, inParams.transposed, inParams.corner, inParams.op);
            if (!before) curS += extent;
            ++instances;
        }
    }
    return region;
}

JBIG2HuffmanTable ReadSymbolCodes(JBIG2BitReader& ioBits, uint32_t inSymbolCount) {
    std::vector<JBIG2HuffmanLine> runCodes;
    // Codes 0 to 31 stand for a code length itself, 32 to 34 for repeats; their own prefix lengths
    // come first, four bits each.
    for (int32_t i = 0; i < 35; ++i) runCodes.push_back({i, static_cast<int32_t>(ioBits.ReadBits(4)), 0, 0});
    const JBIG2HuffmanTable runTable(std::move(runCodes));
    std::vector<JBIG2HuffmanLine> lines;
    lines.reserve(inSymbolCount);
    auto add = [&](int32_t inLength, uint32_t inCount) {
        // Stops a repeat from running past the last symbol; lines never outgrows inSymbolCount, so
        // the subtraction cannot wrap.
        if (inCount > inSymbolCount - lines.size()) JBIG2Fail(kJBIG2BadData);
        // The value of each line is its index, so decoding with the finished table gives the
        // symbol ID directly.
        for (uint32_t i = 0; i < inCount; ++i) lines.push_back({static_cast<int32_t>(lines.size()), inLength, 0, 0});
    };
    while (lines.size() < inSymbolCount) {
        int32_t code = 0;
        DecodeHuffman(ioBits, runTable, code);
        if (code < 32) add(code, 1);
        else if (code == 32) {
            if (lines.empty()) JBIG2Fail(kJBIG2BadData);
            // Repeats the previous length 3 to 6 times: extra bits 10 add five copies. Code 33
            // adds 3 to 10 zero lengths and code 34 adds 11 to 138.
            add(lines.back().prefixLength, 3 + ioBits.ReadBits(2));
        } else if (code == 33) add(0, 3 + ioBits.ReadBits(3));
        else add(0, 11 + ioBits.ReadBits(7));
    }
    ioBits.Align();
    return JBIG2HuffmanTable(std::move(lines));
}
