/*
 * Answers a script's questions about the environment and moves whole files to and from byte
 * arrays. Settings, version texts and log messages go to mEngine inside CallEngine, whose lambda
 * returns the engine's result code. The collections and the file calls run inside CallValue
 * instead and build their own ErrorList when they fail, so that the error carries the name of the
 * operation. The text charset links two members: what put_TextCharset stores in the engine decides
 * what get_Fonts lists later.
 */
#include "COM_Object/Gestalt.h"

#include "COM_Object/Exporters.h"
#include "COM_Object/Fonts.h"
#include "COM_Object/ObjectMap.h"
#include "Utilities/Automation/VariantBytes.h"
#include "Graphics/QuickTimeAvailability.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/WholeFiles.h"
#include "platform/com/ComPtr.h"
#include "platform/kernel/Win32Error.h"

#include <memory>

using platform::com::ComPtr;
using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

namespace {

// A new collection of class T holding the names.
template <class T>
T* MakeCollection(const std::vector<std::string>& inNames) {
    // Adopt takes over the reference the new object starts with, so the collection is released if
    // AddName throws halfway. After detach that one reference belongs to the caller, which passes
    // it on to the script without another AddRef.
    auto theCollection = ComPtr<T>::Adopt(new T(&gModule));
    for (const std::string& theName : inNames) theCollection->AddName(theName);
    return theCollection.detach();
}

}  // namespace

// QuickTime is acquired once per object here and released once in the destructor; the two calls
// must stay paired.
Gestalt::Gestalt(platform::com::ComModule* inModule, IUnknown* inOuter) : AutomationObject(inModule, inOuter) {
    AcquireQuickTime(nullptr, nullptr);
}

Gestalt::~Gestalt() { ReleaseQuickTime(); }

const DispatchTable& Gestalt::Table() {
    using M = DispatchMembers<Gestalt>;
    // The ids are what clients compiled against the interface call by, so existing ones must keep
    // their numbers. 6 and 7 are not in use.
    static constexpr DispatchMember kMembers[] = {
        M::PropertyGet<&Gestalt::get_Version>(u"Version", 1).Help("The version of Morvellan"),
        M::PropertyGet<&Gestalt::get_QuickTime>(u"QuickTime", 2).Help("The version of QuickTime available"),
        M::PropertyGet<&Gestalt::get_GraphicsExporters>(u"GraphicsExporters", 3)
            .Help("A collection of the Graphic Exporters available"),
        M::PropertyGet<&Gestalt::get_Fonts>(u"Fonts", 4).Help("A collection of the Fonts available"),
        M::Property<&Gestalt::get_LogErrors, &Gestalt::put_LogErrors>(u"LogErrors", 5)
            .Help("True if errors are being redirected to the Event Log"),
        M::Property<&Gestalt::get_MaxSize, &Gestalt::put_MaxSize>(u"MaxSize", 8)
            .Help("The largest image that we accept (numbers of pixels wide or high)"),
        M::Property<&Gestalt::get_TextCharset, &Gestalt::put_TextCharset>(u"TextCharset", 9)
            .Help("The font charset to be used"),
        M::Method<&Gestalt::Log>(u"Log", 10).Help("Puts a message into the Event Log"),
        M::Method<&Gestalt::Read>(u"Read", 11).Help("Reads binary data from a file"),
        M::Method<&Gestalt::Save>(u"Save", 12).Help("Saves binary data into a file"),
    };
    static constexpr DispatchTable kTable{IGestalt::kIID, kMembers};
    return kTable;
}

HRESULT Gestalt::get_Version(BSTR* outVersion) {
    MV_SE_TRANSLATOR();
    if (!outVersion) return E_POINTER;
    return CallEngine(mEngine, [&] {
        std::string theVersion;
        // The text is handed out whatever the result code is; the code alone decides the status of
        // the call.
        const int32_t theResult = mEngine.GetVersion(theVersion);
        *outVersion = NewResultText(theVersion);
        return theResult;
    });
}

HRESULT Gestalt::get_QuickTime(BSTR* outVersion) {
    MV_SE_TRANSLATOR();
    if (!outVersion) return E_POINTER;
    // An error of the engine's version query is S_FALSE with no text and no error information.
    bool theQueryFailed = false;
    // The outcome of the query stays out of CallEngine: the lambda returns 0 in both cases and the
    // failure travels in theQueryFailed. Only the result 1 counts as a failure.
    const HRESULT theStatus = CallEngine(mEngine, [&] {
        std::string theVersion;
        theQueryFailed = mEngine.GetQuickTime(theVersion) == 1;
        *outVersion = theQueryFailed ? nullptr : NewResultText(theVersion);
        return 0;
    });
    // S_FALSE replaces nothing but S_OK, so a failure of the call itself, such as one met while
    // making the text, still reaches the caller.
    return theStatus == S_OK && theQueryFailed ? S_FALSE : theStatus;
}

HRESULT Gestalt::get_GraphicsExporters(IDispatch** outExporters) {
    MV_SE_TRANSLATOR();
    if (!outExporters) return E_POINTER;
    *outExporters = nullptr;
    return CallValue([&] {
        // Running out of memory is caught inside the lambda, before CallValue can see it, so that
        // the script gets an error named "Info Exporters". The out pointer is still null then,
        // because it is assigned only once the collection is complete.
        try {
            *outExporters = static_cast<IExporters*>(MakeCollection<Exporters>(EGestalt::GetExporterNames()));
            return S_OK;
        } catch (const std::bad_alloc&) {
            auto theErrors = std::make_unique<ErrorList>();
            theErrors->LogGet("Info Exporters", 0, E_OUTOFMEMORY);
            return ReportErrorList(std::move(theErrors), E_FAIL);
        }
    });
}

