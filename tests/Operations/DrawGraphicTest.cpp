// DrawFile and DrawData through the canvas engine: JPEG pictures placed with the placement keys and
// compared with ImageMagick's resampling of the same placement, the limits and the error texts, a
// MacBinary-wrapped file, and a JBIG2 page compared with jbig2dec.
#include "Utilities/Automation/VariantBytes.h"
#include "ESource/ECanvas.h"
#include "Graphics/BitmapLock.h"
#include "Utilities/Errors/ErrorList.h"
#include "platform/com/Variant.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/OpenCounter.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using jpegtest::Picture;

namespace {

constexpr char kJbig2dec[] = "/usr/bin/jbig2dec";
// The sentence every module gives, then the limit (MaxSize's default) and the setting's name.
constexpr char kTooBig[] =
    "Image is bigger than the maximum we allow. This maximum can only be changed by a System Administrator. "
    "The largest picture allowed is 2000 x 2000 pixels (the setting MaxSize).";

// The canvas's pixels as RGB bytes.
Picture CanvasPicture(ECanvas& inCanvas) { return jpegtest::BitmapPicture(inCanvas.GetBitmap()); }

std::string ErrorText(ECanvas& inCanvas) {
    ErrorList* theList = inCanvas.GetError();
    return theList ? theList->GetText() : "";
}

Picture Crop(const Picture& inPicture, int32_t inLeft, int32_t inTop, int32_t inWidth, int32_t inHeight) {
    Picture theCrop{inWidth, inHeight, inPicture.channels, {}};
    for (int32_t y = inTop; y < inTop + inHeight; ++y) {
        const auto* theRow = &inPicture.bytes[(size_t(y) * inPicture.width + inLeft) * inPicture.channels];
        theCrop.bytes.insert(theCrop.bytes.end(), theRow, theRow + size_t(inWidth) * inPicture.channels);
    }
    return theCrop;
}

// A MacBinary header, the bytes as data fork padded to 128 bytes, and an empty resource fork.
std::string WrapInMacBinary(const std::string& inBytes) {
    std::string theMacBinary(128, '\0');
    auto Put32 = [&theMacBinary](size_t inAt, uint32_t inValue) {
        for (int i = 0; i < 4; ++i) theMacBinary[inAt + i] = char(inValue >> (24 - 8 * i));
    };
    Put32(83, uint32_t(inBytes.size()));
    Put32(87, 32);
    theMacBinary += inBytes;
    theMacBinary.append((128 - inBytes.size() % 128) % 128, '\0');
    const size_t theFork = theMacBinary.size();
    theMacBinary.append(32, '\0');
    for (size_t theAt : {0, 4, 12})  // data and map at 16, no data, a 16-byte map
        for (int i = 0; i < 4; ++i) theMacBinary[theFork + theAt + i] = char(16u >> (24 - 8 * i));
    return theMacBinary;
}

class DrawGraphicTest : public ::testing::Test {
protected:
    // A photo-like JPEG of the size, written by cjpeg at quality 95.
    fs::path MakeJpeg(int32_t inWidth, int32_t inHeight, const std::string& inName = "photo.jpg") {
        jpegtest::WritePNM(mDir.path() / "photo.ppm", jpegtest::PhotoPicture(inWidth, inHeight, 3));
        jpegtest::RunTool(jpegtest::kCJpeg,
                          {"-quality", "95", "-outfile", (mDir / inName).string(), (mDir / "photo.ppm").string()},
                          mDir.path());
        return mDir.path() / inName;
    }
    // ImageMagick's rendering of the JPEG through the given operations.
    Picture ImageMagick(const fs::path& inJpeg, std::vector<std::string> inOperations) {
        inOperations.insert(inOperations.begin(), inJpeg.string());
        inOperations.push_back("ppm:-");
        return jpegtest::ReadPNM(jpegtest::RunTool(mvtest::kConvert, inOperations, mDir.path()));
    }

