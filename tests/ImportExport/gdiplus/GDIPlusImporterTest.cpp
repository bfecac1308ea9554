// The GDI+ module through the canvas engine ("modules=GDI") and on its own: TIFF pages and GIF frames
// chosen by "image" draw as ImageMagick decodes them, a page or frame the picture lacks fails with
// "Unable to draw image.", a TIFF of unequal resolutions is placed at the lower one (a part of it too),
// icons draw their largest image, a scaled draw goes through the module's own matrix, transparency
// (TIFF alpha of both kinds, BMPs with colour masks) is drawn as by the other modules, metafiles and CMYK
// JPEGs go to the next module, a large picture whose size the information search knows is not decoded
// to be measured, and hostile pictures (tests/ImportExport/gdiplus/make_hostile.py) are refused or drawn
// within the time-out with no pixel the decoder did not write (nor an index past a short palette). With
// the library missing (GDIPlusAbsent, run with MORVELLAN_GDIPLUS naming a file that does not exist) the
// module is passed over and the event log says so once.
#include "ESource/ECanvas.h"
#include "Graphics/BitmapLock.h"
#include "ImportExport/GDIPlusAvailability.h"
#include "ImportExport/gdiplus/GDIPlusImporter.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Settings/Settings.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/kernel/Win32Error.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/Utilities/Threads/LogonConfig.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using jpegtest::Picture;

std::string ErrorText(ECanvas& inCanvas) { return inCanvas.GetError() ? inCanvas.GetError()->GetText() : ""; }

std::filesystem::path HostileFixture(const char* inName) {
    return std::filesystem::path(MV_SOURCE_DIR) / "tests/ImportExport/gdiplus/hostile" / inName;
}

// The bitmap's 32-bit pixels, top row first, bytes B, G, R, A.
std::vector<uint8_t> Pixels32(Bitmap& inBitmap) {
    BitmapLock theLock(inBitmap);
    LockedPixels thePixels;
    if (!theLock.Lock(thePixels) || thePixels.pixelSize != 32) return {};
    std::vector<uint8_t> theBytes;
    for (int32_t y = 0; y < thePixels.rows; ++y) {
        const uint8_t* theRow = thePixels.base + y * thePixels.rowBytes;
        theBytes.insert(theBytes.end(), theRow, theRow + 4 * thePixels.width);
    }
    return theBytes;
}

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
    // A run-length BMP of a grey palette whose codes end at once: every pixel unwritten.
    std::string NoPixelsBMP(int32_t inWidth, int32_t inHeight) {
        std::string theBytes = {'B', 'M'};
        const auto Put = [&theBytes](uint32_t inValue, int inCount) {
            for (int i = 0; i < inCount; ++i) theBytes += char(inValue >> (8 * i));
        };
        const uint32_t theOffset = 14 + 40 + 256 * 4;
        Put(theOffset + 2, 4), Put(0, 4), Put(theOffset, 4);
        Put(40, 4), Put(uint32_t(inWidth), 4), Put(uint32_t(inHeight), 4), Put(1, 2), Put(8, 2), Put(1, 4), Put(2, 4);
        Put(2835, 4), Put(2835, 4), Put(256, 4), Put(0, 4);
        for (uint32_t i = 0; i < 256; ++i) Put(i * 0x010101u, 4);
        theBytes += {0, 1};
        const auto thePath = mDir / ("none" + std::to_string(inWidth) + ".bmp");
        mvtest::WriteFileBytes(thePath, theBytes);
        return thePath.string();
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
        {"image 2 of an icon", Make("two.ico", {"-size", "16x16", "xc:red", "xc:blue"}), "modules=GDI image=2"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        ECanvas theCanvas;
        EXPECT_NE(theCanvas.DrawFile(theCase.file, theCase.params, mRect), 0);
        EXPECT_NE(ErrorText(theCanvas).find("Unable to draw image."), std::string::npos) << ErrorText(theCanvas);
    }
}

