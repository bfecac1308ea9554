// Dispatch tables: one table per dispatch interface says, row by row, each member's name, dispatch id and
// the member functions behind its method, property read and property write. GetIDsOfNames, Invoke and
// the member kinds a script host asks for all come from the table (DispatchEngine.h), and the argument
// and result types come from the member functions' own signatures, so they cannot drift apart.
//
// A class declares its table with DispatchMembers<Class>:
//
//     const platform::com::DispatchTable& XPoint::Table() {
//         using M = platform::com::DispatchMembers<XPoint>;
//         static constexpr platform::com::DispatchMember kMembers[] = {
//             M::Property<&XPoint::get_String, &XPoint::put_String>(u"String", 1),
//             M::PropertyGet<&XPoint::get_Width>(u"Width", 8),
//             M::Method<&XPoint::Offset>(u"Offset", 9).OptionalFrom(1),
//         };
//         static constexpr platform::com::DispatchTable kTable{IID_IXPoint, kMembers};
//         return kTable;
//     }
//
// Member functions return HRESULT. Arguments may be int32_t, uint32_t, int16_t, uint8_t, float, double,
// VARIANT_BOOL, BSTR (borrowed; null is the empty text), IDispatch* / IUnknown* (borrowed; may be null),
// VARIANT or const VARIANT& (the caller's value as given, borrowed) and VARIANT* ([out]: the caller's
// by-reference VARIANT or a temporary; clear it before writing). A trailing pointer to one of the value
// types (int32_t*, BSTR*, VARIANT*, IDispatch** ...) is the [out, retval]: the callee stores a value it
// hands over (a new BSTR, one reference). A property write takes its index arguments, then the new value.
// Arguments from OptionalFrom(n) on may be left out: a VARIANT then holds VT_ERROR DISP_E_PARAMNOTFOUND,
// any other type its zero value. Help gives the member's help text in the type library (TypeLibrary.h),
// which also describes the interface from the table.
#pragma once

#include "platform/com/BStr.h"
#include "platform/com/Dispatch.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace platform::com {

constexpr size_t kMaxDispatchArguments = 8;

// One member function behind a member: its thunk and its argument and result types.
struct DispatchCall {
    // Calls the member function on inObject (the implementing class, as void*) with inArguments already
    // coerced to argTypes; stores the retval into outResult when given.
    using Thunk = HRESULT (*)(void* inObject, VARIANT* const* inArguments, VARIANT* outResult);

    Thunk thunk = nullptr;
    uint8_t argCount = 0;
    uint8_t requiredCount = 0;
    VARTYPE argTypes[kMaxDispatchArguments] = {};  // VT_VARIANT: as given; VT_BYREF | VT_VARIANT: [out]
    VARTYPE resultType = VT_EMPTY;                 // VT_EMPTY when there is no retval

    constexpr bool exists() const { return thunk != nullptr; }
};

struct DispatchMember {
    std::u16string_view name;
    DISPID id = DISPID_UNKNOWN;
    DispatchCall method;
    DispatchCall get;
    DispatchCall put;
    std::string_view help;  // what the type library says of the member

    constexpr DispatchMember Help(std::string_view inHelp) const {
        DispatchMember theMember = *this;
        theMember.help = inHelp;
        return theMember;
    }

    // Arguments of the method or property read from inFirst on are optional.
    constexpr DispatchMember OptionalFrom(uint8_t inFirst) const {
        DispatchMember theMember = *this;
        if (inFirst < theMember.method.requiredCount) theMember.method.requiredCount = inFirst;
        if (inFirst < theMember.get.requiredCount) theMember.get.requiredCount = inFirst;
        return theMember;
    }
};

struct DispatchTable {
    IID iid;                                // the interface the table describes
    std::span<const DispatchMember> members;
    uint16_t typeFlags = 0;                 // the type library's TYPEFLAG_* beyond those of every dual interface
};

