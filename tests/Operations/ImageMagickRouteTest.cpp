// The ImageMagick route through the canvas engine: PNG, GIF and BMP files and byte arrays draw as
// ImageMagick reads them; SVG, MVG, text and "label:" inputs are refused with an error and leave the
// canvas as it was (the text route, left out there, would draw their characters); a format only
// ImageMagick writes is saved and reads back equal; a picture with a page offset or unequal resolutions
// shows as ImageMagick places and samples it; a GIF frame lies at its offset on its logical screen; a
// Targa it writes says which way its rows run. Also
// the reader's own rules (excluded formats, picture numbers), and its bounds: a JPEG 2000 picture is
// refused by the samples its header states before a decoder sees it, and a read ends at the call's
// deadline. A drawing's pixels come from the worker as the 8-bit rows it takes, the very bytes the
// pictures' own samples give (alpha and CMYK included), whatever their depth.
#include "Utilities/Automation/VariantBytes.h"
#include "ESource/ECanvas.h"
#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Graphics/LockedPixels.h"
#include "ImportExport/imagemagick/IMBitmap.h"
#include "ImportExport/imagemagick/IMGraphicInfo.h"
#include "ImportExport/imagemagick/IMReader.h"
#include "ImportExport/imagemagick/ImageMagick.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/Variant.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using jpegtest::Picture;

Picture CanvasPicture(ECanvas& inCanvas) { return jpegtest::BitmapPicture(inCanvas.GetBitmap()); }

std::string ErrorText(ECanvas& inCanvas) { return inCanvas.GetError() ? inCanvas.GetError()->GetText() : ""; }

int32_t DrawBytes(ECanvas& ioCanvas, const std::string& inBytes, const std::string& inType, std::string& outRect,
                  const std::string& inParameters = "") {
    VARIANT theVariant;
    VariantInit(&theVariant);
    EXPECT_EQ(PtrToVARIANT(inBytes.data(), inBytes.size(), &theVariant), S_OK);
    const int32_t theResult = ioCanvas.DrawData(theVariant, inType, inParameters, outRect);
    VariantClear(&theVariant);
    return theResult;
}

class ImageMagickRouteTest : public ::testing::Test {
protected:
    std::string Make(const std::string& inName, std::vector<std::string> inOptions = {}) {
        inOptions.insert(inOptions.begin(), "rose:");
        inOptions.push_back((mDir / inName).string());
        jpegtest::RunTool(mvtest::kConvert, inOptions, mDir.path());
        return (mDir / inName).string();
    }
    Picture ImageMagick(const std::string& inFile) {
        return jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, {inFile, "ppm:-"}, mDir.path()));
    }

    mvtest::TempDir mDir;
    std::string mRect;
};

TEST_F(ImageMagickRouteTest, PNGGIFAndBMPFilesAndBytesDrawAsImageMagickReadsThem) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    for (const char* theName : {"rose.png", "rose.gif", "rose.bmp"}) {
        SCOPED_TRACE(theName);
        const std::string theFile = Make(theName);
        const Picture theExpected = ImageMagick(theFile);
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theFile, "", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(CanvasPicture(theCanvas), theExpected);
        EXPECT_EQ(mRect, "0,0,70,46");
        ECanvas theFromBytes;
        ASSERT_EQ(DrawBytes(theFromBytes, mvtest::ReadFileBytes(theFile), "", mRect), 0) << ErrorText(theFromBytes);
        EXPECT_EQ(CanvasPicture(theFromBytes), theExpected);
    }
}

