// The JPEG-kit route of the graphic drawer, driven directly (the module loop reaches it only when the
// JPEG decoder took the data and then could not draw it): it reads at a reduced scale when the
// destination is much smaller, refuses a picture over the limit without a text, and reports the kit's
// failures.
#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Operations/GraphicDrawer.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "tests/ImportExport/JpegFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using jpegtest::Picture;

Picture PictureOf(Bitmap& inBitmap) {
    const uint32_t* theMasks;
    const int32_t* theShifts;
    inBitmap.GetMasks(theMasks, theShifts);
    BitmapLock theLock(inBitmap);
    LockedPixels thePixels;
    Picture thePicture{inBitmap.mWidth, inBitmap.mHeight, 3, {}};
    if (!theLock.Lock(thePixels)) return thePicture;
    for (int32_t y = 0; y < thePixels.rows; ++y) {
        const auto* theRow = reinterpret_cast<const uint32_t*>(thePixels.base + y * thePixels.rowBytes);
        for (int32_t x = 0; x < thePixels.width; ++x)
            for (int c = 0; c < 3; ++c) thePicture.bytes.push_back(uint8_t(theRow[x] >> theShifts[c]));
    }
    return thePicture;
}

struct Drawing {
    explicit Drawing(const std::string& inBytes, const char* inParameters) {
        params.Parse(inParameters);
        drawer.SetData(reinterpret_cast<const uint8_t*>(inBytes.data()), int32_t(inBytes.size()));
        drawer.SetErrorList(&errors);
        drawer.SetParams(&params);
        drawer.SetResultRect(&rect);
        drawer.OpenSource();
    }
    Params params;
    ErrorList errors;
    IntRect rect;
    GraphicDrawer drawer;
};

TEST(GraphicDrawerTest, TheJpegKitRouteReadsReducedAndPlaces) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg, jpegtest::kConvert);
    mvtest::TempDir theDir;
    jpegtest::WritePNM(theDir / "photo.ppm", jpegtest::PhotoPicture(1000, 1000, 3));
    jpegtest::RunTool(jpegtest::kCJpeg, {"-outfile", (theDir / "photo.jpg").string(), (theDir / "photo.ppm").string()},
                      theDir.path());
    const std::string theJpeg = mvtest::ReadFileBytes(theDir / "photo.jpg");

    Drawing theDrawing(theJpeg, "width=100 height=100");
    Bitmap theCanvas;
    ASSERT_EQ(theDrawing.drawer.DrawJPEG(theCanvas, GraphicDrawer::MaxPixels()), 1) << theDrawing.errors.GetText();
    EXPECT_EQ(theDrawing.rect, (IntRect{0, 0, 100, 100}));
    // Read at one eighth (125 x 125) and resized: about 50 dB from ImageMagick's resize of the whole.
    const Picture theExpected = jpegtest::ReadPNM(jpegtest::RunTool(
        jpegtest::kConvert, {(theDir / "photo.jpg").string(), "-resize", "100x100!", "ppm:-"}, theDir.path()));
    EXPECT_GE(jpegtest::PSNR(PictureOf(theCanvas), theExpected), 40.0);

    // On a canvas that has its pixels, a reduced picture above the limit is refused without a text.
    Drawing theLimited(theJpeg, "width=100 height=100");
    Bitmap theSized;
    ASSERT_EQ(theSized.SetSize(100, 100, 32, nullptr), 0);
    EXPECT_EQ(theLimited.drawer.DrawJPEG(theSized, 125 * 125 - 1), 0);
    EXPECT_FALSE(theLimited.errors.HasErrors());

    Drawing theBroken("not a JPEG at all", "");
    Bitmap theEmpty;
    EXPECT_EQ(theBroken.drawer.DrawJPEG(theEmpty, GraphicDrawer::MaxPixels()), 0);
    EXPECT_EQ(std::string(theBroken.errors.GetText()).rfind("JPEG Error - ", 0), 0u) << theBroken.errors.GetText();
}

}  // namespace
