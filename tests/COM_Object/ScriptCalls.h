// Objects made and called as a script makes and calls them: by ProgID through the class factories, and
// members by name through IDispatch. A failed call throws CallFailure with the error text it left.
#pragma once

#include "COM_Object/ObjectMap.h"
#include "Utilities/Automation/VariantBytes.h"
#include "platform/com/BStr.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Utf16.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scriptcalls {

using platform::com::ComPtr;

// A VARIANT that clears itself.
struct Value {
    Value() { VariantInit(&v); }
    explicit Value(const std::string& inText) : Value() {
        v.vt = VT_BSTR;
        v.bstrVal = platform::com::AllocBStrUtf8(inText);
    }
    static Value Bytes(const std::string& inBytes) {
        Value theValue;
        PtrToVARIANT(inBytes.data(), inBytes.size(), &theValue.v);
        return theValue;
    }
    Value(const Value&) = delete;
    Value(Value&& ioOther) noexcept : Value() { std::swap(v, ioOther.v); }
    ~Value() { VariantClear(&v); }

    std::string Text() const {
        return v.vt == VT_BSTR ? platform::com::BStrToUtf8(v.bstrVal) : "<not text>";
    }
    std::string AsBytes() {
        const uint8_t* theData = nullptr;
        size_t theLength = 0;
        if (FAILED(AccessVARIANT(&v, theData, theLength))) return "<not bytes>";
        std::string theBytes(reinterpret_cast<const char*>(theData), theLength);
        UnaccessVARIANT(&v);
        return theBytes;
    }
    ComPtr<IDispatch> Object() const {
        ComPtr<IDispatch> theObject;
        if (v.vt == VT_DISPATCH && v.pdispVal) {
            v.pdispVal->AddRef();
            *theObject.put() = v.pdispVal;
        }
        return theObject;
    }
    VARIANT v;
};

// A failed call: the member and the error text it left.
struct CallFailure {
    std::string text;
};

// An object made as a client makes it: the class factory of its ProgID, asked for IDispatch.
inline ComPtr<IDispatch> Create(std::string_view inProgId) {
    for (const ClassEntry& theEntry : ObjectMap()) {
        if (theEntry.progId != inProgId || !theEntry.factory) continue;
        ComPtr<IDispatch> theObject;
        if (theEntry.factory()->CreateInstance(nullptr, IID_IDispatch, theObject.putVoid()) == S_OK) return theObject;
    }
    throw CallFailure{"cannot create " + std::string(inProgId)};
}

// A member called by name, as a script calls it.
inline Value Call(IDispatch* inObject, std::u16string inName, std::vector<Value> inArguments = {},
                  uint16_t inFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
    LPOLESTR theName = inName.data();
    DISPID theId = 0;
    if (inObject->GetIDsOfNames(IID_NULL, &theName, 1, 0, &theId) != S_OK)
        throw CallFailure{"no member " + platform::com::Utf16ToUtf8(inName)};
    std::vector<VARIANT> theReversed;
    for (auto it = inArguments.rbegin(); it != inArguments.rend(); ++it) theReversed.push_back(it->v);
    DISPID thePut = DISPID_PROPERTYPUT;
    const bool isPut = inFlags == DISPATCH_PROPERTYPUT;
    DISPPARAMS theParams{theReversed.data(), isPut ? &thePut : nullptr, uint32_t(theReversed.size()), isPut ? 1u : 0u};
    Value theResult;
    if (inObject->Invoke(theId, IID_NULL, 0, inFlags, &theParams, &theResult.v, nullptr, nullptr) != S_OK) {
        std::string theText = platform::com::Utf16ToUtf8(inName) + " failed";
        ComPtr<IErrorInfo> theInfo;
        if (GetErrorInfo(0, theInfo.put()) == S_OK && theInfo) {
            platform::com::UniqueBStr theDescription;
            theInfo->GetDescription(theDescription.out());
            theText += ": " + theDescription.utf8();
        }
        throw CallFailure{theText};
    }
    return theResult;
}

inline void Put(IDispatch* inObject, std::u16string inName, const std::string& inValue) {
    std::vector<Value> theArguments;
    theArguments.emplace_back(inValue);
    Call(inObject, std::move(inName), std::move(theArguments), DISPATCH_PROPERTYPUT);
}

// Text arguments.
template <class... Texts>
std::vector<Value> Args(const Texts&... inTexts) {
    std::vector<Value> theArguments;
    (theArguments.emplace_back(std::string(inTexts)), ...);
    return theArguments;
}

}  // namespace scriptcalls
