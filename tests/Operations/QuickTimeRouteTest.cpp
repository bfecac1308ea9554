// The QuickTime modules over the media engine, through the canvas engine and the information search:
// Targa, SGI and JPEG 2000 pictures drawn by the picture module as ImageMagick decodes them; a Targa
// upright whichever way its descriptor says its rows and columns run, as ffmpeg shows it; a CMYK JPEG
// converted with the ICC profiles as the JPEG route converts it; every page of a TIFF measured; a movie
// frame drawn at a time as ffmpeg finds it, only when movies are enabled, and measured with its duration;
// the canvas saved through the engine's exporters (memory output on and off) as ImageMagick reads it back;
// the exporters named by Gestalt; the engine's code in the error list when a module fails; and the pixel
// limit and deadline of a module ending with it, whichever of two modules on a thread goes first.
#include "ESource/ECanvas.h"
#include "Utilities/Automation/VariantBytes.h"
#include "platform/com/Variant.h"
#include "ESource/EGestalt.h"
#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/eps/EPSFPreviewImporter.h"
#include "ImportExport/quicktime/QTExporterList.h"
#include "ImportExport/quicktime/QTGraphicInfo.h"
#include "ImportExport/registry/InfoAll.h"
#include "platform/quicktime/QTErrors.h"
#include "Operations/GraphicDrawer.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/Utilities/Files/MacForkFixtures.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using jpegtest::Picture;

constexpr char kFFmpeg[] = "/usr/bin/ffmpeg";

std::string ErrorText(ECanvas& inCanvas) { return inCanvas.GetError() ? inCanvas.GetError()->GetText() : ""; }

// The largest difference of one channel between two pictures of one size.
int MaxDifference(const Picture& inA, const Picture& inB) {
    int theMax = 0;
    for (size_t i = 0; i < std::min(inA.bytes.size(), inB.bytes.size()); ++i)
        theMax = std::max(theMax, std::abs(int(inA.bytes[i]) - int(inB.bytes[i])));
    return theMax;
}

// A 32-bit bitmap's pixels as B, G, R, A bytes, rows top first.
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

class QuickTimeRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        AcquireQuickTime(&mStartError, nullptr);
        ASSERT_TRUE(IsQuickTimeAvailable()) << "the media engine did not start: " << mStartError;
    }
    void TearDown() override { ReleaseQuickTime(); }

    // A picture ImageMagick makes from its built-in rose (70 x 46).
    std::string Make(const std::string& inName, std::vector<std::string> inOptions = {}) {
        inOptions.insert(inOptions.begin(), "rose:");
        inOptions.push_back((mDir / inName).string());
        jpegtest::RunTool(mvtest::kConvert, inOptions, mDir.path());
        return (mDir / inName).string();
    }
    Picture ImageMagick(const std::string& inFile) {
        return jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, {inFile, "-depth", "8", "ppm:-"}, mDir.path()));
    }
    // Five seconds of ffmpeg's test pattern at 25 frames a second, 320 x 240, H.264.
    std::string MakeMovie() {
        const std::string thePath = (mDir / "pattern.mp4").string();
        jpegtest::RunTool(kFFmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc=duration=5:size=320x240:rate=25",
                                    "-pix_fmt", "yuv420p", "-c:v", "libx264", "-y", thePath},
                          mDir.path());
        return thePath;
    }

    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    int16_t mStartError = 0;
    std::string mRect;
};

TEST_F(QuickTimeRouteTest, TargaSGIAndJPEG2000DrawAsImageMagickDecodesThem) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const struct {
        const char* name;
        std::vector<std::string> options;
    } kCases[] = {
        // ImageMagick writes its Targa rows top first but marks them bottom first unless told the origin.
        {"rose.tga", {"-orient", "TopLeft"}},
        {"rose.sgi", {}},
        {"rose.jp2", {"-quality", "0"}},
        {"rose.pct", {}},
    };
    for (const auto& theCase : kCases) {
        const std::string theFile = Make(theCase.name, theCase.options);
        // The importer reads the bytes in place (QTMemoryIP, the default) or a copy of them.
        for (const int32_t theMemoryInput : {1, 0}) {
            SCOPED_TRACE(std::string(theCase.name) + (theMemoryInput ? " in place" : " copied"));
            ASSERT_EQ(WritePrefLong("QTMemoryIP", theMemoryInput), 0);
            ECanvas theCanvas;
            ASSERT_EQ(theCanvas.DrawFile(theFile, "modules=QTI", mRect), 0) << ErrorText(theCanvas);
            EXPECT_EQ(mRect, "0,0,70,46");
            EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()), ImageMagick(theFile));
        }
    }
}