// The library decodes every frame of a GIF it is given: it is given the frames up to the one drawn, their
// areas together held to twice the pixel limit (100 x 100 here) before it sees them, and the call says why
// it refused. A TIFF is given the page drawn alone, so its other pages cost nothing. The files are written
// by tests/ImportExport/make_images.py.
TEST_F(GDIPlusImporterTest, FramesAndPagesTogetherAreBoundedBeforeTheLibraryDecodesThem) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const mvtest::ScopedEnv theRegistry("MORVELLAN_REGISTRY", (mDir / "registry").string());
    ASSERT_EQ(WritePrefLong("MaxSize", 100), 0);
    const auto theFile = [&](const char* inKind, int inCount) {
        const std::string theName = std::string(inKind) + std::to_string(inCount) + "." + inKind;
        const auto theRun = mvtest::RunProgram("/usr/bin/python3", {MV_SOURCE_DIR "/tests/ImportExport/make_images.py", (mDir / theName).string(), inKind, std::to_string(inCount), "100", "100"}, mDir.path());
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        return (mDir / theName).string();
    };
    const std::string theGIF = theFile("gif", 3), theTIFF = theFile("tif", 3);
    const struct {
        std::string file;
        const char* image;
        bool drawn;
    } kCases[] = {{theFile("gif", 2), "1", true}, {theGIF, "1", true}, {theGIF, "3", false},
                  {theFile("tif", 2), "2", true}, {theTIFF, "1", true}, {theTIFF, "3", true}};
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.file + " image=" + theCase.image);
        ECanvas theCanvas;
        const int32_t theResult = theCanvas.DrawFile(theCase.file, std::string("modules=GDI image=") + theCase.image, mRect);
        if (theCase.drawn) {
            EXPECT_EQ(theResult, 0) << ErrorText(theCanvas);
            EXPECT_EQ(mRect, "0,0,100,100");
        } else {
            EXPECT_NE(theResult, 0);
            EXPECT_NE(ErrorText(theCanvas).find("images of the file together are larger than twice the maximum"), std::string::npos)
                << ErrorText(theCanvas);
        }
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
    theImporter.SetSourceRect({150, 50, 300, 200});
    EXPECT_EQ(theImporter.GetSourceRect(), (IntRect{300, 50, 600, 200}));

    // The whole picture is squeezed onto the lower resolution's side, whichever side that is, both when
    // GDI+ draws it (opaque) and when the drawer places it (with an alpha channel).
    const std::string theTall = Make("tall.tif", {"-size", "400x600", "plasma:", "-seed", "5", "-units",
                                                  "PixelsPerInch", "-density", "150x300"});
    const std::string theClear = Make("clear.tif", {"-size", "600x400", "plasma:", "-seed", "6", "-alpha", "set",
                                                    "-units", "PixelsPerInch", "-density", "300x150"});
    struct Case {
        std::string file;
        const char* size;
        const char* rect;
    } const kCases[] = {{theFile, "300x400!", "0,0,300,400"}, {theTall, "400x300!", "0,0,400,300"},
                        {theClear, "300x400!", "0,0,300,400"}};
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.file);
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theCase.file, "modules=GDI", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(mRect, theCase.rect);
        const Picture theExpected = jpegtest::ReadPNM(jpegtest::RunTool(
            mvtest::kConvert, {theCase.file, "-alpha", "off", "-resize", theCase.size, "-depth", "8", "ppm:-"}, mDir.path()));
        EXPECT_GT(jpegtest::PSNR(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected), 30.0);
    }

    // Part of the picture ("srcrect", in the bounds' scale) lands where the TIFF road puts it (which
    // places a tall one at the higher resolution instead).
    GDIPlusImporter theTallImporter;
    const std::string theTallBytes = mvtest::ReadFileBytes(theTall);
    theTallImporter.OpenData(theTallBytes.data(), int32_t(theTallBytes.size()));
    EXPECT_EQ(theTallImporter.GetBounds(), (IntRect{0, 0, 400, 300}));
    theTallImporter.SetSourceRect({100, 150, 400, 300});
    EXPECT_EQ(theTallImporter.GetSourceRect(), (IntRect{100, 300, 400, 600}));
    for (const char* theRect : {"srcrect=150,0,300,400", "srcrect=75,100,225,300"}) {
        SCOPED_TRACE(theRect);
        ECanvas theThroughGDI, theThroughTIFF;
        ASSERT_EQ(theThroughGDI.DrawFile(theFile, std::string("modules=GDI ") + theRect, mRect), 0)
            << ErrorText(theThroughGDI);
        ASSERT_EQ(theThroughTIFF.DrawFile(theFile, std::string("modules=TIF ") + theRect, mRect), 0)
            << ErrorText(theThroughTIFF);
        EXPECT_GT(jpegtest::PSNR(jpegtest::BitmapPicture(theThroughGDI.GetBitmap()),
                                 jpegtest::BitmapPicture(theThroughTIFF.GetBitmap())),
                  40.0);
    }
}

// An opaque picture is scaled by GDI+ through the module's matrix: a PNG, and a GIF, whose palette may
// have alpha but whose pixels are all opaque.
TEST_F(GDIPlusImporterTest, AScaledDrawThroughTheModulesMatrixIsCloseToImageMagicksResize) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string thePNG = Make("photo.png", {"-size", "200x120", "plasma:fractal", "-seed", "7", "-blur", "0x2"});
    const std::string theGIF = Make("photo.gif", {thePNG, "-colors", "256"});
    for (const std::string& theFile : {thePNG, theGIF}) {
        SCOPED_TRACE(theFile);
        const Picture theExpected = jpegtest::ReadPNM(
            jpegtest::RunTool(mvtest::kConvert, {theFile, "-resize", "100x60!", "-depth", "8", "ppm:-"}, mDir.path()));
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theFile, "modules=GDI width=100 height=60", mRect), 0) << ErrorText(theCanvas);
        const Picture theDrawn = jpegtest::BitmapPicture(theCanvas.GetBitmap());
        ASSERT_EQ(theDrawn.width, 100);
        ASSERT_EQ(theDrawn.height, 60);
        EXPECT_GT(jpegtest::PSNR(theDrawn, theExpected), 28.0);
    }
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

TEST_F(GDIPlusImporterTest, TransparentPixelsKeepTheirColourAsThroughTheOtherModules) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    // A pixel at 20/255 opacity, one half transparent, one opaque and one clear in a PNG, and a GIF of one
    // transparent colour. (libgdiplus reads no BMP with alpha.)
    const std::string thePNG = Make("alpha.png", {"-size", "1x1", "xc:rgba(71,26,54,0.0784)", "xc:rgba(200,100,50,0.5)",
                                                  "xc:rgb(10,200,30)", "xc:none", "+append", "+repage"});
    const std::string theGIF = Make("alpha.gif", {"-size", "3x2", "xc:red", "xc:none", "-append"});
    for (const std::string& theFile : {thePNG, theGIF}) {
        SCOPED_TRACE(theFile);
        ECanvas theThroughGDI, theThroughImageMagick;
        ASSERT_EQ(theThroughGDI.DrawFile(theFile, "modules=GDI", mRect), 0) << ErrorText(theThroughGDI);
        ASSERT_EQ(theThroughImageMagick.DrawFile(theFile, "modules=IM", mRect), 0) << ErrorText(theThroughImageMagick);
        const std::vector<uint8_t> theGDI = Pixels32(theThroughGDI.GetBitmap());
        ASSERT_FALSE(theGDI.empty());
        EXPECT_EQ(theGDI, Pixels32(theThroughImageMagick.GetBitmap()));
    }
}

