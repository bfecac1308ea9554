/*
 * Decodes a JBIG2 stream segment by segment and builds up the page bitmap. A segment's data is
 * read in full, then ProcessSegment hands it to the method for its type. Dictionaries, tables and
 * intermediate regions go into mSegments under their number, where later segments find them;
 * immediate regions are drawn onto mPage through FinishRegion. Page information has to come before
 * any immediate region, since it creates mPage. The coding contexts and the work budget are
 * members shared by successive segments.
 */
#include "SharedCodecs/jbig2/JBIG2Page.h"

#include <algorithm>

#include "SharedCodecs/jbig2/GenericRegion.h"
#include "SharedCodecs/jbig2/HalftoneRegion.h"
#include "SharedCodecs/jbig2/JBIG2Coding.h"
#include "SharedCodecs/jbig2/RefinementRegion.h"
#include "SharedCodecs/jbig2/SymbolDictionary.h"
#include "SharedCodecs/jbig2/TextRegion.h"

namespace {

constexpr uint8_t kFileId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kReadChunk = 1 << 16;

bool IsType(uint8_t inType, std::initializer_list<JBIG2SegmentType> inTypes) {
    for (JBIG2SegmentType type : inTypes)
        if (inType == static_cast<uint8_t>(type)) return true;
    return false;
}

}  // namespace

JBIG2Page::JBIG2Page(JBIG2ByteReader* inReader) : mReader(inReader) {}

JBIG2Page::~JBIG2Page() = default;

// Bytes are consumed even when the answer is false, so a caller that wants to try the data as
// something else has to reposition or replace the reader.
bool JBIG2Page::ReadFileHeader() {
    try {
        for (uint8_t expected : kFileId)
            if (mReader->ReadByte() != expected) return false;
        const int flags = mReader->ReadByte();
        mSequential = flags & 1;
        if (!(flags & 2)) mReader->ReadUInt32();  // the number of pages
        return true;
    } catch (int) {
        return false;
    }
}

// A failed read of the first byte means that the data ended between segments and gives false.
// After that byte the header is cut short, and the failure goes on to the caller.
bool JBIG2Page::ReadSegmentHeader(JBIG2Segment& outSegment) {
    uint32_t number;
    try {
        number = static_cast<uint32_t>(mReader->ReadByte()) << 24;
    } catch (int) {
        return false;
    }
    number |= mReader->ReadNumber(3);
    outSegment = JBIG2Segment{};
    outSegment.number = number;
    const int flags = mReader->ReadByte();
    outSegment.type = static_cast<uint8_t>(flags & 0x3F);
    outSegment.deferredNonRetain = flags & 0x80;
    const int countByte = mReader->ReadByte();
    // The top three bits hold a count of 0 to 4 directly; 5 and 6 are refused. The value 7 marks
    // the long form, a four-byte number with the count in its low 29 bits: E0 00 00 05 means 5
    // references, whose six retention bits take (5 + 8) / 8 = 1 byte.
    uint32_t count = static_cast<uint32_t>(countByte) >> 5;
    if (count == 7) {
        count = ((static_cast<uint32_t>(countByte) << 24) | mReader->ReadNumber(3)) & 0x1FFFFFFF;
        // The retention flags, one bit per referred segment and one for this segment.
        mReader->Skip((count + 8) / 8);
    } else if (count > 4) {
        JBIG2Fail(kJBIG2BadData);
    }
    // The width follows from this segment's own number, because references point only to lower
    // ones: segment 256 can name 255 at most, which fits in one byte.
    const int numberBytes = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    for (uint32_t i = 0; i < count; ++i) {
        mBudget.Spend(1);
        const uint32_t referred = mReader->ReadNumber(numberBytes);
        if (referred >= number) JBIG2Fail(kJBIG2BadData);  // a segment refers only to earlier ones
        outSegment.referred.push_back(referred);
    }
    outSegment.page = mReader->ReadNumber(flags & 0x40 ? 4 : 1);
    outSegment.dataLength = mReader->ReadUInt32();
    return true;
}

