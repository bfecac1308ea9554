// The graphic drawer's routes. The JPEG-kit route, driven directly (the module loop reaches it only
// when a decoder found a JPEG and then could not draw it): it reads at a reduced scale when the
// destination is much smaller, refuses a picture over the limit without a text, and reports the kit's
// failures. The module loop is told the decoder's format, not which module read it. The text route
// draws what looks like text as the text operation would, and leaves PostScript, PDF and binary data
// alone. A 1-bit picture that a module draws through the placement keeps a 1-bit canvas. The call's
// deadline starts with the call and ends it: no module starts once it has passed.
#include "Graphics/Bitmap.h"
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/Importer.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/jpeg/IJLImporter.h"
#include "Operations/DrawGDIShape.h"
#include "Operations/GraphicDrawer.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/kernel/Win32Error.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/Utilities/Errors/EventFileFixture.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace {

using jpegtest::Picture;

// The drawer keeps a pointer to the bytes, so the drawing holds them.
struct Drawing {
    explicit Drawing(std::string inBytes, const char* inParameters) : bytes(std::move(inBytes)) {
        params.Parse(inParameters);
        drawer.ShowPicture();
    }
    // The JPEG kit's import module, alone.
    int DrawJPEG(Bitmap& ioCanvas, int64_t inMaxPixels) {
        IJLImporter theImporter;
        return drawer.DrawImported(theImporter, ioCanvas, inMaxPixels);
    }
    std::string bytes;
    PictureSource source = PictureSource::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    Params params;
    ErrorList errors;
    IntRect rect;
    GraphicDrawer drawer{source, errors, params, rect};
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
    ASSERT_EQ(theDrawing.DrawJPEG(theCanvas, GraphicDrawer::MaxPixels()), 1) << theDrawing.errors.GetText();
    EXPECT_EQ(theDrawing.rect, (IntRect{0, 0, 100, 100}));
    // Read at one eighth (125 x 125) and resized: about 50 dB from ImageMagick's resize of the whole.
    const Picture theExpected = jpegtest::ReadPNM(jpegtest::RunTool(
        jpegtest::kConvert, {(theDir / "photo.jpg").string(), "-resize", "100x100!", "ppm:-"}, theDir.path()));
    EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(theCanvas), theExpected), 40.0);

    // On a canvas that has its pixels, a reduced picture above the limit is refused without a text.
    Drawing theLimited(theJpeg, "width=100 height=100");
    Bitmap theSized;
    ASSERT_EQ(theSized.SetSize(100, 100, 32, nullptr), 0);
    EXPECT_EQ(theLimited.DrawJPEG(theSized, 125 * 125 - 1), 0);
    EXPECT_FALSE(theLimited.errors.HasErrors());

    Drawing theBroken("not a JPEG at all", "");
    Bitmap theEmpty;
    EXPECT_EQ(theBroken.DrawJPEG(theEmpty, GraphicDrawer::MaxPixels()), 0);
    EXPECT_EQ(std::string(theBroken.errors.GetText()).rfind("JPEG Error - ", 0), 0u) << theBroken.errors.GetText();
}

Picture DecoderRoute(const std::string& inBytes);

TEST(GraphicDrawerTest, TheJpegKitRouteDrawsACMYKPictureAsTheDecoderRouteDoes) {
    MV_REQUIRE_ORACLES(jpegtest::kConvert);
    mvtest::TempDir theDir;
    jpegtest::WritePNM(theDir / "photo.ppm", jpegtest::PhotoPicture(80, 60, 3));
    const std::string theFile = (theDir / "cmyk.jpg").string();
    jpegtest::RunTool(jpegtest::kConvert, {(theDir / "photo.ppm").string(), "-colorspace", "CMYK", theFile}, theDir.path());
    const std::string theJpeg = mvtest::ReadFileBytes(theFile);

    Drawing theDrawing(theJpeg, "");
    Bitmap theCanvas;
    ASSERT_EQ(theDrawing.DrawJPEG(theCanvas, GraphicDrawer::MaxPixels()), 1) << theDrawing.errors.GetText();
    const Picture theKit = jpegtest::BitmapPicture(theCanvas);
    const Picture theDecoder = DecoderRoute(theJpeg);
    ASSERT_EQ(theKit.width, 80);
    ASSERT_EQ(theKit.height, 60);
    ASSERT_EQ(theKit.bytes.size(), theDecoder.bytes.size());
    int theLargest = 0;
    for (size_t i = 0; i < theKit.bytes.size(); ++i)
        theLargest = std::max(theLargest, std::abs(int(theKit.bytes[i]) - int(theDecoder.bytes[i])));
    EXPECT_LE(theLargest, 2);
    // Not a blank or inverted page: close to the RGB picture it was made from.
    EXPECT_GT(jpegtest::PSNR(theKit, jpegtest::PhotoPicture(80, 60, 3)), 15.0);
}

