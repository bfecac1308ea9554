// The DIB-section back end: top-down pixels in a DIB section (in memory, or in a temporary file when
// the setting MappedBitmap is on) selected into a memory device context of their own.
//
// Ownership: what Create makes is owned and freed by Free (and the destructor). AttachHBITMAP wraps a
// bitmap made elsewhere and takes it over (Free deletes it); AttachDC wraps a memory device context
// and owns nothing (Free only forgets it). One thread uses a bitmap at a time, but its pixels may be
// locked on several: pixels are never freed while any lock is held. Free waits up to a second for other
// threads' locks; pixels still locked then (or locked by the thread that frees them) are freed by the
// Unlock that ends the last lock. A bitmap must not be destroyed while locked (its pixels would be
// left unfreed, reported as an assertion).
#pragma once

#include "Graphics/BitmapGN.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Sides above this are refused (ERROR_INVALID_PARAMETER), as the QuickTime back end refuses them.
constexpr int32_t kMaxBitmapSide = 32000;

// 0 when pixels of the size may be made, else the Windows error that refuses them: a side below 1 or
// above kMaxBitmapSide (ERROR_INVALID_PARAMETER), more pixels than the setting MaxSize squared
// (ERROR_NOT_ENOUGH_MEMORY; counted in 64 bits).
int32_t CheckBitmapSize(int32_t inWidth, int32_t inHeight);

// The colours a new DIB of the depth code starts with: 256 grays for kGrayDepth, black and white for 1
// bit, a uniform cube of up to 2^depth entries for 2 to 8 bits; the number of entries, 0 above 8 bits.
int32_t DefaultColorEntries(int32_t inDepth, platform::gdi::RGBQUAD outEntries[256]);

// The red, green, blue and alpha masks and shifts of a DIB section's pixels: the bit fields when it has
// them, else 5-5-5 at 16 bits and 8-8-8 at 24 and 32 (alpha: the bits of no colour, at 32 bits only);
// false, masks 0 and shifts -1, at other depths or when the bitmap is no DIB section (reported).
bool DIBSectionMasks(platform::gdi::HBITMAP inBitmap, int32_t outShifts[4], uint32_t outMasks[4]);

// Bits per pixel of a depth code (kGrayDepth is 8 bits).
constexpr int32_t BitsPerPixel(int32_t inDepth) { return inDepth == kGrayDepth ? 8 : inDepth; }

class BitmapWN final : public BitmapGN {
public:
    BitmapWN() = default;
    ~BitmapWN() override;

    // The depth code (the bits per pixel, or kGrayDepth for a gray picture made here).
    int32_t GetInfo(int32_t& outDepth, int32_t& outWidth, int32_t& outHeight) override;
    // Depth codes 1, 4, 8, 16, 24, 32 and kGrayDepth; the pixels start zeroed, a colour table with its
    // default entries.
    int32_t Create(int32_t inDepth, int32_t inWidth, int32_t inHeight) override;
    // New pixels of the depth code and size; the part both share keeps its place, converted to the
    // new depth; what is new is zeroed. Answers 0 and changes nothing for a wrapped device context.
    int32_t Resize(int32_t inDepth, int32_t inWidth, int32_t inHeight) override;
    int32_t Free() override;
    HDC GetHDC() const override { return mHDC; }
    HBITMAP GetHBITMAP() const override { return mHBM; }
    // Made over the DIB section on the first call while QuickTime is available, then kept until Free.
    qt::GWorld GetGWorld() override;
    uint32_t GetPixelFormat() override;
    bool GetMasks(int32_t outShifts[4], uint32_t outMasks[4]) override;
    bool Lock(LockedPixels& outPixels) override;
    void Unlock() override;
    int32_t BlitFrom(HDC inSource, const RECT& inSourceRect, const RECT& inDestRect) override;
    int32_t BlitFromTransformed(HDC inSource, const RECT& inRect, const XFORM& inTransform) override;
    void AttachDC(HDC inDC) override;
    void AttachHBITMAP(HBITMAP inBitmap) override;
    void SetColorTable(const RGBQUAD* inEntries, int32_t inCount) override;

    // Forgets every handle without freeing anything, and clears the drawing settings.
    void Reset();
    // Free, then takes over everything inOther holds; inOther must then be Reset.
    void CopyFrom(BitmapWN& inOther);

private:
    enum class Ownership { Owns, Wraps };

    // The handles that make up owned pixels.
    struct Pixels {
        HDC dc;
        platform::gdi::HGDIOBJ oldBitmap;
        HBITMAP bitmap;
    };

    void SetDefaultColorTable(int32_t inDepth);
    void ReadSection();
    int32_t OwnLocks() const;  // the calling thread's; mLockState held
    static void Release(const Pixels& inPixels);

    Ownership mOwnership = Ownership::Owns;
    HDC mHDC;
    HBITMAP mHBM;
    platform::gdi::HGDIOBJ mOldHBM;  // what mHDC held before mHBM
    platform::gdi::DIBSECTION mDIB;
    uint32_t mPixelType = 0;
    qt::GWorld mGWorld = nullptr;
    std::mutex mLockState;  // guards the lock counts and the pending pixels
    std::condition_variable mUnlocked;
    int32_t mLocks = 0;                           // every thread's
    std::map<std::thread::id, int32_t> mHolders;  // locks by thread
    std::vector<Pixels> mPending;                 // freed pixels that were still locked
};
