#include "platform/gdiplus/GdiPlus.h"

#include "platform/gdiplus/GdiPlusProtocol.h"
#include "platform/kernel/SpawnSetup.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

extern char** environ;

namespace platform::gdiplus {

namespace {

namespace protocol = platform::gdiplus::protocol;
using Clock = std::chrono::steady_clock;

constexpr const char* kHelperProgram = "mvgdiplus";
// The helper's memory: the library and what it loads, twice the picture's bytes, and for each pixel
// allowed its decoded frame, a drawing surface and the library's working copies.
constexpr int64_t kHelperBaseMemory = int64_t{768} << 20;
constexpr int64_t kHelperBytesPerPixel = 16;
constexpr int64_t kHelperMostMemory = int64_t{16} << 30;
// More pixels than a helper could ever return.
constexpr uint64_t kMostPixels = uint64_t{1} << 40;
// How long the start of the library may take, and how long a failed start is believed.
constexpr auto kStartTime = std::chrono::seconds(20);
constexpr auto kAbsentFor = std::chrono::seconds(10);

// The helper's path: beside this library.
std::string HelperPath() {
    Dl_info theInfo{};
    if (dladdr(reinterpret_cast<void*>(&HelperPath), &theInfo) == 0 || !theInfo.dli_fname) return {};
    const std::string theLibrary = theInfo.dli_fname;
    const size_t theSlash = theLibrary.rfind('/');
    return theSlash == std::string::npos ? std::string() : theLibrary.substr(0, theSlash + 1) + kHelperProgram;
}

// One run of the helper: a request and its bytes out, a reply and at most inMostPixelBytes of pixels back.
class HelperRun {
public:
    explicit HelperRun(Clock::time_point inDeadline) : mDeadline(inDeadline) {}
    ~HelperRun() { End(); }
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    Status Run(const protocol::Request& inRequest, std::span<const uint8_t> inBytes, int64_t inMemory,
               uint64_t inMostPixelBytes, protocol::Reply& outReply, std::vector<uint8_t>& outPixels);

private:
    bool Spawn(int64_t inMemory);
    // Sends what is left of the request and reads what has come of the reply, until both are done.
    Status Exchange(std::span<const uint8_t> inHeader, std::span<const uint8_t> inBytes, uint64_t inMostPixelBytes,
                    protocol::Reply& outReply, std::vector<uint8_t>& outPixels);
    void End();

