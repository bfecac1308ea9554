#include "platform/gdiplus/GdiPlus.h"

#include "platform/gdiplus/GdiPlusProtocol.h"
#include "platform/kernel/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::gdiplus {

namespace {

namespace protocol = platform::gdiplus::protocol;
using Clock = std::chrono::steady_clock;
using Helper = std::unique_ptr<kernel::WorkerProcess, HelperEnd>;
constexpr const char* kLibraryVariable = "MORVELLAN_GDIPLUS";
constexpr const char* kHelperAllocator = "GLIBC_TUNABLES=glibc.malloc.tcache_count=0";

// The helper's memory: the library and what it loads, twice the picture's bytes, and for each pixel
// allowed its decoded frame, a drawing surface and the library's working copies.
constexpr int64_t kHelperBaseMemory = int64_t(protocol::kStartMemory);
constexpr int64_t kHelperBytesPerPixel = 16;
constexpr int64_t kHelperMostMemory = int64_t(protocol::kMostMemory);
// More pixels than a helper could ever return.
constexpr uint64_t kMostPixels = uint64_t{1} << 40;
// How long the start of the library may take.
constexpr auto kStartTime = std::chrono::seconds(20);
// The longest a helper may take to let a picture go.
constexpr auto kPictureEndTime = std::chrono::seconds(2);

int64_t HelperMemory(size_t inBytes, int64_t inMaxPixels) {
    const int64_t thePixels = std::clamp<int64_t>(inMaxPixels, 0, kHelperMostMemory / kHelperBytesPerPixel);
    return std::min(kHelperBaseMemory + 2 * int64_t(inBytes) + kHelperBytesPerPixel * thePixels, kHelperMostMemory);
}

// The helpers of the process: two started ahead for the next pictures, at most kMostHelpers at once, each
// serving pictures one after another. A helper's environment holds the library's file (read when it
// starts) and the allocator's setting: no per-thread cache, whose small blocks go back out unzeroed, so that
// nothing of one picture reaches the next through the library's unwritten memory.
kernel::WorkerPool gPool({"mvgdiplus", "",
                          [] {
                              std::vector<std::string> theEnvironment{kHelperAllocator};
                              if (const char* theFile = std::getenv(kLibraryVariable))
                                  theEnvironment.push_back(std::string(kLibraryVariable) + "=" + theFile);
                              return theEnvironment;
                          },
                          kMostHelpers, kWaitingHelpers, true});

Status StatusOf(kernel::WorkerProcess::Result inResult) {
    switch (inResult) {
        case kernel::WorkerProcess::Result::kOk: return kOk;
        case kernel::WorkerProcess::Result::kTimedOut: return kTimedOut;
        case kernel::WorkerProcess::Result::kOutOfMemory: return kOutOfMemory;
        case kernel::WorkerProcess::Result::kNotStarted: return kNotStarted;
        default: return kHelperFailed;
    }
}

// One request (with the picture's bytes, on the first) and its reply with at most inMostPixelBytes of
// pixels, within the deadline; the reply's own status when the exchange went through.
Status Exchange(kernel::WorkerProcess& inHelper, const protocol::Request& inRequest, std::span<const uint8_t> inBytes,
                uint64_t inMostPixelBytes, Clock::time_point inDeadline, protocol::Reply& outReply,
                kernel::WorkerPayload& outPixels) {
    const std::span theHeader(reinterpret_cast<const uint8_t*>(&inRequest), sizeof inRequest);
    const std::span theReply(reinterpret_cast<uint8_t*>(&outReply), sizeof outReply);
    // Nothing the helper says is trusted: the pixels are what was asked for, or none.
    const auto thePixelBytes = [](std::span<const uint8_t> inReply) -> int64_t {
        protocol::Reply theReply;
        std::memcpy(&theReply, inReply.data(), sizeof theReply);
        if (theReply.magic != protocol::kReplyMagic || theReply.pixelBytes > uint64_t(INT64_MAX) ||
            (theReply.pixelBytes != 0 && theReply.status != kOk))
            return -1;
        return int64_t(theReply.pixelBytes);
    };
    const kernel::WorkerProcess::Result theResult =
        inHelper.Exchange(theHeader, inBytes, -1, theReply, thePixelBytes, inMostPixelBytes, inDeadline, outPixels);
    return theResult == kernel::WorkerProcess::Result::kOk ? outReply.status : StatusOf(theResult);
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

Status Start(Clock::time_point inDeadline) { return StatusOf(gPool.Start(inDeadline)); }

Status Start() { return Start(Clock::now() + kStartTime); }

void ForgetStartForTesting() { gPool.Forget(); }

void HelperEnd::operator()(kernel::WorkerProcess* inHelper) const {
    std::unique_ptr<kernel::WorkerProcess> theHelper(inHelper);
    if (!theHelper) return;
    const Clock::time_point theEndBy = std::min(deadline, Clock::now() + kPictureEndTime);
    bool theEnded = false;
    if (clean && Clock::now() < theEndBy) {
        protocol::Request theEnd;
        theEnd.command = protocol::Command::kEnd;
        protocol::Reply theReply;
        kernel::WorkerPayload theNone;
        theEnded = Exchange(*theHelper, theEnd, {}, 0, theEndBy, theReply, theNone) == kOk;
    }
    gPool.Finish(std::move(theHelper), theEnded, theEndBy);
}

int Picture::HelperIdForTesting() const { return mHelper ? int(mHelper->Id()) : 0; }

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
    std::unique_ptr<kernel::WorkerProcess> theTaken;
    if (const Status theTake = StatusOf(gPool.TakeStarted(inLimits.deadline, theTaken)); theTake != kOk) return theTake;
    Helper theHelper(theTaken.release());
    protocol::Reply theReply;
    kernel::WorkerPayload thePixels;
    // The pixels are bounded by the limit during the exchange, and checked against the size given after it.
    const Status theStatus =
        Exchange(*theHelper, theRequest, inBytes, std::min<uint64_t>(uint64_t(inLimits.maxPixels), kMostPixels) * 4,
                 inLimits.deadline, theReply, thePixels);
    gPool.Replenish();
    if (theStatus != kOk) return theStatus;
    if (theReply.width == 0 || theReply.height == 0 || theReply.format > uint32_t(RawFormat::kGIF) ||
        (thePixels.size() != 0 && thePixels.size() != uint64_t(theReply.width) * theReply.height * 4))
        return kHelperFailed;
    theHelper.get_deleter() = {true, inLimits.deadline};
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
                                            inHeight == int64_t(mHeight) && !mMayHaveAlpha && mPixels.size() != 0);
    if (theAsDecoded) {
        if (mPixels.size() == 0) return kOutOfMemory;  // more pixels than the limit
        if (int64_t(mWidth) > inSurface.width || int64_t(mHeight) > inSurface.height) return kInvalidParameter;
        for (uint32_t y = 0; y < mHeight; ++y)
            std::memcpy(RowOf(int32_t(y)), mPixels.Bytes().data() + size_t(y) * mWidth * 4, size_t(mWidth) * 4);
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
    kernel::WorkerPayload theLayer;
    const uint64_t theLayerBytes = uint64_t(theRowBytes) * uint64_t(inSurface.height);
    // The helper that read the picture draws it: the bytes are not sent again.
    const Status theStatus =
        mHelper ? Exchange(*mHelper, theRequest, {}, theLayerBytes, mLimits.deadline, theReply, theLayer) : kHelperFailed;
    if (theStatus != kOk || theLayer.size() != theLayerBytes) {
        mHelper.get_deleter().clean = false;
        mHelper.reset();
        return theStatus != kOk ? theStatus : kHelperFailed;
    }
    // The helper drew onto transparency: that layer goes over the pixels.
    for (int32_t y = 0; y < inSurface.height; ++y) {
        uint8_t* theRow = RowOf(y);
        const uint8_t* theLayerRow = theLayer.Bytes().data() + size_t(y) * size_t(theRowBytes);
        for (int32_t x = 0; x < inSurface.width; ++x) DrawOver(theRow + 4 * x, theLayerRow + 4 * x);
    }
    return kOk;
}

}  // namespace platform::gdiplus
