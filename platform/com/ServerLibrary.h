// The in-process server libraries of this process: each loaded once (dlopen) and attached once (its
// DllModuleAttach), shared by every activation, and detached and unloaded only when it says it may be
// (DllCanUnloadNow S_OK) at FreeUnusedServerLibraries, or detached when the process ends. Thread-safe.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <string>

struct IUnknown;

namespace platform::com {

// DllGetClassObject of the library at inPath, loading and attaching it first when needed.
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when it cannot be loaded, HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED)
// when its attach hook refuses, CO_E_ERRORINDLL when it has no DllGetClassObject.
HRESULT GetServerClassObject(const std::string& inPath, REFCLSID inClass, REFIID inInterface, void** outObject);

// A new object of class inClass from the library's class factory (IClassFactory::CreateInstance), made
// while no library can be unloaded.
HRESULT CreateServerObject(const std::string& inPath, REFCLSID inClass, IUnknown* inOuter, REFIID inInterface,
                           void** outObject);

// Detaches and unloads every library whose DllCanUnloadNow answers S_OK.
void FreeUnusedServerLibraries();

enum class ServerRegistration { Register, Unregister };

// Loads and attaches the library, calls its DllRegisterServer or DllUnregisterServer (as regsvr32 does)
// and answers that call's result; the library is unloaded again unless objects of it are alive.
// CO_E_ERRORINDLL when the library lacks the export.
HRESULT CallServerRegistration(const std::string& inPath, ServerRegistration inAction);

}  // namespace platform::com
