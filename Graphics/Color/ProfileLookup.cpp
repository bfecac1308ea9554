/*
 * Turns a profile name into an opened ICC profile or into its raw bytes. A name that designates a
 * file is opened or refused with no fallback, while the other names lead to a folder search, a
 * built-in resource or null, as the entry point decides. Searches share one remembered path per
 * kind, guarded by that kind's lock, and two flags that keep events from repeating. Built-in
 * profiles sit in the calling thread's cache, which owns them while callers borrow.
 */
#include "Graphics/Color/ProfileLookup.h"

#include "Graphics/Color/ICCProfile.h"
#include "Graphics/Color/ICCResources.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Files/DirectoryWalk.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Threads/ResourceCache.h"
#include "Utilities/Settings/Settings.h"
#include "Utilities/Threads/ThreadStore.h"
#include "Utilities/Files/WholeFiles.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

namespace {

constexpr size_t kRememberedPathLimit = 259;
constexpr int32_t kSearchDepth = 4;  // the folder and three levels of subfolders

enum class ProfileKind { RGB, CMYK };

// The profile file the last folder search of a kind settled on, and the lock of that search.
struct RememberedProfile {
    std::mutex mLock;
    std::string mPath;
};
RememberedProfile gRememberedRGB;
RememberedProfile gRememberedCMYK;

// Each message is written at most once per process: one flag for the two RGB messages, one for CMYK.
std::atomic<bool> gRGBReported{false};
std::atomic<bool> gCMYKReported{false};

bool Is(const char* inName, const char* inKeyword) { return inName && strcasecmp(inName, inKeyword) == 0; }

// exchange sets the flag and returns its earlier value in one step, so of several threads failing
// together one writes the event and the others return.
void ReportOnce(std::atomic<bool>& ioFlag, const char* inFormat, const char* inFolder) {
    if (ioFlag.exchange(true)) return;
    if (inFolder)
        LogEventFormat(inFormat, EventType::Error, inFolder);
    else
        LogEventFormat("%s", EventType::Error, inFormat);
}

// mRemembered points into the RememberedProfile that SearchFolder has locked, so the callback
// writes the path without taking a lock of its own.
struct SearchState {
    ProfileKind mKind;
    std::string* mRemembered;
};

// RGB: a display RGB profile is remembered when nothing is yet, or when its product name contains
// "sRGB" (so the last such profile wins). CMYK: the first CMYK profile wins and ends the walk.
int32_t TestProfileFile(const char* inPath, void* inState) {
    auto& theState = *static_cast<SearchState*>(inState);
    // A path of 259 bytes is still tested; one of 260 is passed over unopened and the walk goes
    // on.
    if (std::strlen(inPath) > kRememberedPathLimit) return 0;
    ICCProfileRef theProfile(ICCProfile::OpenFile(inPath));
    if (!theProfile) return 0;
    if (theState.mKind == ProfileKind::RGB) {
        // If the walk meets display RGB profiles A, then B with "sRGB" in its product name, then C
        // without it, A is remembered first, B replaces it and C changes nothing. That is why the
        // RGB branch returns 0 even after a match.
        if (theProfile->DeviceClass() == cmsSigDisplayClass && theProfile->ColorSpace() == cmsSigRgbData &&
            (theState.mRemembered->empty() || theProfile->ProductName().find("sRGB") != std::string::npos))
            *theState.mRemembered = inPath;
        return 0;
    }
    if (theProfile->ColorSpace() == cmsSigCmykData && theState.mRemembered->empty()) {
        *theState.mRemembered = inPath;
        return 1;
    }
    return 0;
}

// The lock is held through the whole walk, so a second thread wanting the same kind waits and then
// takes the remembered path instead of walking too. RGB and CMYK have separate locks and do not
// hold each other up.
ICCProfileRef SearchFolder(const std::string& inFolder, ProfileKind inKind) {
    RememberedProfile& theRemembered = inKind == ProfileKind::RGB ? gRememberedRGB : gRememberedCMYK;
    std::lock_guard<std::mutex> theGuard(theRemembered.mLock);
    if (!theRemembered.mPath.empty())
        if (auto theProfile = ICCProfile::OpenFile(theRemembered.mPath.c_str())) return theProfile;
    // The remembered file no longer opens, or there was none. The path must be empty before the
    // walk, because TestProfileFile takes a non-empty one as a profile already found.
    theRemembered.mPath.clear();
    SearchState theState{inKind, &theRemembered.mPath};
    FindInDirectory(inFolder.c_str(), TestProfileFile, kSearchDepth, &theState);
    // A fruitless search leaves the path empty, so the next call walks the folder again.
    if (theRemembered.mPath.empty()) return {};
    return ICCProfile::OpenFile(theRemembered.mPath.c_str());
}

// The named file, as passed when it can be read, else inside the profile folder; empty when neither.
std::string ResolveNamedFile(const char* inName, const std::string& inFolder) {
    if (!inName) return {};
    if (*inName && FileExists(inName)) return inName;
    // The two are joined as they stand, so the folder has to end with its own separator: "/p/" and
    // "a.icc" give "/p/a.icc".
    const std::string theInFolder = inFolder + inName;
    return !inFolder.empty() && FileExists(theInFolder.c_str()) ? theInFolder : std::string();
}

cmsColorSpaceSignature SignatureOf(ClrSpace inKind) {
    switch (inKind) {
    case CS_DeviceGray: return cmsSigGrayData;
    case CS_DeviceCMYK: return cmsSigCmykData;
    default: return cmsSigRgbData;
    }
}

// The file a name of a file designates, opened when it holds a profile of the kind; null otherwise.
std::unique_ptr<ICCProfile> OpenNamed(const char* inName, ClrSpace inKind) {
    const std::string theFile = ResolveNamedFile(inName, GetColorProfileDirectory());
    if (theFile.empty()) return nullptr;
    std::unique_ptr<ICCProfile> theProfile = ICCProfile::OpenFile(theFile.c_str());
    // A profile of another colour space is closed on return. The conditional needs the explicit
    // move, since its operand is not a plain return of the local.
    return theProfile && theProfile->ColorSpace() == SignatureOf(inKind) ? std::move(theProfile) : nullptr;
}

// The lookup of a name that names no file: the folder search, reported once when it finds nothing.
ICCProfileRef Searched(ProfileKind inKind) {
    const std::string theFolder = GetColorProfileDirectory();
    if (theFolder.empty()) return {};
    if (ICCProfileRef theProfile = SearchFolder(theFolder, inKind)) return theProfile;
    if (inKind == ProfileKind::RGB)
        ReportOnce(gRGBReported, "Unable to find appropriate RGB profile in \"%s\".", theFolder.c_str());
    else
        ReportOnce(gCMYKReported, "Unable to find appropriate CMYK profile in \"%s\".", theFolder.c_str());
    return {};
}

}  // namespace

