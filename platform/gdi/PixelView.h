// A view of a bitmap's pixel rows in logical order (row 0 at the top), whichever way they lie in
// memory. Borrowed: valid while the bitmap that lent it lives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::gdi {

struct PixelView {
    uint8_t* top = nullptr;  // row 0
    ptrdiff_t step = 0;      // bytes from row y to row y + 1: negative for a bottom-up DIB
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bitCount = 0;

    uint8_t* Row(int32_t inY) const { return top + inY * step; }
};

}  // namespace platform::gdi