std::vector<uint8_t> JBIG2Page::ReadSegmentData(const JBIG2Segment& inSegment) {
    if (inSegment.dataLength == JBIG2Segment::kUnknownLength) {
        if (!IsType(inSegment.type, {JBIG2SegmentType::ImmediateGeneric, JBIG2SegmentType::ImmediateLosslessGeneric}))
            JBIG2Fail(kJBIG2BadData);
        return ReadUnknownLengthData();
    }
    // Read in chunks, so that a length beyond the data costs no more memory than the data.
    std::vector<uint8_t> data;
    size_t left = inSegment.dataLength;
    while (left > 0) {
        const size_t chunk = std::min(left, kReadChunk);
        const size_t at = data.size();
        data.resize(at + chunk);
        mReader->Read(data.data() + at, static_cast<uint32_t>(chunk));
        left -= chunk;
    }
    return data;
}

// The end can only be found by scanning for a two-byte marker: 00 00 for MMR data, FF AC for
// arithmetic-coded data. The marker stays in the returned data; the row count after it is not
// appended.
std::vector<uint8_t> JBIG2Page::ReadUnknownLengthData() {
    // Region information (17 bytes) and the generic region flags.
    std::vector<uint8_t> data(18);
    mReader->Read(data.data(), 18);
    const bool mmr = data[17] & 1;
    const uint8_t first = mmr ? 0x00 : 0xFF;
    const uint8_t second = mmr ? 0x00 : 0xAC;
    for (;;) {
        mBudget.Spend(1);
        data.push_back(static_cast<uint8_t>(mReader->ReadByte()));
        const size_t n = data.size();
        // From 20 bytes on, both marker bytes lie behind the 18 header bytes, so a header byte
        // cannot be taken for half of the marker.
        if (n >= 20 && data[n - 2] == first && data[n - 1] == second) break;
    }
    const uint32_t rows = mReader->ReadUInt32();
    // Bytes 4 to 7 are the region height, most significant first. ReadRegionInfo then reads the
    // real height, and its size check applies to that.
    for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<uint8_t>(rows >> (24 - 8 * i));
    return data;
}

// After a stop at the page information the reader stands at the next segment header, so a second
// call goes on from there. False is returned both for that stop and for the end of the data.
bool JBIG2Page::DecodeSequential(bool inStopAfterPageInformation) {
    JBIG2Segment segment;
    while (ReadSegmentHeader(segment)) {
        const std::vector<uint8_t> data = ReadSegmentData(segment);
        if (ProcessSegment(segment, JBIG2Data(data.data(), data.size()))) return true;
        if (inStopAfterPageInformation && segment.type == static_cast<uint8_t>(JBIG2SegmentType::PageInformation))
            return false;
    }
    return false;
}

// The headers stand together in front of the data. The end-of-file header closes the list; reading
// past it would take segment data for headers.
bool JBIG2Page::DecodeRandomAccess() {
    std::vector<JBIG2Segment> segments;
    JBIG2Segment segment;
    while (ReadSegmentHeader(segment)) {
        segments.push_back(segment);
        if (segment.type == static_cast<uint8_t>(JBIG2SegmentType::EndOfFile)) break;
    }
    for (const JBIG2Segment& each : segments) {
        if (each.dataLength == JBIG2Segment::kUnknownLength) JBIG2Fail(kJBIG2BadData);
        const std::vector<uint8_t> data = ReadSegmentData(each);
        if (ProcessSegment(each, JBIG2Data(data.data(), data.size()))) return true;
    }
    return false;
}

bool JBIG2Page::ProcessSegment(const JBIG2Segment& inSegment, JBIG2Data inData) {
    using T = JBIG2SegmentType;
    const uint8_t type = inSegment.type;
    if (type == static_cast<uint8_t>(T::EndOfFile)) return true;
    if (type == static_cast<uint8_t>(T::SymbolDictionary)) SymbolDictionary(inSegment, inData);
    else if (IsType(type, {T::IntermediateText, T::ImmediateText, T::ImmediateLosslessText})) TextRegion(inSegment, inData);
    else if (type == static_cast<uint8_t>(T::PatternDictionary)) PatternDictionary(inSegment, inData);
    else if (IsType(type, {T::IntermediateHalftone, T::ImmediateHalftone, T::ImmediateLosslessHalftone}))
        HalftoneRegion(inSegment, inData);
    else if (IsType(type, {T::IntermediateGeneric, T::ImmediateGeneric, T::ImmediateLosslessGeneric}))
        GenericRegion(inSegment, inData);
    else if (IsType(type, {T::IntermediateRefinement, T::ImmediateRefinement, T::ImmediateLosslessRefinement}))
        RefinementRegion(inSegment, inData);
    else if (type == static_cast<uint8_t>(T::PageInformation)) PageInformation(inData);
    else if (type == static_cast<uint8_t>(T::EndOfPage)) EndOfPage();
    else if (type == static_cast<uint8_t>(T::EndOfStripe)) EndOfStripe(inData);
    else if (type == static_cast<uint8_t>(T::Tables)) {
        JBIG2StoredSegment& stored = mSegments[inSegment.number];
        stored.type = type;
        stored.table = std::make_unique<JBIG2HuffmanTable>(JBIG2HuffmanTable::Read(inData));
    }
    // Profiles, extensions and unknown types are passed over.
    return false;
}

// Reads the 17 bytes that open a region's data and leaves the cursor at the fields of the
// particular region type. The operator field has three bits, of which the values 5 to 7 are
// refused. The size is checked here, before a region decoder is given it.
JBIG2RegionInfo JBIG2Page::ReadRegionInfo(JBIG2Data& ioData) {
    JBIG2RegionInfo info;
    info.width = ioData.UInt32();
    info.height = ioData.UInt32();
    info.x = ioData.UInt32();
    info.y = ioData.UInt32();
    info.op = static_cast<JBIG2Op>(ioData.Byte() & 7);
    if (static_cast<int>(info.op) > 4) JBIG2Fail(kJBIG2BadData);
    mBudget.CheckSize(info.width, info.height);
    return info;
}

// Starts a page with a new bitmap in place of the previous one. mSegments is left as it is, so
// dictionaries and tables remain available to later pages.
void JBIG2Page::PageInformation(JBIG2Data& ioData) {
    mPageWidth = ioData.UInt32();
    mPageHeight = ioData.UInt32();
    mResolutionX = ioData.UInt32();
    mResolutionY = ioData.UInt32();
    const uint8_t flags = ioData.Byte();
    ioData.UInt16();  // striping: the page grows with its regions and stripes instead
    mDefaultPixel = (flags >> 2) & 1;
    mEndRow = -1;
    const uint32_t height = mPageHeight == JBIG2Segment::kUnknownLength ? 0 : mPageHeight;
    mPage = mBudget.NewBitmap(mPageWidth, height);
    if (mPageHeight != JBIG2Segment::kUnknownLength) mBudget.LimitToPage(uint64_t{mPageWidth} * mPageHeight);
    mPage->Fill(mDefaultPixel);
}

// Stripe rows may repeat but not go back. On a page of unknown height the bitmap grows to include
// the row: row 99 on a bitmap of 80 rows adds 20.
void JBIG2Page::EndOfStripe(JBIG2Data& ioData) {
    const uint32_t row = ioData.UInt32();
    if (!mPage) JBIG2Fail(kJBIG2BadData);
    if (mEndRow >= 0 && row < mEndRow) JBIG2Fail(kJBIG2BadData);
    mEndRow = row;
    if (mPageHeight == JBIG2Segment::kUnknownLength && uint64_t{row} + 1 > mPage->Height()) {
        mBudget.CheckSize(mPageWidth, uint64_t{row} + 1);
        mPage->Grow(row + 1 - mPage->Height(), mDefaultPixel);
    }
}

