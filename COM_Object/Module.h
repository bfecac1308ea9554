// The exports through which the activation layer (platform/com/ServerLibrary.h) and `mvreg register`
// reach the library as an in-process automation server. None throws.
//
//   DllModuleAttach     at load, before anything else: prepares the process lock and the per-thread
//                       blocks; 0 refuses the load. Nothing else starts at load.
//   DllModuleDetach     before unload or at process end: frees every thread's block (its resource
//                       cache) under the process lock.
//   DllGetClassObject   the cached class factory of a creatable class; CLASS_E_CLASSNOTAVAILABLE for
//                       any other CLSID (registered non-creatable classes included), E_POINTER for a
//                       null out-pointer.
//   DllCanUnloadNow     S_OK when no object and no LockServer lock is alive, else S_FALSE.
//   DllRegisterServer / DllUnregisterServer   see COM_Object/Registration.h.
#pragma once

#include "Utilities/MVExport.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

extern "C" MV_EXPORT int32_t DllModuleAttach() noexcept;
extern "C" MV_EXPORT void DllModuleDetach() noexcept;
extern "C" MV_EXPORT HRESULT DllGetClassObject(REFCLSID inClass, REFIID inInterface, void** outObject) noexcept;
extern "C" MV_EXPORT HRESULT DllCanUnloadNow() noexcept;
extern "C" MV_EXPORT HRESULT DllRegisterServer() noexcept;
extern "C" MV_EXPORT HRESULT DllUnregisterServer() noexcept;
