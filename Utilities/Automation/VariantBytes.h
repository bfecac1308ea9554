// Byte arrays in automation VARIANTs (one-dimensional SAFEARRAYs of bytes) and small BSTR helpers.
// Any thread; a VARIANT belongs to the call that passed it.
#pragma once

#include "platform/com/ComTypes.h"

#include <cstddef>
#include <cstdint>

struct VARIANT;

// A new VARIANT (VT_ARRAY | VT_UI1) holding a copy of inLength bytes; E_OUTOFMEMORY when the array
// cannot be made, E_POINTER without an output or without data for a non-zero length.
HRESULT PtrToVARIANT(const void* inData, size_t inLength, VARIANT* outVariant);
// Follows references to VARIANTs (at most 11) to a one-dimensional array of bytes, held by value or by
// reference, and locks it: outData and outLength give its bytes until UnaccessVARIANT. E_POINTER for a
// null reference, E_INVALIDARG for anything but such an array, or the locking error.
HRESULT AccessVARIANT(VARIANT* inVariant, const uint8_t*& outData, size_t& outLength);
// Unlocks the array that AccessVARIANT locked.
HRESULT UnaccessVARIANT(VARIANT* inVariant);

// AccessVARIANT for the length of a scope: the bytes stay locked until the lock is destroyed.
class VariantBytesLock {
public:
    explicit VariantBytesLock(VARIANT& ioVariant) : mVariant(ioVariant) { mResult = AccessVARIANT(&mVariant, mData, mLength); }
    ~VariantBytesLock() {
        if (mResult >= 0) UnaccessVARIANT(&mVariant);
    }
    VariantBytesLock(const VariantBytesLock&) = delete;
    VariantBytesLock& operator=(const VariantBytesLock&) = delete;

    // AccessVARIANT's answer: the bytes below are valid only when it is not a failure.
    HRESULT Result() const { return mResult; }
    const uint8_t* Data() const { return mData; }
    size_t Length() const { return mLength; }

private:
    VARIANT& mVariant;
    HRESULT mResult;
    const uint8_t* mData = nullptr;
    size_t mLength = 0;
};

// A new BSTR from a text in code page inCodePage (0, the system's, and 65001 are UTF-8; 1252 is
// Windows-1252; 28591 ISO 8859-1; 20127 ASCII); inLength bytes, or up to the NUL when negative. An empty
// BSTR when the text is null or the code page unknown. The caller frees it.
BSTR MultiByteToBSTR(uint32_t inCodePage, const char* inText, int64_t inLength);
// inText, or one empty BSTR shared by the whole process when it is null (never to be freed).
BSTR BSTROrEmpty(BSTR inText);
