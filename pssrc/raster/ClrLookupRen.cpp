/*
 * Expands index samples into colour through one table per output component, in both directions of
 * the chain. A painted row is expanded into a private row and pushed to the next stage, while a
 * fetched row is pulled from the next stage and rewritten in place. Both paths read the tables
 * that setTable copied in, so the tables have to be set before the first row passes.
 */
#include "pssrc/raster/ClrLookupRen.h"

#include <algorithm>
#include <cstring>

#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/BitSpans.h"

ClrLookupRen::ClrLookupRen(const ClrDef& inOutput, RenProc* inNext) : RenProc(inNext), mDef(inOutput) {
    // The row starts with no storage and an empty cover; rendercolor lays it over scratch memory
    // once a width is known.
    mRow.init(mDef, 0, RowAlloc::No);
    mRow.setcover(0, -1, 0);
}

ClrLookupRen::~ClrLookupRen() {
    for (uint8_t*& theTable : mTables) MemoryPool::freeMem(theTable);
    // The planes lie in scratch memory the row does not own, so the pointer is dropped before the
    // row is destroyed.
    mRow.mData = nullptr;
}

void ClrLookupRen::setTable(int inIndex, const uint8_t* inEntries) {
    if (inIndex < 0 || inIndex >= kTables || !inEntries) return;
    if (!mTables[inIndex]) mTables[inIndex] = MemoryPool::allocMem(kEntries, nullptr);
    std::memcpy(mTables[inIndex], inEntries, kEntries);
}

void ClrLookupRen::getInfo(BufferInfo* outInfo) {
    RenProc::getInfo(outInfo);
    outInfo->clrdef = mDef;
}

void ClrLookupRen::rendercolor(const ScanAlClr8* inRow) {
    if (!next) return;
    BufferInfo theInfo;
    next->getInfo(&theInfo);
    // The row may reach past the next stage's width, and the copies below run to mLast: a width of
    // 100 with mLast 119 needs 120 columns.
    const int theWidth = std::max(theInfo.width, inRow->mLast + 1);
    if (mRow.mWidth < theWidth || !mRow.mData) {
        mRow.mData = nullptr;
        mRow.init(mDef, theWidth, RowAlloc::No);
        mRow.distmem(scratch(mRow.reqbytes()));
    }
    const int x0 = std::max(inRow->mFirst, 0), x1 = inRow->mLast;
    mRow.setcover(x0, x1, inRow->mY);
    if (x1 < x0) return;
    std::memcpy(mRow.mData + x0, inRow->mData + x0, size_t(x1 - x0 + 1));
    const uint8_t* theIndices = inRow->mPlane[0];
    for (int c = 0; c < std::min(mDef.ncomp(), kTables); ++c) {
        const uint8_t* theTable = mTables[c];
        uint8_t* theOut = mRow.mPlane[c];
        // A component without a table is painted as 0, since the scratch row may still hold an
        // earlier row's values.
        if (!theTable) {
            std::memset(theOut + x0, 0, size_t(x1 - x0 + 1));
            continue;
        }
        for (int x = x0; x <= x1; ++x) theOut[x] = theTable[theIndices[x]];
    }
    next->rendercolor(&mRow);
}

int ClrLookupRen::getclr8(ScanAlClr8* ioRow) {
    if (!next) return 0;
    BufferInfo theInfo;
    next->getInfo(&theInfo);
    const int theCount = std::min(mDef.ncomp(), kTables);
    if (theInfo.bits == 1) {
        const ScanAlClrBW* theBits = next->getbw(ioRow->mY);
        if (!theBits || !theBits->mPlane[0]) return 0;
        const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, ioRow->mWidth - 1, theInfo.width - 1});
        for (int x = x0; x <= x1; ++x) {
            const int theIndex = bitAt(theBits->mPlane[0], x) ? 1 : 0;
            ioRow->mData[x] = 128;
            for (int c = 0; c < theCount; ++c) {
                if (ioRow->mPlane[c]) ioRow->mPlane[c][x] = mTables[c] ? mTables[c][theIndex] : 0;
            }
        }
        ioRow->mDef = mDef;
        return 1;
    }
    if (!next->getclr8(ioRow)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = ioRow->mLast;
    // Plane 0 holds the indices: the other components are looked up from it before it is replaced.
    for (int c = theCount - 1; c >= 0; --c) {
        if (!mTables[c] || !ioRow->mPlane[c]) continue;
        for (int x = x0; x <= x1; ++x) ioRow->mPlane[c][x] = mTables[c][ioRow->mPlane[0][x]];
    }
    ioRow->mDef = mDef;
    return 1;
}
