/*
 * Implements one-dimensional automation arrays whose elements may own strings, interface
 * references or variants. SafeArrayCreate allocates a descriptor with a hidden element type in
 * front and a separate zeroed data block; the other functions step back to that type to decide how
 * an element is copied or freed. Copying goes through CopyElement and freeing through
 * ClearElements, so the ownership rules sit in those two. The lock count is shared state: while it
 * is above zero, SafeArrayDestroy and SafeArrayRedim refuse, which keeps a pointer from
 * SafeArrayAccessData usable until the matching unlock.
 */
#include "platform/com/SafeArray.h"

#include "platform/com/BStr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The array with its element type in front, where only these functions look.
struct SafeArrayBlock {
    // Kept here because the feature flags cannot stand in for it: FeaturesOf gives VT_I4 and VT_R8
    // the same value.
    VARTYPE vt;
    SAFEARRAY array;
};

// Steps back from the public pointer to the start of the allocation. This holds only for arrays
// made by SafeArrayCreate; a SAFEARRAY built any other way has no VARTYPE in front of it.
SafeArrayBlock* BlockOf(SAFEARRAY* inArray) {
    return reinterpret_cast<SafeArrayBlock*>(reinterpret_cast<char*>(inArray) - offsetof(SafeArrayBlock, array));
}

VARTYPE TypeOf(SAFEARRAY* inArray) { return BlockOf(inArray)->vt; }

// Element size for the types an array can hold; 0 for the others.
uint32_t ElementSize(VARTYPE inType) {
    switch (inType) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_DISPATCH: case VT_UNKNOWN: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    // Zero makes SafeArrayCreate refuse the type.
    default: return 0;
    }
}

uint16_t FeaturesOf(VARTYPE inType) {
    switch (inType) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
    }
}

// Reads through atomic_ref because SafeArrayLock and SafeArrayUnlock may be changing the plain
// field on another thread.
bool IsLocked(SAFEARRAY* inArray) {
    return std::atomic_ref<uint32_t>(inArray->cLocks).load() != 0;
}

// Frees what elements [inFirst, inFirst + inCount) own and zeroes them.
void ClearElements(SAFEARRAY* inArray, size_t inFirst, size_t inCount) {
    auto* theBase = static_cast<uint8_t*>(inArray->pvData) + inFirst * inArray->cbElements;
    switch (TypeOf(inArray)) {
    case VT_BSTR:
        for (size_t i = 0; i < inCount; ++i) SysFreeString(reinterpret_cast<BSTR*>(theBase)[i]);
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        for (size_t i = 0; i < inCount; ++i)
            if (IUnknown* theObject = reinterpret_cast<IUnknown**>(theBase)[i]) theObject->Release();
        break;
    case VT_VARIANT:
        for (size_t i = 0; i < inCount; ++i) VariantClear(reinterpret_cast<VARIANT*>(theBase) + i);
        break;
    default:
        break;
    }
    // Zero bytes mean a null string, a null interface or an empty VARIANT, so clearing a slot
    // again frees nothing twice. The plain types need no release and are only zeroed.
    std::memset(theBase, 0, inCount * inArray->cbElements);
}