TEST_F(GDIPlusImporterTest, IconsDrawTheirLargestImageWithTheMostColours) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theLarge = Make("g.png", {"-size", "256x256", "gradient:red-blue"});
    const std::string theSmall = Make("a.png", {theLarge, "-resize", "16x16"});
    const std::string theMiddle = Make("b.png", {theLarge, "-resize", "48x48"});
    // Two 32 x 32 images: 16 colours, then 32 bits.
    const std::string theFew = Make("few.bmp", {theLarge, "-resize", "32x32", "-colors", "16"});
    const std::string theMany = Make("many.png", {"-size", "32x32", "plasma:", "-seed", "2"});
    struct Case {
        const char* what;
        std::string file;
        int largest;  // its index in the icon
        const char* rect;
    } const kCases[] = {
        {"16, 48 and 256 as PNG", Make("up.ico", {theSmall, theMiddle, theLarge}), 2, "0,0,256,256"},
        {"256 as PNG, 48 and 16", Make("down.ico", {theLarge, theMiddle, theSmall}), 0, "0,0,256,256"},
        {"48 and 16", Make("bmp.ico", {theMiddle, theSmall}), 0, "0,0,48,48"},
        {"32 at 4 bits, then at 32", Make("depths.ico", {theFew, theMany}), 1, "0,0,32,32"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theCase.file, "modules=GDI", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(mRect, theCase.rect);
        EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()),
                  ImageMagick(theCase.file + "[" + std::to_string(theCase.largest) + "]"));
    }
}

// The largest difference between two pictures' bytes of the same size; 256 for sizes that differ.
int MostDifference(const std::vector<uint8_t>& inA, const std::vector<uint8_t>& inB) {
    if (inA.size() != inB.size() || inA.empty()) return 256;
    int theMost = 0;
    for (size_t i = 0; i < inA.size(); ++i) theMost = std::max(theMost, std::abs(int(inA[i]) - int(inB[i])));
    return theMost;
}

// ImageMagick's R, G, B, A bytes of a picture (one image of it: "file[i]") as B, G, R, A.
std::vector<uint8_t> ImageMagickBGRA(const std::string& inImage, const std::filesystem::path& inFolder) {
    std::string theBytes = jpegtest::RunTool(mvtest::kConvert, {inImage, "-depth", "8", "rgba:-"}, inFolder);
    for (size_t i = 0; i + 4 <= theBytes.size(); i += 4) std::swap(theBytes[i], theBytes[i + 2]);
    return {theBytes.begin(), theBytes.end()};
}

// An icon of one 256 x 256 image of 4-bit pixels (12 colours in bands) whose mask clears the top left
// 8 x 16 pixels.
std::string PaletteIcon256() {
    std::string theBytes;
    const auto Put = [&theBytes](uint32_t inValue, int inCount) {
        for (int i = 0; i < inCount; ++i) theBytes += char(inValue >> (8 * i));
    };
    const uint32_t theColours = 12, theRowBytes = 128, theMaskRowBytes = 32;
    const uint32_t theSize = 40 + 4 * theColours + 256 * (theRowBytes + theMaskRowBytes);
    for (const uint32_t theWord : {0u, 1u, 1u}) Put(theWord, 2);
    Put(0, 4);  // 256 x 256 written 0, no colour count
    Put(1, 2);
    Put(4, 2);
    Put(theSize, 4);
    Put(22, 4);
    for (const uint32_t theValue : {40u, 256u, 512u}) Put(theValue, 4);
    Put(1, 2);
    Put(4, 2);
    for (const uint32_t theValue : {0u, 0u, 0u, 0u, theColours, 0u}) Put(theValue, 4);
    for (uint32_t i = 0; i < theColours; ++i) Put(0x00102030u * (i + 1), 4);
    for (uint32_t y = 0; y < 256; ++y)  // from the bottom up
        for (uint32_t x = 0; x < theRowBytes; ++x) Put(uint32_t(((x / 8 + y / 32) % theColours) * 0x11), 1);
    for (uint32_t y = 0; y < 256; ++y) Put(y >= 240 ? 0xFF : 0, 1), Put(0, int(theMaskRowBytes - 1));
    return theBytes;
}

