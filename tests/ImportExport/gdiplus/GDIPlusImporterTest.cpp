// The GDI+ module through the canvas engine ("modules=GDI") and on its own: TIFF pages and GIF frames
// chosen by "image" draw as ImageMagick decodes them, a page or frame the picture lacks fails with
// "Unable to draw image.", a TIFF of unequal resolutions is placed at the lower one, a scaled draw goes
// through the module's own matrix, and a large picture whose size the information search knows is not
// decoded to be measured. With the library missing (GDIPlusAbsent, run with MORVELLAN_GDIPLUS naming a
// file that does not exist) the module is passed over.
#include "ESource/ECanvas.h"
#include "ImportExport/GDIPlusAvailability.h"
#include "ImportExport/gdiplus/GDIPlusImporter.h"
#include "Utilities/Errors/ErrorList.h"
#include "platform/gdiplus/GdiPlus.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using jpegtest::Picture;

std::string ErrorText(ECanvas& inCanvas) { return inCanvas.GetError() ? inCanvas.GetError()->GetText() : ""; }

// True when this process was pointed at a GDI+ library file that is not there.
bool LibraryMissing() {
    const char* theFile = std::getenv("MORVELLAN_GDIPLUS");
    return theFile && *theFile && !std::filesystem::exists(theFile);
}

class GDIPlusImporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (LibraryMissing()) GTEST_SKIP() << "GDI+ is pointed at a missing file";
        ASSERT_TRUE(StartGDIPlus());
    }
    std::string Make(const std::string& inName, std::vector<std::string> inArguments) {
        inArguments.push_back((mDir / inName).string());
        jpegtest::RunTool(mvtest::kConvert, inArguments, mDir.path());
        return (mDir / inName).string();
    }
    Picture ImageMagick(const std::string& inFile) {
        return jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, {inFile, "-alpha", "off", "-depth", "8", "ppm:-"}, mDir.path()));
    }
    // Three pages of 60 x 40 (red, a gradient, blue) or three frames of 20 x 20 (red, green, blue).
    std::string ThreePageTIFF() {
        return Make("three.tif", {"-size", "60x40", "xc:red", "gradient:yellow-navy", "xc:blue", "-depth", "8", "-compress", "lzw"});
    }
    std::string ThreeFrameGIF() {
        return Make("three.gif", {"-size", "20x20", "xc:red", "gradient:lime-navy", "xc:blue", "-loop", "0"});
    }

    mvtest::TempDir mDir;
    std::string mRect;
};

TEST_F(GDIPlusImporterTest, PagesAndFramesChosenByImageDrawAsImageMagickDecodesThem) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theTIFF = ThreePageTIFF(), theGIF = ThreeFrameGIF();
    struct Case {
        const char* what;
        std::string file;
        const char* image;
    } const kCases[] = {
        {"TIFF page 2", theTIFF, "1"}, {"TIFF page 3", theTIFF, "2"}, {"GIF frame 2", theGIF, "1"},
        {"GIF frame 3", theGIF, "2"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        const Picture theExpected = ImageMagick(theCase.file + "[" + theCase.image + "]");
        ECanvas theCanvas;
        const std::string theParams = "modules=GDI image=" + std::to_string(std::stoi(theCase.image) + 1);
        ASSERT_EQ(theCanvas.DrawFile(theCase.file, theParams, mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected);
        EXPECT_EQ(mRect, theCase.file == theTIFF ? "0,0,60,40" : "0,0,20,20");
    }
}

TEST_F(GDIPlusImporterTest, APageOrFrameThePictureLacksFailsToDraw) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    struct Case {
        const char* what;
        std::string file;
        const char* params;
    } const kCases[] = {
        {"frame 5 of a 3-frame GIF", ThreeFrameGIF(), "modules=GDI image=5"},
        {"page 4 of a 3-page TIFF", ThreePageTIFF(), "modules=GDI image=4"},
        {"page 2 of a PNG", Make("one.png", {"-size", "8x8", "xc:red"}), "modules=GDI image=2"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        ECanvas theCanvas;
        EXPECT_NE(theCanvas.DrawFile(theCase.file, theCase.params, mRect), 0);
        EXPECT_NE(ErrorText(theCanvas).find("Unable to draw image."), std::string::npos) << ErrorText(theCanvas);
    }
}

TEST_F(GDIPlusImporterTest, ATIFFOfUnequalResolutionsIsPlacedAtTheLowerOne) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theFile =
        Make("dpi.tif", {"-size", "600x400", "gradient:white-black", "-units", "PixelsPerInch", "-density", "300x150"});
    GDIPlusImporter theImporter;
    const std::string theBytes = mvtest::ReadFileBytes(theFile);
    theImporter.OpenData(theBytes.data(), int32_t(theBytes.size()));
    EXPECT_EQ(theImporter.GetNaturalRect(), (IntRect{0, 0, 600, 400}));
    EXPECT_EQ(theImporter.GetBounds(), (IntRect{0, 0, 300, 400}));
    theImporter.SetSourceRect({0, 0, 150, 200});
    EXPECT_EQ(theImporter.GetSourceRect(), (IntRect{0, 0, 300, 200}));

    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.DrawFile(theFile, "modules=GDI", mRect), 0) << ErrorText(theCanvas);
    EXPECT_EQ(mRect, "0,0,300,400");
}