// Copies one element value of inArray's type from inSource into the (cleared) slot outDest.
HRESULT CopyElement(VARTYPE inType, uint32_t inSize, void* outDest, const void* inSource) {
    switch (inType) {
    case VT_BSTR: {
        // The length is taken in bytes and not up to a terminator, so embedded zeros and odd byte
        // counts survive. A null string stays null and is not an allocation failure.
        BSTR theSource = *static_cast<const BSTR*>(inSource);
        BSTR theCopy = theSource ? SysAllocStringByteLen(reinterpret_cast<const char*>(theSource),
                                                         SysStringByteLen(theSource))
                                 : nullptr;
        if (theSource && !theCopy) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(outDest) = theCopy;
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* theObject = *static_cast<IUnknown* const*>(inSource);
        // The slot shares the object, so it takes a reference of its own, which ClearElements
        // later releases.
        if (theObject) theObject->AddRef();
        *static_cast<IUnknown**>(outDest) = theObject;
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy clears what its destination holds. The destination may be raw stack bytes
        // from SafeArrayPutElement, so it has to be made an empty VARIANT first.
        VariantInit(static_cast<VARIANT*>(outDest));
        return VariantCopy(static_cast<VARIANT*>(outDest), static_cast<const VARIANT*>(inSource));
    default:
        std::memcpy(outDest, inSource, inSize);
        return S_OK;
    }
}

// The address of the element at inIndices[0], or null when out of bounds.
void* ElementAddress(SAFEARRAY* inArray, const int32_t* inIndices) {
    if (!inIndices) return nullptr;
    // Computed in 64 bits, as the difference of two 32-bit values can overflow. With lower bound 1
    // and 3 elements, index 3 gives offset 2, while indices 0 and 4 give -1 and 3 and are refused.
    // An empty array has no valid index.
    const int64_t theOffset = int64_t{inIndices[0]} - inArray->rgsabound[0].lLbound;
    if (theOffset < 0 || theOffset >= int64_t{inArray->rgsabound[0].cElements}) return nullptr;
    return static_cast<uint8_t*>(inArray->pvData) + static_cast<size_t>(theOffset) * inArray->cbElements;
}

// The byte size of inCount elements within limits and a lower bound whose upper bound fits 32 bits.
bool CheckShape(uint32_t inElementSize, int32_t inLowerBound, uint32_t inCount, size_t& outBytes) {
    // Lower bound 1 with 2147483647 elements ends exactly at INT32_MAX and passes; lower bound 2
    // with the same count is refused.
    if (int64_t{inLowerBound} + int64_t{inCount} - 1 > INT32_MAX) return false;
    // The product of two 32-bit values fits 64 bits, so the limit is tested on the true size.
    const uint64_t theBytes = uint64_t{inElementSize} * inCount;
    if (theBytes > kMaxSafeArrayBytes) return false;
    outBytes = static_cast<size_t>(theBytes);
    return true;
}

}  // namespace

// Returns the inner SAFEARRAY and not the block, so the result must be released with
// SafeArrayDestroy and not with free. Null stands for a bad type, a bad shape, more than one
// dimension and lack of memory alike.
SAFEARRAY* SafeArrayCreate(VARTYPE inType, uint32_t inDims, const SAFEARRAYBOUND* inBounds) {
    if (inDims != 1 || !inBounds) return nullptr;
    const uint32_t theSize = ElementSize(inType);
    size_t theBytes = 0;
    if (theSize == 0 || !CheckShape(theSize, inBounds->lLbound, inBounds->cElements, theBytes)) return nullptr;
    auto* theBlock = static_cast<SafeArrayBlock*>(std::calloc(1, sizeof(SafeArrayBlock)));
    if (!theBlock) return nullptr;
    // Zeroed data makes each slot an empty element that ClearElements can handle before anything
    // is stored. At least one byte is requested, because calloc may answer null for a size of
    // zero, which would look like a failure.
    void* theData = std::calloc(theBytes ? theBytes : 1, 1);
    if (!theData) {
        std::free(theBlock);
        return nullptr;
    }
    theBlock->vt = inType;
    SAFEARRAY& theArray = theBlock->array;
    theArray.cDims = 1;
    theArray.fFeatures = FeaturesOf(inType);
    theArray.cbElements = theSize;
    theArray.cLocks = 0;
    theArray.pvData = theData;
    theArray.rgsabound[0] = *inBounds;
    return &theArray;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE inType, int32_t inLowerBound, uint32_t inCount) {
    const SAFEARRAYBOUND theBound{inCount, inLowerBound};
    return SafeArrayCreate(inType, 1, &theBound);
}

