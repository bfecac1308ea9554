/*
 * Lets Duktape scripts use COM objects as if they were script objects. PushComObject wraps an
 * object in a target that owns a ComReference, and puts a proxy before it whose traps turn reads,
 * writes, tests and calls into IDispatch calls through InvokeFromScript and InvokeToVariant. A
 * failure travels as two strings on the Duktape stack plus an HRESULT, from which ThrowFailure
 * makes a script Error. gLive holds the references in use; the finaliser and ReleaseAllComObjects
 * both give them back through Release. InstallComObjects has to run first, since wrapping and
 * throwing read what it puts in the stash.
 */
#include "platform/host/ComObjects.h"

#include "platform/com/Activation.h"
#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Utf16.h"
#include "platform/host/ComValues.h"
#include "platform/host/DukText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

using platform::com::ComPtr;
using platform::com::DispatchMemberInfo;
using platform::com::IDispatchInfo;

namespace mvscript {

namespace {

// More arguments than any member takes; a longer call is refused before anything is converted.
constexpr duk_idx_t kMaxArguments = 32;

// Hidden symbols keep these entries out of a script's enumeration and apart from any member name a
// COM object may have.
#define MV_HIDDEN(name) DUK_HIDDEN_SYMBOL("mv" name)
constexpr const char* kReferenceKey = MV_HIDDEN("Reference");  // on a proxy's target: ComReference*
constexpr const char* kTargetKey = MV_HIDDEN("Target");        // on a member function: the target
constexpr const char* kMemberKey = MV_HIDDEN("Member");        // on a member function: its dispatch id
constexpr const char* kHandlerKey = MV_HIDDEN("Handler");      // in the stash
constexpr const char* kPrototypeKey = MV_HIDDEN("Prototype");  // in the stash
constexpr const char* kErrorKey = MV_HIDDEN("Error");          // in the stash: the original Error

// Membership is what makes a stored pointer usable: ReferenceOf rejects a pointer that is not in
// here, so a target that outlives its reference is noticed without touching freed memory.
std::unordered_set<ComReference*> gLive;  // every reference scripts hold; the host is single-threaded

// The entry leaves gLive before the interfaces are released, so code that runs inside an object's
// last Release can no longer reach this reference through ReferenceOf. The caller must not use the
// pointer afterwards.
void Release(ComReference* inReference) {
    gLive.erase(inReference);
    if (inReference->info) inReference->info->Release();
    if (inReference->dispatch) inReference->dispatch->Release();
    if (inReference->unknown) inReference->unknown->Release();
    delete inReference;
}

std::u16string Text(const std::string& inText) { return platform::com::Utf8ToUtf16(inText); }

std::u16string FallbackText(HRESULT inResult) {
    std::string theText = HResultText(inResult);
    if (theText.empty()) {
        // The longest result, such as "Automation error 0x80004005", takes 27 characters and the
        // terminator, so 48 bytes hold it.
        char theCode[48];
        std::snprintf(theCode, sizeof theCode, "Automation error 0x%08X", static_cast<unsigned>(inResult));
        theText = theCode;
    }
    return Text(theText);
}

// The dispatch id of a member name, or DISPID_UNKNOWN.
DISPID FindMember(const ComReference& inObject, std::u16string& ioName) {
    // Every failure, a missing IDispatch included, comes back as DISPID_UNKNOWN; callers cannot
    // tell an unknown name from a failed lookup. The name is passed as a mutable string because
    // GetIDsOfNames takes LPOLESTR pointers.
    if (!inObject.dispatch) return DISPID_UNKNOWN;
    LPOLESTR theName = ioName.data();
    DISPID theId = DISPID_UNKNOWN;
    if (FAILED(inObject.dispatch->GetIDsOfNames(IID_NULL, &theName, 1, LOCALE_USER_DEFAULT, &theId))) return DISPID_UNKNOWN;
    return theId;
}

// TrapGet acts on these: Value is read at once, Function yields a callable, WriteOnly reads as
// undefined, and Unknown is tried as a read first and taken for a method if that read fails in
// certain ways.
enum class MemberForm { Value, Function, WriteOnly, Unknown };

// How a member reads: as a value (a plain property), as a function (a method, or a property with
// arguments), or not at all.
MemberForm FormOf(const ComReference& inObject, DISPID inMember) {
    DispatchMemberInfo theInfo;
    if (!inObject.info || FAILED(inObject.info->GetMemberInfo(inMember, &theInfo))) return MemberForm::Unknown;
    // The method flag is tested first, so a member that is both method and property reads as a
    // function. A property get with getArgs 1 is a Function, to be called as obj.Item(2); with
    // getArgs 0 it is a Value.
    if (theInfo.kinds & DISPATCH_METHOD) return MemberForm::Function;
    if (theInfo.kinds & DISPATCH_PROPERTYGET) return theInfo.getArgs > 0 ? MemberForm::Function : MemberForm::Value;
    return MemberForm::WriteOnly;
}

// Decides the kind of target in PushComObject: a proxy can be called only if its target is
// callable, so such an object needs a function as its target.
bool HasCallableDefault(const ComReference& inObject) {
    DispatchMemberInfo theInfo;
    if (!inObject.info || FAILED(inObject.info->GetMemberInfo(DISPID_VALUE, &theInfo))) return false;
    return (theInfo.kinds & DISPATCH_METHOD) || ((theInfo.kinds & DISPATCH_PROPERTYGET) && theInfo.getArgs > 0);
}

// Works for a proxy as well as for its target, since the hidden key ends up being looked up on the
// target either way. Gives nullptr for a non-object, for an object without the key, and for a
// reference already released.
ComReference* ReferenceOf(duk_context* inContext, duk_idx_t inIndex) {
    if (!duk_is_object(inContext, inIndex)) return nullptr;
    duk_get_prop_string(inContext, inIndex, kReferenceKey);
    auto* theReference = static_cast<ComReference*>(duk_get_pointer(inContext, -1));
    duk_pop(inContext);
    return theReference && gLive.count(theReference) ? theReference : nullptr;
}

[[noreturn]] void ThrowReleased(duk_context* inContext) {
    PushFailure(inContext, u"The object has been released");
    ThrowFailure(inContext, E_UNEXPECTED);
}

// Calls a member with the arguments on the stack from inFirst; pushes the result or throws.
duk_ret_t CallMember(duk_context* inContext, duk_idx_t inTarget, DISPID inMember, duk_idx_t inFirst, duk_idx_t inCount) {
    const ComReference* theObject = ReferenceOf(inContext, inTarget);
    if (!theObject) ThrowReleased(inContext);
    HRESULT theNumber = S_OK;
    // Both flags are passed because a script writes a method call and a read of a property with
    // arguments the same way, obj.Name(1); the object picks the one that applies.
    if (!InvokeFromScript(inContext, *theObject, inMember, DISPATCH_METHOD | DISPATCH_PROPERTYGET, inFirst, inCount, theNumber))
        ThrowFailure(inContext, theNumber);
    return 1;
}

// Refuses a call with more arguments than any member takes before anything else is pushed.
void CheckArgumentCount(duk_context* inContext, duk_idx_t inCount) {
    if (inCount <= kMaxArguments) return;
    // The arguments are dropped to make room on the stack. Nothing below needs them, as
    // ThrowFailure looks only at the two strings on top.
    duk_set_top(inContext, 0);
    PushFailure(inContext, Text(HResultText(DISP_E_BADPARAMCOUNT)));
    ThrowFailure(inContext, DISP_E_BADPARAMCOUNT);
}

// A member function: this function's target and member id say what to call.
duk_ret_t MemberFunction(duk_context* inContext) {
    const duk_idx_t theCount = duk_get_top(inContext);
    CheckArgumentCount(inContext, theCount);
    // With two arguments the stack becomes [a0 a1 function target] once the member id is popped:
    // the arguments still start at 0 and the target is at the top. The script's "this" plays no
    // part, so a member function works when stored in a variable and called alone.
    duk_push_current_function(inContext);
    duk_get_prop_string(inContext, -1, kTargetKey);
    duk_get_prop_string(inContext, -2, kMemberKey);
    const auto theMember = static_cast<DISPID>(duk_get_int(inContext, -1));
    duk_pop(inContext);
    const duk_idx_t theTarget = duk_get_top_index(inContext);
    return CallMember(inContext, theTarget, theMember, 0, theCount);
}

// The function keeps the target, and with it the COM reference, alive even when the script has
// dropped the proxy. A new function is made on each read, so obj.Open === obj.Open is false.
void PushMemberFunction(duk_context* inContext, duk_idx_t inTarget, DISPID inMember) {
    // A relative index would point elsewhere once the function is pushed.
    inTarget = duk_normalize_index(inContext, inTarget);
    duk_push_c_function(inContext, MemberFunction, DUK_VARARGS);
    duk_dup(inContext, inTarget);
    duk_put_prop_string(inContext, -2, kTargetKey);
    duk_push_int(inContext, inMember);
    duk_put_prop_string(inContext, -2, kMemberKey);
}

// Proxy trap get(target, key, receiver).
duk_ret_t TrapGet(duk_context* inContext) {
    const ComReference* theObject = ReferenceOf(inContext, 0);
    if (theObject && duk_is_string(inContext, 1) && !duk_is_symbol(inContext, 1)) {
        DISPID theMember = DISPID_UNKNOWN;
        MemberForm theForm = MemberForm::Unknown;
        {
            // The string lives in its own block so that it is destroyed before the calls below
            // that may throw: Duktape by default unwinds with longjmp, which runs no destructors.
            std::u16string theName = DukStringToUtf16(inContext, 1);
            theMember = FindMember(*theObject, theName);
            if (theMember != DISPID_UNKNOWN) theForm = FormOf(*theObject, theMember);
        }
        if (theMember != DISPID_UNKNOWN) {
            if (theForm == MemberForm::Function) {
                PushMemberFunction(inContext, 0, theMember);
                return 1;
            }
            if (theForm == MemberForm::WriteOnly) return 0;
            HRESULT theNumber = S_OK;
            if (InvokeFromScript(inContext, *theObject, theMember, DISPATCH_PROPERTYGET, 0, 0, theNumber)) return 1;
            // Only these three results suggest a member that must be called; another failure, such
            // as an exception raised by a getter, is thrown as it is. The failed read left a
            // message and a source on the stack, which have to go before the function is pushed.
            if (theForm == MemberForm::Unknown &&
                (theNumber == DISP_E_MEMBERNOTFOUND || theNumber == DISP_E_BADPARAMCOUNT || theNumber == DISP_E_PARAMNOTOPTIONAL)) {
                // An object that does not describe its members: what cannot be read is taken for a method.
                duk_pop_2(inContext);
                PushMemberFunction(inContext, 0, theMember);
                return 1;
            }
            ThrowFailure(inContext, theNumber);
        }
    }
    // Symbols, names the object does not know and reads on a released object are looked up on the
    // target. This is how toString and valueOf are found on the shared prototype.
    duk_dup(inContext, 1);
    duk_get_prop(inContext, 0);
    return 1;
}

// Proxy trap set(target, key, value, receiver).
duk_ret_t TrapSet(duk_context* inContext) {
    const ComReference* theObject = ReferenceOf(inContext, 0);
    if (!theObject) ThrowReleased(inContext);
    // Symbol keys have no COM name, so they are stored on the target itself, where TrapGet finds
    // them again.
    if (!duk_is_string(inContext, 1) || duk_is_symbol(inContext, 1)) {
        duk_dup(inContext, 1);
        duk_dup(inContext, 2);
        duk_put_prop(inContext, 0);
        duk_push_true(inContext);
        return 1;
    }
    DISPID theMember = DISPID_UNKNOWN;
    {
        std::u16string theName = DukStringToUtf16(inContext, 1);
        theMember = FindMember(*theObject, theName);
    }
    // Unlike a read, a write to an unknown name does not fall back to the target: a misspelt
    // property raises an error instead of becoming a script-side property.
    if (theMember == DISPID_UNKNOWN) {
        PushFailure(inContext, u"Object doesn't support this property or method");
        ThrowFailure(inContext, kNoSuchMember);
    }
    HRESULT theNumber = S_OK;
    if (!InvokeFromScript(inContext, *theObject, theMember, DISPATCH_PROPERTYPUT, 2, 1, theNumber))
        ThrowFailure(inContext, theNumber);
    // The trap has to answer true, as a false answer makes the assignment a TypeError in strict
    // code.
    duk_push_true(inContext);
    return 1;
}

// Proxy trap has(target, key).
duk_ret_t TrapHas(duk_context* inContext) {
    const ComReference* theObject = ReferenceOf(inContext, 0);
    if (theObject && duk_is_string(inContext, 1) && !duk_is_symbol(inContext, 1)) {
        bool theFound = false;
        {
            std::u16string theName = DukStringToUtf16(inContext, 1);
            theFound = FindMember(*theObject, theName) != DISPID_UNKNOWN;
        }
        if (theFound) {
            duk_push_true(inContext);
            return 1;
        }
    }
    duk_dup(inContext, 1);
    duk_push_boolean(inContext, duk_has_prop(inContext, 0));
    return 1;
}

// Proxy trap apply(target, this, arguments): calling the object calls its default member.
duk_ret_t TrapApply(duk_context* inContext) {
    duk_get_prop_string(inContext, 2, "length");
    const duk_uint_t theCount = duk_get_uint(inContext, -1);
    duk_pop(inContext);
    // The count is capped at 33 before the cast: 40 becomes 33 and is still refused, while a
    // length too large for the signed duk_idx_t cannot turn negative and slip past the check.
    // After this line theCount is at most 32.
    CheckArgumentCount(inContext, static_cast<duk_idx_t>(std::min<duk_uint_t>(theCount, kMaxArguments + 1)));
    const duk_idx_t theFirst = duk_get_top(inContext);
    for (duk_uint_t i = 0; i < theCount; ++i) duk_get_prop_index(inContext, 2, i);
    return CallMember(inContext, 0, DISPID_VALUE, theFirst, static_cast<duk_idx_t>(theCount));
}

// The target of an object whose default member takes arguments, when called without the proxy.
duk_ret_t CallDefault(duk_context* inContext) {
    const duk_idx_t theCount = duk_get_top(inContext);
    CheckArgumentCount(inContext, theCount);
    // The function being called is itself the target that carries the reference. It lands at index
    // theCount, right behind the arguments.
    duk_push_current_function(inContext);
    return CallMember(inContext, theCount, DISPID_VALUE, 0, theCount);
}

// Finaliser of a target: releases its references.
duk_ret_t Finalize(duk_context* inContext) {
    // Finds nothing when ReleaseAllComObjects has already run, so the reference is not released
    // twice. Clearing the stored pointer first does the same for a second run of the finaliser.
    if (auto* theReference = ReferenceOf(inContext, 0)) {
        duk_push_pointer(inContext, nullptr);
        duk_put_prop_string(inContext, 0, kReferenceKey);
        Release(theReference);
    }
    return 0;
}

// The default value of an object for toString and valueOf: its default property when that reads
// without arguments, else nothing (pushes nothing and answers false).
bool PushDefaultValue(duk_context* inContext) {
    duk_push_this(inContext);
    const ComReference* theObject = ReferenceOf(inContext, -1);
    duk_pop(inContext);
    // An object that does not describe its members has the form Unknown and so counts as having no
    // default value; its default is not tried blindly here. A released object does not throw
    // either, so it can still be turned into text.
    if (!theObject || FormOf(*theObject, DISPID_VALUE) != MemberForm::Value) return false;
    HRESULT theNumber = S_OK;
    if (!InvokeFromScript(inContext, *theObject, DISPID_VALUE, DISPATCH_PROPERTYGET, 0, 0, theNumber))
        ThrowFailure(inContext, theNumber);
    return true;
}

duk_ret_t ObjectToString(duk_context* inContext) {
    if (PushDefaultValue(inContext)) duk_to_string(inContext, -1);
    else duk_push_string(inContext, "[object ActiveXObject]");
    return 1;
}

duk_ret_t ObjectValueOf(duk_context* inContext) {
    // Returning the object itself makes the script's conversion go on to toString. With a default
    // value of 5, obj + 1 gives 6; without one it gives "[object ActiveXObject]1".
    if (!PushDefaultValue(inContext)) duk_push_this(inContext);
    return 1;
}

// new ActiveXObject(progid)
duk_ret_t ActiveXObject(duk_context* inContext) {
    // Arguments after the first are ignored.
    duk_set_top(inContext, std::min<duk_idx_t>(duk_get_top(inContext), 1));
    if (duk_get_top(inContext) < 1) {
        PushFailure(inContext, Text(HResultText(DISP_E_BADPARAMCOUNT)));
        ThrowFailure(inContext, DISP_E_BADPARAMCOUNT);
    }
    // Converting may run script code and throw, so it comes before any C++ object that needs its
    // destructor.
    duk_to_string(inContext, 0);
    HRESULT theResult = S_OK;
    {
        std::u16string theProgId = DukStringToUtf16(inContext, 0);
        CLSID theClass;
        ComPtr<IUnknown> theObject;
        theResult = CLSIDFromProgID(theProgId.c_str(), &theClass);
        if (SUCCEEDED(theResult))
            theResult = CoCreateInstance(theClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, theObject.putVoid());
        if (SUCCEEDED(theResult)) {
            // The proxy takes references of its own, so theObject can drop its one on return. When
            // called with new, the returned proxy replaces the instance that Duktape created.
            PushComObject(inContext, theObject.get());
            return 1;
        }
        PushFailure(inContext, u"Automation server can't create object \"" + theProgId + u"\": " + FallbackText(theResult));
    }
    // Thrown only after the block has destroyed the string and the ComPtr; the message and source
    // are already copied to the Duktape stack.
    ThrowFailure(inContext, theResult);
}

}  // namespace

void InstallComObjects(duk_context* inContext) {
    duk_push_heap_stash(inContext);

    duk_push_object(inContext);  // the proxy handler
    // The numbers fix how many arguments each trap sees, padded with undefined, so the traps can
    // use fixed stack indexes.
    const duk_function_list_entry kTraps[] = {
        {"get", TrapGet, 3}, {"set", TrapSet, 4}, {"has", TrapHas, 2}, {"apply", TrapApply, 3}, {nullptr, nullptr, 0}};
    duk_put_function_list(inContext, -1, kTraps);
    duk_put_prop_string(inContext, -2, kHandlerKey);

    duk_push_object(inContext);  // the prototype of every target
    const duk_function_list_entry kMethods[] = {
        {"toString", ObjectToString, 0}, {"valueOf", ObjectValueOf, 0}, {nullptr, nullptr, 0}};
    duk_put_function_list(inContext, -1, kMethods);
    duk_put_prop_string(inContext, -2, kPrototypeKey);

    // Kept now so that a script which later assigns to Error does not change what ThrowFailure
    // creates.
    duk_get_global_string(inContext, "Error");
    duk_put_prop_string(inContext, -2, kErrorKey);
    duk_pop(inContext);

    duk_push_c_function(inContext, ActiveXObject, DUK_VARARGS);
    duk_put_global_string(inContext, "ActiveXObject");
}

// Pushes exactly one value: a proxy, or undefined for a null object or when memory runs out. The
// caller keeps its own reference. Each call makes a new proxy, so the same COM object pushed twice
// does not compare equal with === in a script.
void PushComObject(duk_context* inContext, IUnknown* inObject) {
    if (!inObject) {
        duk_push_undefined(inContext);
        return;
    }
    auto* theReference = new (std::nothrow) ComReference;
    if (!theReference) {
        duk_push_undefined(inContext);
        return;
    }
    inObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theReference->unknown));
    // An object that does not answer for IUnknown is held by the pointer that was passed in, with
    // a reference added so that Release stays balanced.
    if (!theReference->unknown) {
        inObject->AddRef();
        theReference->unknown = inObject;
    }
    inObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&theReference->dispatch));
    inObject->QueryInterface(IDispatchInfo::kIID, reinterpret_cast<void**>(&theReference->info));
    // Entered before the Duktape calls below, which may throw, so that ReleaseAllComObjects can
    // still find the reference if the target is never finished.
    gLive.insert(theReference);

    if (HasCallableDefault(*theReference)) duk_push_c_function(inContext, CallDefault, DUK_VARARGS);
    else duk_push_object(inContext);
    duk_push_pointer(inContext, theReference);
    duk_put_prop_string(inContext, -2, kReferenceKey);
    duk_push_c_function(inContext, Finalize, 2);
    duk_set_finalizer(inContext, -2);
    duk_push_heap_stash(inContext);
    duk_get_prop_string(inContext, -1, kPrototypeKey);
    // Replaces the default prototype, for a function target too, so both kinds of target share the
    // same toString and valueOf.
    duk_set_prototype(inContext, -3);
    duk_get_prop_string(inContext, -1, kHandlerKey);
    duk_remove(inContext, -2);  // [target handler]
    duk_push_proxy(inContext, 0);
}