    mvtest::TempDir mDir;
    ECanvas mCanvas;
    std::string mRect;
};

// Each case: the placement keys, the canvas size they make, and ImageMagick's operations for the same
// placement. Differences come from the resampling filters (ImageMagick's Lanczos against decoding at a
// reduced scale and resizing linearly): about 47 to 52 dB. A turn is a general warp, which interpolates
// linearly without averaging, so the shrink by 3.5 aliases the picture's noise: about 30 dB.
struct PlacementCase {
    const char* name;
    const char* params;
    int32_t width, height;
    std::vector<std::string> imageMagick;
    double minPSNR;  // dB
};

TEST_F(DrawGraphicTest, PlacementMatchesImageMagickResampling) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg, mvtest::kConvert);
    const fs::path theJpeg = MakeJpeg(1600, 1200);
    const PlacementCase kCases[] = {
        {"width alone keeps the aspect ratio", "width=400", 400, 300, {"-resize", "400x300!"}, 44.0},
        {"height alone", "height=150", 200, 150, {"-resize", "200x150!"}, 44.0},
        {"both sides stretch", "width=300 height=100", 300, 100, {"-resize", "300x100!"}, 44.0},
        {"a quarter turn after the sizing", "width=300 rotate=90", 225, 300, {"-resize", "300x225!", "-rotate", "90"},
         28.0},
    };
    for (const PlacementCase& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        ECanvas theCanvas;
        std::string theRect;
        ASSERT_EQ(theCanvas.DrawFile(theJpeg.string(), theCase.params, theRect), 0) << ErrorText(theCanvas);
        const Picture theDrawn = CanvasPicture(theCanvas);
        ASSERT_EQ(theDrawn.width, theCase.width);
        ASSERT_EQ(theDrawn.height, theCase.height);
        const double thePSNR = jpegtest::PSNR(theDrawn, ImageMagick(theJpeg, theCase.imageMagick));
        EXPECT_GE(thePSNR, theCase.minPSNR);
    }
}

TEST_F(DrawGraphicTest, RectPlacesOnAnExistingCanvasAndLeavesTheRestAlone) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg, mvtest::kConvert);
    const fs::path theJpeg = MakeJpeg(800, 600);
    ASSERT_EQ(mCanvas.SetWidth(300), 0);
    ASSERT_EQ(mCanvas.SetHeight(250), 0);
    ASSERT_EQ(mCanvas.Erase(), 0);
    const Picture theBefore = CanvasPicture(mCanvas);
    ASSERT_EQ(mCanvas.DrawFile(theJpeg.string(), "rect=40,30,240,180", mRect), 0) << ErrorText(mCanvas);
    EXPECT_EQ(mRect, "40,30,240,180");
    const Picture theAfter = CanvasPicture(mCanvas);
    EXPECT_GE(jpegtest::PSNR(Crop(theAfter, 40, 30, 200, 150), ImageMagick(theJpeg, {"-resize", "200x150!"})), 44.0);  // about 47 dB
    EXPECT_EQ(Crop(theAfter, 0, 0, 300, 30), Crop(theBefore, 0, 0, 300, 30));
    EXPECT_EQ(Crop(theAfter, 0, 180, 300, 70), Crop(theBefore, 0, 180, 300, 70));
    EXPECT_EQ(Crop(theAfter, 0, 0, 40, 250), Crop(theBefore, 0, 0, 40, 250));
    EXPECT_EQ(Crop(theAfter, 240, 0, 60, 250), Crop(theBefore, 240, 0, 60, 250));
}

