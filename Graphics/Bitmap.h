// The pixel store of every canvas and every decoded picture: a rectangle of pixels, normally 32 bits
// each (red, green, blue and alpha), held by a platform bitmap (a DIB section here).
//
// A Bitmap is a ScanFilter: as a sink it writes the 8-bit rows a decoder chain puts into it, turned by
// its rotation; as a source (drawdownstream) it pushes its pixels as rows into a writer chain. The
// size and depth are recorded first and the pixels made to match only by Focus, which every pixel
// operation calls, so an owner may record a size long before any memory is taken.
//
// Used by one thread at a time (the canvas call's); it owns its platform bitmap and holds one
// QuickTime reference while it lives. OpenGL draws into the pixels through the context GetGLContext gives.
#pragma once

#include "Graphics/BitmapGN.h"
#include "Utilities/Rows/ScanFilter.h"
#include "Utilities/Params/ColorRec.h"
#include "Utilities/Geometry/IntRect.h"

#include <cstdint>
#include <memory>

class AffineMatrix;
class BitmapWN;

// The byte order of 32-bit pixels while an outside library works on them.
enum class ChannelOrder : int32_t {
    Native = 0,  // as the masks say (bytes B, G, R, A in a DIB)
    RGBA = 1,    // bytes red, green, blue, alpha
    ARGB = 2,    // bytes alpha, red, green, blue
};

enum class AllowQuickTime { No, Yes };

class Bitmap : public ScanFilter {
public:
    using HBITMAP = platform::gdi::HBITMAP;
    using HDC = platform::gdi::HDC;
    using RGBQUAD = platform::gdi::RGBQUAD;
    using XFORM = platform::gdi::XFORM;

    explicit Bitmap(AllowQuickTime inAllowQT = AllowQuickTime::Yes);
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Frees the pixels; the recorded size becomes 0 x 0 and the depth 32. The platform's result.
    int32_t Free();

    // Records a size (through ComputeSize) and depth (kept when negative) and focuses, unless pixels
    // exist already, which keep their size. Windows error codes; -50 when still no pixels exist.
    int32_t SetSize(int32_t inWidth, int32_t inHeight, int32_t inDepth, const AffineMatrix* inMatrix);
    // The size for a source of inWidth x inHeight (mapped through the matrix when given): a recorded
    // width and height win; one recorded side keeps the source's aspect ratio; each side at least 1.
    IntSize ComputeSize(int32_t inWidth, int32_t inHeight, const AffineMatrix* inMatrix) const;
    // Makes the pixels match the recorded size and depth (painting new areas); 0 or a Windows error.
    int32_t Focus();
    // Focus, then paints the whole picture as a new area; Focus's error.
    int32_t Clear();

    IntRect GetBounds();  // (0, 0, width, height) of the current pixels
    uint64_t GetByteSize();  // bytes of the current pixels at their depth, 0 without pixels
    void SetBackground(const ColorRec& inColor) { mBackground = inColor; }
    // 0, 90, 180 or 270: the turn given to rows that PutRowClr8 writes; other values write nothing.
    void SetRotation(int32_t inRotation) { mRotation = inRotation; }

    // The calling thread's OpenGL context (OpenGL loaded then), to be made current over the pixels; null
    // without pixels, or when OpenGL is missing or makes none. The thread owns it.
    void* GetGLContext();

    HDC GetHDC() const;
    HBITMAP GetHBITMAP() const;
    // The QuickTime graphics world over the pixels (QuickTime draws pictures and movies into it); null
    // without pixels or QuickTime. Valid until the pixels change.
    qt::GWorld GetGWorld();
    // Whether the pixels hold a picture yet, for a QuickTime back end (the first picture is copied plainly).
    void SetQTFlags(int32_t inFlags);
    // True when the pixels live in a QuickTime graphics world.
    bool UsesQuickTime() const { return mUseQT; }
    // Locked access to the pixels (see LockedPixels); each successful Lock needs one Unlock.
    bool Lock(LockedPixels& outPixels);
    void Unlock();
    void SetColorTable(const RGBQUAD* inEntries, int32_t inCount);
    // Up to 256 entries of the colour table; 0 without pixels or table.
    int32_t GetColorTable(RGBQUAD outEntries[256]);
    // The masks and shifts of red, green, blue and alpha in the native layout; always 1.
    int GetMasks(const uint32_t*& outMasks, const int32_t*& outShifts) const;
    DrawingSettings& Settings();

