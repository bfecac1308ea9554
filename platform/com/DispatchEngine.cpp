/*
 * Answers late-bound calls from a class's dispatch table. A caller turns a name into an id, then
 * invokes by that id: the engine finds the table row, picks its method, read or write entry from
 * the flags, checks the argument count, puts the arguments in declared order, coerces them to the
 * declared types and hands pointers to the entry's thunk. A failing member's details travel
 * through the thread's error information, which is emptied before the call and collected after a
 * failure.
 */
#include "platform/com/DispatchEngine.h"

#include "platform/com/ErrorInfo.h"

#include <new>

namespace platform::com {

namespace {

char16_t FoldCase(char16_t inChar) {
    return inChar >= u'A' && inChar <= u'Z' ? static_cast<char16_t>(inChar - u'A' + u'a') : inChar;
}

// The NUL test comes before the comparison, so a shorter inName ends the loop at its terminator
// and nothing past it is read. The final test rejects an inName that merely begins with the
// member's name.
bool SameName(std::u16string_view inMemberName, const OLECHAR* inName) {
    size_t i = 0;
    for (; i < inMemberName.size(); ++i)
        if (!inName[i] || FoldCase(inName[i]) != FoldCase(inMemberName[i])) return false;
    return inName[i] == u'\0';
}

bool IsMissing(const VARIANT& inArgument) {
    return inArgument.vt == VT_ERROR && inArgument.scode == DISP_E_PARAMNOTFOUND;
}

// The zero value of a declared type, for an optional argument left out.
void SetZero(VARTYPE inType, VARIANT& outValue) {
    outValue = VARIANT{};
    // A member that takes a plain VARIANT gets the "parameter not found" marker and can tell an
    // omitted argument from an empty one. A by-reference VARIANT stays empty, since there is no
    // caller variable to point to.
    if (inType == VT_VARIANT) {
        outValue.vt = VT_ERROR;
        outValue.scode = DISP_E_PARAMNOTFOUND;
    } else if (inType != (VT_BYREF | VT_VARIANT)) {
        outValue.vt = inType;
    }
}

// Coerces one caller argument to the declared type; outPass is what the thunk receives.
HRESULT Coerce(VARIANT& inArgument, VARTYPE inType, bool inMissing, VARIANT& ioScratch, VARIANT*& outPass) {
    if (inMissing) {
        SetZero(inType, ioScratch);
        outPass = &ioScratch;
        return S_OK;
    }
    if (inType == VT_VARIANT) {
        outPass = &inArgument;
        return S_OK;
    }
    if (inType == (VT_BYREF | VT_VARIANT)) {
        // Passing the caller's own variable lets the member's writes reach it. For any other
        // argument the member gets the scratch variant, and what it writes there is dropped after
        // the call.
        outPass = inArgument.vt == (VT_BYREF | VT_VARIANT) && inArgument.pvarVal ? inArgument.pvarVal : &ioScratch;
        return S_OK;
    }
    outPass = &ioScratch;
    if (inType == VT_DISPATCH || inType == VT_UNKNOWN) {
        // A script's null or nothing is a null reference.
        const VARIANT* theValue = &inArgument;
        if (theValue->vt == (VT_BYREF | VT_VARIANT) && theValue->pvarVal) theValue = theValue->pvarVal;
        if (theValue->vt == VT_NULL || theValue->vt == VT_EMPTY) {
            ioScratch = VARIANT{};
            ioScratch.vt = inType;
            return S_OK;
        }
    }
    return VariantChangeType(&ioScratch, &inArgument, 0, inType);
}

// Puts the member's own HRESULT in scode, because Invoke itself returns DISP_E_EXCEPTION whatever
// the failure was. The old contents of *outException are overwritten without being freed.
HRESULT Fail(HRESULT inResult, EXCEPINFO* outException) {
    if (outException) {
        *outException = EXCEPINFO{};
        outException->scode = inResult;
        IErrorInfo* theInfo = nullptr;
        if (GetErrorInfo(0, &theInfo) == S_OK && theInfo) {
            theInfo->GetSource(&outException->bstrSource);
            theInfo->GetDescription(&outException->bstrDescription);
            theInfo->GetHelpFile(&outException->bstrHelpFile);
            theInfo->GetHelpContext(&outException->dwHelpContext);
            theInfo->Release();
        }
    }
    return DISP_E_EXCEPTION;
}

}  // namespace

const DispatchMember* FindDispatchMember(const DispatchTable& inTable, DISPID inMember) {
    for (const DispatchMember& theMember : inTable.members)
        if (theMember.id == inMember) return &theMember;
    return nullptr;
}

HRESULT DispatchGetIDsOfNames(const DispatchTable& inTable, REFIID inReserved, LPOLESTR* inNames, uint32_t inCount,
                              DISPID* outIds) {
    if (inReserved != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (inCount == 0) return S_OK;
    if (!inNames || !outIds) return E_INVALIDARG;
    HRESULT theResult = S_OK;
    // Every id is set before the lookup, so entries after the first are defined even though they
    // are never searched for.
    for (uint32_t i = 0; i < inCount; ++i) outIds[i] = DISPID_UNKNOWN;
    if (inNames[0]) {
        for (const DispatchMember& theMember : inTable.members) {
            if (SameName(theMember.name, inNames[0])) {
                outIds[0] = theMember.id;
                break;
            }
        }
    }
    // With two names and a known first one, outIds becomes {its id, DISPID_UNKNOWN} and the call
    // still fails.
    if (outIds[0] == DISPID_UNKNOWN || inCount > 1) theResult = DISP_E_UNKNOWNNAME;
    return theResult;
}

HRESULT DispatchDescribeMember(const DispatchTable& inTable, DISPID inMember, DispatchMemberInfo* outInfo) {
    if (!outInfo) return E_POINTER;
    *outInfo = DispatchMemberInfo{};
    const DispatchMember* theMember = FindDispatchMember(inTable, inMember);
    if (!theMember) return DISP_E_MEMBERNOTFOUND;
    if (theMember->method.exists()) {
        outInfo->kinds |= DISPATCH_METHOD;
        outInfo->methodArgs = theMember->method.argCount;
        outInfo->methodRequired = theMember->method.requiredCount;
    }
    if (theMember->get.exists()) {
        outInfo->kinds |= DISPATCH_PROPERTYGET;
        outInfo->getArgs = theMember->get.argCount;
        outInfo->getRequired = theMember->get.requiredCount;
    }
    // No required count is reported for a write, since DispatchInvoke demands all of its
    // arguments.
    if (theMember->put.exists()) {
        outInfo->kinds |= DISPATCH_PROPERTYPUT;
        outInfo->putArgs = theMember->put.argCount;
    }
    return S_OK;
}

HRESULT DispatchInvoke(const DispatchTable& inTable, void* inObject, DISPID inMember, REFIID inReserved,
                       uint16_t inFlags, DISPPARAMS* inParams, VARIANT* outResult, EXCEPINFO* outException,
                       uint32_t* outArgError) {
    if (inReserved != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!inParams || (inParams->cArgs > 0 && !inParams->rgvarg) || inParams->cNamedArgs > inParams->cArgs ||
        (inParams->cNamedArgs > 0 && !inParams->rgdispidNamedArgs))
        return E_INVALIDARG;
    if (outResult) VariantInit(outResult);
    const DispatchMember* theMember = FindDispatchMember(inTable, inMember);
    if (!theMember) return DISP_E_MEMBERNOTFOUND;

    // Pick the member function for the requested kind.
    const DispatchCall* theCall = nullptr;
    // Either write flag selects the put entry and takes precedence over the method and read flags.
    // When both method and read are requested, the method wins if the member has one.
    const bool thePut = (inFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (thePut) {
        if (theMember->put.exists()) theCall = &theMember->put;
    } else if ((inFlags & DISPATCH_METHOD) && theMember->method.exists()) {
        theCall = &theMember->method;
    } else if ((inFlags & DISPATCH_PROPERTYGET) && theMember->get.exists()) {
        theCall = &theMember->get;
    }
    if (!theCall) return DISP_E_MEMBERNOTFOUND;

    // Named arguments: only the value of a property write.
    if (thePut) {
        if (inParams->cNamedArgs == 0) return DISP_E_PARAMNOTOPTIONAL;
        if (inParams->cNamedArgs > 1 || inParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_NONAMEDARGS;
    } else if (inParams->cNamedArgs > 0) {
        return DISP_E_NONAMEDARGS;
    }
    const uint32_t theGiven = inParams->cArgs;
    // Optional arguments exist for methods and reads; a write must supply its full argCount.
    const uint32_t theRequired = thePut ? theCall->argCount : theCall->requiredCount;
    if (theGiven < theRequired || theGiven > theCall->argCount) return DISP_E_BADPARAMCOUNT;

    // Arguments in declared order. rgvarg holds them last first; a property write's value (the last
    // declared argument) is the named rgvarg[0], its index arguments follow in reverse.
    VARIANT theScratch[kMaxDispatchArguments];
    VARIANT* thePass[kMaxDispatchArguments] = {};
    HRESULT theResult = S_OK;
    size_t theCoerced = 0;
    for (; theCoerced < theCall->argCount; ++theCoerced) {
        const size_t i = theCoerced;
        uint32_t theIndex = 0;
        bool theMissing = false;
        if (thePut) {
            // With three declared arguments, a write reads rgvarg[2], rgvarg[1], then rgvarg[0]
            // for the value.
            theIndex = i + 1 == theCall->argCount ? 0 : theGiven - 1 - static_cast<uint32_t>(i);
        } else if (i < theGiven) {
            // Two arguments given to a three-argument method: i = 0 reads rgvarg[1], i = 1 reads
            // rgvarg[0], and i = 2 counts as missing.
            theIndex = theGiven - 1 - static_cast<uint32_t>(i);
        } else {
            theMissing = true;
        }
        // A caller can skip an optional argument in the middle by passing the "parameter not
        // found" marker; it is then treated like one left off the end. In a required position the
        // marker goes through normal coercion.
        if (!theMissing && i >= theRequired && IsMissing(inParams->rgvarg[theIndex])) theMissing = true;
        VARIANT theEmpty;
        VARIANT& theArgument = theMissing ? theEmpty : inParams->rgvarg[theIndex];
        theResult = Coerce(theArgument, theCall->argTypes[i], theMissing, theScratch[i], thePass[i]);
        if (FAILED(theResult)) {
            // This is the position in rgvarg, not the declared position, so the caller can index
            // its own array with it.
            if (outArgError) *outArgError = theIndex;
            break;
        }
    }
    if (SUCCEEDED(theResult)) {
        // Without this, Fail could report error information left by an earlier, unrelated call on
        // the thread.
        SetErrorInfo(0, nullptr);
        VARIANT theValue;
        // Exceptions become failure codes here, so none thrown by the member crosses the
        // interface, and the cleanup below still runs.
        try {
            theResult = theCall->thunk(inObject, thePass, &theValue);
        } catch (const std::bad_alloc&) {
            theResult = E_OUTOFMEMORY;
        } catch (...) {
            theResult = E_UNEXPECTED;
        }
        // On success the result's contents pass to the caller, so theValue must not be cleared as
        // well; otherwise it is released here.
        if (SUCCEEDED(theResult) && outResult) *outResult = theValue;
        else VariantClear(&theValue);
        if (FAILED(theResult)) theResult = Fail(theResult, outException);
    }
    // Runs after a failed coercion too, releasing the copies already converted. Arguments passed
    // through directly belong to the caller and are not touched.
    for (VARIANT& theValue : theScratch) VariantClear(&theValue);
    return theResult;
}

// The final reset nulls the text pointers, so clearing the same record twice does not free a text
// twice.
void ClearExcepInfo(EXCEPINFO* ioInfo) {
    if (!ioInfo) return;
    SysFreeString(ioInfo->bstrSource);
    SysFreeString(ioInfo->bstrDescription);
    SysFreeString(ioInfo->bstrHelpFile);
    *ioInfo = EXCEPINFO{};
}

}  // namespace platform::com
