#include "platform/gdiplus/GdiPlus.h"

#include "platform/gdiplus/GdiPlusProtocol.h"
#include "platform/gdiplus/HelperProcess.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform::gdiplus {

namespace {

namespace protocol = platform::gdiplus::protocol;
using Clock = std::chrono::steady_clock;
using Helper = std::unique_ptr<HelperProcess, HelperEnd>;

// The helper's memory: the library and what it loads, twice the picture's bytes, and for each pixel
// allowed its decoded frame, a drawing surface and the library's working copies.
constexpr int64_t kHelperBaseMemory = int64_t(protocol::kStartMemory);
constexpr int64_t kHelperBytesPerPixel = 16;
constexpr int64_t kHelperMostMemory = int64_t(protocol::kMostMemory);
// More pixels than a helper could ever return.
constexpr uint64_t kMostPixels = uint64_t{1} << 40;
// How long the start of the library may take, and how long a failed start is believed.
constexpr auto kStartTime = std::chrono::seconds(20);
constexpr auto kAbsentFor = std::chrono::seconds(10);

int64_t HelperMemory(size_t inBytes, int64_t inMaxPixels) {
    const int64_t thePixels = std::clamp<int64_t>(inMaxPixels, 0, kHelperMostMemory / kHelperBytesPerPixel);
    return std::min(kHelperBaseMemory + 2 * int64_t(inBytes) + kHelperBytesPerPixel * thePixels, kHelperMostMemory);
}

// The helpers of the process: those started ahead, waiting for the next pictures, and the count of
// those running. Whether the library starts is learnt from the first helper's start.
class HelperPool {
public:
    Status Start(Clock::time_point inDeadline);
    // A helper for one picture (the waiting one), within the deadline.
    Status Take(Clock::time_point inDeadline, Helper& outHelper);
    // Starts helpers for the next pictures where fewer than kWaitingHelpers wait and there is room: after
    // a picture's exchange, so that their start does not take the processor from the picture.
    void Replenish();
    void End(HelperProcess* inHelper);
    void Forget();

private:
    // A new helper in a free place, or null.
    std::unique_ptr<HelperProcess> SpawnLocked();
    void ReplenishLocked();

