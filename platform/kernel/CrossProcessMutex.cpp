#include "platform/kernel/CrossProcessMutex.h"

#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::kernel {

// One per name per process, shared by the process's handles on that name.
struct CrossProcessMutex::State {
    ~State();

    int mFd = -1;            // the lock file; a read lock on byte 1 says "open here"
    std::mutex mLock;        // guards the fields below
    std::condition_variable mReleased;
    pid_t mOwner = 0;        // owning thread, 0 when no thread of this process owns it
    uint32_t mRecursion = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxName = 200;
constexpr off_t kOwnerByte = 0;  // write-locked by the holder; holds 1 while a holder is inside
constexpr off_t kOpenByte = 1;   // read-locked by every process that has the mutex open
constexpr std::chrono::milliseconds kMaxPoll{10};

struct Registry {
    std::mutex mLock;
    std::map<std::string, std::weak_ptr<CrossProcessMutex::State>> mStates;
};

Registry* gRegistry = nullptr;

Registry& GetRegistry() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        gRegistry = new Registry;
        // A child starts with no handles. Its copies of the parent's lock files are closed, or they would
        // keep the parent's locks alive after the parent let go; the parent's table (its mutexes perhaps
        // held by threads that do not exist in the child) is left behind.
        pthread_atfork(nullptr, nullptr, [] {
            for (auto& [thePath, theWeak] : gRegistry->mStates) {
                if (std::shared_ptr<CrossProcessMutex::State> theState = theWeak.lock(); theState && theState->mFd >= 0) {
                    close(theState->mFd);
                    theState->mFd = -1;
                }
            }
            gRegistry = new Registry;
        });
    });
    return *gRegistry;
}

int32_t Fail(int32_t inCode) {
    SetLastError(inCode);
    return inCode;
}

// The folder must be ours and closed to others, or another user could plant or hold our lock files.
int32_t CheckFolder(const std::string& inFolder, bool inCreate) {
    if (inCreate && mkdir(inFolder.c_str(), 0700) != 0 && errno != EEXIST) return Fail(SetLastErrorFromErrno(errno));
    struct stat theInfo {};
    if (lstat(inFolder.c_str(), &theInfo) != 0) return Fail(SetLastErrorFromErrno(errno));
    if (!S_ISDIR(theInfo.st_mode) || theInfo.st_uid != geteuid() || (theInfo.st_mode & 022) != 0)
        return Fail(ERROR_ACCESS_DENIED);
    return ERROR_SUCCESS;
}

int32_t LockFolder(std::string& outFolder) {
    if (const char* theOverride = getenv("MORVELLAN_LOCK_DIR"); theOverride && *theOverride) {
        outFolder = theOverride;
        return CheckFolder(outFolder, true);
    }
    if (const char* theRuntime = getenv("XDG_RUNTIME_DIR"); theRuntime && *theRuntime == '/') {
        if (CheckFolder(theRuntime, false) == ERROR_SUCCESS) {
            outFolder = std::string(theRuntime) + "/morvellan";
            return CheckFolder(outFolder, true);
        }
    }
    const char* theTemp = getenv("TMPDIR");
    outFolder = std::string(theTemp && *theTemp == '/' ? theTemp : "/tmp") + "/morvellan-" +
                std::to_string(static_cast<unsigned long>(geteuid()));
    return CheckFolder(outFolder, true);
}

// Names are case-sensitive and may hold any byte; bytes outside [A-Za-z0-9._-] are written as %XX.
std::string FileNameFor(std::string_view inName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string theFile;
    for (unsigned char c : inName) {
        bool thePlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || (c == '.' && !theFile.empty());
        if (thePlain) theFile += static_cast<char>(c);
        else {
            theFile += '%';
            theFile += kHex[c >> 4];
            theFile += kHex[c & 15];
        }
    }
    return theFile + ".mutex";
}

int Lock(int inFd, short inType, off_t inByte, bool inQuery, flock* outFound = nullptr) {
    flock theLock{};
    theLock.l_type = inType;
    theLock.l_whence = SEEK_SET;
    theLock.l_start = inByte;
    theLock.l_len = 1;
    int theResult = fcntl(inFd, inQuery ? F_OFD_GETLK : F_OFD_SETLK, &theLock);
    if (outFound) *outFound = theLock;
    return theResult;
}

enum class TakeResult { Taken, TakenAbandoned, Busy, Failed };

// Takes the process-level lock for the calling thread, without waiting. Caller holds inState.mLock and
// no thread of this process owns the mutex. A fresh mutex (no other process had it open) ignores a
// marker left by holders that are all gone, as a newly created mutex has no history.
TakeResult TakeOsLock(CrossProcessMutex::State& inState, bool inFresh = false) {
    if (Lock(inState.mFd, F_WRLCK, kOwnerByte, false) != 0) {
        if (errno == EAGAIN || errno == EACCES) return TakeResult::Busy;
        SetLastErrorFromErrno(errno);
        return TakeResult::Failed;
    }
    unsigned char theMarker = 0;
    bool theAbandoned = !inFresh && pread(inState.mFd, &theMarker, 1, kOwnerByte) == 1 && theMarker != 0;
    unsigned char theInside = 1;
    if (pwrite(inState.mFd, &theInside, 1, kOwnerByte) != 1) {
        SetLastErrorFromErrno(errno);
        Lock(inState.mFd, F_UNLCK, kOwnerByte, false);
        return TakeResult::Failed;
    }
    inState.mOwner = gettid();
    inState.mRecursion = 1;
    return theAbandoned ? TakeResult::TakenAbandoned : TakeResult::Taken;
}

