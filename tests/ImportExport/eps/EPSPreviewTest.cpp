// EPS previews: a DOS EPS file's TIFF preview drawn into the bounding box by the preview decoder and by
// the preview importer (the TIFF module stood in by a decoder that paints one colour), and the texts for
// files without a usable preview.
#include "ESource/ECanvas.h"
#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/eps/EPSFDecoder.h"
#include "ImportExport/eps/EPSFPreviewImporter.h"
#include "ImportExport/eps/EPSSections.h"
#include "ImportExport/registry/DecoderModules.h"
#include "Operations/GraphicDrawer.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "tests/ImportExport/metafile/MetafileFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The order follows the bytes of a pixel in memory, blue first. The three values differ, so a swap
// of channels on the way to the canvas would fail the colour checks.
constexpr uint8_t kBlue = 40, kGreen = 120, kRed = 200;
// The interpreter's decoder comes first by default and would render the PostScript section.
constexpr char kPreviewModules[] = "modules=EPSF";

// Stands in for the TIFF module: a 30 x 15 picture of one colour whatever the bytes hold.
class OneColourDecoder : public ImageDecoder {
public:
    // The format handed to the base class is fixed as TIFF, since this class is only ever put in
    // the TIFF slot.
    OneColourDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
        : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kTIFF), inInfoOnly) {}
    DecodeStatus OpenFile(const char*) override { return DecodeStatus::Ok; }
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char*) override {
        // The length is tested first so that a shorter section is never read past its end. The
        // signature needs its explicit length of 4, because the zero byte would otherwise end the
        // literal after three characters.
        return inLength >= 4 && std::string(inData, 4) == std::string("II*\0", 4) ? DecodeStatus::Ok : DecodeStatus::Failed;
    }
    // The size is known only from here on, and it is the same for every page number. The tests
    // rely on 30 x 15 when they choose bounding boxes that match the preview or scale it.
    DecodeStatus Load(int32_t) override {
        mRect = mCropRect = {0, 0, 30, 15};
        mKnown |= kSizeKnown;
        return DecodeStatus::Ok;
    }
    int CanDraw() override { return 1; }
    DecoderType GetType() override { return DecoderType::kTIF; }
    // Paints a temporary bitmap and lets that bitmap feed whatever was set downstream of this
    // decoder, so scaling and placing are left to the receiver. A bitmap that can't be sized or
    // locked ends the drawing with Stop.
    RowFlow drawdownstream() override {
        Bitmap thePicture;
        if (thePicture.SetSize(30, 15, 32, nullptr) != 0) return RowFlow::Stop;
        {
            // The inner block releases the lock before the bitmap is drawn from below.
            BitmapLock theLock(thePicture);
            LockedPixels thePixels;
            if (!theLock.Lock(thePixels)) return RowFlow::Stop;
            for (int32_t y = 0; y < thePixels.rows; ++y)
                for (int32_t x = 0; x < thePixels.width; ++x) {
                    // Rows are stepped by rowBytes, not by 4 * width, as a row may carry padding.
                    // Pixel (2, 1), for example, lies at base + rowBytes + 8.
                    uint8_t* p = thePixels.base + y * thePixels.rowBytes + 4 * x;
                    p[0] = kBlue, p[1] = kGreen, p[2] = kRed, p[3] = 255;
                }
        }
        thePicture.SetDownstream(GetDownstream());
        return thePicture.drawdownstream();
    }
};

class EPSPreviewTest : public ::testing::Test {
protected:
    // The decoder maker is shared beyond this fixture, so the one it replaces is kept and put back
    // in TearDown; otherwise later tests would get the one-colour decoder for real TIFF data.
    void SetUp() override { mPrevious = SetDecoderMakerForTesting(DecoderType::kTIF, &MakeDecoder<OneColourDecoder>); }
    void TearDown() override { SetDecoderMakerForTesting(DecoderType::kTIF, mPrevious); }

