/*
 * Reads and writes settings by calling functions that a shared library exports, one getter and one
 * putter per setting name. Each accessor builds the exported name and asks Function for it, which
 * loads the library on first need and caches what it finds. Failures come back as an empty
 * optional or false, with the reason in mLastError.
 */
#include "settings/LibrarySettings.h"

#include "platform/com/BStr.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using GetNumberFunction = int32_t (*)();
using PutNumberFunction = void (*)(int32_t);
using GetTextFunction = BSTR (*)();
using PutTextFunction = void (*)(BSTR);

// The library's file in the program's own folder when it is there, else the name for the normal search.
std::string LibraryToLoad(const std::string& inName) {
    // A name with a slash is already a path and bypasses the search.
    if (inName.find('/') != std::string::npos) return inName;
    char theProgram[PATH_MAX] = {};
    // readlink adds no terminator, so the length it returns marks the end.
    const ssize_t theLength = readlink("/proc/self/exe", theProgram, sizeof theProgram - 1);
    if (theLength <= 0) return inName;
    std::string thePath(theProgram, static_cast<size_t>(theLength));
    thePath.resize(thePath.rfind('/') + 1);
    thePath += inName;
    return access(thePath.c_str(), F_OK) == 0 ? thePath : inName;
}

}  // namespace

LibrarySettings::LibrarySettings(std::string inLibraryName) : mLibraryName(std::move(inLibraryName)) {}

LibrarySettings::~LibrarySettings() {
    // Function pointers handed out earlier are not to be used after this.
    if (mLibrary) dlclose(mLibrary);
}

void* LibrarySettings::Function(const std::string& inExportedName) {
    if (auto theFound = mFunctions.find(inExportedName); theFound != mFunctions.end()) return theFound->second;
    if (!mLibrary) {
        mLibrary = dlopen(LibraryToLoad(mLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!mLibrary) {
            const char* theError = dlerror();
            mLastError = theError ? theError : "cannot load " + mLibraryName;
            return nullptr;
        }
    }
    // Clears any older error, so that the message read below belongs to this lookup.
    dlerror();
    void* theFunction = dlsym(mLibrary, inExportedName.c_str());
    if (!theFunction) {
        const char* theError = dlerror();
        mLastError = theError ? theError : "no function " + inExportedName;
        return nullptr;
    }
    // Only successes are cached; a failed lookup is tried again next time.
    mFunctions.emplace(inExportedName, theFunction);
    return theFunction;
}

std::optional<int32_t> LibrarySettings::GetNumber(const std::string& inName) {
    // The cast is unchecked: the export must really have this signature.
    auto theGet = reinterpret_cast<GetNumberFunction>(Function("_NSettings_get_" + inName));
    if (!theGet) return std::nullopt;
    return theGet();
}

bool LibrarySettings::PutNumber(const std::string& inName, int32_t inValue) {
    auto thePut = reinterpret_cast<PutNumberFunction>(Function("_NSettings_put_" + inName));
    if (!thePut) return false;
    thePut(inValue);
    return true;
}

std::optional<std::string> LibrarySettings::GetText(const std::string& inName) {
    auto theGet = reinterpret_cast<GetTextFunction>(Function("_NSettings_get_" + inName));
    if (!theGet) return std::nullopt;
    platform::com::UniqueBStr theText(theGet());
    return theText.utf8();
}

bool LibrarySettings::PutText(const std::string& inName, const std::string& inText) {
    auto thePut = reinterpret_cast<PutTextFunction>(Function("_NSettings_put_" + inName));
    if (!thePut) return false;
    platform::com::UniqueBStr theText(platform::com::AllocBStrUtf8(inText));
    // A null BSTR also stands for an empty string, so it means failure only when there was text to
    // copy.
    if (!theText.get() && !inText.empty()) {
        mLastError = "out of memory";
        return false;
    }
    thePut(theText.get());
    return true;
}
