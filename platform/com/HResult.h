// Status codes of the automation contract and the helpers that test and describe them.
#pragma once

#include "platform/com/ComTypes.h"

#include <string>

// Takes the code as unsigned because a literal such as 0x80004005 is above the largest int32_t;
// the cast keeps the bits and gives -2147467259. That negative sign is what FAILED looks for.
constexpr HRESULT MakeHResult(uint32_t inValue) { return static_cast<HRESULT>(inValue); }

constexpr HRESULT S_OK = 0;
// Not negative, so SUCCEEDED accepts it; a caller that must tell it from S_OK has to compare with
// S_OK itself.
constexpr HRESULT S_FALSE = 1;

constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
// From here to E_INVALIDARG the values have the form HRESULT_FROM_WIN32 gives: Win32 error 5
// becomes 0x80070005, this very value, so a converted system error and the named constant compare
// equal.
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000D);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000F);
constexpr HRESULT DISP_E_NOTACOLLECTION = MakeHResult(0x80020011);

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201);

// The top bit marks a failure, which makes a sign test enough for this function and for FAILED.
constexpr bool SUCCEEDED(HRESULT inResult) { return inResult >= 0; }
constexpr bool FAILED(HRESULT inResult) { return inResult < 0; }

// A Win32 error code as a failure status (facility 7); 0 stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(int32_t inError) {
    // Negative values pass through, so a status that is already a failure is not converted a
    // second time. For a positive error the low 16 bits are kept and joined to 0x80070000: error 2
    // gives 0x80070002.
    return inError <= 0 ? inError : MakeHResult((static_cast<uint32_t>(inError) & 0xFFFF) | 0x80070000u);
}

// The system's sentence for a status code ("Type mismatch."), UTF-8; empty when there is none.
std::string HResultText(HRESULT inResult);
