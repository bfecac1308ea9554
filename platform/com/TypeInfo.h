// ITypeInfo and ITypeLib: what a type library says about a server's classes and interfaces, in the part a
// script host reads. A type library lists types by index; each type (a dispatch interface or a class)
// gives its attributes, its functions (one FUNCDESC per method, property read and property write), the
// names and help texts of its members, and the type library that holds it. The attribute and function
// records a caller is handed belong to it until it gives them back through ReleaseTypeAttr and
// ReleaseFuncDesc; BSTRs it is handed are its own to free.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

using MEMBERID = DISPID;
using HREFTYPE = uint32_t;

constexpr MEMBERID MEMBERID_NIL = -1;

constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);

// VARTYPEs that only type descriptions use: no result, and a pointer to the type lptdesc names.
constexpr VARTYPE VT_VOID = 24;
constexpr VARTYPE VT_PTR = 26;

enum TYPEKIND : uint32_t { TKIND_DISPATCH = 4, TKIND_COCLASS = 5 };

// A type's flags (TYPEATTR::wTypeFlags).
enum TYPEFLAGS : uint16_t {
    TYPEFLAG_FCANCREATE = 0x2,       // a class that clients may create
    TYPEFLAG_FHIDDEN = 0x10,         // not shown to users of a browser
    TYPEFLAG_FDUAL = 0x40,           // callable through IDispatch and through its own slots
    TYPEFLAG_FNONEXTENSIBLE = 0x80,  // the object has no members beyond those listed
    TYPEFLAG_FOLEAUTOMATION = 0x100, // only automation-compatible types
    TYPEFLAG_FDISPATCHABLE = 0x1000, // derived from IDispatch
};

enum FUNCKIND : uint32_t { FUNC_DISPATCH = 4 };
enum INVOKEKIND : uint32_t { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4 };
enum CALLCONV : uint32_t { CC_STDCALL = 4 };
enum SYSKIND : uint32_t { SYS_WIN64 = 3 };

constexpr uint16_t PARAMFLAG_FIN = 0x1;
constexpr uint16_t PARAMFLAG_FOUT = 0x2;
constexpr uint16_t PARAMFLAG_FOPT = 0x10;

constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 0x1;

// A type: vt, or for VT_PTR the pointed-to type in lptdesc.
struct TYPEDESC {
    const TYPEDESC* lptdesc = nullptr;
    VARTYPE vt = VT_EMPTY;
};

struct PARAMDESC {
    void* pparamdescex = nullptr;
    uint16_t wParamFlags = 0;  // PARAMFLAG_*
};

struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};

// One function of a dispatch interface: a method, a property read or a property write. The result of a
// property read or of a method with a [retval] is elemdescFunc; lprgelemdescParam lists the others.
struct FUNCDESC {
    MEMBERID memid = MEMBERID_NIL;
    ELEMDESC* lprgelemdescParam = nullptr;
    FUNCKIND funckind = FUNC_DISPATCH;
    INVOKEKIND invkind = INVOKE_FUNC;
    CALLCONV callconv = CC_STDCALL;
    int16_t cParams = 0;
    int16_t cParamsOpt = 0;
    int16_t oVft = 0;  // the function's slot in the dual interface, in bytes
    ELEMDESC elemdescFunc;
    uint16_t wFuncFlags = 0;
};

struct TYPEATTR {
    GUID guid;
    LCID lcid = 0;
    MEMBERID memidConstructor = MEMBERID_NIL;
    MEMBERID memidDestructor = MEMBERID_NIL;
    uint32_t cbSizeInstance = 0;
    TYPEKIND typekind = TKIND_DISPATCH;
    uint16_t cFuncs = 0;
    uint16_t cVars = 0;
    uint16_t cImplTypes = 0;  // a class: its interfaces
    uint16_t cbSizeVft = 0;   // a dual interface: its slots, IDispatch's seven included, in bytes
    uint16_t cbAlignment = 0;
    uint16_t wTypeFlags = 0;  // TYPEFLAGS
    uint16_t wMajorVerNum = 0;
    uint16_t wMinorVerNum = 0;
};

struct TLIBATTR {
    GUID guid;
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN64;
    uint16_t wMajorVerNum = 0;
    uint16_t wMinorVerNum = 0;
    uint16_t wLibFlags = 0;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
    static constexpr IID kIID{0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    virtual HRESULT GetTypeAttr(TYPEATTR** outAttr) = 0;
    // inIndex counts the functions from 0 (TYPEATTR::cFuncs of them); TYPE_E_ELEMENTNOTFOUND beyond.
    virtual HRESULT GetFuncDesc(uint32_t inIndex, FUNCDESC** outDesc) = 0;
    // The member's name, then (room allowing) its parameters' names; *outCount says how many were written.
    virtual HRESULT GetNames(MEMBERID inMember, BSTR* outNames, uint32_t inMaxNames, uint32_t* outCount) = 0;
    // A class: the reference of its inIndex-th interface, for GetRefTypeInfo.
    virtual HRESULT GetRefTypeOfImplType(uint32_t inIndex, HREFTYPE* outRef) = 0;
    virtual HRESULT GetImplTypeFlags(uint32_t inIndex, int32_t* outFlags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* inNames, uint32_t inCount, MEMBERID* outIds) = 0;
    // MEMBERID_NIL: the type's own name and help text; else the member's. Any out-pointer may be null.
    virtual HRESULT GetDocumentation(MEMBERID inMember, BSTR* outName, BSTR* outHelp, uint32_t* outHelpContext,
                                     BSTR* outHelpFile) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE inRef, ITypeInfo** outInfo) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** outLib, uint32_t* outIndex) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* inAttr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* inDesc) = 0;

protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    static constexpr IID kIID{0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    virtual uint32_t GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(uint32_t inIndex, ITypeInfo** outInfo) = 0;
    virtual HRESULT GetTypeInfoType(uint32_t inIndex, TYPEKIND* outKind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID inGuid, ITypeInfo** outInfo) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** outAttr) = 0;
    // -1: the library's own name and help text; else the inIndex-th type's.
    virtual HRESULT GetDocumentation(int32_t inIndex, BSTR* outName, BSTR* outHelp, uint32_t* outHelpContext,
                                     BSTR* outHelpFile) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* inAttr) = 0;

protected:
    ~ITypeLib() = default;
};

inline constexpr IID IID_ITypeInfo = ITypeInfo::kIID;
inline constexpr IID IID_ITypeLib = ITypeLib::kIID;
