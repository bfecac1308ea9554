/*
 * Turns ProgIDs into CLSIDs and back, and finds the server library of a class, by reading default
 * values under HKCR. ReadDefaultText folds each registry read into found, missing or failed, and
 * the public calls map these to HRESULTs, so a registry error is told apart from an absent key.
 * The two creation calls take the server's path from ServerPath and hand it to the server library
 * code, which produces the object. Calls that build strings catch std::bad_alloc themselves and
 * return E_OUTOFMEMORY.
 */
#include "platform/com/Activation.h"

#include "platform/com/Unknown.h"
#include "platform/com/ServerLibrary.h"
#include "platform/com/Utf16.h"
#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace registry = platform::registry;

namespace {

// How many CurVer steps are followed before the chain is taken for a loop.
constexpr int kMaxCurVerSteps = 8;
// Counted in UTF-16 units, as both overloads of IsValidProgId test the UTF-16 form. The Windows
// registry has the same limit for a key name.
constexpr size_t kMaxProgIdLength = 255;

// Missing also covers a value that is present but unusable: a wrong type, an empty text or a
// malformed GUID. Failed is kept for registry errors, which end the call instead of leading to
// another key.
enum class Lookup { Found, Missing, Failed };

// The default value of an HKCR key as text (REG_SZ or REG_EXPAND_SZ, trailing NULs dropped).
Lookup ReadDefaultText(std::string_view inKeyPath, std::string& outText) {
    registry::Value theValue;
    const int32_t theError = registry::GetValue(registry::Root::ClassesRoot, inKeyPath, "", theValue);
    if (theError == ERROR_FILE_NOT_FOUND || theError == ERROR_PATH_NOT_FOUND) return Lookup::Missing;
    if (theError != ERROR_SUCCESS) return Lookup::Failed;
    if (theValue.type != registry::REG_SZ && theValue.type != registry::REG_EXPAND_SZ) return Lookup::Missing;
    outText.assign(theValue.data.begin(), theValue.data.end());
    while (!outText.empty() && outText.back() == '\0') outText.pop_back();
    // A value of nothing but NULs is empty by now and counts as missing, so a found text has at
    // least one character.
    return outText.empty() ? Lookup::Missing : Lookup::Found;
}

// A ProgID that names exactly one key directly under HKCR.
bool IsValidProgId(std::u16string_view inProgId) {
    if (inProgId.empty() || inProgId.size() > kMaxProgIdLength || inProgId == u"." || inProgId == u"..") return false;
    // The name is joined into a key path, so a backslash in it would reach a deeper key: "A\B"
    // would name B below A.
    for (char16_t theChar : inProgId)
        if (theChar < 0x20 || theChar == 0x7F || theChar == u'\\' || theChar == u'/') return false;
    return true;
}

// CurVer texts arrive as UTF-8 and are converted so that the length limit counts the same units:
// 200 letters of two bytes each pass, although they take 400 bytes.
bool IsValidProgId(const std::string& inProgId) { return IsValidProgId(platform::com::Utf8ToUtf16(inProgId)); }

std::string ClassKey(REFCLSID inClass) { return "CLSID\\" + platform::com::GuidToString(inClass); }

Lookup ReadClassId(const std::string& inProgId, CLSID& outClass) {
    std::string theText;
    const Lookup theLookup = ReadDefaultText(inProgId + "\\CLSID", theText);
    if (theLookup != Lookup::Found) return theLookup;
    std::optional<GUID> theGuid = platform::com::GuidFromString(theText);
    // A malformed GUID counts as missing, which lets CLSIDFromProgID fall back to the ProgID it
    // was given. outClass is written only on success.
    if (!theGuid) return Lookup::Missing;
    outClass = *theGuid;
    return Lookup::Found;
}

}  // namespace

// malloc(0) may return null, which a caller would take for lack of memory, so a zero size asks for
// one byte.
void* CoTaskMemAlloc(size_t inSize) { return std::malloc(inSize ? inSize : 1); }

void CoTaskMemFree(void* inMemory) { std::free(inMemory); }