void DropOsLock(CrossProcessMutex::State& inState) {
    unsigned char theFree = 0;
    (void)!pwrite(inState.mFd, &theFree, 1, kOwnerByte);
    Lock(inState.mFd, F_UNLCK, kOwnerByte, false);
    inState.mOwner = 0;
    inState.mRecursion = 0;
}

}  // namespace

CrossProcessMutex::State::~State() {
    // The last handle of this process is gone; an owner still inside leaves the marker set (abandoned).
    if (mFd >= 0) close(mFd);
}

CrossProcessMutex::CrossProcessMutex(std::shared_ptr<State> inState) : mState(std::move(inState)) {}

CrossProcessMutex::~CrossProcessMutex() = default;

std::unique_ptr<CrossProcessMutex> CrossProcessMutex::Create(std::string_view inName, InitialOwner inInitialOwner,
                                                             bool& outExisted) {
    outExisted = false;
    if (inName.empty()) return Fail(ERROR_INVALID_NAME), nullptr;
    if (inName.size() > kMaxName) return Fail(ERROR_FILENAME_EXCED_RANGE), nullptr;
    std::string theFolder;
    if (LockFolder(theFolder) != ERROR_SUCCESS) return nullptr;
    std::string thePath = theFolder + "/" + FileNameFor(inName);

    Registry& theRegistry = GetRegistry();
    std::lock_guard theRegistryLock(theRegistry.mLock);
    if (std::shared_ptr<State> theExisting = theRegistry.mStates[thePath].lock()) {
        outExisted = true;
        SetLastError(ERROR_ALREADY_EXISTS);
        return std::unique_ptr<CrossProcessMutex>(new CrossProcessMutex(std::move(theExisting)));
    }

    auto theState = std::make_shared<State>();
    theState->mFd = open(thePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (theState->mFd < 0) return SetLastErrorFromErrno(errno), nullptr;
    struct stat theInfo {};
    if (fstat(theState->mFd, &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) return Fail(ERROR_ACCESS_DENIED), nullptr;

    // Another process has it open when it holds a read lock on the "open" byte.
    flock theFound{};
    if (Lock(theState->mFd, F_WRLCK, kOpenByte, true, &theFound) != 0) return SetLastErrorFromErrno(errno), nullptr;
    outExisted = theFound.l_type != F_UNLCK;
    if (Lock(theState->mFd, F_RDLCK, kOpenByte, false) != 0) return SetLastErrorFromErrno(errno), nullptr;

    if (!outExisted) {
        std::lock_guard theStateLock(theState->mLock);
        TakeResult theTake = TakeOsLock(*theState, true);
        if (theTake == TakeResult::Failed) return nullptr;
        // Another process opened it in the same instant and took it first.
        if (theTake == TakeResult::Busy) outExisted = true;
        else if (inInitialOwner == InitialOwner::No) DropOsLock(*theState);
    }
    theRegistry.mStates[thePath] = theState;
    SetLastError(outExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return std::unique_ptr<CrossProcessMutex>(new CrossProcessMutex(std::move(theState)));
}

WaitResult CrossProcessMutex::Wait(uint32_t inTimeoutMs) {
    const bool theForever = inTimeoutMs == kInfinite;
    const Clock::time_point theDeadline = Clock::now() + std::chrono::milliseconds(theForever ? 0 : inTimeoutMs);
    std::chrono::milliseconds thePoll{1};
    const pid_t theSelf = gettid();
    std::unique_lock theLock(mState->mLock);
    if (mState->mFd < 0) return SetLastError(ERROR_INVALID_HANDLE), WaitResult::Failed;
    for (;;) {
        if (mState->mOwner == theSelf) {
            if (mState->mRecursion == UINT32_MAX) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), WaitResult::Failed;
            ++mState->mRecursion;
            return WaitResult::Signaled;
        }
        if (mState->mOwner == 0) {
            switch (TakeOsLock(*mState)) {
                case TakeResult::Taken: return WaitResult::Signaled;
                case TakeResult::TakenAbandoned: return WaitResult::Abandoned;
                case TakeResult::Failed: return WaitResult::Failed;
                case TakeResult::Busy: break;
            }
            // Held by another process: poll, never beyond the deadline.
            Clock::time_point theNow = Clock::now();
            if (!theForever && theNow >= theDeadline) return WaitResult::Timeout;
            auto theSleep = theForever ? thePoll
                                       : std::min<Clock::duration>(thePoll, theDeadline - theNow);
            theLock.unlock();
            std::this_thread::sleep_for(theSleep);
            theLock.lock();
            thePoll = std::min(thePoll * 2, kMaxPoll);
            continue;
        }
        // Held by another thread of this process.
        if (theForever) mState->mReleased.wait(theLock);
        else if (mState->mReleased.wait_until(theLock, theDeadline) == std::cv_status::timeout &&
                 mState->mOwner != 0 && mState->mOwner != theSelf)
            return WaitResult::Timeout;
    }
}

bool CrossProcessMutex::Release() {
    std::lock_guard theLock(mState->mLock);
    if (mState->mFd < 0) return SetLastError(ERROR_INVALID_HANDLE), false;
    if (mState->mOwner != gettid()) return SetLastError(ERROR_NOT_OWNER), false;
    if (--mState->mRecursion == 0) {
        DropOsLock(*mState);
        mState->mReleased.notify_all();
    }
    return true;
}

}  // namespace platform::kernel