TEST_F(ImageMagickRouteTest, ScriptLikeInputsAreRefusedAndNothingIsDrawn) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    // Each would draw the picture beside it, or text, if its coder ran.
    const std::string thePicture = Make("secret.png");
    const std::string theSVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"70\" height=\"46\"><image href=\"" +
                               thePicture + "\" width=\"70\" height=\"46\"/></svg>";
    const std::string theMVG = "push graphic-context\nviewbox 0 0 70 46\nimage over 0,0 70,46 '" + thePicture +
                               "'\npop graphic-context\n";
    struct Input {
        const char* name;
        std::string bytes;
        const char* type;
    };
    const Input kInputs[] = {
        {"svg", theSVG, "svg"},
        {"mvg", theMVG, "mvg"},
        {"text", "Hello, this is only text.\nIt has no picture in it at all.\n", "txt"},
        {"msl", "<?xml version=\"1.0\"?><image><read filename=\"" + thePicture + "\"/></image>", "msl"},
    };
    // Every module but the text route, which would draw these inputs as the characters they are.
    const std::string kNoText = "modules=DNG,TIF,IJL,JB2,PSD,APS,PS,EPSF,WMF,QTI,GDI,IM,QTM";
    for (const Input& theInput : kInputs) {
        SCOPED_TRACE(theInput.name);
        ECanvas theCanvas;
        EXPECT_NE(DrawBytes(theCanvas, theInput.bytes, theInput.type, mRect, kNoText), 0);
        EXPECT_NE(ErrorText(theCanvas).find("Not a valid image"), std::string::npos) << ErrorText(theCanvas);
        EXPECT_FALSE(theCanvas.GetBitmap().GetHDC());
        const std::string theFile = (mDir / (std::string("input.") + theInput.type)).string();
        mvtest::WriteFileBytes(theFile, theInput.bytes);
        ECanvas theFromFile;
        EXPECT_NE(theFromFile.DrawFile(theFile, kNoText, mRect), 0);
        EXPECT_FALSE(theFromFile.GetBitmap().GetHDC());
    }
    // A coder name as the path is a file name like any other: there is no such file.
    ECanvas theCanvas;
    EXPECT_NE(theCanvas.DrawFile("label:Hello", "", mRect), 0);
    EXPECT_NE(ErrorText(theCanvas).find("Cannot read file."), std::string::npos) << ErrorText(theCanvas);
    EXPECT_FALSE(theCanvas.GetBitmap().GetHDC());
    // The refusal names the format.
    IMReader theReader;
    theReader.ReadData(theSVG.data(), int64_t(theSVG.size()), "svg");
    ASSERT_TRUE(theReader.GetErrorText());
    EXPECT_STREQ(theReader.GetErrorText(), "Image format not allowed");
    EXPECT_EQ(theReader.GetImageCount(), 0);
}

TEST_F(ImageMagickRouteTest, TheReaderLeavesTheLibrarysOwnFormatsAndCountsPictures) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    IMReader theReader;
    const std::string theTiff = mvtest::ReadFileBytes(Make("rose.tif"));
    theReader.ReadData(theTiff.data(), int64_t(theTiff.size()), "tif");
    ASSERT_TRUE(theReader.GetErrorText());
    EXPECT_STREQ(theReader.GetErrorText(), "Unable to detect image type");

    const std::string theGif = mvtest::ReadFileBytes(Make("two.gif", {"(", "rose:", "-negate", ")"}));
    theReader.Clear();
    theReader.SetQuickRead(1);
    theReader.ReadData(theGif.data(), int64_t(theGif.size()), "gif");
    EXPECT_FALSE(theReader.GetErrorText());
    EXPECT_EQ(theReader.GetImageCount(), 2);
    EXPECT_TRUE(theReader.GetImage(2));
    EXPECT_FALSE(theReader.GetImage(3));
    EXPECT_EQ(theReader.GetPixelCount(), 70 * 46);

    theReader.Clear();
    theReader.ReadData(nullptr, 0, "nothing");
    EXPECT_STREQ(theReader.GetErrorText(), "No image data provided");
}

