/*
 * Creates temporary files under fresh names in a private folder, or in the system's temporary
 * folder when the private one cannot be used. Creation first picks the folder, clearing old
 * leftovers on the private folder's first use in this process, then tries names until one is free.
 * CreateTempFile turns a failure into the thread's last error, and WriteTempFile adds the content
 * on top of it. The state shared by all threads is a locked set of cleared folders and two atomics
 * that limit how much is logged.
 */
#include "Utilities/Files/TempFiles.h"

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/DirectoryWalk.h"
#include "Utilities/Errors/EventLog.h"
#include "platform/kernel/Win32Error.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrivateFolder[] = "Morvellan/";
constexpr char kTempPrefix[] = "mv5";
constexpr int kNameTries = 1000;
constexpr time_t kLeftoverAge = 24 * 60 * 60;
constexpr int kReportedDeleteFailures = 4;

std::mutex gCleanedLock;
std::set<std::string> gCleanedFolders;  // private folders already cleared of leftovers by this process
std::atomic<bool> gTempFileAttempted{false};
std::atomic<int> gDeleteFailures{0};

uint32_t RandomNameNumber() {
    // One generator per thread needs no lock; the mask keeps the number within 31 bits.
    thread_local std::mt19937 theGenerator{std::random_device{}()};
    return theGenerator() & 0x7FFFFFFF;
}

std::string NameFor(const std::string& inFolder, const char* inPrefix, const char* inExtension, uint32_t inNumber) {
    // In the private folder, number 42 with extension "pmm" gives "mv542.pmm".
    return inFolder + inPrefix + std::to_string(inNumber) + "." + inExtension;
}

// Removes one leftover: a file (or link) of this user not modified for 24 hours.
int32_t RemoveStaleLeftover(const char* inPath, void* inNow) {
    struct stat theStat{};
    // lstat looks at a link itself, so its own age and owner count, and the unlink removes the
    // link and not its target.
    if (lstat(inPath, &theStat) == 0 && !S_ISDIR(theStat.st_mode) && theStat.st_uid == geteuid() &&
        *static_cast<time_t*>(inNow) - theStat.st_mtime >= kLeftoverAge)
        unlink(inPath);
    return 0;  // never stops the walk
}

void RemoveLeftoversOnce(const std::string& inFolder) {
    {
        std::lock_guard theLock(gCleanedLock);
        // The folder is marked before it is cleared, and the lock is released before the walk, so
        // other threads neither repeat the walk nor wait for it.
        if (!gCleanedFolders.insert(inFolder).second) return;
    }
    time_t theNow = std::time(nullptr);
    FindInDirectory(inFolder.c_str(), &RemoveStaleLeftover, 1, &theNow);
}

// A new file under a fresh name, never through an existing name or link; errno tells why not.
FileHandle CreateUniqueFile(const std::string& inFolder, const char* inExtension, std::string& outPath,
                            const NameNumbers& inNumbers) {
    for (int theTry = 0; theTry < kNameTries; ++theTry) {
        outPath = NameFor(inFolder, kTempPrefix, inExtension, inNumbers ? inNumbers() : RandomNameNumber());
        int theFile = open(outPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (theFile >= 0) return FileHandle(theFile);
        // Only a taken name is worth another try; a missing folder or a full disk would fail the
        // same way each time.
        if (errno != EEXIST) return FileHandle();
    }
    errno = EEXIST;
    return FileHandle();
}

}  // namespace

