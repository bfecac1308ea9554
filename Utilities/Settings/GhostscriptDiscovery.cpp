/*
 * Searches for an executable gs program and remembers its path between calls under one lock.
 * FindPSRenderer tests the remembered path first, then candidates from the registry, from PATH and
 * from a fixed place, in that order. Each candidate must pass IsUsableRenderer, which refuses an
 * empty text, so the helpers can answer "nothing found" with an empty path.
 */
#include "Utilities/Settings/GhostscriptDiscovery.h"

#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace reg = platform::registry;

namespace {

constexpr size_t kMaxRendererPath = 227;
constexpr char kRendererName[] = "gs";

// The number a version subkey starts with ("8.54", "9.05 beta"), read in the C locale whatever the
// host's locale; 0 when it starts with none.
double LeadingVersion(const std::string& inText) {
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
    // first: " +9.05 beta" gives 9.05.
    const char* theStart = inText.c_str();
    while (*theStart == ' ' || *theStart == '\t') ++theStart;
    if (*theStart == '+') ++theStart;
    double theValue = 0;
    const std::from_chars_result theResult = std::from_chars(theStart, inText.c_str() + inText.size(), theValue);
    return theResult.ec == std::errc() ? theValue : 0;
}

bool IsUsableRenderer(const std::string& inPath) {
    struct stat theStat{};
    return !inPath.empty() && inPath.front() == '/' && inPath.size() <= kMaxRendererPath &&
           stat(inPath.c_str(), &theStat) == 0 && S_ISREG(theStat.st_mode) && access(inPath.c_str(), X_OK) == 0;
}

// The library path of a registered installation with its file name replaced by the program's.
std::string RendererFromRegistry(const char* inKeyPath) {
    std::string theLibrary;
    // The result code is not needed, since the text is left empty on failure. A value
    // "/opt/gs/libgs.so" becomes "/opt/gs/gs"; one without a slash gives an empty path.
    ReadVersionedRegValue(inKeyPath, "GS_DLL", theLibrary);
    if (theLibrary.empty()) return {};
    size_t theSlash = theLibrary.find_last_of('/');
    return theSlash == std::string::npos ? std::string() : theLibrary.substr(0, theSlash + 1) + kRendererName;
}

std::string RendererOnPath() {
    const char* thePath = std::getenv("PATH");
    std::istringstream theFolders(thePath ? thePath : "");
    for (std::string theFolder; std::getline(theFolders, theFolder, ':');) {
        // An empty PATH entry means the current folder by POSIX custom, so it is skipped like a
        // relative one.
        if (theFolder.empty() || theFolder.front() != '/') continue;
        std::string theCandidate = theFolder + (theFolder.back() == '/' ? "" : "/") + kRendererName;
        if (IsUsableRenderer(theCandidate)) return theCandidate;
    }
    return {};
}

std::mutex gRendererLock;
std::string gRendererPath;  // empty until a renderer is found

}  // namespace

int32_t ReadVersionedRegValue(const char* inKeyPath, const char* inValueName, std::string& outValue) {
    outValue.clear();
    if (!reg::KeyExists(reg::Root::LocalMachine, inKeyPath)) return ERROR_FILE_NOT_FOUND;
    for (const std::string& theSubkey : reg::EnumKeys(reg::Root::LocalMachine, inKeyPath)) {
        if (LeadingVersion(theSubkey) <= 0) continue;
        reg::Value theValue;
        std::string thePath = std::string(inKeyPath) + "\\" + theSubkey;
        if (reg::GetValue(reg::Root::LocalMachine, thePath, inValueName, theValue) != ERROR_SUCCESS) continue;
        // Registry texts usually carry their terminating NUL in the data, so the copy ends before
        // it. Each hit replaces the one before: subkeys "8.54" then "9.05" leave the value of
        // "9.05", while a subkey lacking the value leaves the earlier text in place.
        auto theEnd = std::find(theValue.data.begin(), theValue.data.end(), uint8_t(0));
        outValue.assign(theValue.data.begin(), theEnd);
    }
    return ERROR_SUCCESS;
}

std::string FindPSRenderer() {
    std::lock_guard theLock(gRendererLock);
    // The empty path of a first call fails this test as well, so no separate "searched" flag is
    // kept.
    if (IsUsableRenderer(gRendererPath)) return gRendererPath;
    gRendererPath.clear();
    // The whole list is built before the first test, so both registry keys and PATH are searched
    // even when the first candidate is taken.
    for (const std::string& theCandidate : {RendererFromRegistry("SOFTWARE\\AFPL Ghostscript"),
                                            RendererFromRegistry("SOFTWARE\\GNU Ghostscript"), RendererOnPath(),
                                            std::string("/usr/bin/gs")}) {
        if (IsUsableRenderer(theCandidate)) {
            gRendererPath = theCandidate;
            break;
        }
    }
    return gRendererPath;
}

void ForgetPSRendererForTesting() {
    std::lock_guard theLock(gRendererLock);
    gRendererPath.clear();
}