TEST_F(ImageMagickRouteTest, APictureShowsAsItsPageAtTheWidthItsResolutionsGiveIt) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    // 40 x 20 pixels of the rose, on a page of its size at +5+3, and at 150 x 300 dpi (shown 80 wide).
    const std::string theOffset = Make("offset.png", {"-crop", "40x20+0+0", "+repage", "-page", "40x20+5+3"});
    const std::string theWide = Make("wide.bmp", {"-crop", "40x20+0+0", "+repage", "-units", "PixelsPerInch",
                                                  "-density", "150x300"});
    // The part of a picture at (left, top) of the given size.
    const auto theCut = [](const Picture& inPicture, int32_t inLeft, int32_t inTop, int32_t inWidth, int32_t inHeight) {
        Picture thePart{inWidth, inHeight, inPicture.channels, {}};
        for (int32_t y = inTop; y < inTop + inHeight; ++y) {
            const auto theRow = inPicture.bytes.begin() + (ptrdiff_t(y) * inPicture.width + inLeft) * inPicture.channels;
            thePart.bytes.insert(thePart.bytes.end(), theRow, theRow + ptrdiff_t(inWidth) * inPicture.channels);
        }
        return thePart;
    };
    struct Case {
        const char* what;
        const std::string& file;
        const char* parameters;
        const char* rect;
        std::vector<std::string> oracle;  // ImageMagick's own view of what is drawn
        int32_t left, top;                // where it lies on the canvas
    };
    const Case theCases[] = {
        {"the page offset", theOffset, "", "0,0,40,20", {"+repage"}, 0, 0},
        // ImageMagick crops in page coordinates too.
        {"a source rectangle on the page", theOffset, "srcrect=15,8,25,18", "0,0,40,20",
         {"-crop", "10x10+15+8", "+repage"}, 10, 5},
        // Stretched without interpolation, as -sample stretches.
        {"unequal resolutions", theWide, "ipl=0", "0,0,80,20", {"-sample", "200%x100%"}, 0, 0},
        {"a source rectangle across them", theWide, "ipl=0 srcrect=20,4,60,14", "0,0,80,20",
         {"-crop", "20x10+10+4", "+repage", "-sample", "200%x100%"}, 20, 4},
    };
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.what);
        std::vector<std::string> theArguments{theCase.file};
        theArguments.insert(theArguments.end(), theCase.oracle.begin(), theCase.oracle.end());
        theArguments.push_back("ppm:-");
        const Picture theExpected = jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, theArguments, mDir.path()));
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theCase.file, std::string("modules=IM ") + theCase.parameters, mRect), 0)
            << ErrorText(theCanvas);
        EXPECT_EQ(mRect, theCase.rect);
        const Picture theDrawn = CanvasPicture(theCanvas);
        ASSERT_GE(theDrawn.width, theCase.left + theExpected.width);
        ASSERT_GE(theDrawn.height, theCase.top + theExpected.height);
        EXPECT_EQ(theCut(theDrawn, theCase.left, theCase.top, theExpected.width, theExpected.height), theExpected);
    }
}

TEST_F(ImageMagickRouteTest, AGIFFrameLiesAtItsOffsetOnItsLogicalScreen) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    // A 20 x 10 frame of the rose on a logical screen (ImageMagick's page).
    const auto theGIF = [&](const char* inName, const char* inScreen, std::vector<std::string> inMore = {}) {
        std::vector<std::string> theOptions{"-crop", "20x10+30+18", "+repage", "-colors", "8"};
        theOptions.insert(theOptions.end(), inMore.begin(), inMore.end());
        theOptions.insert(theOptions.end(), {"-set", "page", inScreen});
        return Make(inName, theOptions);
    };
    const struct {
        const char* what;
        std::string file;
        const char* rect;
    } theCases[] = {
        {"at an offset", theGIF("offset.gif", "60x40+10+5"), "0,0,60,40"},
        // The screen around the frame is transparent too, of the background's colour as ImageMagick leaves it.
        {"with a transparent colour", theGIF("clear.gif", "60x40+10+5", {"-fill", "none", "-draw", "color 0,0 replace"}),
         "0,0,60,40"},
        {"running past the screen's edge", theGIF("past.gif", "30x12+15+6"), "0,0,30,12"},
    };
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(theCase.what);
        // ImageMagick's own screen of the frame; the route copies colours without their transparency.
        const Picture theExpected =
            jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, {theCase.file, "-coalesce", "ppm:-"}, mDir.path()));
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theCase.file, "modules=IM", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(mRect, theCase.rect);
        EXPECT_EQ(CanvasPicture(theCanvas), theExpected);
    }
}