// A locked array is left untouched, so the caller still owns it and must unlock and try again. The
// elements go first, since clearing them needs both the data and the hidden type; BlockOf then
// gives free the address that calloc returned.
HRESULT SafeArrayDestroy(SAFEARRAY* inArray) {
    if (!inArray) return S_OK;
    if (IsLocked(inArray)) return DISP_E_ARRAYISLOCKED;
    ClearElements(inArray, 0, inArray->rgsabound[0].cElements);
    std::free(inArray->pvData);
    std::free(BlockOf(inArray));
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* inArray) {
    if (!inArray) return E_INVALIDARG;
    std::atomic_ref<uint32_t> theLocks(inArray->cLocks);
    uint32_t theCount = theLocks.load();
    // A failed exchange loads the current count into theCount, so the limit is tested afresh on
    // each round. Without that test the count could wrap to 0 and a locked array would look
    // unlocked.
    do {
        if (theCount == UINT32_MAX) return E_UNEXPECTED;
    } while (!theLocks.compare_exchange_weak(theCount, theCount + 1));
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* inArray) {
    if (!inArray) return E_INVALIDARG;
    std::atomic_ref<uint32_t> theLocks(inArray->cLocks);
    uint32_t theCount = theLocks.load();
    do {
        // An unlock without a matching lock is refused; going below 0 would wrap to UINT32_MAX and
        // block SafeArrayDestroy and SafeArrayRedim.
        if (theCount == 0) return E_UNEXPECTED;
    } while (!theLocks.compare_exchange_weak(theCount, theCount - 1));
    return S_OK;
}

// Each success must be paired with SafeArrayUnaccessData. The lock keeps the data block in place
// but does not stop SafeArrayPutElement, which does not look at the count.
HRESULT SafeArrayAccessData(SAFEARRAY* inArray, void** outData) {
    if (!inArray || !outData) return E_INVALIDARG;
    HRESULT theResult = SafeArrayLock(inArray);
    *outData = SUCCEEDED(theResult) ? inArray->pvData : nullptr;
    return theResult;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* inArray) { return SafeArrayUnlock(inArray); }

uint32_t SafeArrayGetDim(SAFEARRAY* inArray) { return inArray ? inArray->cDims : 0; }

uint32_t SafeArrayGetElemsize(SAFEARRAY* inArray) { return inArray ? inArray->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* inArray, VARTYPE* outType) {
    if (!inArray || !outType) return E_INVALIDARG;
    *outType = TypeOf(inArray);
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* inArray, uint32_t inDim, int32_t* outBound) {
    if (!inArray || !outBound) return E_INVALIDARG;
    if (inDim != 1) return DISP_E_BADINDEX;
    *outBound = inArray->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* inArray, uint32_t inDim, int32_t* outBound) {
    if (!inArray || !outBound) return E_INVALIDARG;
    if (inDim != 1) return DISP_E_BADINDEX;
    // CheckShape keeps this within 32 bits; an empty array answers lower bound - 1.
    *outBound = static_cast<int32_t>(int64_t{inArray->rgsabound[0].lLbound} + inArray->rgsabound[0].cElements - 1);
    return S_OK;
}

// The caller receives its own copy and has to free the string, release the interface or clear the
// VARIANT. outValue is overwritten without freeing what it held, and must have room for one
// element.
HRESULT SafeArrayGetElement(SAFEARRAY* inArray, const int32_t* inIndices, void* outValue) {
    if (!inArray || !outValue) return E_INVALIDARG;
    void* theElement = ElementAddress(inArray, inIndices);
    if (!theElement) return DISP_E_BADINDEX;
    return CopyElement(TypeOf(inArray), inArray->cbElements, outValue, theElement);
}

