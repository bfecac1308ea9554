/*
 * Gives filter tests rows that own their samples and a last stage that keeps what it receives.
 * Row8 and Row16 lay a row's planes over a vector; the sink copies each row's cover and samples,
 * so results outlive the row, and answers with mAnswer.
 */
#include "tests/ScanFilters/FilterTestSupport.h"

#include <algorithm>

namespace filtertest {

Row8::Row8(const ClrDef& inDef, int32_t inWidth)
    : row(inDef, inWidth), block(size_t(inWidth) * size_t(inDef.ncomp() + 1)) {
    row.init(0, 0, inWidth - 1);
    row.distmem(block.data());
}

// Fills from the first column; inValues must not be longer than the row's width.
void Row8::Set(int inPlane, std::vector<uint8_t> inValues) {
    std::copy(inValues.begin(), inValues.end(), inPlane < 0 ? row.mData : row.mPlane[inPlane]);
}

Row16::Row16(const ClrDef& inDef, int32_t inWidth)
    : row(inDef, inWidth), block(size_t(inWidth) * size_t(inDef.ncomp() + 3)) {
    row.distmem(reinterpret_cast<uint8_t*>(block.data()));
}

void Row16::Set(int inPlane, std::vector<uint16_t> inValues) {
    std::copy(inValues.begin(), inValues.end(), inPlane < 0 ? row.mAlpha2 : row.mPlane[inPlane]);
}

namespace {

template <typename Row, typename Alpha>
Received Record(const Row& inRow, const Alpha* inAlpha) {
    Received r{inRow.mY, inRow.mFirst, inRow.mLast, inRow.mWidth, inRow.mDef, {}, {}};
    // Clips the cover to the row: with first -2, last 9 and width 8, columns 0 to 7 are copied. An
    // empty cover is recorded without samples.
    const int32_t theFirst = std::max(inRow.mFirst, 0), theEnd = std::min(inRow.mLast + 1, inRow.mWidth);
    if (theEnd <= theFirst) return r;
    r.alpha.assign(inAlpha + theFirst, inAlpha + theEnd);
    for (int c = 0; c < inRow.mDef.ncomp(); ++c)
        r.planes.emplace_back(inRow.mPlane[c] + theFirst, inRow.mPlane[c] + theEnd);
    return r;
}

}  // namespace

RowFlow RecordingSink::PutRowClr8(ScanAlClr8* inRow) {
    mRows8.push_back(Record(*inRow, inRow->mData));
    return mAnswer;
}

RowFlow RecordingSink::PutRowClr16(ScanAlClr16* inRow) {
    mRows16.push_back(Record(*inRow, inRow->mAlpha2));
    return mAnswer;
}

}  // namespace filtertest
