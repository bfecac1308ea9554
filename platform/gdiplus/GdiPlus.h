// The picture services of the GDI+ module, over Debian's libgdiplus (its flat interface), which is loaded
// with dlopen at first need: a picture read from bytes, its format, pages and frames, size and
// resolution, and drawing it into 32-bit pixels through a matrix with high-quality interpolation.
//
// The library's file is "libgdiplus.so.0", or the name in the environment variable MORVELLAN_GDIPLUS.
// Start loads it and starts it once per process and never shuts it down; a failed start is tried again
// at the next call. Any thread may call; a Picture belongs to one thread at a time. No call throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform::gdiplus {

// The library's status codes (0 fine); kNotStarted when the library could not be loaded or started.
using Status = int32_t;
constexpr Status kOk = 0;
constexpr Status kInvalidParameter = 2;
constexpr Status kOutOfMemory = 3;
constexpr Status kNotStarted = 100;

// Loads and starts the library on the first call that finds it; true while it runs.
bool Start();
// Loads the named library file and starts it apart from the process's own (a test of a given file);
// true when it starts. The library stays loaded.
bool CanStart(const char* inFile);

enum class RawFormat { kOther, kTIFF, kGIF };
// TIFF pages, GIF frames.
enum class FrameDimension { kPage, kTime };

// 32-bit pixels in memory order blue, green, red, alpha: `pixels` is the top row and `rowBytes` the step
// from one row to the next below it (negative for rows stored bottom-up).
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

class Picture {
public:
    Picture() = default;
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Decodes the bytes (every page and frame; nothing of them is kept); replaces what the picture held.
    Status Load(std::span<const uint8_t> inBytes);
    bool IsLoaded() const { return mImage != nullptr; }
    void Clear();

    RawFormat Format() const;
    Status FrameCount(FrameDimension inDimension, uint32_t& outCount) const;
    Status SelectFrame(FrameDimension inDimension, uint32_t inIndex);
    // Of the selected frame.
    uint32_t Width() const;
    uint32_t Height() const;
    float HorizontalResolution() const;
    float VerticalResolution() const;

    // Draws the selected frame into the surface's pixels as (0, 0, inWidth, inHeight), through the matrix
    // with high-quality interpolation when one is given, over what the pixels held.
    Status DrawInto(const Surface& inSurface, const Matrix* inMatrix, int32_t inWidth, int32_t inHeight) const;

private:
    void* mImage = nullptr;  // the library's image
};

}  // namespace platform::gdiplus