TEST_F(ImageMagickRouteTest, ATargaSavedThroughImageMagickReadsUprightElsewhere) {
    MV_REQUIRE_ORACLES(mvtest::kConvert, mvtest::kFFmpeg);
    // The media engine's exporter would write it otherwise.
    const mvtest::ScopedEnv theRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    ASSERT_EQ(WritePrefLong("QTExport", 0), 0);
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.DrawFile(Make("rose.png"), "", mRect), 0) << ErrorText(theCanvas);
    const Picture theDrawn = CanvasPicture(theCanvas);
    const std::string theFile = (mDir / "saved.tga").string();
    ASSERT_EQ(theCanvas.SaveAs(theFile, ""), 0) << ErrorText(theCanvas);
    // The descriptor says which way the rows run: ffmpeg turns them by it, ImageMagick by -auto-orient.
    EXPECT_EQ(jpegtest::ReadPNM(jpegtest::RunTool(
                  mvtest::kFFmpeg, {"-v", "error", "-i", theFile, "-f", "image2pipe", "-vcodec", "ppm", "-"}, mDir.path())),
              theDrawn);
    EXPECT_EQ(jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, {theFile, "-auto-orient", "ppm:-"}, mDir.path())),
              theDrawn);
}

std::string JPEG2000Fixture(const char* inName) {
    return mvtest::ReadFileBytes(std::filesystem::path(MV_SOURCE_DIR) / "tests/ImportExport/imagemagick/jpeg2000" / inName);
}

// Made by tests/ImportExport/imagemagick/make-jpeg2000-fixtures.py: valid files whose samples are all
// empty. The decoder would keep four bytes a sample of every component (2 GB for the 675-byte file) and
// take tens of seconds before the first row.
TEST_F(ImageMagickRouteTest, AJPEG2000PictureIsBoundedByTheSamplesItsHeaderStates) {
    const struct {
        const char* file;
        const char* refusal;  // null: drawn
    } kCases[] = {
        {"small-rgb.jp2", nullptr},
        {"many-components.jp2", "Image samples exceed the limit"},
        {"deep-samples.jp2", "Image samples deeper than 16 bits"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.file);
        const std::string theBytes = JPEG2000Fixture(theCase.file);
        ECanvas theCanvas;
        const int32_t theResult = DrawBytes(theCanvas, theBytes, "", mRect, "modules=IM");
        if (!theCase.refusal) {
            ASSERT_EQ(theResult, 0) << ErrorText(theCanvas);
            EXPECT_EQ(mRect, "0,0,16,16");
            std::string theColour;
            theCanvas.GetPixelColor("8,8", theColour);
            EXPECT_EQ(theColour, "50.2,50.2,50.2,100.0");  // every sample 0 around the middle level
            continue;
        }
        EXPECT_NE(theResult, 0);
        EXPECT_NE(ErrorText(theCanvas).find(theCase.refusal), std::string::npos) << ErrorText(theCanvas);
        // The information module refuses it as well (Graphic.SetFile).
        IMGraphicInfo theInfo(false);
        theInfo.SetData(theBytes.data(), int32_t(theBytes.size()), "");
        EXPECT_STREQ(theInfo.GetFormatName(), "");
    }
}