    // Writes the value low byte first, so 30 becomes 1E 00 00 00. It overwrites bytes in place,
    // and the string must already reach inAt + 4.
    static void Put32(std::string& ioBytes, size_t inAt, uint32_t inValue) {
        for (int i = 0; i < 4; ++i) ioBytes[inAt + i] = char(inValue >> (8 * i));
    }
    // A DOS EPS file with a TIFF preview of the given length claimed (its real bytes are 8), or with a
    // metafile preview.
    static std::string DOSEPS(const std::string& inBox, uint32_t inTIFFLength = 8, const std::string& inMetafile = {}) {
        const std::string thePS = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + inBox + "\n%%EndComments\nshowpage\n";
        const std::string thePreview = inMetafile.empty() ? std::string("II*\0fake", 8) : inMetafile;
        // The file is this 30-byte header, then the PostScript, then the preview. With the box "0
        // 0 10 10" the PostScript takes 72 bytes, so the preview starts at 102 and a TIFF one ends
        // at 110.
        std::string theFile(30, '\0');
        Put32(theFile, 0, kDOSEPSKey);
        Put32(theFile, 4, 30);
        Put32(theFile, 8, uint32_t(thePS.size()));
        // The offset and length go either to the TIFF pair at 20 and 24 or to the metafile pair at
        // 12 and 16. The unused pair stays zero, so a file names just one preview.
        Put32(theFile, inMetafile.empty() ? 20 : 12, uint32_t(30 + thePS.size()));
        Put32(theFile, inMetafile.empty() ? 24 : 16, inMetafile.empty() ? inTIFFLength : uint32_t(inMetafile.size()));
        // A checksum field of FFFF tells readers of the DOS EPS format to ignore it, so none has
        // to be computed.
        theFile[28] = theFile[29] = '\xFF';
        return theFile + thePS + thePreview;
    }
    // An ASSERT here leaves only this function, at the first wrong pixel; the calling test is
    // marked failed but runs on. The alpha byte is not compared.
    static void ExpectColour(Bitmap& inBitmap, int32_t inWidth, int32_t inHeight) {
        ASSERT_EQ(inBitmap.mWidth, inWidth);
        ASSERT_EQ(inBitmap.mHeight, inHeight);
        BitmapLock theLock(inBitmap);
        LockedPixels thePixels;
        ASSERT_TRUE(theLock.Lock(thePixels));
        for (int32_t y = 0; y < thePixels.rows; ++y)
            for (int32_t x = 0; x < thePixels.width; ++x) {
                const uint8_t* p = thePixels.base + y * thePixels.rowBytes + 4 * x;
                ASSERT_EQ(p[0], kBlue) << x << "," << y;
                ASSERT_EQ(p[1], kGreen) << x << "," << y;
                ASSERT_EQ(p[2], kRed) << x << "," << y;
            }
    }

    DecoderMaker mPrevious = nullptr;
    mvtest::TempDir mDir;
};

TEST_F(EPSPreviewTest, TheDecoderDrawsTheTIFFPreviewAtTheBoundingBox) {
    // The box is 30 x 15, the preview's own size, but lies away from the origin. The expected
    // rectangle starts at 0,0, so the box's position must not carry over.
    const std::string theFile = DOSEPS("100 100 130 115");
    mvtest::WriteFileBytes(mDir / "preview.eps", theFile);
    ECanvas theCanvas;
    std::string theRect;
    ASSERT_EQ(theCanvas.DrawFile((mDir / "preview.eps").string(), kPreviewModules, theRect), 0) << theCanvas.GetError()->GetText();
    EXPECT_EQ(theRect, "0,0,30,15");
    ExpectColour(theCanvas.GetBitmap(), 30, 15);
}

TEST_F(EPSPreviewTest, AMetafilePreviewIsPlayedIntoTheBoundingBox) {
    metafiletest::WMF theMetafile;  // a placeable 100 x 50 picture, filled with the colour
    // A metafile colour holds red in the low byte, the reverse of the bitmap's byte order. Here it
    // is 0x2878C8, which the record below carries as the 16-bit words 0x78C8 and 0x0028.
    const uint32_t theColour = kRed | kGreen << 8 | kBlue << 16;
    theMetafile.Record(0x02FC, {0, int32_t(theColour & 0xFFFF), int32_t(theColour >> 16), 0})
        .Record(0x012D, {0})
        .Record(0x041B, {60, 110, -10, -10});
    // The TIFF length of 0 is ignored once a metafile is given. Going from 100 x 50 to 40 x 20
    // shrinks both sides by 2.5, so the picture has to be scaled to fill the box.
    mvtest::WriteFileBytes(mDir / "wmf.eps", DOSEPS("0 0 40 20", 0, theMetafile.Finish(true, 100, 50, 96)));
    ECanvas theCanvas;
    std::string theRect;
    ASSERT_EQ(theCanvas.DrawFile((mDir / "wmf.eps").string(), kPreviewModules, theRect), 0) << theCanvas.GetError()->GetText();
    EXPECT_EQ(theRect, "0,0,40,20");
    ExpectColour(theCanvas.GetBitmap(), 40, 20);
}