namespace dispatch_detail {

template <class T>
struct Arg;  // in-argument types
template <> struct Arg<int32_t> { static constexpr VARTYPE kType = VT_I4; static int32_t From(VARIANT* v) { return v->lVal; } };
template <> struct Arg<uint32_t> { static constexpr VARTYPE kType = VT_UI4; static uint32_t From(VARIANT* v) { return v->ulVal; } };
template <> struct Arg<int16_t> { static constexpr VARTYPE kType = VT_I2; static int16_t From(VARIANT* v) { return v->iVal; } };
template <> struct Arg<uint8_t> { static constexpr VARTYPE kType = VT_UI1; static uint8_t From(VARIANT* v) { return v->bVal; } };
template <> struct Arg<float> { static constexpr VARTYPE kType = VT_R4; static float From(VARIANT* v) { return v->fltVal; } };
template <> struct Arg<double> { static constexpr VARTYPE kType = VT_R8; static double From(VARIANT* v) { return v->dblVal; } };
template <> struct Arg<VARIANT_BOOL> { static constexpr VARTYPE kType = VT_BOOL; static VARIANT_BOOL From(VARIANT* v) { return v->boolVal; } };
template <> struct Arg<BSTR> { static constexpr VARTYPE kType = VT_BSTR; static BSTR From(VARIANT* v) { return v->bstrVal; } };
template <> struct Arg<IDispatch*> { static constexpr VARTYPE kType = VT_DISPATCH; static IDispatch* From(VARIANT* v) { return v->pdispVal; } };
template <> struct Arg<IUnknown*> { static constexpr VARTYPE kType = VT_UNKNOWN; static IUnknown* From(VARIANT* v) { return v->punkVal; } };
template <> struct Arg<VARIANT> { static constexpr VARTYPE kType = VT_VARIANT; static VARIANT From(VARIANT* v) { return *v; } };
template <> struct Arg<const VARIANT&> { static constexpr VARTYPE kType = VT_VARIANT; static const VARIANT& From(VARIANT* v) { return *v; } };
template <> struct Arg<VARIANT*> { static constexpr VARTYPE kType = VT_BYREF | VT_VARIANT; static VARIANT* From(VARIANT* v) { return v; } };

template <class T>
struct Result;  // [out, retval] types: the pointee of the trailing pointer
template <VARTYPE kVt, class T, auto kField>
struct ScalarResult {
    static constexpr VARTYPE kType = kVt;
    static void Store(T& ioValue, VARIANT* outResult) {
        outResult->vt = kVt;
        outResult->*kField = ioValue;
    }
    static void Discard(T&) {}
};
template <> struct Result<int32_t> : ScalarResult<VT_I4, int32_t, &VARIANT::lVal> {};
template <> struct Result<uint32_t> : ScalarResult<VT_UI4, uint32_t, &VARIANT::ulVal> {};
template <> struct Result<int16_t> : ScalarResult<VT_I2, int16_t, &VARIANT::iVal> {};
template <> struct Result<uint8_t> : ScalarResult<VT_UI1, uint8_t, &VARIANT::bVal> {};
template <> struct Result<float> : ScalarResult<VT_R4, float, &VARIANT::fltVal> {};
template <> struct Result<double> : ScalarResult<VT_R8, double, &VARIANT::dblVal> {};
template <> struct Result<VARIANT_BOOL> : ScalarResult<VT_BOOL, VARIANT_BOOL, &VARIANT::boolVal> {};
template <> struct Result<BSTR> {
    static constexpr VARTYPE kType = VT_BSTR;
    static void Store(BSTR& ioValue, VARIANT* outResult) {
        outResult->vt = VT_BSTR;
        outResult->bstrVal = ioValue;
    }
    static void Discard(BSTR& ioValue) { SysFreeString(ioValue); }
};
template <class I, VARTYPE kVt>
struct InterfaceResult {
    static constexpr VARTYPE kType = kVt;
    static void Store(I*& ioValue, VARIANT* outResult) {
        outResult->vt = kVt;
        outResult->punkVal = ioValue;
    }
    static void Discard(I*& ioValue) {
        if (ioValue) ioValue->Release();
    }
};
template <> struct Result<IDispatch*> : InterfaceResult<IDispatch, VT_DISPATCH> {};
template <> struct Result<IUnknown*> : InterfaceResult<IUnknown, VT_UNKNOWN> {};
template <> struct Result<VARIANT> {
    static constexpr VARTYPE kType = VT_VARIANT;
    static void Store(VARIANT& ioValue, VARIANT* outResult) { *outResult = ioValue; }
    static void Discard(VARIANT& ioValue) { VariantClear(&ioValue); }
};

template <class P, class = void>
struct IsResultPointer : std::false_type {};
template <class P>
struct IsResultPointer<P, std::void_t<decltype(Result<std::remove_pointer_t<P>>::kType)>>
    : std::bool_constant<std::is_pointer_v<P>> {};

template <class... P>
struct Signature {
    static constexpr size_t kCount = sizeof...(P);
    using Tuple = std::tuple<P...>;
    template <size_t I>
    using At = std::tuple_element_t<I, Tuple>;
    static constexpr bool HasResult() {
        if constexpr (kCount == 0) return false;
        else return IsResultPointer<At<kCount - 1>>::value;
    }
};

template <auto kFunction>
struct Member;
template <class C, class... P, HRESULT (C::*kFunction)(P...)>
struct Member<kFunction> : Signature<P...> {
    using Class = C;
    template <class Object, class... A>
    static HRESULT Call(Object* inObject, A&&... inArgs) {
        return (static_cast<C*>(inObject)->*kFunction)(std::forward<A>(inArgs)...);
    }
};
template <class C, class... P, HRESULT (C::*kFunction)(P...) const>
struct Member<kFunction> : Signature<P...> {
    using Class = C;
    template <class Object, class... A>
    static HRESULT Call(Object* inObject, A&&... inArgs) {
        return (static_cast<const C*>(inObject)->*kFunction)(std::forward<A>(inArgs)...);
    }
};

template <class Self, auto kFunction, bool kMayReturn>
struct Thunk {
    using M = Member<kFunction>;
    static constexpr bool kHasResult = kMayReturn && M::HasResult();
    static constexpr size_t kArgs = kHasResult ? M::kCount - 1 : M::kCount;
    static_assert(kArgs <= kMaxDispatchArguments, "too many dispatch arguments");

