#include "platform/com/ServerLibrary.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ModuleHooks.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::com {

namespace {

constexpr int32_t kErrorModNotFound = 126;
constexpr int32_t kErrorDllInitFailed = 1114;

struct Library {
    std::string path;
    void* handle = nullptr;
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;
    DllModuleDetachFunction detach = nullptr;
};

// Recursive: a library's hooks may call back into activation on the same thread.
std::recursive_mutex gLibrariesLock;
std::vector<std::unique_ptr<Library>> gLibraries;  // guarded by gLibrariesLock
bool gExitHandlerInstalled = false;                // guarded by gLibrariesLock

// At process end every library still loaded is detached (not unloaded), before the libraries' own
// static objects are destroyed: the handler is installed after they were constructed.
void DetachAllAtExit() {
    std::lock_guard theLock(gLibrariesLock);
    for (auto theLibrary = gLibraries.rbegin(); theLibrary != gLibraries.rend(); ++theLibrary)
        if ((*theLibrary)->detach) (*theLibrary)->detach();
    gLibraries.clear();
}

template <class Function>
Function Lookup(void* inHandle, const char* inName) {
    return reinterpret_cast<Function>(dlsym(inHandle, inName));
}

// The library at inPath, loaded and attached; null with outResult set when it cannot be.
Library* Load(const std::string& inPath, HRESULT& outResult) {
    for (const auto& theLibrary : gLibraries)
        if (theLibrary->path == inPath) return theLibrary.get();
    void* theHandle = dlopen(inPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!theHandle) {
        outResult = HRESULT_FROM_WIN32(kErrorModNotFound);
        return nullptr;
    }
    for (const auto& theLibrary : gLibraries) {
        if (theLibrary->handle == theHandle) {  // the same file under another name
            dlclose(theHandle);
            return theLibrary.get();
        }
    }
    auto theLibrary = std::make_unique<Library>();
    theLibrary->path = inPath;
    theLibrary->handle = theHandle;
    theLibrary->getClassObject = Lookup<DllGetClassObjectFunction>(theHandle, kDllGetClassObject);
    theLibrary->canUnloadNow = Lookup<DllCanUnloadNowFunction>(theHandle, kDllCanUnloadNow);
    theLibrary->detach = Lookup<DllModuleDetachFunction>(theHandle, kDllModuleDetach);
    if (auto theAttach = Lookup<DllModuleAttachFunction>(theHandle, kDllModuleAttach); theAttach && !theAttach()) {
        dlclose(theHandle);
        outResult = HRESULT_FROM_WIN32(kErrorDllInitFailed);
        return nullptr;
    }
    if (!gExitHandlerInstalled) gExitHandlerInstalled = std::atexit(DetachAllAtExit) == 0;
    gLibraries.push_back(std::move(theLibrary));
    return gLibraries.back().get();
}

// Detaches and unloads inLibrary when it answers that it may go (or has no answer and inWithoutAnswer).
void UnloadIfUnused(std::vector<std::unique_ptr<Library>>::iterator inLibrary, bool inWithoutAnswer) {
    Library& theLibrary = **inLibrary;
    const bool theUnused = theLibrary.canUnloadNow ? theLibrary.canUnloadNow() == S_OK : inWithoutAnswer;
    if (!theUnused) return;
    if (theLibrary.detach) theLibrary.detach();
    dlclose(theLibrary.handle);
    gLibraries.erase(inLibrary);
}

}  // namespace

HRESULT GetServerClassObject(const std::string& inPath, REFCLSID inClass, REFIID inInterface, void** outObject) {
    if (!outObject) return E_POINTER;
    *outObject = nullptr;
    std::lock_guard theLock(gLibrariesLock);
    HRESULT theResult = S_OK;
    Library* theLibrary = Load(inPath, theResult);
    if (!theLibrary) return theResult;
    if (!theLibrary->getClassObject) return CO_E_ERRORINDLL;
    return theLibrary->getClassObject(inClass, inInterface, outObject);
}

HRESULT CreateServerObject(const std::string& inPath, REFCLSID inClass, IUnknown* inOuter, REFIID inInterface,
                           void** outObject) {
    if (!outObject) return E_POINTER;
    *outObject = nullptr;
    // Under the lock until the object exists (and holds its library), so no unloading slips in between.
    std::lock_guard theLock(gLibrariesLock);
    IClassFactory* theFactory = nullptr;
    HRESULT theResult = GetServerClassObject(inPath, inClass, IID_IClassFactory, reinterpret_cast<void**>(&theFactory));
    if (FAILED(theResult)) return theResult;
    if (!theFactory) return E_NOINTERFACE;
    theResult = theFactory->CreateInstance(inOuter, inInterface, outObject);
    theFactory->Release();
    return theResult;
}

void FreeUnusedServerLibraries() {
    std::lock_guard theLock(gLibrariesLock);
    for (size_t i = gLibraries.size(); i-- > 0;)
        if (i < gLibraries.size()) UnloadIfUnused(gLibraries.begin() + static_cast<ptrdiff_t>(i), false);
}

HRESULT CallServerRegistration(const std::string& inPath, ServerRegistration inAction) {
    std::lock_guard theLock(gLibrariesLock);
    HRESULT theResult = S_OK;
    Library* theLibrary = Load(inPath, theResult);
    if (!theLibrary) return theResult;
    const char* theName = inAction == ServerRegistration::Register ? kDllRegisterServer : kDllUnregisterServer;
    auto theEntry = Lookup<DllRegisterServerFunction>(theLibrary->handle, theName);
    theResult = theEntry ? theEntry() : CO_E_ERRORINDLL;
    for (auto theIt = gLibraries.begin(); theIt != gLibraries.end(); ++theIt) {
        if (theIt->get() == theLibrary) {
            UnloadIfUnused(theIt, true);
            break;
        }
    }
    return theResult;
}

}  // namespace platform::com
