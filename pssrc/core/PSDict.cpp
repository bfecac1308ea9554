// Dictionary objects: a header object in VM whose value is an array of key/value pairs. Used pairs
// come first, in insertion order; the first null key ends them. Small dictionaries are searched
// linearly; larger ones keep a hash index behind their pairs, in the same VM block, so that save and
// restore keep pairs and index together.
//
// Index layout (capacities above kIndexedFrom), after the 2 x capacity pair objects:
//   a 16-byte count chunk: byte 0 zero, bytes 4-7 the number of used pairs;
//   the table: 16-byte chunks of eight 16-bit entries, slot + 1 of a pair or 0 for none. The first
//   entry of every chunk is never used, so each chunk reads as a null object to code that walks the
//   block as objects (reclaim marking, saved copies).
// Probing is linear over the usable entries; the table is at most half full.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "pssrc/core/ObjStack.h"
#include "pssrc/core/PSContext.h"

namespace {

constexpr const char* kPairsTag = "CPSarray";
constexpr int32_t kMaxCapacity = 65535;
constexpr int32_t kIndexedFrom = 12;
constexpr size_t kChunk = 16;

PSObject* headerOf(const PSObject& inDict) { return inDict.mValue.elems; }
PSObject* pairsOf(const PSObject& inDict) { return headerOf(inDict)->mValue.elems; }
int32_t capacityOf(const PSObject& inDict) { return headerOf(inDict)->mLen; }

bool isIndexed(int32_t inCapacity) { return inCapacity > kIndexedFrom; }

// Entries of the table of a capacity (a power of two, eight per chunk, seven of them usable).
uint32_t tableEntries(int32_t inCapacity) {
    return 8 * std::bit_ceil(static_cast<uint32_t>((2 * inCapacity + 6) / 7));
}

size_t pairBlockBytes(int32_t inCapacity) {
    const size_t thePairs = 2 * sizeof(PSObject) * static_cast<size_t>(inCapacity);
    return isIndexed(inCapacity) ? thePairs + kChunk + 2 * size_t{tableEntries(inCapacity)} : thePairs;
}

// The index of an indexed pair array.
struct DictIndex {
    PSObject* pairs;
    uint32_t* count;
    uint16_t* table;
    uint32_t mask;

    DictIndex(PSObject* inPairs, int32_t inCapacity)
        : pairs(inPairs),
          count(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(inPairs + 2 * inCapacity) + 4)),
          table(reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(inPairs + 2 * inCapacity) + kChunk)),
          mask(tableEntries(inCapacity) - 1) {}

    static uint32_t next(uint32_t inPosition, uint32_t inMask) {
        inPosition = (inPosition + 1) & inMask;
        return (inPosition & 7) == 0 ? (inPosition + 1) & inMask : inPosition;
    }
    uint32_t start(uint32_t inHash) const {
        const uint32_t thePosition = inHash & mask;
        return (thePosition & 7) == 0 ? (thePosition + 1) & mask : thePosition;
    }
};

// The hash of bits taken from a key of the type.
uint32_t mixHash(uint64_t inBits, ObjType inType) {
    return static_cast<uint32_t>(((inBits ^ inType) * 0x9E3779B97F4A7C15ull) >> 32);
}

// A hash that agrees with key equality: names by record, numbers by value as a float (integers equal
// reals of the same float value, and booleans equal the integers 0 and 1), strings by their bytes,
// marks and saves by their number, everything else by what it points at.
uint32_t keyHash(const PSObject& inKey) {
    uint64_t theBits = 0;
    switch (inKey.type()) {
    case OT_NAME: theBits = reinterpret_cast<uintptr_t>(inKey.mValue.name); break;
    case OT_NUMBER: {
        float theValue = inKey.isReal() ? inKey.mValue.r : static_cast<float>(inKey.mValue.i);
        if (theValue == 0.0f) theValue = 0.0f;
        uint32_t theFloatBits;
        std::memcpy(&theFloatBits, &theValue, sizeof theFloatBits);
        theBits = theFloatBits;
        break;
    }
    case OT_STRING: {
        theBits = 1469598103934665603ull;
        for (uint16_t i = 0; i < inKey.mLen; ++i) theBits = (theBits ^ inKey.mValue.bytes[i]) * 1099511628211ull;
        break;
    }
    case OT_MARK:
    case OT_SAVE: theBits = static_cast<uint32_t>(inKey.mValue.i); break;
    default: theBits = reinterpret_cast<uintptr_t>(inKey.mValue.ptr); break;
    }
    return mixHash(theBits, inKey.type());
}