// A turn given without its centre, with and without a destination, on an empty canvas and on one
// that has pixels, against ImageMagick's -rotate of the same picture sized as the destination asks.
// The turned picture's box starts at the origin of an empty canvas (which takes its size) and at the
// destination's top-left corner on a canvas with pixels, whose other pixels keep their colour.
// ImageMagick's box for the odd angle is up to two pixels larger, its picture centred in it: its
// middle is compared. Quarter turns at the picture's own size move whole pixels (identical); a
// destination adds linear against Lanczos resampling (about 43 dB); the odd angle interpolates every
// pixel and smooths its edges (about 29 dB, 37 dB when also reduced).
TEST_F(DrawGraphicTest, TurnedPlacementMatchesImageMagickRotate) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg, mvtest::kConvert);
    const fs::path theJpeg = MakeJpeg(240, 160);
    struct Destination {
        const char* params;
        int32_t left, top;
        std::vector<std::string> resize;
        double minPSNR;  // dB, quarter turns
    };
    constexpr double kIdentical = std::numeric_limits<double>::infinity();
    const Destination kDestinations[] = {
        {"", 0, 0, {}, kIdentical},
        {"rect=40,30,220,150 ", 40, 30, {"-resize", "180x120!"}, 40.0},
    };
    const struct {
        const char* angle;
        double minPSNR;  // dB, the lower of this and the destination's
    } kAngles[] = {{"90", kIdentical}, {"180", kIdentical}, {"270", kIdentical}, {"30", 27.0}};
    constexpr int32_t kCanvasWidth = 320, kCanvasHeight = 300;
    for (const Destination& theDestination : kDestinations)
        for (const auto& theAngle : kAngles) {
            const std::string theParams = std::string(theDestination.params) + "rotate=" + theAngle.angle;
            SCOPED_TRACE(theParams);
            const double theMinimum = std::min(theDestination.minPSNR, theAngle.minPSNR);
            // ImageMagick's turn on the background, its middle cut to the size of ours.
            auto Expected = [&](const char* inBackground, int32_t inWidth, int32_t inHeight) {
                std::vector<std::string> theOperations = theDestination.resize;
                theOperations.insert(theOperations.end(), {"-background", inBackground, "-rotate", theAngle.angle});
                const Picture theTurned = ImageMagick(theJpeg, theOperations);
                EXPECT_LE(std::abs(theTurned.width - inWidth), 2);
                EXPECT_LE(std::abs(theTurned.height - inHeight), 2);
                if (theTurned.width < inWidth || theTurned.height < inHeight) return Picture{};
                return Crop(theTurned, (theTurned.width - inWidth) / 2, (theTurned.height - inHeight) / 2, inWidth, inHeight);
            };

            ECanvas theEmpty;
            ASSERT_EQ(theEmpty.DrawFile(theJpeg.string(), theParams, mRect), 0) << ErrorText(theEmpty);
            const Picture theTurned = CanvasPicture(theEmpty);
            EXPECT_GE(jpegtest::PSNR(theTurned, Expected("white", theTurned.width, theTurned.height)), theMinimum)
                << "empty canvas";

            ECanvas theSized;
            ASSERT_EQ(theSized.SetWidth(kCanvasWidth), 0);
            ASSERT_EQ(theSized.SetHeight(kCanvasHeight), 0);
            ASSERT_EQ(theSized.SetColor("#203040"), 0);
            ASSERT_EQ(theSized.Erase(), 0);
            const Picture theBefore = CanvasPicture(theSized);
            ASSERT_EQ(theSized.DrawFile(theJpeg.string(), theParams, mRect), 0) << ErrorText(theSized);
            const Picture theDrawn = CanvasPicture(theSized);
            const int32_t theLeft = theDestination.left, theTop = theDestination.top;
            const int32_t theRight = theLeft + theTurned.width, theBottom = theTop + theTurned.height;
            EXPECT_GE(jpegtest::PSNR(Crop(theDrawn, theLeft, theTop, theTurned.width, theTurned.height),
                                     Expected("#203040", theTurned.width, theTurned.height)),
                      theMinimum)
                << "canvas with pixels";
            EXPECT_EQ(Crop(theDrawn, 0, theBottom, kCanvasWidth, kCanvasHeight - theBottom),
                      Crop(theBefore, 0, theBottom, kCanvasWidth, kCanvasHeight - theBottom));
            EXPECT_EQ(Crop(theDrawn, theRight, 0, kCanvasWidth - theRight, kCanvasHeight),
                      Crop(theBefore, theRight, 0, kCanvasWidth - theRight, kCanvasHeight));
            EXPECT_EQ(Crop(theDrawn, 0, 0, kCanvasWidth, theTop), Crop(theBefore, 0, 0, kCanvasWidth, theTop));
            EXPECT_EQ(Crop(theDrawn, 0, 0, theLeft, kCanvasHeight), Crop(theBefore, 0, 0, theLeft, kCanvasHeight));
        }
}

