// Dictionary objects: a header object in VM whose value is an array of key/value pairs. Used pairs
// come first, in insertion order; the first null key ends them. Lookups are linear.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pssrc/Interp/ObjStack.h"
#include "pssrc/Interp/PSContext.h"

namespace {

constexpr const char* kPairsTag = "CPSarray";
// The largest count that the header's 16-bit mLen can hold. newDict and dictStore both check
// against it before they narrow a capacity to uint16_t.
constexpr int32_t kMaxCapacity = 65535;

// A dictionary object points at its header and the header points at the pairs, so copies of the
// object share one header. When dictStore moves the pairs it updates the header, and each copy
// then finds the new place.
PSObject* headerOf(const PSObject& inDict) { return inDict.mValue.elems; }
PSObject* pairsOf(const PSObject& inDict) { return headerOf(inDict)->mValue.elems; }
int32_t capacityOf(const PSObject& inDict) { return headerOf(inDict)->mLen; }

// The slot of the key, or the first empty slot (== the number of used pairs) when it is missing.
int32_t findSlot(const PSObject& inDict, const PSObject& inKey, bool& outFound) {
    const PSObject* thePairs = pairsOf(inDict);
    const int32_t theCapacity = capacityOf(inDict);
    outFound = false;
    int32_t i = 0;
    // For a name key, comparing the name field is enough and equals is not called. The type test
    // is still needed because mValue serves other types too. In a full dictionary without the key
    // the loop ends at i == capacity, which is how dictStore knows it must grow.
    if (inKey.type() == OT_NAME) {
        for (; i < theCapacity; ++i) {
            const PSObject& theKey = thePairs[2 * i];
            if (theKey.isNull()) break;
            if (theKey.mValue.name == inKey.mValue.name && theKey.type() == OT_NAME) {
                outFound = true;
                return i;
            }
        }
        return i;
    }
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

}  // namespace

PSError PSObject::newDict(PSContext& inContext, int32_t inCapacity, PSObject& outDict, const char* inTag) {
    if (inCapacity < 0 || inCapacity > kMaxCapacity) return PSError::rangecheck;
    // The minimum of 2 keeps dictStore able to grow. It adds half the capacity in whole numbers,
    // so 1 would stay at 1, while 2 goes to 3, 4, 6, 9 and so on.
    inCapacity = std::max(inCapacity, 2);
    VMemory& theVM = inContext.currentVM();
    auto* theHeader = reinterpret_cast<PSObject*>(theVM.alloc(sizeof(PSObject), SaveTracking::Yes, inTag ? inTag : "LookupStuffRef"));
    // The pairs are not filled here, so the new dictionary counts as empty on the strength of
    // alloc returning memory that reads as null objects.
    auto* thePairs = reinterpret_cast<PSObject*>(theVM.alloc(2 * sizeof(PSObject) * static_cast<size_t>(inCapacity), SaveTracking::Yes, kPairsTag));
    *theHeader = makeOfType(OT_ARRAY);
    theHeader->mFlags = static_cast<uint8_t>(0x10 | (inContext.globalAllocation() ? kObjGlobal : 0));
    theHeader->mLen = static_cast<uint16_t>(inCapacity);
    theHeader->mValue.elems = thePairs;
    outDict = makeOfType(OT_DICT);
    outDict.mValue.elems = theHeader;
    if (inContext.globalAllocation()) outDict.mFlags |= kObjGlobal;
    return PSError::noerror;
}

// The address given through outSlot points into the pair array itself. It goes stale when
// dictStore grows the array, and names another value once dictUndef has shifted the pairs.
PSError PSObject::dictGet(const PSObject& inKey, PSObject& outValue, PSObject** outSlot) const {
    bool theFound = false;
    const int32_t theSlot = findSlot(*this, inKey, theFound);
    if (!theFound) return PSError::undefined;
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
    // The default is set first, so it stands both for a missing key and for a value that is not a
    // number. A real is cut towards zero and then clamped: 7.9 becomes 7, and with a range of 0 to
    // 5 the result is 5.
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
    // A value that is not a number leaves outValue as it was and still returns noerror, so the
    // caller needs a default in place beforehand.
    if (theValue.isNumber()) outValue = theValue.numberValue();
    return PSError::noerror;
}

PSError PSObject::dictGetReals(const PSObject& inKey, double* outValues, int32_t inCapacity, int32_t& outCount) const {
    PSObject theValue;
    if (dictGet(inKey, theValue) != PSError::noerror) return PSError::undefined;
    if (theValue.type() != OT_ARRAY) return PSError::typecheck;
    // The count is set before the capacity test, so a caller that gets rangecheck knows how large
    // a buffer the array needs.
    outCount = theValue.mLen;
    if (theValue.mLen > inCapacity) return PSError::rangecheck;
    return theValue.getReals(outValues, theValue.mLen);
}

// Replaces the value of a key already present, else appends the pair in the first empty slot. It
// does not call noteWrite; dictPut does that first and then comes here.
PSError PSObject::dictStore(PSContext& inContext, const PSObject& inKey, const PSObject& inValue) {
    if (inKey.isNull()) return PSError::typecheck;
    bool theFound = false;
    const int32_t theSlot = findSlot(*this, inKey, theFound);
    PSObject* theHeader = headerOf(*this);
    if (!theFound && theSlot == theHeader->mLen) {
        const int32_t theCapacity = theHeader->mLen;
        if (theCapacity >= kMaxCapacity) return PSError::dictfull;
        // Growth by half, capped at the limit: 50000 would become 75000 and is held at 65535. A
        // dictionary already at the limit has returned dictfull above.
        const int32_t theGrown = std::min(theCapacity + theCapacity / 2, kMaxCapacity);
        uint8_t* thePairs = inContext.vmOf(*this).realloc(reinterpret_cast<uint8_t*>(theHeader->mValue.elems),
                                                          2 * sizeof(PSObject) * static_cast<size_t>(theGrown), kPairsTag);
        theHeader->mValue.elems = reinterpret_cast<PSObject*>(thePairs);
        theHeader->mLen = static_cast<uint16_t>(theGrown);
    }
    // The pairs are looked up again through the header because the realloc may have moved them.
    PSObject* thePair = &pairsOf(*this)[2 * theSlot];
    if (!theFound) thePair[0] = inKey;
    thePair[1] = inValue;
    return PSError::noerror;
}

PSError PSObject::dictPut(PSContext& inContext, const PSObject& inKey, const PSObject& inValue) {
    noteWrite(inContext);
    return dictStore(inContext, inKey, inValue);
}

PSError PSObject::dictPutByName(PSContext& inContext, const char* inText, const PSObject& inValue, bool inSkipCheck) {
    // A global dictionary refuses a local value made under a save, unless the caller skips the
    // check.
    if (!inSkipCheck && isGlobal() && !inValue.isGlobal() && inValue.saveLevel() > 0) return PSError::invalidaccess;
    PSObject theKey;
    if (!theKey.makeName(inContext, inText, TextStorage::Copy)) return PSError::VMerror;
    return dictPut(inContext, theKey, inValue);
}

PSError PSObject::dictPutInt(PSContext& inContext, const PSObject& inKey, int32_t inValue) {
    return dictStore(inContext, inKey, makeInt(inValue));
}

PSError PSObject::dictPutReal(PSContext& inContext, const PSObject& inKey, double inValue) {
    return dictStore(inContext, inKey, makeReal(inValue));
}

PSError PSObject::dictUndef(PSContext& inContext, const PSObject& inKey) {
    bool theFound = false;
    const int32_t theSlot = findSlot(*this, inKey, theFound);
    if (!theFound) return PSError::undefined;
    // Noted after the lookup, so a missing key records no write, and before the first pair moves.
    noteWrite(inContext);
    PSObject* thePairs = pairsOf(*this);
    const int32_t theUsed = dictLength();
    // Closes the gap so that the first null key still marks the end. With 5 pairs used and slot 1
    // removed, pairs 2 to 4 move to 1 to 3 and pair 4 is cleared; the ranges overlap, hence
    // memmove. Capacity stays the same.
    std::memmove(static_cast<void*>(thePairs + 2 * theSlot), thePairs + 2 * theSlot + 2,
                 sizeof(PSObject) * 2 * static_cast<size_t>(theUsed - theSlot - 1));
    thePairs[2 * (theUsed - 1)] = PSObject();
    thePairs[2 * (theUsed - 1) + 1] = PSObject();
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
    const PSObject* thePairs = pairsOf(*this);
    const int32_t theCapacity = capacityOf(*this);
    int32_t i = 0;
    while (i < theCapacity && !thePairs[2 * i].isNull()) ++i;
    return i;
}

int32_t PSObject::dictCapacity() const { return mValue.elems ? capacityOf(*this) : 0; }

PSError PSObject::dictFromStack(PSContext& inContext, const ObjStack& inStack, int32_t inCount, PSObject& outDict) {
    if (inCount % 2 != 0) return PSError::syntaxerror;
    // Keys lie at the odd depths, below their values. They are checked before newDict, so a null
    // key, which would end the dictionary early, is refused before any VM is taken.
    for (int32_t i = inCount - 1; i >= 1; i -= 2) {
        if (inStack.top(i).isNull()) return PSError::typecheck;
    }
    if (const PSError theError = newDict(inContext, inCount / 2, outDict); theError != PSError::noerror) return theError;
    PSObject* thePairs = pairsOf(outDict);
    // The deepest object comes first. For four objects, top(3) and top(2) make the first pair,
    // top(1) and top(0) the second.
    for (int32_t i = 0; i < inCount; ++i) thePairs[i] = inStack.top(inCount - 1 - i);
    return PSError::noerror;
}

PSError PSObject::copyDict(PSContext& inContext, PSObject& outTarget, int32_t inExtra) const {
    const int32_t theUsed = dictLength();
    if (const PSError theError = newDict(inContext, std::min(capacityOf(*this) + inExtra, kMaxCapacity), outTarget);
        theError != PSError::noerror) {
        return theError;
    }
    // A shallow copy: the pairs are duplicated byte for byte, and composite values go on sharing
    // their contents. The used pairs fit as long as inExtra is not negative.
    std::memcpy(static_cast<void*>(pairsOf(outTarget)), pairsOf(*this), sizeof(PSObject) * 2 * static_cast<size_t>(theUsed));
    return PSError::noerror;
}
