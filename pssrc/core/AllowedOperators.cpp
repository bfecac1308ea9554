/*
 * Turns a list of names into a set of operator entries: the constructor walks the installed table,
 * skips indexes it does not have, and sorts the matches by address, the order that contains needs
 * for its binary search.
 */
#include "pssrc/core/AllowedOperators.h"

#include <cstring>

AllowedOperators::AllowedOperators(std::span<const char* const> inNames) {
    const OperatorTable& theTable = OperatorTable::instance();
    for (int32_t i = 0; i < theTable.size(); ++i) {
        if (!theTable.has(i)) continue;
        const OpEntry& theEntry = theTable[i];
        if (std::any_of(inNames.begin(), inNames.end(), [&](const char* inName) { return std::strcmp(inName, theEntry.name) == 0; }))
            mEntries.push_back(&theEntry);
    }
    std::sort(mEntries.begin(), mEntries.end());
}