// Gray JPEG 2000, SGI and Targa drawn by default (through the engine) at full range, as ImageMagick reads
// them, rounded from its 16 bits (its own 16-bit SGI it reads with a black first row: the same levels in a
// PNG stand for it); once they came out with stretched contrast, 25 dB away.
TEST_F(QuickTimeRouteTest, GrayPicturesDrawAtFullRangeByDefault) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const auto Write = [&](const std::string& inName, const std::vector<std::string>& inOptions) {
        std::vector<std::string> theArguments = {"-size", "8x300", "gradient:", "-colorspace", "gray"};
        theArguments.insert(theArguments.end(), inOptions.begin(), inOptions.end());
        theArguments.push_back((mDir / inName).string());
        jpegtest::RunTool(mvtest::kConvert, theArguments, mDir.path());
        return (mDir / inName).string();
    };
    const auto ImageMagickGray = [&](const std::string& inFile) {
        const std::string theSixteen =
            jpegtest::RunTool(mvtest::kConvert, {inFile, "-depth", "16", "-endian", "LSB", "gray:-"}, mDir.path());
        Picture thePicture{8, 300, 3, {}};
        for (size_t i = 0; i + 1 < theSixteen.size(); i += 2) {
            const uint32_t theLevel = uint8_t(theSixteen[i]) | uint32_t(uint8_t(theSixteen[i + 1])) << 8;
            thePicture.bytes.insert(thePicture.bytes.end(), 3, uint8_t((theLevel * 255 + 32767) / 65535));
        }
        return thePicture;
    };
    const std::string theLevels = Write("levels.png", {"-depth", "16"});
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool ownReading;
    } kFiles[] = {
        {"gray.jp2", {"-depth", "16"}, true},  {"gray.sgi", {"-depth", "16"}, false},
        {"gray8.jp2", {"-depth", "8"}, true},  {"gray8.sgi", {"-depth", "8"}, true},
        {"gray.tga", {"-orient", "TopLeft"}, true},
    };
    for (const auto& theCase : kFiles) {
        SCOPED_TRACE(theCase.name);
        const std::string theFile = Write(theCase.name, theCase.options);
        const Picture theExpected = ImageMagickGray(theCase.ownReading ? theFile : theLevels);
        ASSERT_EQ(theExpected.bytes.size(), size_t(8 * 300 * 3));
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theFile, "", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(mRect, "0,0,8,300");
        EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected);
    }
}

// A PICT file drawn by default, its bytes drawn as data whatever their file header holds, and a PICT preview of an EPS file (resource 'PICT' 256 in the fork of a
// MacBinary file) drawn through the preview importer, by a draw and by itself, as ImageMagick decodes it.
TEST_F(QuickTimeRouteTest, APICTAndAnEPSPICTPreviewDrawAsImageMagickDecodesThem) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theFile = Make("rose.pct");
    const Picture theExpected = ImageMagick(theFile);
    ASSERT_EQ(theExpected.width, 70);
    {
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theFile, "", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(mRect, "0,0,70,46");
        EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected);
    }
    // The same bytes with an application's data in the 512-byte file header, as data of type "pct" and of
    // no type: the picture header tells the PICT.
    std::string theHeaded = mvtest::ReadFileBytes(theFile);
    std::fill(theHeaded.begin(), theHeaded.begin() + 512, 'A');
    for (const char* theType : {"pct", ""}) {
        SCOPED_TRACE(theType);
        ECanvas theCanvas;
        VARIANT theBytes;
        VariantInit(&theBytes);
        ASSERT_EQ(PtrToVARIANT(theHeaded.data(), theHeaded.size(), &theBytes), S_OK);
        ASSERT_EQ(theCanvas.DrawData(theBytes, theType, "", mRect), 0) << ErrorText(theCanvas);
        VariantClear(&theBytes);
        EXPECT_EQ(mRect, "0,0,70,46");
        EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected);
    }
    // The resource holds the picture without the 512-byte header of its file.
    const std::string thePICT = mvtest::ReadFileBytes(theFile).substr(512);
    const macfork::Bytes theFork = macfork::BuildFork({{0x50494354, 256, thePICT}});
    const macfork::Bytes theEPS = macfork::MacBinaryOf(
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 10 80 56\n%%EndComments\nshowpage\n", theFork);
    const std::string thePath = (mDir / "preview.eps").string();
    mvtest::WriteFileBytes(thePath, std::string(theEPS.begin(), theEPS.end()));
    {
        // The interpreter would render the PostScript; the preview's own draw takes the modules of the list.
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(thePath, "modules=EPSF,QTI", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(mRect, "0,0,70,46");
        EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected);
    }
    // The preview importer over the whole MacBinary file (the preview decoder only measures a PICT).
    PictureSource theSource = PictureSource::FromBytes(theEPS.data(), int32_t(theEPS.size()));
    ErrorList theErrors;
    Params theParams;
    IntRect theRect;
    GraphicDrawer theDrawer(theSource, theErrors, theParams, theRect);
    EPSFPreviewImporter theImporter;
    theImporter.OpenData(reinterpret_cast<const char*>(theEPS.data()), int32_t(theEPS.size()));
    ASSERT_EQ(theImporter.GetBounds(), (IntRect{0, 0, 70, 46}));
    Bitmap theBitmap;
    ASSERT_EQ(theDrawer.DrawImported(theImporter, theBitmap, GraphicDrawer::MaxPixels()), 1) << theErrors.GetText();
    EXPECT_EQ(theImporter.GetErrorText(), nullptr) << theImporter.GetErrorText();
    EXPECT_EQ(jpegtest::BitmapPicture(theBitmap), theExpected);
}

// A 3 x 2 Targa showing red, green, blue over yellow, cyan, magenta, its rows and columns stored in the
// order the descriptor's bits say (bit 5: top row first, bit 4: right column first).
std::string Targa(uint8_t inDescriptor) {
    const uint8_t kRows[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}}};
    std::string theBytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, char(inDescriptor)};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            const uint8_t* theRGB = kRows[inDescriptor & 0x20 ? i : 1 - i][inDescriptor & 0x10 ? 2 - j : j];
            theBytes += {char(theRGB[2]), char(theRGB[1]), char(theRGB[0])};
        }
    return theBytes;
}