HRESULT Gestalt::get_Fonts(IDispatch** outFonts) {
    MV_SE_TRANSLATOR();
    if (!outFonts) return E_POINTER;
    *outFonts = nullptr;
    return CallValue([&] {
        // Handled as in get_GraphicsExporters, except that the names come from this object's
        // engine and not from a static function, so they follow its charset.
        try {
            *outFonts = static_cast<IFonts*>(MakeCollection<Fonts>(mEngine.GetFontNames()));
            return S_OK;
        } catch (const std::bad_alloc&) {
            auto theErrors = std::make_unique<ErrorList>();
            theErrors->LogGet("Info Fonts", 0, E_OUTOFMEMORY);
            return ReportErrorList(std::move(theErrors), E_FAIL);
        }
    });
}

HRESULT Gestalt::get_LogErrors(VARIANT_BOOL* outOn) {
    MV_SE_TRANSLATOR();
    if (!outOn) return E_POINTER;
    return CallEngine(mEngine, [&] {
        int32_t theOn = 0;
        // The engine keeps a plain integer; automation expects VARIANT_TRUE, which is -1, so the
        // value is translated and not copied.
        const int32_t theResult = mEngine.GetLogErrors(theOn);
        *outOn = theOn ? VARIANT_TRUE : VARIANT_FALSE;
        return theResult;
    });
}

HRESULT Gestalt::put_LogErrors(VARIANT_BOOL inOn) {
    MV_SE_TRANSLATOR();
    // Any nonzero value switches logging on, so a caller that passes 1 instead of VARIANT_TRUE
    // gets the same effect.
    return CallEngine(mEngine, [&] { return mEngine.SetLogErrors(inOn != 0); });
}

HRESULT Gestalt::get_MaxSize(int32_t* outSize) {
    MV_SE_TRANSLATOR();
    if (!outSize) return E_POINTER;
    // The engine writes straight into the caller's variable; there is no copy in between.
    return CallEngine(mEngine, [&] { return mEngine.GetMaxSize(*outSize); });
}

HRESULT Gestalt::put_MaxSize(int32_t inSize) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetMaxSize(inSize); });
}

HRESULT Gestalt::get_TextCharset(BSTR* outCharset) {
    MV_SE_TRANSLATOR();
    if (!outCharset) return E_POINTER;
    return CallEngine(mEngine, [&] {
        std::string theCharset;
        const int32_t theResult = mEngine.GetTextCharset(theCharset);
        *outCharset = NewResultText(theCharset);
        return theResult;
    });
}

HRESULT Gestalt::put_TextCharset(BSTR inCharset) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.SetTextCharset(TextOf(inCharset)); });
}

HRESULT Gestalt::Log(BSTR inMessage) {
    MV_SE_TRANSLATOR();
    return CallEngine(mEngine, [&] { return mEngine.Log(TextOf(inMessage)); });
}

HRESULT Gestalt::Read(BSTR inPath, VARIANT* outData) {
    MV_SE_TRANSLATOR();
    if (!outData) return E_POINTER;
    // Done before anything can fail, so a failed read hands back VT_EMPTY and not an undefined
    // VARIANT.
    VariantInit(outData);
    return CallValue([&] {
        const std::string thePath = TextOf(inPath);
        std::unique_ptr<uint8_t[]> theData;
        uint64_t theLength = 0;
        int32_t theCode = 0;
        // theCode takes a Windows error from the read or an HRESULT from building the array. A
        // missing file, for example, gives 2 (ERROR_FILE_NOT_FOUND), which goes into the error
        // list, while the call itself returns E_FAIL.
        if (!ReadWholeFile(thePath.c_str(), theData, theLength)) theCode = GetLastError();
        else if (const HRESULT theMade = PtrToVARIANT(theData.get(), size_t(theLength), outData); FAILED(theMade))
            theCode = theMade;
        if (theCode == 0) return S_OK;
        auto theErrors = std::make_unique<ErrorList>();
        theErrors->LogDo("Gestalt Read", thePath.c_str(), 0, theCode);
        return ReportErrorList(std::move(theErrors), E_FAIL);
    });
}

HRESULT Gestalt::Save(BSTR inPath, VARIANT inData) {
    MV_SE_TRANSLATOR();
    return CallValue([&] {
        const std::string thePath = TextOf(inPath);
        const uint8_t* theData = nullptr;
        size_t theLength = 0;
        // On success this gives direct access to the array's bytes, which must be ended by
        // UnaccessVARIANT; on failure there is nothing to end, and the HRESULT becomes the logged
        // code.
        int32_t theCode = AccessVARIANT(&inData, theData, theLength);
        if (SUCCEEDED(theCode)) {
            // The Windows error is fetched before UnaccessVARIANT runs, since a later system call
            // could overwrite it.
            theCode = WriteWholeFile(thePath.c_str(), theData, theLength) ? 0 : GetLastError();
            UnaccessVARIANT(&inData);
        }
        if (theCode == 0) return S_OK;
        auto theErrors = std::make_unique<ErrorList>();
        theErrors->LogDo("Gestalt Save", thePath.c_str(), 0, theCode);
        return ReportErrorList(std::move(theErrors), E_FAIL);
    });
}
