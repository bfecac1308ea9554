// What the server and the GDI+ helper program (platform/gdiplus/helper) say to each other through the
// helper's standard input and output. The helper speaks first: once it has left its privileges and
// started the library it says hello (platform/kernel/WorkerProcess.h) and waits. Then pictures one after
// another, each a job (platform/kernel/WorkerSide.h `ServeJobs`): a request and the picture's bytes, one
// reply and the pixels it asks for; after it, further requests for the same picture without bytes (kDraw
// through another matrix), each answered so; then kEnd, answered once the helper has let the picture go,
// after which it says on its control socket that the job ended. The pixels of a reply come in a sealed shared-memory
// file sent with it. Both run on the same machine, so the numbers travel in its own byte order. The server
// checks every number of a reply against its request and trusts none of them otherwise.
#pragma once

#include <cstdint>

namespace platform::gdiplus::protocol {

constexpr uint32_t kRequestMagic = 0x4D564752;  // "RGVM"
constexpr uint32_t kReplyMagic = 0x4D564741;    // "AGVM"

// The memory (address space, in bytes) a helper has until its first picture comes (the library's start),
// and the most it may ever have: each picture's cap (`memoryLimit`) lies under it.
constexpr uint64_t kStartMemory = uint64_t{768} << 20;
constexpr uint64_t kMostMemory = uint64_t{16} << 30;

// The pictures a helper serves before it ends (the server starts another).
constexpr int kMostPictures = 256;

enum class Command : uint32_t {
    // Read the picture, select the frame and answer its format, size and resolution, then its pixels as
    // decoded (straight alpha, width x height; none when they are more than maxPixels).
    kDecode = 2,
    // As kDecode, but the frame drawn through the matrix onto a transparent surface of surfaceWidth x
    // surfaceHeight with premultiplied alpha.
    kDraw = 3,
    // The picture's job is over: the helper lets it go, answers (no pixels) and waits for the next picture.
    kEnd = 4,
};

struct Request {
    uint32_t magic = kRequestMagic;
    Command command = Command::kDecode;
    uint32_t frame = 0;  // 0-based: a TIFF's page or a GIF's frame; above 0 fails for other formats
    int32_t surfaceWidth = 0, surfaceHeight = 0;  // kDraw
    int32_t drawWidth = 0, drawHeight = 0;        // kDraw: the rectangle (0, 0, drawWidth, drawHeight)
    float matrix[6] = {1, 0, 0, 1, 0, 0};         // kDraw
    uint64_t maxPixels = 0;    // the most pixels the frame (and a surface) may have
    uint64_t memoryLimit = 0;  // the helper's address space for the picture (its first request only)
    uint64_t byteCount = 0;    // the picture's bytes that follow: the first request's only
};

struct Reply {
    uint32_t magic = kReplyMagic;
    int32_t status = 0;
    uint32_t format = 0;  // RawFormat
    uint32_t hasAlpha = 0;
    uint32_t width = 0, height = 0;
    float horizontalResolution = 0, verticalResolution = 0;
    uint64_t pixelBytes = 0;  // the pixels in the file sent with the reply: 0, or 4 x the pixels asked for
};

}  // namespace platform::gdiplus::protocol