TEST_F(QuickTimeRouteTest, ATargaIsDrawnUprightWhicheverWayItsRowsRun) {
    MV_REQUIRE_ORACLES(mvtest::kConvert, kFFmpeg);
    const Picture kShown{3, 2, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 0, 255}};
    for (const uint8_t theDescriptor : {0x00, 0x20, 0x10, 0x30}) {
        SCOPED_TRACE("descriptor " + std::to_string(theDescriptor));
        const std::string theFile = (mDir / ("rows" + std::to_string(theDescriptor) + ".tga")).string();
        mvtest::WriteFileBytes(theFile, Targa(theDescriptor));
        // ffmpeg turns the rows as the descriptor says; ImageMagick reads them as stored and notes the
        // orientation, which -auto-orient applies.
        EXPECT_EQ(jpegtest::ReadPNM(jpegtest::RunTool(
                      kFFmpeg, {"-v", "error", "-i", theFile, "-f", "image2pipe", "-vcodec", "ppm", "-"}, mDir.path())),
                  kShown);
        EXPECT_EQ(jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, {theFile, "-auto-orient", "ppm:-"}, mDir.path())),
                  kShown);
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theFile, "modules=QTI", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(jpegtest::BitmapPicture(theCanvas.GetBitmap()), kShown);
    }
}

TEST_F(QuickTimeRouteTest, ACMYKJPEGIsConvertedWithTheProfilesAsTheJPEGRouteConvertsIt) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theFile = Make("cmyk.jpg", {"-colorspace", "CMYK", "-quality", "95"});
    // The engine hands the CMYK samples over as they are ('cmyk'); the module converts them.
    {
        const std::string theBytes = mvtest::ReadFileBytes(theFile);
        QTGraphicInfo theInfo;
        theInfo.SetData(theBytes.data(), int32_t(theBytes.size()), "jpg");
        ImageInfo theRecord;
        ASSERT_TRUE(theInfo.GetImageInfo(&theRecord, 0));
        ASSERT_EQ(theRecord.colorSpace, 11) << "the engine reports the JPEG's colour space";
    }
    ECanvas theJPEGRoute, theQuickTime;
    ASSERT_EQ(theJPEGRoute.DrawFile(theFile, "", mRect), 0) << ErrorText(theJPEGRoute);
    ASSERT_EQ(theQuickTime.DrawFile(theFile, "modules=QTI", mRect), 0) << ErrorText(theQuickTime);
    const Picture theExpected = jpegtest::BitmapPicture(theJPEGRoute.GetBitmap());
    const Picture theDrawn = jpegtest::BitmapPicture(theQuickTime.GetBitmap());
    ASSERT_EQ(theDrawn.width, theExpected.width);
    ASSERT_EQ(theDrawn.height, theExpected.height);
    EXPECT_LE(MaxDifference(theDrawn, theExpected), 2);
}

TEST_F(QuickTimeRouteTest, EveryPageOfATIFFIsMeasured) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theFile = Make("pages.tif", {"(", "rose:", "-resize", "35x23!", ")", "rose:", "-adjoin"});
    const std::string theBytes = mvtest::ReadFileBytes(theFile);
    QTGraphicInfo theInfo;
    theInfo.SetData(theBytes.data(), int32_t(theBytes.size()), "tif");
    ASSERT_EQ(theInfo.GetCount(), 3);
    EXPECT_STREQ(theInfo.GetFormatName(), "TIFF");
    const IntRect kSizes[] = {{0, 0, 70, 46}, {0, 0, 35, 23}, {0, 0, 70, 46}};
    for (int32_t i = 0; i < 3; ++i) {
        ImageInfo theRecord;
        ASSERT_TRUE(theInfo.GetImageInfo(&theRecord, i));
        EXPECT_EQ(theRecord.rect, kSizes[i]) << i;
        EXPECT_EQ(theRecord.colorSpace, 1) << i;
    }
    // The search asks QuickTime before ImageMagick when only images are wanted (the TIFF decoder off).
    // Without memory input the engine reads the file itself.
    ASSERT_EQ(WritePrefLong("TIFFInfo", 0), 0);
    for (const int32_t theMemoryInput : {1, 0}) {
        ASSERT_EQ(WritePrefLong("QTMemoryIP", theMemoryInput), 0);
        InfoAll theSearch;
        theSearch.readImages = true;
        PictureSource theSource = PictureSource::FromPath(theFile);
        theSearch.Search(theSource);
        ASSERT_TRUE(theSearch.Found());
        EXPECT_STREQ(theSearch.Found()->GetFormatName(), "TIFF");
        EXPECT_EQ(theSearch.Found()->GetCount(), 3) << theMemoryInput;
    }
}

TEST_F(QuickTimeRouteTest, QuickTimeMeasuresBeforeImageMagickOnlyWhenPlainImagesAreWanted) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theFile = Make("rose.gif");  // a format both read
    const struct {
        bool iptc, exif, quickTime;
    } kCases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto& theCase : kCases) {
        InfoAll theSearch;
        theSearch.readImages = true;
        theSearch.readIPTC = theCase.iptc;
        theSearch.readExif = theCase.exif;
        PictureSource theSource = PictureSource::FromPath(theFile);
        theSearch.Search(theSource);
        ASSERT_TRUE(theSearch.Found());
        EXPECT_EQ(dynamic_cast<QTGraphicInfo*>(theSearch.Found()) != nullptr, theCase.quickTime)
            << "IPTC " << theCase.iptc << ", Exif " << theCase.exif;
    }
}