// A whole read goes up to the picture drawn and no further, and the pictures up to it are held
// together to twice the pixel limit (100 x 100 here) before the coder starts: of three images of 100 x
// 100 the first two draw, the third is refused with the reason. The files are written by
// tests/ImportExport/make_images.py.
TEST_F(ImageMagickRouteTest, ThePicturesUpToTheOneDrawnAreBoundedTogetherBeforeTheyAreRead) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const mvtest::ScopedEnv theRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    ASSERT_EQ(WritePrefLong("MaxSize", 100), 0);
    for (const char* theKind : {"gif", "pbm"}) {
        const std::string theFile = (mDir / (std::string("three.") + theKind)).string();
        const auto theRun = mvtest::RunProgram("/usr/bin/python3", {MV_SOURCE_DIR "/tests/ImportExport/make_images.py", theFile, theKind, "3", "100", "100"}, mDir.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        for (const int theImage : {1, 2, 3}) {
            SCOPED_TRACE(std::string(theKind) + " image " + std::to_string(theImage));
            ECanvas theCanvas;
            const int32_t theResult = theCanvas.DrawFile(theFile, "modules=IM image=" + std::to_string(theImage), mRect);
            if (theImage < 3) {
                EXPECT_EQ(theResult, 0) << ErrorText(theCanvas);
                EXPECT_EQ(mRect, "0,0,100,100");
            } else {
                EXPECT_NE(theResult, 0);
                EXPECT_NE(ErrorText(theCanvas).find("images of the file together are larger than twice the maximum"), std::string::npos)
                    << ErrorText(theCanvas);
            }
        }
    }
    // The reader asked for its first picture reads no other.
    const std::string theBytes = mvtest::ReadFileBytes(mDir / "three.gif");
    IMReader theReader;
    theReader.SetWantedImage(1);
    theReader.ReadData(theBytes.data(), int64_t(theBytes.size()), "gif");
    EXPECT_FALSE(theReader.GetErrorText()) << theReader.GetErrorText();
    EXPECT_EQ(theReader.GetImageCount(), 1);
}

// The samples are bounded in bytes, not by a count of components: five components of a picture within
// the limit are drawn (the limit is 200 x 200 here).
TEST_F(ImageMagickRouteTest, AJPEG2000PictureOfFiveComponentsWithinTheLimitIsDrawn) {
    const mvtest::ScopedEnv theRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    ASSERT_EQ(WritePrefLong("MaxSize", 200), 0);
    ECanvas theCanvas;
    ASSERT_EQ(DrawBytes(theCanvas, JPEG2000Fixture("five-components.jp2"), "", mRect, "modules=IM"), 0) << ErrorText(theCanvas);
    EXPECT_EQ(mRect, "0,0,190,190");
}

// A read whose deadline has passed starts no decode and says so; the next read of the same reader, under
// no deadline, reads.
TEST_F(ImageMagickRouteTest, AReadEndsAtTheCallsDeadline) {
    const std::string theBytes = JPEG2000Fixture("small-rgb.jp2");
    IMReader theReader;
    theReader.SetDeadline(Deadline::At(Deadline::Clock::now() - std::chrono::seconds(1)));
    theReader.ReadData(theBytes.data(), int64_t(theBytes.size()), "jp2");
    EXPECT_TRUE(theReader.TimedOut());
    EXPECT_STREQ(theReader.GetErrorText(), "Time limit exceeded");
    EXPECT_FALSE(theReader.GetImage(1));

    theReader.Clear();
    theReader.SetDeadline({});
    theReader.ReadData(theBytes.data(), int64_t(theBytes.size()), "jp2");
    EXPECT_FALSE(theReader.TimedOut());
    EXPECT_FALSE(theReader.GetErrorText()) << theReader.GetErrorText();
    EXPECT_EQ(theReader.GetPixelCount(), 16 * 16);
}