    Clock::time_point mDeadline;
    int mSocket = -1;
    pid_t mChild = -1;
};

bool HelperRun::Spawn(int64_t inMemory) {
    const std::string thePath = HelperPath();
    if (thePath.empty()) return false;
    int theEnds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, theEnds) != 0) return false;
    SpawnSetup theSetup;
    posix_spawn_file_actions_adddup2(&theSetup.actions, theEnds[1], 0);
    posix_spawn_file_actions_adddup2(&theSetup.actions, theEnds[1], 1);
    posix_spawn_file_actions_addopen(&theSetup.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&theSetup.actions, 3);
    sigset_t theDefaults;
    sigfillset(&theDefaults);
    posix_spawnattr_setsigdefault(&theSetup.attributes, &theDefaults);
    sigset_t theMask;
    sigemptyset(&theMask);
    posix_spawnattr_setsigmask(&theSetup.attributes, &theMask);
    posix_spawnattr_setflags(&theSetup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string theMemory = std::to_string(inMemory);
    char* theArguments[] = {const_cast<char*>(thePath.c_str()), theMemory.data(), nullptr};
    const int theSpawn = posix_spawn(&mChild, thePath.c_str(), &theSetup.actions, &theSetup.attributes, theArguments, environ);
    close(theEnds[1]);
    mSocket = theEnds[0];
    if (theSpawn != 0) mChild = -1;
    return theSpawn == 0;
}

Status HelperRun::Exchange(std::span<const uint8_t> inHeader, std::span<const uint8_t> inBytes,
                           uint64_t inMostPixelBytes, protocol::Reply& outReply, std::vector<uint8_t>& outPixels) {
    size_t theSent = 0, theReceived = 0;
    const size_t theToSend = inHeader.size() + inBytes.size();
    auto* theReply = reinterpret_cast<uint8_t*>(&outReply);
    bool theReplyChecked = false;
    for (;;) {
        const bool theSending = theSent < theToSend;
        const size_t theWanted = theReplyChecked ? sizeof outReply + outPixels.size() : sizeof outReply;
        if (!theSending && theReceived == theWanted) return outReply.status;
        const auto theLeft = std::chrono::duration_cast<std::chrono::milliseconds>(mDeadline - Clock::now()).count();
        if (theLeft <= 0) return kTimedOut;
        pollfd thePoll{mSocket, short(POLLIN | (theSending ? POLLOUT : 0)), 0};
        const int theReady = poll(&thePoll, 1, int(std::min<int64_t>(theLeft, 1000)));
        if (theReady < 0 && errno != EINTR) return kHelperFailed;
        if (theReady <= 0) continue;
        if (theSending && (thePoll.revents & POLLOUT)) {
            const std::span<const uint8_t> thePart =
                theSent < inHeader.size() ? inHeader.subspan(theSent) : inBytes.subspan(theSent - inHeader.size());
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

Status HelperRun::Run(const protocol::Request& inRequest, std::span<const uint8_t> inBytes, int64_t inMemory,
                      uint64_t inMostPixelBytes, protocol::Reply& outReply, std::vector<uint8_t>& outPixels) {
    if (!Spawn(inMemory)) return kNotStarted;
    const std::span theHeader(reinterpret_cast<const uint8_t*>(&inRequest), sizeof inRequest);
    const Status theStatus = Exchange(theHeader, inBytes, inMostPixelBytes, outReply, outPixels);
    if (theStatus != kOk) outPixels.clear();
    return theStatus;
}

// Everything wanted has come (or never will): the helper is ended and reaped.
void HelperRun::End() {
    if (mSocket >= 0) close(mSocket);
    mSocket = -1;
    if (mChild <= 0) return;
    kill(mChild, SIGKILL);
    while (waitpid(mChild, nullptr, 0) < 0 && errno == EINTR) {}
    mChild = -1;
}

int64_t HelperMemory(size_t inBytes, int64_t inMaxPixels) {
    const int64_t thePixels = std::clamp<int64_t>(inMaxPixels, 0, kHelperMostMemory / kHelperBytesPerPixel);
    return std::min(kHelperBaseMemory + 2 * int64_t(inBytes) + kHelperBytesPerPixel * thePixels, kHelperMostMemory);
}

std::mutex gStartLock;
std::atomic<bool> gStarted = false;
Clock::time_point gAbsentUntil;  // guarded by gStartLock

bool Finite(const Matrix& inMatrix) {
    for (const float theValue : {inMatrix.a, inMatrix.b, inMatrix.c, inMatrix.d, inMatrix.tx, inMatrix.ty})
        if (!std::isfinite(theValue)) return false;
    return true;
}

// The layer's pixel drawn over ioPixel, every byte weighed by the layer's coverage. The layers drawn so
// are of opaque pictures: coverage below full is only at the edges of where the picture goes.
void DrawOver(uint8_t* ioPixel, const uint8_t* inLayer) {
    const unsigned theCoverage = inLayer[3];
    for (int i = 0; i < 4; ++i) ioPixel[i] = uint8_t(std::min(255u, inLayer[i] + (ioPixel[i] * (255u - theCoverage) + 127u) / 255u));
}

}  // namespace

bool Start() {
    if (gStarted.load(std::memory_order_acquire)) return true;
    const std::lock_guard theLock(gStartLock);
    if (gStarted.load(std::memory_order_acquire)) return true;
    const Clock::time_point theNow = Clock::now();
    if (theNow < gAbsentUntil) return false;
    protocol::Request theRequest;
    theRequest.command = protocol::Command::kStart;
    protocol::Reply theReply;
    std::vector<uint8_t> theNone;
    HelperRun theRun(theNow + kStartTime);
    if (theRun.Run(theRequest, {}, HelperMemory(0, 0), 0, theReply, theNone) != kOk) {
        gAbsentUntil = Clock::now() + kAbsentFor;
        return false;
    }
    gStarted.store(true, std::memory_order_release);
    return true;
}

void Picture::Clear() {
    *this = Picture();
}

Status Picture::Load(std::span<const uint8_t> inBytes, uint32_t inFrame, const Limits& inLimits) {
    Clear();
    if (inBytes.empty() || inBytes.size() > size_t(INT32_MAX) || inLimits.maxPixels <= 0) return kInvalidParameter;
    protocol::Request theRequest;
    theRequest.command = protocol::Command::kDecode;
    theRequest.frame = inFrame;
    theRequest.maxPixels = uint64_t(inLimits.maxPixels);
    theRequest.byteCount = inBytes.size();
    protocol::Reply theReply;
    std::vector<uint8_t> thePixels;
    HelperRun theRun(inLimits.deadline);
    // The pixels are bounded by the limit during the run, and checked against the size given after it.
    const Status theStatus = theRun.Run(theRequest, inBytes, HelperMemory(inBytes.size(), inLimits.maxPixels),
                                        std::min<uint64_t>(uint64_t(inLimits.maxPixels), kMostPixels) * 4, theReply,
                                        thePixels);
    if (theStatus != kOk) return theStatus;
    if (theReply.width == 0 || theReply.height == 0 || theReply.format > uint32_t(RawFormat::kGIF) ||
        (!thePixels.empty() && thePixels.size() != uint64_t(theReply.width) * theReply.height * 4))
        return kHelperFailed;
    mBytes = inBytes;
    mFrame = inFrame;
    mLimits = inLimits;
    mLoaded = true;
    mFormat = RawFormat(theReply.format);
    mWidth = theReply.width;
    mHeight = theReply.height;
    mHorizontalResolution = theReply.horizontalResolution;
    mVerticalResolution = theReply.verticalResolution;
    mMayHaveAlpha = theReply.hasAlpha != 0;
    mPixels = std::move(thePixels);
    return kOk;
}

Status Picture::DrawInto(const Surface& inSurface, const Matrix* inMatrix, int32_t inWidth, int32_t inHeight) {
    const int64_t theRowBytes = int64_t(inSurface.width) * 4;
    if (!mLoaded || !inSurface.pixels || inSurface.width <= 0 || inSurface.height <= 0 ||
        std::abs(inSurface.rowBytes) < theRowBytes || inWidth <= 0 || inHeight <= 0 || (inMatrix && !Finite(*inMatrix)))
        return kInvalidParameter;
    const auto RowOf = [&inSurface](int32_t inY) { return inSurface.pixels + inY * inSurface.rowBytes; };
    if (!inMatrix) {
        if (mPixels.empty()) return kOutOfMemory;  // more pixels than the limit
        if (int64_t(mWidth) > inSurface.width || int64_t(mHeight) > inSurface.height) return kInvalidParameter;
        for (uint32_t y = 0; y < mHeight; ++y)
            std::memcpy(RowOf(int32_t(y)), mPixels.data() + size_t(y) * mWidth * 4, size_t(mWidth) * 4);
        return kOk;
    }
    if (int64_t(inSurface.width) * inSurface.height > mLimits.maxPixels) return kOutOfMemory;
    protocol::Request theRequest;
    theRequest.command = protocol::Command::kDraw;
    theRequest.frame = mFrame;
    theRequest.surfaceWidth = inSurface.width;
    theRequest.surfaceHeight = inSurface.height;
    theRequest.drawWidth = inWidth;
    theRequest.drawHeight = inHeight;
    const float theMatrix[6] = {inMatrix->a, inMatrix->b, inMatrix->c, inMatrix->d, inMatrix->tx, inMatrix->ty};
    std::copy(std::begin(theMatrix), std::end(theMatrix), theRequest.matrix);
    theRequest.maxPixels = uint64_t(mLimits.maxPixels);
    theRequest.byteCount = mBytes.size();
    protocol::Reply theReply;
    std::vector<uint8_t> theLayer;
    HelperRun theRun(mLimits.deadline);
    const uint64_t theLayerBytes = uint64_t(theRowBytes) * uint64_t(inSurface.height);
    const Status theStatus = theRun.Run(theRequest, mBytes, HelperMemory(mBytes.size(), mLimits.maxPixels),
                                        theLayerBytes, theReply, theLayer);
    if (theStatus != kOk) return theStatus;
    if (theLayer.size() != theLayerBytes) return kHelperFailed;
    // The helper drew onto transparency: that layer goes over the pixels.
    for (int32_t y = 0; y < inSurface.height; ++y) {
        uint8_t* theRow = RowOf(y);
        const uint8_t* theLayerRow = theLayer.data() + size_t(y) * size_t(theRowBytes);
        for (int32_t x = 0; x < inSurface.width; ++x) DrawOver(theRow + 4 * x, theLayerRow + 4 * x);
    }
    return kOk;
}

}  // namespace platform::gdiplus
