#include "SharedCodecs/fax/FaxDecoder.h"

#include <cstring>

#include "SharedCodecs/fax/FaxCodes.h"

FaxDecoder::FaxDecoder(const uint8_t* inData, size_t inSize, uint32_t inColumns)
    : mData(inData), mSize(inSize), mColumns(inColumns) {
    mReference = {inColumns, inColumns};
}

uint32_t FaxDecoder::Peek(int inBits) const {
    uint32_t value = 0;
    size_t byte = mBitPos >> 3;
    const int skip = static_cast<int>(mBitPos & 7);
    // Enough bytes for inBits (at most 24) after the skipped bits; bytes past the end read as 0.
    for (int i = 0; i < 4; ++i, ++byte) value = (value << 8) | (byte < mSize ? mData[byte] : 0);
    return (value << skip) >> (32 - inBits);
}

bool FaxDecoder::Consume(int inBits) {
    mBitPos += static_cast<size_t>(inBits);
    return mBitPos <= mSize * 8;
}

int64_t FaxDecoder::ReadRun(int inColour) {
    const FaxCode* table = inColour ? FaxBlackCodes() : FaxWhiteCodes();
    int64_t run = 0;
    for (;;) {
        const FaxCode code = table[Peek(kFaxLookupBits)];
        if (code.length == 0 || !Consume(code.length)) return -1;
        run += code.value;
        if (code.value < 64) return run;
        if (run > mColumns) return -1;
    }
}

void FaxDecoder::SkipEndOfBlock() {
    if (Peek(24) == 0x001001) Consume(24);
}

FaxDecoder::RowResult FaxDecoder::DecodeRow(uint8_t* outRow) {
    if (mColumns > 0) std::memset(outRow, 0, (mColumns + 7) / 8);  // a zero-width row may have no memory
    if (mBitPos >= mSize * 8) return RowResult::End;
    mCurrent.clear();
    // A new changing element at inPos; two at the same place cancel.
    auto change = [this](int64_t inPos) {
        const uint32_t pos = static_cast<uint32_t>(inPos);
        if (!mCurrent.empty() && mCurrent.back() == pos) mCurrent.pop_back();
        else mCurrent.push_back(pos);
    };
    int64_t a0 = -1;
    int colour = 0;
    size_t refIndex = 0;
    RowResult result = RowResult::Row;
    while (a0 < mColumns) {
        // b1: the first changing element of the reference row right of a0 with the other colour
        // (elements at even indexes turn black).
        while (refIndex > 0 && mReference[refIndex - 1] > a0) --refIndex;
        while (mReference[refIndex] <= a0 || (refIndex & 1) != static_cast<size_t>(colour)) {
            if (refIndex + 1 >= mReference.size()) break;
            ++refIndex;
        }
        const int64_t b1 = mReference[refIndex];
        const int64_t b2 = refIndex + 1 < mReference.size() ? mReference[refIndex + 1] : mColumns;
        if (mBitPos >= mSize * 8) { result = RowResult::End; break; }
        const FaxCode mode = FaxModeCodes()[Peek(kFaxLookupBits)];
        if (mode.length == 0 || mode.value == kFaxExtension) { result = RowResult::Error; break; }
        if (mode.value == kFaxEOL) { result = RowResult::End; break; }
        if (!Consume(mode.length)) { result = RowResult::End; break; }
        if (mode.value == kFaxPass) {
            a0 = b2;
        } else if (mode.value == kFaxHorizontal) {
            const int64_t start = a0 < 0 ? 0 : a0;
            const int64_t run1 = ReadRun(colour);
            const int64_t run2 = run1 < 0 ? -1 : ReadRun(1 - colour);
            if (run2 < 0 || start + run1 + run2 > mColumns) { result = RowResult::Error; break; }
            change(start + run1);
            change(start + run1 + run2);
            a0 = start + run1 + run2;
        } else {
            static constexpr int kOffsets[] = {0, 1, 2, 3, -1, -2, -3};
            const int64_t a1 = b1 + kOffsets[mode.value - kFaxV0];
            if (a1 < 0 || a1 > mColumns || a1 < a0) { result = RowResult::Error; break; }
            change(a1);
            a0 = a1;
            colour = 1 - colour;
        }
    }
    // Pixels between pairs of changing elements are black.
    for (size_t i = 0; i < mCurrent.size(); i += 2) {
        const uint32_t from = mCurrent[i];
        const uint32_t to = i + 1 < mCurrent.size() ? mCurrent[i + 1] : mColumns;
        for (uint32_t x = from; x < to && x < mColumns; ++x) outRow[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    if (result != RowResult::Row) return result;
    mReference.swap(mCurrent);
    mReference.push_back(mColumns);
    mReference.push_back(mColumns);
    return RowResult::Row;
}
