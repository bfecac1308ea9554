/*
 * Decodes the new symbols of a dictionary and picks those to export. Symbols come in height
 * classes: a height difference opens a class, width differences follow, and an out-of-band value
 * closes it. Each symbol is decoded at once, by generic coding or through DecodeAggregate, except
 * under Huffman coding without refinement, where the widths are gathered and DecodeCollective cuts
 * the symbols from one shared bitmap. Inputs and new symbols share one numbering, which both the
 * aggregates and the final export runs rely on.
 */
#include "SharedCodecs/jbig2/SymbolDictionary.h"

#include "SharedCodecs/jbig2/GenericRegion.h"
#include "SharedCodecs/jbig2/RefinementRegion.h"
#include "SharedCodecs/jbig2/TextRegion.h"

namespace {

// One symbol coded by refinement or aggregation of known symbols.
JBIG2Symbol DecodeAggregate(const SymbolDictionaryParams& inParams, JBIG2Coding& ioCoding,
                            const JBIG2SymbolList& inKnown, uint32_t inWidth, uint32_t inHeight) {
    JBIG2Contexts& contexts = ioCoding.contexts;
    const int32_t instances = ioCoding.Value(contexts.iaai, inParams.aggregateInstances);
    if (instances < 1) JBIG2Fail(kJBIG2BadData);
    // Counts all the new symbols, including those still to come, so the ID length stays the same
    // for the whole dictionary. An ID can therefore name a symbol not decoded yet, and has to be
    // checked against inKnown.
    const int codeLength = CodeLength(uint64_t{inParams.inputs->size()} + inParams.newCount);
    // Several instances are composed as a small text region the size of the symbol. The strip size
    // stays 1 and symbolCodes stays null, so under Huffman coding the IDs are read as plain bits
    // of symbolCodeLength.
    if (instances > 1) {
        TextRegionParams text;
        text.width = inWidth;
        text.height = inHeight;
        text.refine = true;
        text.corner = JBIG2Corner::TopLeft;
        text.refinementTemplate = inParams.refinementTemplate;
        for (int i = 0; i < 4; ++i) text.refinementAt[i] = inParams.refinementAt[i];
        text.instances = static_cast<uint32_t>(instances);
        text.symbols = &inKnown;
        text.symbolCodeLength = codeLength;
        text.fs = &JBIG2HuffmanTable::Standard(6);
        text.ds = &JBIG2HuffmanTable::Standard(8);
        text.dt = &JBIG2HuffmanTable::Standard(11);
        text.rdw = text.rdh = text.rdx = text.rdy = &JBIG2HuffmanTable::Standard(15);
        text.rsize = &JBIG2HuffmanTable::Standard(1);
        return DecodeTextRegion(text, ioCoding);
    }
    // A single refined symbol.
    uint32_t id;
    int32_t rdx, rdy;
    if (ioCoding.Huffman()) {
        id = ioCoding.bits->ReadBits(codeLength);
        rdx = ioCoding.Value(contexts.iardx, &JBIG2HuffmanTable::Standard(15));
        rdy = ioCoding.Value(contexts.iardy, &JBIG2HuffmanTable::Standard(15));
    } else {
        id = DecodeIAID(*ioCoding.arithmetic, contexts.iaid, codeLength);
        rdx = ioCoding.Value(contexts.iardx, nullptr);
        rdy = ioCoding.Value(contexts.iardy, nullptr);
    }
    if (id >= inKnown.size()) JBIG2Fail(kJBIG2BadData);
    RefinementRegionParams refinement;
    refinement.width = inWidth;
    refinement.height = inHeight;
    refinement.templateId = inParams.refinementTemplate;
    for (int i = 0; i < 4; ++i) refinement.at[i] = inParams.refinementAt[i];
    refinement.reference = inKnown[id].get();
    refinement.referenceDX = rdx;
    refinement.referenceDY = rdy;
    auto& table = contexts.Refinement(inParams.refinementTemplate, false);
    if (!ioCoding.Huffman()) return DecodeRefinementRegion(refinement, *ioCoding.arithmetic, table, ioCoding.budget);
    const int32_t size = ioCoding.Value(contexts.iaai, &JBIG2HuffmanTable::Standard(1));
    JBIG2Data block = ioCoding.bits->Data().Take(static_cast<size_t>(size));
    MQDecoder decoder;
    decoder.InitDecoder(block);
    return DecodeRefinementRegion(refinement, decoder, table, ioCoding.budget);
}

// The symbols of one Huffman height class, cut from its collective bitmap.
void DecodeCollective(const SymbolDictionaryParams& inParams, JBIG2Coding& ioCoding, uint32_t inHeight,
                      const std::vector<uint32_t>& inWidths, JBIG2SymbolList& ioNew) {
    // Summed in 64 bits, since several 32-bit widths together can exceed 32 bits.
    uint64_t totalWidth = 0;
    for (uint32_t width : inWidths) totalWidth += width;
    const int32_t size = ioCoding.Value(ioCoding.contexts.iaai, inParams.bmsize);
    if (size < 0) JBIG2Fail(kJBIG2BadData);
    JBIG2Data& data = ioCoding.bits->Data();
    std::unique_ptr<JBIG2Bitmap> collective;
    // With no width at all there are no pixels to decode, but the data is still stepped over, and
    // each zero-width symbol still gets its entry from the loop at the end.
    if (totalWidth == 0) {
        data.Skip(static_cast<size_t>(size));
        collective = ioCoding.budget.NewBitmap(0, inHeight);
    } else if (size == 0) {
        collective = ioCoding.budget.NewBitmap(totalWidth, inHeight);
        JBIG2Data rows = data.Take(static_cast<size_t>(collective->Stride()) * inHeight);
        for (uint32_t y = 0; y < inHeight; ++y)
            for (uint32_t i = 0; i < collective->Stride(); ++i) collective->Row(y)[i] = rows.Byte();
    } else {
        JBIG2Data block = data.Take(static_cast<size_t>(size));
        collective = DecodeMMRRegion(static_cast<uint32_t>(totalWidth), inHeight, block, ioCoding.budget);
    }
    uint32_t x = 0;
    // Symbols lie side by side in the order of their widths: 5, 0, 8 cut the columns from 0 to 5,
    // 5 to 5 and 5 to 13.
    for (uint32_t width : inWidths) {
        ioNew.push_back(collective->ExtractColumns(x, x + width));
        x += width;
    }
}

}  // namespace

