/*
 * Builds the new content in a temporary file and renames it over the target as the last step. Both
 * public functions get that file from the same helper, which has already given it its final mode;
 * one writes through the descriptor, the other closes it and lets a callback write by path. The
 * helpers report through errno, which the public functions turn into the thread's last error.
 */
#include "Utilities/Files/ReplaceFile.h"

#include "platform/kernel/Win32Error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

namespace {

bool Fail(int inErrno) {
    SetLastError(Win32ErrorFromErrno(inErrno));
    return false;
}

// The folder part of the path with its slash ("" for the current folder) and the name after it.
void SplitPath(const std::string& inPath, std::string& outFolder, std::string& outName) {
    size_t theSlash = inPath.rfind('/');
    outFolder = theSlash == std::string::npos ? std::string() : inPath.substr(0, theSlash + 1);
    outName = theSlash == std::string::npos ? inPath : inPath.substr(theSlash + 1);
}

// A new file "." + name + "." + random + ".tmp" beside the target, created exclusively; -1 and errno.
int CreateBeside(const std::string& inFolder, const std::string& inName, std::string& outPath) {
    static thread_local std::mt19937 theRandom{std::random_device{}()};
    for (int theTry = 0; theTry < 100; ++theTry) {
        outPath = inFolder + "." + inName + "." + std::to_string(theRandom() % 1000000) + ".tmp";
        int theFD = open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Another number helps only when the name is taken; success or a different error ends the
        // search.
        if (theFD >= 0 || errno != EEXIST) return theFD;
    }
    return -1;
}

bool WriteAll(int inFD, const uint8_t* inData, size_t inLength) {
    while (inLength > 0) {
        ssize_t theWritten = write(inFD, inData, inLength);
        if (theWritten < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, since repeating it could loop forever.
        if (theWritten <= 0) return false;
        inData += theWritten;
        inLength -= size_t(theWritten);
    }
    return true;
}

mode_t NewFileMode(const std::string& inPath) {
    struct stat theStat;
    // The mask keeps the set-user, set-group and sticky bits along with the permissions.
    if (stat(inPath.c_str(), &theStat) == 0) return theStat.st_mode & 07777;
    // The umask can be read only by setting it, so it is put back at once. A umask of 022 gives
    // 0644.
    mode_t theMask = umask(0);
    umask(theMask);
    return 0666 & ~theMask;
}

// A new temporary file beside inPath (its name in outTemp), with the mode inPath has or a new file gets;
// -1 with errno set when it cannot be made.
int OpenTempBeside(const std::string& inPath, std::string& outTemp) {
    std::string theFolder, theName;
    SplitPath(inPath, theFolder, theName);
    // A path such as "out/" has no name after its slash and so names a folder.
    if (theName.empty()) {
        errno = EISDIR;
        return -1;
    }
    const int theFD = CreateBeside(theFolder, theName, outTemp);
    if (theFD < 0) return -1;
    if (fchmod(theFD, NewFileMode(inPath)) != 0) {
        // Closing and unlinking may change errno, so the reason is held until both are done.
        const int theErrno = errno;
        close(theFD);
        unlink(outTemp.c_str());
        errno = theErrno;
        return -1;
    }
    return theFD;
}

}  // namespace

bool ReplaceFile(const std::string& inPath, const void* inData, size_t inLength) {
    std::string theTemp;
    const int theFD = OpenTempBeside(inPath, theTemp);
    if (theFD < 0) return Fail(errno);
    bool ok = WriteAll(theFD, static_cast<const uint8_t*>(inData), inLength);
    int theErrno = errno;
    // Closing can report a write error that came late, so it is checked before the rename lets the
    // file replace the target. An earlier error is kept instead.
    if (close(theFD) != 0 && ok) ok = false, theErrno = errno;
    if (ok && rename(theTemp.c_str(), inPath.c_str()) != 0) ok = false, theErrno = errno;
    if (!ok) {
        unlink(theTemp.c_str());
        return Fail(theErrno);
    }
    return true;
}

bool ReplaceFileBy(const std::string& inPath, const std::function<bool(const std::string& inTempPath)>& inWrite) {
    std::string theTemp;
    const int theFD = OpenTempBeside(inPath, theTemp);
    if (theFD < 0) return Fail(errno);
    // The empty file stays behind, holding the name and the mode for the writer.
    close(theFD);
    // Cleared so that an older error of this thread is not taken for the writer's.
    SetLastError(0);
    bool ok = inWrite(theTemp);
    int theErrno = 0;
    if (ok && rename(theTemp.c_str(), inPath.c_str()) != 0) ok = false, theErrno = errno;
    if (!ok) {
        const int32_t theWriterError = GetLastError();
        unlink(theTemp.c_str());
        // Still 0 when the writer failed rather than the rename; its own last error is then passed
        // on, or EIO's if it set none.
        if (theErrno == 0) {
            SetLastError(theWriterError ? theWriterError : Win32ErrorFromErrno(EIO));
            return false;
        }
        return Fail(theErrno);
    }
    return true;
}