HRESULT CLSIDFromProgID(LPCOLESTR inProgId, CLSID* outClass) {
    if (!inProgId || !outClass) return E_INVALIDARG;
    try {
        const std::u16string_view theProgId16(inProgId);
        if (!IsValidProgId(theProgId16)) return CO_E_CLASSSTRING;
        const std::string theProgId = platform::com::Utf16ToUtf8(theProgId16);
        std::string theCurrent = theProgId;
        // Running out of steps is no error: the walk stops where it stands. If A and B name each
        // other in CurVer, eight steps end at A again, and A's CLSID is read.
        for (int theStep = 0; theStep < kMaxCurVerSteps; ++theStep) {
            std::string theNext;
            const Lookup theLookup = ReadDefaultText(theCurrent + "\\CurVer", theNext);
            if (theLookup == Lookup::Failed) return REGDB_E_READREGDB;
            // An invalid or self-naming CurVer ends the walk at the last good ProgID.
            if (theLookup == Lookup::Missing || !IsValidProgId(theNext) || theNext == theCurrent) break;
            theCurrent = theNext;
        }
        CLSID theClass;
        Lookup theLookup = ReadClassId(theCurrent, theClass);
        // When the current version has no usable class, the ProgID first asked for is tried, but
        // none of those between. A failed read skips this and is reported.
        if (theLookup == Lookup::Missing && theCurrent != theProgId) theLookup = ReadClassId(theProgId, theClass);
        if (theLookup == Lookup::Failed) return REGDB_E_READREGDB;
        if (theLookup == Lookup::Missing) return CO_E_CLASSSTRING;
        *outClass = theClass;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ProgIDFromCLSID(REFCLSID inClass, LPOLESTR* outProgId) {
    if (!outProgId) return E_INVALIDARG;
    *outProgId = nullptr;
    try {
        std::string theText;
        const Lookup theLookup = ReadDefaultText(ClassKey(inClass) + "\\ProgID", theText);
        if (theLookup == Lookup::Failed) return REGDB_E_READREGDB;
        if (theLookup == Lookup::Missing) return REGDB_E_CLASSNOTREG;
        const std::u16string theProgId = platform::com::Utf8ToUtf16(theText);
        // The caller owns this copy and frees it with CoTaskMemFree. The extra unit holds the NUL:
        // "App.1" takes 6 units, 12 bytes.
        auto* theCopy = static_cast<LPOLESTR>(CoTaskMemAlloc((theProgId.size() + 1) * sizeof(OLECHAR)));
        if (!theCopy) return E_OUTOFMEMORY;
        std::memcpy(theCopy, theProgId.c_str(), (theProgId.size() + 1) * sizeof(OLECHAR));
        *outProgId = theCopy;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

// The registered path of the class's in-process server.
HRESULT ServerPath(REFCLSID inClass, uint32_t inContext, std::string& outPath) {
    // CLSCTX_ALL passes because it includes the in-process bit; CLSCTX_LOCAL_SERVER alone is
    // turned away before the registry is read.
    if (!(inContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    const Lookup theLookup = ReadDefaultText(ClassKey(inClass) + "\\InprocServer32", outPath);
    if (theLookup == Lookup::Failed) return REGDB_E_READREGDB;
    if (theLookup == Lookup::Missing) return REGDB_E_CLASSNOTREG;
    return S_OK;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID inClass, uint32_t inContext, void* inReserved, REFIID inInterface, void** outObject) {
    if (!outObject) return E_INVALIDARG;
    *outObject = nullptr;
    try {
        std::string thePath;
        HRESULT theResult = ServerPath(inClass, inContext, thePath);
        if (FAILED(theResult)) return theResult;
        return platform::com::GetServerClassObject(thePath, inClass, inInterface, outObject);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID inClass, IUnknown* inOuter, uint32_t inContext, REFIID inInterface,
                         void** outObject) {
    if (!outObject) return E_POINTER;
    *outObject = nullptr;
    // COM lets an outer object ask a new inner one only for IUnknown, since it needs the inner
    // object's own IUnknown to control its lifetime.
    if (inOuter && inInterface != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    try {
        std::string thePath;
        HRESULT theResult = ServerPath(inClass, inContext, thePath);
        if (FAILED(theResult)) return theResult;
        return platform::com::CreateServerObject(thePath, inClass, inOuter, inInterface, outObject);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void CoFreeUnusedLibraries() { platform::com::FreeUnusedServerLibraries(); }
