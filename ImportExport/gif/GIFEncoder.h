// EncodeGIF: an 8-bit indexed picture and its palette as the bytes of a GIF file: GIF87a, or GIF89a
// with a transparent colour; a global colour table, one image, optional four-pass interlacing, and
// the pixels either LZW-compressed or written as literal codes (clear codes keep the code size from
// growing, so no LZW compression takes place). Pure function; any thread.
#pragma once

#include "platform/gdi/GdiRecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class GIFInterlace { No, Yes };
enum class GIFCoding { Literal, LZW };

// inColors (1..256) entries of inPalette (blue, green, red, reserved) are used, padded with black to a
// power of two; pixels are palette indices, row y starting at inPixels + y * inStride. A negative
// inTransparent means no transparent colour. The encoded file, or nothing for a picture without pixels,
// a colour count out of range or memory that runs out.
std::vector<uint8_t> EncodeGIF(int32_t inWidth, int32_t inHeight, int32_t inColors,
                               const platform::gdi::RGBQUAD* inPalette, int32_t inTransparent,
                               GIFInterlace inInterlace, GIFCoding inCoding, ptrdiff_t inStride,
                               const uint8_t* inPixels);