// An image of 256 pixels a side is written 0 in the directory: it is drawn with its alpha, and an image
// of such a side stored compressed is passed over for the next.
TEST_F(GDIPlusImporterTest, IconImagesOf256PixelsASideDrawWithTheirAlpha) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theOpaque = Make("g.png", {"-size", "256x256", "gradient:red-blue"});
    const std::string theHalf =
        Make("half.png", {"-size", "256x256", "gradient:rgba(255,0,0,0.2)-rgba(0,0,255,0.9)"});
    const std::string theFew = Make("few.png", {theOpaque, "-colors", "16", "-alpha", "off"});
    const std::string theSmall = Make("small.png", {theOpaque, "-resize", "16x16"});
    const std::string theMiddle = Make("middle.png", {theHalf, "-resize", "48x48"});
    const auto PaletteIcon = [this] {
        mvtest::WriteFileBytes(mDir / "palette.ico", PaletteIcon256());
        return (mDir / "palette.ico").string();
    };
    // ImageMagick writes the larger images of these as BMP images.
    struct Case {
        const char* what;
        std::string file;
        int drawn;  // the image's index in the icon
        const char* rect;
    } const kCases[] = {
        {"256 opaque, then 16", Make("opaque.ico", {theOpaque, theSmall, "-compress", "None"}), 0, "0,0,256,256"},
        {"16, then 256 at 20-90 % alpha", Make("half.ico", {theSmall, theHalf, "-compress", "None"}), 1, "0,0,256,256"},
        {"256 alone, 16 colours", Make("few.ico", {theFew, "-compress", "None"}), 0, "0,0,256,256"},
        {"256 at 4 bits with a mask", PaletteIcon(), 0, "0,0,256,256"},
        {"48, then 256 with a 1 x 1 hole", Make("hole.ico", {theMiddle, theOpaque, "-fill", "none", "-draw",
                                                               "color 3,5 point", "-compress", "None"}), 1,
         "0,0,256,256"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theCase.file, "modules=GDI", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(mRect, theCase.rect);
        EXPECT_LE(MostDifference(Pixels32(theCanvas.GetBitmap()),
                                 ImageMagickBGRA(theCase.file + "[" + std::to_string(theCase.drawn) + "]", mDir.path())),
                  0);
    }
    // A directory naming one 256 image 8,000 times: it is rewritten once, for the draw.
    {
        const std::string theOne = mvtest::ReadFileBytes(kCases[0].file);
        const uint32_t theCount = 8000, theShift = 16 * (theCount - 2);  // the icon has two entries
        std::string theMany = theOne.substr(0, 4) + char(theCount & 0xFF) + char(theCount >> 8);
        for (uint32_t i = 0; i < theCount; ++i) {
            std::string theEntry = theOne.substr(6, 16);
            const uint32_t theOffset = (uint8_t(theEntry[12]) | uint8_t(theEntry[13]) << 8 | uint8_t(theEntry[14]) << 16) +
                                       theShift;
            for (int b = 0; b < 4; ++b) theEntry[size_t(12 + b)] = char(theOffset >> (8 * b));
            theMany += theEntry;
        }
        theMany += theOne.substr(6 + 2 * 16);
        const auto theManyFile = mDir / "many.ico";
        mvtest::WriteFileBytes(theManyFile, theMany);
        ECanvas theCanvas;
        const auto theStart = std::chrono::steady_clock::now();
        ASSERT_EQ(theCanvas.DrawFile(theManyFile.string(), "modules=GDI", mRect), 0) << ErrorText(theCanvas);
        EXPECT_LT(std::chrono::steady_clock::now() - theStart, std::chrono::seconds(5));
        EXPECT_LE(MostDifference(Pixels32(theCanvas.GetBitmap()), ImageMagickBGRA(kCases[0].file + "[0]", mDir.path())), 0);
    }
    // The 256 image's pixels said to be run-length coded: the 16 x 16 one is drawn.
    std::string theBytes = mvtest::ReadFileBytes(kCases[0].file);
    const size_t theImageAt = uint8_t(theBytes[18]) | uint8_t(theBytes[19]) << 8;
    theBytes[theImageAt + 16] = 1;
    const auto theCoded = mDir / "coded.ico";
    mvtest::WriteFileBytes(theCoded, theBytes);
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.DrawFile(theCoded.string(), "modules=GDI", mRect), 0) << ErrorText(theCanvas);
    EXPECT_EQ(mRect, "0,0,16,16");
    EXPECT_LE(MostDifference(Pixels32(theCanvas.GetBitmap()), ImageMagickBGRA(kCases[0].file + "[1]", mDir.path())), 0);
}

TEST_F(GDIPlusImporterTest, StraightAlphaTIFFsKeepTheirColoursAsThroughTheOtherRoads) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::vector<std::string> thePixel = {"-size", "48x48", "xc:srgba(200,100,50,0.5)", "-compress", "lzw"};
    const auto WithDepth = [&thePixel](const char* inDepth, bool inAssociated) {
        std::vector<std::string> theArguments = thePixel;
        theArguments.insert(theArguments.end(), {"-depth", inDepth});
        if (inAssociated) theArguments.insert(theArguments.end(), {"-define", "tiff:alpha=associated"});
        return theArguments;
    };
    struct Case {
        const char* what;
        std::string file;
    } const kCases[] = {
        {"16 bits, unassociated", Make("u16.tif", WithDepth("16", false))},
        {"8 bits, unassociated", Make("u8.tif", WithDepth("8", false))},
        {"16 bits, associated", Make("a16.tif", WithDepth("16", true))},
        {"8 bits, associated", Make("a8.tif", WithDepth("8", true))},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        // ImageMagick reads 200, 100, 50 (199, 99, 49 from 8 bits stored associated) at half opacity.
        const std::string theImageMagick =
            jpegtest::RunTool(mvtest::kConvert, {theCase.file, "-depth", "8", "rgba:-"}, mDir.path());
        ASSERT_EQ(theImageMagick.size(), size_t(48 * 48 * 4));
        ECanvas theThroughGDI, theThroughTIFF;
        ASSERT_EQ(theThroughGDI.DrawFile(theCase.file, "modules=GDI", mRect), 0) << ErrorText(theThroughGDI);
        ASSERT_EQ(theThroughTIFF.DrawFile(theCase.file, "modules=TIF", mRect), 0) << ErrorText(theThroughTIFF);
        const std::vector<uint8_t> thePixels = Pixels32(theThroughGDI.GetBitmap());
        EXPECT_LE(MostDifference(thePixels, Pixels32(theThroughTIFF.GetBitmap())), 1);
        ASSERT_GE(thePixels.size(), size_t(4));
        for (int c = 0; c < 3; ++c)  // B, G, R against R, G, B
            EXPECT_LE(std::abs(int(thePixels[size_t(c)]) - int(uint8_t(theImageMagick[size_t(2 - c)]))), 1) << c;
    }
}

