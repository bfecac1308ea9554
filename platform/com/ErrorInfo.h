// Error information: what a failed call says about its failure (source, description, the interface's
// GUID), kept per thread. A failing method sets it with SetErrorInfo just before it returns; the caller
// takes it with GetErrorInfo (which empties the slot) after asking ISupportErrorInfo whether the object
// reports errors this way for that interface. The slot holds one reference and is released when the
// thread ends.
#pragma once

#include "platform/com/Unknown.h"

#include <string_view>

struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIID{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
    // S_OK when the object sets error information for calls on inInterface, S_FALSE otherwise.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID inInterface) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

struct IErrorInfo : IUnknown {
    static constexpr IID kIID{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
    virtual HRESULT GetGUID(GUID* outGuid) = 0;
    // The texts are new BSTRs for the caller (null when not set).
    virtual HRESULT GetSource(BSTR* outSource) = 0;
    virtual HRESULT GetDescription(BSTR* outDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* outHelpFile) = 0;
    virtual HRESULT GetHelpContext(uint32_t* outContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID kIID{0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
    virtual HRESULT SetGUID(REFGUID inGuid) = 0;
    virtual HRESULT SetSource(LPOLESTR inSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR inDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR inHelpFile) = 0;
    virtual HRESULT SetHelpContext(uint32_t inContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::kIID;
inline constexpr IID IID_IErrorInfo = IErrorInfo::kIID;
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::kIID;

// A new, empty error object; ask it for IErrorInfo before SetErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** outInfo);
// Replaces the calling thread's error information (null clears it); inReserved must be 0.
HRESULT SetErrorInfo(ULONG inReserved, IErrorInfo* inInfo);
// Hands the calling thread's error information to the caller and clears the slot: S_OK, or S_FALSE with
// *outInfo null when there is none.
HRESULT GetErrorInfo(ULONG inReserved, IErrorInfo** outInfo);

namespace platform::com {

// Sets the calling thread's error information in one step; texts may hold any characters, NULs
// included. S_OK, or E_OUTOFMEMORY (the slot then cleared).
HRESULT SetErrorDetails(REFGUID inInterface, std::u16string_view inSource, std::u16string_view inDescription);

// The error report of an automation class: the source is the version-dependent ProgID registered for
// inClass (none when the class is not registered), the GUID is inInterface. Answers inResult, so a method
// can end with `return ReportErrorInfo(E_FAIL, kClsid, kIid, theText);`.
HRESULT ReportErrorInfo(HRESULT inResult, REFCLSID inClass, REFIID inInterface, std::u16string_view inDescription);

}  // namespace platform::com
