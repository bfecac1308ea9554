// The interpolating placement: how a matrix is cleaned and which resampling it chooses, and the
// resampled pixels against ImageMagick's filters of the same kind.
#include "Graphics/Bitmap.h"
#include "Graphics/GDIHandle.h"
#include "ImportExport/IPLWarp.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using jpegtest::Picture;

std::unique_ptr<Bitmap> SizedBitmap(int32_t inWidth, int32_t inHeight) {
    auto theBitmap = std::make_unique<Bitmap>();
    EXPECT_EQ(theBitmap->SetSize(inWidth, inHeight, 32, nullptr), 0);
    return theBitmap;
}

AffineMatrix Matrix(float a, float b, float c, float d, float tx, float ty) {
    AffineMatrix m;
    m.a = a, m.b = b, m.c = c, m.d = d, m.tx = tx, m.ty = ty;
    return m;
}

TEST(IPLWarpTest, ScaleOnlyMatricesResizeAndStrongShrinksSupersample) {
    struct Case {
        const char* name;
        AffineMatrix matrix;
        int32_t interpolation;
        IntSize size;
        bool scaleOnly;
        int32_t chosen;
    };
    const Case kCases[] = {
        {"half size is linear", Matrix(0.5f, 0, 0, 0.5f, 0, 0), IPLWarp::kAutomatic, {501, 401}, true, 1},
        {"below 0.4 supersamples", Matrix(0.3f, 0, 0, 0.3f, 0, 0), IPLWarp::kAutomatic, {301, 241}, true, 3},
        {"an explicit mode stays", Matrix(0.3f, 0, 0, 0.3f, 0, 0), 2, {301, 241}, true, 2},
        {"a move is a warp", Matrix(0.3f, 0, 0, 0.3f, 5, 0), IPLWarp::kAutomatic, {301, 241}, false, 1},
        {"a near-one coefficient snaps", Matrix(0.9999999f, 0, 0, 1, 0, 0), IPLWarp::kAutomatic, {1000, 800}, true, 1},
        {"a shear moving no pixel is dropped", Matrix(1, 0, 0.00005f, 1, 0, 0), IPLWarp::kAutomatic, {1000, 800}, true,
         1},
    };
    auto theSource = SizedBitmap(1000, 800);
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        IPLWarp theWarp;
        theWarp.SetInterpolation(theCase.interpolation);
        theWarp.SetSource(theSource.get());
        theWarp.SetMatrix(theCase.matrix);
        theWarp.CleanMatrix();
        EXPECT_EQ(theWarp.IsScaleOnly(), theCase.scaleOnly);
        EXPECT_EQ(theWarp.GetInterpolation(), theCase.chosen);
        if (theCase.scaleOnly) {
            EXPECT_EQ(theWarp.ResizedSize(), theCase.size);
        }
    }
}

// Each case: the warp's matrix and interpolation, and ImageMagick's operations for the same mapping.
TEST(IPLWarpTest, ResamplingAgreesWithImageMagick) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    const Picture thePhoto = jpegtest::PhotoPicture(240, 180, 3);
    jpegtest::WritePNM(theDir / "photo.ppm", thePhoto);
    struct Case {
        const char* name;
        AffineMatrix matrix;
        int32_t interpolation;
        IntSize size;
        std::vector<std::string> imageMagick;
        double minPSNR;  // dB
    };
    // Shrinks by 6 (the supersampling averages the covered pixels, as ImageMagick's box filter does:
    // about 62 dB) and enlarges by 2 (linear interpolation against ImageMagick's triangle filter: about
    // 51 dB); nearest-neighbour enlargement and a quarter turn give ImageMagick's pixels exactly.
    const Case kCases[] = {
        {"supersampling", Matrix(39.0f / 239, 0, 0, 29.0f / 179, 0, 0), IPLWarp::kAutomatic, {40, 30},
         {"-filter", "Box", "-resize", "40x30!"}, 58.0},
        {"linear enlargement", Matrix(479.0f / 239, 0, 0, 359.0f / 179, 0, 0), 1, {480, 360},
         {"-filter", "Triangle", "-resize", "480x360!"}, 48.0},
        {"nearest enlargement", Matrix(479.0f / 239, 0, 0, 359.0f / 179, 0, 0), 0, {480, 360},
         {"-filter", "Point", "-resize", "480x360!"}, 99.0},
        {"a quarter turn", Matrix(0, 1, -1, 0, 179, 0), 1, {180, 240}, {"-rotate", "90"}, 99.0},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        auto theSource = jpegtest::MakeCanvas(thePhoto);
        auto theDest = SizedBitmap(theCase.size.width, theCase.size.height);
        IPLWarp theWarp;
        theWarp.SetInterpolation(theCase.interpolation);
        theWarp.SetEdgeSmoothing(false);
        theWarp.SetSource(theSource.get());
        theWarp.SetDestination(theDest.get());
        theWarp.SetMatrix(theCase.matrix);
        theWarp.SetSourceRect({0, 0, 240, 180});
        ASSERT_EQ(theWarp.Execute(), 0) << theWarp.GetErrorText();
        std::vector<std::string> theArguments{(theDir / "photo.ppm").string()};
        theArguments.insert(theArguments.end(), theCase.imageMagick.begin(), theCase.imageMagick.end());
        theArguments.push_back("ppm:-");
        const Picture theExpected = jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, theArguments, theDir.path()));
        EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(*theDest), theExpected), theCase.minPSNR);
    }
}