TEST_F(EPSPreviewTest, TheImporterDrawsThePreviewIntoTheBoundingBox) {
    const std::string theFile = DOSEPS("0 0 60 30");
    EPSFPreviewImporter theImporter;
    theImporter.OpenData(theFile.data(), int32_t(theFile.size()));
    EXPECT_EQ(theImporter.GetBounds(), (IntRect{0, 0, 60, 30}));
    EXPECT_TRUE(theImporter.IsRecognized());
    // The source wraps the same bytes that the importer was given, so theFile has to outlive the
    // drawing.
    PictureSource theSource = PictureSource::FromBytes(reinterpret_cast<const uint8_t*>(theFile.data()),
                                                       int32_t(theFile.size()));
    ErrorList theErrors;
    Params theParams;
    IntRect theRect;
    GraphicDrawer theDrawer(theSource, theErrors, theParams, theRect);
    Bitmap theBitmap;
    // DrawImported reports success as 1, unlike DrawFile above, where 0 means no error.
    EXPECT_EQ(theDrawer.DrawImported(theImporter, theBitmap, GraphicDrawer::MaxPixels()), 1) << theErrors.GetText();
    // A null text means no error. The streamed text is evaluated only when the check fails, and so
    // only when it is not null.
    EXPECT_EQ(theImporter.GetErrorText(), nullptr) << theImporter.GetErrorText();
    ExpectColour(theBitmap, 60, 30);  // the 30 x 15 preview scaled into the box
}

TEST_F(EPSPreviewTest, SizeKeysPlaceThePreviewOnce) {
    // A 30 x 15 box (the TIFF stand-in's size); the answer and the canvas are those the keys ask of that box, on the preview
    // decoder's road, on the importer's (whose preview drawer takes the box alone), and by the default
    // order, where the interpreter draws the PostScript section.
    metafiletest::WMF theMetafile;
    const uint32_t theColour = kRed | kGreen << 8 | kBlue << 16;
    theMetafile.Record(0x02FC, {0, int32_t(theColour & 0xFFFF), int32_t(theColour >> 16), 0})
        .Record(0x012D, {0})
        .Record(0x041B, {60, 110, -10, -10});
    const struct {
        const char* kind;
        // Both boxes measure 30 x 15 and start at 10,20, so one table of expected sizes serves
        // both kinds of preview.
        std::string file;
    } kPreviews[] = {{"TIFF", DOSEPS("10 20 40 35")}, {"metafile", DOSEPS("10 20 40 35", 0, theMetafile.Finish(true, 100, 50, 96))}};
    // One key alone keeps the box's 2:1 shape: width=64 gives 15 * 64 / 30 = 32 rows, and
    // height=30 doubles the width to 60. Both keys together may stretch it, as 80 x 20 does.
    // "width<400" is only an upper limit, so a width of 30 stays as it is.
    const struct {
        const char* keys;
        const char* rect;
        int32_t width, height;
    } kSizes[] = {
        {"width=64", "0,0,64,32", 64, 32},
        {"width=300", "0,0,300,150", 300, 150},
        {"height=30", "0,0,60,30", 60, 30},
        {"width=80 height=20", "0,0,80,20", 80, 20},
        {"width<400", "0,0,30,15", 30, 15},
    };
    for (const auto& thePreview : kPreviews) {
        mvtest::WriteFileBytes(mDir / "sized.eps", thePreview.file);
        for (const auto& theSize : kSizes) {
            SCOPED_TRACE(std::string(thePreview.kind) + " preview, " + theSize.keys);
            ECanvas theCanvas;
            std::string theRect;
            ASSERT_EQ(theCanvas.DrawFile((mDir / "sized.eps").string(), std::string(kPreviewModules) + " " + theSize.keys, theRect), 0)
                << theCanvas.GetError()->GetText();
            EXPECT_EQ(theRect, theSize.rect);
            ExpectColour(theCanvas.GetBitmap(), theSize.width, theSize.height);

            // Only the rectangle is compared on this road: the PostScript section holds nothing
            // but showpage, so the preview's colour is not expected.
            ECanvas theDefault;
            std::string theDefaultRect;
            ASSERT_EQ(theDefault.DrawFile((mDir / "sized.eps").string(), theSize.keys, theDefaultRect), 0)
                << theDefault.GetError()->GetText();
            EXPECT_EQ(theDefaultRect, theSize.rect);

            EPSFPreviewImporter theImporter;
            theImporter.OpenData(thePreview.file.data(), int32_t(thePreview.file.size()));
            PictureSource theSource = PictureSource::FromBytes(reinterpret_cast<const uint8_t*>(thePreview.file.data()),
                                                               int32_t(thePreview.file.size()));
            ErrorList theErrors;
            Params theParams;
            // The same keys reach the importer's road through Params, with no modules key, because
            // the importer is handed to the drawer directly.
            ASSERT_EQ(theParams.Parse(theSize.keys), 0);
            // The drawer fills this in while drawing, so it is read only after DrawImported.
            IntRect theImported;
            GraphicDrawer theDrawer(theSource, theErrors, theParams, theImported);
            Bitmap theBitmap;
            EXPECT_EQ(theDrawer.DrawImported(theImporter, theBitmap, GraphicDrawer::MaxPixels()), 1) << theErrors.GetText();
            EXPECT_EQ(theImported, (IntRect{0, 0, theSize.width, theSize.height}));
            ExpectColour(theBitmap, theSize.width, theSize.height);
        }
    }
}