// Reads that outlast their deadline run in workers the call ends: four at once each end at their deadline,
// and an ordinary read after them reads at once: no place is held by a read nobody waits for.
TEST_F(ImageMagickRouteTest, ReadsPastTheirDeadlineEndThereAndHoldNoPlace) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    jpegtest::RunTool(mvtest::kConvert,
                      {"-seed", "7", "-size", "1800x1800", "xc:gray", "+noise", "Random", "-quality", "100",
                       (mDir / "slow.jp2").string()},
                      mDir.path());
    const std::string theSlow = mvtest::ReadFileBytes(mDir / "slow.jp2");
    constexpr auto kDeadline = std::chrono::milliseconds(300), kGrace = std::chrono::milliseconds(500);
    const auto Slow = [&] {
        IMReader theReader;
        theReader.SetPixelLimit(4000 * 4000);
        const auto theStart = Deadline::Clock::now();
        theReader.SetDeadline(Deadline::At(theStart + kDeadline));
        theReader.ReadData(theSlow.data(), int64_t(theSlow.size()), "jp2");
        EXPECT_TRUE(theReader.TimedOut());
        EXPECT_FALSE(theReader.GetImage(1));
        EXPECT_LE(Deadline::Clock::now() - theStart, kDeadline + kGrace);
    };
    std::vector<std::thread> theReads;
    for (int i = 0; i < 4; ++i) theReads.emplace_back(Slow);
    for (std::thread& theRead : theReads) theRead.join();
    const std::string theOrdinary = JPEG2000Fixture("small-rgb.jp2");
    IMReader theReader;
    theReader.SetDeadline(Deadline::At(Deadline::Clock::now() + std::chrono::seconds(10)));
    theReader.ReadData(theOrdinary.data(), int64_t(theOrdinary.size()), "jp2");
    EXPECT_FALSE(theReader.TimedOut());
    EXPECT_FALSE(theReader.GetErrorText()) << theReader.GetErrorText();
    EXPECT_EQ(theReader.GetPixelCount(), 16 * 16);
}

// The bitmap's bytes as they lie (blue, green, red, alpha), row after row.
std::vector<uint8_t> BitmapBytes(Bitmap& inBitmap) {
    BitmapLock theLock(inBitmap);
    LockedPixels thePixels;
    std::vector<uint8_t> theBytes;
    if (!theLock.Lock(thePixels)) return theBytes;
    for (int32_t y = 0; y < thePixels.rows; ++y) {
        const uint8_t* theRow = thePixels.base + ptrdiff_t(y) * thePixels.rowBytes;
        theBytes.insert(theBytes.end(), theRow, theRow + ptrdiff_t(thePixels.width) * 4);
    }
    return theBytes;
}

// The first picture of the file as the route draws it into a bitmap, read for a drawing (the worker's
// 8-bit rows) or as its samples; empty when it is not read. outRows: whether it came as drawing rows.
std::vector<uint8_t> ReadIntoBitmap(const std::string& inFile, bool inForDrawing, bool& outRows) {
    IMReader theReader;
    theReader.SetPixels(inForDrawing ? IMReadPixels::kDrawing : IMReadPixels::kSamples);
    theReader.ReadFile(inFile.c_str(), nullptr);
    EXPECT_FALSE(theReader.GetErrorText()) << theReader.GetErrorText();
    _Image* theImage = theReader.GetImage(1);
    if (!theImage) return {};
    outRows = theReader.DrawingRows(theImage) != nullptr;
    Bitmap theBitmap;
    EXPECT_EQ(IMImageToBitmap(theImage, theBitmap, "", "", 0, theReader.Exception(), theReader.DrawingRows(theImage)), 0);
    EXPECT_FALSE(theReader.GetErrorText()) << theReader.GetErrorText();
    return BitmapBytes(theBitmap);
}

