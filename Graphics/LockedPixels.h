// The pixel memory a platform bitmap gives while it is locked.
#pragma once

#include <cstddef>
#include <cstdint>

// What a lock gives: valid until the matching Unlock.
struct LockedPixels {
    uint8_t* base = nullptr;  // the top row
    ptrdiff_t rowBytes = 0;   // from one row to the next below it; negative for rows stored bottom-up
    int32_t width = 0;        // pixels per row
    int32_t rows = 0;
    uint32_t pixelType = 0;   // the depth code, or a pixel-format code for a wrapped bitmap
    int32_t pixelSize = 0;    // bits per pixel
};
