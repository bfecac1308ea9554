/*
 * Starts a worker program as a child process and exchanges a request and a reply with it over a
 * Unix stream socket, within a deadline. Spawn sets up sockets, descriptors, signals and process
 * group without waiting for the worker; AwaitStart reads its hello, and Exchange calls it first.
 * Transfer is the loop under both: it sends, receives the reply's header, learns the payload's
 * size from it and leaves the payload in a WorkerPayload, streamed or mapped. An optional second
 * socket tells AwaitJobEnd that a job's process is gone. The destructor kills and reaps the child.
 */
#include "platform/kernel/WorkerProcess.h"

#include "platform/kernel/SpawnSetup.h"
#include "platform/kernel/WorkerSide.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace platform::kernel {

namespace {

constexpr uid_t kNobody = 65534;

// Who the workers run as: the process's own user and group, or "nobody" when the process is root.
struct WorkerAccount {
    uid_t user = geteuid();
    gid_t group = getegid();
};

// Only finds the numbers; Spawn passes them to the worker as program arguments.
WorkerAccount AccountOfWorkers() {
    WorkerAccount theAccount;
    if (theAccount.user != 0) return theAccount;
    // The fallback is set first, so a failed lookup, a missing entry or one that names user or
    // group 0 leaves 65534 in place.
    theAccount = {kNobody, kNobody};
    passwd theEntry{};
    passwd* theFound = nullptr;
    char theBuffer[4096];
    if (getpwnam_r("nobody", &theEntry, theBuffer, sizeof theBuffer, &theFound) == 0 && theFound &&
        theFound->pw_uid != 0 && theFound->pw_gid != 0)
        theAccount = {theFound->pw_uid, theFound->pw_gid};
    return theAccount;
}

// Reads the descriptor a message carries, if any, and the bytes; -1 in outDescriptor when none came.
ssize_t ReceiveWithDescriptor(int inSocket, uint8_t* outData, size_t inSize, int& outDescriptor) {
    iovec theVector{outData, inSize};
    alignas(cmsghdr) char theControl[CMSG_SPACE(sizeof(int))];
    msghdr theMessage{};
    theMessage.msg_iov = &theVector;
    theMessage.msg_iovlen = 1;
    theMessage.msg_control = theControl;
    theMessage.msg_controllen = sizeof theControl;
    // Does not block, since the caller has polled and keeps its own deadline. A descriptor
    // received is close-on-exec from the start, so a program spawned by another thread at that
    // moment does not inherit it.
    const ssize_t theCount = recvmsg(inSocket, &theMessage, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    for (cmsghdr* c = CMSG_FIRSTHDR(&theMessage); c; c = CMSG_NXTHDR(&theMessage, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int theDescriptor = -1;
            // Copied bytewise, as the data in a control message need not be aligned for an int.
            std::memcpy(&theDescriptor, CMSG_DATA(c), sizeof theDescriptor);
            // One descriptor is owned at a time: a later one replaces the earlier, which is closed
            // here.
            if (outDescriptor >= 0) close(outDescriptor);
            outDescriptor = theDescriptor;
        }
    return theCount;
}

// Owns one descriptor and closes it on every way out of a scope. It must not be copied, or the
// same number would be closed twice.
struct Descriptor {
    int value = -1;
    ~Descriptor() {
        if (value >= 0) close(value);
    }
};

// The seals a payload's file must carry: its bytes can neither change nor go while they are mapped here.
constexpr int kPayloadSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;

}  // namespace

// Drops what this object held, then takes over the other's bytes or mapping. The other is left
// empty, so a mapping is unmapped by one owner only; without the self test, Clear would destroy
// the very bytes to be moved.
WorkerPayload& WorkerPayload::operator=(WorkerPayload&& ioOther) noexcept {
    if (this == &ioOther) return *this;
    Clear();
    mRead = std::move(ioOther.mRead);
    mMapping = std::exchange(ioOther.mMapping, nullptr);
    mSize = std::exchange(ioOther.mSize, 0);
    ioOther.mRead.clear();
    return *this;
}

// A streamed payload is moved out without a copy; a mapped one has to be copied, because Clear
// then unmaps it.
std::vector<uint8_t> WorkerPayload::TakeBytes() {
    std::vector<uint8_t> theBytes = mMapping ? std::vector<uint8_t>(Bytes().begin(), Bytes().end()) : std::move(mRead);
    Clear();
    return theBytes;
}

void WorkerPayload::Clear() {
    // munmap needs the size of the mapping, so mSize is reset only afterwards.
    if (mMapping) munmap(const_cast<uint8_t*>(mMapping), mSize);
    mMapping = nullptr;
    mSize = 0;
    mRead.clear();
}

// Joins a program name to the folder of a library: "/opt/a/lib/x.so" and "w" give "/opt/a/lib/w",
// with links in the folder resolved. Whether the program exists is not checked. An empty answer
// means failure, and Spawn refuses an empty path.
std::string ProgramBeside(const char* inLibraryPath, const char* inName) {
    if (!inLibraryPath || inLibraryPath[0] != '/' || !inName) return {};
    const std::string theLibrary = inLibraryPath;
    const std::string theFolder = theLibrary.substr(0, theLibrary.rfind('/') + 1);
    char theCanonical[PATH_MAX];
    if (!realpath(theFolder.c_str(), theCanonical) || theCanonical[0] != '/') return {};
    std::string thePath = theCanonical;
    // realpath gives no final slash except for the root folder itself.
    if (thePath.back() != '/') thePath += '/';
    return thePath + inName;
}

std::string ProgramBesidePlatform(const char* inName) {
    Dl_info theInfo{};
    // Looks up the loaded library that contains this very function; its path leads to the folder.
    if (dladdr(reinterpret_cast<void*>(&ProgramBesidePlatform), &theInfo) == 0) return {};
    return ProgramBeside(theInfo.dli_fname, inName);
}

std::unique_ptr<WorkerProcess> WorkerProcess::Spawn(const std::string& inPath, const std::vector<std::string>& inEnvironment,
                                                    bool inControl) {
    // Looked up once, at the first spawn, and kept for the life of the process.
    static const WorkerAccount theAccount = AccountOfWorkers();
    if (inPath.empty() || inPath[0] != '/') return nullptr;
    int theEnds[2], theControl[2] = {-1, -1};
    // The first end stays here and the second goes to the worker. Both are close-on-exec: a copy
    // in some other child would keep the socket open after the worker's death and hide the end of
    // the stream.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, theEnds) != 0) return nullptr;
    if (inControl && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, theControl) != 0) {
        close(theEnds[0]);
        close(theEnds[1]);
        return nullptr;
    }
    const auto CloseAll = [&] {
        for (const int theEnd : {theEnds[0], theEnds[1], theControl[0], theControl[1]})
            if (theEnd >= 0) close(theEnd);
    };
    // Made before the spawn, so that running out of memory cannot leave a child without an owner.
    std::unique_ptr<WorkerProcess> theWorker(new (std::nothrow) WorkerProcess);
    if (!theWorker) {
        CloseAll();
        return nullptr;
    }
    SpawnSetup theSetup;
    // One socket serves as the worker's standard input and output. The copies made by dup2 are not
    // close-on-exec, so they outlive the start of the program.
    posix_spawn_file_actions_adddup2(&theSetup.actions, theEnds[1], 0);
    posix_spawn_file_actions_adddup2(&theSetup.actions, theEnds[1], 1);
    posix_spawn_file_actions_addopen(&theSetup.actions, 2, "/dev/null", O_WRONLY, 0);
    if (inControl) posix_spawn_file_actions_adddup2(&theSetup.actions, theControl[1], kWorkerControl);
    // File actions run in the order they were added, so this closing of all higher descriptors has
    // to come after the copies are made.
    posix_spawn_file_actions_addclosefrom_np(&theSetup.actions, inControl ? kWorkerControl + 1 : 3);
    sigset_t theDefaults;
    sigfillset(&theDefaults);
    // Ignored signals and the signal mask pass through exec, so both are reset: the worker begins
    // with default actions and nothing blocked.
    posix_spawnattr_setsigdefault(&theSetup.attributes, &theDefaults);
    sigset_t theMask;
    sigemptyset(&theMask);
    posix_spawnattr_setsigmask(&theSetup.attributes, &theMask);
    // Group 0 makes the worker the leader of a new group numbered like its process id, which lets
    // the destructor reach its children through -mChild.
    posix_spawnattr_setpgroup(&theSetup.attributes, 0);
    // The attributes set above take effect only for the flags named here.
    posix_spawnattr_setflags(&theSetup.attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::string theUser = std::to_string(theAccount.user), theGroup = std::to_string(theAccount.group);
    // One element more than the arguments, all null at first, so the list ends with the null that
    // exec requires.
    char* theArguments[kWorkerArgumentCount + 1] = {};
    theArguments[0] = const_cast<char*>(inPath.c_str());
    theArguments[kWorkerUserArgument] = theUser.data();
    theArguments[kWorkerGroupArgument] = theGroup.data();
    std::vector<char*> theEnvironment;
    for (const std::string& theVariable : inEnvironment) theEnvironment.push_back(const_cast<char*>(theVariable.c_str()));
    theEnvironment.push_back(nullptr);
    pid_t theChild = -1;
    const int theSpawn = posix_spawn(&theChild, inPath.c_str(), &theSetup.actions, &theSetup.attributes, theArguments,
                                     theEnvironment.data());
    // Closed whether or not the spawn worked: while this process held the worker's end, the
    // worker's death would not show as an end of stream.
    close(theEnds[1]);
    if (theControl[1] >= 0) close(theControl[1]);
    if (theSpawn != 0) {
        // The object does not own these ends yet, so they are closed by hand.
        close(theEnds[0]);
        if (theControl[0] >= 0) close(theControl[0]);
        return nullptr;
    }
    theWorker->mSocket = theEnds[0];
    theWorker->mControl = theControl[0];
    theWorker->mChild = theChild;
    theWorker->mParent = getpid();
    theWorker->mSpawnedAt = Clock::now();
    return theWorker;
}

WorkerProcess::~WorkerProcess() {
    if (mSocket >= 0) close(mSocket);
    if (mControl >= 0) close(mControl);
    // A copy of this process made by fork has no worker of its own to end.
    if (mChild <= 0 || getpid() != mParent) return;
    // The group first, while the worker (its leader, not yet reaped) keeps its number from being reused.
    kill(-mChild, SIGKILL);
    // Reaches the worker itself even if it has left its first group.
    kill(mChild, SIGKILL);
    // Waits until the worker is gone and reaps it, so no zombie stays behind; a signal that
    // interrupts the wait only repeats it.
    while (waitpid(mChild, nullptr, 0) < 0 && errno == EINTR) {}
}

// Receives the worker's hello through Transfer, with nothing to send and no payload allowed.
// Success is remembered, so later calls return at once.
WorkerProcess::Result WorkerProcess::AwaitStart(Clock::time_point inDeadline) {
    if (mStarted) return Result::kOk;
    WorkerHello theHello;
    // Zeroed so that a match can come only from bytes received.
    theHello.magic = 0;
    WorkerPayload theNone;
    const auto theHeader = std::span(reinterpret_cast<uint8_t*>(&theHello), sizeof theHello);
    const PayloadSize theNoPayload = [](std::span<const uint8_t>) { return int64_t{0}; };
    Result theResult = Transfer({}, {}, -1, theHeader, theNoPayload, 0, inDeadline, theNone);
    // A wrong magic means the other side does not speak this protocol (kFailed); a right one with
    // started other than 1 is the worker's own report that it could not start (kNotStarted).
    if (theResult == Result::kOk && theHello.magic != WorkerHello::kMagic) theResult = Result::kFailed;
    if (theResult == Result::kOk && theHello.started != 1) theResult = Result::kNotStarted;
    mStarted = theResult == Result::kOk;
    return theResult;
}

// Between jobs a worker has nothing to send, so anything readable, or a hang-up, counts as ended.
// Before the hello has been read the answer is false, since the readable bytes may be the hello.
// Does not wait.
bool WorkerProcess::HasEnded() const {
    pollfd thePoll{mSocket, POLLIN, 0};
    return mStarted && poll(&thePoll, 1, 0) > 0 && (thePoll.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

WorkerProcess::Result WorkerProcess::Exchange(std::span<const uint8_t> inHeader, std::span<const uint8_t> inBytes,
                                              int inDescriptor, std::span<uint8_t> outHeader, const PayloadSize& inSize,
                                              uint64_t inMostPayload, Clock::time_point inDeadline,
                                              WorkerPayload& outPayload) {
    // Start and transfer share the one deadline.
    if (const Result theStart = AwaitStart(inDeadline); theStart != Result::kOk) return theStart;
    const Result theResult =
        Transfer(inHeader, inBytes, inDescriptor, outHeader, inSize, inMostPayload, inDeadline, outPayload);
    // A transfer that fails midway may have left part of a payload.
    if (theResult != Result::kOk) outPayload.Clear();
    return theResult;
}

bool WorkerProcess::AwaitJobEnd(Clock::time_point inDeadline) {
    // Without a control socket the end of a job cannot be learnt, so the worker does not count as
    // reusable.
    if (mControl < 0) return false;
    for (;;) {
        const auto theLeft = std::chrono::duration_cast<std::chrono::milliseconds>(inDeadline - Clock::now()).count();
        // The time left is cut to whole milliseconds, so less than 1 ms counts as passed.
        if (theLeft <= 0) return false;
        pollfd thePoll{mControl, POLLIN, 0};
        const int theReady = poll(&thePoll, 1, int(std::min<int64_t>(theLeft, 1000)));
        if (theReady < 0 && errno != EINTR) return false;
        if (theReady <= 0) continue;
        uint8_t theEnd = 0;
        // The only message accepted is a single byte of 1; a closed socket (0 bytes) or another
        // value means the worker cannot serve again.
        if (recv(mControl, &theEnd, 1, MSG_DONTWAIT) != 1 || theEnd != 1) return false;
        // The job's process is gone: whatever it wrote besides its reply would still be unread.
        pollfd theData{mSocket, POLLIN, 0};
        // Unread bytes would be taken for the start of the next job's reply, so the worker is
        // reusable only if there are none.
        return poll(&theData, 1, 0) == 0;
    }
}

// Sends and receives in one loop, because with a large request and a large reply each side could
// otherwise block on a full socket while the other does the same.
WorkerProcess::Result WorkerProcess::Transfer(std::span<const uint8_t> inHeader, std::span<const uint8_t> inBytes,
                                              int inDescriptor, std::span<uint8_t> outHeader, const PayloadSize& inSize,
                                              uint64_t inMostPayload, Clock::time_point inDeadline,
                                              WorkerPayload& outPayload) {
    size_t theSent = 0, theReceived = 0;
    const size_t theToSend = inHeader.size() + inBytes.size();
    bool theHeaderChecked = false;
    Descriptor theShared;  // the payload's shared memory, when it comes so
    int64_t thePayloadBytes = 0;
    outPayload.Clear();
    std::vector<uint8_t>& theRead = outPayload.mRead;  // a payload that comes by the stream
    for (;;) {
        const bool theSending = theSent < theToSend;
        // Until the header is checked only its own bytes are wanted. With a 24-byte header and a
        // streamed payload of 1000 the total then grows from 24 to 1024; with shared memory it
        // stays 24.
        const size_t theWanted =
            theHeaderChecked && theShared.value < 0 ? outHeader.size() + size_t(thePayloadBytes) : outHeader.size();
        if (!theSending && theReceived == theWanted) {
            // The reply is complete: a streamed payload already lies in mRead, and a payload of 0
            // bytes needs no mapping even if a descriptor came.
            if (theShared.value < 0 || thePayloadBytes == 0) return Result::kOk;
            // The payload is in the shared memory, which must hold it and be sealed against any change: then
            // it is mapped as it is, read-only (its pages mapped at once, not one fault at a time).
            struct stat theFile{};
            // Gives -1 for a file that does not support seals, which is refused below.
            const int theSeals = fcntl(theShared.value, F_GET_SEALS);
            if (fstat(theShared.value, &theFile) != 0 || !S_ISREG(theFile.st_mode) || theFile.st_size < thePayloadBytes ||
                theSeals < 0 || (theSeals & kPayloadSeals) != kPayloadSeals)
                return Result::kFailed;
            void* theMapping =
                mmap(nullptr, size_t(thePayloadBytes), PROT_READ, MAP_SHARED | MAP_POPULATE, theShared.value, 0);
            if (theMapping == MAP_FAILED) return errno == ENOMEM ? Result::kOutOfMemory : Result::kFailed;
            // The mapping outlives the descriptor, which theShared closes on return; from here the
            // payload has to unmap it.
            outPayload.mMapping = static_cast<const uint8_t*>(theMapping);
            outPayload.mSize = size_t(thePayloadBytes);
            return Result::kOk;
        }
        const auto theLeft = std::chrono::duration_cast<std::chrono::milliseconds>(inDeadline - Clock::now()).count();
        if (theLeft <= 0) return Result::kTimedOut;
        // Writability is asked for only while something is left to send; otherwise an idle
        // writable socket would end each poll at once and the loop would spin.
        pollfd thePoll{mSocket, short(POLLIN | (theSending ? POLLOUT : 0)), 0};
        const int theReady = poll(&thePoll, 1, int(std::min<int64_t>(theLeft, 1000)));
        if (theReady < 0 && errno != EINTR) return Result::kFailed;
        if (theReady <= 0) continue;
        if (theSending && (thePoll.revents & POLLOUT)) {
            // The header goes first, then the bytes: with a header of 16 and 20 sent, the next
            // part starts at byte 4 of inBytes.
            const std::span<const uint8_t> thePart =
                theSent < inHeader.size() ? inHeader.subspan(theSent) : inBytes.subspan(theSent - inHeader.size());
            // The descriptor travels with the first bytes. If that send takes nothing, theSent is
            // still 0 and the descriptor is offered again next time.
            const ssize_t theCount =
                worker::SendWithDescriptor(mSocket, thePart.data(), thePart.size(), theSent == 0 ? inDescriptor : -1,
                                           MSG_DONTWAIT);
            if (theCount < 0 && errno != EAGAIN && errno != EINTR) return Result::kFailed;
            if (theCount > 0) theSent += size_t(theCount);
        }
        if (thePoll.revents & (POLLIN | POLLHUP | POLLERR)) {
            if (theReceived == theWanted) return Result::kFailed;  // more than the reply: nothing is asked
            // The header fills the caller's buffer and what follows goes into theRead, offset by
            // the header's length.
            uint8_t* theInto = theReceived < outHeader.size() ? outHeader.data() + theReceived
                                                              : theRead.data() + (theReceived - outHeader.size());
            // A descriptor comes only with the header's bytes.
            int theDescriptor = theShared.value;
            const ssize_t theCount = theReceived < outHeader.size()
                                         ? ReceiveWithDescriptor(mSocket, theInto, theWanted - theReceived, theDescriptor)
                                         : recv(mSocket, theInto, theWanted - theReceived, MSG_DONTWAIT);
            // Stored back because the call may have closed the old descriptor and put a new one in
            // its place.
            theShared.value = theDescriptor;
            // An end of stream here means the worker went before its reply was whole; EAGAIN and
            // EINTR only lead to another poll.
            if (theCount == 0 || (theCount < 0 && errno != EAGAIN && errno != EINTR)) return Result::kFailed;
            if (theCount > 0) theReceived += size_t(theCount);
            // Reached once: each read asks for no more than the bytes wanted, so a header read
            // stops exactly at the header's end and takes no payload bytes with it.
            if (!theHeaderChecked && theReceived == outHeader.size()) {
                thePayloadBytes = inSize(outHeader);
                // Nothing the worker says is trusted: the payload is what was asked for, or none.
                if (thePayloadBytes < 0 || uint64_t(thePayloadBytes) > inMostPayload) return Result::kFailed;
                // Room for a payload that comes by the stream; one in shared memory is mapped once it is all here.
                try {
                    // Allocated only after the size has passed the caller's limit, so a huge size
                    // in the header cannot cause a huge allocation.
                    if (theShared.value < 0) theRead.assign(size_t(thePayloadBytes), 0);
                } catch (const std::bad_alloc&) {
                    return Result::kOutOfMemory;
                }
                theHeaderChecked = true;
            }
        }
    }
}

}  // namespace platform::kernel
