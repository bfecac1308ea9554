// DrawCanvas: when the placement resamples through the interpolating warp and when it stays the plain
// transformed copy, the warp's pixels against ImageMagick's resize, its edge smoothing, and its failures.
#include "ESource/ECanvas.h"
#include "Graphics/Bitmap.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/ColorRec.h"
#include "Utilities/Settings/Settings.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using jpegtest::Picture;

namespace {

std::string ErrorText(ECanvas& inCanvas) { return inCanvas.GetError() ? inCanvas.GetError()->GetText() : ""; }

// The picture as a script hands it over: the memory device context of its canvas (its Image).
uint32_t Handle(Bitmap& inBitmap) { return uint32_t(inBitmap.GetHDC().value); }

// Black and white one-pixel squares: a copy keeps the two values, an interpolating warp makes greys.
Picture Checkerboard(int32_t inWidth, int32_t inHeight) {
    Picture thePicture{inWidth, inHeight, 3, {}};
    for (int32_t y = 0; y < inHeight; ++y)
        for (int32_t x = 0; x < inWidth; ++x) thePicture.bytes.insert(thePicture.bytes.end(), 3, (x + y) % 2 ? 255 : 0);
    return thePicture;
}

Picture Uniform(int32_t inWidth, int32_t inHeight, uint8_t inRed, uint8_t inGreen, uint8_t inBlue) {
    Picture thePicture{inWidth, inHeight, 3, {}};
    for (int32_t i = 0; i < inWidth * inHeight; ++i) thePicture.bytes.insert(thePicture.bytes.end(), {inRed, inGreen, inBlue});
    return thePicture;
}

// Pixels of the canvas inside the rectangle with a channel strictly between 0 and 255.
int32_t Greys(ECanvas& inCanvas, const IntRect& inRect) {
    const Picture thePixels = jpegtest::BitmapPicture(inCanvas.GetBitmap());
    int32_t theCount = 0;
    for (int32_t y = inRect.top; y < inRect.bottom; ++y)
        for (int32_t x = inRect.left; x < inRect.right; ++x) {
            const uint8_t* p = &thePixels.bytes[(size_t(y) * size_t(thePixels.width) + size_t(x)) * 3];
            if ((p[0] > 0 && p[0] < 255) || (p[1] > 0 && p[1] < 255) || (p[2] > 0 && p[2] < 255)) ++theCount;
        }
    return theCount;
}

class DrawCanvasTest : public testing::Test {
protected:
    // A white canvas of the size.
    void MakeCanvas(int32_t inWidth, int32_t inHeight) {
        ASSERT_EQ(mCanvas.SetWidth(inWidth), 0);
        ASSERT_EQ(mCanvas.SetHeight(inHeight), 0);
        ASSERT_EQ(mCanvas.Erase(), 0);
    }

    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    ECanvas mCanvas;
    std::string mRect;
};

// The warp needs "ipl", the copy mode, a 32-bit picture larger than a pixel each way, the setting
// IPLTransform, and a placement that moves or resizes the picture. A picture enlarged twice shows
// which ran: the warp interpolates greys between the squares, the copy repeats them.
TEST_F(DrawCanvasTest, TheWarpRunsOnlyWhenItsConditionsHold) {
    struct Case {
        const char* name;
        const char* params;
        int32_t width, height, depth;
        int32_t iplSetting;
        bool warped;
    };
    const Case kCases[] = {
        {"enlarged", "rect=10,10,90,70", 40, 30, 32, 1, true},
        {"ipl off", "rect=10,10,90,70 ipl=false", 40, 30, 32, 1, false},
        {"another mode", "rect=10,10,90,70 mode=transparent", 40, 30, 32, 1, false},
        {"a 24-bit picture", "rect=10,10,90,70", 40, 30, 24, 1, false},
        {"the setting off", "rect=10,10,90,70", 40, 30, 32, 0, false},
        {"one pixel wide", "rect=10,10,30,70", 1, 30, 32, 1, false},
        {"one pixel high", "rect=10,10,90,30", 40, 1, 32, 1, false},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        ASSERT_EQ(WritePrefLong("IPLTransform", theCase.iplSetting), 0);
        std::unique_ptr<Bitmap> thePicture = jpegtest::MakeCanvas(Checkerboard(theCase.width, theCase.height));
        Bitmap theShallow;
        if (theCase.depth != 32) {
            ASSERT_EQ(theShallow.SetSize(theCase.width, theCase.height, theCase.depth, nullptr), 0);
            ASSERT_EQ(theShallow.CopyFromDC(thePicture->GetHDC()), 0);
        }
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.SetWidth(100), 0);
        ASSERT_EQ(theCanvas.SetHeight(100), 0);
        ASSERT_EQ(theCanvas.Erase(), 0);
        ASSERT_EQ(theCanvas.DrawCanvas(Handle(theCase.depth != 32 ? theShallow : *thePicture), theCase.params, mRect), 0)
            << ErrorText(theCanvas);
        EXPECT_EQ(Greys(theCanvas, {12, 12, 28, 28}) > 0, theCase.warped);
    }
}

