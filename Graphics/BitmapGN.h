// The platform bitmap under a Bitmap: the pixels in a form the platform draws on, with a device
// context for drawing, locked access to the pixel memory, channel masks and copies from other device
// contexts. BitmapWN keeps the pixels in a DIB section, BitmapQT in a QuickTime graphics world (itself
// over a DIB section here, so GDI draws on both alike).
//
// A platform bitmap is used by one thread at a time; it owns what it creates (see each back end).
#pragma once

#include "Graphics/DrawingSettings.h"
#include "Graphics/LockedPixels.h"
#include "Graphics/PixelFormats.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/GdiRecords.h"
#include "platform/quicktime/QTTypes.h"

#include <cstddef>
#include <cstdint>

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
    // The QuickTime graphics world over the pixels; null without pixels or without QuickTime.
    virtual qt::GWorld GetGWorld() = 0;
    virtual uint32_t GetPixelFormat() = 0;
    // Bracket QuickTime drawing into the pixels: the world becomes the thread's current one.
    virtual void BeginDraw() {}
    virtual void EndDraw() {}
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
    // Whether the pixels hold a picture yet (a QuickTime back end copies the first picture plainly).
    virtual void SetQTFlags(int32_t) {}

    DrawingSettings mSettings;
};