HRESULT SafeArrayPutElement(SAFEARRAY* inArray, const int32_t* inIndices, void* inValue) {
    if (!inArray) return E_INVALIDARG;
    void* theElement = ElementAddress(inArray, inIndices);
    if (!theElement) return DISP_E_BADINDEX;
    const VARTYPE theType = TypeOf(inArray);
    // BSTRs and interface pointers come as the value itself; everything else by address.
    const bool theByValue = theType == VT_BSTR || theType == VT_DISPATCH || theType == VT_UNKNOWN;
    if (!theByValue && !inValue) return E_INVALIDARG;
    // The new value is built aside first. If the copy fails the old element is still intact, and
    // storing an element's own string back works because it is copied before the old one is freed.
    alignas(VARIANT) uint8_t theCopy[sizeof(VARIANT)];
    HRESULT theResult = CopyElement(theType, inArray->cbElements, theCopy, theByValue ? &inValue : inValue);
    if (FAILED(theResult)) return theResult;
    // ClearElements wants an index, so it is worked back from the address: 16 bytes into an array
    // of 8-byte elements is index 2.
    const size_t theIndex =
        static_cast<size_t>(static_cast<uint8_t*>(theElement) - static_cast<uint8_t*>(inArray->pvData)) /
        inArray->cbElements;
    ClearElements(inArray, theIndex, 1);
    // Moves ownership of the copy into the slot, which is why theCopy is not cleared afterwards.
    std::memcpy(theElement, theCopy, inArray->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* inArray, SAFEARRAY** outCopy) {
    if (!inArray || !outCopy) return E_INVALIDARG;
    *outCopy = nullptr;
    SAFEARRAY* theCopy = SafeArrayCreate(TypeOf(inArray), 1, inArray->rgsabound);
    // The source already passed the type and shape checks, so a null here is reported as lack of
    // memory.
    if (!theCopy) return E_OUTOFMEMORY;
    const VARTYPE theType = TypeOf(inArray);
    for (size_t i = 0; i < inArray->rgsabound[0].cElements; ++i) {
        const size_t theOffset = i * inArray->cbElements;
        HRESULT theResult = CopyElement(theType, inArray->cbElements, static_cast<uint8_t*>(theCopy->pvData) + theOffset,
                                        static_cast<uint8_t*>(inArray->pvData) + theOffset);
        if (FAILED(theResult)) {
            // Slots not reached yet are still zero, so destroying the partial copy releases just
            // what was copied.
            SafeArrayDestroy(theCopy);
            return theResult;
        }
    }
    *outCopy = theCopy;
    return S_OK;
}

// Elements keep their position, not their index: changing only the lower bound from 0 to 1 makes
// the old element 0 element 1.
HRESULT SafeArrayRedim(SAFEARRAY* ioArray, const SAFEARRAYBOUND* inBound) {
    if (!ioArray || !inBound) return E_INVALIDARG;
    if (IsLocked(ioArray)) return DISP_E_ARRAYISLOCKED;
    size_t theBytes = 0;
    if (!CheckShape(ioArray->cbElements, inBound->lLbound, inBound->cElements, theBytes)) return E_OUTOFMEMORY;
    const uint32_t theOld = ioArray->rgsabound[0].cElements;
    // The dropped elements must be freed while the old block still holds them. Shrinking from 5 to
    // 3 clears 2 elements starting at position 3.
    if (inBound->cElements < theOld) ClearElements(ioArray, inBound->cElements, theOld - inBound->cElements);
    void* theData = std::realloc(ioArray->pvData, theBytes ? theBytes : 1);
    // A failed realloc leaves the old block valid, and pvData and the bound are still unchanged;
    // elements dropped by a shrink stay behind as zeroes.
    if (!theData) return E_OUTOFMEMORY;
    ioArray->pvData = theData;
    // realloc leaves the added bytes undefined, and ClearElements would later take them for owned
    // pointers.
    if (inBound->cElements > theOld)
        std::memset(static_cast<uint8_t*>(theData) + size_t{theOld} * ioArray->cbElements, 0,
                    size_t{inBound->cElements - theOld} * ioArray->cbElements);
    ioArray->rgsabound[0] = *inBound;
    return S_OK;
}

namespace platform::com {

SAFEARRAY* CreateByteArray(const void* inBytes, size_t inSize) {
    // Tested on the full size_t before the cast to 32 bits, which could otherwise cut 0x100000005
    // down to 5.
    if (inSize > kMaxSafeArrayBytes) return nullptr;
    SAFEARRAY* theArray = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(inSize));
    // With a size of 0 the copy is skipped, so inBytes may be null then.
    if (theArray && inSize) std::memcpy(theArray->pvData, inBytes, inSize);
    return theArray;
}

// Holds the lock for the lifetime of the object. The count is read after locking, when
// SafeArrayRedim can no longer change it. A null array or a failed lock leaves mLocked unset by
// this constructor.
SafeArrayAccess::SafeArrayAccess(SAFEARRAY* inArray) : mArray(inArray) {
    if (inArray && SUCCEEDED(SafeArrayAccessData(inArray, &mData))) {
        mLocked = true;
        mCount = inArray->rgsabound[0].cElements;
    }
}

SafeArrayAccess::~SafeArrayAccess() {
    // Unlocks only what the constructor locked, so a failed access does not use up another
    // holder's lock. The array must outlive this object.
    if (mLocked) SafeArrayUnaccessData(mArray);
}

}  // namespace platform::com
