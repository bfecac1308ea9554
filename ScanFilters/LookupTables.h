// The per-channel lookup tables of the colour-table filters: up to eight tables of 8-bit or 16-bit
// entries, each copied (owned here) or borrowed from the caller (which must outlive the filter), and the
// expansion of one plane of indices into one output plane per table.
#pragma once

#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

enum class TableUse { Copy, Borrow };

template <typename Entry>
class LookupTables {
public:
    static constexpr int kTables = 8;

    // A channel's table (channel 0..7) of inEntries entries (1..inMaxEntries). The table being replaced
    // is freed only when it was a copy. A bad channel or table, or a copy that cannot be made, reports an
    // assertion, leaves the channel without a table and answers false.
    bool Set(int32_t inChannel, const Entry* inTable, TableUse inUse, int32_t inEntries, int32_t inMaxEntries) {
        if (inChannel < 0 || inChannel >= kTables || !inTable || inEntries < 1 || inEntries > inMaxEntries) {
            ReportAssertion(__FILE_NAME__, __LINE__, "chan < 8 && inTable");
            return false;
        }
        Table& theTable = mTables[size_t(inChannel)];
        theTable = Table();
        if (inUse == TableUse::Borrow) {
            theTable.mEntries = inTable;
        } else {
            theTable.mCopy.reset(new (std::nothrow) Entry[size_t(inEntries)]);
            if (!theTable.mCopy) {
                ReportAssertion(__FILE_NAME__, __LINE__, "mClrTbl[chan]");
                return false;
            }
            std::memcpy(theTable.mCopy.get(), inTable, size_t(inEntries) * sizeof(Entry));
            theTable.mEntries = theTable.mCopy.get();
        }
        theTable.mCount = inEntries;
        return true;
    }

    // Channels 0..inCount - 1 all have a table (an assertion when not).
    bool Ready(int inCount) const {
        for (int c = 0; c < inCount; ++c)
            if (c >= kTables || !mTables[size_t(c)].mEntries) {
                ReportAssertion(__FILE_NAME__, __LINE__, "mClrTbl[chan]");
                return false;
            }
        return true;
    }

    // outPlanes[c][x] = table c [inIndex[x]] for x in first..first + columns - 1 and c below inCount;
    // an index beyond a table's last entry reads its last entry.
    template <typename Sample>
    void Expand(const Sample* inIndex, Entry* const* outPlanes, int inCount, int32_t inFirst, int32_t inColumns) const {
        for (int c = 0; c < inCount; ++c) {
            const Table& theTable = mTables[size_t(c)];
            const int32_t theLast = theTable.mCount - 1;
            Entry* theDest = outPlanes[c] + inFirst;
            for (int32_t x = 0; x < inColumns; ++x)
                theDest[x] = theTable.mEntries[std::min<int32_t>(inIndex[inFirst + x], theLast)];
        }
    }

private:
    struct Table {
        const Entry* mEntries = nullptr;  // the table in use, owned by mCopy or borrowed
        int32_t mCount = 0;
        std::unique_ptr<Entry[]> mCopy;
    };

    std::array<Table, kTables> mTables;
};