TEST_F(GDIPlusImporterTest, AScaledDrawThroughTheModulesMatrixIsCloseToImageMagicksResize) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theFile = Make("photo.png", {"-size", "200x120", "plasma:fractal", "-seed", "7", "-blur", "0x2"});
    const Picture theExpected =
        jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, {theFile, "-resize", "100x60!", "-depth", "8", "ppm:-"}, mDir.path()));
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.DrawFile(theFile, "modules=GDI width=100 height=60", mRect), 0) << ErrorText(theCanvas);
    const Picture theDrawn = jpegtest::BitmapPicture(theCanvas.GetBitmap());
    ASSERT_EQ(theDrawn.width, 100);
    ASSERT_EQ(theDrawn.height, 60);
    EXPECT_GT(jpegtest::PSNR(theDrawn, theExpected), 28.0);
}

TEST_F(GDIPlusImporterTest, OnlySmallPicturesAreDecodedToBeMeasured) {
    // A JPEG header of the given size and nothing of its picture: only GDI+ reading it fails.
    const auto HeaderOnly = [](uint16_t inWidth, uint16_t inHeight) {
        std::string theBytes = {'\xFF', '\xD8', '\xFF', '\xC0', 0, 11, 8};
        for (const uint16_t theValue : {inHeight, inWidth}) theBytes += {char(theValue >> 8), char(theValue & 0xFF)};
        theBytes += {1, 1, 0x11, 0, '\xFF', '\xD9'};
        return theBytes;
    };
    const std::string theLarge = HeaderOnly(3000, 2000), theSmall = HeaderOnly(100, 100);
    GDIPlusImporter theLargeImporter;
    theLargeImporter.OpenData(theLarge.data(), int32_t(theLarge.size()));
    EXPECT_EQ(theLargeImporter.GetNaturalRect(), (IntRect{0, 0, 3000, 2000}));
    EXPECT_EQ(theLargeImporter.GetErrorText(), nullptr);

    GDIPlusImporter theSmallImporter;
    theSmallImporter.OpenData(theSmall.data(), int32_t(theSmall.size()));
    EXPECT_EQ(theSmallImporter.GetNaturalRect(), IntRect{});
    ASSERT_NE(theSmallImporter.GetErrorText(), nullptr);
    EXPECT_NE(std::string(theSmallImporter.GetErrorText()).find("Unable to draw image."), std::string::npos);
}

