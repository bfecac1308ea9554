/*
 * Maps the first plane of an 8-bit row through one table per output component, copies the alpha
 * and passes its single, reused output row downstream. An output row and its tables must be set
 * first, separately or together through InitIdentity.
 */
#include "ScanFilters/ClrTableFilter8.h"

#include <cstring>

ClrTableFilter8::ClrTableFilter8(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

ClrTableFilter8::~ClrTableFilter8() = default;

bool ClrTableFilter8::SetOutput(const ClrDef& inDef, int32_t inWidth) { return mOut.Make(inDef, inWidth); }

void ClrTableFilter8::InitIdentity(int32_t inWidth) {
    SetOutput(ClrDef(CS_DeviceRGB), inWidth);
    uint8_t theIdentity[256];
    for (int i = 0; i < 256; ++i) theIdentity[i] = static_cast<uint8_t>(i);
    // The local array may go out of scope because SetTable copies it. A sample of 90 then comes
    // out as 90, 90, 90.
    for (int32_t theChannel = 0; theChannel < 3; ++theChannel) SetTable(theChannel, theIdentity);
}

RowFlow ClrTableFilter8::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, 1) || !mTables.Ready(mOut->mDef.ncomp()) || !mOut.TakeCover(*inRow)) return RowFlow::Stop;
    ScanAlClr8& theOut = *mOut.get();
    const int32_t theFirst = inRow->mFirst, theColumns = CoveredColumns(*inRow);
    mTables.Expand(inRow->mPlane[0], theOut.mPlane, theOut.mDef.ncomp(), theFirst, theColumns);
    if (theColumns > 0) std::memcpy(theOut.mData + theFirst, inRow->mData + theFirst, size_t(theColumns));
    return GetDownstream() ? GetDownstream()->PutRowClr8(&theOut) : RowFlow::Stop;
}
