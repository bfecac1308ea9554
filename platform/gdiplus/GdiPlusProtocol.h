// What the server and the GDI+ helper program (platform/gdiplus/helper) say to each other through the
// helper's standard input and output: one request, its bytes, one reply, then the pixels a draw asks for.
// Both run on the same machine, so the numbers travel in its own byte order. The server checks every
// number of a reply against its request and trusts none of them otherwise.
#pragma once

#include <cstdint>

namespace platform::gdiplus::protocol {

constexpr uint32_t kRequestMagic = 0x4D564752;  // "RGVM"
constexpr uint32_t kReplyMagic = 0x4D564741;    // "AGVM"

enum class Command : uint32_t {
    kStart = 1,   // load and start the library; nothing is read
    // Read the picture, select the frame and answer its format, size and resolution, then its pixels as
    // decoded (straight alpha, width x height; none when they are more than maxPixels).
    kDecode = 2,
    // As kDecode, but the frame drawn through the matrix onto a transparent surface of surfaceWidth x
    // surfaceHeight with premultiplied alpha.
    kDraw = 3,
};

struct Request {
    uint32_t magic = kRequestMagic;
    Command command = Command::kStart;
    uint32_t frame = 0;  // 0-based: a TIFF's page or a GIF's frame; above 0 fails for other formats
    int32_t surfaceWidth = 0, surfaceHeight = 0;  // kDraw
    int32_t drawWidth = 0, drawHeight = 0;        // kDraw: the rectangle (0, 0, drawWidth, drawHeight)
    float matrix[6] = {1, 0, 0, 1, 0, 0};         // kDraw
    uint64_t maxPixels = 0;  // the most pixels the frame (and a surface) may have
    uint64_t byteCount = 0;  // the picture's bytes that follow
};

struct Reply {
    uint32_t magic = kReplyMagic;
    int32_t status = 0;
    uint32_t format = 0;  // RawFormat
    uint32_t hasAlpha = 0;
    uint32_t width = 0, height = 0;
    float horizontalResolution = 0, verticalResolution = 0;
    uint64_t pixelBytes = 0;  // the pixels that follow: 0, or 4 x the pixels asked for
};

}  // namespace platform::gdiplus::protocol
