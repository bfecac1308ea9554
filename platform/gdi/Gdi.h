// The GDI stand-in: DIB sections, memory device contexts, palettes and copies between them.
//
// Objects live in the process-wide handle table and are reached only through their handles
// (GdiHandles.h); a stale handle or one of the wrong kind is refused with ERROR_INVALID_HANDLE.
// Every function is safe on any thread and throws nothing. A call that fails answers null, false or
// 0 and leaves the reason as the thread's last error (GetLastError of platform/kernel/Win32Error.h); a
// call that succeeds leaves the last error as it was, as GDI does.
//
// Pixels: a DIB section of 1, 4, 8, 16 (5-5-5), 24 or 32 bits per pixel, rows padded to 4 bytes,
// top-down or bottom-up; 32-bit pixels are bytes B, G, R, X in memory, so a top-down 32-bit DIB can
// be drawn on directly by a renderer that takes native-endian x8r8g8b8 rows. The pixels are zeroed
// memory, or a caller's file mapped shared (FileSection).
//
// Two threads may draw into different bitmaps at once; drawing into one bitmap from two threads at
// once is the callers' race, as in GDI.
#pragma once

#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/GdiRecords.h"

#include <cstdint>

namespace platform::gdi {

// The largest DIB section in bytes: the image size must fit the 32-bit biSizeImage.
constexpr uint64_t kMaxDibBytes = 0xFFFFFFFFu;

// The calling thread's last error: GetLastError() of platform/kernel/Win32Error.h.
int32_t LastError();

// --- Bitmaps ------------------------------------------------------------------------------------

// Where the pixels of a mapped DIB section live: a file open for reading and writing, and the offset
// (a multiple of 4) of the first pixel row in it. The file must already hold offset + image size
// bytes. The section maps the file itself: the caller may close the descriptor afterwards, and the
// pixels stay valid until the bitmap is deleted.
struct FileSection {
    int fd = -1;
    uint64_t offset = 0;
};

// A DIB section of the header's size and depth (compression BI_RGB, 1 plane), its colour table taken
// from inInfo.bmiColors for 8 bits or fewer. *outBits (when given) receives the first row in memory.
// Refused before anything is allocated: a width below 1, a height of 0 (or -2^31), another depth,
// compression or plane count (ERROR_INVALID_PARAMETER); a row beyond 2^31 - 1 bytes or an image beyond
// kMaxDibBytes (ERROR_NOT_ENOUGH_MEMORY).
HBITMAP CreateDIBSection(const BITMAPINFO& inInfo, void** outBits, const FileSection* inSection = nullptr);

// A bitmap that is not a DIB section (no bits reported by GetObject): 1 plane of 1 bit (black and
// white), 16, 24 or 32 bits per pixel; inBits (or null for zeros) holds rows padded to 2 bytes, top row
// first.
HBITMAP CreateBitmap(int32_t inWidth, int32_t inHeight, uint32_t inPlanes, uint32_t inBitsPerPixel,
                     const void* inBits);

// The bitmap's record: the byte count written (sizeof(BITMAP)), 0 on failure.
int32_t GetObject(HBITMAP inBitmap, BITMAP& outRecord);
// The DIB section's record: sizeof(DIBSECTION); for a bitmap that is not a DIB section only dsBm is
// filled and the answer is sizeof(BITMAP); 0 on failure.
int32_t GetObject(HBITMAP inBitmap, DIBSECTION& outRecord);

// --- Device contexts -----------------------------------------------------------------------------

// A memory device context (inDC may be null, for one compatible with the screen). It starts with a
// 1 x 1 black-and-white stock bitmap and the default palette selected, GM_COMPATIBLE, the identity
// transform and the stretch mode BLACKONWHITE.
HDC CreateCompatibleDC(HDC inDC);
// Deletes the context; what was selected into it is free to be deleted or selected elsewhere.
bool DeleteDC(HDC inDC);

// Selects a bitmap into a memory device context and answers the one selected before (null on
// failure). A bitmap other than the stock one may be selected into one context at a time.
HGDIOBJ SelectObject(HDC inDC, HGDIOBJ inObject);
// Deletes a bitmap or palette. Refused (false) while it is selected into a context; deleting the
// stock bitmap or the default palette succeeds and does nothing.
bool DeleteObject(HGDIOBJ inObject);
// OBJ_BITMAP, OBJ_MEMDC or OBJ_PAL; 0 for a handle that names nothing.
uint32_t GetObjectType(HGDIOBJ inObject);

// The colour table of the DIB section selected into the context (8 bits per pixel or fewer):
// entries [inStart, inStart + inCount) as far as the table reaches; the number of entries read or
// written, 0 when there is no such table.
uint32_t GetDIBColorTable(HDC inDC, uint32_t inStart, uint32_t inCount, RGBQUAD* outColors);
uint32_t SetDIBColorTable(HDC inDC, uint32_t inStart, uint32_t inCount, const RGBQUAD* inColors);

// The colour of the pixel at the logical point; CLR_INVALID outside the selected bitmap.
COLORREF GetPixel(HDC inDC, int32_t inX, int32_t inY);

// Nothing is queued here, so there is nothing to flush: always true.
bool GdiFlush();

// --- Transforms and modes ------------------------------------------------------------------------

// The previous mode, 0 on failure. Going back to GM_COMPATIBLE is refused while the world transform
// is not the identity.
int32_t SetGraphicsMode(HDC inDC, int32_t inMode);
int32_t GetGraphicsMode(HDC inDC);
// Refused unless the context is in GM_ADVANCED, and for a transform that cannot be inverted.
bool SetWorldTransform(HDC inDC, const XFORM& inTransform);
bool GetWorldTransform(HDC inDC, XFORM& outTransform);

// The stretch mode is recorded and answered; every mode copies by keeping the pixel nearest to each
// destination pixel's centre (GDI's STRETCH_DELETESCANS), so HALFTONE does not average here and
// BLACKONWHITE / WHITEONBLACK do not combine the pixels they drop.
int32_t SetStretchBltMode(HDC inDC, int32_t inMode);
int32_t GetStretchBltMode(HDC inDC);

// --- Copies --------------------------------------------------------------------------------------

// Copies the source rectangle onto the destination rectangle, both in logical coordinates of their
// contexts (a negative width or height mirrors). Each destination pixel whose centre lies in the
// destination rectangle (through the destination's world transform) takes the source pixel under
// the corresponding point; where that point lies outside the source bitmap, the destination pixel
// is left alone. A world transform on the source context may only scale and translate.
//
// Depths convert as GDI converts them: colours through the source's colour table, colours into a
// colour table by the nearest entry (least squared distance, the lower index on a tie), indices
// between two colour tables by the nearest entry of each source colour (identical tables keep the
// indices), 5-bit channels widened by repeating their top bits, the X byte of 32-bit pixels copied
// between 32-bit pixels and 0 otherwise.
// inRop is SRCCOPY or NOTSRCCOPY (every bit of the destination pixel inverted: the X byte of 32-bit
// pixels, the index of colour-table pixels). The source and destination may be the same bitmap.
bool StretchBlt(HDC inDest, int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight, HDC inSource,
                int32_t inSrcX, int32_t inSrcY, int32_t inSrcWidth, int32_t inSrcHeight, uint32_t inRop);
// StretchBlt with the source rectangle as large as the destination rectangle.
bool BitBlt(HDC inDest, int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight, HDC inSource,
            int32_t inSrcX, int32_t inSrcY, uint32_t inRop);

// --- Palettes ------------------------------------------------------------------------------------

// The halftone palette: 256 entries (the 20 static colours at both ends, a 6 x 6 x 6 colour cube and
// 20 grays between them).
HPALETTE CreateHalftonePalette(HDC inDC);
// Selects a palette into the context and answers the one selected before. A palette does not change
// how colours are matched into a DIB section, which always uses the DIB's colour table.
HPALETTE SelectPalette(HDC inDC, HPALETTE inPalette, bool inForceBackground);
// The number of entries of the selected palette; GDI_ERROR (0xFFFFFFFF) for an invalid context.
uint32_t RealizePalette(HDC inDC);
// Entries [inStart, inStart + inCount) as far as the palette reaches, the number copied; with a null
// outEntries the number of entries in the palette.
uint32_t GetPaletteEntries(HPALETTE inPalette, uint32_t inStart, uint32_t inCount, PALETTEENTRY* outEntries);

}  // namespace platform::gdi