    static HRESULT Invoke(void* inObject, VARIANT* const* inArguments, VARIANT* outResult) {
        return Expand(static_cast<Self*>(inObject), inArguments, outResult, std::make_index_sequence<kArgs>{});
    }

    template <size_t... I>
    static HRESULT Expand(Self* inObject, VARIANT* const* inArguments, VARIANT* outResult, std::index_sequence<I...>) {
        if constexpr (kHasResult) {
            using R = std::remove_pointer_t<typename M::template At<M::kCount - 1>>;
            R theResult{};
            HRESULT theStatus = M::Call(inObject, Arg<typename M::template At<I>>::From(inArguments[I])..., &theResult);
            if (theStatus >= 0 && outResult) Result<R>::Store(theResult, outResult);
            else Result<R>::Discard(theResult);
            return theStatus;
        } else {
            return M::Call(inObject, Arg<typename M::template At<I>>::From(inArguments[I])...);
        }
    }

    template <size_t... I>
    static constexpr DispatchCall Describe(std::index_sequence<I...>) {
        DispatchCall theCall;
        theCall.thunk = &Invoke;
        theCall.argCount = static_cast<uint8_t>(kArgs);
        theCall.requiredCount = static_cast<uint8_t>(kArgs);
        ((theCall.argTypes[I] = Arg<typename M::template At<I>>::kType), ...);
        if constexpr (kHasResult)
            theCall.resultType = Result<std::remove_pointer_t<typename M::template At<M::kCount - 1>>>::kType;
        return theCall;
    }
    static constexpr DispatchCall Describe() { return Describe(std::make_index_sequence<kArgs>{}); }
};

}  // namespace dispatch_detail

// The row builders of class Self's table (see the top of this file).
template <class Self>
struct DispatchMembers {
    template <auto kMethod>
    static constexpr DispatchMember Method(std::u16string_view inName, DISPID inId) {
        DispatchMember theMember;
        theMember.name = inName;
        theMember.id = inId;
        theMember.method = dispatch_detail::Thunk<Self, kMethod, true>::Describe();
        return theMember;
    }
    template <auto kGet>
    static constexpr DispatchMember PropertyGet(std::u16string_view inName, DISPID inId) {
        DispatchMember theMember;
        theMember.name = inName;
        theMember.id = inId;
        theMember.get = dispatch_detail::Thunk<Self, kGet, true>::Describe();
        return theMember;
    }
    template <auto kPut>
    static constexpr DispatchMember PropertyPut(std::u16string_view inName, DISPID inId) {
        DispatchMember theMember;
        theMember.name = inName;
        theMember.id = inId;
        theMember.put = dispatch_detail::Thunk<Self, kPut, false>::Describe();
        return theMember;
    }
    template <auto kGet, auto kPut>
    static constexpr DispatchMember Property(std::u16string_view inName, DISPID inId) {
        DispatchMember theMember = PropertyGet<kGet>(inName, inId);
        theMember.put = dispatch_detail::Thunk<Self, kPut, false>::Describe();
        return theMember;
    }
};

}  // namespace platform::com
