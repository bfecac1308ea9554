#include "pssrc/stream/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "pssrc/core/PSContext.h"
#include "pssrc/stream/OpenBeneath.h"

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts";
constexpr const char* kSystemIccFolder = "/usr/share/color/icc";
// filenameforall refuses to collect more names than this (limitcheck) rather than grow without end.
constexpr size_t kMaxListedNames = 1'000'000;

// Owns a descriptor.
class FdGuard {
public:
    explicit FdGuard(int inFd) : mFd(inFd) {}
    ~FdGuard() {
        if (mFd >= 0) ::close(mFd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return mFd; }
    int release() {
        const int theFd = mFd;
        mFd = -1;
        return theFd;
    }

private:
    int mFd;
};

// An absolute path with "." and ".." steps and repeated '/' taken out as text ("/.." stays "/").
std::string collapse(std::string_view inPath) {
    std::vector<std::string_view> theSteps;
    size_t theStart = 0;
    while (theStart <= inPath.size()) {
        size_t theEnd = inPath.find('/', theStart);
        if (theEnd == std::string_view::npos) theEnd = inPath.size();
        const std::string_view theStep = inPath.substr(theStart, theEnd - theStart);
        if (theStep == "..") {
            if (!theSteps.empty()) theSteps.pop_back();
        } else if (!theStep.empty() && theStep != ".") {
            theSteps.push_back(theStep);
        }
        theStart = theEnd + 1;
    }
    std::string thePath;
    for (std::string_view theStep : theSteps) {
        thePath += '/';
        thePath += theStep;
    }
    return thePath.empty() ? "/" : thePath;
}

std::string workingFolder() {
    char theFolder[PATH_MAX];
    return ::getcwd(theFolder, sizeof theFolder) ? std::string(theFolder) : std::string();
}

// inName made absolute against inFolder (unless it is absolute already) and collapsed; empty when the
// folder is unknown.
std::string absolutePath(std::string_view inFolder, std::string_view inName) {
    if (!inName.empty() && inName[0] == '/') return collapse(inName);
    if (inFolder.empty()) return {};
    std::string thePath(inFolder);
    thePath += '/';
    thePath += inName;
    return collapse(thePath);
}

bool isBelow(const std::string& inPath, const std::string& inFolder) {
    if (inFolder.empty()) return false;
    if (inFolder == "/") return true;
    return inPath.size() >= inFolder.size() && inPath.compare(0, inFolder.size(), inFolder) == 0 &&
           (inPath.size() == inFolder.size() || inPath[inFolder.size()] == '/');
}

// The deepest root holding the collapsed path as named or as real: the root and the steps below it
// (empty for the root itself); null when the path lies in no root. Roots that did not exist when they
// were set hold nothing.
const FileRights::Root* rootOf(const FileRights& inRights, const std::string& inPath, std::string& outSteps) {
    const FileRights::Root* theRoot = nullptr;
    size_t theDepth = 0;
    for (const FileRights::Root& theCandidate : inRights.roots) {
        if (theCandidate.real.empty()) continue;
        for (const std::string* theFolder : {&theCandidate.named, &theCandidate.real}) {
            if (!isBelow(inPath, *theFolder) || (theRoot && theFolder->size() <= theDepth)) continue;
            theRoot = &theCandidate;
            theDepth = theFolder->size();
        }
    }
    if (theRoot) outSteps = theDepth >= inPath.size() ? std::string() : inPath.substr(theDepth == 1 ? 1 : theDepth + 1);
    return theRoot;
}

// The textual test, made before any look-up: the collapsed path lies in a root as named or as real.
bool namedInRoot(const FileRights& inRights, const std::string& inPath) {
    std::string theSteps;
    return rootOf(inRights, inPath, theSteps) != nullptr;
}

// Opens a collapsed path inside a root beneath the root's folder, following no link at any step, so
// that nothing renamed or swapped under the root while it is opened leads out: the descriptor and the
// real path, or -1 with errno (EXDEV when the path lies in no root, ELOOP when a step is a link).
int openInRoot(const FileRights& inRights, const std::string& inPath, int inFlags, std::string& outRealPath, mode_t inMode = 0) {
    std::string theSteps;
    const FileRights::Root* theRoot = rootOf(inRights, inPath, theSteps);
    if (!theRoot) {
        errno = EXDEV;
        return -1;
    }
    const FdGuard theFolder(::open(theRoot->real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (theFolder.get() < 0) return -1;
    const int theFd = openBeneath(theFolder.get(), theSteps, inFlags, inMode);
    if (theFd >= 0) outRealPath = theSteps.empty() ? theRoot->real : (theRoot->real == "/" ? "" : theRoot->real) + "/" + theSteps;
    return theFd;
}

// Whether a failed open inside the roots means a refusal (a link on the way) rather than a missing file.
bool refusedOpen(int inErrno) { return inErrno == ELOOP || inErrno == EXDEV; }

std::string realPath(const std::string& inPath) {
    char theReal[PATH_MAX];
    return ::realpath(inPath.c_str(), theReal) ? std::string(theReal) : std::string();
}

// The checks every name passes first: its length, NUL bytes, the %os% prefix and other devices.
PSError prepareName(std::string_view inName, std::string& outName) {
    if (inName.size() > kMaxFileName) return PSError::limitcheck;
    outName.assign(inName);
    stripOSDevice(outName);
    // A NUL would cut the name short in every system call.
    if (outName.empty() || outName.find('\0') != std::string::npos) return PSError::undefinedfilename;
    // Devices other than %os% are not files (there is no %pipe%).
    if (outName[0] == '%') return PSError::undefinedfilename;
    return PSError::noerror;
}

PSError errorOfErrno(int inErrno) {
    switch (inErrno) {
    case ENOENT:
    case ENOTDIR: return PSError::undefinedfilename;
    case EMFILE:
    case ENFILE: return PSError::limitcheck;
    default: return PSError::invalidfileaccess;
    }
}

// A relative name's candidates: the working folder, then each search folder; an absolute name is its
// own one candidate. Each is collapsed; those outside every root are left out.
std::vector<std::string> candidates(const FileRights& inRights, const std::string& inName) {
    std::vector<std::string> thePaths;
    const auto theAdd = [&](std::string inPath) {
        if (!inPath.empty() && namedInRoot(inRights, inPath)) thePaths.push_back(std::move(inPath));
    };
    if (inName[0] == '/') {
        theAdd(collapse(inName));
        return thePaths;
    }
    theAdd(absolutePath(workingFolder(), inName));
    for (const std::string& theFolder : inRights.searchList) theAdd(absolutePath(absolutePath(workingFolder(), theFolder), inName));
    return thePaths;
}

// Finds an existing regular file for reading: its real path and status. Only looked at (O_PATH): FIFOs,
// devices and folders are never opened.
PSError lookUp(const FileRights& inRights, const std::string& inName, std::string& outPath, struct stat& outInfo) {
    const std::vector<std::string> thePaths = candidates(inRights, inName);
    // Outside every root: refused before any file-system call.
    if (thePaths.empty()) return PSError::invalidfileaccess;
    bool theRefused = false;
    for (const std::string& thePath : thePaths) {
        std::string theReal;
        const FdGuard theFd(openInRoot(inRights, thePath, O_PATH, theReal));
        struct stat theInfo {};
        if (theFd.get() < 0) {
            if (errno == EMFILE || errno == ENFILE) return PSError::limitcheck;
            theRefused = theRefused || refusedOpen(errno);
            continue;
        }
        if (::fstat(theFd.get(), &theInfo) != 0) continue;
        if (!S_ISREG(theInfo.st_mode)) {
            theRefused = true;
            continue;
        }
        outPath = std::move(theReal);
        outInfo = theInfo;
        return PSError::noerror;
    }
    return theRefused ? PSError::invalidfileaccess : PSError::undefinedfilename;
}

// Opens the looked-up file beneath its root again and makes sure it is the file looked at.
PSError openChecked(const FileRights& inRights, const std::string& inPath, const struct stat& inInfo, int inFlags, int& outFd) {
    std::string theReal;
    FdGuard theFd(openInRoot(inRights, inPath, inFlags | O_NONBLOCK, theReal));
    if (theFd.get() < 0) return refusedOpen(errno) ? PSError::invalidfileaccess : errorOfErrno(errno);
    struct stat theOpened {};
    if (::fstat(theFd.get(), &theOpened) != 0 || !S_ISREG(theOpened.st_mode) || theOpened.st_dev != inInfo.st_dev ||
        theOpened.st_ino != inInfo.st_ino)
        return PSError::invalidfileaccess;
    outFd = theFd.release();
    return PSError::noerror;
}

// An entry of a folder inside the roots, for creating, removing or renaming: the open folder and the
// entry's name in it.
struct FolderEntry {
    std::unique_ptr<FdGuard> folder;
    std::string leaf;
    std::string path;  // the folder's real path and the leaf
};

PSError folderOf(const FileRights& inRights, const std::string& inName, FolderEntry& outEntry) {
    const std::string thePath = absolutePath(workingFolder(), inName);
    if (thePath.empty() || !namedInRoot(inRights, thePath)) return PSError::invalidfileaccess;
    const size_t theSlash = thePath.rfind('/');
    outEntry.leaf = thePath.substr(theSlash + 1);
    if (outEntry.leaf.empty()) return PSError::invalidfileaccess;  // "/" itself
    const std::string theFolder = theSlash == 0 ? std::string("/") : thePath.substr(0, theSlash);
    std::string theReal;
    auto theFd = std::make_unique<FdGuard>(openInRoot(inRights, theFolder, O_PATH | O_DIRECTORY, theReal));
    if (theFd->get() < 0) return refusedOpen(errno) ? PSError::invalidfileaccess : PSError::undefinedfilename;
    outEntry.folder = std::move(theFd);
    outEntry.path = (theReal == "/" ? std::string() : theReal) + "/" + outEntry.leaf;
    return PSError::noerror;
}

// An existing regular file in the folder (not a link, FIFO, device or folder).
PSError checkRegularEntry(const FolderEntry& inEntry) {
    struct stat theInfo {};
    if (::fstatat(inEntry.folder->get(), inEntry.leaf.c_str(), &theInfo, AT_SYMLINK_NOFOLLOW) != 0)
        return errorOfErrno(errno);
    return S_ISREG(theInfo.st_mode) ? PSError::noerror : PSError::invalidfileaccess;
}

PSError openForWriting(PSContext& ioContext, const std::string& inName, FileAccessMode inMode, OpenedFile& outFile) {
    FileRights& theRights = ioContext.fileRights();
    if (inMode == FileAccessMode::ReadUpdate) {
        // r+ changes an existing file: found as for reading.
        std::string thePath;
        struct stat theInfo {};
        MV_TRY(lookUp(theRights, inName, thePath, theInfo));
        MV_TRY(openChecked(theRights, thePath, theInfo, O_RDWR, outFile.fd));
        outFile.path = std::move(thePath);
        return PSError::noerror;
    }
    FolderEntry theEntry;
    MV_TRY(folderOf(theRights, inName, theEntry));
    const int theFlags = (inMode == FileAccessMode::Write || inMode == FileAccessMode::Append ? O_WRONLY : O_RDWR) |
                         (inMode == FileAccessMode::Append || inMode == FileAccessMode::AppendUpdate ? O_APPEND : 0);
    // Not truncated before it is known to be a regular file; never through a link.
    FdGuard theFd(::openat(theEntry.folder->get(), theEntry.leaf.c_str(),
                           theFlags | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (theFd.get() < 0) return errorOfErrno(errno);
    struct stat theInfo {};
    if (::fstat(theFd.get(), &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) return PSError::invalidfileaccess;
    if ((inMode == FileAccessMode::Write || inMode == FileAccessMode::WriteUpdate) && ::ftruncate(theFd.get(), 0) != 0)
        return PSError::ioerror;
    outFile.fd = theFd.release();
    outFile.path = std::move(theEntry.path);
    return PSError::noerror;
}

}  // namespace

void setFileRoots(PSContext& ioContext, std::string_view inSearch, std::string_view inIccFolder) {
    FileRights& theRights = ioContext.fileRights();
    theRights.roots.clear();
    theRights.searchList.clear();
    theRights.folder.clear();
    const std::string theWorking = workingFolder();
    const auto theAddRoot = [&](std::string_view inFolder) {
        const std::string theNamed = absolutePath(theWorking, inFolder);
        if (theNamed.empty()) return;
        theRights.roots.push_back({theNamed, realPath(theNamed)});
    };
    size_t theStart = 0;
    while (theStart <= inSearch.size()) {
        size_t theEnd = inSearch.find(';', theStart);
        if (theEnd == std::string_view::npos) theEnd = inSearch.size();
        const std::string_view theFolder = inSearch.substr(theStart, theEnd - theStart);
        // An empty entry names no folder (it would otherwise stand for the working folder or "/").
        if (!theFolder.empty() && theFolder.size() <= kMaxFileName) {
            theAddRoot(theFolder);
            if (theRights.searchList.empty()) theRights.folder = absolutePath(theWorking, theFolder);
            theRights.searchList.emplace_back(theFolder);
        }
        theStart = theEnd + 1;
    }
    theAddRoot(kFontFolder);
    theAddRoot(inIccFolder.empty() ? std::string_view(kSystemIccFolder) : inIccFolder);
}

PSError parseFileAccess(std::string_view inAccess, FileAccessMode& outMode) {
    if (!inAccess.empty() && inAccess.back() == 'b') inAccess.remove_suffix(1);
    const bool thePlus = inAccess.size() == 2 && inAccess[1] == '+';
    if (inAccess.empty() || inAccess.size() > 2 || (inAccess.size() == 2 && !thePlus)) return PSError::invalidfileaccess;
    switch (inAccess[0]) {
    case 'r': outMode = thePlus ? FileAccessMode::ReadUpdate : FileAccessMode::Read; break;
    case 'w': outMode = thePlus ? FileAccessMode::WriteUpdate : FileAccessMode::Write; break;
    case 'a': outMode = thePlus ? FileAccessMode::AppendUpdate : FileAccessMode::Append; break;
    default: return PSError::invalidfileaccess;
    }
    return PSError::noerror;
}

bool stripOSDevice(std::string& ioName) {
    if (ioName.size() < 4 || ioName[0] != '%' || ioName[3] != '%' || (ioName[1] | 0x20) != 'o' || (ioName[2] | 0x20) != 's')
        return false;
    std::string theRest;
    for (size_t i = 4; i < ioName.size(); ++i) {
        if (ioName[i] == '/' && !theRest.empty() && theRest.back() == '/') continue;
        theRest += ioName[i];
    }
    ioName = std::move(theRest);
    return true;
}

PSError openJobFile(PSContext& ioContext, std::string_view inName, FileAccessMode inMode, OpenedFile& outFile) {
    FileRights& theRights = ioContext.fileRights();
    // Writing needs the host's permission before anything else happens.
    if (writesFile(inMode) && !theRights.writeFiles) return PSError::invalidaccess;
    std::string theName;
    MV_TRY(prepareName(inName, theName));
    if (theRights.openFiles >= FileRights::kMaxOpenFiles) return PSError::limitcheck;
    if (writesFile(inMode)) return openForWriting(ioContext, theName, inMode, outFile);
    std::string thePath;
    struct stat theInfo {};
    MV_TRY(lookUp(theRights, theName, thePath, theInfo));
    MV_TRY(openChecked(theRights, thePath, theInfo, O_RDONLY, outFile.fd));
    outFile.path = std::move(thePath);
    return PSError::noerror;
}

PSError findJobFile(PSContext& ioContext, std::string_view inName, std::string& outPath, struct stat& outInfo) {
    std::string theName;
    MV_TRY(prepareName(inName, theName));
    return lookUp(ioContext.fileRights(), theName, outPath, outInfo);
}

namespace {

// An absolute, collapsed folder path inside the roots, opened beneath its root: its real path.
PSError openFolderInRoots(const FileRights& inRights, const std::string& inPath, std::string& outPath) {
    if (inPath.empty() || !namedInRoot(inRights, inPath)) return PSError::invalidfileaccess;
    std::string theReal;
    const FdGuard theFd(openInRoot(inRights, inPath, O_PATH | O_DIRECTORY, theReal));
    if (theFd.get() < 0) return refusedOpen(errno) ? PSError::invalidfileaccess : PSError::undefinedfilename;
    outPath = std::move(theReal);
    return PSError::noerror;
}

}  // namespace

PSError findJobFolder(PSContext& ioContext, std::string_view inName, std::string& outPath) {
    std::string theName;
    MV_TRY(prepareName(inName, theName));
    return openFolderInRoots(ioContext.fileRights(), absolutePath(workingFolder(), theName), outPath);
}

PSError findSearchListFolder(PSContext& ioContext, std::string_view inName, std::string& outPath) {
    std::string theName;
    MV_TRY(prepareName(inName, theName));
    const FileRights& theRights = ioContext.fileRights();
    if (theName[0] == '/') return openFolderInRoots(theRights, collapse(theName), outPath);
    PSError theError = PSError::undefinedfilename;
    for (const std::string& theFolder : theRights.searchList) {
        // A search folder named relatively is the host's own setting, taken as candidates() takes it.
        const std::string theBase = absolutePath(workingFolder(), theFolder);
        if (theBase.empty()) continue;
        theError = openFolderInRoots(theRights, absolutePath(theBase, theName), outPath);
        if (theError == PSError::noerror) return theError;
    }
    return theError;
}

PSError deleteJobFile(PSContext& ioContext, std::string_view inName) {
    const FileRights& theRights = ioContext.fileRights();
    if (!theRights.writeFiles) return PSError::invalidaccess;
    std::string theName;
    MV_TRY(prepareName(inName, theName));
    FolderEntry theEntry;
    MV_TRY(folderOf(theRights, theName, theEntry));
    MV_TRY(checkRegularEntry(theEntry));
    return ::unlinkat(theEntry.folder->get(), theEntry.leaf.c_str(), 0) == 0 ? PSError::noerror : PSError::ioerror;
}

PSError renameJobFile(PSContext& ioContext, std::string_view inOld, std::string_view inNew) {
    const FileRights& theRights = ioContext.fileRights();
    if (!theRights.writeFiles) return PSError::invalidaccess;
    std::string theOldName, theNewName;
    MV_TRY(prepareName(inOld, theOldName));
    MV_TRY(prepareName(inNew, theNewName));
    FolderEntry theOld, theNew;
    MV_TRY(folderOf(theRights, theOldName, theOld));
    MV_TRY(folderOf(theRights, theNewName, theNew));
    MV_TRY(checkRegularEntry(theOld));
    // An existing target must be a regular file too: a rename never replaces a folder, link or device.
    struct stat theInfo {};
    if (::fstatat(theNew.folder->get(), theNew.leaf.c_str(), &theInfo, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(theInfo.st_mode))
        return PSError::invalidfileaccess;
    return ::renameat(theOld.folder->get(), theOld.leaf.c_str(), theNew.folder->get(), theNew.leaf.c_str()) == 0
               ? PSError::noerror
               : PSError::ioerror;
}

bool matchesFilePattern(std::string_view inPattern, std::string_view inName) {
    // Greedy matching with one back-up point (the latest '*'): linear in practice, never recursive.
    size_t p = 0, n = 0, theStar = std::string_view::npos, theStarName = 0;
    while (n < inName.size()) {
        if (p < inPattern.size() && inPattern[p] == '*') {
            theStar = p++;
            theStarName = n;
            continue;
        }
        if (p < inPattern.size()) {
            const bool theEscaped = inPattern[p] == '\\' && p + 1 < inPattern.size();
            const char theWanted = theEscaped ? inPattern[p + 1] : inPattern[p];
            if ((!theEscaped && theWanted == '?') || theWanted == inName[n]) {
                p += theEscaped ? 2 : 1;
                ++n;
                continue;
            }
        }
        if (theStar == std::string_view::npos) return false;
        p = theStar + 1;
        n = ++theStarName;
    }
    while (p < inPattern.size() && inPattern[p] == '*') ++p;
    return p == inPattern.size();
}

PSError listJobFiles(PSContext& ioContext, std::string_view inPattern, std::vector<std::string>& outNames) {
    if (inPattern.size() > kMaxFileName) return PSError::limitcheck;
    std::string thePattern(inPattern);
    // Another device's files are none of the operating system's.
    if (!stripOSDevice(thePattern) && !thePattern.empty() && thePattern[0] == '%') return PSError::noerror;
    if (thePattern.empty() || thePattern.find('\0') != std::string::npos) return PSError::noerror;
    const FileRights& theRights = ioContext.fileRights();
    const size_t theSlash = thePattern.rfind('/');
    const std::string theFolderText = theSlash == std::string::npos ? std::string() : thePattern.substr(0, theSlash + 1);
    const std::string theLeaf = thePattern.substr(theSlash == std::string::npos ? 0 : theSlash + 1);
    std::vector<std::string> theFolders;
    if (thePattern[0] == '/') {
        theFolders.push_back(collapse(theFolderText));
        if (!namedInRoot(theRights, theFolders[0])) return PSError::invalidfileaccess;
    } else {
        const std::string theWorking = workingFolder();
        theFolders.push_back(absolutePath(theWorking, theFolderText));
        for (const std::string& theSearch : theRights.searchList)
            theFolders.push_back(absolutePath(absolutePath(theWorking, theSearch), theFolderText));
    }
    bool theAnyInside = false;
    for (const std::string& theFolder : theFolders) {
        // Folders outside the roots are skipped; a folder whose links lead out is refused.
        if (theFolder.empty() || !namedInRoot(theRights, theFolder)) continue;
        theAnyInside = true;
        std::string theReal;
        const int theFd = openInRoot(theRights, theFolder, O_RDONLY | O_DIRECTORY, theReal);
        if (theFd < 0) {
            if (refusedOpen(errno)) return PSError::invalidfileaccess;
            continue;
        }
        std::unique_ptr<DIR, int (*)(DIR*)> theDir(::fdopendir(theFd), ::closedir);
        if (!theDir) {
            ::close(theFd);
            continue;
        }
        size_t theSeen = 0;
        while (const dirent* theEntry = ::readdir(theDir.get())) {
            if (++theSeen % 4096 == 0) ioContext.checkDeadline();
            const std::string_view theName = theEntry->d_name;
            if (!matchesFilePattern(theLeaf, theName)) continue;
            struct stat theInfo {};
            if (::fstatat(theFd, theEntry->d_name, &theInfo, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(theInfo.st_mode)) continue;
            if (outNames.size() >= kMaxListedNames) return PSError::limitcheck;
            outNames.push_back(theFolderText + std::string(theName));
        }
    }
    if (!theAnyInside) return PSError::invalidfileaccess;
    std::sort(outNames.begin(), outNames.end());
    outNames.erase(std::unique(outNames.begin(), outNames.end()), outNames.end());
    return PSError::noerror;
}
