#include "ScanFilters/Depth8To16Filter.h"

Depth8To16Filter::Depth8To16Filter(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

Depth8To16Filter::~Depth8To16Filter() = default;

bool Depth8To16Filter::SetWidth(int32_t inWidth) { return mOut.Make(ClrDef(CS_Lab, 3), inWidth); }

bool Depth8To16Filter::SetOutput(const ClrDef& inDef, int32_t inWidth) { return mOut.Make(inDef, inWidth); }

int Depth8To16Filter::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, mOut->mDef.ncomp()) || !mOut.TakeCover(*inRow)) return 0;
    ScanAlClr16& theOut = *mOut.get();
    const int32_t theFirst = inRow->mFirst, theEnd = theFirst + CoveredColumns(*inRow);
    for (int c = 0; c < theOut.mDef.ncomp(); ++c) {
        const uint8_t* theSource = inRow->mPlane[c];
        uint16_t* theDest = theOut.mPlane[c];
        for (int32_t x = theFirst; x < theEnd; ++x) theDest[x] = static_cast<uint16_t>(theSource[x] * 257);
    }
    for (int32_t x = theFirst; x < theEnd; ++x) SetAlpha16(theOut, x, static_cast<uint16_t>(inRow->mData[x] << 8));
    return GetDownstream() ? GetDownstream()->PutRowClr16(&theOut) : 0;
}