    // 32-bit pixels only: every pixel's alpha becomes inAlpha (0..255), in whichever channel order.
    void FillAlpha(int32_t inAlpha);
    // Inverts red, green and blue (colour-table entries for 8 bits or fewer); alpha is kept.
    int32_t Invert();
    // The pixel's colour with 16-bit channels; the background colour outside the pixels.
    void GetPixel(const IntPoint& inPoint, ColorRec& outColor);

    // Copies from a device context: the whole bitmap at the same size; a rectangle onto a rectangle
    // (stretching when the sizes differ); a rectangle through a world transform. Windows errors.
    int32_t CopyFromDC(HDC inSource);
    int32_t CopyFromDCRect(HDC inSource, const IntRect& inSourceRect, const IntRect& inDestRect);
    int32_t CopyFromDCTransformed(HDC inSource, const IntRect& inRect, const XFORM* inTransform);

    // Wraps a memory device context made elsewhere (never freed here) or takes over a bitmap handle
    // (freed here); the size and depth become theirs. A handle of another kind changes nothing.
    void AttachDC(HDC inDC);
    void AttachHBITMAP(HBITMAP inBitmap);
    // A bitmap handle in the native channel order (the DIB itself here), null without pixels; give it
    // back with ReleaseVanillaHBITMAP, which leaves the DIB alone.
    HBITMAP GetVanillaHBITMAP();
    void ReleaseVanillaHBITMAP(HBITMAP inBitmap);

    // Rewrites every 32-bit pixel into the byte order, until RestoreChannelOrder; the masks keep
    // describing the native layout meanwhile, so rows and pixels read and write it as native.
    void SetChannelOrder(ChannelOrder inOrder);
    void RestoreChannelOrder();
    ChannelOrder GetChannelOrder() const { return mChannelOrder; }

    // The sink: writes the row's red, green and blue planes (or its one gray plane) and its alpha
    // (0..128 scaled to 0..255) turned by the rotation; the part of the row outside the pixels is
    // dropped. Pixels of another depth than 32 bits take the colours as GDI converts them. Continue to go
    // on; Stop for a row without the planes it needs.
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;
    // The source: pushes every row, top first, into the downstream stage; Continue when all were taken.
    RowFlow drawdownstream() override;

    // Read and written directly by the canvas engine.
    int32_t mWidth = 0;  // recorded size in pixels, 0 for none
    int32_t mHeight = 0;
    int32_t mDepth = 32;  // recorded depth code (kGrayDepth for gray)
    ColorRec mBackground;  // new areas take its red, green and blue
    bool mOpaqueNewAreas = false;  // new areas get alpha 255 rather than 0

private:
    friend class BitmapLock;

    void PaintNewAreas(int32_t inOldWidth, int32_t inOldHeight);
    void ReadMasks();
    void ForgetMasks();
    bool HasPixels() const;
    void RewritePixels(ChannelOrder inFrom, ChannelOrder inTo);

    int32_t mRotation = 0;
    int16_t mQTError = 0;
    int32_t mQTAvailable = 0;
    bool mUseQT = false;
    std::unique_ptr<BitmapGN> mGNBM;
    uint32_t mMasks[4] = {0, 0, 0, 0};
    int32_t mShifts[4] = {-1, -1, -1, -1};
    ChannelOrder mChannelOrder = ChannelOrder::Native;
    std::unique_ptr<BitmapWN> mStrip;  // 32-bit rows on their way into pixels of another depth
};
