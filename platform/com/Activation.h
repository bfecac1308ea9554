// Object activation through the registry under HKEY_CLASSES_ROOT: ProgID <-> CLSID, and the creation of
// an object by CLSID from the in-process server registered for it ("CLSID\{G}\InprocServer32").
// Every call reads the registry afresh; all are safe on any thread.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <cstddef>

struct IUnknown;

constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr uint32_t CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Memory that crosses a call boundary ([out] texts of ProgIDFromCLSID); CoTaskMemFree(null) does nothing.
void* CoTaskMemAlloc(size_t inSize);
void CoTaskMemFree(void* inMemory);

// The CLSID registered for a ProgID: a ProgID with a CurVer key stands for the ProgID CurVer names (a
// version-independent ProgID for its current version), followed up to a few steps; its CLSID key holds
// the class. CO_E_CLASSSTRING for an unknown or malformed ProgID (empty, too long, or holding a
// backslash, a slash or a control character).
HRESULT CLSIDFromProgID(LPCOLESTR inProgId, CLSID* outClass);
// The (version-dependent) ProgID registered for a class, in memory from CoTaskMemAlloc;
// REGDB_E_CLASSNOTREG when the class has none.
HRESULT ProgIDFromCLSID(REFCLSID inClass, LPOLESTR* outProgId);

// The class object of inClass from its in-process server. REGDB_E_CLASSNOTREG when the class or its
// InprocServer32 path is not registered (or inContext excludes in-process servers); the server library's
// own failures as ServerLibrary.h lists them.
HRESULT CoGetClassObject(REFCLSID inClass, uint32_t inContext, void* inReserved, REFIID inInterface, void** outObject);
// A new object of class inClass asked for inInterface: CoGetClassObject, then IClassFactory::CreateInstance.
// CLASS_E_NOAGGREGATION for an outer object with an interface other than IUnknown.
HRESULT CoCreateInstance(REFCLSID inClass, IUnknown* inOuter, uint32_t inContext, REFIID inInterface,
                         void** outObject);
// Unloads the server libraries that answer DllCanUnloadNow with S_OK.
void CoFreeUnusedLibraries();