bool CreateOpenDirectory(const char* inPath) {
    if (!inPath || !*inPath) return false;
    // Without trailing separators, which would make the checks below follow a link.
    std::string thePath(inPath);
    while (thePath.size() > 1 && thePath.back() == '/') thePath.pop_back();
    if (mkdir(thePath.c_str(), 01777) == 0) return chmod(thePath.c_str(), 01777) == 0;  // the mode without the umask
    if (errno != EEXIST) return false;
    struct stat theStat{};
    // An existing folder is examined without following a link, so a link in its place is refused.
    if (lstat(thePath.c_str(), &theStat) != 0 || !S_ISDIR(theStat.st_mode)) return false;
    // The owner of a folder can rename or remove what is in it, so only this user and root are
    // accepted.
    if (theStat.st_uid != geteuid() && theStat.st_uid != 0) return false;
    // If others may write to the folder, it needs the sticky bit, which stops them removing files
    // they do not own. Modes 0755 and 01777 pass, 0775 does not.
    return (theStat.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (theStat.st_mode & S_ISVTX) != 0;
}

std::string GetTempFolder(TempFolder inWhich) {
    std::string theSystem = "/tmp/";
    // A relative path, or one that is not an existing folder, is ignored in favour of "/tmp/".
    if (const char* theVariable = std::getenv("TMPDIR"); theVariable && theVariable[0] == '/') {
        struct stat theStat{};
        if (stat(theVariable, &theStat) == 0 && S_ISDIR(theStat.st_mode)) {
            theSystem = theVariable;
            if (theSystem.back() != '/') theSystem += '/';
        }
    }
    if (inWhich == TempFolder::System) return theSystem;
    std::string thePrivate = theSystem + kPrivateFolder;
    // The fallback skips the clearing, so leftovers in the system folder stay.
    if (!CreateOpenDirectory(thePrivate.c_str())) return theSystem;
    RemoveLeftoversOnce(thePrivate);
    return thePrivate;
}

bool MakeTempPath(const char* inExtension, std::string& outPath, const NameNumbers& inNumbers) {
    if (!inExtension) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inXt && outPath");
        return false;
    }
    // The handle closes at the end of this statement, but the empty file remains and keeps the
    // name taken until the caller uses or deletes it.
    return CreateUniqueFile(GetTempFolder(TempFolder::Private), inExtension, outPath, inNumbers).IsValid();
}

bool CreateTempFile(DeleteOnClose inDelete, const char* inExtension, FileHandle& outFile, std::string& outPath) {
    outFile.Close();
    outPath.clear();
    // The exchange answers the old value, so exactly one call in the process sees the first
    // attempt, even when threads race.
    const bool theFirstAttempt = !gTempFileAttempted.exchange(true);
    if (inExtension) outFile = CreateUniqueFile(GetTempFolder(TempFolder::Private), inExtension, outPath, {});
    if (!outFile.IsValid()) {
        // Without an extension nothing was opened and errno would be stale, so EINVAL is used.
        const int32_t theError = Win32ErrorFromErrno(inExtension ? errno : EINVAL);
        SetLastError(theError);
        if (theFirstAttempt)
            LogEvent("Unable to create temporary file \"" + outPath + "\" (" + std::to_string(theError) + ")",
                     EventType::Error);
        return false;
    }
    // An open file without a name keeps its data until its last descriptor or mapping goes, so
    // nothing is left even after a crash. The path handed back then names no file.
    if (inDelete == DeleteOnClose::Yes) unlink(outPath.c_str());
    return true;
}

bool WriteTempFile(DeleteOnClose inDelete, const char* inExtension, const void* inData, uint64_t inLength,
                   FileHandle& outFile, std::string& outPath) {
    if (!inData && inLength > 0) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(inPtr) && (inLen >= 0) && (outFileH) && (outFilePath)");
        return false;
    }
    if (!CreateTempFile(inDelete, inExtension, outFile, outPath)) return false;
    const bool theDone = WriteFileContents(outFile.Get(), inData, inLength);
    const int theError = errno;
    if (!theDone) {
        SetLastError(Win32ErrorFromErrno(theError));
        outFile.Close();
        // With DeleteOnClose::Yes the name is already gone and may since belong to another file.
        if (inDelete == DeleteOnClose::No) unlink(outPath.c_str());
        outPath.clear();
    }
    return theDone;
}

TempFile::~TempFile() {
    // An empty path means there is nothing to delete.
    if (mPath.empty() || unlink(mPath.c_str()) == 0) return;
    const int32_t theError = Win32ErrorFromErrno(errno);
    // fetch_add answers the count before this failure, so values 0 to 3 are logged and the fifth
    // failure onwards is silent.
    if (gDeleteFailures.fetch_add(1) < kReportedDeleteFailures)
        LogEvent("Unable to delete file '" + mPath + "' (" + std::to_string(theError) + ")", EventType::Error);
}
