// The entry points of an in-process server library, exported with C linkage under these names. The
// activation layer loads the library, calls DllModuleAttach once (a zero answer refuses the load, as a
// failing process attach does), asks DllGetClassObject for class factories, and calls DllModuleDetach
// before it unloads the library (after DllCanUnloadNow answered S_OK) or when the process ends. The attach
// and detach hooks are optional; DllGetClassObject is required. Nothing may throw across these.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

extern "C" {
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID inClass, REFIID inInterface, void** outObject);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
using DllUnregisterServerFunction = HRESULT (*)();
using DllModuleAttachFunction = int32_t (*)();
using DllModuleDetachFunction = void (*)();
}

namespace platform::com {

inline constexpr const char* kDllGetClassObject = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNow = "DllCanUnloadNow";
inline constexpr const char* kDllRegisterServer = "DllRegisterServer";
inline constexpr const char* kDllUnregisterServer = "DllUnregisterServer";
inline constexpr const char* kDllModuleAttach = "DllModuleAttach";
inline constexpr const char* kDllModuleDetach = "DllModuleDetach";

}  // namespace platform::com