// Gray with alpha: 8-bit pages drawn by GDI+ as ImageMagick reads them, placed by the drawer and scaled
// too; 16-bit ones, whose alpha it drops, refused with the reason and drawn by the next module.
TEST_F(GDIPlusImporterTest, GrayTIFFsWithAlphaDrawAsImageMagickReadsThemOrGoToTheNextModule) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const auto Gray = [this](const std::string& inName, const char* inDepth, bool inAssociated) {
        std::vector<std::string> theArguments = {"-size", "16x8", "gradient:rgba(250,250,250,0.9)-rgba(20,20,20,0.3)",
                                                 "-colorspace", "gray", "-depth", inDepth, "-compress", "lzw"};
        if (inAssociated) theArguments.insert(theArguments.end(), {"-define", "tiff:alpha=associated"});
        return Make(inName, theArguments);
    };
    struct Case {
        const char* what;
        std::string file;
        bool drawn;  // by GDI+
    } const kCases[] = {
        {"8 bits, unassociated", Gray("u8.tif", "8", false), true},
        {"8 bits, associated", Gray("a8.tif", "8", true), true},
        {"16 bits, unassociated", Gray("u16.tif", "16", false), false},
        {"16 bits, associated", Gray("a16.tif", "16", true), false},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        ASSERT_NE(jpegtest::RunTool(mvtest::kConvert, {theCase.file, "-format", "%[channels]", "info:"}, mDir.path())
                      .find("graya"),
                  std::string::npos);
        const std::vector<uint8_t> theExpected = ImageMagickBGRA(theCase.file, mDir.path());
        ECanvas theThroughGDI;
        const int theResult = theThroughGDI.DrawFile(theCase.file, "modules=GDI", mRect);
        if (theCase.drawn) {
            ASSERT_EQ(theResult, 0) << ErrorText(theThroughGDI);
            EXPECT_LE(MostDifference(Pixels32(theThroughGDI.GetBitmap()), theExpected), 1);
            // Scaled, its top left pixel keeps its gray and its alpha.
            ECanvas theScaled;
            ASSERT_EQ(theScaled.DrawFile(theCase.file, "modules=GDI width=32", mRect), 0) << ErrorText(theScaled);
            const std::vector<uint8_t> thePixels = Pixels32(theScaled.GetBitmap());
            ASSERT_GE(thePixels.size(), size_t(4));
            for (const int c : {0, 3}) EXPECT_NEAR(thePixels[size_t(c)], theExpected[size_t(c)], 3) << c;
            continue;
        }
        EXPECT_NE(theResult, 0);
        EXPECT_NE(ErrorText(theThroughGDI).find("gray TIFF"), std::string::npos) << ErrorText(theThroughGDI);
        ECanvas theNext, theTIFF;
        ASSERT_EQ(theNext.DrawFile(theCase.file, "modules=GDI,TIF", mRect), 0) << ErrorText(theNext);
        ASSERT_EQ(theTIFF.DrawFile(theCase.file, "modules=TIF", mRect), 0) << ErrorText(theTIFF);
        EXPECT_EQ(Pixels32(theNext.GetBitmap()), Pixels32(theTIFF.GetBitmap()));
    }
}

// A BMP of 32-bit pixels with colour masks in the given order (R, G, B, A), rows from the top down.
std::string MaskedBMP(int32_t inWidth, int32_t inHeight, const uint32_t (&inMasks)[4],
                      const std::vector<uint32_t>& inPixels) {
    std::string theBytes;
    const auto Put = [&theBytes](uint32_t inValue, int inCount) {
        for (int i = 0; i < inCount; ++i) theBytes += char(inValue >> (8 * i));
    };
    const uint32_t theOffset = 14 + 108;
    theBytes += "BM";
    for (const uint32_t theValue : {theOffset + uint32_t(4 * inPixels.size()), 0u, theOffset}) Put(theValue, 4);
    for (const uint32_t theValue : {108u, uint32_t(inWidth), uint32_t(-inHeight)}) Put(theValue, 4);
    Put(1, 2);
    Put(32, 2);
    for (const uint32_t theValue : {3u, uint32_t(4 * inPixels.size()), 2835u, 2835u, 0u, 0u}) Put(theValue, 4);
    for (const uint32_t theMask : inMasks) Put(theMask, 4);
    Put(0x73524742, 4);        // sRGB
    theBytes.append(48, '\0');  // end points and gammas
    for (const uint32_t thePixel : inPixels) Put(thePixel, 4);
    return theBytes;
}

TEST_F(GDIPlusImporterTest, BMPsWithColourMasksDrawAsThroughImageMagickOrFailWithTheReason) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const auto theOddOrder = mDir / "odd.bmp";
    const std::vector<uint32_t> thePixels = {0xFF0000FF, 0x8000FF00, 0x40FF0000, 0x00FFFFFF, 0xC0336699, 0xFF000000};
    mvtest::WriteFileBytes(theOddOrder, MaskedBMP(3, 2, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, thePixels));
    struct Case {
        const char* what;
        std::string file;
    } const kCases[] = {
        {"48 x 48 with an alpha mask", Make("v5.bmp", {"-size", "48x48", "xc:srgba(200,100,50,0.5)"})},
        {"3 x 2 from the top down, masks in another order", theOddOrder.string()},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        ECanvas theThroughGDI, theThroughImageMagick;
        ASSERT_EQ(theThroughGDI.DrawFile(theCase.file, "modules=GDI", mRect), 0) << ErrorText(theThroughGDI);
        ASSERT_EQ(theThroughImageMagick.DrawFile(theCase.file, "modules=IM", mRect), 0)
            << ErrorText(theThroughImageMagick);
        EXPECT_LE(MostDifference(Pixels32(theThroughGDI.GetBitmap()), Pixels32(theThroughImageMagick.GetBitmap())), 1);
    }
    // Larger than an icon can say: refused with the reason; the module after it draws it.
    const std::string theLarge =
        Make("large.bmp", {"-size", "300x200", "gradient:rgba(255,0,0,0.2)-rgba(0,0,255,0.9)"});
    ECanvas theRefused;
    EXPECT_NE(theRefused.DrawFile(theLarge, "modules=GDI", mRect), 0);
    EXPECT_NE(ErrorText(theRefused).find("256 x 256"), std::string::npos) << ErrorText(theRefused);
    ECanvas theNext;
    EXPECT_EQ(theNext.DrawFile(theLarge, "modules=GDI,IM", mRect), 0) << ErrorText(theNext);
}

