#include "pssrc/core/Operator.h"

#include <cstring>
#include <initializer_list>

OperatorTable::OperatorTable() {
    // The fixed registration order: an operator's index follows from it.
    for (const OpGroup* theGroup : {&kErrorOps, &kArrayOps, &kControlOps, &kDictOps, &kArithOps, &kMiscOps, &kStackOps,
                                    &kStringOps, &kVMOps, &kUserObjectOps, &kPageOps, &kObjectFormatOps}) {
        for (int32_t i = 0; i < theGroup->count && mCount < kCapacity; ++i) mEntries[mCount++] = &theGroup->entries[i];
    }
}

const OperatorTable& OperatorTable::instance() {
    static const OperatorTable kTable;
    return kTable;
}

PSObject OperatorTable::object(int32_t inIndex) const {
    const OpEntry& theEntry = *mEntries[inIndex];
    PSObject theOperator = PSObject::makeOfType(theEntry.spec ? OT_OPERATOR : OT_DIRECTOP, true);
    theOperator.mLen = static_cast<uint16_t>(inIndex);
    theOperator.mValue.ptr = const_cast<OpEntry*>(&theEntry);
    theOperator.mOffset = static_cast<uint32_t>(theEntry.inlined);
    if (!theEntry.spec) theOperator.mFlags = static_cast<uint8_t>((theEntry.subCode & 0xF) * 16 + kObjDirectCall);
    return theOperator;
}

int32_t OperatorTable::find(const char* inName, uint32_t inMask) const {
    for (int32_t i = 0; i < mCount; ++i) {
        if ((mEntries[i]->flags & inMask) == inMask && std::strcmp(mEntries[i]->name, inName) == 0) return i;
    }
    return -1;
}

int32_t OperatorTable::countMatching(uint32_t inMask) const {
    int32_t theCount = 0;
    for (int32_t i = 0; i < mCount; ++i) theCount += (mEntries[i]->flags & inMask) == inMask ? 1 : 0;
    return theCount;
}
