// The registry rows of an in-process automation class under HKEY_CLASSES_ROOT, as a server library's
// DllRegisterServer writes them and its DllUnregisterServer removes them:
//
//   <ProgID>.<version>     (default) "<Class> Class", CLSID\(default) "{G}"
//   <ProgID>               (default) "<Class> Class", CLSID\(default) "{G}", CurVer\(default) "<ProgID>.<version>"
//   CLSID\{G}              (default) "<Class> Class"; ProgID, VersionIndependentProgID, Programmable (empty),
//                          InprocServer32 (default: the library path; ThreadingModel; Synchronization)
//
// CLSID\{G} is removed whole before it is written again.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <string>
#include <string_view>

namespace platform::com {

struct InprocClassRegistration {
    CLSID clsid;
    std::string_view className;        // "Canvas": the default values read "Canvas Class"
    std::string_view progId;           // version-independent, "Morvellan6.Canvas"
    std::string_view version = "1";    // the version-dependent ProgID is progId + "." + version
    std::string_view threadingModel;   // "Apartment", "Both", "Free", "Neutral"; empty: none written
    std::string_view synchronization;  // "Required" ...; empty: none written
    std::string serverPath;            // the library's full path (see ModulePathOf)
};

// HRESULT_FROM_WIN32 of the first registry error, or S_OK.
HRESULT RegisterInprocClass(const InprocClassRegistration& inClass);
// Removes the two ProgID keys and CLSID\{G}; missing keys are no error.
HRESULT UnregisterInprocClass(const InprocClassRegistration& inClass);

// The full path of the loaded library (or program) that holds inAddress; empty when unknown.
std::string ModulePathOf(const void* inAddress);

}  // namespace platform::com
