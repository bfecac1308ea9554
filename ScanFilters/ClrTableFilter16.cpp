/*
 * Looks up each sample of a row's first plane in one table per output component and sends the
 * resulting 16-bit row downstream. SetOutput and a table for every output component must come
 * before the first row, or the row handlers answer Stop. One output row is refilled for each input
 * row, so its contents last only until the next.
 */
#include "ScanFilters/ClrTableFilter16.h"

ClrTableFilter16::ClrTableFilter16(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

ClrTableFilter16::~ClrTableFilter16() = default;

bool ClrTableFilter16::SetOutput(const ClrDef& inDef, int32_t inWidth) { return mOut.Make(inDef, inWidth); }

RowFlow ClrTableFilter16::PutRowClr16(ScanAlClr16* inRow) {
    // TakeCover stands last because it changes the output row; a row refused earlier leaves it
    // alone.
    if (!inRow || !mOut || !HasPlanes(*inRow, 1) || !mTables.Ready(mOut->mDef.ncomp()) || !mOut.TakeCover(*inRow)) return RowFlow::Stop;
    const int32_t theFirst = inRow->mFirst, theColumns = CoveredColumns(*inRow);
    mTables.Expand(inRow->mPlane[0], mOut->mPlane, mOut->mDef.ncomp(), theFirst, theColumns);
    for (int32_t x = theFirst; x < theFirst + theColumns; ++x) SetAlpha16(*mOut.get(), x, inRow->mAlpha2[x]);
    return GetDownstream() ? GetDownstream()->PutRowClr16(mOut.get()) : RowFlow::Stop;
}

RowFlow ClrTableFilter16::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, 1) || !mTables.Ready(mOut->mDef.ncomp()) || !mOut.TakeCover(*inRow)) return RowFlow::Stop;
    const int32_t theFirst = inRow->mFirst, theColumns = CoveredColumns(*inRow);
    mTables.Expand(inRow->mPlane[0], mOut->mPlane, mOut->mDef.ncomp(), theFirst, theColumns);
    // Full 8-bit alpha, 128, becomes 0x8000, full alpha in 16-bit rows.
    for (int32_t x = theFirst; x < theFirst + theColumns; ++x)
        SetAlpha16(*mOut.get(), x, static_cast<uint16_t>(inRow->mData[x] << 8));
    return GetDownstream() ? GetDownstream()->PutRowClr16(mOut.get()) : RowFlow::Stop;
}
