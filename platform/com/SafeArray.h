// SAFEARRAY: a one-dimensional array of automation values (bytes, numbers, BSTRs, VARIANTs, interface
// references) that owns its elements. Access locks guard the data: while an array is locked (by
// SafeArrayLock or SafeArrayAccessData) its data stays put, so it can be neither destroyed nor resized
// (DISP_E_ARRAYISLOCKED). Lock counts are atomic; element access itself is not synchronised.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/com/HResult.h"

#include <cstddef>

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

constexpr uint16_t FADF_HAVEVARTYPE = 0x0080;
constexpr uint16_t FADF_BSTR = 0x0100;
constexpr uint16_t FADF_UNKNOWN = 0x0200;
constexpr uint16_t FADF_DISPATCH = 0x0400;
constexpr uint16_t FADF_VARIANT = 0x0800;

// The largest array in bytes; larger requests fail like an allocation failure.
constexpr uint64_t kMaxSafeArrayBytes = 0x7FFFFFFF;

// A new zeroed array; null for more than one dimension, an element type that arrays cannot hold, an
// upper bound beyond 32 bits, a size beyond kMaxSafeArrayBytes, or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE inType, uint32_t inDims, const SAFEARRAYBOUND* inBounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE inType, int32_t inLowerBound, uint32_t inCount);
// Frees the elements and the array; DISP_E_ARRAYISLOCKED (nothing freed) while locked; S_OK for null.
HRESULT SafeArrayDestroy(SAFEARRAY* inArray);
HRESULT SafeArrayLock(SAFEARRAY* inArray);
// E_UNEXPECTED when the array is not locked.
HRESULT SafeArrayUnlock(SAFEARRAY* inArray);
// Locks the array and gives its data (never null, even for no elements).
HRESULT SafeArrayAccessData(SAFEARRAY* inArray, void** outData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* inArray);
uint32_t SafeArrayGetDim(SAFEARRAY* inArray);
uint32_t SafeArrayGetElemsize(SAFEARRAY* inArray);
HRESULT SafeArrayGetVartype(SAFEARRAY* inArray, VARTYPE* outType);
// Bounds of dimension 1; DISP_E_BADINDEX for another dimension.
HRESULT SafeArrayGetLBound(SAFEARRAY* inArray, uint32_t inDim, int32_t* outBound);
HRESULT SafeArrayGetUBound(SAFEARRAY* inArray, uint32_t inDim, int32_t* outBound);
// A copy of one element into outValue (a BSTR*, VARIANT*, interface pointer's address or scalar's
// address): BSTRs and VARIANTs are copied, interfaces AddRef'ed. DISP_E_BADINDEX out of bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* inArray, const int32_t* inIndices, void* outValue);
// Replaces one element with a copy of inValue: a BSTR or interface pointer itself for those element types,
// else the address of the value (a VARIANT*, an int32_t* ...).
HRESULT SafeArrayPutElement(SAFEARRAY* inArray, const int32_t* inIndices, void* inValue);
// A deep copy (unlocked).
HRESULT SafeArrayCopy(SAFEARRAY* inArray, SAFEARRAY** outCopy);
// Changes the element count (and lower bound); removed elements are freed, new ones zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* ioArray, const SAFEARRAYBOUND* inBound);

namespace platform::com {

// A new VT_UI1 array holding a copy of inSize bytes; null when too large or out of memory.
SAFEARRAY* CreateByteArray(const void* inBytes, size_t inSize);

// Holds SafeArrayAccessData for one scope; ok() is false when the array could not be locked.
class SafeArrayAccess {
public:
    explicit SafeArrayAccess(SAFEARRAY* inArray);
    ~SafeArrayAccess();
    SafeArrayAccess(const SafeArrayAccess&) = delete;
    SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;

    bool ok() const { return mLocked; }
    void* data() const { return mData; }
    size_t count() const { return mCount; }

private:
    SAFEARRAY* mArray;
    void* mData = nullptr;
    size_t mCount = 0;
    bool mLocked = false;
};

}  // namespace platform::com
