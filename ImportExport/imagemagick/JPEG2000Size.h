// The size a JPEG 2000 picture (a JP2 or JPX box file, or a bare codestream) states in its codestream's
// image and tile size segment, read before any decoder sees the picture. The decoder keeps four bytes
// for every sample of every component, so what a picture costs is its samples, not its pixels.
#pragma once

#include <cstdint>
#include <span>

struct JPEG2000Size {
    int64_t width = 0, height = 0;  // of the reference grid's image area
    int32_t components = 0;
    int32_t deepest = 0;  // bits per sample of the deepest component
    int64_t samples = 0;  // of all components, each at its own subsampling
};

enum class JPEG2000Header {
    kNone,     // not JPEG 2000
    kRead,     // outSize holds the stated size
    kDamaged,  // JPEG 2000 whose codestream header is missing, cut short or impossible
};

JPEG2000Header ReadJPEG2000Size(std::span<const uint8_t> inBytes, JPEG2000Size& outSize);
