// VARIANT: the tagged value of automation calls. A VARIANT owns what its tag says it holds (a BSTR, one
// interface reference, a SAFEARRAY), except with VT_BYREF, where it only points at a value owned
// elsewhere. VariantClear frees what it owns; VariantCopy makes a deep copy.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/com/HResult.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    uint16_t wReserved1 = 0;
    uint16_t wReserved2 = 0;
    uint16_t wReserved3 = 0;
    union {
        int64_t llVal = 0;
        uint64_t ullVal;
        int32_t lVal;
        uint32_t ulVal;
        int32_t intVal;
        uint32_t uintVal;
        int16_t iVal;
        uint16_t uiVal;
        int8_t cVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        // VT_BYREF forms: a pointer to a value of the base type.
        int64_t* pllVal;
        uint64_t* pullVal;
        int32_t* plVal;
        uint32_t* pulVal;
        int32_t* pintVal;
        uint32_t* puintVal;
        int16_t* piVal;
        uint16_t* puiVal;
        int8_t* pcVal;
        uint8_t* pbVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};

using VARIANTARG = VARIANT;

// Flags of VariantChangeType.
constexpr uint16_t VARIANT_NOVALUEPROP = 0x01;  // an object does not convert through its default property
constexpr uint16_t VARIANT_ALPHABOOL = 0x02;    // a boolean becomes "True"/"False" instead of "-1"/"0"
constexpr uint16_t VARIANT_NOUSEROVERRIDE = 0x04;
constexpr uint16_t VARIANT_LOCALBOOL = 0x10;    // as VARIANT_ALPHABOOL (the C locale's names)

void VariantInit(VARIANT* outValue);
// Frees what the VARIANT owns and leaves it VT_EMPTY. DISP_E_ARRAYISLOCKED (VARIANT unchanged) for a
// locked array; DISP_E_BADVARTYPE for an unknown tag.
HRESULT VariantClear(VARIANT* ioValue);
// Clears outDest, then makes it a deep copy of inSource (a VT_BYREF source is copied as the reference).
HRESULT VariantCopy(VARIANT* outDest, const VARIANT* inSource);
// As VariantCopy, but a VT_BYREF source is followed and its value copied.
HRESULT VariantCopyInd(VARIANT* outDest, const VARIANT* inSource);
// Converts inSource to type inType into outDest (which may be inSource itself), following the rules of
// automation: numbers convert in range or fail with DISP_E_OVERFLOW (fractions round half to even),
// texts parse as C-locale numbers or fail with DISP_E_TYPEMISMATCH, booleans are -1 and 0, VT_BYREF
// sources are followed, objects convert through their default property unless VARIANT_NOVALUEPROP.
// On failure outDest is left as it was.
HRESULT VariantChangeType(VARIANT* outDest, const VARIANT* inSource, uint16_t inFlags, VARTYPE inType);
HRESULT VariantChangeTypeEx(VARIANT* outDest, const VARIANT* inSource, LCID inLocale, uint16_t inFlags,
                            VARTYPE inType);

namespace platform::com {

// Owns one VARIANT and clears it on destruction.
class UniqueVariant {
public:
    UniqueVariant() = default;
    ~UniqueVariant() { VariantClear(&mValue); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;

    VARIANT* get() { return &mValue; }
    const VARIANT* get() const { return &mValue; }
    VARIANT* operator->() { return &mValue; }
    const VARIANT* operator->() const { return &mValue; }
    // Hands the value to the caller and leaves this one empty.
    VARIANT release() {
        VARIANT theValue = mValue;
        VariantInit(&mValue);
        return theValue;
    }

private:
    VARIANT mValue;
};

}  // namespace platform::com