TEST(IPLWarpTest, AWarpWritesOnlyWhereThePictureLands) {
    auto theSource = jpegtest::MakeCanvas(jpegtest::PhotoPicture(20, 20, 3));
    auto theDest = SizedBitmap(100, 100);
    const Picture theBefore = jpegtest::BitmapPicture(*theDest);
    IPLWarp theWarp;
    theWarp.SetEdgeSmoothing(false);
    theWarp.SetSource(theSource.get());
    theWarp.SetDestination(theDest.get());
    // Pixel centres 0 .. 19 land on 30 .. 68 (and 40 .. 78); each source pixel covers two.
    theWarp.SetMatrix(Matrix(2, 0, 0, 2, 30, 40));
    ASSERT_EQ(theWarp.Execute(), 0);
    const Picture theAfter = jpegtest::BitmapPicture(*theDest);
    int32_t theChanged = 0, theOutside = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const size_t i = (size_t(y) * 100 + x) * 3;
            const bool theSame = std::equal(&theAfter.bytes[i], &theAfter.bytes[i] + 3, &theBefore.bytes[i]);
            const bool theInside = x >= 29 && x <= 68 && y >= 39 && y <= 78;
            theChanged += !theSame;
            theOutside += !theSame && !theInside;
        }
    EXPECT_EQ(theChanged, 40 * 40);
    EXPECT_EQ(theOutside, 0);
}

TEST(IPLWarpTest, AScriptsHandleWarpsAsTheBitmapItHolds) {
    auto theSource = jpegtest::MakeCanvas(jpegtest::PhotoPicture(40, 30, 3));
    const AffineMatrix theRotation = Matrix(0.8f, 0.6f, -0.6f, 0.8f, 30, 5);
    auto Warped = [&](auto inSetSource) {
        auto theDest = SizedBitmap(70, 60);
        IPLWarp theWarp;
        inSetSource(theWarp);
        theWarp.SetDestination(theDest.get());
        theWarp.SetMatrix(theRotation);
        EXPECT_EQ(theWarp.Execute(), 0) << theWarp.GetErrorText();
        return jpegtest::BitmapPicture(*theDest);
    };
    const Picture theDirect = Warped([&](IPLWarp& ioWarp) { ioWarp.SetSource(theSource.get()); });
    // The memory device context a script would hand over, holding the picture's bitmap.
    GDIHandle theHandle(platform::gdi::HGDIOBJ(theSource->GetHDC()));
    const Picture theCopied = Warped([&](IPLWarp& ioWarp) { ioWarp.SetSourceImage(theHandle); });
    EXPECT_EQ(theCopied, theDirect);
    EXPECT_NE(theCopied, jpegtest::BitmapPicture(*SizedBitmap(70, 60)));

    // A handle that holds no bitmap sets no source, and the warp fails without touching the destination.
    auto theDest = SizedBitmap(10, 10);
    const Picture theBefore = jpegtest::BitmapPicture(*theDest);
    GDIHandle theNothing;
    IPLWarp theWarp;
    theWarp.SetSourceImage(theNothing);
    theWarp.SetDestination(theDest.get());
    EXPECT_NE(theWarp.Execute(), 0);
    EXPECT_EQ(jpegtest::BitmapPicture(*theDest), theBefore);
}

}  // namespace
