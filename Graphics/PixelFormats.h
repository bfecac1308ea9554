// The depth and pixel-format codes of platform bitmaps, and the channel indices of their masks.
#pragma once

#include <cstdint>

// Depth code of an 8-bit grayscale picture: 8 bits per pixel with a 256-level gray table.
constexpr int32_t kGrayDepth = 40;

// Pixel-format codes (GetPixelFormat): the classic depths 1, 2, 4 and 8 are the number itself.
constexpr uint32_t kPixelFormatL555 = 0x4C353535;     // 'L555': 16-bit 5-5-5 pixels
constexpr uint32_t kPixelFormatBGRA = 0x42475241;     // 'BGRA': 32-bit pixels, bytes B, G, R, A
constexpr uint32_t kPixelFormatUnknown = 0x78787878;  // 'xxxx'

// Channel indices of masks and shifts.
enum ChannelIndex : int { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };
