// The picture services of the GDI+ module, over Debian's libgdiplus (its flat interface): a picture read
// from bytes, its format, page or frame, size and resolution, its pixels, and drawing it into 32-bit
// pixels through a matrix with high-quality interpolation.
//
// The library is not hardened, so it never runs in this process: pictures are handed to a helper program
// of ours, mvgdiplus (platform/gdiplus/helper, a worker as platform/kernel/WorkerProcess.h says), which
// loads the library (the file "libgdiplus.so.0", or the one the environment variable MORVELLAN_GDIPLUS
// names) and answers through a socket, the pixels in sealed shared memory. Helpers are started ahead of
// need and wait, their library started, for the next pictures, so a picture costs one exchange with a
// helper already running; a helper holds one picture at a time and serves pictures one after another,
// given the next only when every exchange of its last went cleanly (one the library refused or failed,
// or that passed its deadline, ends it: bytes that may have damaged the library's state meet no other
// picture). At most kMostHelpers run at once; a picture waits for one within its deadline. The helper
// runs within the call's deadline and a cap on its memory for the picture; a crash, a hang or an overrun
// there is the call's error (kHelperFailed, kTimedOut). Any thread may call; a Picture belongs to one
// thread at a time. No call throws.
#pragma once

#include "platform/kernel/WorkerProcess.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform::gdiplus {

// The library's status codes (0 fine), and the helper's: kNotStarted when the library (or the helper)
// could not be loaded or started, kTimedOut when the deadline passed, kHelperFailed when the helper ended
// without a sound answer.
using Status = int32_t;
constexpr Status kOk = 0;
constexpr Status kInvalidParameter = 2;
constexpr Status kOutOfMemory = 3;
constexpr Status kNotStarted = 100;
constexpr Status kTimedOut = 101;
constexpr Status kHelperFailed = 102;

// The most helpers running at once, those waiting for the next pictures included, and how many wait:
// two, so that pictures coming faster than a helper starts find one ready.
constexpr int kMostHelpers = 8;
constexpr int kWaitingHelpers = 2;

// kOk when the library starts in the helper; kNotStarted when it does not (asked again at most every few
// seconds); kTimedOut when the deadline passed first. While one caller waits for the start, the others
// wait for its outcome within their own deadlines; the start goes on for the callers after (bounded by a
// time of its own).
Status Start(std::chrono::steady_clock::time_point inDeadline);
// The same with the longest time a start may take as the deadline.
Status Start();
// Ends the waiting helper and forgets how the start went, so that the next start reads the environment
// again (tests name other library files). Not while a caller waits for the start.
void ForgetStartForTesting();

// Lets a picture's helper go: when the picture went cleanly and its deadline has not passed, it is told
// the picture is over and waits for the next one; otherwise it is ended. Its place is freed either way.
struct HelperEnd {
    bool clean = false;  // every exchange of the picture went cleanly
    std::chrono::steady_clock::time_point deadline;  // the picture's
    void operator()(kernel::WorkerProcess* inHelper) const;
};

enum class RawFormat { kOther, kTIFF, kGIF };
// TIFF pages, GIF frames.
enum class FrameDimension { kPage, kTime };

// 32-bit pixels in memory order blue, green, red, alpha (straight): `pixels` is the top row and
// `rowBytes` the step from one row to the next below it (negative for rows stored bottom-up).
struct Surface {
    uint8_t* pixels = nullptr;
    ptrdiff_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The matrix of a draw: (x, y) maps to (a x + c y + tx, b x + d y + ty).
struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// What bounds a helper's run: when it is ended, and the most pixels a picture or surface may have (the
// helper's memory cap follows from it and the bytes' size).
struct Limits {
    std::chrono::steady_clock::time_point deadline;
    int64_t maxPixels = 0;
};

class Picture {
public:
    // Reads the bytes in a helper, which keeps the picture until it is cleared or replaced, and
    // selects the 0-based page of a TIFF or frame of a GIF (above 0 fails for other formats); replaces
    // what the picture held.
    Status Load(std::span<const uint8_t> inBytes, uint32_t inFrame, const Limits& inLimits);
    bool IsLoaded() const { return mLoaded; }
    void Clear();

    // Of the selected frame.
    RawFormat Format() const { return mFormat; }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    float HorizontalResolution() const { return mHorizontalResolution; }
    float VerticalResolution() const { return mVerticalResolution; }
    // Whether its pixels may be other than opaque.
    bool MayHaveAlpha() const { return mMayHaveAlpha; }

    // Without a matrix: writes the frame's pixels as decoded into the surface's top-left Width() x Height()
    // (the surface must hold them; a metafile has none). With one: draws the frame as (0, 0, inWidth, inHeight) through the
    // matrix with high-quality interpolation over what the pixels held.
    Status DrawInto(const Surface& inSurface, const Matrix* inMatrix, int32_t inWidth, int32_t inHeight);

    // The process id of the helper holding the picture; 0 when none does.
    int HelperIdForTesting() const;

private:
    uint32_t mFrame = 0;
    Limits mLimits;
    bool mLoaded = false;
    RawFormat mFormat = RawFormat::kOther;
    uint32_t mWidth = 0, mHeight = 0;
    float mHorizontalResolution = 0, mVerticalResolution = 0;
    bool mMayHaveAlpha = false;
    kernel::WorkerPayload mPixels;  // as decoded, B, G, R, A straight, once read: where the helper sent them
    std::unique_ptr<kernel::WorkerProcess, HelperEnd> mHelper;  // the helper holding the picture
};

}  // namespace platform::gdiplus
