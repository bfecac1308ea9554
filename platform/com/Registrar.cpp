/*
 * Writes and removes the registry entries that let an in-process class be found by ProgID or
 * CLSID, and finds the path of the library to enter there. The registry calls pass through a
 * Writes object, which carries on after a failure and reports the first one as an HRESULT.
 * Registering and unregistering must be given the same ProgID, version and CLSID, since the key
 * names are built from them each time.
 */
#include "platform/com/Registrar.h"

#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>

namespace registry = platform::registry;

namespace platform::com {

namespace {

constexpr auto kClassesRoot = registry::Root::ClassesRoot;

// Runs the registry writes in order and keeps the first failure.
class Writes {
public:
    void Key(const std::string& inPath) { Keep(registry::CreateKey(kClassesRoot, inPath)); }
    void Text(const std::string& inPath, std::string_view inName, std::string_view inText) {
        Keep(registry::SetString(kClassesRoot, inPath, inName, inText));
    }
    // A missing key counts as done; otherwise a first registration, or a second unregistration,
    // would report an error.
    void DeleteTree(const std::string& inPath) {
        const int32_t theError = registry::DeleteKeyTree(kClassesRoot, inPath);
        if (theError != ERROR_FILE_NOT_FOUND && theError != ERROR_PATH_NOT_FOUND) Keep(theError);
    }
    HRESULT Result() const { return HRESULT_FROM_WIN32(mError); }

private:
    void Keep(int32_t inError) {
        // Later calls still run but cannot replace the first error: after 5 and then 2, Result
        // gives 0x80070005.
        if (mError == ERROR_SUCCESS) mError = inError;
    }
    int32_t mError = ERROR_SUCCESS;
};

std::string VersionedProgId(const InprocClassRegistration& inClass) {
    return std::string(inClass.progId) + "." + std::string(inClass.version);
}

}  // namespace

HRESULT RegisterInprocClass(const InprocClassRegistration& inClass) {
    // Building the strings can throw; the catch turns that into a status, since exceptions must
    // not cross the exported hooks.
    try {
        const std::string theDescription = std::string(inClass.className) + " Class";
        const std::string theGuid = GuidToString(inClass.clsid);
        const std::string theVersioned = VersionedProgId(inClass);
        const std::string theProgId(inClass.progId);
        const std::string theClassKey = "CLSID\\" + theGuid;
        Writes theWrites;
        theWrites.Text(theVersioned, "", theDescription);
        theWrites.Text(theVersioned + "\\CLSID", "", theGuid);
        theWrites.Text(theProgId, "", theDescription);
        theWrites.Text(theProgId + "\\CLSID", "", theGuid);
        theWrites.Text(theProgId + "\\CurVer", "", theVersioned);
        // Clears the values of an earlier registration, so a ThreadingModel written then does not
        // survive when this one leaves it empty. It must come before the writes to theClassKey
        // below.
        theWrites.DeleteTree(theClassKey);
        theWrites.Text(theClassKey, "", theDescription);
        theWrites.Text(theClassKey + "\\ProgID", "", theVersioned);
        theWrites.Text(theClassKey + "\\VersionIndependentProgID", "", theProgId);
        theWrites.Key(theClassKey + "\\Programmable");
        const std::string theServerKey = theClassKey + "\\InprocServer32";
        theWrites.Text(theServerKey, "", inClass.serverPath);
        if (!inClass.threadingModel.empty()) theWrites.Text(theServerKey, "ThreadingModel", inClass.threadingModel);
        if (!inClass.synchronization.empty()) theWrites.Text(theServerKey, "Synchronization", inClass.synchronization);
        return theWrites.Result();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterInprocClass(const InprocClassRegistration& inClass) {
    try {
        Writes theWrites;
        theWrites.DeleteTree(VersionedProgId(inClass));
        theWrites.DeleteTree(std::string(inClass.progId));
        theWrites.DeleteTree("CLSID\\" + GuidToString(inClass.clsid));
        return theWrites.Result();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// dladdr names the loaded object that contains the address, so the argument should be a function
// or static object of the library, not heap or stack memory.
std::string ModulePathOf(const void* inAddress) {
    Dl_info theInfo{};
    if (!dladdr(inAddress, &theInfo) || !theInfo.dli_fname) return {};
    // The loader may report a relative name, which is resolved against the current directory at
    // the time of the call. If that fails, the reported name is returned as it is.
    std::error_code theError;
    std::filesystem::path thePath = std::filesystem::absolute(theInfo.dli_fname, theError);
    if (theError) return theInfo.dli_fname;
    return thePath.lexically_normal().string();
}

}  // namespace platform::com