JBIG2SymbolList DecodeSymbolDictionary(const SymbolDictionaryParams& inParams, JBIG2Coding& ioCoding) {
    JBIG2Contexts& contexts = ioCoding.contexts;
    const JBIG2SymbolList& inputs = *inParams.inputs;
    JBIG2SymbolList known = inputs;  // the input symbols, then the new ones as they come
    JBIG2SymbolList fresh;
    const bool collective = ioCoding.Huffman() && !inParams.refineAggregate;
    int64_t classHeight = 0;
    while (fresh.size() < inParams.newCount) {
        // A class may close without adding a symbol, so the outer loop is charged as well;
        // otherwise empty classes could repeat at no cost.
        ioCoding.budget.Spend(64);
        classHeight += ioCoding.Value(contexts.iadh, inParams.dh);
        if (classHeight < 0 || classHeight > UINT32_MAX) JBIG2Fail(kJBIG2BadData);
        // The width restarts in each class while the height carries over: height differences 10
        // and 3 give classes of 10 and 13, and width differences 6, 2, -1 give 6, 8, 7.
        int64_t symbolWidth = 0;
        std::vector<uint32_t> widths;
        for (;;) {
            int32_t dw = 0;
            if (!ioCoding.Integer(contexts.iadw, inParams.dw, dw)) break;
            // The pending widths count too, because collective symbols join fresh only after the
            // class closes. Once newCount is reached, only the out-of-band value is accepted.
            if (fresh.size() + widths.size() >= inParams.newCount) JBIG2Fail(kJBIG2BadData);
            symbolWidth += dw;
            if (symbolWidth < 0 || symbolWidth > UINT32_MAX) JBIG2Fail(kJBIG2BadData);
            const uint32_t width = static_cast<uint32_t>(symbolWidth);
            const uint32_t height = static_cast<uint32_t>(classHeight);
            ioCoding.budget.ChargeSymbol(width, height);
            ioCoding.budget.Spend(64);
            if (collective) {
                widths.push_back(width);
                continue;
            }
            JBIG2Symbol symbol;
            // Not collective and not refined implies arithmetic coding, so the arithmetic decoder
            // is the one in use here.
            if (!inParams.refineAggregate) {
                GenericRegionParams generic;
                generic.width = width;
                generic.height = height;
                generic.templateId = inParams.templateId;
                for (int i = 0; i < 8; ++i) generic.at[i] = inParams.at[i];
                symbol = DecodeGenericRegion(generic, *ioCoding.arithmetic, contexts.Generic(inParams.templateId, false),
                                             ioCoding.budget);
            } else {
                symbol = DecodeAggregate(inParams, ioCoding, known, width, height);
            }
            fresh.push_back(symbol);
            // Added at once, so that the next symbol, even in the same class, can refine or
            // aggregate this one.
            known.push_back(symbol);
        }
        if (collective) {
            DecodeCollective(inParams, ioCoding, static_cast<uint32_t>(classHeight), widths, fresh);
            // DecodeCollective appended one symbol per width, so the last widths.size() entries of
            // fresh are this class.
            known.insert(known.end(), fresh.end() - static_cast<std::ptrdiff_t>(widths.size()), fresh.end());
        }
    }
    // Exported symbols: alternate runs of not exported and exported symbols.
    JBIG2SymbolList exported;
    // The first run is of symbols left out. With five known symbols, runs 2 and 3 skip symbols 0
    // and 1 and export 2 to 4; to export from symbol 0, the first run is 0.
    bool exporting = false;
    size_t index = 0;
    // Runs of length 0 make no progress: data past its end can give them for ever, so the runs are
    // bounded by what could cover every symbol.
    size_t runs = 0;
    while (index < known.size()) {
        if (++runs > 2 * known.size() + 2) JBIG2Fail(kJBIG2BadData);
        const int32_t run = ioCoding.Value(contexts.iaex, &JBIG2HuffmanTable::Standard(1));
        // Compared with what remains, so the iterators below cannot pass the end of known.
        if (run < 0 || static_cast<uint64_t>(run) > known.size() - index) JBIG2Fail(kJBIG2BadData);
        if (exporting) exported.insert(exported.end(), known.begin() + static_cast<std::ptrdiff_t>(index),
                                       known.begin() + static_cast<std::ptrdiff_t>(index) + run);
        index += static_cast<size_t>(run);
        exporting = !exporting;
    }
    if (exported.size() > inParams.exportedCount) JBIG2Fail(kJBIG2BadData);
    return exported;
}
