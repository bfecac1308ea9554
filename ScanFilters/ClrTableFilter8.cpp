#include "ScanFilters/ClrTableFilter8.h"

#include "Utilities/Errors/Assertions.h"

#include <cstring>
#include <new>

ClrTableFilter8::ClrTableFilter8(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

ClrTableFilter8::~ClrTableFilter8() = default;

bool ClrTableFilter8::SetOutput(const ClrDef& inDef, int32_t inWidth) { return mOut.Make(inDef, inWidth); }

void ClrTableFilter8::SetTable(int32_t inChannel, const uint8_t* inTable) {
    if (inChannel < 0 || inChannel >= kTables || !inTable) {
        ReportAssertion(__FILE_NAME__, __LINE__, "chan < 8 && inTable");
        return;
    }
    std::unique_ptr<uint8_t[]>& theTable = mClrTbl[size_t(inChannel)];
    theTable.reset(new (std::nothrow) uint8_t[256]);
    if (!theTable) {
        ReportAssertion(__FILE_NAME__, __LINE__, "mClrTbl[chan]");
        return;
    }
    std::memcpy(theTable.get(), inTable, 256);
}

void ClrTableFilter8::InitIdentity(int32_t inWidth) {
    SetOutput(ClrDef(CS_DeviceRGB), inWidth);
    uint8_t theIdentity[256];
    for (int i = 0; i < 256; ++i) theIdentity[i] = static_cast<uint8_t>(i);
    for (int32_t theChannel = 0; theChannel < 3; ++theChannel) SetTable(theChannel, theIdentity);
}

int ClrTableFilter8::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, 1) || !mOut.TakeCover(*inRow)) return 0;
    ScanAlClr8& theOut = *mOut.get();
    const int theCount = theOut.mDef.ncomp();
    for (int c = 0; c < theCount; ++c)
        if (c >= kTables || !mClrTbl[size_t(c)]) {
            ReportAssertion(__FILE_NAME__, __LINE__, "mClrTbl[chan]");
            return 0;
        }
    const int32_t theFirst = inRow->mFirst, theColumns = CoveredColumns(*inRow);
    const uint8_t* theIndex = inRow->mPlane[0] + theFirst;
    for (int c = 0; c < theCount; ++c) {
        const uint8_t* theTable = mClrTbl[size_t(c)].get();
        uint8_t* theDest = theOut.mPlane[c] + theFirst;
        for (int32_t x = 0; x < theColumns; ++x) theDest[x] = theTable[theIndex[x]];
    }
    if (theColumns > 0) std::memcpy(theOut.mData + theFirst, inRow->mData + theFirst, size_t(theColumns));
    return GetDownstream() ? GetDownstream()->PutRowClr8(&theOut) : 0;
}