bool keyMatches(const PSObject& inStored, const PSObject& inKey) {
    if (inKey.type() == OT_NAME) return inStored.mValue.name == inKey.mValue.name && inStored.type() == OT_NAME;
    return inStored.equals(inKey);
}

// The slot of the key in an indexed dictionary, or -1; outPosition is where the search ended (the free
// table entry for an insertion when the key is missing).
int32_t indexFind(const DictIndex& inIndex, const PSObject& inKey, uint32_t& outPosition) {
    uint32_t thePosition = inIndex.start(keyHash(inKey));
    for (;;) {
        const uint16_t theEntry = inIndex.table[thePosition];
        if (theEntry == 0) {
            outPosition = thePosition;
            return -1;
        }
        if (keyMatches(inIndex.pairs[2 * (theEntry - 1)], inKey)) {
            outPosition = thePosition;
            return theEntry - 1;
        }
        thePosition = DictIndex::next(thePosition, inIndex.mask);
    }
}

// Rebuilds the count and the table of an indexed pair array from its pairs.
void rebuildIndex(PSObject* inPairs, int32_t inCapacity) {
    if (!isIndexed(inCapacity)) return;
    const DictIndex theIndex(inPairs, inCapacity);
    std::memset(static_cast<void*>(inPairs + 2 * inCapacity), 0, kChunk + 2 * size_t{tableEntries(inCapacity)});
    int32_t theUsed = 0;
    while (theUsed < inCapacity && !inPairs[2 * theUsed].isNull()) {
        uint32_t thePosition = 0;
        if (indexFind(theIndex, inPairs[2 * theUsed], thePosition) < 0)
            theIndex.table[thePosition] = static_cast<uint16_t>(theUsed + 1);
        ++theUsed;
    }
    *theIndex.count = static_cast<uint32_t>(theUsed);
}

// The number of used pairs.
int32_t usedPairs(const PSObject* inPairs, int32_t inCapacity) {
    if (isIndexed(inCapacity)) return static_cast<int32_t>(*DictIndex(const_cast<PSObject*>(inPairs), inCapacity).count);
    int32_t i = 0;
    while (i < inCapacity && !inPairs[2 * i].isNull()) ++i;
    return i;
}

// The slot of a name key, or -1: the search of findSlot with the name's hash and comparison inline.
inline int32_t findName(const PSObject* inPairs, int32_t inCapacity, const NameRec* inName) {
    const auto isKey = [inName](const PSObject& inStored) {
        return inStored.mValue.name == inName && inStored.type() == OT_NAME;
    };
    if (isIndexed(inCapacity)) {
        const DictIndex theIndex(const_cast<PSObject*>(inPairs), inCapacity);
        for (uint32_t thePosition = theIndex.start(mixHash(reinterpret_cast<uintptr_t>(inName), OT_NAME));;
             thePosition = DictIndex::next(thePosition, theIndex.mask)) {
            const uint16_t theEntry = theIndex.table[thePosition];
            if (theEntry == 0) return -1;
            if (isKey(inPairs[2 * (theEntry - 1)])) return theEntry - 1;
        }
    }
    for (int32_t i = 0; i < inCapacity && !inPairs[2 * i].isNull(); ++i) {
        if (isKey(inPairs[2 * i])) return i;
    }
    return -1;
}

