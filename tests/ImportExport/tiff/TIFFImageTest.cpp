// The TIFF writer's alpha: a canvas of straight colours under every alpha, saved with "alpha=true",
// reads back with its own colours through this library's TIFF module and through ImageMagick, and
// tiffinfo names the extra sample unassociated.
#include "ESource/ECanvas.h"
#include "Graphics/BitmapLock.h"
#include "Utilities/Errors/ErrorList.h"
#include "tests/ImportExport/tiff/TiffFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace tifftest;

constexpr const char* kTiffInfo = "/usr/bin/tiffinfo";
constexpr int32_t kWidth = 256;

// Row 0: a ramp of colours under alpha 0..255; row 1: 128, 64, 32 under the same ramp (50 % at x = 128).
void Colour(int32_t x, int32_t y, uint8_t out[4]) {
    if (y == 0)
        out[0] = uint8_t(x), out[1] = uint8_t(255 - x), out[2] = uint8_t(x * 7);
    else
        out[0] = 128, out[1] = 64, out[2] = 32;
    out[3] = uint8_t(x);
}

std::unique_ptr<ECanvas> AlphaCanvas() {
    auto theCanvas = std::make_unique<ECanvas>();
    EXPECT_EQ(theCanvas->SetWidth(kWidth), 0);
    EXPECT_EQ(theCanvas->SetHeight(2), 0);
    EXPECT_EQ(theCanvas->Erase(), 0);
    Bitmap& theBitmap = theCanvas->GetBitmap();
    const uint32_t* theMasks;
    const int32_t* theShifts;
    theBitmap.GetMasks(theMasks, theShifts);
    BitmapLock theLock(theBitmap);
    LockedPixels thePixels;
    EXPECT_TRUE(theLock.Lock(thePixels));
    for (int32_t y = 0; y < thePixels.rows; ++y) {
        auto* theRow = reinterpret_cast<uint32_t*>(thePixels.base + y * thePixels.rowBytes);
        for (int32_t x = 0; x < thePixels.width; ++x) {
            uint8_t c[4];
            Colour(x, y, c);
            theRow[x] = uint32_t(c[0]) << theShifts[0] | uint32_t(c[1]) << theShifts[1] |
                        uint32_t(c[2]) << theShifts[2] | uint32_t(c[3]) << theShifts[3];
        }
    }
    return theCanvas;
}

// Counts the pixels whose colour differs from the canvas's (where alpha leaves any colour to see) or
// whose alpha is more than two levels off (rows carry alpha at 0..128).
int WrongPixels(const Picture& inPicture) {
    int theWrong = 0;
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t c[4];
            Colour(x, y, c);
            const uint8_t* p = &inPicture.bytes[(size_t(y) * kWidth + size_t(x)) * 4];
            bool theBad = std::abs(int(p[3]) - int(c[3])) > 2;
            for (int i = 0; i < 3 && c[3] != 0; ++i) theBad |= p[i] != c[i];
            if (theBad) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                              << " alpha " << int(p[3]);
                if (++theWrong > 5) return theWrong;
            }
        }
    }
    return theWrong;
}

TEST(TIFFImageTest, AlphaIsWrittenUnassociatedAndReadsBackAsTheCanvas) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    MV_REQUIRE_ORACLES(kTiffInfo);
    mvtest::TempDir theDir;
    auto theCanvas = AlphaCanvas();
    for (const char* theCompression : {"packbits", "lzw", "none"}) {
        SCOPED_TRACE(theCompression);
        const std::string theFile = (theDir.path() / "alpha.tif").string();
        ASSERT_EQ(theCanvas->SaveAs(theFile, std::string("alpha=true compression=") + theCompression), 0);
        const mvtest::ProgramRun theInfo = mvtest::RunProgram(kTiffInfo, {theFile}, theDir.path());
        EXPECT_NE(theInfo.out.find("Extra Samples: 1<unassoc-alpha>"), std::string::npos) << theInfo.out;

        const Picture theMagick = ReadWithImageMagick(theDir, theFile, 1, Channels::kRGBA);
        ASSERT_EQ(theMagick.bytes.size(), size_t(kWidth) * 2 * 4);
        EXPECT_EQ(WrongPixels(theMagick), 0) << "ImageMagick";

        ErrorList theErrors;
        const Picture theOwn = Decode(mvtest::ReadFileBytes(theFile), nullptr, &theErrors);
        ASSERT_EQ(theOwn.bytes.size(), size_t(kWidth) * 2 * 4) << theErrors.GetText();
        EXPECT_EQ(WrongPixels(theOwn), 0) << "the TIFF module";
    }
}

}  // namespace