TEST_F(EPSPreviewTest, FilesWithoutAUsablePreviewSayWhy) {
    // In the first case the header claims 9 preview bytes where 8 exist, so the section ends one
    // byte beyond the file. The last case lacks the EPSF mark on its first line and must fail with
    // a different text from a proper EPS that merely has no preview.
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } theCases[] = {
        {"TIFF section past the end", DOSEPS("0 0 10 10", 9), "EPSF does not contain preview."},
        {"plain EPS", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n", "EPSF does not contain preview."},
        {"PostScript that is not EPS", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n", "Not a valid image."},
    };
    for (const auto& theCase : theCases) {
        ErrorList theErrors;
        Params theParams;
        EPSFDecoder theDecoder(&theErrors, &theParams, InfoOnly::No);
        // The result of OpenData is left unchecked; the test only requires that the failure shows
        // by the time of Load and that its text is in the error list.
        theDecoder.OpenData(theCase.bytes.data(), int32_t(theCase.bytes.size()), "eps");
        EXPECT_EQ(theDecoder.Load(1), DecodeStatus::Failed) << theCase.what;
        EXPECT_NE(std::string(theErrors.GetText()).find(theCase.error), std::string::npos) << theCase.what;
        EPSFPreviewImporter theImporter;
        theImporter.OpenData(theCase.bytes.data(), int32_t(theCase.bytes.size()));
        EXPECT_TRUE(IsRectEmpty(theImporter.GetBounds())) << theCase.what;
        // This must stop the test on null, since the next line builds a string from the pointer.
        ASSERT_NE(theImporter.GetErrorText(), nullptr) << theCase.what;
        EXPECT_NE(std::string(theImporter.GetErrorText()).find(theCase.error), std::string::npos) << theCase.what;
    }
}

TEST_F(EPSPreviewTest, AnAtendBoxDrawsNothing) {
    // "(atend)" defers the box to the end of the PostScript, but the text built here has no later
    // box to find.
    const std::string theFile = DOSEPS("(atend)");
    ErrorList theErrors;
    Params theParams;
    EPSFDecoder theDecoder(&theErrors, &theParams, InfoOnly::No);
    theDecoder.OpenData(theFile.data(), int32_t(theFile.size()), "eps");
    // Loading still succeeds; the missing box shows only as an empty rectangle, and drawing then
    // ends with Stop.
    ASSERT_EQ(theDecoder.Load(1), DecodeStatus::Ok);
    EXPECT_TRUE(IsRectEmpty(theDecoder.mRect));
    EXPECT_EQ(theDecoder.drawdownstream(), RowFlow::Stop);
}

}  // namespace
