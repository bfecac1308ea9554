/*
 * Narrows the covered columns of a 16-bit row into a reused 8-bit row and hands that downstream;
 * without an output row or a downstream stage it answers Stop.
 */
#include "ScanFilters/Depth16To8Filter.h"

Depth16To8Filter::Depth16To8Filter(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

Depth16To8Filter::~Depth16To8Filter() = default;

bool Depth16To8Filter::SetOutput(const ClrDef& inDef, int32_t inWidth) { return mOut.Make(inDef, inWidth); }

RowFlow Depth16To8Filter::PutRowClr16(ScanAlClr16* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, mOut->mDef.ncomp()) || !mOut.TakeCover(*inRow)) return RowFlow::Stop;
    // The added 65025 makes 65535 give 255 and 257 give 1, so components widened by v x 257 return
    // to their exact 8-bit value.
    ConvertCovered(
        *inRow, *mOut.get(), [](uint16_t v) { return static_cast<uint8_t>((v * 255u + 65025u) >> 16); },
        [](ScanAlClr8& ioOut, const ScanAlClr16& inIn, int32_t x) { ioOut.mData[x] = Alpha8(inIn.mAlpha2[x]); });
    return GetDownstream() ? GetDownstream()->PutRowClr8(mOut.get()) : RowFlow::Stop;
}
