/*
 * Maps byte strings to fixed-size values through chained buckets, and converts the whole table to
 * and from a byte image. Entries are carved one after another from large blocks and are neither
 * moved nor freed singly, so an entry pointer stays good until the table is cleared, which loading
 * also does, even when the bucket array grows. Lookups that may insert reorder a chain, while find
 * leaves it alone. The image keeps bucket and chain order, and it exists only while the table has
 * the file's bucket count.
 */
#include "pssrc/core/StrHashTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pssrc/core/MemoryAccount.h"

namespace {

constexpr size_t kBlockBytes = 16384;
constexpr size_t kEntryAlign = 8;
constexpr size_t kFileHeader = 4 + 4 * StrHashTable::kFileBuckets;

size_t roundUp(size_t inValue, size_t inStep) { return (inValue + inStep - 1) / inStep * inStep; }

void putLE32(std::string& ioOut, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) ioOut.push_back(static_cast<char>(inValue >> (8 * i)));
}

uint32_t getLE32(const uint8_t* inBytes) {
    return inBytes[0] | (inBytes[1] << 8) | (inBytes[2] << 16) | (static_cast<uint32_t>(inBytes[3]) << 24);
}

struct FileCloser {
    void operator()(FILE* inFile) const { std::fclose(inFile); }
};

}  // namespace

// The value size is rounded up to a multiple of 4, so 5 becomes 8, and the image carries the
// rounded number. The account must outlive the table, since the destructor releases the charge
// through it.
StrHashTable::StrHashTable(uint32_t inValueSize, HashBuckets inBuckets, MemoryAccount* inAccount)
    : mValueSize(static_cast<uint32_t>(roundUp(inValueSize, 4))), mMode(inBuckets), mAccount(inAccount),
      mBuckets(kFileBuckets, nullptr) {}

StrHashTable::~StrHashTable() { clear(); }

// Each step shifts in 4 bits; when the top 4 bits fill, they are folded into bits 4 to 7 and
// cleared, so the next shift loses nothing. For "ab", 97 * 16 + 98 = 1650, and 1650 % 1459 gives
// bucket 191. An empty text goes to bucket 0. inBuckets must not be 0.
uint32_t StrHashTable::bucketOf(const char* inText, size_t inLength, uint32_t inBuckets) {
    const auto* theBytes = reinterpret_cast<const uint8_t*>(inText);
    if (inLength == 1) return theBytes[0] % inBuckets;
    uint32_t theHash = 0;
    for (size_t i = 0; i < inLength; ++i) {
        theHash = (theHash << 4) + theBytes[i];
        if (const uint32_t theHigh = theHash & 0xF0000000u) theHash ^= (theHigh >> 24) | theHigh;
    }
    return theHash % inBuckets;
}

// Takes the next bytes of the newest block; what is left of the block before it stays unused. A
// request of 33 bytes takes 40, so the next entry starts aligned. One larger than 16384 bytes gets
// a block of just its size.
StrHashEntry* StrHashTable::carve(size_t inBytes) {
    inBytes = roundUp(inBytes, kEntryAlign);
    if (mBlocks.empty() || mBlockUsed + inBytes > mBlockSize) {
        const size_t theSize = inBytes > kBlockBytes ? inBytes : kBlockBytes;
        // Charged before the allocation, so a refused charge leaves nothing to free. mCharged
        // grows only once the block exists, so clear gives back what is really held.
        if (mAccount) mAccount->charge(theSize);
        auto* theBlock = static_cast<uint8_t*>(std::malloc(theSize));
        if (!theBlock) {
            if (mAccount) mAccount->release(theSize);
            throw PSException{PSError::VMerror};
        }
        mCharged += theSize;
        mBlocks.push_back(theBlock);
        mBlockSize = theSize;
        mBlockUsed = 0;
    }
    auto* theEntry = reinterpret_cast<StrHashEntry*>(mBlocks.back() + mBlockUsed);
    mBlockUsed += inBytes;
    return theEntry;
}

