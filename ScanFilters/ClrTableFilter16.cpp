#include "ScanFilters/ClrTableFilter16.h"

#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <cstring>
#include <new>

ClrTableFilter16::ClrTableFilter16(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

ClrTableFilter16::~ClrTableFilter16() = default;

bool ClrTableFilter16::SetOutput(const ClrDef& inDef, int32_t inWidth) { return mOut.Make(inDef, inWidth); }

bool ClrTableFilter16::SetTable(int32_t inChannel, const uint16_t* inTable, TableUse inUse, int32_t inEntries) {
    if (inChannel < 0 || inChannel >= kTables || !inTable || inEntries < 1 || inEntries > kEntries) {
        ReportAssertion(__FILE_NAME__, __LINE__, "chan < 8 && inTable");
        return false;
    }
    Table& theTable = mTables[size_t(inChannel)];
    theTable = Table();  // a copy being replaced is freed; a borrowed table is only forgotten
    if (inUse == TableUse::Borrow) {
        theTable.mEntries = inTable;
    } else {
        theTable.mCopy.reset(new (std::nothrow) uint16_t[size_t(inEntries)]);
        if (!theTable.mCopy) return false;
        std::memcpy(theTable.mCopy.get(), inTable, size_t(inEntries) * sizeof(uint16_t));
        theTable.mEntries = theTable.mCopy.get();
    }
    theTable.mCount = inEntries;
    return true;
}

bool ClrTableFilter16::TablesReady(int inCount) const {
    for (int c = 0; c < inCount; ++c)
        if (c >= kTables || !mTables[size_t(c)].mEntries) {
            ReportAssertion(__FILE_NAME__, __LINE__, "mClrTbl[chan]");
            return false;
        }
    return true;
}

template <typename Sample>
void ClrTableFilter16::Expand(const Sample* inIndex, int32_t inFirst, int32_t inColumns) {
    ScanAlClr16& theOut = *mOut.get();
    for (int c = 0; c < theOut.mDef.ncomp(); ++c) {
        const Table& theTable = mTables[size_t(c)];
        const int32_t theLast = theTable.mCount - 1;
        uint16_t* theDest = theOut.mPlane[c] + inFirst;
        for (int32_t x = 0; x < inColumns; ++x) theDest[x] = theTable.mEntries[std::min<int32_t>(inIndex[x], theLast)];
    }
}

int ClrTableFilter16::PutRowClr16(ScanAlClr16* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, 1) || !TablesReady(mOut->mDef.ncomp()) || !mOut.TakeCover(*inRow)) return 0;
    const int32_t theFirst = inRow->mFirst, theColumns = CoveredColumns(*inRow);
    Expand(inRow->mPlane[0] + theFirst, theFirst, theColumns);
    for (int32_t x = theFirst; x < theFirst + theColumns; ++x) SetAlpha16(*mOut.get(), x, inRow->mAlpha2[x]);
    return GetDownstream() ? GetDownstream()->PutRowClr16(mOut.get()) : 0;
}

int ClrTableFilter16::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !mOut || !HasPlanes(*inRow, 1) || !TablesReady(mOut->mDef.ncomp()) || !mOut.TakeCover(*inRow)) return 0;
    const int32_t theFirst = inRow->mFirst, theColumns = CoveredColumns(*inRow);
    Expand(inRow->mPlane[0] + theFirst, theFirst, theColumns);
    for (int32_t x = theFirst; x < theFirst + theColumns; ++x)
        SetAlpha16(*mOut.get(), x, static_cast<uint16_t>(inRow->mData[x] << 8));
    return GetDownstream() ? GetDownstream()->PutRowClr16(mOut.get()) : 0;
}
