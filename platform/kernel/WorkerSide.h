// The worker programs' side of WorkerProcess.h, in this header alone: the programs link nothing of ours.
// A worker leaves its privileges before it loads anything, caps its memory, says hello, and then serves.
// A program that serves several jobs (ServeJobs) loads its libraries once and then can make no process or
// thread; it says on its control socket when each job has ended.
#pragma once

#include "platform/kernel/WorkerProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>

namespace platform::kernel::worker {

inline bool ReadAll(void* outBuffer, size_t inCount) {
    auto* theBytes = static_cast<uint8_t*>(outBuffer);
    while (inCount > 0) {
        const ssize_t theRead = read(0, theBytes, inCount);
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead <= 0) return false;
        theBytes += theRead, inCount -= size_t(theRead);
    }
    return true;
}

inline bool WriteAll(const void* inBuffer, size_t inCount) {
    const auto* theBytes = static_cast<const uint8_t*>(inBuffer);
    while (inCount > 0) {
        const ssize_t theWritten = write(1, theBytes, inCount);
        if (theWritten < 0 && errno == EINTR) continue;
        if (theWritten <= 0) return false;
        theBytes += theWritten, inCount -= size_t(theWritten);
    }
    return true;
}

// A request's header of inSize bytes, and the descriptor it carries (-1: none).
inline bool ReadHeader(void* outHeader, size_t inSize, int& outDescriptor) {
    outDescriptor = -1;
    auto* theInto = static_cast<uint8_t*>(outHeader);
    size_t theRead = 0;
    while (theRead < inSize) {
        iovec theVector{theInto + theRead, inSize - theRead};
        alignas(cmsghdr) char theControl[CMSG_SPACE(sizeof(int))];
        msghdr theMessage{};
        theMessage.msg_iov = &theVector;
        theMessage.msg_iovlen = 1;
        theMessage.msg_control = theControl;
        theMessage.msg_controllen = sizeof theControl;
        const ssize_t theCount = recvmsg(0, &theMessage, MSG_CMSG_CLOEXEC);
        if (theCount < 0 && errno == EINTR) continue;
        if (theCount <= 0) return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&theMessage); c; c = CMSG_NXTHDR(&theMessage, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
                if (outDescriptor >= 0) close(outDescriptor);
                std::memcpy(&outDescriptor, CMSG_DATA(c), sizeof outDescriptor);
            }
        theRead += size_t(theCount);
    }
    return true;
}

// Sends the bytes on the socket with the descriptor beside them (none when it is -1), as sendmsg does with
// the flags given; the server's side sends its requests so too.
inline ssize_t SendWithDescriptor(int inSocket, const void* inData, size_t inSize, int inDescriptor, int inFlags) {
    iovec theVector{const_cast<void*>(inData), inSize};
    alignas(cmsghdr) char theControl[CMSG_SPACE(sizeof(int))] = {};
    msghdr theMessage{};
    theMessage.msg_iov = &theVector;
    theMessage.msg_iovlen = 1;
    if (inDescriptor >= 0) {
        theMessage.msg_control = theControl;
        theMessage.msg_controllen = sizeof theControl;
        cmsghdr* c = CMSG_FIRSTHDR(&theMessage);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &inDescriptor, sizeof inDescriptor);
    }
    return sendmsg(inSocket, &theMessage, inFlags | MSG_NOSIGNAL);
}