TEST_F(ImageMagickRouteTest, ADrawingsRowsAreThePicturesOwnPixelsWhateverTheirDepth) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const struct {
        const char* what;
        std::string file;
        bool oracle;  // drawn as ImageMagick's own samples (a CMYK picture goes through our colour management,
                      // which the samples' road shows)
    } theCases[] = {
        {"an 8-bit PNG with alpha",
         Make("alpha.png", {"-alpha", "set", "-channel", "A", "-evaluate", "multiply", "0.6", "+channel"}), true},
        {"a GIF with a transparent colour", Make("clear.gif", {"-colors", "64", "-fill", "none", "-draw", "color 0,0 replace"}),
         true},
        {"a 16-bit PNG with alpha",
         Make("deep.png", {"-depth", "16", "-evaluate", "multiply", "0.7", "-alpha", "set", "-channel", "A", "-evaluate",
                           "multiply", "0.8", "+channel"}),
         true},
        {"a gray PNG", Make("gray.png", {"-colorspace", "Gray"}), true},
        {"a CMYK JPEG", Make("cmyk.jpg", {"-colorspace", "CMYK"}), false},
        {"a CMYK Photoshop document", Make("cmyk.psd", {"-colorspace", "CMYK"}), false},
    };
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(theCase.what);
        bool theRows = false, theSampleRows = true;
        const std::vector<uint8_t> theDrawn = ReadIntoBitmap(theCase.file, true, theRows);
        EXPECT_TRUE(theRows);
        EXPECT_EQ(theDrawn.size(), size_t(70 * 46 * 4));
        EXPECT_EQ(theDrawn, ReadIntoBitmap(theCase.file, false, theSampleRows));
        EXPECT_FALSE(theSampleRows);
        if (!theCase.oracle) continue;
        // A new canvas takes the rows straight, every byte of them.
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theCase.file, "modules=IM", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(BitmapBytes(theCanvas.GetBitmap()), theDrawn);
        // ImageMagick's 16-bit samples, each to 8 bits as its export rounds them (q / 257 to the nearest).
        const std::string theRGBA =
            jpegtest::RunTool(mvtest::kConvert, {theCase.file, "-depth", "16", "-endian", "LSB", "rgba:-"}, mDir.path());
        ASSERT_EQ(theRGBA.size(), theDrawn.size() * 2);
        std::vector<uint8_t> theExpected(theDrawn.size());
        for (size_t i = 0; i < theExpected.size(); ++i) {
            const uint32_t theSample = uint8_t(theRGBA[2 * i]) | uint32_t(uint8_t(theRGBA[2 * i + 1])) << 8;
            theExpected[i] = uint8_t((theSample + 128 - ((theSample + 128) >> 8)) >> 8);
        }
        for (size_t i = 0; i < theExpected.size(); i += 4) std::swap(theExpected[i], theExpected[i + 2]);
        EXPECT_EQ(theDrawn, theExpected);
    }
}

// A picture written straight onto a new canvas (placed unmoved and unscaled, copied through IPL's warp) is
// what placing it from a bitmap of its own draws on a canvas of that size that had its pixels, transparency
// included; in every other mode and placement the picture is placed as before, alike on both canvases.
TEST_F(ImageMagickRouteTest, APictureWrittenStraightOntoANewCanvasIsWhatPlacingItDraws) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string thePictures[] = {
        Make("alpha.png", {"-alpha", "set", "-channel", "A", "-evaluate", "multiply", "0.6", "+channel"}),
        Make("clear.gif", {"-colors", "64", "-fill", "none", "-draw", "color 0,0 replace"}),
        Make("cmyk.jpg", {"-colorspace", "CMYK"}),
    };
    const char* const theParameters[] = {
        "",      "mode=blend", "mode=transparent", "mode=prewhitealpha", "ipl=0", "interpolation=cubic",
        "interpolation=nearest", "width=35", "srcrect=0,0,40,30",
    };
    for (const std::string& thePicture : thePictures) {
        for (const char* theParameter : theParameters) {
            SCOPED_TRACE(thePicture + " " + theParameter);
            const std::string theModules = std::string("modules=IM ") + theParameter;
            ECanvas theNew;
            std::string theNewRect;
            ASSERT_EQ(theNew.DrawFile(thePicture, theModules, theNewRect), 0) << ErrorText(theNew);
            ECanvas theSized;
            Bitmap& theBitmap = theSized.GetBitmap();
            ASSERT_EQ(theBitmap.SetSize(theNew.GetBitmap().mWidth, theNew.GetBitmap().mHeight, -1, nullptr), 0);
            ASSERT_EQ(theSized.DrawFile(thePicture, theModules, mRect), 0) << ErrorText(theSized);
            EXPECT_EQ(mRect, theNewRect);
            EXPECT_EQ(BitmapBytes(theNew.GetBitmap()), BitmapBytes(theBitmap));
        }
    }
}

