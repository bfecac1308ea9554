// Automation objects in scripts: `new ActiveXObject(progid)` and every object a call returns are JS
// proxies over one IDispatch. A member name is resolved with GetIDsOfNames (so without regard to case)
// and told apart by the object's member table: reading a property invokes its read, assigning invokes
// its write, and a method (or a property with arguments, such as Item) reads as a function. An object
// whose default member takes arguments can itself be called: coll(1). A failed call throws an Error whose
// message is the error description, with `number` (the HRESULT as a signed 32-bit number), `source` (the
// ProgID from the error information) and `description`. Each proxy holds one reference, released when
// the proxy is finalised or at exit (ReleaseAllComObjects).
//
// Native functions follow one rule because duktape unwinds errors with longjmp, which skips C++
// destructors: all C++ work with owned state happens in an inner scope that pushes either its result or
// a failure, and the JS error is thrown only after that scope has ended.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/DispatchInfo.h"

#include <duktape.h>

#include <string>
#include <string_view>

namespace mvscript {

// The references one script object holds.
struct ComReference {
    IUnknown* unknown = nullptr;                   // identity; always set
    IDispatch* dispatch = nullptr;                 // when the object has IDispatch
    platform::com::IDispatchInfo* info = nullptr;  // when it describes its members
};

// JScript's codes for errors the host itself reports.
constexpr HRESULT kNoSuchMember = static_cast<HRESULT>(0x800A01B6);    // Object doesn't support ...
constexpr HRESULT kCannotCreate = static_cast<HRESULT>(0x800A01AD);    // Automation server can't ...
constexpr HRESULT kSubscriptRange = static_cast<HRESULT>(0x800A0009);  // Subscript out of range
constexpr HRESULT kNotCollection = static_cast<HRESULT>(0x800A01C3);   // Object not a collection

// Defines ActiveXObject and keeps the proxy handler and the objects' prototype in the heap stash.
void InstallComObjects(duk_context* inContext);

// Pushes a new script object over inObject (one reference of its own); undefined when null.
void PushComObject(duk_context* inContext, IUnknown* inObject);
// The references of the script object at inIndex, or null when it is none (or has been released).
ComReference* GetComReference(duk_context* inContext, duk_idx_t inIndex);

// Invokes inMember with the inCount values from inFirst as arguments (last value = the new value of a
// property write). Pushes the result and answers true, or pushes [message, source], sets outNumber and
// answers false; the caller then ends its C++ scope and calls ThrowFailure.
bool InvokeFromScript(duk_context* inContext, const ComReference& inObject, DISPID inMember, uint16_t inFlags,
                      duk_idx_t inFirst, duk_idx_t inCount, HRESULT& outNumber);
// As InvokeFromScript, but hands the result over as a VARIANT (the caller clears it) and pushes nothing
// on success.
bool InvokeToVariant(duk_context* inContext, const ComReference& inObject, DISPID inMember, uint16_t inFlags,
                     duk_idx_t inFirst, duk_idx_t inCount, VARIANT& outResult, HRESULT& outNumber);
// The sentence for a status code ("Type mismatch.", or "Automation error 0x...").
std::u16string FailureText(HRESULT inResult);
// Pushes [message, source] for a failure the host detects itself.
void PushFailure(duk_context* inContext, std::u16string_view inMessage, std::u16string_view inSource = {});
// Throws an Error from the [message, source] on top of the stack. Call with no C++ object alive.
[[noreturn]] void ThrowFailure(duk_context* inContext, HRESULT inNumber);

// Releases every object scripts still hold (at exit, and before WScript.Quit ends the process).
void ReleaseAllComObjects();

}  // namespace mvscript
