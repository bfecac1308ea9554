// One run of the GDI+ helper program (mvgdiplus, platform/gdiplus/helper): started ahead of need, it
// leaves its privileges, starts the library and says so (platform/gdiplus/GdiPlusProtocol.h), then
// serves one picture. The program is found beside libmvplatform.so by an absolute, canonical path; it
// runs in a process group of its own, ended as a group (anything it forks goes with it), with an
// environment of one variable at most (MORVELLAN_GDIPLUS, the library's file) and, when this process is
// root, as the unprivileged account "nobody" (its ids, else 65534), whoever the calling thread acts as:
// the helper reads nothing but what it is sent, so it needs no one's files.
#pragma once

#include "platform/gdiplus/GdiPlus.h"
#include "platform/gdiplus/GdiPlusProtocol.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::gdiplus {

// The helper program beside the library at inLibraryPath: empty unless that path is absolute and its
// folder resolves (symbolic links, "." and "..") to a canonical one.
std::string HelperBeside(const char* inLibraryPath);

class HelperProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the helper found beside this library; null when it cannot be started.
    static std::unique_ptr<HelperProcess> Spawn();
    // Ends the helper's process group and reaps the helper.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    pid_t Id() const { return mChild; }
    Clock::time_point SpawnedAt() const { return mSpawnedAt; }

    // Waits until the deadline for the start's answer (once read, kOk at once): kOk when the library
    // runs, kNotStarted when it does not, kTimedOut, or kHelperFailed when the helper ended.
    Status AwaitStart(Clock::time_point inDeadline);
    // Whether a helper whose start was answered has ended since: waiting, it has nothing else to say.
    bool HasEnded() const;
    // One request (with the picture's bytes, on the first) and its reply with at most inMostPixelBytes of
    // pixels, within the deadline.
    Status Exchange(const protocol::Request& inRequest, std::span<const uint8_t> inBytes, uint64_t inMostPixelBytes,
                    Clock::time_point inDeadline, protocol::Reply& outReply, std::vector<uint8_t>& outPixels);

private:
    HelperProcess() = default;
    // Reads what is wanted (the reply, then pixels of the size it gives) while sending what is left.
    Status Transfer(std::span<const uint8_t> inHeader, std::span<const uint8_t> inBytes, uint64_t inMostPixelBytes,
                    Clock::time_point inDeadline, protocol::Reply& outReply, std::vector<uint8_t>& outPixels);

    int mSocket = -1;
    pid_t mChild = -1;
    pid_t mParent = -1;
    Clock::time_point mSpawnedAt;
    bool mStarted = false;
};

}  // namespace platform::gdiplus