TEST_F(GDIPlusImporterTest, EmptyOrDamagedBytesEndInAnError) {
    GDIPlusImporter theEmpty;
    const char theByte = 0;
    theEmpty.OpenData(&theByte, 0);
    EXPECT_EQ(theEmpty.GetNaturalRect(), IntRect{});
    ASSERT_NE(theEmpty.GetErrorText(), nullptr);
    EXPECT_NE(std::string(theEmpty.GetErrorText()).find("Unable to create stream."), std::string::npos);

    GDIPlusImporter theMissing;
    theMissing.OpenFile((mDir / "none.png").c_str());
    ASSERT_NE(theMissing.GetErrorText(), nullptr);
    EXPECT_NE(std::string(theMissing.GetErrorText()).find("Unable to open file."), std::string::npos);

    // A PNG cut off inside its header.
    const std::string theDamaged("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x10\0\0\0\x10\0\x08\x02", 24);
    GDIPlusImporter theCut;
    theCut.OpenData(theDamaged.data(), int32_t(theDamaged.size()));
    EXPECT_EQ(theCut.GetNaturalRect(), IntRect{});
    ASSERT_NE(theCut.GetErrorText(), nullptr);
    EXPECT_NE(std::string(theCut.GetErrorText()).find("Unable to draw image."), std::string::npos);
}

TEST_F(GDIPlusImporterTest, DamagedPicturesAreDrawnOrRefusedThroughTheErrorList) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    for (const char* theName : {"p.png", "p.gif", "p.tif", "p.bmp", "p.jpg", "p.ico"}) {
        const std::string theBytes = mvtest::ReadFileBytes(Make(theName, {"-size", "40x30", "plasma:", "-seed", "3"}));
        ASSERT_GT(theBytes.size(), 64u) << theName;
        std::vector<std::string> theDamaged = {theBytes.substr(0, theBytes.size() / 2),
                                               theBytes.substr(0, theBytes.size() - 7), theBytes.substr(0, 24)};
        for (const size_t theAt : {size_t(8), size_t(16), theBytes.size() / 3, theBytes.size() / 2}) {
            std::string theFlipped = theBytes;
            theFlipped[theAt] = char(theFlipped[theAt] ^ 0xFF);
            theDamaged.push_back(theFlipped);
        }
        for (size_t i = 0; i < theDamaged.size(); ++i) {
            SCOPED_TRACE(std::string(theName) + " damage " + std::to_string(i));
            const auto thePath = mDir / "damaged.bin";
            mvtest::WriteFileBytes(thePath, theDamaged[i]);
            ECanvas theCanvas;
            if (theCanvas.DrawFile(thePath.string(), "modules=GDI", mRect) != 0) {
                EXPECT_FALSE(ErrorText(theCanvas).empty());
            }
        }
    }
}

TEST(GDIPlusLibrary, StartsFromItsFileAndNotFromAMissingOne) {
    EXPECT_FALSE(platform::gdiplus::CanStart("/nonexistent/libgdiplus.so.0"));
    if (!LibraryMissing()) {
        EXPECT_TRUE(platform::gdiplus::CanStart("libgdiplus.so.0"));
    }
}

// Run by its own CTest entry, with MORVELLAN_GDIPLUS naming a missing file.
TEST(GDIPlusAbsent, TheModuleIsPassedOver) {
    if (!LibraryMissing()) GTEST_SKIP() << "run with MORVELLAN_GDIPLUS naming a missing file";
    EXPECT_FALSE(StartGDIPlus());
    const std::string theBytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    mvtest::TempDir theDir;
    const auto thePath = theDir / "one.gif";
    mvtest::WriteFileBytes(thePath, theBytes);
    ECanvas theCanvas;
    std::string theRect;
    EXPECT_NE(theCanvas.DrawFile(thePath.string(), "modules=GDI", theRect), 0);
    EXPECT_NE(ErrorText(theCanvas).find("Not a valid image"), std::string::npos) << ErrorText(theCanvas);
    EXPECT_EQ(ErrorText(theCanvas).find("Unable to"), std::string::npos) << ErrorText(theCanvas);
}

}  // namespace
