// A bitmap object: its pixels (owned zeroed memory, or a view of a caller's file mapped shared), its
// shape, its colour table (8 bits per pixel or fewer) and the context it is selected into.
//
// The pixels live as long as the object. The colour table and mSelectedInto are guarded by GdiLock().
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/PixelView.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::gdi {

// The row and image sizes of a bitmap's pixels.
struct DibLayout {
    uint32_t stride = 0;      // bytes per row, a multiple of 4
    uint64_t imageBytes = 0;  // stride x rows
};

// The layout of inWidth x inHeight pixels of inBitCount bits, computed in 64 bits; 0 when it is
// valid, else the Win32 error: ERROR_INVALID_PARAMETER for a side below 1, ERROR_NOT_ENOUGH_MEMORY
// for a row beyond 2^31 - 1 bytes or an image beyond kMaxDibBytes.
uint32_t ComputeDibLayout(int64_t inWidth, int64_t inHeight, uint32_t inBitCount, DibLayout& outLayout);

class GdiBitmap : public GdiObject {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    GdiBitmap(Passkey, Stock inStock) : GdiObject(ObjectKind::Bitmap, inStock) {}
    // A DIB section as CreateDIBSection describes it; null with outError set on failure.
    static std::shared_ptr<GdiBitmap> CreateDibSection(const BITMAPINFO& inInfo, const FileSection* inSection,
                                                       uint32_t& outError);
    // A bitmap that is not a DIB section (see CreateBitmap); inBits holds rows padded to 2 bytes.
    static std::shared_ptr<GdiBitmap> CreateDeviceBitmap(int32_t inWidth, int32_t inHeight, uint32_t inBitCount,
                                                         const void* inBits, Stock inStock, uint32_t& outError);
    ~GdiBitmap() override;

    bool IsDibSection() const { return mIsDibSection; }
    uint8_t* Bits() const { return mBits; }  // the first row in memory
    uint32_t BitCount() const { return mHeader.biBitCount; }
    PixelView View() const;
    // Whether writing this bitmap's pixels may change the other's: the same bitmap, overlapping
    // memory, or overlapping stretches of one file mapped twice.
    bool SharesPixelsWith(const GdiBitmap& inOther) const;
    void FillRecord(BITMAP& outRecord) const;
    void FillRecord(DIBSECTION& outRecord) const;  // the whole record, also for a non-DIB bitmap

    // The colour table: ColorCount() entries (0 above 8 bits per pixel). Guarded by GdiLock().
    uint32_t ColorCount() const { return mColorCount; }
    std::array<RGBQUAD, 256>& Colors() { return mColors; }
    const std::array<RGBQUAD, 256>& Colors() const { return mColors; }

    uint32_t mSelectedInto = 0;  // id of the memory DC holding it, 0 for none; guarded by GdiLock()

private:
    uint32_t MapPixels(const FileSection* inSection);

    bool mIsDibSection = false;
    BITMAPINFOHEADER mHeader;  // as created, biSizeImage filled in
    DibLayout mLayout;
    int32_t mWidth = 0;
    int32_t mHeight = 0;  // positive
    bool mTopDown = true;
    uint8_t* mMapBase = nullptr;  // the mapping, unmapped by the destructor
    size_t mMapLength = 0;
    uint8_t* mBits = nullptr;     // the first row in memory, inside the mapping
    int32_t mSectionFd = -1;
    uint64_t mSectionOffset = 0;
    uint64_t mFileDevice = 0;  // the mapped file's identity, when mapped
    uint64_t mFileInode = 0;
    uint32_t mColorCount = 0;
    std::array<RGBQUAD, 256> mColors{};
};

}  // namespace platform::gdi