TEST_F(DrawGraphicTest, DataDrawsLikeTheFileAndMacBinaryDrawsItsDataFork) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg);
    const fs::path theJpeg = MakeJpeg(320, 240);
    ASSERT_EQ(mCanvas.DrawFile(theJpeg.string(), "width=160", mRect), 0) << ErrorText(mCanvas);
    const Picture theFromFile = CanvasPicture(mCanvas);

    const std::string theBytes = mvtest::ReadFileBytes(theJpeg);
    const std::string theMacBinary = WrapInMacBinary(theBytes);

    for (const std::string* theData : {&theBytes, static_cast<const std::string*>(&theMacBinary)}) {
        VARIANT theVariant;
        VariantInit(&theVariant);
        ASSERT_EQ(PtrToVARIANT(theData->data(), theData->size(), &theVariant), S_OK);
        ECanvas theCanvas;
        EXPECT_EQ(theCanvas.DrawData(theVariant, "", "width=160", mRect), 0) << ErrorText(theCanvas);
        EXPECT_EQ(CanvasPicture(theCanvas), theFromFile);
        VariantClear(&theVariant);
    }
    // Written to a file, the wrapped picture draws from its data fork too.
    mvtest::WriteFileBytes(mDir.path() / "wrapped.bin", theMacBinary);
    ECanvas theCanvas;
    EXPECT_EQ(theCanvas.DrawFile((mDir.path() / "wrapped.bin").string(), "width=160", mRect), 0);
    EXPECT_EQ(CanvasPicture(theCanvas), theFromFile);
}

TEST_F(DrawGraphicTest, LimitsAndBadInputReportTheirTextsAndKeepTheCanvas) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg);
    const fs::path theAllowed = MakeJpeg(2000, 8, "allowed.jpg");
    const fs::path theRefused = MakeJpeg(2000, 2001, "refused.jpg");
    const std::string theJpeg = mvtest::ReadFileBytes(theAllowed);
    mvtest::WriteFileBytes(mDir.path() / "truncated.jpg", theJpeg.substr(0, 300));  // inside the header
    mvtest::WriteFileBytes(mDir.path() / "text.jpg", std::string(400, 'x'));
    mvtest::WriteFileBytes(mDir.path() / "short.bin", "ab");

    struct Case {
        const char* name;
        fs::path file;
        const char* params;
        const char* error;  // empty: drawn
    };
    const Case kCases[] = {
        {"a picture at the pixel limit", theAllowed, "", ""},
        {"a picture above the pixel limit", theRefused, "", kTooBig},
        {"a destination above the pixel limit", theAllowed, "width=40000 height=200", kTooBig},
        {"a missing file", mDir.path() / "missing.jpg", "", "Cannot read file"},
        {"data of no known format", mDir.path() / "text.jpg", "", "Not a valid image"},
        {"a picture cut short", mDir.path() / "truncated.jpg", "", "Not a valid image"},
        {"fewer than four bytes", mDir.path() / "short.bin", "", "Not a valid image"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        // An empty canvas stays empty; a canvas with pixels keeps them.
        ECanvas theEmpty;
        const int32_t theResult = theEmpty.DrawFile(theCase.file.string(), theCase.params, mRect);
        if (!*theCase.error) {
            EXPECT_EQ(theResult, 0) << ErrorText(theEmpty);
            continue;
        }
        EXPECT_EQ(theResult, 1);
        EXPECT_NE(ErrorText(theEmpty).find(theCase.error), std::string::npos) << ErrorText(theEmpty);
        EXPECT_FALSE(theEmpty.GetBitmap().GetHDC());
        EXPECT_EQ(mRect, "0,0,0,0");

        ECanvas theFull;
        ASSERT_EQ(theFull.SetWidth(50), 0);
        ASSERT_EQ(theFull.SetHeight(40), 0);
        ASSERT_EQ(theFull.Erase(), 0);
        const Picture theBefore = CanvasPicture(theFull);
        EXPECT_EQ(theFull.DrawFile(theCase.file.string(), theCase.params, mRect), 1);
        EXPECT_EQ(CanvasPicture(theFull), theBefore);
    }
}

// Reads a binary PBM (P4): 1 is black.
Picture ReadPBM(const std::string& inBytes) {
    Picture thePicture;
    size_t thePos = 2;
    auto Number = [&]() {
        while (thePos < inBytes.size() && (isspace(uint8_t(inBytes[thePos])) || inBytes[thePos] == '#')) {
            if (inBytes[thePos] == '#') thePos = inBytes.find('\n', thePos);
            ++thePos;
        }
        int32_t theValue = 0;
        while (thePos < inBytes.size() && isdigit(uint8_t(inBytes[thePos]))) theValue = theValue * 10 + (inBytes[thePos++] - '0');
        return theValue;
    };
    if (inBytes.compare(0, 2, "P4") != 0) return thePicture;
    thePicture.width = Number();
    thePicture.height = Number();
    thePicture.channels = 3;
    ++thePos;
    const size_t theStride = (size_t(thePicture.width) + 7) / 8;
    for (int32_t y = 0; y < thePicture.height; ++y)
        for (int32_t x = 0; x < thePicture.width; ++x) {
            const bool theBlack = (uint8_t(inBytes[thePos + y * theStride + x / 8]) >> (7 - x % 8)) & 1;
            thePicture.bytes.insert(thePicture.bytes.end(), 3, theBlack ? 0 : 255);
        }
    return thePicture;
}