    std::atomic<bool> mStarted = false;
    std::mutex mLock;
    std::condition_variable mFreed;
    int mLive = 0;
    std::deque<std::unique_ptr<HelperProcess>> mWaiting;  // the oldest first
    bool mAwaited = false;  // a caller waits for the first start
    Clock::time_point mAbsentUntil;
};

HelperPool gPool;

std::unique_ptr<HelperProcess> HelperPool::SpawnLocked() {
    if (mLive >= kMostHelpers) return nullptr;
    std::unique_ptr<HelperProcess> theHelper = HelperProcess::Spawn();
    if (theHelper) ++mLive;
    return theHelper;
}

Status HelperPool::Start(Clock::time_point inDeadline) {
    if (mStarted.load(std::memory_order_acquire)) return kOk;
    std::unique_lock theLock(mLock);
    if (mStarted.load(std::memory_order_acquire)) return kOk;
    if (Clock::now() < mAbsentUntil) return kNotStarted;
    if (mAwaited) return kTimedOut;
    if (mWaiting.empty())
        if (std::unique_ptr<HelperProcess> theFirst = SpawnLocked()) mWaiting.push_back(std::move(theFirst));
    if (mWaiting.empty()) {
        mAbsentUntil = Clock::now() + kAbsentFor;
        return kNotStarted;
    }
    // The start is awaited without the lock: the callers meanwhile are told at once.
    HelperProcess& theHelper = *mWaiting.front();
    const Clock::time_point theEnd = theHelper.SpawnedAt() + kStartTime;
    mAwaited = true;
    theLock.unlock();
    const Status theStatus = theHelper.AwaitStart(std::min(inDeadline, theEnd));
    theLock.lock();
    mAwaited = false;
    if (theStatus == kOk) {
        mStarted.store(true, std::memory_order_release);
        return kOk;
    }
    if (theStatus == kTimedOut && Clock::now() < theEnd) return kTimedOut;
    mAbsentUntil = Clock::now() + kAbsentFor;
    std::unique_ptr<HelperProcess> theFailed = std::move(mWaiting.front());
    mWaiting.pop_front();
    --mLive;
    theLock.unlock();
    mFreed.notify_all();
    return kNotStarted;
}

Status HelperPool::Take(Clock::time_point inDeadline, Helper& outHelper) {
    outHelper.reset();  // a helper held before is ended (which takes the lock) first
    std::unique_lock theLock(mLock);
    for (;;) {
        if (!mStarted.load(std::memory_order_acquire)) return kNotStarted;
        std::unique_ptr<HelperProcess> theHelper;
        if (!mWaiting.empty()) {
            theHelper = std::move(mWaiting.front());
            mWaiting.pop_front();
        } else {
            theHelper = SpawnLocked();
        }
        if (theHelper) {
            outHelper.reset(theHelper.release());
            return kOk;
        }
        if (mFreed.wait_until(theLock, inDeadline) == std::cv_status::timeout && mWaiting.empty() &&
            mLive >= kMostHelpers)
            return kTimedOut;
    }
}

void HelperPool::Replenish() {
    const std::lock_guard theLock(mLock);
    ReplenishLocked();
}

void HelperPool::ReplenishLocked() {
    while (mStarted.load(std::memory_order_acquire) && mWaiting.size() < size_t(kWaitingHelpers)) {
        std::unique_ptr<HelperProcess> theHelper = SpawnLocked();
        if (!theHelper) return;
        mWaiting.push_back(std::move(theHelper));
    }
}

void HelperPool::End(HelperProcess* inHelper) {
    delete inHelper;
    {
        const std::lock_guard theLock(mLock);
        --mLive;
        ReplenishLocked();
    }
    mFreed.notify_all();
}

void HelperPool::Forget() {
    std::deque<std::unique_ptr<HelperProcess>> theWaiting;
    {
        const std::lock_guard theLock(mLock);
        theWaiting.swap(mWaiting);
        mLive -= int(theWaiting.size());
        mStarted.store(false, std::memory_order_release);
        mAbsentUntil = {};
    }
    mFreed.notify_all();
}

bool IsIdentity(const Matrix& inMatrix) {
    return inMatrix.a == 1 && inMatrix.b == 0 && inMatrix.c == 0 && inMatrix.d == 1 && inMatrix.tx == 0 &&
           inMatrix.ty == 0;
}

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

Status Start(Clock::time_point inDeadline) { return gPool.Start(inDeadline); }

Status Start() { return gPool.Start(Clock::now() + kStartTime); }

void ForgetStartForTesting() { gPool.Forget(); }

void HelperEnd::operator()(HelperProcess* inHelper) const {
    if (inHelper) gPool.End(inHelper);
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
    theRequest.memoryLimit = uint64_t(HelperMemory(inBytes.size(), inLimits.maxPixels));
    Helper theHelper;
    // A helper that ended while it waited (killed, say) is replaced once.
    for (int theTry = 0;; ++theTry) {
        if (const Status theStart = Start(inLimits.deadline); theStart != kOk) return theStart;
        if (const Status theTake = gPool.Take(inLimits.deadline, theHelper); theTake != kOk) return theTake;
        const Status theStart = theHelper->HasEnded() ? kHelperFailed : theHelper->AwaitStart(inLimits.deadline);
        if (theStart == kOk) break;
        if (theStart != kHelperFailed || theTry > 0) return theStart;
    }
    protocol::Reply theReply;
    std::vector<uint8_t> thePixels;
    // The pixels are bounded by the limit during the exchange, and checked against the size given after it.
    const Status theStatus =
        theHelper->Exchange(theRequest, inBytes, std::min<uint64_t>(uint64_t(inLimits.maxPixels), kMostPixels) * 4,
                            inLimits.deadline, theReply, thePixels);
    gPool.Replenish();
    if (theStatus != kOk) return theStatus;
    if (theReply.width == 0 || theReply.height == 0 || theReply.format > uint32_t(RawFormat::kGIF) ||
        (!thePixels.empty() && thePixels.size() != uint64_t(theReply.width) * theReply.height * 4))
        return kHelperFailed;
    mHelper = std::move(theHelper);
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
    // An opaque frame drawn through the identity at its own size is its pixels as decoded.
    const bool theAsDecoded = !inMatrix || (IsIdentity(*inMatrix) && inWidth == int64_t(mWidth) &&
                                            inHeight == int64_t(mHeight) && !mMayHaveAlpha && !mPixels.empty());
    if (theAsDecoded) {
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
    protocol::Reply theReply;
    std::vector<uint8_t> theLayer;
    const uint64_t theLayerBytes = uint64_t(theRowBytes) * uint64_t(inSurface.height);
    // The helper that read the picture draws it: the bytes are not sent again.
    const Status theStatus =
        mHelper ? mHelper->Exchange(theRequest, {}, theLayerBytes, mLimits.deadline, theReply, theLayer) : kHelperFailed;
    if (theStatus != kOk || theLayer.size() != theLayerBytes) {
        mHelper.reset();
        return theStatus != kOk ? theStatus : kHelperFailed;
    }
    // The helper drew onto transparency: that layer goes over the pixels.
    for (int32_t y = 0; y < inSurface.height; ++y) {
        uint8_t* theRow = RowOf(y);
        const uint8_t* theLayerRow = theLayer.data() + size_t(y) * size_t(theRowBytes);
        for (int32_t x = 0; x < inSurface.width; ++x) DrawOver(theRow + 4 * x, theLayerRow + 4 * x);
    }
    return kOk;
}

}  // namespace platform::gdiplus
