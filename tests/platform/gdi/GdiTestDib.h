// A DIB section selected into its own memory DC, with raw pixel access written independently of the
// layer's own row code, for the GDI tests.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace gditest {

using namespace platform::gdi;

enum class Rows { TopDown, BottomUp };

// Takes red, green, blue; RGBQUAD stores blue first.
inline RGBQUAD Quad(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) { return RGBQUAD{inBlue, inGreen, inRed, 0}; }

inline BITMAPINFO MakeInfo(uint32_t inBits, int32_t inWidth, int32_t inHeight, Rows inRows,
                           const std::vector<RGBQUAD>& inColors = {}) {
    BITMAPINFO theInfo{};
    theInfo.bmiHeader.biWidth = inWidth;
    // In a DIB header a negative height means that the top row comes first in memory.
    theInfo.bmiHeader.biHeight = inRows == Rows::TopDown ? -inHeight : inHeight;
    theInfo.bmiHeader.biBitCount = uint16_t(inBits);
    theInfo.bmiHeader.biClrUsed = uint32_t(inColors.size());
    // The bound keeps the copy within 256 entries, the most a colour table for 8 bits can use.
    // biClrUsed still gets the full count.
    for (size_t i = 0; i < inColors.size() && i < 256; ++i) theInfo.bmiColors[i] = inColors[i];
    return theInfo;
}

// Owns the bitmap and its DC for the life of the object. Coordinates count from the top left
// whatever the row order, and the accessors do not check them: they must lie inside the bitmap.
class TestDib {
public:
    TestDib(uint32_t inBits, int32_t inWidth, int32_t inHeight, Rows inRows = Rows::TopDown,
            const std::vector<RGBQUAD>& inColors = {})
        : mBitCount(inBits), mWidth(inWidth), mHeight(inHeight), mRows(inRows) {
        void* theBits = nullptr;
        mBitmap = CreateDIBSection(MakeInfo(inBits, inWidth, inHeight, inRows, inColors), &theBits);
        mBits = static_cast<uint8_t*>(theBits);
        mDC = CreateCompatibleDC(HDC());
        // An ASSERT would not compile here, because it returns from the function and a constructor
        // cannot do that.
        EXPECT_TRUE(mBitmap && mDC);
        // Keeps the bitmap the new DC came with, for the destructor to put back.
        mStock = SelectObject(mDC, mBitmap);
        // DIB rows are padded to 4 bytes. Five pixels of 24 bits are 120 bits, which round up to
        // 128, so the stride is 16.
        mStride = int32_t((inWidth * inBits + 31) / 32 * 4);
    }
    ~TestDib() {
        // The order matters: the bitmap leaves the DC before either is deleted.
        SelectObject(mDC, mStock);
        DeleteDC(mDC);
        DeleteObject(mBitmap);
    }
    // A copy would delete the same handles a second time.
    TestDib(const TestDib&) = delete;
    TestDib& operator=(const TestDib&) = delete;

    HDC dc() const { return mDC; }
    HBITMAP bitmap() const { return mBitmap; }
    uint8_t* bits() const { return mBits; }
    int32_t stride() const { return mStride; }

    uint8_t* Row(int32_t inY) const {
        // In a bottom-up bitmap of height 4, y = 0 is the fourth row in memory.
        return mBits + size_t(mRows == Rows::TopDown ? inY : mHeight - 1 - inY) * size_t(mStride);
    }

    // The raw value: an index, a 5-5-5 value, 0xRRGGBB or the whole B,G,R,X word.
    uint32_t Get(int32_t inX, int32_t inY) const {
        const uint8_t* r = Row(inY);
        switch (mBitCount) {
        // The leftmost pixel is the highest bit of its byte, and at 4 bits the high half.
        case 1: return (r[inX / 8] >> (7 - inX % 8)) & 1;
        case 4: return inX % 2 ? r[inX / 2] & 15 : r[inX / 2] >> 4;
        case 8: return r[inX];
        case 16: return uint32_t(r[2 * inX] | r[2 * inX + 1] << 8);
        case 24: return uint32_t(r[3 * inX] | r[3 * inX + 1] << 8 | r[3 * inX + 2] << 16);
        default: {
            uint32_t v;
            // memcpy avoids an unaligned read; the result is 0xXXRRGGBB on a little-endian
            // machine.
            std::memcpy(&v, r + 4 * inX, 4);
            return v;
        }
        }
    }

    void Set(int32_t inX, int32_t inY, uint32_t inValue) {
        uint8_t* r = Row(inY);
        switch (mBitCount) {
        case 1: {
            uint8_t m = uint8_t(0x80 >> (inX % 8));
            r[inX / 8] = uint8_t(inValue ? r[inX / 8] | m : r[inX / 8] & ~m);
            break;
        }
        case 4:
            // Replaces one half of the byte and keeps the neighbour. inValue must be at most 15,
            // or at odd x its upper bits would spill into the pixel on the left.
            r[inX / 2] = uint8_t(inX % 2 ? (r[inX / 2] & 0xF0) | inValue : (r[inX / 2] & 0x0F) | inValue << 4);
            break;
        case 8: r[inX] = uint8_t(inValue); break;
        case 16: r[2 * inX] = uint8_t(inValue); r[2 * inX + 1] = uint8_t(inValue >> 8); break;
        case 24:
            for (int i = 0; i < 3; ++i) r[3 * inX + i] = uint8_t(inValue >> 8 * i);
            break;
        default: std::memcpy(r + 4 * inX, &inValue, 4); break;
        }
    }

    // Row 0 left to right, then row 1 ...
    void SetAll(std::initializer_list<uint32_t> inValues) {
        // Too few values leave the remaining pixels as they are; surplus ones are ignored.
        auto it = inValues.begin();
        for (int32_t y = 0; y < mHeight; ++y)
            for (int32_t x = 0; x < mWidth && it != inValues.end(); ++x) Set(x, y, *it++);
    }
    std::vector<uint32_t> GetAll() const {
        std::vector<uint32_t> theValues;
        for (int32_t y = 0; y < mHeight; ++y)
            for (int32_t x = 0; x < mWidth; ++x) theValues.push_back(Get(x, y));
        return theValues;
    }
    void Fill(uint32_t inValue) {
        for (int32_t y = 0; y < mHeight; ++y)
            for (int32_t x = 0; x < mWidth; ++x) Set(x, y, inValue);
    }

private:
    uint32_t mBitCount;
    int32_t mWidth, mHeight;
    Rows mRows;
    HBITMAP mBitmap;
    HDC mDC;
    HGDIOBJ mStock;
    // Points into memory that belongs to mBitmap, so it ends with the bitmap and is not freed
    // here.
    uint8_t* mBits = nullptr;
    int32_t mStride = 0;
};

}  // namespace gditest