TEST_F(QuickTimeRouteTest, AMovieFrameIsDrawnAtItsTimeOnlyWhenMoviesAreEnabled) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    const std::string theMovie = MakeMovie();
    const Picture theExpected = jpegtest::ReadPNM(jpegtest::RunTool(
        kFFmpeg, {"-v", "error", "-ss", "2.5", "-i", theMovie, "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm", "-"},
        mDir.path()));
    ASSERT_EQ(theExpected.width, 320);

    ECanvas theOff;
    EXPECT_NE(theOff.DrawFile(theMovie, "time=2.5", mRect), 0) << "QTImportMovies is off by default";

    ASSERT_EQ(WritePrefLong("QTImportMovies", 1), 0);
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.DrawFile(theMovie, "time=2.5", mRect), 0) << ErrorText(theCanvas);
    EXPECT_EQ(mRect, "0,0,320,240");
    EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected), 40.0);

    // The same movie given as bytes goes through a temporary file named by the type.
    ECanvas theFromBytes;
    VARIANT theBytes;
    VariantInit(&theBytes);
    const std::string theData = mvtest::ReadFileBytes(theMovie);
    ASSERT_EQ(PtrToVARIANT(theData.data(), theData.size(), &theBytes), S_OK);
    ASSERT_EQ(theFromBytes.DrawData(theBytes, "mp4", "time=2.5", mRect), 0) << ErrorText(theFromBytes);
    VariantClear(&theBytes);
    EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(theFromBytes.GetBitmap()), theExpected), 40.0);
}

// A time on a frame's start draws that frame, not the one before, at every common frame rate and in every
// container: beside ffmpeg's frames decoded from the start (what ffmpeg -ss shows in MPEG-4, QuickTime and
// AVI; in program and transport streams its seek lands elsewhere). The time's float may lie just below it
// (0.04 is kept as 0.0399999991), and at 29.97 frames a second frame k starts 1001 k / 30000 s in, which
// no scale of 600 units a second holds.
TEST_F(QuickTimeRouteTest, AnExactFrameTimeDrawsTheFrameStartingThen) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    ASSERT_EQ(WritePrefLong("QTImportMovies", 1), 0);
    const std::pair<const char*, std::vector<std::string>> kMovies[] = {
        {"clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25"}},
        {"clip.mov", {"-c:v", "mjpeg", "-q:v", "2"}},
        {"clip.avi", {"-c:v", "mjpeg", "-q:v", "2"}},
        {"clip.mpg", {"-c:v", "mpeg1video", "-q:v", "2", "-g", "25", "-f", "mpeg"}},
        {"clip.ts", {"-c:v", "mpeg2video", "-q:v", "2", "-g", "25", "-f", "mpegts"}},
    };
    // Each time (written exactly) starts the frame of its number.
    const struct {
        const char* rate;
        std::vector<std::pair<const char*, int>> times;
    } kRates[] = {
        {"25", {{"0.04", 1}, {"0.12", 3}, {"1.16", 29}, {"2.52", 63}, {"5.52", 138}, {"10.04", 251}}},
        {"30000/1001", {{"0.1001", 3}, {"1.001", 30}, {"2.1021", 63}, {"5.005", 150}, {"9.9099", 297}}},
        {"24000/1001", {{"0.125125", 3}, {"1.001", 24}, {"2.127125", 51}, {"5.130125", 123}, {"9.884875", 237}}},
        {"60000/1001", {{"0.05005", 3}, {"1.001", 60}, {"2.15215", 129}, {"5.005", 300}, {"9.95995", 597}}},
        {"48", {{"0.0625", 3}, {"1.0625", 51}, {"2.5625", 123}, {"5.125", 246}, {"9.9375", 477}}},
    };
    for (const auto& [theRate, theTimes] : kRates) {
        std::string theSelection;
        for (const auto& [theTime, theFrame] : theTimes)
            for (const int n : {theFrame - 1, theFrame}) {
                if (!theSelection.empty()) theSelection += '+';
                theSelection += "eq(n\\,";
                theSelection += std::to_string(n);
                theSelection += ')';
            }
        for (const auto& [theName, theCodec] : kMovies) {
            // MPEG-1 has no rate of 48 frames a second (ffmpeg writes 50).
            if (std::string(theRate) == "48" && std::string(theName) == "clip.mpg") continue;
            const std::string theMovie = (mDir / theName).string();
            std::vector<std::string> theArguments = {"-v", "error", "-f", "lavfi", "-i",
                                                     std::string("testsrc=duration=10.2:size=96x64:rate=") + theRate};
            theArguments.insert(theArguments.end(), theCodec.begin(), theCodec.end());
            theArguments.insert(theArguments.end(), {"-y", theMovie});
            jpegtest::RunTool(kFFmpeg, theArguments, mDir.path());
            // Each time's frame and the one before, in frame order: <name>-0.ppm, -1.ppm ...
            jpegtest::RunTool(kFFmpeg,
                              {"-v", "error", "-i", theMovie, "-vf", "select=" + theSelection, "-vsync", "passthrough",
                               "-start_number", "0", "-y", theMovie + "-%d.ppm"},
                              mDir.path());
            for (size_t i = 0; i < theTimes.size(); ++i) {
                const char* theTime = theTimes[i].first;
                SCOPED_TRACE(std::string(theName) + " at " + theRate + " frames a second, at " + theTime);
                const Picture theBefore = jpegtest::ReadPNM(mvtest::ReadFileBytes(theMovie + "-" + std::to_string(2 * i) + ".ppm"));
                const Picture theExpected =
                    jpegtest::ReadPNM(mvtest::ReadFileBytes(theMovie + "-" + std::to_string(2 * i + 1) + ".ppm"));
                ASSERT_EQ(theExpected.width, 96);
                ECanvas theCanvas;
                ASSERT_EQ(theCanvas.DrawFile(theMovie, std::string("time=") + theTime, mRect), 0) << ErrorText(theCanvas);
                const Picture theDrawn = jpegtest::BitmapPicture(theCanvas.GetBitmap());
                EXPECT_GE(jpegtest::PSNR(theDrawn, theExpected), 35.0);
                EXPECT_GT(jpegtest::PSNR(theDrawn, theExpected), jpegtest::PSNR(theDrawn, theBefore) + 3.0);
            }
        }
    }
}

