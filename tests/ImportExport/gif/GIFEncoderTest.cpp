// EncodeGIF: the header, colour table and control extension, the code stream of small pictures,
// interlaced row order, and literal codes decoded by ImageMagick.
#include "ImportExport/gif/GIFEncoder.h"
#include "tests/Operations/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace exporttest;
namespace gdi = platform::gdi;

namespace {

std::vector<gdi::RGBQUAD> Grays(int n) {
    std::vector<gdi::RGBQUAD> thePalette;
    thePalette.resize(size_t(n));
    for (int i = 0; i < n; ++i) thePalette[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return thePalette;
}

std::string Encode(int32_t w, int32_t h, int colors, const std::vector<uint8_t>& inPixels, int32_t inTransparent = -1,
                   GIFInterlace inInterlace = GIFInterlace::No, GIFCoding inCoding = GIFCoding::LZW) {
    const std::vector<gdi::RGBQUAD> thePalette = Grays(colors);
    const std::vector<uint8_t> theFile =
        EncodeGIF(w, h, colors, thePalette.data(), inTransparent, inInterlace, inCoding, w, inPixels.data());
    return std::string(theFile.begin(), theFile.end());
}

TEST(GIFEncoderTest, HeaderTableAndControlExtension) {
    const std::string theFull = Encode(2, 1, 256, {0, 255});
    EXPECT_EQ(theFull.substr(0, 6), "GIF87a");
    EXPECT_EQ(uint8_t(theFull[10]), 0xF7);        // 256 entries, 8 bits
    EXPECT_EQ(theFull[13 + 768], '\x2C');          // the image follows the 768-byte table
    const std::string theKeyed = Encode(1, 1, 2, {1}, 0);
    EXPECT_EQ(theKeyed.substr(0, 6), "GIF89a");
    EXPECT_EQ(theKeyed.substr(13 + 6, 8), std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8));
}

TEST(GIFEncoderTest, OnePixelIsClearThePixelAndEndInThreeBitCodes) {
    // Two colours: 1 bit per pixel but the smallest code size, 2 (clear 4, end 5, 3-bit codes).
    const std::string theFile = Encode(1, 1, 2, {1});
    const size_t theData = 13 + 6 + 10;  // header, table, image descriptor
    EXPECT_EQ(theFile.substr(theData), std::string("\x02\x02\x4C\x01\x00\x3B", 6));  // codes 4, 1, 5
}

TEST(GIFEncoderTest, LiteralCodesClearBeforeTheCodeSizeWouldGrow) {
    // After the opening clear code a clear code follows every two pixels (codes 4, p, p, 4, p, p ...).
    const std::string theFile = Encode(4, 1, 2, {1, 0, 1, 1}, -1, GIFInterlace::No, GIFCoding::Literal);
    const size_t theData = 13 + 6 + 10;
    // 3-bit codes 4 1 0 4 1 1 4 5, least significant first.
    EXPECT_EQ(theFile.substr(theData), std::string("\x02\x03\x0C\x98\xB0\x00\x3B", 7));
}

TEST(GIFEncoderTest, PicturesReadBackThroughImageMagick) {
    MV_REQUIRE_ORACLES(kConvert);
    mvtest::TempDir theDir;
    struct Case {
        const char* name;
        int colors;
        GIFInterlace interlace;
        GIFCoding coding;
    };
    const Case kCases[] = {
        {"lzw", 256, GIFInterlace::No, GIFCoding::LZW},
        {"interlaced", 256, GIFInterlace::Yes, GIFCoding::LZW},
        {"literal", 256, GIFInterlace::No, GIFCoding::Literal},
        {"two", 2, GIFInterlace::Yes, GIFCoding::Literal},
        {"sixteen", 16, GIFInterlace::No, GIFCoding::LZW},
    };
    // Noise keeps the table filling and clearing; 8 rows or more exercise every interlace pass.
    const int32_t w = 97, h = 61;
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        std::vector<uint8_t> thePixels(size_t(w) * h);
        uint32_t theSeed = 12345;
        for (uint8_t& p : thePixels) theSeed = theSeed * 1103515245 + 12345, p = uint8_t((theSeed >> 16) % uint32_t(theCase.colors));
        mvtest::WriteFileBytes(theDir / "a.gif", Encode(w, h, theCase.colors, thePixels, -1, theCase.interlace, theCase.coding));
        const Picture thePicture = ReadWithImageMagick(theDir / "a.gif", theDir.path());
        ASSERT_EQ(thePicture.width, w);
        ASSERT_EQ(thePicture.height, h);
        int theWrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) theWrong += thePicture.At(x, y)[0] != thePixels[size_t(y) * w + x];
        EXPECT_EQ(theWrong, 0);
    }
}

TEST(GIFEncoderTest, NoPicturesOrPalettesBeyondTheFormat) {
    const std::vector<gdi::RGBQUAD> thePalette = Grays(2);
    const uint8_t thePixel = 0;
    EXPECT_TRUE(EncodeGIF(0, 1, 2, thePalette.data(), -1, GIFInterlace::No, GIFCoding::LZW, 1, &thePixel).empty());
    EXPECT_TRUE(EncodeGIF(1, 1, 257, thePalette.data(), -1, GIFInterlace::No, GIFCoding::LZW, 1, &thePixel).empty());
    EXPECT_TRUE(EncodeGIF(70000, 1, 2, thePalette.data(), -1, GIFInterlace::No, GIFCoding::LZW, 1, &thePixel).empty());
}

}  // namespace