// Draws the bytes through the whole drawer, as "Draw Data:" does, on a canvas without pixels.
struct Drawn {
    Drawn(std::string inBytes, const char* inParameters) : bytes(std::move(inBytes)) { params.Parse(inParameters); }
    void Draw(std::unique_ptr<ImageDecoder> inDecoder = nullptr) { drawer.DrawWithDecoder(canvas, std::move(inDecoder)); }
    std::string Errors() { return errors.GetText(); }
    std::string bytes;
    PictureSource source = PictureSource::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    Params params;
    ErrorList errors;
    IntRect rect;
    Bitmap canvas;
    GraphicDrawer drawer{source, errors, params, rect};
};

// The picture the JPEG decoder route draws of the bytes.
Picture DecoderRoute(const std::string& inBytes) {
    Drawn theDrawn(inBytes, "modules=IJL");
    theDrawn.Draw();
    EXPECT_FALSE(theDrawn.errors.HasErrors()) << theDrawn.Errors();
    return jpegtest::BitmapPicture(theDrawn.canvas);
}

class GraphicDrawerRouteTest : public EventFileFixture {};

TEST_F(GraphicDrawerRouteTest, AJpegThatImageMagickMeasuredIsReadByTheJpegKit) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg, jpegtest::kDJpeg);
    mvtest::TempDir theDir;
    jpegtest::WritePNM(theDir / "photo.ppm", jpegtest::PhotoPicture(64, 48, 3));
    jpegtest::RunTool(jpegtest::kCJpeg, {"-outfile", (theDir / "photo.jpg").string(), (theDir / "photo.ppm").string()},
                      theDir.path());
    const std::string theJpeg = mvtest::ReadFileBytes(theDir / "photo.jpg");
    Params theParams;
    auto theDecoder = CreateModuleDecoderFromData(DecoderType::kIM, theJpeg.data(), int32_t(theJpeg.size()), "jpg",
                                                  0xFFFF, nullptr, &theParams);
    ASSERT_TRUE(theDecoder);
    EXPECT_EQ(theDecoder->mFormat, int32_t(FileFormat::kJPEG));

    // Only the JPEG kit may draw: it is tried because the data is a JPEG, whichever module measured it.
    Drawn theDrawing(theJpeg, "modules=IJL");
    theDrawing.Draw(std::move(theDecoder));
    EXPECT_FALSE(theDrawing.errors.HasErrors()) << theDrawing.Errors();
    EXPECT_EQ(theDrawing.rect, (IntRect{0, 0, 64, 48}));
    const jpegtest::Picture theExpected =
        jpegtest::ReadPNM(jpegtest::RunTool(jpegtest::kDJpeg, {(theDir / "photo.jpg").string()}, theDir.path()));
    EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(theDrawing.canvas), theExpected), 40.0);
}

// The canvas that the text operation itself makes of the text, with the same parameters.
jpegtest::Picture TextDrawnDirectly(const std::u16string& inText, const char* inParameters) {
    Bitmap theCanvas;
    DrawGDIShape theOperation("Draw Text:", DrawDirect::Yes, std::make_unique<Params>());
    theOperation.SetText(inText);
    theOperation.SetParameters(inParameters);
    theOperation.Run(theCanvas, nullptr, Operation::CanvasLine::Omit);
    return jpegtest::BitmapPicture(theCanvas);
}

