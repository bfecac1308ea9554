// The QuickTime back end: pixels in an offscreen graphics world of the media engine. The world lies
// over a DIB section with its device context, so GDI drawing on it is the same as on a BitmapWN; copies
// from other device contexts go through the engine's decompression of uncompressed pixels, plainly (the
// drawing settings' mode is for the pictures and movies QuickTime draws into the world).
//
// Made only while QuickTime is available; the owning Bitmap holds a QuickTime reference for as long as
// it lives, so the engine outlives the world. One thread uses a bitmap at a time; locks count.
#pragma once

#include "Graphics/BitmapGN.h"
#include "platform/quicktime/QTEngine.h"

class AffineMatrix;

class BitmapQT final : public BitmapGN {
public:
    BitmapQT();
    ~BitmapQT() override;

    // The depth code given to Create (kGrayDepth for gray), the world's width and height.
    int32_t GetInfo(int32_t& outDepth, int32_t& outWidth, int32_t& outHeight) override;
    // Windows error codes: sides above 32000 (or beyond MaxSize) are refused; QuickTime's errors are
    // translated.
    int32_t Create(int32_t inDepth, int32_t inWidth, int32_t inHeight) override;
    int32_t Resize(int32_t inDepth, int32_t inWidth, int32_t inHeight) override;
    int32_t Free() override;
    HDC GetHDC() const override;
    HBITMAP GetHBITMAP() const override;
    qt::GWorld GetGWorld() override { return mBuffer; }
    uint32_t GetPixelFormat() override;
    void BeginDraw() override;
    void EndDraw() override;
    bool GetMasks(int32_t outShifts[4], uint32_t outMasks[4]) override;
    bool Lock(LockedPixels& outPixels) override;
    void Unlock() override;
    int32_t BlitFrom(HDC inSource, const RECT& inSourceRect, const RECT& inDestRect) override;
    int32_t BlitFromTransformed(HDC inSource, const RECT& inRect, const XFORM& inTransform) override;
    void SetColorTable(const RGBQUAD* inEntries, int32_t inCount) override;
    void SetQTFlags(int32_t inFlags) override { mHasContent = inFlags != 0; }

    // The source rectangle of the device context's bitmap mapped onto the destination rectangle.
    int32_t DrawRectToRect(HDC inSource, const RECT& inSourceRect, const RECT& inDestRect);
    // The rectangle of the device context's bitmap drawn through the matrix.
    int32_t DrawMatrix(HDC inSource, const RECT& inRect, const AffineMatrix& inMatrix);
    // The source bitmap's rectangle through the matrix (null: identity), copied (dithered when the
    // settings say so).
    int32_t DrawImage(HDC inSourceDC, HBITMAP inSource, const RECT& inRect, const qt::Matrix* inMatrix);
    // Uncompressed pixels described by the description into the world; QuickTime's result.
    int32_t DecompressInto(qt::Handle inDescription, const void* inData, const qt::QDRect& inRect,
                           const qt::Matrix& inMatrix, int16_t inMode);
    // An uncompressed image description of the bitmap (with its colour table at 8 bits or fewer) and
    // its first row; false when the bitmap is not a DIB section. The caller disposes the description.
    bool MakePixMapFromHBITMAP(HDC inSourceDC, HBITMAP inSource, qt::Handle& outDescription, const void*& outData);
    // The device context's colour table set on the description; false when it has none.
    bool MakeQTColorTable(HDC inSourceDC, qt::Handle ioDescription);

private:
    const qt::Engine& QT() const { return *mEngine; }

    const qt::Engine* mEngine;
    qt::GWorld mBuffer = nullptr;
    int32_t mDepth = 0;
    qt::GWorld mCurrentPort = nullptr;
    qt::Device mCurrentDev = nullptr;
    bool mDrawing = false;
    qt::RGB16 mForeColor, mBackColor;
    qt::PenState mPenState;
    uint32_t mPixelsState = 0;
    int32_t mLocks = 0;
    bool mHasContent = false;
};
