#include "platform/quicktime/QTEngineLoader.h"

#include "platform/quicktime/LibraryFile.h"
#include "platform/quicktime/QTErrors.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace platform::quicktime {

namespace {

constexpr const char* kEngineLibrary = "libmvquicktime.so";

std::mutex gLoadLock;
void* gLibrary = nullptr;
const qt::Engine* gEngine = nullptr;

// The engine library's path: the environment's choice, else beside this library.
std::string EnginePath() {
    if (const char* theChoice = std::getenv("MORVELLAN_QUICKTIME")) return theChoice;
    Dl_info theInfo{};
    if (dladdr(reinterpret_cast<void*>(&EnginePath), &theInfo) == 0 || theInfo.dli_fname == nullptr) return kEngineLibrary;
    std::string thePath = theInfo.dli_fname;
    const size_t theSlash = thePath.rfind('/');
    return theSlash == std::string::npos ? kEngineLibrary : thePath.substr(0, theSlash + 1) + kEngineLibrary;
}

}  // namespace

const qt::Engine* LoadEngine(qt::OSErr* outError) {
    std::lock_guard theLock(gLoadLock);
    if (gEngine == nullptr) {
        // A relative or empty name would send dlopen searching the library path: only a path is taken, its
        // links resolved (the engine finds its codecs in the folder of the file itself).
        const std::string theChoice = EnginePath();
        const std::string thePath = !theChoice.empty() && theChoice.front() == '/' ? CanonicalPath(theChoice) : std::string();
        std::string theWhy;
        if (thePath.empty() || !HoldsItsSegments(thePath, theWhy)) {
            if (outError != nullptr) *outError = kEngineNotInstalled;
            return nullptr;
        }
        // Unloading forgets the engine but leaves it mapped: the libraries under it (FFmpeg's and theirs)
        // keep process-wide state that is not safe to unmap, and a later start maps nothing again.
        void* theLibrary = dlopen(thePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (theLibrary != nullptr) {
            using EntryPoint = const qt::Engine* (*)(uint32_t);
            auto theEntry = reinterpret_cast<EntryPoint>(dlsym(theLibrary, "MVQuickTimeEngine"));
            const qt::Engine* theEngine = theEntry != nullptr ? theEntry(qt::kEngineInterfaceVersion) : nullptr;
            if (theEngine != nullptr && theEngine->size >= sizeof(qt::Engine)) {
                gLibrary = theLibrary;
                gEngine = theEngine;
            } else {
                dlclose(theLibrary);
            }
        }
    }
    if (outError != nullptr) *outError = gEngine != nullptr ? qt::kNoErr : kEngineNotInstalled;
    return gEngine;
}

const qt::Engine* LoadedEngine() {
    std::lock_guard theLock(gLoadLock);
    return gEngine;
}

void UnloadEngine() {
    std::lock_guard theLock(gLoadLock);
    if (gLibrary == nullptr) return;
    gEngine = nullptr;
    dlclose(gLibrary);
    gLibrary = nullptr;
}

}  // namespace platform::quicktime