// Gray TIFFs with alpha of 16 bits, straight and premultiplied, keep their alpha through the engine's
// module, as ImageMagick reads them (rounded from its 16 bits); a 16-bit BMP with an alpha mask (ARGB1555)
// keeps its clear half.
TEST_F(QuickTimeRouteTest, GrayTIFFsWithAlphaAndMaskedBMPsKeepTheirAlpha) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    for (const bool theAssociated : {false, true}) {
        SCOPED_TRACE(theAssociated ? "associated" : "unassociated");
        const std::string theFile = (mDir / "gray-alpha.tif").string();
        // Gray from white at the top to black, alpha from clear at the left to opaque.
        std::vector<std::string> theArguments = {"-size", "40x30", "gradient:", "(", "-size", "30x40", "gradient:", "-rotate",
                                                 "90", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                                                 "-colorspace", "gray", "-depth", "16"};
        if (theAssociated) theArguments.insert(theArguments.end(), {"-define", "tiff:alpha=associated"});
        theArguments.push_back(theFile);
        jpegtest::RunTool(mvtest::kConvert, theArguments, mDir.path());
        const std::string theSixteen =
            jpegtest::RunTool(mvtest::kConvert, {theFile, "-depth", "16", "-endian", "LSB", "rgba:-"}, mDir.path());
        ASSERT_EQ(theSixteen.size(), size_t(40 * 30 * 8));
        ECanvas theCanvas;
        ASSERT_EQ(theCanvas.DrawFile(theFile, "modules=QTI", mRect), 0) << ErrorText(theCanvas);
        const std::vector<uint8_t> theDrawn = Pixels32(theCanvas.GetBitmap());
        ASSERT_EQ(theDrawn.size(), size_t(40 * 30 * 4));
        int theWorst = 0;
        for (size_t i = 0; i < theDrawn.size(); i += 4) {
            int theWanted[4];  // R, G, B, A
            for (size_t c = 0; c < 4; ++c)
                theWanted[c] = int((uint32_t(uint8_t(theSixteen[2 * (i + c)])) | uint32_t(uint8_t(theSixteen[2 * (i + c) + 1])) << 8) *
                                       255 + 32767) / 65535;
            theWorst = std::max(theWorst, std::abs(int(theDrawn[i + 3]) - theWanted[3]));
            if (theWanted[3] >= 32)  // colour under little alpha is as good as unknown
                for (size_t c = 0; c < 3; ++c) theWorst = std::max(theWorst, std::abs(int(theDrawn[i + c]) - theWanted[2 - c]));
        }
        EXPECT_LE(theWorst, theAssociated ? 1 : 0);
        EXPECT_EQ(theDrawn[3], 0) << "the left edge is clear";
        EXPECT_EQ(theDrawn[39 * 4 + 3], 255);
    }
    const std::string theBMP = (mDir / "argb1555.bmp").string();
    jpegtest::RunTool(mvtest::kConvert,
                      {"-size", "10x6", "xc:orange", "xc:none", "+append", "-define", "bmp:subtype=ARGB1555", theBMP}, mDir.path());
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.DrawFile(theBMP, "modules=QTI", mRect), 0) << ErrorText(theCanvas);
    EXPECT_EQ(mRect, "0,0,20,6");
    const std::vector<uint8_t> thePixels = Pixels32(theCanvas.GetBitmap());
    ASSERT_EQ(thePixels.size(), size_t(20 * 6 * 4));
    for (size_t x = 0; x < 20; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(thePixels[x * 4 + 3], x < 10 ? 255 : 0);
        if (x < 10) {
            const std::vector<uint8_t> theColour(thePixels.begin() + x * 4, thePixels.begin() + x * 4 + 3);
            EXPECT_EQ(theColour, (std::vector<uint8_t>{0, 165, 255})) << "orange, B, G, R";
        }
    }
}

