// Finding and loading the media engine at run time.
//
// The engine is its own shared library, libmvquicktime.so, looked for in the folder of
// libmvplatform.so (where the build and the installation put it); the environment variable
// MORVELLAN_QUICKTIME names another file instead (an empty value: no engine), its links resolved. A
// library that is missing, cut short, cannot be loaded or lacks a table of this interface version leaves
// the engine absent.
// Process-wide; any thread. Loads and unloads are serialised; a caller keeps the table only while it
// holds a reference on the engine (Graphics/QuickTimeAvailability.h), since unloading frees it.
#pragma once

#include "platform/quicktime/QTEngine.h"

namespace platform::quicktime {

// The engine's table, loading the library on the first call after an unload. Null when absent;
// outError (may be null) then gets kEngineNotInstalled.
const qt::Engine* LoadEngine(qt::OSErr* outError);
// The table while loaded, else null; loads nothing.
const qt::Engine* LoadedEngine();
// Stops handing out the table: the engine counts as unloaded, and the next LoadEngine takes it up
// again (the library stays mapped). Tables handed out before must not be used afterwards.
void UnloadEngine();

// The start error of an engine that cannot be loaded.
constexpr qt::OSErr kEngineNotInstalled = -2092;

}  // namespace platform::quicktime
