/*
 * Re-encodes Lab rows of either depth into one shared 16-bit output row, which goes on through the
 * 16-bit entry point in both cases. SetWidth must have made that row, or both row methods stop the
 * chain.
 */
#include "ScanFilters/LabWidenFilter.h"

LabWidenFilter::LabWidenFilter(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

LabWidenFilter::~LabWidenFilter() = default;

bool LabWidenFilter::SetWidth(int32_t inWidth) { return mOut.Make(ClrDef(CS_Lab, 3), inWidth); }

RowFlow LabWidenFilter::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, 3) || !mOut.TakeCover(*inRow)) return RowFlow::Stop;
    ScanAlClr16& theOut = *mOut.get();
    const int32_t theFirst = inRow->mFirst, theEnd = theFirst + CoveredColumns(*inRow);
    for (int32_t x = theFirst; x < theEnd; ++x) {
        theOut.mPlane[0][x] = static_cast<uint16_t>(inRow->mPlane[0][x] << 8);
        // The cast wraps the sum, which puts the signed bytes in ascending order: 0x80 (-128)
        // gives 65663, stored as 127; 0 gives 0x7FFF and 0x7F gives 0xFF7E.
        theOut.mPlane[1][x] = static_cast<uint16_t>(inRow->mPlane[1][x] * 257 + 0x7FFF);
        theOut.mPlane[2][x] = static_cast<uint16_t>(inRow->mPlane[2][x] * 257 + 0x7FFF);
        SetAlpha16(theOut, x, static_cast<uint16_t>(inRow->mData[x] << 8));
    }
    return GetDownstream() ? GetDownstream()->PutRowClr16(&theOut) : RowFlow::Stop;
}

RowFlow LabWidenFilter::PutRowClr16(ScanAlClr16* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, 3) || !mOut.TakeCover(*inRow)) return RowFlow::Stop;
    ScanAlClr16& theOut = *mOut.get();
    const int32_t theFirst = inRow->mFirst, theEnd = theFirst + CoveredColumns(*inRow);
    for (int32_t x = theFirst; x < theEnd; ++x) {
        // The largest product plus the rounding term, 4278157567, still fits in 32 unsigned bits;
        // 65535 becomes 0xFF00.
        theOut.mPlane[0][x] = static_cast<uint16_t>((uint32_t(inRow->mPlane[0][x]) * 65280 + 32767) / 65535);
        // Flipping the top bit adds 0x8000 modulo 65536: -128 (0x8000) becomes 0, and 0 becomes
        // 0x8000.
        theOut.mPlane[1][x] = static_cast<uint16_t>(inRow->mPlane[1][x] ^ 0x8000);
        theOut.mPlane[2][x] = static_cast<uint16_t>(inRow->mPlane[2][x] ^ 0x8000);
        SetAlpha16(theOut, x, inRow->mAlpha2[x]);
    }
    return GetDownstream() ? GetDownstream()->PutRowClr16(&theOut) : RowFlow::Stop;
}
