// Pictures, a private event log and an image-quality measure for the palette and colour-reduction tests.
#pragma once

#include "Utilities/Params/Keywords.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace paltest {

namespace gdi = platform::gdi;

constexpr int32_t Kind(PaletteType inType) { return int32_t(inType); }

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline Rgb ToRgb(const gdi::RGBQUAD& inQuad) { return {inQuad.rgbRed, inQuad.rgbGreen, inQuad.rgbBlue}; }
inline gdi::RGBQUAD ToQuad(const Rgb& inColor) { return {inColor.b, inColor.g, inColor.r, 0}; }

enum class Rows { TopDown, BottomUp };

// A DIB section owned by the test. Pixels are addressed by picture row (0 at the top).
class Dib {
public:
    Dib(uint16_t inBits, int32_t inWidth, int32_t inHeight, Rows inRows = Rows::TopDown)
        : mWidth(inWidth), mHeight(inHeight), mRows(inRows) {
        gdi::BITMAPINFO theInfo{};
        theInfo.bmiHeader.biWidth = inWidth;
        theInfo.bmiHeader.biHeight = inRows == Rows::TopDown ? -inHeight : inHeight;
        theInfo.bmiHeader.biBitCount = inBits;
        if (inBits <= 8) theInfo.bmiHeader.biClrUsed = 2;
        void* theBits = nullptr;
        mBitmap = gdi::CreateDIBSection(theInfo, &theBits);
        EXPECT_TRUE(mBitmap);
        mBits = static_cast<uint8_t*>(theBits);
        EXPECT_EQ(gdi::GetObject(mBitmap, mRecord), int32_t(sizeof mRecord));
    }
    // A 32-bit picture of the given colours, row after row.
    static Dib Of(int32_t inWidth, int32_t inHeight, const std::vector<Rgb>& inPixels, Rows inRows = Rows::TopDown) {
        Dib theDib(32, inWidth, inHeight, inRows);
        for (int32_t y = 0; y < inHeight; ++y)
            for (int32_t x = 0; x < inWidth; ++x) theDib.Set(x, y, inPixels[size_t(y) * size_t(inWidth) + size_t(x)]);
        return theDib;
    }
    Dib(Dib&& inOther) noexcept
        : mWidth(inOther.mWidth), mHeight(inOther.mHeight), mRows(inOther.mRows), mBitmap(inOther.mBitmap),
          mBits(inOther.mBits), mRecord(inOther.mRecord) {
        inOther.mBitmap = gdi::HBITMAP();
    }
    ~Dib() {
        if (mBitmap) gdi::DeleteObject(mBitmap);
    }

    gdi::HBITMAP handle() const { return mBitmap; }
    const gdi::DIBSECTION& record() const { return mRecord; }
    int32_t width() const { return mWidth; }
    int32_t height() const { return mHeight; }

    uint8_t* Row(int32_t inY) const {
        int32_t theMemoryRow = mRows == Rows::TopDown ? inY : mHeight - 1 - inY;
        return mBits + size_t(theMemoryRow) * size_t(mRecord.dsBm.bmWidthBytes);
    }
    void Set(int32_t inX, int32_t inY, Rgb inColor) const {  // 32 bits: B, G, R, X
        uint8_t* p = Row(inY) + 4 * inX;
        p[0] = inColor.b;
        p[1] = inColor.g;
        p[2] = inColor.r;
        p[3] = 0;
    }
    Rgb Get(int32_t inX, int32_t inY) const {
        const uint8_t* p = Row(inY) + 4 * inX;
        return {p[2], p[1], p[0]};
    }
    uint8_t Index(int32_t inX, int32_t inY) const { return Row(inY)[inX]; }

private:
    int32_t mWidth, mHeight;
    Rows mRows;
    gdi::HBITMAP mBitmap;
    uint8_t* mBits = nullptr;
    gdi::DIBSECTION mRecord{};
};

// A private registry and event-log file, so that the assertions a test provokes can be read back.
class AssertionLogTest : public testing::Test {
protected:
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    mvtest::ScopedEnv mEvents{"MORVELLAN_EVENTLOG", (mDir / "events.txt").string()};

    std::string Events() const { return mvtest::ReadFileBytes(mDir / "events.txt"); }
    bool Asserted(const std::string& inExpression) const {
        return Events().find("(" + inExpression + ")") != std::string::npos;
    }
};

// Peak signal-to-noise ratio in dB over the red, green and blue samples of two equal-sized pictures.
inline double Psnr(const std::vector<Rgb>& inA, const std::vector<Rgb>& inB) {
    double theSum = 0;
    for (size_t i = 0; i < inA.size(); ++i) {
        double dr = inA[i].r - inB[i].r, dg = inA[i].g - inB[i].g, db = inA[i].b - inB[i].b;
        theSum += dr * dr + dg * dg + db * db;
    }
    double theMse = theSum / (3.0 * double(inA.size()));
    return theMse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / theMse);
}

}  // namespace paltest