// On a page of unknown height the last end-of-stripe row decides the final height: row 99 leaves
// 100 rows, and whatever regions drew below them is cut off. Without any end-of-stripe segment the
// height reached by growing stays.
void JBIG2Page::EndOfPage() {
    if (mPage && mPageHeight == JBIG2Segment::kUnknownLength && mEndRow >= 0)
        mPage->Truncate(static_cast<uint32_t>(mEndRow + 1));
    mEndRow = -1;
    PageComplete();
    // Tested again because PageComplete may have taken the bitmap. One that is still here is
    // cleared, so that nothing of the finished page shows through later.
    if (mPage) mPage->Fill(mDefaultPixel);
}

void JBIG2Page::FinishRegion(const JBIG2Segment& inSegment, const JBIG2RegionInfo& inInfo,
                             std::unique_ptr<JBIG2Bitmap> inRegion) {
    using T = JBIG2SegmentType;
    if (IsType(inSegment.type, {T::IntermediateText, T::IntermediateHalftone, T::IntermediateGeneric,
                                T::IntermediateRefinement})) {
        JBIG2StoredSegment& stored = mSegments[inSegment.number];
        stored.type = inSegment.type;
        stored.info = inInfo;
        stored.region = std::move(inRegion);
        return;
    }
    if (!mPage) JBIG2Fail(kJBIG2BadData);
    if (mPageHeight == JBIG2Segment::kUnknownLength) {
        // Added in 64 bits, since y and the height are 32-bit numbers from the data and their sum
        // could wrap to a small row.
        const uint64_t bottom = uint64_t{inInfo.y} + inRegion->Height();
        if (bottom > mPage->Height()) {
            mBudget.CheckSize(mPageWidth, bottom);
            mPage->Grow(static_cast<uint32_t>(bottom - mPage->Height()), mDefaultPixel);
        }
    }
    // Composing is charged by area, one unit for 8 pixels plus one: 100 by 50 pixels cost 5000 / 8
    // + 1 = 626. Regions drawn over each other again and again thus use up the budget even if the
    // page never grows.
    mBudget.Spend(uint64_t{inRegion->Width()} * inRegion->Height() / 8 + 1);
    mPage->Compose(*inRegion, inInfo.x, inInfo.y, inInfo.op);
}

JBIG2StoredSegment& JBIG2Page::Stored(uint32_t inNumber) {
    const auto found = mSegments.find(inNumber);
    if (found == mSegments.end()) JBIG2Fail(kJBIG2BadData);
    return found->second;
}

// A symbol's position in the joined list is its number in the coded data, so the order of the
// references must be kept. References to absent segments or to other types are passed over,
// because one list can name dictionaries and tables together.
JBIG2SymbolList JBIG2Page::ReferredSymbols(const JBIG2Segment& inSegment, JBIG2SegmentType inType) {
    JBIG2SymbolList symbols;
    for (uint32_t number : inSegment.referred) {
        const auto found = mSegments.find(number);
        if (found == mSegments.end() || found->second.type != static_cast<uint8_t>(inType)) continue;
        symbols.insert(symbols.end(), found->second.symbols.begin(), found->second.symbols.end());
    }
    return symbols;
}

// The pointers lead into mSegments, so the entries they come from must not be erased or replaced
// while the tables are in use.
std::vector<const JBIG2HuffmanTable*> JBIG2Page::ReferredTables(const JBIG2Segment& inSegment) {
    std::vector<const JBIG2HuffmanTable*> tables;
    for (uint32_t number : inSegment.referred) {
        const auto found = mSegments.find(number);
        if (found != mSegments.end() && found->second.table) tables.push_back(found->second.table.get());
    }
    return tables;
}

