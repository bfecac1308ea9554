/*
 * Builds the argument vector for one rendering and runs it as a child process under a time limit.
 * RunGhostscript adapts the command to the thread's user, opens a pipe for standard error, makes a
 * scratch folder with an environment that points to it, and spawns the child. It then alternates
 * between asking whether the child has ended, checking the clock and emptying the pipe, so that a
 * talkative child does not stall on a full pipe.
 */
#include "ImportExport/ghostscript/GhostscriptCommand.h"

#include "Utilities/Files/TempFiles.h"
#include "Utilities/Settings/GhostscriptDiscovery.h"
#include "Utilities/Text/CLocaleFormat.h"
#include "platform/kernel/SpawnSetup.h"
#include "platform/kernel/Win32Error.h"
#include "platform/logon/Logon.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t kMaxErrorText = 4096;


std::string AsFileArgument(const std::string& inPath) { return inPath.starts_with('/') ? inPath : "./" + inPath; }

// "a%d.bmp" becomes "a%%d.bmp".
std::string EscapePercent(const std::string& inPath) {
    std::string theText;
    for (char c : inPath) theText += c == '%' ? std::string("%%") : std::string(1, c);
    return theText;
}

// The '=' test makes the whole name count: "TMP" does not match "TMPDIR=/x", whose fourth
// character is 'D'.
bool Named(const char* inEntry, const char* inName) {
    const size_t theLength = std::strlen(inName);
    return std::strncmp(inEntry, inName, theLength) == 0 && inEntry[theLength] == '=';
}

// The environment of the child: ours without GS_OPTIONS, with its temporary folder (the one place
// besides the output file where Ghostscript lets a job write under -dSAFER) set to inScratch.
std::vector<std::string> ChildEnvironment(const std::string& inScratch) {
    std::vector<std::string> theList;
    // The old folder variables are left out before the new ones are added, so the child finds one
    // value for each name.
    for (char** p = environ; p && *p; ++p)
        if (!Named(*p, "GS_OPTIONS") && !Named(*p, "TMPDIR") && !Named(*p, "TEMP") && !Named(*p, "TMP"))
            theList.emplace_back(*p);
    for (const char* theName : {"TMPDIR=", "TEMP=", "TMP="}) theList.push_back(theName + inScratch);
    return theList;
}

// A new folder only this user can enter, removed with what the job left in it.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp replaces the X's in place, hence the writable copy; on failure mPath stays
        // empty, which RunGhostscript takes as the sign to give up.
        std::string theTemplate = GetTempFolder(TempFolder::Private) + "mv5XXXXXX";
        if (mkdtemp(theTemplate.data())) mPath = theTemplate;
    }
    ~ScratchFolder() {
        // With an error code, remove_all reports a file it cannot delete instead of throwing out
        // of the destructor.
        std::error_code theError;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, theError);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// Keeps the first kMaxErrorText bytes of what the pipe holds now; false at its end.