// The slot of the key, or the first empty slot (== the number of used pairs) when it is missing.
int32_t findSlot(const PSObject& inDict, const PSObject& inKey, bool& outFound) {
    const PSObject* thePairs = pairsOf(inDict);
    const int32_t theCapacity = capacityOf(inDict);
    if (inKey.type() == OT_NAME) {
        const int32_t theSlot = findName(thePairs, theCapacity, inKey.mValue.name);
        outFound = theSlot >= 0;
        return outFound ? theSlot : usedPairs(thePairs, theCapacity);
    }
    if (isIndexed(theCapacity)) {
        const DictIndex theIndex(const_cast<PSObject*>(thePairs), theCapacity);
        uint32_t thePosition = 0;
        const int32_t theSlot = indexFind(theIndex, inKey, thePosition);
        outFound = theSlot >= 0;
        return outFound ? theSlot : static_cast<int32_t>(*theIndex.count);
    }
    outFound = false;
    int32_t i = 0;
    for (; i < theCapacity; ++i) {
        const PSObject& theKey = thePairs[2 * i];
        if (theKey.isNull()) break;
        if (theKey.equals(inKey)) {
            outFound = true;
            return i;
        }
    }
    return i;
}

// Before a change of a dictionary's header or pairs: lets the VM keep them for restore (the checks
// inline, the copying in VMemory).
void noteDictWrite(PSContext& inContext, const PSObject& inDict) {
    const PSObject* theHeader = headerOf(inDict);
    if (!theHeader) return;
    VMemory& theVM = inContext.vmOf(inDict);
    VMBlock* theBlock = VMBlock::fromData(inDict.mValue.bytes - inDict.mOffset);
    if (theVM.needsSave(theBlock)) theVM.noteWrite(theBlock);
    if (!theHeader->mValue.elems) return;
    theBlock = VMBlock::fromData(theHeader->mValue.elems);
    if (theVM.needsSave(theBlock)) theVM.noteWrite(theBlock);
}

// Enters a new pair's slot into the index (the key is known to be missing).
void indexInsert(PSObject* inPairs, int32_t inCapacity, int32_t inSlot) {
    if (!isIndexed(inCapacity)) return;
    const DictIndex theIndex(inPairs, inCapacity);
    uint32_t thePosition = 0;
    indexFind(theIndex, inPairs[2 * inSlot], thePosition);
    theIndex.table[thePosition] = static_cast<uint16_t>(inSlot + 1);
    ++*theIndex.count;
}

}  // namespace

PSError PSObject::newDict(PSContext& inContext, int32_t inCapacity, PSObject& outDict, const char* inTag) {
    if (inCapacity < 0 || inCapacity > kMaxCapacity) return PSError::rangecheck;
    inCapacity = std::max(inCapacity, 2);
    VMemory& theVM = inContext.currentVM();
    auto* theHeader = reinterpret_cast<PSObject*>(theVM.alloc(sizeof(PSObject), SaveTracking::Yes, inTag ? inTag : "LookupStuffRef"));
    auto* thePairs = reinterpret_cast<PSObject*>(theVM.alloc(pairBlockBytes(inCapacity), SaveTracking::Yes, kPairsTag));
    *theHeader = makeOfType(OT_ARRAY);
    theHeader->mFlags = static_cast<uint8_t>(0x10 | (inContext.globalAllocation() ? kObjGlobal : 0));
    theHeader->mLen = static_cast<uint16_t>(inCapacity);
    theHeader->mValue.elems = thePairs;
    outDict = makeOfType(OT_DICT);
    outDict.mValue.elems = theHeader;
    if (inContext.globalAllocation()) outDict.mFlags |= kObjGlobal;
    return PSError::noerror;
}

PSError PSObject::dictGet(const PSObject& inKey, PSObject& outValue, PSObject** outSlot) const {
    int32_t theSlot = -1;
    if (inKey.type() == OT_NAME) {
        theSlot = findName(pairsOf(*this), capacityOf(*this), inKey.mValue.name);
    } else {
        bool theFound = false;
        theSlot = findSlot(*this, inKey, theFound);
        if (!theFound) theSlot = -1;
    }
    if (theSlot < 0) return PSError::undefined;
    PSObject* theValue = &pairsOf(*this)[2 * theSlot + 1];
    outValue = *theValue;
    if (outSlot) *outSlot = theValue;
    return PSError::noerror;
}

PSError PSObject::dictGetByName(PSContext& inContext, const char* inText, PSObject& outValue) const {
    PSObject theKey;
    if (!theKey.makeName(inContext, inText, TextStorage::Copy)) return PSError::undefined;
    return dictGet(theKey, outValue);
}