// A copied text sits behind the value in the same carved piece and so lives as long as the entry.
// A text that is not copied is kept by pointer and must outlast the entry.
StrHashEntry* StrHashTable::makeEntry(const char* inText, int32_t inLength, TextStorage inStorage) {
    const size_t theBase = sizeof(StrHashEntry) + mValueSize;
    const size_t theText = inStorage == TextStorage::Copy ? static_cast<size_t>(inLength) : 0;
    StrHashEntry* theEntry = carve(theBase + theText);
    std::memset(static_cast<void*>(theEntry), 0, theBase);
    theEntry->length = inLength;
    if (inStorage == TextStorage::Copy) {
        char* theCopy = reinterpret_cast<char*>(theEntry) + theBase;
        if (inLength) std::memcpy(theCopy, inText, static_cast<size_t>(inLength));
        theEntry->text = theCopy;
    } else {
        theEntry->text = inText;
    }
    return theEntry;
}

void StrHashTable::rehash(uint32_t inBuckets) {
    std::vector<StrHashEntry*> theBuckets(inBuckets, nullptr);
    // Each chain keeps its order: entries are appended to the new chains' ends.
    std::vector<StrHashEntry*> theTails(inBuckets, nullptr);
    for (StrHashEntry* theChain : mBuckets) {
        for (StrHashEntry* theEntry = theChain; theEntry;) {
            // Saved first, because the entry's link is cut before it joins its new chain.
            StrHashEntry* theNext = theEntry->next;
            const uint32_t theBucket = bucketOf(theEntry->text, static_cast<size_t>(theEntry->length), inBuckets);
            theEntry->next = nullptr;
            if (theTails[theBucket]) theTails[theBucket]->next = theEntry;
            else theBuckets[theBucket] = theEntry;
            theTails[theBucket] = theEntry;
            theEntry = theNext;
        }
    }
    mBuckets.swap(theBuckets);
}

StrHashEntry* StrHashTable::lookupOrInsert(const char* inText, int32_t inLength, TextStorage inStorage,
                                           bool& outCreated) {
    if (inLength < 0) inLength = static_cast<int32_t>(std::strlen(inText));
    outCreated = false;
    const auto theBuckets = static_cast<uint32_t>(mBuckets.size());
    StrHashEntry*& theHead = mBuckets[bucketOf(inText, static_cast<size_t>(inLength), theBuckets)];
    // theLink points at the link that leads to the entry, so unlinking works alike for the head
    // and for later entries.
    for (StrHashEntry **theLink = &theHead; *theLink; theLink = &(*theLink)->next) {
        StrHashEntry* theEntry = *theLink;
        if (theEntry->length == inLength && (inLength == 0 || std::memcmp(theEntry->text, inText, static_cast<size_t>(inLength)) == 0)) {
            *theLink = theEntry->next;
            theEntry->next = theHead;
            theHead = theEntry;
            return theEntry;
        }
    }
    StrHashEntry* theEntry = makeEntry(inText, inLength, inStorage);
    theEntry->next = theHead;
    theHead = theEntry;
    ++mCount;
    outCreated = true;
    // From 1459 buckets, the 2919th entry brings a rehash to 5837. theHead refers into the old
    // array and must not be used after this.
    if (mMode == HashBuckets::Growing && mCount > 2 * mBuckets.size()) rehash(theBuckets * 4 + 1);
    return theEntry;
}

StrHashEntry* StrHashTable::find(const char* inText, int32_t inLength) const {
    if (inLength < 0) inLength = static_cast<int32_t>(std::strlen(inText));
    const auto theBuckets = static_cast<uint32_t>(mBuckets.size());
    for (StrHashEntry* theEntry = mBuckets[bucketOf(inText, static_cast<size_t>(inLength), theBuckets)]; theEntry;
         theEntry = theEntry->next) {
        if (theEntry->length == inLength && (inLength == 0 || std::memcmp(theEntry->text, inText, static_cast<size_t>(inLength)) == 0))
            return theEntry;
    }
    return nullptr;
}

// The next link is read after the callback returns, so the callback must not reorder or clear the
// table.
void StrHashTable::forEach(const std::function<bool(StrHashEntry&)>& inCallback) const {
    for (StrHashEntry* theChain : mBuckets) {
        for (StrHashEntry* theEntry = theChain; theEntry; theEntry = theEntry->next) {
            if (inCallback(*theEntry)) return;
        }
    }
}

// Also takes a grown table back to 1459 buckets, so that it can have an image again.
void StrHashTable::clear() {
    for (uint8_t* theBlock : mBlocks) std::free(theBlock);
    if (mAccount) mAccount->release(mCharged);
    mBlocks.clear();
    mCharged = mBlockUsed = mBlockSize = mCount = 0;
    mBuckets.assign(kFileBuckets, nullptr);
}

