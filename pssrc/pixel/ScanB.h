// The base of every scan-line row: a y position, the covered column range and the width held.
//
// Rows are exported value types with one layout in both libraries (no virtual operations, so each
// begins with its first field); the graphics library builds them by setting their fields. A row's
// pixels live in one block, alpha plane(s) first, then the component planes. The block either comes
// from the row itself (manageMem, or init with RowAlloc::Yes), which sets kOwnsMem and frees it on
// destruction, or from the caller (distmem, distmemclr), who keeps it alive and frees it; a row that
// is handed caller memory for all its planes gives an owned block back first.
// A copied row shares or drops the source's planes but never its ownership; a moved row takes it.
// Fill operations work on first..last of the row the operation names and do not check plane pointers:
// the caller gives memory for the definition's count first. A row is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"

// Whether init allocates the row's block.
enum class RowAlloc { No, Yes };

class QPS_EXPORT ScanB {
public:
    static constexpr int32_t kOwnsMem = 1;  // flags: the row owns its block

    int32_t mY;
    int32_t mFirst;  // first covered column
    int32_t mLast;   // last covered column, -1 when nothing is covered
    int32_t mWidth;  // columns held
    int32_t mFlags;

    // y 0, covering columns 0..width - 1; a negative width counts as 0.
    explicit ScanB(int inWidth = 0);
    // Copies y, first, last, width and flags, without the ownership bit.
    ScanB(const ScanB& inSource);
    // Copies y, first, last, width and flags; this row's ownership bit is kept.
    ScanB& operator=(const ScanB& inSource);

    bool ownsMem() const { return (mFlags & kOwnsMem) != 0; }
    // y, first, last and width taken from inSource; flags kept.
    void takecover(const ScanB* inSource);
    void setcover(int inFirst, int inLast, int inY);
    // Rows compare by width only.
    bool operator==(const ScanB& inOther) const { return mWidth == inOther.mWidth; }
    bool operator!=(const ScanB& inOther) const { return mWidth != inOther.mWidth; }

protected:
    // The width as a count of columns: 0 for a negative width.
    size_t columns() const { return mWidth > 0 ? static_cast<size_t>(mWidth) : 0; }
    // A negative width counts as 0.
    void setWidth(int inWidth) { mWidth = inWidth > 0 ? inWidth : 0; }
    void copyCover(const ScanB& inSource);

    // The block bookkeeping every row type shares; inBase is the row's block (its basemem()).
    // Frees the block when the row owns it; the row then owns nothing.
    void releaseBlock(uint8_t* inBase);
    // Before the row takes the block at inNewBase: frees its own block unless it is the same one.
    void releaseBlockUnless(uint8_t* inBase, const uint8_t* inNewBase) {
        if (inNewBase != inBase) releaseBlock(inBase);
    }
    // Move construction: the row takes inSource's flags with its ownership, which inSource gives up.
    void takeOwnership(ScanB& inSource) {
        mFlags = inSource.mFlags;
        inSource.mFlags &= ~kOwnsMem;
    }
    // Move assignment of any row type: inSource copy-assigned (planes borrowed), then its ownership moved.
    template <class Row>
    static Row& moveAssign(Row& ioRow, Row& inSource) {
        if (&ioRow == &inSource) return ioRow;
        const int32_t theOwned = inSource.mFlags & kOwnsMem;
        inSource.mFlags &= ~kOwnsMem;
        ioRow = static_cast<const Row&>(inSource);
        ioRow.mFlags |= theOwned;
        return ioRow;
    }
};