// ImageMagick scales a sample of fewer than 8 bits by shifting it up (15 of 4 bits reads 240, where an
// opaque alpha must read 255): pictures are compared at the samples' own bits.
TEST_F(GDIPlusImporterTest, BMPsOf16BitsWithColourMasksDrawAsImageMagickReadsThem) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    // Five pixels a row: rows padded to whole words.
    const std::vector<std::string> theAlpha = {"-size", "5x3", "gradient:rgba(16,16,16,0.5)-rgba(250,120,30,0.9)"};
    const std::vector<std::string> theOpaque = {"-size", "5x3", "gradient:rgb(16,16,16)-rgb(250,120,30)", "-alpha", "off"};
    const auto Subtype = [](std::vector<std::string> inArguments, const char* inSubtype) {
        inArguments.insert(inArguments.end(), {"-define", std::string("bmp:subtype=") + inSubtype});
        return inArguments;
    };
    struct Case {
        const char* subtype;
        int bits[4];  // of blue, green, red and alpha
    } const kCases[] = {
        {"ARGB4444", {4, 4, 4, 4}}, {"ARGB1555", {5, 5, 5, 1}}, {"RGB565", {5, 6, 5, 8}}, {"RGB555", {5, 5, 5, 8}}};
    for (const auto& [theSubtype, theBits] : kCases) {
        SCOPED_TRACE(theSubtype);
        const bool theHasAlpha = theSubtype[0] == 'A';
        const std::string theFile =
            Make(std::string(theSubtype) + ".bmp", Subtype(theHasAlpha ? theAlpha : theOpaque, theSubtype));
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theFile, "modules=GDI", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(mRect, "0,0,5,3");
        std::vector<uint8_t> theDrawn = Pixels32(theCanvas.GetBitmap()), theRead = ImageMagickBGRA(theFile, mDir.path());
        ASSERT_EQ(theDrawn.size(), theRead.size());
        for (size_t i = 0; i < theDrawn.size(); ++i) {
            theDrawn[i] = uint8_t(theDrawn[i] >> (8 - theBits[i % 4]));
            theRead[i] = uint8_t(theRead[i] >> (8 - theBits[i % 4]));
        }
        EXPECT_EQ(theDrawn, theRead);
        // Opaque pixels are opaque.
        if (!theHasAlpha) {
            EXPECT_EQ(Pixels32(theCanvas.GetBitmap())[3], 255);
        }
    }
}

// An index past the palette shows its first colour, as ImageMagick shows it, never the helper's memory.
TEST_F(GDIPlusImporterTest, APaletteShorterThanItsIndicesShowsItsFirstColour) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    for (const char* theName : {"short-palette.bmp", "short-palette.ico", "short-palette.gif"}) {
        SCOPED_TRACE(theName);
        const std::string theFile = HostileFixture(theName).string();
        ECanvas theThroughGDI;
        ASSERT_EQ(theThroughGDI.DrawFile(theFile, "modules=GDI", mRect), 0) << ErrorText(theThroughGDI);
        const Picture theDrawn = jpegtest::BitmapPicture(theThroughGDI.GetBitmap());
        // ImageMagick reads it with a warning of the indices past the palette (its exit code says so).
        const Picture theExpected = jpegtest::ReadPNM(
            mvtest::RunProgram(mvtest::kConvert, {theFile, "-alpha", "off", "-depth", "8", "ppm:-"}, mDir.path()).out);
        ASSERT_GT(theExpected.width, 0);
        EXPECT_EQ(theDrawn, theExpected);
        // The first colour everywhere but the one pixel of the second (the GIF's blue).
        std::set<std::vector<uint8_t>> theColours;
        for (size_t i = 0; i + 3 <= theDrawn.bytes.size(); i += 3)
            theColours.insert({theDrawn.bytes.begin() + ptrdiff_t(i), theDrawn.bytes.begin() + ptrdiff_t(i + 3)});
        EXPECT_LE(theColours.size(), 2u);
    }
}

TEST_F(GDIPlusImporterTest, MetafilesAndCMYKJPEGsGoToTheNextModule) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theCMYK = Make("cmyk.jpg", {"-size", "32x24", "plasma:", "-seed", "4", "-colorspace", "CMYK"});
    const std::string theMetafile = HostileFixture("zero-size-record.wmf").string();
    for (const std::string& theFile : {theCMYK, theMetafile}) {
        SCOPED_TRACE(theFile);
        ECanvas theCanvas;
        EXPECT_NE(theCanvas.DrawFile(theFile, "modules=GDI", mRect), 0);
        EXPECT_NE(ErrorText(theCanvas).find("Not a valid image"), std::string::npos) << ErrorText(theCanvas);
        // The module after it draws them.
        ECanvas theNext;
        EXPECT_EQ(theNext.DrawFile(theFile, theFile == theCMYK ? "modules=GDI,IM" : "", mRect), 0) << ErrorText(theNext);
    }
}

TEST_F(GDIPlusImporterTest, HostilePicturesAreRefusedOrDrawnWithOnlyThePixelsTheDecoderWrote) {
    struct Case {
        const char* file;
        const char* error;  // null: drawn
    } const kCases[] = {
        {"polypolygon-overrun.wmf", "Not a valid image"},
        {"zero-size-record.wmf", "Not a valid image"},
        {"zero-size-record.emf", "Not a valid image"},
        {"nine-byte-record.emf", "Not a valid image"},
        {"rle8-30000.bmp", "Image is bigger than the maximum"},
        {"huge-png.ico", "Image is bigger than the maximum"},
        {"rle8-no-pixels.bmp", nullptr},
        {"rle8-few-pixels.bmp", nullptr},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.file);
        std::vector<uint8_t> theFirst;
        for (int theDraw = 0; theDraw < 2; ++theDraw) {
            ECanvas theCanvas;
            const int32_t theResult =
                theCanvas.DrawFile(HostileFixture(theCase.file).string(), "modules=GDI timeout=5", mRect);
            if (theCase.error) {
                EXPECT_NE(theResult, 0);
                EXPECT_NE(ErrorText(theCanvas).find(theCase.error), std::string::npos) << ErrorText(theCanvas);
                break;
            }
            ASSERT_EQ(theResult, 0) << ErrorText(theCanvas);
            const std::vector<uint8_t> thePixels = Pixels32(theCanvas.GetBitmap());
            ASSERT_EQ(thePixels.size(), size_t(64 * 64 * 4));
            // Unwritten pixels are palette entry 0 (black), every draw alike; only the run of five is grey.
            size_t theLit = 0;
            for (size_t i = 0; i < thePixels.size(); i += 4) theLit += thePixels[i] | thePixels[i + 1] | thePixels[i + 2] ? 1 : 0;
            EXPECT_LE(theLit, 5u);
            if (theDraw == 0) theFirst = thePixels;
            else EXPECT_EQ(thePixels, theFirst);
        }
    }
}

