#include "pssrc/stream/OpenBeneath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openByKernel(int inFolder, const std::string& inRelative, int inFlags, mode_t inMode) {
    open_how theHow{};
    theHow.flags = static_cast<uint64_t>(inFlags);
    theHow.mode = (inFlags & (O_CREAT | O_TMPFILE)) != 0 ? inMode : 0;
    theHow.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long theFd;
    do {
        theFd = ::syscall(SYS_openat2, inFolder, inRelative.c_str(), &theHow, sizeof theHow);
    } while (theFd < 0 && errno == EINTR);
    return static_cast<int>(theFd);
}

// A step that failed to open as a folder: ELOOP when it is a link, else the error as it stands.
int stepError(int inFolder, const std::string& inStep) {
    const int theErrno = errno;
    struct stat theInfo {};
    if (theErrno == ENOTDIR && ::fstatat(inFolder, inStep.c_str(), &theInfo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(theInfo.st_mode))
        return ELOOP;
    return theErrno;
}

int openBySteps(int inFolder, std::string_view inRelative, int inFlags, mode_t inMode) {
    int theFolder = inFolder;
    const auto theClose = [&] {
        if (theFolder != inFolder) ::close(theFolder);
    };
    for (;;) {
        const size_t theSlash = inRelative.find('/');
        const std::string theStep(inRelative.substr(0, theSlash));
        // A step up could leave the folder: the kernel's walk refuses it (EXDEV), and so does this one.
        if (theStep == "..") {
            theClose();
            errno = EXDEV;
            return -1;
        }
        if (theSlash == std::string_view::npos) {
            const int theFd = ::openat(theFolder, theStep.empty() ? "." : theStep.c_str(), inFlags, inMode);
            const int theErrno = theFd < 0 ? stepError(theFolder, theStep) : 0;
            theClose();
            errno = theErrno;
            return theFd;
        }
        const int theNext = ::openat(theFolder, theStep.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (theNext < 0) {
            const int theErrno = stepError(theFolder, theStep);
            theClose();
            errno = theErrno;
            return -1;
        }
        theClose();
        theFolder = theNext;
        inRelative.remove_prefix(theSlash + 1);
    }
}

}  // namespace

int openBeneath(int inFolder, std::string_view inRelative, int inFlags, mode_t inMode, BeneathWalk inWalk) {
    inFlags |= O_CLOEXEC | O_NOFOLLOW;
    if (inWalk == BeneathWalk::Kernel) {
        const std::string theRelative = inRelative.empty() ? std::string(".") : std::string(inRelative);
        const int theFd = openByKernel(inFolder, theRelative, inFlags, inMode);
        if (theFd < 0 && errno == ENOTDIR && (inFlags & O_DIRECTORY)) {
            // A folder asked for whose last step may be a link: the step itself, looked at, says which.
            const int theStep = openByKernel(inFolder, theRelative, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
            struct stat theInfo {};
            const bool theLink = theStep >= 0 && ::fstat(theStep, &theInfo) == 0 && S_ISLNK(theInfo.st_mode);
            if (theStep >= 0) ::close(theStep);
            errno = theLink ? ELOOP : ENOTDIR;
            return -1;
        }
        // ENOSYS: a kernel without openat2; EAGAIN: it could not vouch for the look-up while a rename
        // ran elsewhere. The steps then do the same work by hand.
        if (theFd >= 0 || (errno != ENOSYS && errno != EAGAIN)) return theFd;
    }
    return openBySteps(inFolder, inRelative, inFlags, inMode);
}