TEST_F(QuickTimeRouteTest, AMovieIsMeasuredWithItsSizeAndDuration) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    const std::string theMovie = MakeMovie();
    PictureSource theSource = PictureSource::FromPath(theMovie);
    InfoAll theOff;
    theOff.readImages = true;
    theOff.Search(theSource);
    EXPECT_FALSE(theOff.Found()) << "QTInfoMovies is off by default";

    ASSERT_EQ(WritePrefLong("QTInfoMovies", 1), 0);
    InfoAll theSearch;
    theSearch.readImages = true;
    theSearch.Search(theSource);
    ASSERT_TRUE(theSearch.Found());
    EXPECT_STREQ(theSearch.Found()->GetFormatName(), "Movie");
    ImageInfo theRecord;
    ASSERT_TRUE(theSearch.Found()->GetImageInfo(&theRecord, 0));
    EXPECT_EQ(theRecord.rect, (IntRect{0, 0, 320, 240}));
    EXPECT_NEAR(theRecord.time, 5.0, 0.05);
    EXPECT_EQ(theRecord.depth, 32);
}

TEST_F(QuickTimeRouteTest, SavesGoThroughTheEnginesExporters) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string thePicture = Make("rose.png");
    ASSERT_EQ(WritePrefLong("IMExport", 0), 0);  // only the engine can write these formats now
    for (const int32_t theMemoryOutput : {1, 0}) {
        ASSERT_EQ(WritePrefLong("QTMemoryOP", theMemoryOutput), 0);
        for (const char* theName : {"out.tga", "out.sgi", "out.bmp"}) {
            SCOPED_TRACE(std::string(theName) + (theMemoryOutput ? " from memory" : " written by the engine"));
            ECanvas theCanvas;
            ASSERT_EQ(theCanvas.DrawFile(thePicture, "", mRect), 0) << ErrorText(theCanvas);
            const std::string theFile = (mDir / theName).string();
            ASSERT_EQ(theCanvas.SaveAs(theFile, ""), 0) << ErrorText(theCanvas);
            EXPECT_EQ(ImageMagick(theFile), jpegtest::BitmapPicture(theCanvas.GetBitmap()));
        }
    }
    // A 32-bit canvas saved without "alpha" has 24 bits a pixel (the Targa header's pixel depth).
    const std::string theSaved = mvtest::ReadFileBytes(mDir / "out.tga");
    EXPECT_EQ(uint8_t(theSaved.at(16)), 24);
    // Get As hands over the bytes the engine wrote, found by the MIME type.
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.DrawFile(thePicture, "", mRect), 0) << ErrorText(theCanvas);
    VARIANT theData;
    VariantInit(&theData);
    ASSERT_EQ(theCanvas.GetAs("image/x-targa", "", &theData), 0) << ErrorText(theCanvas);
    const uint8_t* theBytes = nullptr;
    size_t theLength = 0;
    ASSERT_EQ(AccessVARIANT(&theData, theBytes, theLength), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(theBytes), theLength), theSaved);
    UnaccessVARIANT(&theData);
    VariantClear(&theData);
}

TEST_F(QuickTimeRouteTest, GestaltNamesTheEnginesExportersFirst) {
    const std::vector<std::string> theEngine = QTExporterList();
    ASSERT_FALSE(theEngine.empty());
    EXPECT_NE(std::find(theEngine.begin(), theEngine.end(), "Targa"), theEngine.end());
    const std::vector<std::string> theNames = EGestalt::GetExporterNames();
    ASSERT_GE(theNames.size(), theEngine.size() + 2);
    EXPECT_TRUE(std::equal(theEngine.begin(), theEngine.end(), theNames.begin()));
    EXPECT_EQ(theNames[theNames.size() - 2], "GIF");
    EXPECT_EQ(theNames.back(), "JPG");
}

TEST_F(QuickTimeRouteTest, AFailingModuleLeavesTheEnginesCodeInTheErrorList) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theTarga = mvtest::ReadFileBytes(Make("rose.tga"));
    mvtest::WriteFileBytes(mDir / "cut.tga", theTarga.substr(0, theTarga.size() / 3));
    mvtest::WriteFileBytes(mDir / "fake.mov", std::string(4096, 'm'));
    ASSERT_EQ(WritePrefLong("QTImportMovies", 1), 0);
    const struct {
        const char* name;
        const char* modules;
    } kCases[] = {{"cut.tga", "modules=QTI"}, {"fake.mov", "modules=QTM"}};
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        ECanvas theCanvas;
        EXPECT_NE(theCanvas.DrawFile((mDir / theCase.name).string(), theCase.modules, mRect), 0);
        EXPECT_NE(ErrorText(theCanvas).find("A QuickTime error"), std::string::npos) << ErrorText(theCanvas);
        EXPECT_FALSE(theCanvas.GetBitmap().GetHDC()) << "nothing is drawn";
    }
}

