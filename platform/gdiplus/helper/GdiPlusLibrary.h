// Debian's libgdiplus (its flat interface) in the helper program's own process, loaded with dlopen: a
// picture read from bytes, its format, pages and frames, size and resolution, its pixels as decoded, and
// drawing it into 32-bit pixels through a matrix with high-quality interpolation. Only the helper program
// (mvgdiplus) links this: the library is not hardened, and the server never runs it in its own process.
//
// The library's file is "libgdiplus.so.0", or the name in the environment variable MORVELLAN_GDIPLUS.
#pragma once

#include "platform/gdiplus/GdiPlus.h"

#include <cstdint>
#include <span>

namespace platform::gdiplus {

// Loads and starts the library; true when it runs.
bool StartLibrary();

class LibraryImage {
public:
    LibraryImage() = default;
    ~LibraryImage();
    LibraryImage(const LibraryImage&) = delete;
    LibraryImage& operator=(const LibraryImage&) = delete;

    // Reads the picture from the bytes, which must outlive the image.
    Status Load(std::span<const uint8_t> inBytes);
    RawFormat Format() const;
    Status SelectFrame(FrameDimension inDimension, uint32_t inIndex);
    // Of the selected frame.
    uint32_t Width() const;
    uint32_t Height() const;
    float HorizontalResolution() const;
    float VerticalResolution() const;
    // Whether it is a bitmap (not a metafile).
    bool IsBitmap() const;
    // Whether its pixels may be other than opaque (an alpha channel or a palette).
    bool MayHaveAlpha() const;

    // The selected frame's pixels as decoded: B, G, R, A with straight alpha, Width() x Height() rows of
    // 4 x Width() bytes.
    Status ReadPixels(uint8_t* outPixels) const;
    // Draws the selected frame as (0, 0, inDrawWidth, inDrawHeight), through the matrix with high-quality
    // interpolation, over top-down 32-bit pixels with premultiplied alpha.
    Status DrawInto(uint8_t* ioPixels, int32_t inWidth, int32_t inHeight, const Matrix& inMatrix,
                    int32_t inDrawWidth, int32_t inDrawHeight) const;

private:
    void* mImage = nullptr;
};

}  // namespace platform::gdiplus
