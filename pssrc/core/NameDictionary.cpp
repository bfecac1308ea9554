/*
 * Interns texts so that equal names share one record, and fills a context's predefined name
 * objects from the same dictionary, so a predefined name and the same text met later resolve to
 * one record.
 */
#include "pssrc/core/NameDictionary.h"

#include "pssrc/core/SystemNames.h"

NameRec* NameDictionary::intern(const char* inText, int32_t inLength, TextStorage inStorage, int16_t inIndex) {
    bool theCreated = false;
    auto* theRecord = static_cast<NameRec*>(mTable.lookupOrInsert(inText, inLength, inStorage, theCreated));
    // A record found rather than made keeps its value, cache and index, so the first call for a
    // text decides its index.
    if (theCreated) {
        theRecord->mValue = PSObject();
        theRecord->mCached = PSObject();
        theRecord->mIndex = inIndex;
    }
    return theRecord;
}

void NameTable::fill(NameDictionary& ioNames) {
    for (int i = 0; i < kSystemNameCount; ++i) {
        const char* theText = kSystemNameTexts[i];
        mNames[i] = theText ? PSObject::fromName(ioNames.intern(theText, -1, TextStorage::Static,
                                                                static_cast<int16_t>(i)), false)
                            : PSObject();
    }
}
