#include "ScanFilters/Depth16To8Filter.h"

Depth16To8Filter::Depth16To8Filter(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

Depth16To8Filter::~Depth16To8Filter() = default;

bool Depth16To8Filter::SetOutput(const ClrDef& inDef, int32_t inWidth) { return mOut.Make(inDef, inWidth); }

int Depth16To8Filter::PutRowClr16(ScanAlClr16* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, mOut->mDef.ncomp()) || !mOut.TakeCover(*inRow)) return 0;
    ScanAlClr8& theOut = *mOut.get();
    const int32_t theFirst = inRow->mFirst, theEnd = theFirst + CoveredColumns(*inRow);
    for (int c = 0; c < theOut.mDef.ncomp(); ++c) {
        const uint16_t* theSource = inRow->mPlane[c];
        uint8_t* theDest = theOut.mPlane[c];
        for (int32_t x = theFirst; x < theEnd; ++x) theDest[x] = static_cast<uint8_t>((theSource[x] * 255u + 65025u) >> 16);
    }
    for (int32_t x = theFirst; x < theEnd; ++x) theOut.mData[x] = static_cast<uint8_t>(inRow->mAlpha2[x] >> 8);
    return GetDownstream() ? GetDownstream()->PutRowClr8(&theOut) : 0;
}
