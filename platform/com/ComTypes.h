// The scalar types of the automation contract, with the widths the contract gives them: 32-bit LONG and
// ULONG whatever the host's long is, UTF-16 text units, and the 16-bit automation boolean (-1 true).
#pragma once

#include <cstdint>

using LONG = int32_t;
using ULONG = uint32_t;
using HRESULT = int32_t;
using SCODE = int32_t;
using DISPID = int32_t;
using LCID = uint32_t;
using VARTYPE = uint16_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// A length-prefixed UTF-16 text allocated by SysAllocString and kin; a null BSTR is the empty text.
using BSTR = OLECHAR*;

// The automation boolean: a type of its own (not a plain 16-bit integer), so that tables built from
// method signatures tell VT_BOOL from VT_I2.
enum VARIANT_BOOL : int16_t { VARIANT_FALSE = 0, VARIANT_TRUE = -1 };

constexpr VARIANT_BOOL ToVariantBool(bool inValue) { return inValue ? VARIANT_TRUE : VARIANT_FALSE; }
