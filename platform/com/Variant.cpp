/*
 * Manages what a VARIANT owns, with the tag deciding how its union is read. Each operation checks
 * the tag with IsValidTag before it touches the payload, and tests VT_BYREF before VT_ARRAY and
 * the plain types, because a reference owns nothing. VariantCopyInd reads through a reference into
 * a borrowed temporary and leaves the owned copy to VariantCopy, which in turn uses VariantClear
 * to empty the destination.
 */
#include "platform/com/Variant.h"

#include "platform/com/BStr.h"
#include "platform/com/Unknown.h"
#include "platform/com/SafeArray.h"

namespace {

// Types a VARIANT may hold by value (with or without VT_ARRAY for the element types arrays hold).
bool IsKnownBaseType(VARTYPE inType) {
    switch (inType) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_INT: case VT_UINT: case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL: case VT_ERROR:
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

// An array or reference needs a real element type, so VT_EMPTY and VT_NULL are refused there,
// while VT_VARIANT is accepted only there. VT_ARRAY | VT_I4 (0x2003) passes; a bare VT_ARRAY
// (0x2000) does not.
bool IsValidTag(VARTYPE inTag) {
    const VARTYPE theBase = inTag & VT_TYPEMASK;
    if (inTag & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    if (inTag & VT_ARRAY) return theBase == VT_VARIANT || (IsKnownBaseType(theBase) && theBase > VT_NULL);
    if (inTag & VT_BYREF) return theBase == VT_VARIANT || (IsKnownBaseType(theBase) && theBase > VT_NULL);
    return IsKnownBaseType(theBase);
}

}  // namespace

void VariantInit(VARIANT* outValue) {
    if (outValue) *outValue = VARIANT{};
}

HRESULT VariantClear(VARIANT* ioValue) {
    if (!ioValue) return E_INVALIDARG;
    if (!IsValidTag(ioValue->vt)) return DISP_E_BADVARTYPE;
    if (ioValue->vt & VT_BYREF) {
        // A reference owns nothing.
    } else if (ioValue->vt & VT_ARRAY) {
        HRESULT theResult = SafeArrayDestroy(ioValue->parray);
        // Leaving before the reset keeps the tag and pointer, so the VARIANT still owns the array
        // that could not be destroyed.
        if (FAILED(theResult)) return theResult;
    } else if (ioValue->vt == VT_BSTR) {
        SysFreeString(ioValue->bstrVal);
    } else if (ioValue->vt == VT_DISPATCH || ioValue->vt == VT_UNKNOWN) {
        if (ioValue->punkVal) ioValue->punkVal->Release();
    }
    // Resetting the tag and payload makes a second clear harmless.
    VariantInit(ioValue);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* outDest, const VARIANT* inSource) {
    if (!outDest || !inSource) return E_INVALIDARG;
    if (!IsValidTag(inSource->vt)) return DISP_E_BADVARTYPE;
    if (outDest == inSource) return S_OK;
    // Starts as a bitwise copy whose pointers are still borrowed; the branches below replace them
    // or take a reference. outDest stays untouched until the copy is complete.
    VARIANT theCopy = *inSource;
    if (inSource->vt & VT_BYREF) {
        // the reference itself is copied
    } else if (inSource->vt & VT_ARRAY) {
        theCopy.parray = nullptr;
        if (inSource->parray) {
            HRESULT theResult = SafeArrayCopy(inSource->parray, &theCopy.parray);
            if (FAILED(theResult)) return theResult;
        }
    } else if (inSource->vt == VT_BSTR) {
        if (inSource->bstrVal) {
            // Copying by byte length keeps embedded null characters and an odd last byte.
            theCopy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(inSource->bstrVal),
                                                    SysStringByteLen(inSource->bstrVal));
            if (!theCopy.bstrVal) return E_OUTOFMEMORY;
        }
    } else if (inSource->vt == VT_DISPATCH || inSource->vt == VT_UNKNOWN) {
        if (inSource->punkVal) inSource->punkVal->AddRef();
    }
    // Cleared only after the source's reference was taken: if both hold the same object, its count
    // cannot reach zero in between.
    HRESULT theResult = VariantClear(outDest);
    if (FAILED(theResult)) {
        // Gives back the copy just made, as outDest could not take it.
        VariantClear(&theCopy);
        return theResult;
    }
    *outDest = theCopy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* outDest, const VARIANT* inSource) {
    if (!outDest || !inSource) return E_INVALIDARG;
    if (!IsValidTag(inSource->vt)) return DISP_E_BADVARTYPE;
    if (!(inSource->vt & VT_BYREF)) return VariantCopy(outDest, inSource);
    if (!inSource->byref) return E_INVALIDARG;
    const VARTYPE theBase = inSource->vt & ~VT_BYREF;
    if (theBase == VT_VARIANT) {
        // One level of reference to a VARIANT, which may itself be a reference: copy what it holds.
        VARIANT theTarget = *inSource->pvarVal;
        // Only one level is followed here; a target that is again a reference is refused with
        // outDest unchanged.
        if (theTarget.vt & VT_BYREF) return E_INVALIDARG;
        return VariantCopy(outDest, &theTarget);
    }
    VARIANT theValue;
    theValue.vt = theBase;
    if (theBase & VT_ARRAY) {
        theValue.parray = *inSource->pparray;
    } else {
        // Signed and unsigned types of one width share a case, because only the bits are moved and
        // the tag keeps their meaning.
        switch (theBase) {
        case VT_I1: case VT_UI1: theValue.bVal = *inSource->pbVal; break;
        case VT_I2: case VT_UI2: theValue.iVal = *inSource->piVal; break;
        case VT_BOOL: theValue.boolVal = *inSource->pboolVal; break;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: theValue.lVal = *inSource->plVal; break;
        case VT_R4: theValue.fltVal = *inSource->pfltVal; break;
        case VT_I8: case VT_UI8: theValue.llVal = *inSource->pllVal; break;
        case VT_R8: theValue.dblVal = *inSource->pdblVal; break;
        case VT_BSTR: theValue.bstrVal = *inSource->pbstrVal; break;
        case VT_DISPATCH: case VT_UNKNOWN: theValue.punkVal = *inSource->ppunkVal; break;
        default: return DISP_E_BADVARTYPE;
        }
    }
    // theValue borrows the referenced value; VariantCopy makes the owned copy.
    if (outDest == inSource) {
        VARIANT theCopy;
        HRESULT theResult = VariantCopy(&theCopy, &theValue);
        // outDest held only a reference, so overwriting it without a clear loses nothing.
        if (SUCCEEDED(theResult)) *outDest = theCopy;
        return theResult;
    }
    return VariantCopy(outDest, &theValue);
}
