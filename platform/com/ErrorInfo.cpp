/*
 * Keeps one error object per thread and moves it between the method that failed and the caller
 * that asks why. ErrorObject is both sides of that exchange: it is filled through ICreateErrorInfo
 * or SetTexts and read through IErrorInfo. SetErrorInfo and SetErrorDetails replace what the
 * thread's slot holds, and GetErrorInfo empties it, so a report is delivered once. ReportErrorInfo
 * builds on SetErrorDetails, adding the class's ProgID as the source.
 */
#include "platform/com/ErrorInfo.h"

#include "platform/com/Activation.h"
#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/RefCounted.h"

#include <new>
#include <string>

using platform::com::ComPtr;

namespace {

class ErrorObject final : public platform::com::RefCounted<ErrorObject, IErrorInfo, ICreateErrorInfo> {
public:
    HRESULT QueryInterface(REFIID inInterface, void** outObject) override {
        if (!outObject) return E_POINTER;
        // IUnknown is reached through both bases, so it is always answered with the IErrorInfo
        // one: COM identity requires the same pointer every time.
        if (inInterface == IID_IUnknown || inInterface == IID_IErrorInfo) {
            *outObject = static_cast<IErrorInfo*>(this);
        } else if (inInterface == IID_ICreateErrorInfo) {
            *outObject = static_cast<ICreateErrorInfo*>(this);
        } else {
            *outObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    HRESULT GetGUID(GUID* outGuid) override {
        if (!outGuid) return E_INVALIDARG;
        *outGuid = mGuid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* outSource) override { return Give(mSource, outSource); }
    HRESULT GetDescription(BSTR* outDescription) override { return Give(mDescription, outDescription); }
    HRESULT GetHelpFile(BSTR* outHelpFile) override { return Give(mHelpFile, outHelpFile); }
    HRESULT GetHelpContext(uint32_t* outContext) override {
        if (!outContext) return E_INVALIDARG;
        *outContext = mHelpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID inGuid) override {
        mGuid = inGuid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR inSource) override { return Take(inSource, mSource); }
    HRESULT SetDescription(LPOLESTR inDescription) override { return Take(inDescription, mDescription); }
    HRESULT SetHelpFile(LPOLESTR inHelpFile) override { return Take(inHelpFile, mHelpFile); }
    HRESULT SetHelpContext(uint32_t inContext) override {
        mHelpContext = inContext;
        return S_OK;
    }

    // Assigns by length, so embedded NULs survive, unlike in the LPOLESTR setters, which stop at
    // the first one. It may throw std::bad_alloc, which the caller must catch.
    void SetTexts(std::u16string_view inSource, std::u16string_view inDescription) {
        mSource = inSource;
        mDescription = inDescription;
    }

private:
    friend RefCounted;
    ~ErrorObject() = default;

    static HRESULT Give(const std::u16string& inText, BSTR* outText) {
        if (!outText) return E_INVALIDARG;
        *outText = nullptr;
        // An empty text comes back as a null BSTR with S_OK, so a text set to empty and one never
        // set look the same to the reader.
        if (inText.empty()) return S_OK;
        *outText = platform::com::AllocBStr(inText);
        return *outText ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Take(LPOLESTR inText, std::u16string& outText) {
        try {
            // The new string is built completely before it is assigned, so running out of memory
            // leaves the old text in place. A null inText clears the field.
            outText = inText ? std::u16string(inText) : std::u16string();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    GUID mGuid;
    std::u16string mSource;
    std::u16string mDescription;
    std::u16string mHelpFile;
    uint32_t mHelpContext = 0;
};

// Being thread_local, the slot needs no lock, and an error set on one thread is not visible on
// another.
thread_local ComPtr<IErrorInfo> tErrorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** outInfo) {
    if (!outInfo) return E_INVALIDARG;
    *outInfo = new (std::nothrow) ErrorObject;
    return *outInfo ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG inReserved, IErrorInfo* inInfo) {
    if (inReserved != 0) return E_INVALIDARG;
    tErrorInfo = ComPtr<IErrorInfo>(inInfo);
    return S_OK;
}

HRESULT GetErrorInfo(ULONG inReserved, IErrorInfo** outInfo) {
    if (!outInfo) return E_INVALIDARG;
    *outInfo = nullptr;
    if (inReserved != 0) return E_INVALIDARG;
    *outInfo = tErrorInfo.detach();
    return *outInfo ? S_OK : S_FALSE;
}

namespace platform::com {

HRESULT SetErrorDetails(REFGUID inInterface, std::u16string_view inSource, std::u16string_view inDescription) {
    // The slot is emptied before anything can fail, so a caller never finds the report of an
    // earlier error in place of this one.
    tErrorInfo.reset();
    auto* theObject = new (std::nothrow) ErrorObject;
    if (!theObject) return E_OUTOFMEMORY;
    // From here theInfo owns the object, so the early return after a failed text copy releases it.
    auto theInfo = ComPtr<IErrorInfo>::Adopt(theObject);
    try {
        theObject->SetGUID(inInterface);
        theObject->SetTexts(inSource, inDescription);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    tErrorInfo = std::move(theInfo);
    return S_OK;
}

HRESULT ReportErrorInfo(HRESULT inResult, REFCLSID inClass, REFIID inInterface, std::u16string_view inDescription) {
    LPOLESTR theProgId = nullptr;
    std::u16string_view theSource;
    // A failed lookup is not an error here: the source stays empty and the description is still
    // reported.
    if (SUCCEEDED(ProgIDFromCLSID(inClass, &theProgId)) && theProgId) theSource = theProgId;
    // The result is ignored on purpose of the contract: the caller must get inResult even when the
    // details could not be stored.
    SetErrorDetails(inInterface, theSource, inDescription);
    // theSource points into this buffer, so it may be freed only after SetErrorDetails has copied
    // the text.
    CoTaskMemFree(theProgId);
    return inResult;
}

}  // namespace platform::com