TEST_F(QuickTimeRouteTest, WorkPastTheTimeOutEndsWithTheTimeOutsError) {
    MV_REQUIRE_ORACLES(kFFmpeg, mvtest::kConvert);
    // A 512 x 512 JPEG 2000 takes its decoder far longer than the millisecond the draws allow, on every
    // road: the drawing module alone, and the decoders before it.
    const std::string thePicture = (mDir / "big.jp2").string();
    jpegtest::RunTool(mvtest::kConvert, {"-size", "512x512", "plasma:", "-quality", "0", thePicture}, mDir.path());
    const std::string theMovie = MakeMovie();
    ASSERT_EQ(WritePrefLong("QTImportMovies", 1), 0);
    const struct {
        const std::string& file;
        const char* params;
    } kCases[] = {
        {thePicture, "modules=QTI timeout=0.001"},
        {thePicture, "timeout=0.001"},
        {theMovie, "time=4.5 timeout=0.001"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.params);
        ECanvas theCanvas;
        EXPECT_NE(theCanvas.DrawFile(theCase.file, theCase.params, mRect), 0);
        EXPECT_NE(ErrorText(theCanvas).find("-2058"), std::string::npos) << ErrorText(theCanvas);
        EXPECT_FALSE(theCanvas.GetBitmap().GetHDC()) << "nothing is drawn";
    }
}

TEST_F(QuickTimeRouteTest, APictureOverThePixelLimitIsRefusedBeforeItIsDecoded) {
    // A Targa header that claims 30000 x 30000 pixels over 64 bytes, and a real 70 x 46 one with MaxSize 40.
    std::string theHuge("\0\0\2\0\0\0\0\0\0\0\0\0\x30\x75\x30\x75\x18\x20", 18);
    theHuge.append(64, '\x7F');
    mvtest::WriteFileBytes(mDir / "huge.tga", theHuge);
    ECanvas theCanvas;
    EXPECT_NE(theCanvas.DrawFile((mDir / "huge.tga").string(), "modules=QTI", mRect), 0);
    EXPECT_FALSE(theCanvas.GetBitmap().GetHDC());
    QTGraphicInfo theInfo;
    theInfo.SetData(theHuge.data(), int32_t(theHuge.size()), "tga");
    EXPECT_EQ(theInfo.GetCount(), 0);

    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theRose = Make("rose.tga", {"-orient", "TopLeft"});
    ASSERT_EQ(WritePrefLong("MaxSize", 40), 0);
    ECanvas theLimited;
    EXPECT_NE(theLimited.DrawFile(theRose, "modules=QTI", mRect), 0);
    EXPECT_FALSE(theLimited.GetBitmap().GetHDC());
}

// A web address is one by the path given: DrawFile fetches the movie (from a server on 127.0.0.1 here)
// and draws its frame as ffmpeg finds it in the file; a movie whose tables claim more than it holds is
// refused with the reason, as a file is.
TEST_F(QuickTimeRouteTest, AMovieAtAWebAddressIsFetchedAndCheckedAsAFile) {
    MV_REQUIRE_ORACLES(kFFmpeg);
    const std::string theMovie = MakeMovie();
    const Picture theExpected = jpegtest::ReadPNM(jpegtest::RunTool(
        kFFmpeg, {"-v", "error", "-ss", "2.5", "-i", theMovie, "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm", "-"},
        mDir.path()));
    jpegtest::RunTool("/usr/bin/python3", {MV_SOURCE_DIR "/tests/platform/quicktime/make_hostile_movies.py", mDir.path().string(), "samples-80m.mp4"}, mDir.path());
    const mvtest::LoopbackServer theServer(mvtest::ReadFileBytes(theMovie));
    const mvtest::LoopbackServer theHostile(mvtest::ReadFileBytes(mDir / "samples-80m.mp4"));
    ASSERT_EQ(WritePrefLong("QTImportMovies", 1), 0);
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.DrawFile(theServer.URL("pattern.mp4"), "modules=QTM time=2.5 timeout=20", mRect), 0) << ErrorText(theCanvas);
    EXPECT_EQ(mRect, "0,0,320,240");
    EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected), 40.0);
    ECanvas theRefused;
    EXPECT_NE(theRefused.DrawFile(theHostile.URL("movie.mp4"), "modules=QTM timeout=20", mRect), 0);
    EXPECT_NE(ErrorText(theRefused).find("A table of the movie claims more than its file holds."), std::string::npos)
        << ErrorText(theRefused);
}

// A refusal by a bound ends the call's message with its reason, after the system's own: a Targa and a
// PICT over MaxSize (40 here) on the default road and the engine's, a TIFF tile larger than its picture
// and the limit, and a movie whose tables claim more samples than its file holds.
TEST_F(QuickTimeRouteTest, ARefusalByABoundEndsTheMessageWithItsReason) {
    MV_REQUIRE_ORACLES(mvtest::kConvert, kFFmpeg);
    const std::string theRose = Make("rose.tga", {"-orient", "TopLeft"});
    const std::string thePICT = (mDir / "rose.pct").string();
    jpegtest::RunTool("/usr/bin/python3", {MV_SOURCE_DIR "/tests/platform/quicktime/make_pict.py", thePICT, "--size", "70", "46"}, mDir.path());
    const std::string theTiles = Make("tiles.tif", {"-crop", "30x30+0+0", "+repage", "-define", "tiff:tile-geometry=128x128", "-compress", "none"});
    jpegtest::RunTool("/usr/bin/python3", {MV_SOURCE_DIR "/tests/platform/quicktime/make_hostile_movies.py", mDir.path().string(), "samples-80m.mp4"}, mDir.path());
    ASSERT_EQ(WritePrefLong("MaxSize", 40), 0);
    ASSERT_EQ(WritePrefLong("QTImportMovies", 1), 0);
    const char* kTooLarge = "The picture is larger than the maximum we allow (MaxSize).";
    const struct {
        std::string file;
        const char* params;
        const char* reason;
    } kCases[] = {
        {theRose, "", kTooLarge},
        {theRose, "modules=QTI", kTooLarge},
        {thePICT, "", "A PICT picture's frame, pixel map or embedded picture is larger than the maximum we allow (MaxSize)."},
        {theTiles, "modules=QTI", "A TIFF tile is larger than both its picture and the maximum we allow (MaxSize)."},
        {(mDir / "samples-80m.mp4").string(), "modules=QTM", "A table of the movie claims more than its file holds."},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.file + " " + theCase.params);
        ECanvas theCanvas;
        EXPECT_NE(theCanvas.DrawFile(theCase.file, theCase.params, mRect), 0);
        const std::string theText = ErrorText(theCanvas);
        const size_t theSystem = theText.find("Not a valid image");
        EXPECT_NE(theSystem, std::string::npos) << theText;
        EXPECT_NE(theText.find(theCase.reason, theSystem), std::string::npos) << theText;
    }
}

