// The records and constants of the GDI stand-in, under the names and with the values GDI gives them,
// so that code written against GDI reads the same here.
//
// BITMAPINFOHEADER and RGBQUAD keep their byte layout (picture files and metafiles carry them);
// BITMAP and DIBSECTION hold a native pointer and 64-bit offset and are used only in memory.
#pragma once

#include <cstdint>

namespace platform::gdi {

// A colour table entry: blue, green, red, reserved (0).
struct RGBQUAD {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4);

// The 40-byte header of a device-independent bitmap. A negative height makes the rows run top-down
// (row 0 first in memory); a positive one bottom-up.
struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The header and room for a full colour table (entries beyond biClrUsed, or 2^biBitCount when that
// is 0, are not read).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

// What GetObject reports of any bitmap.
struct BITMAP {
    int32_t bmType = 0;
    int32_t bmWidth = 0;
    int32_t bmHeight = 0;      // always positive
    int32_t bmWidthBytes = 0;  // bytes from one row to the next: a multiple of 4
    uint16_t bmPlanes = 1;
    uint16_t bmBitsPixel = 0;
    void* bmBits = nullptr;    // the first row in memory; null for a bitmap that is not a DIB section
};

// What GetObject reports of a DIB section.
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;  // as created, with biSizeImage filled in
    uint32_t dsBitfields[3] = {0, 0, 0};  // red, green, blue masks of 16- and 32-bit pixels
    int32_t dshSection = -1;  // the descriptor the pixels were mapped from (it may be closed since), -1 for memory
    uint64_t dsOffset = 0;    // the pixels' offset in that file
};

struct PALETTEENTRY {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};

// A rectangle: left and top inside, right and bottom outside.
struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A world transform: x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy.
struct XFORM {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

// 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) {
    return COLORREF(inRed) | COLORREF(inGreen) << 8 | COLORREF(inBlue) << 16;
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr uint32_t GDI_ERROR = 0xFFFFFFFF;

// Object types (GetObjectType).
constexpr uint32_t OBJ_PAL = 5;
constexpr uint32_t OBJ_BITMAP = 7;
constexpr uint32_t OBJ_MEMDC = 10;

// Compression of a DIB.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// Raster operations.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t NOTSRCCOPY = 0x00330008;

// Stretch modes.
constexpr int32_t BLACKONWHITE = 1;
constexpr int32_t WHITEONBLACK = 2;
constexpr int32_t COLORONCOLOR = 3;
constexpr int32_t HALFTONE = 4;
constexpr int32_t STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int32_t STRETCH_ORSCANS = WHITEONBLACK;
constexpr int32_t STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int32_t STRETCH_HALFTONE = HALFTONE;

// Graphics modes.
constexpr int32_t GM_COMPATIBLE = 1;
constexpr int32_t GM_ADVANCED = 2;

}  // namespace platform::gdi