std::string StrHashTable::image() const {
    std::string theImage;
    // The bucket count decides, not the mode: a growing table that has not yet grown still has an
    // image.
    if (mBuckets.size() != kFileBuckets) return theImage;
    putLE32(theImage, mValueSize);
    for (StrHashEntry* theChain : mBuckets) {
        uint32_t theCount = 0;
        for (StrHashEntry* theEntry = theChain; theEntry; theEntry = theEntry->next) ++theCount;
        putLE32(theImage, theCount);
    }
    forEach([&](StrHashEntry& inEntry) {
        putLE32(theImage, 0);
        putLE32(theImage, 0);
        putLE32(theImage, static_cast<uint32_t>(inEntry.length));
        theImage.append(reinterpret_cast<const char*>(inEntry.value()), mValueSize);
        theImage.append(inEntry.text, static_cast<size_t>(inEntry.length));
        // The header is 5840 bytes, a multiple of 4, so padding the total pads each record: a
        // value of 4 and a text of 5 make 21 bytes, padded to 24.
        theImage.resize(roundUp(theImage.size(), 4), '\0');
        return false;
    });
    return theImage;
}

bool StrHashTable::saveToFile(const std::string& inPath) const {
    if (mBuckets.size() != kFileBuckets) return false;
    const std::string theImage = image();
    std::unique_ptr<FILE, FileCloser> theFile(std::fopen(inPath.c_str(), "wb"));
    return theFile && std::fwrite(theImage.data(), 1, theImage.size(), theFile.get()) == theImage.size();
}

bool StrHashTable::loadFromFile(const std::string& inPath) {
    std::unique_ptr<FILE, FileCloser> theFile(std::fopen(inPath.c_str(), "rb"));
    if (!theFile) return false;
    std::vector<uint8_t> theImage;
    uint8_t theChunk[65536];
    for (size_t theRead; (theRead = std::fread(theChunk, 1, sizeof theChunk, theFile.get())) > 0;)
        theImage.insert(theImage.end(), theChunk, theChunk + theRead);
    return loadFromMemory(theImage.data(), theImage.size());
}

bool StrHashTable::loadFromMemory(const uint8_t* inImage, size_t inSize) {
    if (mBuckets.size() != kFileBuckets || inSize < kFileHeader || getLE32(inImage) != mValueSize) return false;
    // Check the whole image before changing the table, so a bad image leaves it as it was.
    size_t thePos = kFileHeader;
    // 64 bits wide, because 1459 counts of 32 bits can add up to more than 32 bits hold.
    uint64_t theTotal = 0;
    for (uint32_t b = 0; b < kFileBuckets; ++b) theTotal += getLE32(inImage + 4 + 4 * b);
    for (uint64_t e = 0; e < theTotal; ++e) {
        // thePos is at most inSize here, so the subtraction cannot wrap, and passing this check
        // keeps the longer subtraction below from wrapping too. A count that is too large fails as
        // soon as the bytes run out.
        if (inSize - thePos < 12 + size_t{mValueSize}) return false;
        const uint32_t theLength = getLE32(inImage + thePos + 8);
        if (theLength > 0x7FFFFFFF || inSize - thePos - 12 - mValueSize < theLength) return false;
        thePos += roundUp(12 + size_t{mValueSize} + theLength, 4);
        if (thePos > inSize) return false;
    }
    clear();
    thePos = kFileHeader;
    for (uint32_t b = 0; b < kFileBuckets; ++b) {
        // Appending at the tail keeps the saved chain order, which inserting at the head would
        // reverse.
        StrHashEntry** theTail = &mBuckets[b];
        for (uint32_t n = getLE32(inImage + 4 + 4 * b); n > 0; --n) {
            const auto theLength = static_cast<int32_t>(getLE32(inImage + thePos + 8));
            const auto* theText = reinterpret_cast<const char*>(inImage + thePos + 12 + mValueSize);
            StrHashEntry* theEntry = makeEntry(theText, theLength, TextStorage::Copy);
            std::memcpy(theEntry->value(), inImage + thePos + 12, mValueSize);
            *theTail = theEntry;
            theTail = &theEntry->next;
            ++mCount;
            thePos += roundUp(12 + size_t{mValueSize} + static_cast<size_t>(theLength), 4);
        }
    }
    return true;
}
