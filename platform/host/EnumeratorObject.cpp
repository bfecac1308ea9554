/*
 * Gives scripts the Enumerator constructor and its methods over two kinds of source. For a COM
 * collection the state holds an IEnumVARIANT and reads one item ahead, so atEnd() can answer
 * without calling it; for an array-like only an index moves, and the source is kept as a hidden
 * property. Each method finds its state through ThisState, and a hidden source decides which kind
 * it is. gLive records the states not yet released, for the finaliser and ReleaseAllEnumerators.
 */
#include "platform/host/EnumeratorObject.h"

#include "platform/com/EnumVariant.h"
#include "platform/host/ComObjects.h"
#include "platform/host/ComValues.h"

#include <new>
#include <unordered_set>

namespace mvscript {

namespace {

constexpr const char* kStateKey = DUK_HIDDEN_SYMBOL("mvEnumState");    // EnumState*
constexpr const char* kSourceKey = DUK_HIDDEN_SYMBOL("mvEnumSource");  // the array-like walked by index
constexpr const char* kPrototypeKey = DUK_HIDDEN_SYMBOL("mvEnumPrototype");

struct EnumState {
    IEnumVARIANT* items = nullptr;  // null for an array-like or an empty enumerator
    VARIANT current;
    bool atEnd = true;
    duk_uarridx_t index = 0;        // position in an array-like
};

std::unordered_set<EnumState*> gLive;

// The erase is what ends the loop in ReleaseAllEnumerators, and it must come before the delete so
// that gLive never lists a freed state.
void Release(EnumState* inState) {
    gLive.erase(inState);
    VariantClear(&inState->current);
    if (inState->items) inState->items->Release();
    delete inState;
}

// Answers null for a value that is no enumerator or whose state has been released: the pointer is
// looked up in gLive before it is dereferenced.
EnumState* StateOf(duk_context* inContext, duk_idx_t inIndex) {
    if (!duk_is_object(inContext, inIndex)) return nullptr;
    duk_get_prop_string(inContext, inIndex, kStateKey);
    auto* theState = static_cast<EnumState*>(duk_get_pointer(inContext, -1));
    duk_pop(inContext);
    return theState && gLive.count(theState) ? theState : nullptr;
}

// The state of `this`, or a thrown error.
EnumState& ThisState(duk_context* inContext) {
    duk_push_this(inContext);
    EnumState* theState = StateOf(inContext, -1);
    duk_pop(inContext);
    if (!theState) {
        PushFailure(inContext, u"Object doesn't support this property or method");
        ThrowFailure(inContext, kNoSuchMember);
    }
    return *theState;
}

// Pushes the array-like and answers true, or leaves the stack as it was and answers false for a
// COM or empty enumerator.
bool PushSource(duk_context* inContext) {
    duk_push_this(inContext);
    const bool theFound = duk_get_prop_string(inContext, -1, kSourceKey);
    duk_remove(inContext, -2);
    if (!theFound) duk_pop(inContext);
    return theFound;
}

// Expects the source on top of the stack. The length is read anew at each call, so a walk follows
// an array that grows or shrinks; a length that is not a number counts as 0.
duk_uarridx_t SourceLength(duk_context* inContext) {
    duk_get_prop_string(inContext, -1, "length");
    const duk_uarridx_t theLength = duk_get_uint(inContext, -1);
    duk_pop(inContext);
    return theLength;
}

// Takes the next item of an IEnumVARIANT into the state; throws when the enumerator fails.
void Fetch(duk_context* inContext, EnumState& ioState) {
    // The old item has to go first, since Next writes over the VARIANT without freeing it.
    VariantClear(&ioState.current);
    ULONG theFetched = 0;
    const HRESULT theResult = ioState.items->Next(1, &ioState.current, &theFetched);
    // The end normally shows as S_FALSE with nothing fetched. The flag is set before the throw
    // below, so after a failure atEnd() is true and a script that catches the error does not loop
    // on.
    ioState.atEnd = theResult != S_OK || theFetched != 1;
    if (FAILED(theResult)) {
        // The temporary text dies at the end of this statement, before ThrowFailure jumps.
        PushFailure(inContext, FailureText(theResult));
        ThrowFailure(inContext, theResult);
    }
}

duk_ret_t AtEnd(duk_context* inContext) {
    EnumState& theState = ThisState(inContext);
    if (PushSource(inContext)) duk_push_boolean(inContext, theState.index >= SourceLength(inContext));
    else duk_push_boolean(inContext, theState.atEnd);
    return 1;
}

duk_ret_t Item(duk_context* inContext) {
    EnumState& theState = ThisState(inContext);
    if (PushSource(inContext)) {
        if (theState.index < SourceLength(inContext)) duk_get_prop_index(inContext, -1, theState.index);
        else duk_push_undefined(inContext);
        return 1;
    }
    // Past the end, item() gives undefined rather than an error.
    if (theState.atEnd) return 0;
    const HRESULT theResult = PushVariant(inContext, theState.current);
    if (FAILED(theResult)) {
        PushFailure(inContext, FailureText(theResult));
        ThrowFailure(inContext, theResult);
    }
    return 1;
}

duk_ret_t MoveNext(duk_context* inContext) {
    EnumState& theState = ThisState(inContext);
    if (PushSource(inContext)) {
        // Stops at the length, so extra calls at the end leave the index alone.
        if (theState.index < SourceLength(inContext)) ++theState.index;
    } else if (theState.items && !theState.atEnd) {
        Fetch(inContext, theState);
    }
    return 0;
}

duk_ret_t MoveFirst(duk_context* inContext) {
    EnumState& theState = ThisState(inContext);
    theState.index = 0;
    if (theState.items) {
        const HRESULT theResult = theState.items->Reset();
        if (FAILED(theResult)) {
            PushFailure(inContext, FailureText(theResult));
            ThrowFailure(inContext, theResult);
        }
        Fetch(inContext, theState);
    }
    return 0;
}

duk_ret_t Finalize(duk_context* inContext) {
    if (EnumState* theState = StateOf(inContext, 0)) {
        duk_push_pointer(inContext, nullptr);
        duk_put_prop_string(inContext, 0, kStateKey);
        Release(theState);
    }
    return 0;
}

// The IEnumVARIANT of a collection's _NewEnum; pushes a failure and answers null when there is none.
IEnumVARIANT* NewEnum(duk_context* inContext, const ComReference& inCollection, HRESULT& outNumber) {
    VARIANT theResult;
    if (!InvokeToVariant(inContext, inCollection, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, 0, 0, theResult,
                         outNumber)) {
        // A missing _NewEnum is reworded: its failure pair is popped and "Object not a collection"
        // below takes its place. Other failures stay on the stack for the caller to throw.
        if (outNumber != DISP_E_MEMBERNOTFOUND) return nullptr;
        duk_pop_2(inContext);
        VariantInit(&theResult);
    }
    IEnumVARIANT* theItems = nullptr;
    if ((theResult.vt == VT_UNKNOWN || theResult.vt == VT_DISPATCH) && theResult.punkVal)
        theResult.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&theItems));
    // QueryInterface gave theItems a reference of its own, so the result can be cleared now.
    VariantClear(&theResult);
    if (!theItems) {
        PushFailure(inContext, u"Object not a collection");
        outNumber = kNotCollection;
    }
    return theItems;
}

