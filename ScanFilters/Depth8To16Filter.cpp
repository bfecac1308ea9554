/*
 * Widens the covered columns of an 8-bit row into a reused 16-bit row and passes it downstream,
 * once SetWidth or SetOutput has made that row.
 */
#include "ScanFilters/Depth8To16Filter.h"

Depth8To16Filter::Depth8To16Filter(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

Depth8To16Filter::~Depth8To16Filter() = default;

bool Depth8To16Filter::SetWidth(int32_t inWidth) { return mOut.Make(ClrDef(CS_Lab, 3), inWidth); }

bool Depth8To16Filter::SetOutput(const ClrDef& inDef, int32_t inWidth) { return mOut.Make(inDef, inWidth); }

RowFlow Depth8To16Filter::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, mOut->mDef.ncomp()) || !mOut.TakeCover(*inRow)) return RowFlow::Stop;
    // Multiplying by 257 repeats the byte, 0x12 to 0x1212, so 255 reaches 65535; a shift would
    // stop at 0xFF00. Alpha is shifted instead, because its full value 128 must become 0x8000.
    ConvertCovered(
        *inRow, *mOut.get(), [](uint8_t v) { return static_cast<uint16_t>(v * 257); },
        [](ScanAlClr16& ioOut, const ScanAlClr8& inIn, int32_t x) { SetAlpha16(ioOut, x, static_cast<uint16_t>(inIn.mData[x] << 8)); });
    return GetDownstream() ? GetDownstream()->PutRowClr16(mOut.get()) : RowFlow::Stop;
}