namespace {

// Hands out the user tables of the referred tables segments, in order.
class UserTables {
public:
    explicit UserTables(std::vector<const JBIG2HuffmanTable*> inTables) : mTables(std::move(inTables)) {}
    // A selection says only that a user table is wanted, not which one. Each request takes the
    // next table, so callers have to ask in the fixed order of the fields.
    const JBIG2HuffmanTable* Next() {
        if (mNext >= mTables.size()) JBIG2Fail(kJBIG2BadData);
        return mTables[mNext++];
    }
    // The standard table at inSelection in inStandard, or the next user table for the selection 3.
    const JBIG2HuffmanTable* Select(int inSelection, std::initializer_list<int> inStandard) {
        // With {4, 5}, selection 0 gives table 4, 1 gives table 5, 2 is refused and 3 takes a user
        // table. With three standard tables, 2 is valid as well.
        if (inSelection < static_cast<int>(inStandard.size())) return &JBIG2HuffmanTable::Standard(inStandard.begin()[inSelection]);
        if (inSelection != 3) JBIG2Fail(kJBIG2BadData);
        return Next();
    }

private:
    std::vector<const JBIG2HuffmanTable*> mTables;
    size_t mNext = 0;
};

void ReadAt(JBIG2Data& ioData, int8_t* outAt, int inCount) {
    for (int i = 0; i < inCount; ++i) outAt[i] = ioData.Int8();
}

}  // namespace

// Reads the header fields in their stored order, sets up Huffman or arithmetic coding and decodes
// the symbols. The result enters mSegments only at the end, so a failure on the way leaves no
// half-built dictionary.
void JBIG2Page::SymbolDictionary(const JBIG2Segment& inSegment, JBIG2Data& ioData) {
    const uint16_t flags = ioData.UInt16();
    const bool huffman = flags & 1;
    SymbolDictionaryParams params;
    params.refineAggregate = (flags >> 1) & 1;
    const int dhSelection = (flags >> 2) & 3;
    const int dwSelection = (flags >> 4) & 3;
    const int bmsizeSelection = (flags >> 6) & 1;
    const int aggregateSelection = (flags >> 7) & 1;
    const bool contextsUsed = (flags >> 8) & 1;
    const bool contextsRetained = (flags >> 9) & 1;
    params.templateId = (flags >> 10) & 3;
    params.refinementTemplate = (flags >> 12) & 1;
    // Template 0 has four adaptive pixels and the others one, each stored as two signed bytes. A
    // Huffman dictionary has none of these bytes, and reading them anyway would shift every later
    // field.
    if (!huffman) ReadAt(ioData, params.at, params.templateId == 0 ? 8 : 2);
    if (params.refineAggregate && params.refinementTemplate == 0) ReadAt(ioData, params.refinementAt, 4);
    params.exportedCount = ioData.UInt32();
    params.newCount = ioData.UInt32();
    const JBIG2SymbolList inputs = ReferredSymbols(inSegment, JBIG2SegmentType::SymbolDictionary);
    params.inputs = &inputs;
    const uint64_t total = uint64_t{inputs.size()} + params.newCount;
    // The count comes straight from the data, so it is charged before any symbol is decoded. The
    // total above is 64-bit, so that a large count cannot wrap and slip under the check below.
    mBudget.Spend(params.newCount);
    if (params.exportedCount > total) JBIG2Fail(kJBIG2BadData);
    const int codeLength = CodeLength(total);

    JBIG2StoredSegment stored;
    stored.type = inSegment.type;
    JBIG2Coding coding{nullptr, nullptr, mContexts, mBudget};
    MQDecoder decoder;
    JBIG2BitReader bits(ioData);
    // The bitmap contexts handed on by the last referred dictionary that retained them, else fresh
    // ones. Under Huffman coding they are the contexts of the refinement blocks, which are still
    // arithmetic-coded.
    const JBIG2Contexts* previous = nullptr;
    if (contextsUsed)
        for (uint32_t number : inSegment.referred) {
            const auto found = mSegments.find(number);
            if (found != mSegments.end() && found->second.contexts) previous = found->second.contexts.get();
        }
    if (previous) {
        mContexts.generic[params.templateId] = previous->generic[params.templateId];
        mContexts.refinement[params.refinementTemplate] = previous->refinement[params.refinementTemplate];
    } else {
        mContexts.Generic(params.templateId, true);
        mContexts.Refinement(params.refinementTemplate, true);
    }
    if (huffman) {
        UserTables tables(ReferredTables(inSegment));
        // User tables are assigned in the order dh, dw, bmsize, aggregateInstances; swapping two
        // of these steps would exchange their tables.
        params.dh = tables.Select(dhSelection, {4, 5});
        params.dw = tables.Select(dwSelection, {2, 3});
        params.bmsize = bmsizeSelection ? tables.Next() : &JBIG2HuffmanTable::Standard(1);
        params.aggregateInstances = aggregateSelection ? tables.Next() : &JBIG2HuffmanTable::Standard(1);
        coding.bits = &bits;
    } else {
        // The integer contexts always start afresh.
        mContexts.ResetIntegers(codeLength);
        // The decoder takes over at the cursor's present position, so all header fields have to be
        // read by now.
        decoder.InitDecoder(ioData);
        coding.arithmetic = &decoder;
    }
    stored.symbols = DecodeSymbolDictionary(params, coding);
    if (contextsRetained) {
        stored.contexts = std::make_unique<JBIG2Contexts>();
        stored.contexts->generic[params.templateId] = mContexts.generic[params.templateId];
        stored.contexts->refinement[params.refinementTemplate] = mContexts.refinement[params.refinementTemplate];
    }
    mSegments[inSegment.number] = std::move(stored);
}