ComReference* GetComReference(duk_context* inContext, duk_idx_t inIndex) { return ReferenceOf(inContext, inIndex); }

// On success outResult belongs to the caller, who must clear it. On failure it is empty, outNumber
// holds the error, and the message and source are the top two stack values, ready for
// ThrowFailure.
bool InvokeToVariant(duk_context* inContext, const ComReference& inObject, DISPID inMember, uint16_t inFlags,
                     duk_idx_t inFirst, duk_idx_t inCount, VARIANT& outResult, HRESULT& outNumber) {
    outResult = VARIANT{};
    // Made absolute because a relative index would shift as soon as something is pushed.
    inFirst = duk_normalize_index(inContext, inFirst);
    if (!inObject.dispatch) {
        PushFailure(inContext, u"Object doesn't support this property or method");
        outNumber = kNoSuchMember;
        return false;
    }
    if (inCount > kMaxArguments) {
        PushFailure(inContext, Text(HResultText(DISP_E_BADPARAMCOUNT)));
        outNumber = DISP_E_BADPARAMCOUNT;
        return false;
    }
    std::vector<VARIANT> theArguments(static_cast<size_t>(inCount));
    // Clears the converted arguments on each return, including the one where a later argument
    // fails to convert; the slots not yet filled are still empty variants.
    struct Clearer {
        std::vector<VARIANT>& values;
        ~Clearer() {
            for (VARIANT& theValue : values) VariantClear(&theValue);
        }
    } theClearer{theArguments};
    for (duk_idx_t i = 0; i < inCount; ++i) {
        // rgvarg holds the arguments last first.
        HRESULT theResult = ToVariant(inContext, inFirst + i, theArguments[static_cast<size_t>(inCount - 1 - i)]);
        if (FAILED(theResult)) {
            PushFailure(inContext, FallbackText(theResult) + u" (argument " + Text(std::to_string(i + 1)) + u")");
            outNumber = theResult;
            return false;
        }
    }
    // IDispatch requires the new value of a property put to be passed as a named argument with the
    // id DISPID_PROPERTYPUT.
    DISPID thePutName = DISPID_PROPERTYPUT;
    const bool thePut = (inFlags & DISPATCH_PROPERTYPUT) != 0;
    DISPPARAMS theParams{theArguments.data(), thePut ? &thePutName : nullptr, static_cast<uint32_t>(inCount),
                         thePut ? 1u : 0u};
    EXCEPINFO theException{};
    // Starts at a value no argument index can reach, so an object that leaves it alone gets no
    // argument number in its message.
    uint32_t theArgError = UINT32_MAX;
    const HRESULT theStatus = inObject.dispatch->Invoke(inMember, IID_NULL, LOCALE_USER_DEFAULT, inFlags, &theParams,
                                                        &outResult, &theException, &theArgError);
    if (SUCCEEDED(theStatus)) return true;
    VariantClear(&outResult);
    if (theStatus == DISP_E_EXCEPTION) {
        // An object may postpone filling in the exception; this has to happen before the code and
        // the strings are read.
        if (theException.pfnDeferredFillIn) theException.pfnDeferredFillIn(&theException);
        outNumber = theException.scode ? theException.scode : DISP_E_EXCEPTION;
        std::u16string theMessage(platform::com::BStrView(theException.bstrDescription));
        PushFailure(inContext, theMessage.empty() ? FallbackText(outNumber) : theMessage,
                    platform::com::BStrView(theException.bstrSource));
    } else {
        std::u16string theMessage = FallbackText(theStatus);
        // The index counts in rgvarg order, last argument first: with three arguments, index 0 is
        // reported as argument 3 and index 2 as argument 1.
        if ((theStatus == DISP_E_TYPEMISMATCH || theStatus == DISP_E_OVERFLOW || theStatus == DISP_E_PARAMNOTFOUND) &&
            theArgError < static_cast<uint32_t>(inCount))
            theMessage += u" (argument " + Text(std::to_string(inCount - static_cast<duk_idx_t>(theArgError))) + u")";
        PushFailure(inContext, theMessage);
        outNumber = theStatus;
    }
    // Frees the exception's strings, so it must follow PushFailure, which still reads the source
    // through a view.
    platform::com::ClearExcepInfo(&theException);
    return false;
}