int64_t RedPixels(const jpegtest::Picture& inPicture) {
    int64_t theCount = 0;
    for (size_t i = 0; i + 2 < inPicture.bytes.size(); i += 3)
        theCount += inPicture.bytes[i] > 160 && inPicture.bytes[i + 1] < 96 && inPicture.bytes[i + 2] < 96;
    return theCount;
}

constexpr char kTextParameters[] = "textsize=24 textcolor=#FF0000";
constexpr char kNotAnImage[] = "Not a valid image.\n";  // as the list gives it

TEST_F(GraphicDrawerRouteTest, TextDataIsDrawnAsTheTextOperationDrawsIt) {
    // Through every module of the default list: none of the picture modules takes plain text.
    const std::string theText = "Morvellan draws\nplain text too\n";
    Drawn theDrawing(theText, kTextParameters);
    theDrawing.Draw();
    EXPECT_FALSE(theDrawing.errors.HasErrors()) << theDrawing.Errors();
    const jpegtest::Picture theExpected = TextDrawnDirectly(u"Morvellan draws\nplain text too\n", kTextParameters);
    EXPECT_GT(RedPixels(theExpected), 200);
    EXPECT_EQ(jpegtest::BitmapPicture(theDrawing.canvas), theExpected);
}

TEST_F(GraphicDrawerRouteTest, OnlyTheFirstMaxTxtFileBytesAreLookedAt) {
    // A zero byte after the first 25 bytes: beyond the cut it is never seen.
    const std::string theLine = "Hello world, a text line\n";
    const std::string theData = theLine + std::string(1, '\0') + "binary tail";
    ASSERT_EQ(0, WritePrefLong("MaxTxtFile", int32_t(theLine.size())));
    Drawn theCut(theData, kTextParameters);
    theCut.Draw();
    EXPECT_FALSE(theCut.errors.HasErrors()) << theCut.Errors();
    EXPECT_EQ(jpegtest::BitmapPicture(theCut.canvas), TextDrawnDirectly(u"Hello world, a text line\n", kTextParameters));

    ASSERT_EQ(0, WritePrefLong("MaxTxtFile", 5000));
    Drawn theWhole(theData, "modules=TXT");
    theWhole.Draw();
    EXPECT_EQ(theWhole.Errors(), kNotAnImage);
    EXPECT_FALSE(theWhole.canvas.GetHDC());
}

struct TextCase {
    const char* shows;
    std::string data;
    bool drawn;
};

TEST_F(GraphicDrawerRouteTest, PostScriptPdfAndBinaryDataAreNotText) {
    const std::string theWords = std::string(100, 'x');
    const TextCase kCases[] = {
        {"PostScript", "%!PS-Adobe-3.0\n/Times findfont 12 scalefont setfont\n", false},
        {"PDF", "%PDF-1.4\n1 0 obj << >> endobj\n", false},
        {"a zero byte", std::string("two words\0here", 14), false},
        {"one white-space character in 40 bytes is too few", theWords.substr(0, 39) + "\n", false},
        {"one white-space character in 39 bytes is enough", theWords.substr(0, 38) + "\n", true},
        {"a PDF signature shorter than 6 bytes is looked at as text", "%PDF ", true},
    };
    for (const TextCase& c : kCases) {
        Drawn theDrawing(c.data, "modules=TXT");
        theDrawing.Draw();
        EXPECT_EQ(theDrawing.Errors(), c.drawn ? "No errors occurred" : kNotAnImage) << c.shows;
        EXPECT_EQ(bool(theDrawing.canvas.GetHDC()), c.drawn) << c.shows;
    }
}