// The helper GDI+ runs in, given what the module would refuse: its endless loop ends at the deadline, and
// a decode larger than its memory allows ends in an error.
// A call acting as another user draws as any other: its helper, started by the impersonating thread or
// ahead of it, runs unprivileged whoever the caller is.
TEST_F(GDIPlusImporterTest, ADrawActingAsAnotherUserIsDrawnAsAnyOther) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    if (geteuid() != 0 || !getpwnam("nobody")) GTEST_SKIP() << "switching users needs root and the user nobody";
    const mvtest::ScopedEnv theRegistry("MORVELLAN_REGISTRY", (mDir / "registry").string());
    ASSERT_EQ(WritePrefLong("EnableImpersonation", 1), 0);
    mvtest::UseLogonConfig(mDir / "pam", mvtest::LogonAnswer::kPermit);
    const std::string theGIF = ThreeFrameGIF();
    std::filesystem::permissions(mDir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    const Picture theExpected = ImageMagick(theGIF + "[1]");
    for (int theDraw = 0; theDraw < 3; ++theDraw) {
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theGIF, "modules=GDI image=2 user=nobody password=Zq9secret", mRect), 0)
            << ErrorText(theCanvas);
        EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected);
    }
}

TEST_F(GDIPlusImporterTest, TheHelperIsBoundedByTheDeadlineAndItsMemory) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    namespace gdiplus = platform::gdiplus;
    using Clock = std::chrono::steady_clock;
    const std::string theLoop = mvtest::ReadFileBytes(HostileFixture("zero-size-record.emf"));
    const std::string theLarge = mvtest::ReadFileBytes(HostileFixture("rle8-30000.bmp"));
    const std::string theBig = mvtest::ReadFileBytes(Make("big.png", {"-size", "1500x1500", "gradient:red-blue"}));
    const auto Bytes = [](const std::string& inBytes) {
        return std::span(reinterpret_cast<const uint8_t*>(inBytes.data()), inBytes.size());
    };
    gdiplus::Picture thePicture;
    // Read in time (on a machine slow enough the read itself meets the deadline), the metafile's drawing
    // loops until the deadline ends it.
    const gdiplus::Limits theSecond{Clock::now() + std::chrono::seconds(1), 4000000};
    if (const gdiplus::Status theRead = thePicture.Load(Bytes(theLoop), 0, theSecond); theRead != gdiplus::kTimedOut) {
        ASSERT_EQ(theRead, gdiplus::kOk);
        std::vector<uint8_t> thePixels(32 * 32 * 4);
        const gdiplus::Surface theSurface{thePixels.data(), 32 * 4, 32, 32};
        const gdiplus::Matrix theIdentity;
        EXPECT_EQ(thePicture.DrawInto(theSurface, &theIdentity, 32, 32), gdiplus::kTimedOut);
    }
    // Each picture has the cap of its own limit, whatever its helper served before: a large picture drawn
    // cleanly with a large limit, then, in the same helper, one that decodes beyond a small limit's cap.
    int theHelper = 0;
    {
        gdiplus::Picture theFirst;
        ASSERT_EQ(theFirst.Load(Bytes(theBig), 0, {Clock::now() + std::chrono::seconds(30), 4000000}), gdiplus::kOk);
        EXPECT_EQ(theFirst.Width(), 1500u);
        theHelper = theFirst.HelperIdForTesting();
    }
    const gdiplus::Status theStatus =
        thePicture.Load(Bytes(theLarge), 0, {Clock::now() + std::chrono::seconds(30), 10000});
    EXPECT_NE(theStatus, gdiplus::kOk);
    EXPECT_NE(theStatus, gdiplus::kTimedOut);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(theHelper))) << "the helper that failed ended";
}

// Pictures of different formats one after another in one helper draw as each does in a helper of its own,
// decoded and through a matrix: the library keeps nothing of a picture for the next, and one that leaves
// pixels unwritten (the BMP of a few pixels) shows nothing of the picture before.
TEST_F(GDIPlusImporterTest, PicturesOneAfterAnotherInOneHelperDrawAsEachAlone) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    namespace gdiplus = platform::gdiplus;
    struct Case {
        std::string file;
        uint32_t frame;
    } const kCases[] = {
        {ThreeFrameGIF(), 1},
        {ThreePageTIFF(), 1},
        {Make("plasma.png", {"-size", "64x64", "-seed", "3", "plasma:", "-depth", "8"}), 0},
        {HostileFixture("rle8-few-pixels.bmp").string(), 0},
        {Make("alpha.png", {"-size", "48x32", "gradient:#ff000080-#0000ffff"}), 0},
        {ThreePageTIFF(), 2},
        // Small pictures, whose buffers the allocator would hand out again unzeroed from a cache of its own.
        {Make("red.bmp", {"-size", "8x8", "xc:red", "-type", "truecolor"}), 0},
        {NoPixelsBMP(8, 8), 0},
        {Make("green.png", {"-size", "4x4", "xc:lime"}), 0},
        {NoPixelsBMP(4, 4), 0},
    };
    // The picture's pixels as decoded, then drawn half as large again.
    const auto Draw = [](const Case& inCase, int& outHelper) {
        const std::string theBytes = mvtest::ReadFileBytes(inCase.file);
        gdiplus::Picture thePicture;
        const gdiplus::Limits theLimits{std::chrono::steady_clock::now() + std::chrono::seconds(30), 4000000};
        EXPECT_EQ(thePicture.Load(std::span(reinterpret_cast<const uint8_t*>(theBytes.data()), theBytes.size()),
                                  inCase.frame, theLimits),
                  gdiplus::kOk);
        outHelper = thePicture.HelperIdForTesting();
        const auto theWidth = int32_t(thePicture.Width()), theHeight = int32_t(thePicture.Height());
        std::vector<uint8_t> theDecoded(size_t(theWidth) * theHeight * 4);
        EXPECT_EQ(thePicture.DrawInto({theDecoded.data(), theWidth * 4, theWidth, theHeight}, nullptr, theWidth,
                                      theHeight),
                  gdiplus::kOk);
        const int32_t theScaledWidth = theWidth * 3 / 2, theScaledHeight = theHeight * 3 / 2;
        std::vector<uint8_t> theScaled(size_t(theScaledWidth) * theScaledHeight * 4);
        const gdiplus::Matrix theMatrix{1.5f, 0, 0, 1.5f, 0, 0};
        EXPECT_EQ(thePicture.DrawInto({theScaled.data(), theScaledWidth * 4, theScaledWidth, theScaledHeight},
                                      &theMatrix, theWidth, theHeight),
                  gdiplus::kOk);
        theDecoded.insert(theDecoded.end(), theScaled.begin(), theScaled.end());
        return theDecoded;
    };
    std::vector<std::vector<uint8_t>> theAlone;
    for (const Case& theCase : kCases) {
        gdiplus::ForgetStartForTesting();  // a helper started for the picture alone
        int theHelper = 0;
        theAlone.push_back(Draw(theCase, theHelper));
    }
    gdiplus::ForgetStartForTesting();
    int theFirst = 0;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].file + " " + std::to_string(kCases[i].frame));
        int theHelper = 0;
        EXPECT_EQ(Draw(kCases[i], theHelper), theAlone[i]);
        if (i == 0) theFirst = theHelper;
        EXPECT_EQ(theHelper, theFirst) << "one helper served them all";
    }
}