ICCProfileRef GetResourceProfile(const char* inName, const char* inType) {
    const ICCResourceEntry* theResource = FindICCResource(inName, inType);
    if (!theResource) return {};
    ThreadBlock* theBlock = GetThreadBlock();
    // The result is borrowed, so something must own the profile; without a thread block there is
    // no cache to do that, and the answer is null.
    if (!theBlock) return {};
    if (!theBlock->mCache) theBlock->mCache = std::make_unique<ResourceCache>();
    // Kept under the resource's own spelling, marked as a profile so no other resource shares the name.
    const std::string theKey = std::string(kICCResourceType) + ":" + theResource->mName;
    // The cast gives null both for a missing entry and for one of another type, and either way the
    // profile is opened afresh below.
    if (auto* theCached = dynamic_cast<ICCProfile*>(theBlock->mCache->Find(theKey))) return ICCProfileRef::Borrowed(theCached);
    std::unique_ptr<ICCProfile> theProfile = ICCProfile::OpenMemory(theResource->mData, theResource->mSize);
    if (!theProfile) return {};
    // The plain pointer is taken before the move, which leaves theProfile empty.
    ICCProfile* theCached = theProfile.get();
    theBlock->mCache->Insert(theKey, std::move(theProfile));
    return ICCProfileRef::Borrowed(theCached);
}

// A null name counts as the empty one. As the keywords are compared whole, a file that is really
// called "standard" can still be reached with a path, such as "./standard".
bool NamesProfileFile(const char* inName) {
    return inName && *inName && !Is(inName, "standard") && !Is(inName, "device");
}

std::string UnusableProfileText(const char* inName, ClrSpace inKind) {
    const char* theKind = inKind == CS_DeviceGray ? "gray" : inKind == CS_DeviceCMYK ? "CMYK" : "RGB";
    const char* theArticle = inKind == CS_DeviceRGB ? "an" : "a";
    return std::string("The ") + theKind + " profile " + (inName ? inName : "") + " cannot be read or is not " +
           theArticle + " " + theKind + " ICC profile.";
}

