// One worker process: a helper program of ours that runs work which cannot be interrupted (a decoder of
// others' code) where the call can end it. The program is found beside libmvplatform.so by an absolute,
// canonical path; it runs in a process group of its own, ended as a group (anything it forks goes with it),
// with only the environment it is given and, when this process is root, as the unprivileged account
// "nobody" (its ids, else 65534), whoever the calling thread acts as: a worker reads nothing but what it is
// sent, so it needs no one's files. Its standard input and output are one end of a socket; a worker that
// serves several jobs has a second, its control (descriptor 3), on which it says that a job's process has
// ended (WorkerSide.h).
//
// The worker speaks first: a hello (WorkerHello) once it has left its privileges and loaded what it runs.
// Then requests and replies: a request is a header and bytes; a reply a header of a fixed size and, when the
// header asks for it, a payload read from the stream or in a shared-memory file sent with the header, which
// is mapped read-only where it is (never copied) once it is shown sealed against any change (WorkerPayload).
// Nothing a worker says is trusted: the payload is at most what the caller allows, and a file that could
// still change or is shorter than the payload is refused.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::kernel {

// The worker's first message.
struct WorkerHello {
    static constexpr uint32_t kMagic = 0x4D565748;  // "HWVM"
    uint32_t magic = kMagic;
    int32_t started = 0;  // 1 when what the worker runs is loaded and started
};

// The arguments every worker program is started with: the user and group it runs as when it starts with
// privileges (it never runs as root).
enum WorkerArgument { kWorkerUserArgument = 1, kWorkerGroupArgument, kWorkerArgumentCount };
// The worker's control descriptor, when it has one.
constexpr int kWorkerControl = 3;

// The program of that name beside the library at inLibraryPath: empty unless that path is absolute and its
// folder resolves (symbolic links, "." and "..") to a canonical one.
std::string ProgramBeside(const char* inLibraryPath, const char* inName);
// The program of that name beside libmvplatform.so.
std::string ProgramBesidePlatform(const char* inName);

// A reply's payload: the bytes read from the stream, or the worker's shared-memory file mapped read-only.
// The file is mapped only when it is sealed against writing, shrinking and growing, so that nothing (the
// worker included) can change its bytes or take them away while they are read here.
class WorkerPayload {
public:
    WorkerPayload() = default;
    ~WorkerPayload() { Clear(); }
    WorkerPayload(WorkerPayload&& ioOther) noexcept { *this = std::move(ioOther); }
    WorkerPayload& operator=(WorkerPayload&& ioOther) noexcept;
    WorkerPayload(const WorkerPayload&) = delete;
    WorkerPayload& operator=(const WorkerPayload&) = delete;

    std::span<const uint8_t> Bytes() const { return mMapping ? std::span(mMapping, mSize) : std::span(mRead); }
    size_t size() const { return Bytes().size(); }
    bool empty() const { return Bytes().empty(); }
    // Whether the bytes are the worker's file, mapped (else they were read from the stream).
    bool IsMapped() const { return mMapping != nullptr; }
    // The bytes in a vector of their own: those read from the stream moved, a mapping's copied.
    std::vector<uint8_t> TakeBytes();
    void Clear();

private:
    friend class WorkerProcess;
    std::vector<uint8_t> mRead;
    const uint8_t* mMapping = nullptr;
    size_t mSize = 0;
};

class WorkerProcess {
public:
    using Clock = std::chrono::steady_clock;
    enum class Result {
        kOk,
        kTimedOut,     // the deadline passed first
        kFailed,       // the worker ended, or said what it may not
        kOutOfMemory,  // no room for the payload here
        kNotStarted,   // its hello says it could not start
    };
    // The payload's size in bytes as a reply's header gives it, or -1 when the header is not sound.
    using PayloadSize = std::function<int64_t(std::span<const uint8_t> inHeader)>;

    // Starts the program at the absolute path with the environment given (and nothing else of this
    // process's); with a control socket when inControl. Null when it cannot be started.
    static std::unique_ptr<WorkerProcess> Spawn(const std::string& inPath, const std::vector<std::string>& inEnvironment,
                                                bool inControl = false);
    // Ends the worker's process group and reaps the worker.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    pid_t Id() const { return mChild; }
    Clock::time_point SpawnedAt() const { return mSpawnedAt; }

    // Waits until the deadline for the hello (once read, kOk at once): kOk when the worker runs, kNotStarted
    // when it does not, kTimedOut, or kFailed when the worker ended.
    Result AwaitStart(Clock::time_point inDeadline);
    // Whether a worker whose start was answered has ended or spoken since: waiting, it has nothing to say.
    bool HasEnded() const;
    // Sends the header and the bytes, and with them the descriptor when it is not -1; then reads a reply
    // header into outHeader and the payload of the size inSize gives it (at most inMostPayload bytes):
    // read from the stream, or mapped from the sealed file that came with the header.
    Result Exchange(std::span<const uint8_t> inHeader, std::span<const uint8_t> inBytes, int inDescriptor,
                    std::span<uint8_t> outHeader, const PayloadSize& inSize, uint64_t inMostPayload,
                    Clock::time_point inDeadline, WorkerPayload& outPayload);
    // A worker with a control socket: waits for it to say that the job's process ended, cleanly and
    // leaving nothing unread; true when it did within the deadline, and the worker may take another job.
    bool AwaitJobEnd(Clock::time_point inDeadline);

private:
    WorkerProcess() = default;
    // Sends what is left to send and reads the reply, within the deadline.
    Result Transfer(std::span<const uint8_t> inHeader, std::span<const uint8_t> inBytes, int inDescriptor,
                    std::span<uint8_t> outHeader, const PayloadSize& inSize, uint64_t inMostPayload,
                    Clock::time_point inDeadline, WorkerPayload& outPayload);

    int mSocket = -1;
    int mControl = -1;
    pid_t mChild = -1;
    pid_t mParent = -1;
    Clock::time_point mSpawnedAt;
    bool mStarted = false;
};

}  // namespace platform::kernel
