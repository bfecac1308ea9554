/*
 * Converts single values between the duktape stack and VARIANT. ToVariant picks the type from the
 * JS value and gives the VARIANT its own BSTR, array or reference, which the caller later clears.
 * PushVariant starts PushValue at depth 0; PushValue and PushArray then call each other for nested
 * arrays, and the depth they pass along bounds that recursion. Failures come back as an HRESULT,
 * and on the way to JS an undefined is still pushed with it, so the stack grows by one either way.
 */
#include "platform/host/ComValues.h"

#include "platform/com/BStr.h"
#include "platform/com/SafeArray.h"
#include "platform/host/ComObjects.h"
#include "platform/host/DukText.h"

#include <cmath>
#include <cstring>

namespace mvscript {

namespace {

// Limits on what a call may hand back to a script.
constexpr int kMaxNesting = 8;                       // arrays within arrays (and references)
constexpr uint64_t kMaxScriptElements = 1u << 24;   // elements of one array turned into a JS array
constexpr uint64_t kMaxScriptBytes = 1u << 30;      // bytes of one byte array turned into a Uint8Array

HRESULT PushValue(duk_context* inContext, const VARIANT& inValue, int inDepth);

// Pushes the elements of a one-dimensional array as a JS array (bytes as a Uint8Array).
HRESULT PushArray(duk_context* inContext, SAFEARRAY* inArray, int inDepth) {
    // An array-typed VARIANT may hold a null pointer; scripts see null, and it does not count as a
    // failure.
    if (!inArray) {
        duk_push_null(inContext);
        return S_OK;
    }
    VARTYPE theType = VT_EMPTY;
    SafeArrayGetVartype(inArray, &theType);
    platform::com::SafeArrayAccess theAccess(inArray);
    if (!theAccess.ok()) {
        duk_push_undefined(inContext);
        return E_UNEXPECTED;
    }
    if (theType == VT_UI1) {
        if (theAccess.count() > kMaxScriptBytes) {
            duk_push_undefined(inContext);
            return DISP_E_OVERFLOW;
        }
        void* theBuffer = duk_push_fixed_buffer(inContext, theAccess.count());
        if (theAccess.count()) std::memcpy(theBuffer, theAccess.data(), theAccess.count());
        // The view refers to the plain buffer and keeps it alive, so the buffer's own stack slot
        // can go.
        duk_push_buffer_object(inContext, -1, 0, theAccess.count(), DUK_BUFOBJ_UINT8ARRAY);
        duk_remove(inContext, -2);
        return S_OK;
    }
    if (theAccess.count() > kMaxScriptElements) {
        duk_push_undefined(inContext);
        return DISP_E_OVERFLOW;
    }
    const duk_idx_t theArray = duk_push_array(inContext);
    const auto* theElements = static_cast<const uint8_t*>(theAccess.data());
    const uint32_t theSize = inArray->cbElements;
    for (size_t i = 0; i < theAccess.count(); ++i) {
        HRESULT theResult;
        if (theType == VT_VARIANT) {
            theResult = PushValue(inContext, reinterpret_cast<const VARIANT*>(theElements)[i], inDepth + 1);
        } else {
            // The element borrowed into a VARIANT of its type, only to be pushed.
            VARIANT theElement;
            theElement.vt = theType;
            // The value members of a VARIANT share one address, so copying cbElements bytes fills
            // the member PushValue will read: for VT_I2, 2 bytes land in iVal. The element is not
            // cleared afterwards, because the array still owns any string or object in it.
            std::memcpy(&theElement.llVal, theElements + i * theSize, theSize);
            theResult = PushValue(inContext, theElement, inDepth + 1);
        }
        if (FAILED(theResult)) {
            // Cuts off the half-filled array and the undefined left by the failed element, then
            // pushes a single undefined: one bad element fails the whole array.
            duk_set_top(inContext, theArray);
            duk_push_undefined(inContext);
            return theResult;
        }
        duk_put_prop_index(inContext, theArray, static_cast<duk_uarridx_t>(i));
    }
    return S_OK;
}

HRESULT PushValue(duk_context* inContext, const VARIANT& inValue, int inDepth) {
    // The outermost value is depth 0 and each array or reference adds one, so depth 8 still
    // converts and depth 9 is refused.
    if (inDepth > kMaxNesting) {
        duk_push_undefined(inContext);
        return DISP_E_OVERFLOW;
    }
    // Must come before the array test and the switch, since the flag is combined with the type
    // bits. VariantCopyInd yields a copy of the target, which is cleared once the JS value exists.
    if (inValue.vt & VT_BYREF) {
        VARIANT theTarget;
        if (FAILED(VariantCopyInd(&theTarget, &inValue))) {
            duk_push_undefined(inContext);
            return DISP_E_BADVARTYPE;
        }
        HRESULT theResult = PushValue(inContext, theTarget, inDepth + 1);
        VariantClear(&theTarget);
        return theResult;
    }
    if (inValue.vt & VT_ARRAY) return PushArray(inContext, inValue.parray, inDepth);
    switch (inValue.vt) {
    case VT_EMPTY: duk_push_undefined(inContext); return S_OK;
    case VT_NULL: duk_push_null(inContext); return S_OK;
    case VT_I1: duk_push_int(inContext, inValue.cVal); return S_OK;
    case VT_UI1: duk_push_uint(inContext, inValue.bVal); return S_OK;
    case VT_I2: duk_push_int(inContext, inValue.iVal); return S_OK;
    case VT_UI2: duk_push_uint(inContext, inValue.uiVal); return S_OK;
    case VT_I4: case VT_INT: duk_push_number(inContext, inValue.lVal); return S_OK;
    case VT_UI4: case VT_UINT: duk_push_number(inContext, inValue.ulVal); return S_OK;
    // JS numbers are doubles, exact for integers only up to 2^53: 9007199254740993 arrives as
    // 9007199254740992.
    case VT_I8: duk_push_number(inContext, static_cast<double>(inValue.llVal)); return S_OK;
    case VT_UI8: duk_push_number(inContext, static_cast<double>(inValue.ullVal)); return S_OK;
    case VT_R4: duk_push_number(inContext, inValue.fltVal); return S_OK;
    case VT_R8: duk_push_number(inContext, inValue.dblVal); return S_OK;
    case VT_BOOL: duk_push_boolean(inContext, inValue.boolVal != 0); return S_OK;
    case VT_BSTR: PushUtf16(inContext, platform::com::BStrView(inValue.bstrVal)); return S_OK;
    case VT_ERROR:
        // DISP_E_PARAMNOTFOUND is how automation marks an omitted argument, hence undefined. Other
        // codes come out signed, 0x800A01B6 as -2146827850.
        if (inValue.scode == DISP_E_PARAMNOTFOUND) duk_push_undefined(inContext);
        else duk_push_number(inContext, inValue.scode);
        return S_OK;
    case VT_DISPATCH: case VT_UNKNOWN:
        if (inValue.punkVal) PushComObject(inContext, inValue.punkVal);
        else duk_push_null(inContext);
        return S_OK;
    default:
        duk_push_undefined(inContext);
        return DISP_E_BADVARTYPE;
    }
}

}  // namespace

HRESULT ToVariant(duk_context* inContext, duk_idx_t inIndex, VARIANT& outValue) {
    // Overwrites without clearing, so outValue must not own anything on entry.
    outValue = VARIANT{};
    switch (duk_get_type(inContext, inIndex)) {
    case DUK_TYPE_NONE:
    case DUK_TYPE_UNDEFINED:
        return S_OK;
    case DUK_TYPE_NULL:
        outValue.vt = VT_NULL;
        return S_OK;
    case DUK_TYPE_BOOLEAN:
        outValue.vt = VT_BOOL;
        outValue.boolVal = ToVariantBool(duk_get_boolean(inContext, inIndex));
        return S_OK;
    case DUK_TYPE_NUMBER: {
        const double theNumber = duk_get_number(inContext, inIndex);
        // NaN fails the comparisons and goes out as VT_R8. So does negative zero, whose sign an
        // integer would lose. 3.0 becomes VT_I4 3, while 2147483648 and 0.5 become VT_R8.
        if (theNumber >= INT32_MIN && theNumber <= INT32_MAX && std::trunc(theNumber) == theNumber &&
            !(theNumber == 0 && std::signbit(theNumber))) {
            outValue.vt = VT_I4;
            outValue.lVal = static_cast<int32_t>(theNumber);
        } else {
            outValue.vt = VT_R8;
            outValue.dblVal = theNumber;
        }
        return S_OK;
    }
    case DUK_TYPE_STRING: {
        // Duktape reports symbols as strings, so they have to be sorted out before the text is
        // read.
        if (duk_is_symbol(inContext, inIndex)) return DISP_E_TYPEMISMATCH;
        BSTR theText = platform::com::AllocBStr(DukStringToUtf16(inContext, inIndex));
        if (!theText) return E_OUTOFMEMORY;
        outValue.vt = VT_BSTR;
        outValue.bstrVal = theText;
        return S_OK;
    }
    default:
        break;
    }
    if (duk_is_buffer_data(inContext, inIndex)) {
        duk_size_t theSize = 0;
        const void* theBytes = duk_get_buffer_data(inContext, inIndex, &theSize);
        if (theSize > kMaxSafeArrayBytes) return DISP_E_OVERFLOW;
        SAFEARRAY* theArray = platform::com::CreateByteArray(theBytes, theSize);
        if (!theArray) return E_OUTOFMEMORY;
        outValue.vt = VT_ARRAY | VT_UI1;
        outValue.parray = theArray;
        return S_OK;
    }
    if (const ComReference* theObject = GetComReference(inContext, inIndex)) {
        outValue.vt = theObject->dispatch ? VT_DISPATCH : VT_UNKNOWN;
        outValue.punkVal = theObject->dispatch ? theObject->dispatch : theObject->unknown;
        // The VARIANT needs a reference of its own, because VariantClear will release one while
        // the script's proxy keeps its own.
        outValue.punkVal->AddRef();
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT PushVariant(duk_context* inContext, const VARIANT& inValue) { return PushValue(inContext, inValue, 0); }

}  // namespace mvscript