// Bytes GDI+ is not given are not measured: a PostScript job that loops leaves the call at once, for
// the next module.
TEST_F(GDIPlusImporterTest, BytesGDIPlusDoesNotDrawAreNotMeasured) {
    const auto theLoop = mDir / "loop.ps";
    mvtest::WriteFileBytes(theLoop, "%!PS-Adobe-3.0\n{ } loop\n");
    ECanvas theCanvas;
    const auto theStart = std::chrono::steady_clock::now();
    EXPECT_NE(theCanvas.DrawFile(theLoop.string(), "modules=GDI timeout=5", mRect), 0);
    // The interpreter's measuring alone would take its 2 s.
    EXPECT_LT(std::chrono::steady_clock::now() - theStart, std::chrono::milliseconds(1500));
    EXPECT_NE(ErrorText(theCanvas).find("Not a valid image"), std::string::npos) << ErrorText(theCanvas);
}

// A JPEG of as many scans as the decoders take, each over the whole picture: the trial decode that
// vets it for GDI+ and the JPEG module's decode end at the call's deadline, with the time-out's error.
TEST_F(GDIPlusImporterTest, AManyScanJPEGEndsAtTheCallsDeadline) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theProgressive = jpegtest::RunTool(
        mvtest::kConvert,
        {"-size", "800x800", "-seed", "5", "plasma:", "-colorspace", "gray", "-interlace", "JPEG", "-quality", "75",
         "jpg:-"},
        mDir.path());
    const auto theFile = mDir / "scans.jpg";
    const std::string theBytes = jpegtest::ManyScanJPEG(theProgressive, 500);
    ASSERT_FALSE(theBytes.empty());
    mvtest::WriteFileBytes(theFile, theBytes);
    // Drawn whole without a short time-out (which shows how long its scans take).
    ECanvas theWhole;
    const auto theWholeStart = std::chrono::steady_clock::now();
    ASSERT_EQ(theWhole.DrawFile(theFile.string(), "modules=IJL", mRect), 0) << ErrorText(theWhole);
    const auto theWholeTook = std::chrono::steady_clock::now() - theWholeStart;
    for (const char* theModules : {"modules=GDI timeout=0.02", "modules=IJL timeout=0.02"}) {
        SCOPED_TRACE(theModules);
        ECanvas theCanvas;
        const auto theStart = std::chrono::steady_clock::now();
        EXPECT_NE(theCanvas.DrawFile(theFile.string(), theModules, mRect), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - theStart, theWholeTook / 2);
        ASSERT_NE(theCanvas.GetError(), nullptr);
        EXPECT_EQ(theCanvas.GetError()->mWinError, ERROR_TIMEOUT) << ErrorText(theCanvas);
    }
}

// Run by its own CTest entry, with MORVELLAN_GDIPLUS naming a missing file.
TEST(GDIPlusAbsent, TheModuleIsPassedOverAndTheEventLogSaysSoOnce) {
    if (!LibraryMissing()) GTEST_SKIP() << "run with MORVELLAN_GDIPLUS naming a missing file";
    mvtest::TempDir theDir;
    mvtest::ScopedEnv theEventFile("MORVELLAN_EVENTLOG", (theDir / "events.txt").string());
    const std::string theBytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    const auto thePath = theDir / "one.gif";
    mvtest::WriteFileBytes(thePath, theBytes);
    for (int theDraw = 0; theDraw < 2; ++theDraw) {
        ECanvas theCanvas;
        std::string theRect;
        EXPECT_NE(theCanvas.DrawFile(thePath.string(), "modules=GDI", theRect), 0);
        EXPECT_NE(ErrorText(theCanvas).find("Not a valid image"), std::string::npos) << ErrorText(theCanvas);
        EXPECT_EQ(ErrorText(theCanvas).find("Unable to"), std::string::npos) << ErrorText(theCanvas);
    }
    EXPECT_FALSE(StartGDIPlus());
    const std::string theEvents = mvtest::ReadFileBytes(theDir / "events.txt");
    const size_t theFirst = theEvents.find("Unable to access GDI+");
    ASSERT_NE(theFirst, std::string::npos) << theEvents;
    EXPECT_EQ(theEvents.find("Unable to access GDI+", theFirst + 1), std::string::npos) << theEvents;
}

}  // namespace
