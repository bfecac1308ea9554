// The platform bitmap under a Bitmap: the pixels in a form the platform draws on, with a device
// context for drawing, locked access to the pixel memory, channel masks and copies from other device
// contexts. BitmapWN (a DIB section) is the only back end here; the QuickTime graphics world is absent.
//
// A platform bitmap is used by one thread at a time; it owns what it creates (see each back end).
#pragma once

#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/GdiRecords.h"

#include <cstddef>
#include <cstdint>

// Depth code of an 8-bit grayscale picture: 8 bits per pixel with a 256-level gray table.
constexpr int32_t kGrayDepth = 40;

// Pixel-format codes (GetPixelFormat): the classic depths 1, 2, 4 and 8 are the number itself.
constexpr uint32_t kPixelFormatL555 = 0x4C353535;     // 'L555': 16-bit 5-5-5 pixels
constexpr uint32_t kPixelFormatBGRA = 0x42475241;     // 'BGRA': 32-bit pixels, bytes B, G, R, A
constexpr uint32_t kPixelFormatUnknown = 0x78787878;  // 'xxxx'

// Channel indices of masks and shifts.
enum ChannelIndex : int { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };

// What a lock gives: valid until the matching Unlock.
struct LockedPixels {
    uint8_t* base = nullptr;  // the top row
    ptrdiff_t rowBytes = 0;   // from one row to the next below it; negative for rows stored bottom-up
    int32_t width = 0;        // pixels per row
    int32_t rows = 0;
    uint32_t pixelType = 0;   // the depth code, or a pixel-format code for a wrapped bitmap
    int32_t pixelSize = 0;    // bits per pixel
};

// The drawing settings a QuickTime back end applies when it draws pictures; kept, and cleared by
// Free, but not used by the DIB back end.
struct DrawingSettings {
    uint32_t dither = 0;  // graphics-world updates dither; picture drawing adds 64 to the mode
    uint16_t mode = 0;    // 0 plain copy; 256 straight alpha and the other alpha and blend modes
    uint16_t opRed = 0, opGreen = 0, opBlue = 0;  // the operation colour of the blend modes
};

class BitmapGN {
public:
    using HBITMAP = platform::gdi::HBITMAP;
    using HDC = platform::gdi::HDC;
    using RECT = platform::gdi::RECT;
    using RGBQUAD = platform::gdi::RGBQUAD;
    using XFORM = platform::gdi::XFORM;

    BitmapGN() = default;
    virtual ~BitmapGN() = default;
    BitmapGN(const BitmapGN&) = delete;
    BitmapGN& operator=(const BitmapGN&) = delete;

    // The depth (bits per pixel), width and height of the pixels; answers the height, 0 without pixels.
    virtual int32_t GetInfo(int32_t& outDepth, int32_t& outWidth, int32_t& outHeight) = 0;
    // Windows error codes, 0 for success.
    virtual int32_t Create(int32_t inDepth, int32_t inWidth, int32_t inHeight) = 0;
    virtual int32_t Resize(int32_t inDepth, int32_t inWidth, int32_t inHeight) = 0;
    // Clears the drawing settings; the back ends free the pixels first.
    virtual int32_t Free();
    virtual HDC GetHDC() const = 0;
    virtual HBITMAP GetHBITMAP() const = 0;
    virtual uint32_t GetPixelFormat() = 0;
    // Red, green, blue and alpha; true for 16-, 24- and 32-bit pixels.
    virtual bool GetMasks(int32_t outShifts[4], uint32_t outMasks[4]) = 0;
    // False when there is no pixel memory to give.
    virtual bool Lock(LockedPixels& outPixels) = 0;
    virtual void Unlock() = 0;
    virtual int32_t BlitFrom(HDC inSource, const RECT& inSourceRect, const RECT& inDestRect) = 0;
    virtual int32_t BlitFromTransformed(HDC inSource, const RECT& inRect, const XFORM& inTransform) = 0;
    // Wrapping handles made elsewhere: the base reports the assertion "FALSE" and does nothing.
    virtual void AttachDC(HDC inDC);
    virtual void AttachHBITMAP(HBITMAP inBitmap);
    virtual void SetColorTable(const RGBQUAD* inEntries, int32_t inCount) = 0;

    DrawingSettings mSettings;
};