bool InvokeFromScript(duk_context* inContext, const ComReference& inObject, DISPID inMember, uint16_t inFlags,
                      duk_idx_t inFirst, duk_idx_t inCount, HRESULT& outNumber) {
    VARIANT theResult;
    if (!InvokeToVariant(inContext, inObject, inMember, inFlags, inFirst, inCount, theResult, outNumber)) return false;
    const HRESULT theStatus = PushVariant(inContext, theResult);
    VariantClear(&theResult);
    if (SUCCEEDED(theStatus)) return true;
    // Counts on PushVariant leaving one value even when it fails; that value makes way for the
    // message and source.
    duk_pop(inContext);
    PushFailure(inContext, FallbackText(theStatus));
    outNumber = theStatus;
    return false;
}

std::u16string FailureText(HRESULT inResult) { return FallbackText(inResult); }

// Always leaves two values, message below source, even when the source is empty. ThrowFailure and
// the retry in TrapGet depend on that count and order.
void PushFailure(duk_context* inContext, std::u16string_view inMessage, std::u16string_view inSource) {
    PushUtf16(inContext, inMessage);
    PushUtf16(inContext, inSource);
}

void ThrowFailure(duk_context* inContext, HRESULT inNumber) {
    // [... message source]
    duk_push_heap_stash(inContext);
    // The stack goes from [message source stash Error] to [message source Error], and the copied
    // message then becomes the constructor's only argument.
    duk_get_prop_string(inContext, -1, kErrorKey);
    duk_remove(inContext, -2);
    duk_dup(inContext, -3);
    duk_new(inContext, 1);  // [... message source error]
    // HRESULT is signed, so scripts see failures as negative numbers: DISP_E_EXCEPTION,
    // 0x80020009, reads as -2147352567.
    duk_push_number(inContext, inNumber);
    duk_put_prop_string(inContext, -2, "number");
    duk_dup(inContext, -2);
    duk_put_prop_string(inContext, -2, "source");
    duk_dup(inContext, -3);
    duk_put_prop_string(inContext, -2, "description");
    duk_throw_raw(inContext);
    std::abort();  // never reached: duk_throw_raw unwinds
}

// Takes the first entry anew each time, because Release erases it and releasing one object may
// remove others. Proxies that scripts still hold stay valid script objects, but calls and writes
// through them now report a released object.
void ReleaseAllComObjects() {
    while (!gLive.empty()) Release(*gLive.begin());
}

}  // namespace mvscript