void JBIG2Page::TextRegion(const JBIG2Segment& inSegment, JBIG2Data& ioData) {
    const JBIG2RegionInfo info = ReadRegionInfo(ioData);
    const uint16_t flags = ioData.UInt16();
    const bool huffman = flags & 1;
    TextRegionParams params;
    params.width = info.width;
    params.height = info.height;
    params.refine = (flags >> 1) & 1;
    params.strips = 1u << ((flags >> 2) & 3);
    params.corner = static_cast<JBIG2Corner>((flags >> 4) & 3);
    params.transposed = (flags >> 6) & 1;
    params.op = static_cast<JBIG2Op>((flags >> 7) & 3);
    params.defaultPixel = (flags >> 9) & 1;
    params.dsOffset = (flags >> 10) & 0x1F;
    // The field is a five-bit two's complement number: 15 stays 15, 16 becomes -16 and 31 becomes
    // -1.
    if (params.dsOffset > 15) params.dsOffset -= 32;
    params.refinementTemplate = (flags >> 15) & 1;
    uint16_t huffmanFlags = 0;
    if (huffman) huffmanFlags = ioData.UInt16();
    if (params.refine && params.refinementTemplate == 0) ReadAt(ioData, params.refinementAt, 4);
    params.instances = ioData.UInt32();
    const JBIG2SymbolList symbols = ReferredSymbols(inSegment, JBIG2SegmentType::SymbolDictionary);
    params.symbols = &symbols;
    params.symbolCodeLength = CodeLength(symbols.size());

    JBIG2Coding coding{nullptr, nullptr, mContexts, mBudget};
    MQDecoder decoder;
    JBIG2BitReader bits(ioData);
    JBIG2HuffmanTable symbolCodes;
    mContexts.Refinement(params.refinementTemplate, true);
    if (huffman) {
        UserTables tables(ReferredTables(inSegment));
        params.fs = tables.Select(huffmanFlags & 3, {6, 7});
        params.ds = tables.Select((huffmanFlags >> 2) & 3, {8, 9, 10});
        params.dt = tables.Select((huffmanFlags >> 4) & 3, {11, 12, 13});
        params.rdw = tables.Select((huffmanFlags >> 6) & 3, {14, 15});
        params.rdh = tables.Select((huffmanFlags >> 8) & 3, {14, 15});
        params.rdx = tables.Select((huffmanFlags >> 10) & 3, {14, 15});
        params.rdy = tables.Select((huffmanFlags >> 12) & 3, {14, 15});
        // This field has a single bit, so a 1 is turned into 3, the selection that stands for a
        // user table.
        params.rsize = tables.Select((huffmanFlags >> 14) & 1 ? 3 : 0, {1});
        // The symbol codes lie in the bit stream ahead of the text itself, so they must be read
        // here, with the same bit reader that then decodes the region.
        symbolCodes = ReadSymbolCodes(bits, static_cast<uint32_t>(symbols.size()));
        params.symbolCodes = &symbolCodes;
        coding.bits = &bits;
    } else {
        mContexts.ResetIntegers(params.symbolCodeLength);
        decoder.InitDecoder(ioData);
        coding.arithmetic = &decoder;
    }
    FinishRegion(inSegment, info, DecodeTextRegion(params, coding));
}