// A drawing call sets its deadline when it starts and drops it when it ends; a drawer given a deadline (an
// embedded picture's, inside its call) keeps it, and once it has passed no module starts: the call fails
// with the time-out and draws nothing.
TEST_F(GraphicDrawerRouteTest, NoModuleStartsPastTheCallsDeadline) {
    const std::string thePicture = mvtest::ReadFileBytes(std::filesystem::path(MV_SOURCE_DIR) /
                                                         "tests/ImportExport/imagemagick/jpeg2000/small-rgb.jp2");
    Drawn theFresh(thePicture, "modules=IM timeout=30");
    theFresh.Draw();
    EXPECT_FALSE(theFresh.errors.HasErrors()) << theFresh.Errors();
    EXPECT_EQ(theFresh.rect, (IntRect{0, 0, 16, 16}));
    EXPECT_FALSE(theFresh.params.mDeadline.IsSet());

    Drawn theLate(thePicture, "modules=IM timeout=30");
    const Deadline thePast = Deadline::At(Deadline::Clock::now() - std::chrono::seconds(1));
    theLate.params.mDeadline = thePast;
    theLate.Draw();
    EXPECT_EQ(theLate.errors.mWinError, ERROR_TIMEOUT) << theLate.Errors();
    EXPECT_FALSE(theLate.canvas.GetHDC());
    EXPECT_EQ(theLate.params.mDeadline.When(), thePast.When());
}

TEST_F(GraphicDrawerRouteTest, TextIsNotDrawnWithTXTImportOff) {
    ASSERT_EQ(0, WritePrefLong("TXTImport", 0));
    Drawn theDrawing("plain words of text\n", "");
    theDrawing.Draw();
    EXPECT_EQ(theDrawing.Errors(), kNotAnImage);
}

// A module that draws 1-bit pictures itself, through the placement when it can.
class OneBitImporter : public Importer {
public:
    OneBitImporter(int inCanTransform, int16_t inDepth) : mCanTransform(inCanTransform), mDepth(inDepth) {}
    DecodeStatus OpenFile(const char*) override { return DecodeStatus::Ok; }
    DecodeStatus OpenData(const void*, int32_t) override { return DecodeStatus::Ok; }
    IntRect GetNaturalRect() override { return {0, 0, 40, 30}; }
    int16_t GetDepth() override { return mDepth; }
    int CanTransform() override { return mCanTransform; }
    void Draw(Bitmap* inTarget, Params*) override {
        target = inTarget;
        if (!mCanTransform) inTarget->SetSize(40, 30, 32, nullptr);
    }
    Bitmap* target = nullptr;

private:
    int mCanTransform;
    int16_t mDepth;
};

struct DepthCase {
    const char* shows;
    int canTransform;
    int16_t depth;
    int32_t reduceDepth;
    int32_t canvasWidth, canvasHeight;  // recorded before the drawing; no pixels, since one of them is 0
    int32_t expectedDepth;
};

TEST_F(GraphicDrawerRouteTest, AOneBitPictureDrawnThroughThePlacementMakesAOneBitCanvas) {
    const DepthCase kCases[] = {
        {"a new canvas", 1, 1, 1, 0, 0, 1},
        {"a new canvas with ReduceDepth off", 1, 1, 0, 0, 0, 32},
        {"a canvas given a width above ReduceDepthSize", 1, 1, 1, 1500, 0, 1},
        {"a canvas given a height above ReduceDepthSize", 1, 1, 1, 0, 1200, 1},
        {"a canvas given a width within ReduceDepthSize", 1, 1, 1, 400, 0, 32},
        {"a module that cannot draw through the placement", 0, 1, 1, 0, 0, 32},
        {"a picture of more than one bit", 1, 24, 1, 0, 0, 32},
    };
    const std::string theData = "1-bit picture bytes";
    for (const DepthCase& c : kCases) {
        ASSERT_EQ(0, WritePrefLong("ReduceDepth", c.reduceDepth));
        Drawing theDrawing(theData, "");
        Bitmap theCanvas;
        theCanvas.mWidth = c.canvasWidth, theCanvas.mHeight = c.canvasHeight;
        OneBitImporter theImporter(c.canTransform, c.depth);
        EXPECT_EQ(theDrawing.drawer.DrawImported(theImporter, theCanvas, GraphicDrawer::MaxPixels()), 1)
            << c.shows << ": " << theDrawing.errors.GetText();
        EXPECT_EQ(theCanvas.mDepth, c.expectedDepth) << c.shows;
        // A module that can draws onto the canvas itself.
        EXPECT_EQ(theImporter.target == &theCanvas, c.canTransform == 1) << c.shows;
    }
}

}  // namespace