// A reply's header, its payload (the parts one after another) in a sealed memory file sent with it.
inline bool SendReply(const void* inHeader, size_t inSize, std::initializer_list<std::span<const uint8_t>> inPayload) {
    uint64_t theBytes = 0;
    for (const std::span<const uint8_t> thePart : inPayload) theBytes += thePart.size();
    int theFile = -1;
    if (theBytes > 0) {
        theFile = memfd_create("payload", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (theFile < 0 || ftruncate(theFile, off_t(theBytes)) != 0) return false;
        off_t theAt = 0;
        for (const std::span<const uint8_t> thePart : inPayload)
            for (size_t theDone = 0; theDone < thePart.size();) {
                const ssize_t theWritten = pwrite(theFile, thePart.data() + theDone, thePart.size() - theDone, theAt);
                if (theWritten <= 0) return false;
                theDone += size_t(theWritten), theAt += theWritten;
            }
        fcntl(theFile, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    }
    ssize_t theSent;
    while ((theSent = SendWithDescriptor(1, inHeader, inSize, theFile, 0)) < 0 && errno == EINTR) {}
    if (theFile >= 0) close(theFile);
    if (theSent < 0) return false;
    const size_t theRest = inSize - size_t(theSent);
    return theRest == 0 || WriteAll(static_cast<const uint8_t*>(inHeader) + theSent, theRest);
}

inline unsigned long long Number(const char* inText) {
    char* theEnd = nullptr;
    const unsigned long long theValue = inText ? std::strtoull(inText, &theEnd, 10) : 0;
    return theEnd && theEnd != inText && *theEnd == 0 ? theValue : 0;
}

// Started as root, the process becomes the user and group given, keeps no supplementary group and can
// never gain privileges again; false when any of it fails (or the user given is root).
inline bool DropPrivileges(uid_t inUser, gid_t inGroup) {
    if (getuid() == 0 || geteuid() == 0) {
        if (inUser == 0 || setgroups(0, nullptr) != 0 || setresgid(inGroup, inGroup, inGroup) != 0 ||
            setresuid(inUser, inUser, inUser) != 0)
            return false;
    }
    if (getuid() == 0 || geteuid() == 0 || getgid() == 0 || getegid() == 0 || setuid(0) == 0) return false;
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

// The program's arguments checked and its privileges left; false when it must not run.
inline bool BecomeWorker(int argc, char** argv) {
    if (argc != kWorkerArgumentCount ||
        !DropPrivileges(uid_t(Number(argv[kWorkerUserArgument])), gid_t(Number(argv[kWorkerGroupArgument]))))
        return false;
    const rlimit theNoCore{0, 0};
    setrlimit(RLIMIT_CORE, &theNoCore);
    // No process of the same user may read or trace this one's memory.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The address space from now on: inBytes, and at most inCeiling ever. A sanitizer's shadow memory takes
// more address space than any cap leaves: a worker built with one (tests only) sets none
// (`kSanitized`), but a helper built without one beside it still does.
inline void LimitMemory(uint64_t inBytes, uint64_t inCeiling) {
    if (inBytes == 0) return;
    const rlimit theMemory{rlim_t(std::min(inBytes, inCeiling)), rlim_t(inCeiling)};
    setrlimit(RLIMIT_AS, &theMemory);
}

// From now on the process can make no process or thread: whatever it runs cannot leave anything behind
// that outlives it (a process that calls setsid would leave the worker's group).
inline void NoMoreProcesses() {
    const rlimit theNone{0, 0};
    setrlimit(RLIMIT_NPROC, &theNone);
}

inline bool SayHello(bool inStarted) {
    WorkerHello theHello;
    theHello.started = inStarted ? 1 : 0;
    return WriteAll(&theHello, sizeof theHello);
}

// Serves jobs one after another until the server closes its end or inMostJobs have run: inJob reads a
// request and answers (its result, 0 when the job went as it should); after each, this process says on the
// control socket that the job ended. It can make no process or thread, so
// nothing a job runs outlives it; it ends at the first job that fails, and the server ends it, and its
// process group, at a job's deadline or after a job that was refused (so a picture that damaged the
// decoders' state is never followed by another in the same process).
template <class Job>
[[noreturn]] void ServeJobs(Job inJob, int inMostJobs) {
    NoMoreProcesses();
    for (int theJobs = 0; theJobs < inMostJobs; ++theJobs) {
        pollfd thePoll{0, POLLIN, 0};
        while (poll(&thePoll, 1, -1) < 0)
            if (errno != EINTR) _exit(2);
        if (!(thePoll.revents & POLLIN)) _exit(0);  // the server closed its end
        if (inJob() != 0) _exit(2);
        // The last job's end is not said: the server ends this process rather than take it for another job
        // just as it exits.
        if (theJobs + 1 == inMostJobs) _exit(0);
        const uint8_t theEnded = 1;
        if (write(kWorkerControl, &theEnded, 1) != 1) _exit(2);
    }
    _exit(0);
}

}  // namespace platform::kernel::worker