PSError PSObject::dictGetInt(const PSObject& inKey, int32_t& outValue, int32_t inMin, int32_t inMax, int32_t inDefault) const {
    PSObject theValue;
    outValue = inDefault;
    if (dictGet(inKey, theValue) != PSError::noerror) return PSError::undefined;
    if (!theValue.isNumber()) return PSError::typecheck;
    const double theNumber = theValue.isReal() ? std::trunc(static_cast<double>(theValue.mValue.r)) : theValue.mValue.i;
    outValue = static_cast<int32_t>(std::clamp(theNumber, static_cast<double>(inMin), static_cast<double>(inMax)));
    return PSError::noerror;
}

PSError PSObject::dictGetReal(const PSObject& inKey, double& outValue) const {
    PSObject theValue;
    if (dictGet(inKey, theValue) != PSError::noerror) return PSError::undefined;
    if (theValue.isNumber()) outValue = theValue.numberValue();
    return PSError::noerror;
}

PSError PSObject::dictGetReals(const PSObject& inKey, double* outValues, int32_t inCapacity, int32_t& outCount) const {
    PSObject theValue;
    if (dictGet(inKey, theValue) != PSError::noerror) return PSError::undefined;
    if (theValue.type() != OT_ARRAY) return PSError::typecheck;
    outCount = theValue.mLen;
    if (theValue.mLen > inCapacity) return PSError::rangecheck;
    return theValue.getReals(outValues, theValue.mLen);
}

PSError PSObject::dictPut(PSContext& inContext, const PSObject& inKey, const PSObject& inValue) {
    if (inKey.isNull()) return PSError::typecheck;
    noteDictWrite(inContext, *this);
    // The dictionary may be on the dictionary stack: the name's cached value may be stale now.
    if (inKey.type() == OT_NAME) inKey.mValue.name->mCached.clear();
    if (inKey.type() == OT_NAME) {
        // A name already there: the commonest store, without the general search.
        const int32_t theSlot = findName(pairsOf(*this), capacityOf(*this), inKey.mValue.name);
        if (theSlot >= 0) {
            pairsOf(*this)[2 * theSlot + 1] = inValue;
            return PSError::noerror;
        }
    }
    bool theFound = false;
    const int32_t theSlot = findSlot(*this, inKey, theFound);
    PSObject* theHeader = headerOf(*this);
    if (theFound) {
        pairsOf(*this)[2 * theSlot + 1] = inValue;
        return PSError::noerror;
    }
    if (theSlot == theHeader->mLen) {
        const int32_t theCapacity = theHeader->mLen;
        if (theCapacity >= kMaxCapacity) return PSError::dictfull;
        const int32_t theGrown = std::min(theCapacity + theCapacity / 2, kMaxCapacity);
        uint8_t* thePairs = inContext.vmOf(*this).realloc(reinterpret_cast<uint8_t*>(theHeader->mValue.elems),
                                                          pairBlockBytes(theGrown), kPairsTag);
        auto* theGrownPairs = reinterpret_cast<PSObject*>(thePairs);
        // The old index (if any) now lies among the new pairs.
        std::memset(static_cast<void*>(theGrownPairs + 2 * theCapacity), 0,
                    2 * sizeof(PSObject) * static_cast<size_t>(theGrown - theCapacity));
        theHeader->mValue.elems = theGrownPairs;
        theHeader->mLen = static_cast<uint16_t>(theGrown);
        rebuildIndex(theGrownPairs, theGrown);
    }
    PSObject* thePairs = pairsOf(*this);
    thePairs[2 * theSlot] = inKey;
    thePairs[2 * theSlot + 1] = inValue;
    indexInsert(thePairs, theHeader->mLen, theSlot);
    return PSError::noerror;
}

PSError PSObject::dictPutByName(PSContext& inContext, const char* inText, const PSObject& inValue, bool inSkipCheck) {
    if (!inSkipCheck && checkStore(inValue) != PSError::noerror) return PSError::invalidaccess;
    PSObject theKey;
    if (!theKey.makeName(inContext, inText, TextStorage::Copy)) return PSError::VMerror;
    return dictPut(inContext, theKey, inValue);
}

