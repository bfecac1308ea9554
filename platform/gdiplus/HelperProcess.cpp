/*
 * Starts the mvgdiplus helper program as a child process and exchanges requests and replies with
 * it over one socket pair. Spawn finds the program beside this library, picks an unprivileged
 * account for it and gives it the socket as standard input and output. The helper's first message
 * must be its own start reply, so Exchange waits for that through AwaitStart before it sends
 * anything. Both use Transfer, which does all the socket work under a deadline. The object owns
 * the socket and the child, and its destructor ends both.
 */
#include "platform/gdiplus/HelperProcess.h"

#include "platform/kernel/SpawnSetup.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

namespace platform::gdiplus {

namespace {

constexpr const char* kHelperProgram = "mvgdiplus";
constexpr const char* kLibraryVariable = "MORVELLAN_GDIPLUS";
constexpr uid_t kNobody = 65534;

// Asks the dynamic loader which file holds this very function, so the helper is looked for where
// this library was loaded from and not in the working directory or PATH. An empty result makes
// Spawn fail.
std::string HelperOfThisLibrary() {
    Dl_info theInfo{};
    if (dladdr(reinterpret_cast<void*>(&HelperOfThisLibrary), &theInfo) == 0) return {};
    return HelperBeside(theInfo.dli_fname);
}

// Who the helper runs as: the process's own user and group, or "nobody" when the process is root.
struct HelperAccount {
    uid_t user = geteuid();
    gid_t group = getegid();
};

// For root, the system's "nobody" entry wins over the fixed number, unless the lookup fails or the
// entry has user or group 0; then the fixed number stays for both, so the helper is never told to
// run as root.
HelperAccount AccountOfHelpers() {
    HelperAccount theAccount;
    if (theAccount.user != 0) return theAccount;
    theAccount = {kNobody, kNobody};
    passwd theEntry{};
    passwd* theFound = nullptr;
    char theBuffer[4096];
    if (getpwnam_r("nobody", &theEntry, theBuffer, sizeof theBuffer, &theFound) == 0 && theFound &&
        theFound->pw_uid != 0 && theFound->pw_gid != 0)
        theAccount = {theFound->pw_uid, theFound->pw_gid};
    return theAccount;
}

}  // namespace

// For "/opt/app/lib/libx.so" the folder is "/opt/app/lib/", which realpath returns without its
// last slash, so one is added back before the program's name. Only the folder is resolved: the
// library may itself be a symbolic link without moving the search to its target. A relative path
// gives an empty string.
std::string HelperBeside(const char* inLibraryPath) {
    if (!inLibraryPath || inLibraryPath[0] != '/') return {};
    const std::string theLibrary = inLibraryPath;
    const std::string theFolder = theLibrary.substr(0, theLibrary.rfind('/') + 1);
    char theCanonical[PATH_MAX];
    if (!realpath(theFolder.c_str(), theCanonical) || theCanonical[0] != '/') return {};
    std::string thePath = theCanonical;
    if (thePath.back() != '/') thePath += '/';
    return thePath + kHelperProgram;
}

std::unique_ptr<HelperProcess> HelperProcess::Spawn() {
    // Both are worked out at the first call and kept, so an empty path fails later calls too.
    static const std::string thePath = HelperOfThisLibrary();
    static const HelperAccount theAccount = AccountOfHelpers();
    if (thePath.empty()) return nullptr;
    int theEnds[2];
    // Close-on-exec keeps both ends out of other programs this process starts; the copies made on
    // 0 and 1 below don't carry the flag.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, theEnds) != 0) return nullptr;
    std::unique_ptr<HelperProcess> theHelper(new (std::nothrow) HelperProcess);
    if (!theHelper) {
        close(theEnds[0]);
        close(theEnds[1]);
        return nullptr;
    }
    // From here the object closes this end, on the failing paths too; the other end is closed by
    // hand after the spawn.
    theHelper->mSocket = theEnds[0];
    SpawnSetup theSetup;
    posix_spawn_file_actions_adddup2(&theSetup.actions, theEnds[1], 0);
    posix_spawn_file_actions_adddup2(&theSetup.actions, theEnds[1], 1);
    posix_spawn_file_actions_addopen(&theSetup.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&theSetup.actions, 3);
    sigset_t theDefaults;
    // Ignored and blocked signals would survive the exec, so both are reset, whatever the calling
    // thread had set.
    sigfillset(&theDefaults);
    posix_spawnattr_setsigdefault(&theSetup.attributes, &theDefaults);
    sigset_t theMask;
    sigemptyset(&theMask);
    posix_spawnattr_setsigmask(&theSetup.attributes, &theMask);
    // Group 0 makes the child the leader of a new group numbered as its own process id, which the
    // destructor relies on to end whatever the helper started.
    posix_spawnattr_setpgroup(&theSetup.attributes, 0);
    posix_spawnattr_setflags(&theSetup.attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::string theUser = std::to_string(theAccount.user), theGroup = std::to_string(theAccount.group);
    char* theArguments[protocol::kArgumentCount + 1] = {};
    theArguments[0] = const_cast<char*>(thePath.c_str());
    theArguments[protocol::kUserArgument] = theUser.data();
    theArguments[protocol::kGroupArgument] = theGroup.data();
    // Declared outside the branch because the environment array points into it until the spawn
    // returns.
    std::string theLibrary;
    char* theEnvironment[2] = {};
    if (const char* theFile = std::getenv(kLibraryVariable)) {
        theLibrary = std::string(kLibraryVariable) + "=" + theFile;
        theEnvironment[0] = theLibrary.data();
    }
    pid_t theChild = -1;
    const int theSpawn = posix_spawn(&theChild, thePath.c_str(), &theSetup.actions, &theSetup.attributes, theArguments,
                                     theEnvironment);
    // With this copy left open, the end of the helper would never show as end of stream in
    // Transfer.
    close(theEnds[1]);
    if (theSpawn != 0) return nullptr;
    theHelper->mChild = theChild;
    theHelper->mParent = getpid();
    theHelper->mSpawnedAt = Clock::now();
    return theHelper;
}

HelperProcess::~HelperProcess() {
    if (mSocket >= 0) close(mSocket);
    // A copy of this process made by fork has no helper of its own to end.
    if (mChild <= 0 || getpid() != mParent) return;
    // The group first, while the helper (its leader, not yet reaped) keeps its number from being reused.
    kill(-mChild, SIGKILL);
    kill(mChild, SIGKILL);
    // Reaps the child so that no zombie stays; a signal that interrupts the wait only repeats it.
    while (waitpid(mChild, nullptr, 0) < 0 && errno == EINTR) {}
}

// Sends nothing and allows no pixels, so a first message that announces any is refused. Success is
// remembered, and later calls return at once.
Status HelperProcess::AwaitStart(Clock::time_point inDeadline) {
    if (mStarted) return kOk;
    protocol::Reply theReply;
    std::vector<uint8_t> theNone;
    const Status theStatus = Transfer({}, {}, 0, inDeadline, theReply, theNone);
    mStarted = theStatus == kOk;
    return theStatus;
}

// Between exchanges a started helper has nothing to say, so readable data or a hang-up means it is
// of no more use. Before the start it answers false, since the start reply itself would be
// readable.
bool HelperProcess::HasEnded() const {
    pollfd thePoll{mSocket, POLLIN, 0};
    return mStarted && poll(&thePoll, 1, 0) > 0 && (thePoll.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

Status HelperProcess::Exchange(const protocol::Request& inRequest, std::span<const uint8_t> inBytes,
                               uint64_t inMostPixelBytes, Clock::time_point inDeadline, protocol::Reply& outReply,
                               std::vector<uint8_t>& outPixels) {
    if (const Status theStart = AwaitStart(inDeadline); theStart != kOk) return theStart;
    const std::span theHeader(reinterpret_cast<const uint8_t*>(&inRequest), sizeof inRequest);
    const Status theStatus = Transfer(theHeader, inBytes, inMostPixelBytes, inDeadline, outReply, outPixels);
    // A transfer that broke off may have left part of the pixels.
    if (theStatus != kOk) outPixels.clear();
    return theStatus;
}

// Sends and receives in one loop, so neither side can block the other with a full socket buffer.
// An error found here, unlike a status the reply carries, can leave the stream in the middle of a
// message.
Status HelperProcess::Transfer(std::span<const uint8_t> inHeader, std::span<const uint8_t> inBytes,
                               uint64_t inMostPixelBytes, Clock::time_point inDeadline, protocol::Reply& outReply,
                               std::vector<uint8_t>& outPixels) {
    size_t theSent = 0, theReceived = 0;
    const size_t theToSend = inHeader.size() + inBytes.size();
    auto* theReply = reinterpret_cast<uint8_t*>(&outReply);
    bool theReplyChecked = false;
    outPixels.clear();
    for (;;) {
        const bool theSending = theSent < theToSend;
        // The pixel count is known only once the header is checked: for 16 pixel bytes this is
        // first the header's size, then that plus 16.
        const size_t theWanted = theReplyChecked ? sizeof outReply + outPixels.size() : sizeof outReply;
        if (!theSending && theReceived == theWanted) return outReply.status;
        const auto theLeft = std::chrono::duration_cast<std::chrono::milliseconds>(inDeadline - Clock::now()).count();
        if (theLeft <= 0) return kTimedOut;
        // Write readiness is asked for only while bytes remain; an idle socket is nearly always
        // writable, and the loop would spin.
        pollfd thePoll{mSocket, short(POLLIN | (theSending ? POLLOUT : 0)), 0};
        const int theReady = poll(&thePoll, 1, int(std::min<int64_t>(theLeft, 1000)));
        if (theReady < 0 && errno != EINTR) return kHelperFailed;
        if (theReady <= 0) continue;
        if (theSending && (thePoll.revents & POLLOUT)) {
            const std::span<const uint8_t> thePart =
                theSent < inHeader.size() ? inHeader.subspan(theSent) : inBytes.subspan(theSent - inHeader.size());
            // A helper that has gone gives an error here instead of a SIGPIPE that could end this
            // process.
            const ssize_t theCount = send(mSocket, thePart.data(), thePart.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (theCount < 0 && errno != EAGAIN && errno != EINTR) return kHelperFailed;
            if (theCount > 0) theSent += size_t(theCount);
        }
        if (thePoll.revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t* theInto = theReceived < sizeof outReply ? theReply + theReceived
                                                             : outPixels.data() + (theReceived - sizeof outReply);
            const ssize_t theCount = recv(mSocket, theInto, theWanted - theReceived, MSG_DONTWAIT);
            if (theCount == 0 || (theCount < 0 && errno != EAGAIN && errno != EINTR)) return kHelperFailed;
            if (theCount > 0) theReceived += size_t(theCount);
            if (!theReplyChecked && theReceived == sizeof outReply) {
                // Nothing the helper says is trusted: the pixels are what was asked for, or none.
                if (outReply.magic != protocol::kReplyMagic || outReply.pixelBytes > inMostPixelBytes ||
                    (outReply.pixelBytes != 0 && outReply.status != kOk))
                    return kHelperFailed;
                try {
                    outPixels.assign(size_t(outReply.pixelBytes), 0);
                } catch (const std::bad_alloc&) {
                    return kOutOfMemory;
                }
                theReplyChecked = true;
            }
        }
    }
}

}  // namespace platform::gdiplus
