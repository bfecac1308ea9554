/*
 * Lays the operator groups end to end in one process-wide table and makes operator objects that
 * point into it. The table stores pointers to the groups' entries, not copies, so those entries
 * must outlive it. Lookups skip the empty slots.
 */
#include "pssrc/core/Operator.h"

#include <cstring>
#include <mutex>

OperatorTable& OperatorTable::table() {
    static OperatorTable kTable;
    return kTable;
}

void OperatorTable::install(std::span<const OpGroup* const> inGroups) {
    static std::once_flag kInstalled;
    std::call_once(kInstalled, [inGroups] { table().fill(inGroups); });
}

const OperatorTable& OperatorTable::instance() { return table(); }

void OperatorTable::fill(std::span<const OpGroup* const> inGroups) {
    // An operator's index follows from the order of the groups, and VM images and packed arrays store
    // indices, so the order and each group's slots never change.
    for (const OpGroup* theGroup : inGroups) {
        // A group that does not fit ends the fill, so no later group takes over its indices.
        if (mCount + theGroup->slots > kCapacity) break;
        for (int32_t i = 0; i < theGroup->count; ++i) {
            const int32_t theRow = theGroup->rows ? theGroup->rows[i] : i;
            // With 40 slots already taken, an entry whose row is 3 gets index 43.
            if (theRow >= 0 && theRow < theGroup->slots) mEntries[mCount + theRow] = &theGroup->entries[i];
        }
        mCount += theGroup->slots;
    }
}

PSObject OperatorTable::object(int32_t inIndex) const {
    const OpEntry& theEntry = *mEntries[inIndex];
    PSObject theOperator = PSObject::makeOfType(theEntry.spec ? OT_OPERATOR : OT_DIRECTOP, true);
    theOperator.mLen = static_cast<uint16_t>(inIndex);
    theOperator.mValue.ptr = const_cast<OpEntry*>(&theEntry);
    theOperator.mOffset = static_cast<uint32_t>(theEntry.inlined);
    // Only the low four bits of the sub-code fit beside the flag: 0x12 gives 0x20 plus
    // kObjDirectCall.
    if (!theEntry.spec) theOperator.mFlags = static_cast<uint8_t>((theEntry.subCode & 0xF) * 16 + kObjDirectCall);
    return theOperator;
}

int32_t OperatorTable::find(const char* inName, uint32_t inMask) const {
    // A mask of 0 accepts every filled slot, so the name alone then decides.
    for (int32_t i = 0; i < mCount; ++i) {
        if (mEntries[i] && (mEntries[i]->flags & inMask) == inMask && std::strcmp(mEntries[i]->name, inName) == 0) return i;
    }
    return -1;
}

int32_t OperatorTable::countMatching(uint32_t inMask) const {
    int32_t theCount = 0;
    for (int32_t i = 0; i < mCount; ++i) theCount += mEntries[i] && (mEntries[i]->flags & inMask) == inMask ? 1 : 0;
    return theCount;
}