// new Enumerator([collection])
duk_ret_t Construct(duk_context* inContext) {
    duk_set_top(inContext, 1);
    const ComReference* theCollection = GetComReference(inContext, 0);
    IEnumVARIANT* theItems = nullptr;
    bool theArrayLike = false;
    if (theCollection) {
        HRESULT theNumber = S_OK;
        theItems = NewEnum(inContext, *theCollection, theNumber);
        if (!theItems) ThrowFailure(inContext, theNumber);
    } else if (!duk_is_undefined(inContext, 0)) {
        // Functions count as objects here, which lets WScript.Arguments in; a string does not, so
        // new Enumerator("abc") throws.
        theArrayLike = duk_is_object(inContext, 0) && duk_has_prop_string(inContext, 0, "length");
        if (!theArrayLike) {
            PushFailure(inContext, u"Object not a collection");
            ThrowFailure(inContext, kNotCollection);
        }
    }
    auto* theState = new (std::nothrow) EnumState;
    if (!theState) {
        if (theItems) theItems->Release();
        PushFailure(inContext, FailureText(E_OUTOFMEMORY));
        ThrowFailure(inContext, E_OUTOFMEMORY);
    }
    theState->items = theItems;
    // Recorded before the duktape calls that may throw, so a state whose object is never finished
    // is still released by ReleaseAllEnumerators.
    gLive.insert(theState);

    duk_push_object(inContext);
    duk_push_heap_stash(inContext);
    duk_get_prop_string(inContext, -1, kPrototypeKey);
    duk_set_prototype(inContext, -3);
    duk_pop(inContext);
    duk_push_pointer(inContext, theState);
    duk_put_prop_string(inContext, -2, kStateKey);
    duk_push_c_function(inContext, Finalize, 2);
    duk_set_finalizer(inContext, -2);
    if (theArrayLike) {
        duk_dup(inContext, 0);
        duk_put_prop_string(inContext, -2, kSourceKey);
    }
    // Comes last because it can throw: by now the object has its pointer and finaliser, so the
    // state goes when the object is collected.
    if (theItems) Fetch(inContext, *theState);
    return 1;
}

}  // namespace

void InstallEnumerator(duk_context* inContext) {
    duk_push_heap_stash(inContext);
    duk_push_object(inContext);
    const duk_function_list_entry kMethods[] = {{"atEnd", AtEnd, 0},       {"item", Item, 0},
                                                {"moveNext", MoveNext, 0}, {"moveFirst", MoveFirst, 0},
                                                {nullptr, nullptr, 0}};
    duk_put_function_list(inContext, -1, kMethods);
    duk_put_prop_string(inContext, -2, kPrototypeKey);
    duk_pop(inContext);
    duk_push_c_function(inContext, Construct, DUK_VARARGS);
    duk_put_global_string(inContext, "Enumerator");
}

void ReleaseAllEnumerators() {
    while (!gLive.empty()) Release(*gLive.begin());
}

}  // namespace mvscript
