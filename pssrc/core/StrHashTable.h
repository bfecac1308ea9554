// A string-keyed hash table with fixed-size values, savable to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pssrc/core/PSObject.h"
#include "pssrc/base/PSCEExport.h"

class MemoryAccount;

// An entry: chain link, key text (not NUL-terminated), its length, then valueSize bytes of value,
// which the caller fills after an insertion.
struct StrHashEntry {
    StrHashEntry* next;
    const char* text;
    int32_t length;
    int32_t spare;  // kept 0; value types may use it

    uint8_t* value() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// How the bucket array behaves: the fixed 1459 buckets of the file format, or growing with the
// number of entries (the name dictionaries of contexts, which hostile input can fill with millions).
enum class HashBuckets { Fixed, Growing };

// Entries are carved from blocks the table owns; texts are copied after the value unless the caller
// shares static text. With an account, every block is charged to it (PSException{VMerror} over the
// cap). One thread at a time.
class QPS_EXPORT StrHashTable {
public:
    static constexpr uint32_t kFileBuckets = 1459;

    explicit StrHashTable(uint32_t inValueSize, HashBuckets inBuckets = HashBuckets::Fixed,
                          MemoryAccount* inAccount = nullptr);
    ~StrHashTable();
    StrHashTable(const StrHashTable&) = delete;
    StrHashTable& operator=(const StrHashTable&) = delete;

    // The bucket of a text among inBuckets: a one-byte text by its byte, longer texts by the ELF hash.
    static uint32_t bucketOf(const char* inText, size_t inLength, uint32_t inBuckets);

    // The entry for the text (a negative length means strlen), moved to the front of its chain; a new
    // entry at the front when missing (outCreated true), its value zero-filled.
    StrHashEntry* lookupOrInsert(const char* inText, int32_t inLength, TextStorage inStorage, bool& outCreated);
    StrHashEntry* find(const char* inText, int32_t inLength) const;
    // Every entry, bucket 0 first, each chain from its head, until the callback answers true.
    void forEach(const std::function<bool(StrHashEntry&)>& inCallback) const;
    void clear();
    size_t size() const { return mCount; }
    uint32_t valueSize() const { return mValueSize; }

    // The file form: value size, 1459 bucket counts, then the entries bucket by bucket (link words
    // written as 0, text length, value, text, padded to 4 bytes), all integers little-endian.
    bool saveToFile(const std::string& inPath) const;
    // The file form in memory (empty for a table with growing buckets).
    std::string image() const;
    bool loadFromFile(const std::string& inPath);
    bool loadFromMemory(const uint8_t* inImage, size_t inSize);

private:
    StrHashEntry* carve(size_t inBytes);
    void rehash(uint32_t inBuckets);
    StrHashEntry* makeEntry(const char* inText, int32_t inLength, TextStorage inStorage);

    uint32_t mValueSize;
    HashBuckets mMode;
    MemoryAccount* mAccount;
    std::vector<StrHashEntry*> mBuckets;
    std::vector<uint8_t*> mBlocks;
    size_t mBlockUsed = 0;
    size_t mBlockSize = 0;
    size_t mCharged = 0;
    size_t mCount = 0;
};