TEST_F(DrawGraphicTest, JBIG2FileDrawsItsPageAsJbig2decDecodesIt) {
    MV_REQUIRE_ORACLES(kJbig2dec);
    const fs::path theFile = fs::path(MV_SOURCE_DIR) / "tests/SharedCodecs/jbig2/fixtures/bitmap-composite-or-xor-replace.jbig2";
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram(kJbig2dec, {"-t", "pbm", "-o", (mDir.path() / "page.pbm").string(), theFile.string()}, mDir.path());
    ASSERT_EQ(theRun.exitCode, 0);
    const Picture theExpected = ReadPBM(mvtest::ReadFileBytes(mDir.path() / "page.pbm"));
    ASSERT_GT(theExpected.width, 0);
    ASSERT_EQ(mCanvas.DrawFile(theFile.string(), "", mRect), 0) << ErrorText(mCanvas);
    EXPECT_EQ(CanvasPicture(mCanvas), theExpected);

    // Cut short, the file is no picture any module draws.
    mvtest::WriteFileBytes(mDir.path() / "cut.jbig2", mvtest::ReadFileBytes(theFile).substr(0, 60));
    ECanvas theCanvas;
    EXPECT_EQ(theCanvas.DrawFile((mDir.path() / "cut.jbig2").string(), "", mRect), 1);
    EXPECT_NE(ErrorText(theCanvas).find("Not a valid image"), std::string::npos);
}

// Decoders and modules borrow the bytes the draw read: a file is opened once, whichever decoder draws it
// and however many modules try it before one draws or all give up.
TEST_F(DrawGraphicTest, EachDrawOpensTheFileOnce) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg, mvtest::kConvert);
    const std::string theJpeg = mvtest::ReadFileBytes(MakeJpeg(64, 48));
    const std::string theJbig2 = mvtest::ReadFileBytes(fs::path(MV_SOURCE_DIR) /
                                                       "tests/SharedCodecs/jbig2/fixtures/bitmap-composite-or-xor-replace.jbig2");
    mvtest::RunProgram(mvtest::kConvert, {(mDir / "photo.jpg").string(), (mDir / "photo.png").string()}, mDir.path());
    mvtest::RunProgram(mvtest::kConvert, {(mDir / "photo.jpg").string(), (mDir / "photo.tif").string()}, mDir.path());
    struct Case {
        const char* shows;
        std::string name;
        std::string bytes;
        bool drawn;
    };
    const Case kCases[] = {
        {"a JPEG, drawn by its decoder", "a.jpg", theJpeg, true},
        {"a JPEG in MacBinary, drawn from its data fork", "a.bin", WrapInMacBinary(theJpeg), true},
        {"a PNG, which only ImageMagick reads", "a.png", mvtest::ReadFileBytes(mDir / "photo.png"), true},
        {"a TIFF", "a.tif", mvtest::ReadFileBytes(mDir / "photo.tif"), true},
        {"a JBIG2 file", "a.jb2", theJbig2, true},
        {"plain text, drawn by the text route after every decoder", "a.txt", "Some words\nand more words\n", true},
        {"a cut JBIG2 file that every decoder and module tries", "cut.jbig2", theJbig2.substr(0, 60), false},
    };
    for (const Case& c : kCases) {
        const fs::path thePath = mDir / c.name;
        mvtest::WriteFileBytes(thePath, c.bytes);
        mvtest::OpenCounter theCounter(thePath);
        ASSERT_TRUE(theCounter.IsWatching()) << c.shows;
        ECanvas theCanvas;
        EXPECT_EQ(theCanvas.DrawFile(thePath.string(), "width=32", mRect), c.drawn ? 0 : 1)
            << c.shows << ": " << ErrorText(theCanvas);
        EXPECT_EQ(theCounter.TakeOpens(), 1) << c.shows;
    }
}

}  // namespace
