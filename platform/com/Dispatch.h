// IDispatch: late-bound calls by member id. A caller asks GetIDsOfNames for the ids of member names and
// calls Invoke with one of the DISPATCH_* kinds and its arguments in DISPPARAMS, last argument first.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct ITypeInfo;  // platform/com/TypeInfo.h

constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;

constexpr uint16_t DISPATCH_METHOD = 0x1;
constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct DISPPARAMS {
    VARIANTARG* rgvarg;         // the arguments, last first; a property put's value is rgvarg[0]
    DISPID* rgdispidNamedArgs;  // ids of the first cNamedArgs entries of rgvarg
    uint32_t cArgs;
    uint32_t cNamedArgs;
};

// What a failed member reports through Invoke's DISP_E_EXCEPTION. The caller owns the BSTRs.
struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    uint32_t dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct IDispatch : IUnknown {
    static constexpr IID kIID{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    virtual HRESULT GetTypeInfoCount(uint32_t* outCount) = 0;
    virtual HRESULT GetTypeInfo(uint32_t inIndex, LCID inLocale, ITypeInfo** outInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID inReserved, LPOLESTR* inNames, uint32_t inCount, LCID inLocale,
                                  DISPID* outIds) = 0;
    virtual HRESULT Invoke(DISPID inMember, REFIID inReserved, LCID inLocale, uint16_t inFlags,
                           DISPPARAMS* inParams, VARIANT* outResult, EXCEPINFO* outException,
                           uint32_t* outArgError) = 0;

protected:
    ~IDispatch() = default;
};

inline constexpr IID IID_IDispatch = IDispatch::kIID;

namespace platform::com {

// Empties an EXCEPINFO, freeing its texts.
void ClearExcepInfo(EXCEPINFO* ioInfo);

}  // namespace platform::com