PSError PSObject::dictPutInt(PSContext& inContext, const PSObject& inKey, int32_t inValue) {
    return dictPut(inContext, inKey, makeInt(inValue));
}

PSError PSObject::dictPutReal(PSContext& inContext, const PSObject& inKey, double inValue) {
    return dictPut(inContext, inKey, makeReal(inValue));
}

PSError PSObject::dictUndef(PSContext& inContext, const PSObject& inKey) {
    bool theFound = false;
    const int32_t theSlot = findSlot(*this, inKey, theFound);
    if (!theFound) return PSError::undefined;
    noteDictWrite(inContext, *this);
    if (inKey.type() == OT_NAME) inKey.mValue.name->mCached.clear();
    PSObject* thePairs = pairsOf(*this);
    const int32_t theUsed = dictLength();
    std::memmove(static_cast<void*>(thePairs + 2 * theSlot), thePairs + 2 * theSlot + 2,
                 sizeof(PSObject) * 2 * static_cast<size_t>(theUsed - theSlot - 1));
    thePairs[2 * (theUsed - 1)] = PSObject();
    thePairs[2 * (theUsed - 1) + 1] = PSObject();
    rebuildIndex(thePairs, capacityOf(*this));
    return PSError::noerror;
}

PSError PSObject::dictEntry(int32_t inIndex, PSObject& outKey, PSObject& outValue) const {
    if (inIndex < 0 || inIndex >= capacityOf(*this)) return PSError::rangecheck;
    const PSObject* thePair = &pairsOf(*this)[2 * inIndex];
    if (thePair[0].isNull()) return PSError::rangecheck;
    outKey = thePair[0];
    outValue = thePair[1];
    return PSError::noerror;
}

int32_t PSObject::dictLength() const {
    if (!mValue.elems) return 0;
    return usedPairs(pairsOf(*this), capacityOf(*this));
}

int32_t PSObject::dictCapacity() const { return mValue.elems ? capacityOf(*this) : 0; }

PSError PSObject::dictFromStack(PSContext& inContext, const ObjStack& inStack, int32_t inCount, PSObject& outDict) {
    if (inCount % 2 != 0) return PSError::syntaxerror;
    for (int32_t i = inCount - 1; i >= 1; i -= 2) {
        if (inStack.top(i).isNull()) return PSError::typecheck;
    }
    if (inCount > 0) {
        MV_TRY(checkStores(inContext.globalAllocation(), &inStack.top(inCount - 1), inCount));
    }
    MV_TRY(newDict(inContext, inCount / 2, outDict));
    PSObject* thePairs = pairsOf(outDict);
    const int32_t theCapacity = capacityOf(outDict);
    // The pairs go in from the bottom of the stack up: a string key is its name, and a key given again
    // is passed over, so that the dictionary holds each key once, with the value it was first given.
    for (int32_t i = inCount - 1; i >= 1; i -= 2) {
        PSObject theKey = inStack.top(i);
        if (theKey.type() == OT_STRING) {
            theKey = nameFromString(inContext, theKey);
            if (theKey.isNull()) return PSError::VMerror;
        }
        bool theFound = false;
        const int32_t theSlot = findSlot(outDict, theKey, theFound);
        if (theFound) continue;
        thePairs[2 * theSlot] = theKey;
        thePairs[2 * theSlot + 1] = inStack.top(i - 1);
        indexInsert(thePairs, theCapacity, theSlot);
    }
    return PSError::noerror;
}

PSError PSObject::copyDict(PSContext& inContext, PSObject& outTarget, int32_t inExtra) const {
    const int32_t theUsed = dictLength();
    MV_TRY(newDict(inContext, std::min(capacityOf(*this) + inExtra, kMaxCapacity), outTarget));
    std::memcpy(static_cast<void*>(pairsOf(outTarget)), pairsOf(*this), sizeof(PSObject) * 2 * static_cast<size_t>(theUsed));
    rebuildIndex(pairsOf(outTarget), capacityOf(outTarget));
    return PSError::noerror;
}