bool Drain(int inPipe, std::string* ioText) {
    char theBuffer[1024];
    // Text beyond the limit is still read and dropped; left in the pipe, it would fill it and
    // block the child.
    for (;;) {
        const ssize_t theCount = read(inPipe, theBuffer, sizeof theBuffer);
        if (theCount > 0) {
            if (ioText && ioText->size() < kMaxErrorText)
                ioText->append(theBuffer, std::min(size_t(theCount), kMaxErrorText - ioText->size()));
            continue;
        }
        // A count of 0 is the end of the pipe. EAGAIN means empty for now and EINTR an interrupted
        // read, so the caller may come back.
        return theCount < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// A new program takes the process's user and keeps the thread's groups: under impersonation that is root
// with the user's groups. There the command is started through setpriv as the impersonated user, group
// and groups (or not at all); otherwise as it stands.
constexpr const char* kSetPriv = "/usr/bin/setpriv";

bool AsThreadUser(std::vector<std::string>& ioCommand) {
    bool theImpersonating = false;
    platform::logon::ThreadFileUser(theImpersonating);
    if (!theImpersonating) return true;
    platform::logon::ThreadIdentity theIdentity;
    if (!platform::logon::ReadThreadIdentity(theIdentity) || access(kSetPriv, X_OK) != 0) return false;
    // Each option is built by appending to its name: g++ misreads a text prepended to a temporary
    // string ("a" + std::to_string(n)) as an overlapping copy (-Wrestrict).
    const auto theOption = [](const char* inName, const std::string& inValue) { return std::string(inName).append(inValue); };
    std::string theGroups;
    // Groups 4 and 24 give "--groups=4,24".
    for (const gid_t theGroup : theIdentity.groups) {
        if (!theGroups.empty()) theGroups += ',';
        theGroups += std::to_string(theGroup);
    }
    // Inserted in front, setpriv becomes the program to start and replaces itself with the rest,
    // so the process id stays that of the child. The "--" ends its own options; without it
    // Ghostscript's switches could be read as setpriv's. It wants a statement about groups beside
    // --regid, hence --clear-groups for an empty list.
    ioCommand.insert(ioCommand.begin(), {kSetPriv, theOption("--reuid=", std::to_string(theIdentity.fsUser)),
                                         theOption("--regid=", std::to_string(theIdentity.fsGroup)),
                                         theGroups.empty() ? std::string("--clear-groups") : theOption("--groups=", theGroups),
                                         "--no-new-privs", "--"});
    return true;
}

}  // namespace

uint32_t GhostscriptPixels(double inResolution, uint32_t inPoints) {
    // 612 points at 150 dpi give 1275.5, cut to 1275. The range is tested before the cast because
    // converting a double that does not fit is undefined; a NaN fails the test too.
    const double thePixels = inResolution * inPoints / 72.0 + 0.5;
    return thePixels >= 0 && thePixels < double(UINT32_MAX) ? uint32_t(thePixels) : UINT32_MAX;
}

std::vector<std::string> MakeGhostscriptCommand(const GhostscriptJob& inJob) {
    std::string theProgram = FindPSRenderer();
    if (theProgram.empty()) return {};
    const unsigned theAlphaBits = inJob.antialias ? 4 : 1;
    // Switches stand before the input because Ghostscript handles its arguments in order; "-c
    // quit" after it ends the interpreter, which would otherwise wait for more input. The C locale
    // keeps the decimal point in "-r72.5x72.5".
    return {std::move(theProgram),
            "-dMaxBitmap=300000000",
            "-sDEVICE=bmp16m",
            "-q",
            "-dNOPAUSE",
            "-dSAFER",
            FormatCLocaleText("-dTextAlphaBits=%u", theAlphaBits),
            FormatCLocaleText("-dGraphicsAlphaBits=%u", theAlphaBits),
            FormatCLocaleText("-g%ux%u", GhostscriptPixels(inJob.resolution, inJob.width),
                   GhostscriptPixels(inJob.resolution, inJob.height)),
            FormatCLocaleText("-r%gx%g", inJob.resolution, inJob.resolution),
            FormatCLocaleText("-dFirstPage=%u", inJob.page),
            FormatCLocaleText("-dLastPage=%u", inJob.page),
            "-sOutputFile=" + EscapePercent(inJob.output),
            AsFileArgument(inJob.input),
            "-c",
            "quit"};
}

int32_t RunGhostscript(const std::vector<std::string>& inCommand, int32_t inTimeout, std::string* outErrors) {
    std::vector<std::string> theCommand = inCommand;
    if (theCommand.empty() || !AsThreadUser(theCommand)) return kGhostscriptNoStart;
    int thePipe[2];
    // Close-on-exec keeps children started by other threads from inheriting the write end, which
    // would hold the pipe open after this child ends.
    if (pipe2(thePipe, O_CLOEXEC) != 0) return Win32ErrorFromErrno(errno);
    fcntl(thePipe[0], F_SETFL, O_NONBLOCK);  // the child's end blocks as a terminal would
    SpawnSetup theSetup;
    posix_spawn_file_actions_addopen(&theSetup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&theSetup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&theSetup.actions, thePipe[1], 2);
    // File actions run in the order added: closing from 3 up must follow the dup2, which still
    // needs the pipe's own descriptor.
    posix_spawn_file_actions_addclosefrom_np(&theSetup.actions, 3);
    // Group 0 means a new group numbered like the child, which the kill of -theChild relies on.
    posix_spawnattr_setpgroup(&theSetup.attributes, 0);
    sigset_t theDefaults;
    sigemptyset(&theDefaults);
    // Ignored and blocked signals pass through to a new program, so SIGPIPE gets its default
    // action back and the mask is emptied.
    sigaddset(&theDefaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&theSetup.attributes, &theDefaults);
    sigset_t theMask;
    sigemptyset(&theMask);
    posix_spawnattr_setsigmask(&theSetup.attributes, &theMask);
    posix_spawnattr_setflags(&theSetup.attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> theArguments;
    // These pointers lead into theCommand, which must stay unchanged until the spawn.
    for (const std::string& theArgument : theCommand) theArguments.push_back(const_cast<char*>(theArgument.c_str()));
    theArguments.push_back(nullptr);
    const ScratchFolder theScratch;
    if (theScratch.Path().empty()) {
        close(thePipe[0]), close(thePipe[1]);
        return Win32ErrorFromErrno(errno);
    }
    std::vector<std::string> theVariables = ChildEnvironment(theScratch.Path());
    std::vector<char*> theEnvironment;
    for (std::string& theVariable : theVariables) theEnvironment.push_back(theVariable.data());
    theEnvironment.push_back(nullptr);
    pid_t theChild = -1;
    const int theSpawn = posix_spawn(&theChild, theArguments[0], &theSetup.actions, &theSetup.attributes,
                                     theArguments.data(), theEnvironment.data());
    // Our copy of the write end has to go, or the read end would not report its end once the child
    // is done.
    close(thePipe[1]);
    if (theSpawn != 0) {
        close(thePipe[0]);
        return theSpawn ? Win32ErrorFromErrno(theSpawn) : kGhostscriptNoStart;
    }

    using Clock = std::chrono::steady_clock;
    // A steady clock ignores changes of the system time. A negative time-out counts as 0, which
    // leaves just the first waitpid to find the child finished.
    const Clock::time_point theDeadline = Clock::now() + std::chrono::milliseconds(std::max(inTimeout, 0));
    bool thePipeOpen = true;
    int theStatus = 0;
    for (;;) {
        const pid_t theDone = waitpid(theChild, &theStatus, WNOHANG);
        if (theDone == theChild) break;
        if (theDone < 0 && errno != EINTR) {
            theStatus = -1;
            break;
        }
        const auto theLeft = std::chrono::duration_cast<std::chrono::milliseconds>(theDeadline - Clock::now()).count();
        if (theLeft <= 0) {
            // The group goes first, to take helpers along. The child is not yet reaped, so its
            // number cannot have passed to another process.
            kill(-theChild, SIGKILL);
            kill(theChild, SIGKILL);
            while (waitpid(theChild, &theStatus, 0) < 0 && errno == EINTR) {}
            close(thePipe[0]);
            return kGhostscriptTimedOut;
        }
        if (thePipeOpen) {
            pollfd thePoll{thePipe[0], POLLIN, 0};
            // The wait is capped at 20 ms because the child may end while a descendant keeps the
            // pipe open and quiet.
            poll(&thePoll, 1, int(std::min<long long>(theLeft, 20)));
            thePipeOpen = Drain(thePipe[0], outErrors);
        } else {
            // Once the pipe has ended, poll would return at once and the loop would spin, so it
            // sleeps instead.
            usleep(useconds_t(std::min<long long>(theLeft, 10) * 1000));
        }
    }
    // The child may have written between the last Drain and its end; this picks up the rest
    // without blocking.
    if (thePipeOpen) Drain(thePipe[0], outErrors);
    close(thePipe[0]);
    if (theStatus == -1) return kGhostscriptNoStart;
    if (WIFEXITED(theStatus)) return WEXITSTATUS(theStatus);
    return kGhostscriptSignalled;
}
