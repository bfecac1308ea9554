// Values between JavaScript and VARIANT, as the script host passes them: numbers (integral ones that fit
// 32 bits as VT_I4, others as VT_R8), strings (BSTR), booleans, undefined (VT_EMPTY), null (VT_NULL),
// byte buffers (Uint8Array, ArrayBuffer and the other buffer views <-> VT_ARRAY | VT_UI1), automation
// objects (VT_DISPATCH / VT_UNKNOWN); arrays of other element types become JS arrays. Neither function
// throws a JS error (only an allocation failure inside duktape can).
#pragma once

#include "platform/com/Variant.h"

#include <duktape.h>

namespace mvscript {

// The value at inIndex as a new VARIANT the caller owns; DISP_E_TYPEMISMATCH (outValue empty) for a value
// that has no automation form (functions, plain objects, symbols), DISP_E_OVERFLOW for a buffer beyond the
// array limit.
HRESULT ToVariant(duk_context* inContext, duk_idx_t inIndex, VARIANT& outValue);

// Pushes exactly one value: the JS form of inValue, or undefined when it has none (the status says why:
// DISP_E_BADVARTYPE for a type without a JS form, DISP_E_OVERFLOW for arrays too large or nested too deep).
HRESULT PushVariant(duk_context* inContext, const VARIANT& inValue);

}  // namespace mvscript
