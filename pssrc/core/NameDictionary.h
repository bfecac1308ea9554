// Names: the records that name objects point at, and the context's dictionary of them.
#pragma once

#include <cstdint>

#include "pssrc/core/PSObject.h"
#include "pssrc/core/StrHashTable.h"
#include "pssrc/core/SystemNames.h"

// One interned text. Name objects point at it, so equal names are the same record.
struct NameRec : StrHashEntry {
    PSObject mValue;   // a value slot for the name's users (null when created)
    PSObject mCached;  // the execution loop's lookup cache (null when nothing is cached)
    int16_t mIndex;    // system name index; kName_FromCText or kName_FromString for other names
};

// The context's name dictionary: owns its records (and copied texts) for the context's life; charges
// them to the context's MemoryAccount. One per context, one thread at a time.
class QPS_EXPORT NameDictionary {
public:
    explicit NameDictionary(MemoryAccount* inAccount)
        : mTable(sizeof(NameRec) - sizeof(StrHashEntry), HashBuckets::Growing, inAccount) {}

    // The record for the text, made when missing (with a null value and cache and the index).
    NameRec* intern(const char* inText, int32_t inLength, TextStorage inStorage, int16_t inIndex);
    NameRec* find(const char* inText, int32_t inLength) const {
        return static_cast<NameRec*>(mTable.find(inText, inLength));
    }
    size_t size() const { return mTable.size(); }
    // Every record, until the callback answers true.
    void forEach(const std::function<bool(NameRec&)>& inCallback) const {
        mTable.forEach([&](StrHashEntry& inEntry) { return inCallback(static_cast<NameRec&>(inEntry)); });
    }

private:
    StrHashTable mTable;
};

// The 1880 predefined name objects of a context (null for indices without text), interned in index
// order into the context's name dictionary with their texts kept static.
class QPS_EXPORT NameTable {
public:
    void fill(NameDictionary& ioNames);
    const PSObject& operator[](int inIndex) const { return mNames[inIndex]; }

private:
    PSObject mNames[kSystemNameCount];
};