// A placement that maps the picture onto itself is a copy even where the warp is allowed: the copy
// keeps the picture's alpha (0 in its left half), which the smoothing warp would make opaque.
TEST_F(DrawCanvasTest, APlacementOntoItselfCopies) {
    MakeCanvas(40, 30);
    std::unique_ptr<Bitmap> thePicture = jpegtest::MakeCanvas(Checkerboard(40, 30), true);
    ASSERT_EQ(mCanvas.DrawCanvas(Handle(*thePicture), "", mRect), 0) << ErrorText(mCanvas);
    EXPECT_EQ(jpegtest::BitmapPicture(mCanvas.GetBitmap()), Checkerboard(40, 30));
    ColorRec theColor;
    mCanvas.GetBitmap().GetPixel({5, 5}, theColor);
    EXPECT_EQ(theColor.alpha, 0);

    ECanvas theMoved;
    ASSERT_EQ(theMoved.SetWidth(60), 0);
    ASSERT_EQ(theMoved.SetHeight(50), 0);
    ASSERT_EQ(theMoved.DrawCanvas(Handle(*thePicture), "rect=10,10,50,40", mRect), 0) << ErrorText(theMoved);
    theMoved.GetBitmap().GetPixel({15, 15}, theColor);
    EXPECT_EQ(theColor.alpha, 0xFF00) << "moved, the picture is warped";
}

// An enlargement by three against ImageMagick's resize of the same picture: the automatic (linear)
// interpolation against the triangle filter (measured 51 dB) and "interpolation=nearest" against the
// point filter (identical); the copy, which repeats pixels, is far from the triangle filter (36 dB).
TEST_F(DrawCanvasTest, TheWarpResamplesAsImageMagickResizes) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const Picture thePhoto = jpegtest::PhotoPicture(40, 30, 3);
    jpegtest::WritePNM(mDir / "photo.ppm", thePhoto);
    std::unique_ptr<Bitmap> thePicture = jpegtest::MakeCanvas(thePhoto);
    constexpr double kIdentical = std::numeric_limits<double>::infinity();
    const struct {
        const char* params;
        const char* filter;
        double minPSNR, maxPSNR;  // dB
    } kCases[] = {
        {"rect=0,0,120,90", "Triangle", 45.0, kIdentical},
        {"rect=0,0,120,90 interpolation=nearest", "Point", kIdentical, kIdentical},
        {"rect=0,0,120,90 ipl=false", "Triangle", 0.0, 40.0},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.params);
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.SetWidth(120), 0);
        ASSERT_EQ(theCanvas.SetHeight(90), 0);
        ASSERT_EQ(theCanvas.DrawCanvas(Handle(*thePicture), theCase.params, mRect), 0) << ErrorText(theCanvas);
        const Picture theExpected = jpegtest::ReadPNM(jpegtest::RunTool(
            mvtest::kConvert,
            {(mDir / "photo.ppm").string(), "-filter", theCase.filter, "-resize", "120x90!", "ppm:-"}, mDir.path()));
        const double thePSNR = jpegtest::PSNR(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected);
        EXPECT_GE(thePSNR, theCase.minPSNR);
        EXPECT_LE(thePSNR, theCase.maxPSNR);
    }
}

// A turned red picture on white: smoothed edges blend the two, unsmoothed ones are one or the other.
TEST_F(DrawCanvasTest, EdgeSmoothingBlendsTheTurnedEdges) {
    std::unique_ptr<Bitmap> thePicture = jpegtest::MakeCanvas(Uniform(40, 30, 255, 0, 0));
    for (const bool theSmooth : {true, false}) {
        SCOPED_TRACE(theSmooth ? "smoothed" : "not smoothed");
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.SetWidth(100), 0);
        ASSERT_EQ(theCanvas.SetHeight(100), 0);
        ASSERT_EQ(theCanvas.Erase(), 0);
        const std::string theParams = std::string("rect=30,30,70,60 rotate=30,50,45 edgesmoothing=") + (theSmooth ? "true" : "false");
        ASSERT_EQ(theCanvas.DrawCanvas(Handle(*thePicture), theParams, mRect), 0) << ErrorText(theCanvas);
        const Picture thePixels = jpegtest::BitmapPicture(theCanvas.GetBitmap());
        int32_t theRed = 0, theBlended = 0;
        for (size_t i = 0; i < thePixels.bytes.size(); i += 3) {
            const uint8_t g = thePixels.bytes[i + 1];
            if (thePixels.bytes[i] == 255 && g == 0 && thePixels.bytes[i + 2] == 0) ++theRed;
            else if (thePixels.bytes[i] == 255 && g > 0 && g < 255) ++theBlended;
        }
        EXPECT_GT(theRed, 900);  // about 40 x 30
        EXPECT_EQ(theBlended > 0, theSmooth) << theBlended;
    }
}

// A warp that cannot run fails the call with "IPL Error - " and the warp's text; the canvas keeps
// its pixels.
TEST_F(DrawCanvasTest, AWarpFailureIsReportedWithTheWarpsText) {
    std::unique_ptr<Bitmap> thePicture = jpegtest::MakeCanvas(Checkerboard(40, 30));
    const struct {
        const char* params;
        const char* error;
    } kCases[] = {
        {"rect=10,10,90,70 scale=1,0", "IPL Error - Singular transformation matrix"},
        {"rect=10,10,90,70 srcrect=50,50,60,60", "IPL Error - Region of interest outside the image"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.params);
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.SetWidth(100), 0);
        ASSERT_EQ(theCanvas.SetHeight(100), 0);
        ASSERT_EQ(theCanvas.Erase(), 0);
        const Picture theBefore = jpegtest::BitmapPicture(theCanvas.GetBitmap());
        EXPECT_EQ(theCanvas.DrawCanvas(Handle(*thePicture), theCase.params, mRect), 1);
        EXPECT_NE(ErrorText(theCanvas).find(theCase.error), std::string::npos) << ErrorText(theCanvas);
        EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theBefore);
    }
}

}  // namespace