TEST_F(ImageMagickRouteTest, AReadMeasuredFirstGoesNoFurtherThanTheHeadersOfAPictureOverTheLimit) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theFile = Make("rose.gif");
    const std::string theBytes = mvtest::ReadFileBytes(theFile);
    const struct {
        const char* what;
        int64_t most;  // pixels the first picture may have
        bool pinged;
    } theCases[] = {{"within", 70 * 46, false}, {"one pixel over", 70 * 46 - 1, true}};
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(theCase.what);
        IMReader theReader;
        theReader.SetPixels(IMReadPixels::kDrawing);
        theReader.SetPingFirst(theCase.most);
        theReader.ReadData(theBytes.data(), int64_t(theBytes.size()), "gif");
        EXPECT_FALSE(theReader.GetErrorText()) << theReader.GetErrorText();
        EXPECT_EQ(theReader.Pinged(), theCase.pinged);
        EXPECT_EQ(theReader.GetPixelCount(), 70 * 46);
        // Only a picture read whole has its rows.
        EXPECT_EQ(theReader.DrawingRows(theReader.GetImage(1)) != nullptr, !theCase.pinged);
    }
    // Through the canvas, a picture over the limit is refused as too big.
    const mvtest::ScopedEnv theRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    ASSERT_EQ(WritePrefLong("MaxSize", 50), 0);
    ECanvas theCanvas;
    EXPECT_NE(theCanvas.DrawFile(theFile, "modules=IM", mRect), 0);
    EXPECT_NE(ErrorText(theCanvas).find("bigger than the maximum"), std::string::npos) << ErrorText(theCanvas);
}

TEST(ImageMagickTest, HandlerTexts) {
    EXPECT_EQ(IMHandlerText(false, "bad"), "Morvellan(IM) Exception Error - bad");
    EXPECT_EQ(IMHandlerText(true, "odd"), "Morvellan(IM) Exception Warning - odd");
    EXPECT_EQ(IMHandlerText(false, nullptr), "Morvellan(IM) Undefined Error");
    EXPECT_EQ(IMHandlerText(false, std::string(128, 'x').c_str()), "Morvellan(IM) Undefined Error");
}

TEST_F(ImageMagickRouteTest, FormatsOnlyImageMagickWritesReadBackEqual) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.DrawFile(Make("rose.png"), "", mRect), 0) << ErrorText(theCanvas);
    const Picture theDrawn = CanvasPicture(theCanvas);
    for (const char* theName : {"saved.bmp", "saved.tga", "saved.pcx"}) {
        SCOPED_TRACE(theName);
        const std::string theFile = (mDir / theName).string();
        ASSERT_EQ(theCanvas.SaveAs(theFile, ""), 0) << ErrorText(theCanvas);
        EXPECT_EQ(ImageMagick(theFile), theDrawn);
    }
    // A writer that is not on the allow-list is never reached.
    EXPECT_NE(theCanvas.SaveAs((mDir / "saved.svg").string(), ""), 0);
    EXPECT_NE(ErrorText(theCanvas).find("No output written"), std::string::npos) << ErrorText(theCanvas);
    EXPECT_FALSE(std::filesystem::exists(mDir / "saved.svg"));
}

}  // namespace
