// Registration of the library's automation classes under HKEY_CLASSES_ROOT, as DllRegisterServer and
// DllUnregisterServer do it. For every class of the object map (automatic entries last):
//
//   <ProgID>.1, <ProgID>      (default) "<Class> Class", CLSID; CurVer on the version-independent one
//   CLSID\{G}                 (default) "<Class> Class"; ProgID, VersionIndependentProgID, Programmable,
//                             InprocServer32 (the library's path, ThreadingModel, Synchronization for
//                             Neutral classes), TypeLib (the LIBID)
//
// and for the type library: TypeLib\{LIBID}\1.0 (its help text; 409\win64 the library's path, which holds
// it), Interface\{IID} of every class (the interface's name; TypeLib with Version 1.0), and the category
// CATID_Programmable under CLSID\{LIBID}\Implemented Categories.
//
// Registration also records the library's path as ModulePath of the settings key, installs the event
// source "Morvellan" and, when the classes and the type library were registered, writes the information
// event "Morvellan Registered Successfully". Unregistration removes the classes, the type library and the
// category, and leaves ModulePath and the event source.
#pragma once

#include "platform/com/HResult.h"

#include <string>

// Both answer the result of the class and type-library rows: S_OK, or the first failure (the rows after
// it are not written or removed). inServerPath is the library file the rows name.
HRESULT RegisterServer(const std::string& inServerPath);
HRESULT UnregisterServer();

// The full path of this library as loaded.
std::string ServerLibraryPath();