void JBIG2Page::PatternDictionary(const JBIG2Segment& inSegment, JBIG2Data& ioData) {
    JBIG2StoredSegment stored;
    stored.type = inSegment.type;
    // Patterns share the symbols field with symbol dictionaries. The stored type keeps the two
    // apart, as ReferredSymbols filters by it.
    stored.symbols = DecodePatternDictionary(ioData, mContexts, mBudget);
    mSegments[inSegment.number] = std::move(stored);
}

void JBIG2Page::HalftoneRegion(const JBIG2Segment& inSegment, JBIG2Data& ioData) {
    const JBIG2RegionInfo info = ReadRegionInfo(ioData);
    const JBIG2SymbolList patterns = ReferredSymbols(inSegment, JBIG2SegmentType::PatternDictionary);
    FinishRegion(inSegment, info, DecodeHalftoneRegion(info.width, info.height, patterns, ioData, mContexts, mBudget));
}

void JBIG2Page::GenericRegion(const JBIG2Segment& inSegment, JBIG2Data& ioData) {
    const JBIG2RegionInfo info = ReadRegionInfo(ioData);
    const uint8_t flags = ioData.Byte();
    const bool mmr = flags & 1;
    GenericRegionParams params;
    params.width = info.width;
    params.height = info.height;
    params.templateId = (flags >> 1) & 3;
    params.typicalPrediction = (flags >> 3) & 1;
    // MMR data has no adaptive pixel bytes and needs no arithmetic decoder or contexts, so it
    // branches off before all of these.
    if (mmr) {
        FinishRegion(inSegment, info, DecodeMMRRegion(info.width, info.height, ioData, mBudget));
        return;
    }
    ReadAt(ioData, params.at, params.templateId == 0 ? 8 : 2);
    MQDecoder decoder;
    decoder.InitDecoder(ioData);
    FinishRegion(inSegment, info, DecodeGenericRegion(params, decoder, mContexts.Generic(params.templateId, true), mBudget));
}

void JBIG2Page::RefinementRegion(const JBIG2Segment& inSegment, JBIG2Data& ioData) {
    const JBIG2RegionInfo info = ReadRegionInfo(ioData);
    const uint8_t flags = ioData.Byte();
    RefinementRegionParams params;
    params.width = info.width;
    params.height = info.height;
    params.templateId = flags & 1;
    params.typicalPrediction = (flags >> 1) & 1;
    if (params.templateId == 0) ReadAt(ioData, params.at, 4);
    // The reference: the referred intermediate region, or else the page where this region lies.
    std::unique_ptr<JBIG2Bitmap> reference;
    if (!inSegment.referred.empty()) {
        JBIG2StoredSegment& stored = Stored(inSegment.referred.front());
        if (!stored.region) JBIG2Fail(kJBIG2BadData);
        // The intermediate region is used up here: its bitmap is moved out and its entry erased,
        // so another refinement that names the same number is bad data. The reference stored is
        // dangling after the erase.
        reference = std::move(stored.region);
        mSegments.erase(inSegment.referred.front());
    } else {
        if (!mPage) JBIG2Fail(kJBIG2BadData);
        reference = mBudget.NewBitmap(info.width, info.height);
        // The negative offsets cut out the part of the page under the region: with x = 10 and y =
        // 20, page pixel (10, 20) lands at (0, 0). The decoder works from this separate bitmap,
        // and mPage changes only in FinishRegion.
        reference->Compose(*mPage, -int64_t{info.x}, -int64_t{info.y}, JBIG2Op::Replace);
    }
    params.reference = reference.get();
    MQDecoder decoder;
    decoder.InitDecoder(ioData);
    FinishRegion(inSegment, info,
                 DecodeRefinementRegion(params, decoder, mContexts.Refinement(params.templateId, true), mBudget));
}