TEST_F(QuickTimeRouteTest, ASmallPixelLimitEndsWithTheDrawThatSetIt) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theRose = Make("rose.tga", {"-orient", "TopLeft"});
    // The open bounds the engine at MaxSize squared (100 x 100); the bitmaps made after it on this thread
    // keep their pixels in the engine's graphics worlds and answer to the MaxSize of their own moment.
    ASSERT_EQ(WritePrefLong("MaxSize", 100), 0);
    {
        ECanvas theSmall;
        ASSERT_EQ(theSmall.DrawFile(theRose, "modules=QTI", mRect), 0) << ErrorText(theSmall);
    }
    {
        QTGraphicInfo theInfo;
        theInfo.SetFile(theRose.c_str());
        EXPECT_EQ(theInfo.GetCount(), 1);
    }
    ASSERT_EQ(WritePrefLong("MaxSize", 2000), 0);
    Bitmap theBig;
    ASSERT_EQ(theBig.SetSize(400, 300, 32, nullptr), 0);
    EXPECT_TRUE(theBig.GetHDC());
    ECanvas theCanvas;
    EXPECT_EQ(theCanvas.DrawFile(theRose, "modules=QTI", mRect), 0) << ErrorText(theCanvas);
}

TEST_F(QuickTimeRouteTest, ModulesGoingInEitherOrderKeepTheBoundsOfTheOneLeft) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const std::string theRose = Make("rose.tga", {"-orient", "TopLeft"});
    ASSERT_EQ(WritePrefLong("MaxSize", 100), 0);
    const qt::Engine& theQT = *QuickTimeEngine();
    // Whether the engine makes a world of 200 x 200 pixels (above 100 squared) on this thread.
    const auto theBigWorldIsMade = [&] {
        const qt::QDRect theBounds{0, 0, 200, 200};
        qt::GWorld theWorld = nullptr;
        const bool theMade = theQT.newGWorld(&theWorld, 32, &theBounds, nullptr, nullptr, 0) == 0;
        theQT.disposeGWorld(theWorld);
        return theMade;
    };
    // The engine's answer to drawing a 2 x 2 picture into a world of its size (kTimedOut past a deadline).
    const auto theSmallDraw = [&] {
        const qt::QDRect theBounds{0, 0, 2, 2};
        qt::GWorld theWorld = nullptr;
        if (theQT.newGWorld(&theWorld, 32, &theBounds, nullptr, nullptr, 0) != 0) return qt::kParamErr;
        qt::ImageDescription theRecord;
        theRecord.codecType = qt::MakeFourCC("raw ");
        theRecord.width = theRecord.height = 2;
        theRecord.depth = 32;
        theRecord.rowBytes = 8;
        qt::Handle theDescription = theQT.newHandle(sizeof theRecord);
        std::memcpy(theQT.lockHandle(theDescription), &theRecord, sizeof theRecord);
        const uint8_t thePixels[16] = {};
        const qt::OSErr theResult = theQT.decompressImage(thePixels, theDescription, theQT.worldPixMap(theWorld), nullptr,
                                                          nullptr, 0, nullptr, qt::kQualityNormal);
        theQT.disposeHandle(theDescription);
        theQT.disposeGWorld(theWorld);
        return theResult;
    };
    for (const bool theTimedGoesFirst : {true, false}) {
        SCOPED_TRACE(theTimedGoesFirst ? "the module with the time-out goes first" : "the module that opened goes first");
        auto theOpener = std::make_unique<QTGraphicInfo>();
        theOpener->SetFile(theRose.c_str());
        ASSERT_EQ(theOpener->GetCount(), 1);
        auto theTimed = std::make_unique<QTGraphicInfo>();
        theTimed->LimitWork(Deadline::After(0.001));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // its deadline has passed
        EXPECT_FALSE(theBigWorldIsMade());
        EXPECT_EQ(theSmallDraw(), qt::kTimedOut);

        (theTimedGoesFirst ? theTimed : theOpener).reset();
        EXPECT_FALSE(theBigWorldIsMade()) << "the pixel limit holds while a module lives";
        EXPECT_EQ(theSmallDraw(), theTimedGoesFirst ? qt::kNoErr : qt::kTimedOut) << "the deadline is the timed module's";

        theTimed.reset();
        theOpener.reset();
        EXPECT_TRUE(theBigWorldIsMade());
        EXPECT_EQ(theSmallDraw(), qt::kNoErr);
    }
}

}  // namespace