// The profile is opened just to test it and closed again, so a caller that goes on to use the name
// opens the file a second time.
std::string NamedProfileProblem(const char* inName, ClrSpace inKind) {
    if (!NamesProfileFile(inName) || OpenNamed(inName, inKind)) return {};
    return UnusableProfileText(inName, inKind);
}

ICCProfileRef GetRGBProfile(const char* inName) {
    if (NamesProfileFile(inName)) return OpenNamed(inName, CS_DeviceRGB);
    // "device", the empty name and null get here; "standard" skips the search, so its result does
    // not depend on the folder's contents.
    if (!Is(inName, "standard"))
        if (ICCProfileRef theProfile = Searched(ProfileKind::RGB)) return theProfile;
    ICCProfileRef theBuiltIn = GetResourceProfile("SRGB", kICCResourceType);
    // When the search has already written its event, the shared flag is set and this message is
    // left out.
    if (!theBuiltIn) ReportOnce(gRGBReported, "Unable to find SRGB profile.", nullptr);
    return theBuiltIn;
}

ICCProfileRef GetCMYKProfile(const char* inName) {
    // This test has to come first: NamesProfileFile answers false for "device", which would then
    // fall through to the folder search.
    if (Is(inName, "device")) return {};
    if (NamesProfileFile(inName)) return OpenNamed(inName, CS_DeviceCMYK);
    if (!Is(inName, "standard"))
        if (ICCProfileRef theProfile = Searched(ProfileKind::CMYK)) return theProfile;
    return GetResourceProfile("CMYK", kICCResourceType);
}

std::string ResolveProfileName(const char* inName) {
    if (!inName) return {};
    // Keywords are returned in the caller's spelling before the disk is looked at, so a file of
    // the same name cannot take their place.
    if (Is(inName, "device") || Is(inName, "standard")) return inName;
    const std::string theFile = ResolveNamedFile(inName, GetColorProfileDirectory());
    return theFile.empty() ? std::string(inName) : theFile;
}

// Bytes that do not open, or that hold another colour space, are dropped and the name decides. The
// result may then be null, for example with the name "device".
ICCProfileRef GetCMYKProfileFromData(const uint8_t* inData, size_t inSize, const char* inName) {
    std::unique_ptr<ICCProfile> theProfile = ICCProfile::OpenMemory(inData, inSize);
    if (theProfile && theProfile->ColorSpace() == cmsSigCmykData) return theProfile;
    return GetCMYKProfile(inName);
}

// Unlike the lookups above, this treats "device" as a file name, and it checks that the bytes are
// an ICC profile without comparing their colour space with inKind, which just picks the built-in
// resource.
std::unique_ptr<ByteSource> LoadProfile(const char* inName, ClrSpace inKind, ErrorList& ioErrors) {
    char theError[600];
    const char* theName = inName ? inName : "";
    if (Is(theName, "standard")) {
        const char* theResourceName = inKind == CS_DeviceGray ? "GRAY" : inKind == CS_DeviceCMYK ? "CMYK" : "SRGB";
        const ICCResourceEntry* theResource = FindICCResource(theResourceName);
        if (!theResource) {
            std::snprintf(theError, sizeof theError, "Cannot load resource profile %s", theResourceName);
            ioErrors.AddError(theError);
            return nullptr;
        }
        return std::make_unique<MemSource>(theResource->mData, theResource->mSize);
    }
    const std::string theFile = ResolveNamedFile(theName, GetColorProfileDirectory());
    if (theFile.empty()) {
        std::snprintf(theError, sizeof theError, "Cannot find profile %s", theName);
        ioErrors.AddError(theError);
        return nullptr;
    }
    auto theSource = std::make_unique<FileSource>();
    if (theSource->Open(theFile.c_str()) != 0) {
        ioErrors.AddError(theSource->GetErrorText());
        return nullptr;
    }
    // The check needs the file's data, so it follows Open; on failure theSource is destroyed here
    // and the caller gets the message alone.
    if (!IsICCProfileData(theSource->GetData(), theSource->GetSize())) {
        std::snprintf(theError, sizeof theError, "Profile %s is not an ICC profile", theName);
        ioErrors.AddError(theError);
        return nullptr;
    }
    return theSource;
}

void ResetProfileSearchForTesting() {
    // The locks are taken one after the other, not together, so a search running in another thread
    // may remember a path again before this returns.
    for (RememberedProfile* theRemembered : {&gRememberedRGB, &gRememberedCMYK}) {
        std::lock_guard<std::mutex> theGuard(theRemembered->mLock);
        theRemembered->mPath.clear();
    }
    gRGBReported = false;
    gCMYKReported = false;
}
