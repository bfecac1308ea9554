// The JPEG writer: what djpeg, ImageMagick and exiftool read back from its RGB and CMYK paths, its
// resolution and ICC segments, and a profile that cannot be loaded.
#include "ImportExport/jpeg/JPEGExport.h"

#include "Graphics/Bitmap.h"
#include "ImportExport/jpeg/JPEGParser.h"
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageDecoder.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "pssrc/pixel/ScanAl.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace jpegtest;

// Runs JPEGExport on a generated photo and judges the file by other readers. Each fixture test
// sets a bitmap and the options, calls WriteIJG or WriteFile, then passes the output through
// Store, which gives the tools a file in mDir and the test a string. Parse reads that string with
// JPEGParser for the segment positions and lengths. The splitting of profiles is tested apart, on
// plain byte vectors.
class JPEGExportTest : public EventFileFixture {
protected:
    // Writes the output into the test folder and answers its bytes.
    std::string Store(const JPEGExport& inWriter, const char* inName) {
        const PDFMemStream& theOut = inWriter.GetOutput();
        // Built with an explicit length, because JPEG data contains zero bytes.
        std::string theBytes(reinterpret_cast<const char*>(theOut.GetData()), theOut.GetLength());
        mvtest::WriteFileBytes(mDir / inName, theBytes);
        return theBytes;
    }
    // Source and parser are members, so the returned reference outlives the call; it holds until
    // the next Parse, which replaces mParser. A parser exception becomes a test failure with the
    // parser's own text, and the test goes on with whatever fields were filled.
    JPEGParser& Parse(const std::string& inBytes) {
        mSource.SetData(reinterpret_cast<const uint8_t*>(inBytes.data()), inBytes.size());
        mParser = std::make_unique<JPEGParser>(&mSource);
        // Has to come before Parse, as the profile is gathered while the segments are read.
        mParser->SetCollectICC(true);
        try {
            EXPECT_EQ(0, mParser->Parse());
        } catch (const JPEGParser::Failure&) {
            ADD_FAILURE() << mParser->GetErrorText();
        }
        return *mParser;
    }
    // Both sides are one more than a multiple of 8 (20 * 8 + 1 and 12 * 8 + 1), so the writer must
    // also handle partial blocks at the right and bottom edges.
    const Picture mPicture = PhotoPicture(161, 97, 3);
    MemSource mSource;
    std::unique_ptr<JPEGParser> mParser;
};

TEST_F(JPEGExportTest, RGBPathReadsBackAsTheSamePicture) {
    MV_REQUIRE_ORACLES(kDJpeg);
    MV_REQUIRE_ORACLES(kIdentify);
    MV_REQUIRE_ORACLES(kExifTool);
    auto theCanvas = MakeCanvas(mPicture, true);  // the alpha never reaches the file
    JPEGExport theWriter;
    theWriter.SetBitmap(*theCanvas);
    theWriter.SetQuality(90);
    theWriter.SetResolution(300);
    ASSERT_EQ(1, theWriter.WriteIJG(""));
    const std::string theBytes = Store(theWriter, "out.jpg");
    const Picture theDecoded = ReadPNM(RunTool(kDJpeg, {"-pnm", (mDir / "out.jpg").string()}, mDir.path()));
    // JPEG loses detail, so the pictures are compared by signal-to-noise ratio and not byte for
    // byte.
    EXPECT_GT(PSNR(mPicture, theDecoded), 30.0);
    // ImageMagick estimates the quality from the quantization tables, so 90 here shows that
    // SetQuality reached the tables in the file.
    EXPECT_EQ("90\n", RunTool(kIdentify, {"-format", "%Q\n", (mDir / "out.jpg").string()}, mDir.path()));
    EXPECT_EQ("300", ExifTag("Photoshop:XResolution", mDir / "out.jpg", mDir.path()));
    EXPECT_EQ("300", ExifTag("Photoshop:YResolution", mDir / "out.jpg", mDir.path()));
    JPEGParser& theParser = Parse(theBytes);
    EXPECT_EQ(3, theParser.GetComponents());
    EXPECT_TRUE(theParser.mJFIFSeen);
    ASSERT_EQ(52u, theParser.mAPP13Length);
    const std::vector<uint8_t> theExpected = JPEGExport::ResolutionSegment(300);
    EXPECT_EQ(0, memcmp(theExpected.data(), theBytes.data() + theParser.mAPP13Position, 52));
    // 300 is 0x012C; as a 16.16 fixed value it is followed by two zero bytes of fraction. The
    // horizontal value is at offset 36 and the vertical one 8 bytes later, after two 2-byte unit
    // fields.
    EXPECT_EQ(0, memcmp("\x01\x2C\x00\x00", theBytes.data() + theParser.mAPP13Position + 36, 4));
    EXPECT_EQ(0, memcmp("\x01\x2C\x00\x00", theBytes.data() + theParser.mAPP13Position + 44, 4));
}

TEST_F(JPEGExportTest, ResolutionZeroWritesNoPhotoshopSegment) {
    auto theCanvas = MakeCanvas(mPicture);
    JPEGExport theWriter;
    theWriter.SetBitmap(*theCanvas);
    // SetResolution is not called here, so the writer works with its initial resolution.
    ASSERT_EQ(1, theWriter.WriteIJG(nullptr));
    EXPECT_EQ(0u, Parse(Store(theWriter, "out.jpg")).mAPP13Length);
}

TEST_F(JPEGExportTest, EmbeddedProfileReadsBackWhole) {
    MV_REQUIRE_ORACLES(kExifTool);
    auto theCanvas = MakeCanvas(mPicture);
    JPEGExport theWriter;
    theWriter.SetBitmap(*theCanvas);
    ASSERT_EQ(1, theWriter.WriteIJG("standard"));
    const std::string theBytes = Store(theWriter, "icc.jpg");
    const std::string theICC = mvtest::ReadFileBytes(MV_BINARY_DIR "/generated/icc/SRGB.icc");
    // A profile file that could not be read would give an empty string, and comparing that with an
    // empty tool output would prove nothing.
    ASSERT_FALSE(theICC.empty());
    EXPECT_EQ(theICC, RunTool(kExifTool, {"-b", "-ICC_Profile", (mDir / "icc.jpg").string()}, mDir.path()));
    JPEGParser& theParser = Parse(theBytes);
    ASSERT_EQ(theICC.size(), theParser.GetICCProfileSize());
}

TEST_F(JPEGExportTest, ProfileThatCannotBeLoadedWritesNothing) {
    auto theCanvas = MakeCanvas(mPicture);
    JPEGExport theWriter;
    theWriter.SetBitmap(*theCanvas);
    // A failed load must return 0, leave a message in the writer's error list and produce no
    // output at all, not even the start of a picture.
    EXPECT_EQ(0, theWriter.WriteIJG((mDir / "missing.icc").c_str()));
    EXPECT_NE(nullptr, strstr(theWriter.GetErrors().GetText(), "Cannot find profile"));
    EXPECT_EQ(0u, theWriter.GetOutput().GetLength());
}

TEST(JPEGExportSegmentsTest, ProfilesSplitIntoNumberedPieces) {
    struct Case { size_t size; std::vector<size_t> pieces; };
    // A segment payload of 65533 bytes less 14 bytes of ICC head leaves 65519 for the profile, so
    // 65520 splits into 65519 and 1. The last size would need 256 pieces, but number and count are
    // one byte each, so the expected result is no segments.
    for (const Case& c : {Case{100, {100}}, Case{65519, {65519}}, Case{65520, {65519, 1}}, Case{255 * 65519 + 1, {}}}) {
        const std::vector<uint8_t> theProfile(c.size, 7);
        const auto theSegments = JPEGExport::ICCSegments(theProfile.data(), theProfile.size());
        ASSERT_EQ(c.pieces.size(), theSegments.size()) << c.size;
        for (size_t i = 0; i < theSegments.size(); ++i) {
            EXPECT_EQ(c.pieces[i] + 14, theSegments[i].size());
            // Twelve bytes, counting the zero that ends the signature. The piece's number, which
            // starts at 1, and the total count follow at offsets 12 and 13.
            EXPECT_EQ(0, memcmp("ICC_PROFILE\0", theSegments[i].data(), 12));
            EXPECT_EQ(i + 1, theSegments[i][12]);
            EXPECT_EQ(c.pieces.size(), theSegments[i][13]);
        }
    }
}

TEST_F(JPEGExportTest, CMYKPathWritesAdobeYCCKThatDecodesBack) {
    MV_REQUIRE_ORACLES(kDJpeg);
    MV_REQUIRE_ORACLES(kIdentify);
    // Set before the writer and the decoder run, since both conversions are meant to use the same
    // arithmetic.
    ASSERT_EQ(0, WritePrefLong("LittleCMS", 0));
    auto theCanvas = MakeCanvas(mPicture);
    JPEGExport theWriter;
    theWriter.SetBitmap(*theCanvas);
    theWriter.SetQuality(95);
    theWriter.SetResolution(150);
    theWriter.SetUseProfile("");
    theWriter.SetEmbedProfile("");
    ASSERT_EQ(1, theWriter.WriteFile("standard", "standard", 0));
    const std::string theBytes = Store(theWriter, "cmyk.jpg");
    JPEGParser& theParser = Parse(theBytes);
    EXPECT_EQ(4, theParser.GetComponents());
    EXPECT_TRUE(theParser.mAdobeSeen);
    // Transform 2 in the Adobe segment means YCCK; a reader that missed it would take the four
    // channels for plain CMYK.
    EXPECT_EQ(2, theParser.mAdobeTransform);
    EXPECT_EQ(52u, theParser.mAPP13Length);
    EXPECT_EQ("CMYK\n", RunTool(kIdentify, {"-format", "%[colorspace]\n", (mDir / "cmyk.jpg").string()}, mDir.path()));
    RunTool(kDJpeg, {"-pnm", (mDir / "cmyk.jpg").string()}, mDir.path());

    // Back through the JPEG decoder (plain arithmetic both ways): the same picture within JPEG's loss.
    Params theParams;
    auto theDecoder = CreateModuleDecoderFromData(DecoderType::kIJL, theBytes.data(), int32_t(theBytes.size()), "",
                                                  0xFFFF, nullptr, &theParams);
    ASSERT_TRUE(theDecoder);
    auto theBack = std::make_unique<Bitmap>();
    ASSERT_EQ(0, theBack->SetSize(mPicture.width, mPicture.height, 32, nullptr));
    // The decoder sends its rows to the downstream object, so the bitmap must be sized and
    // attached before drawdownstream starts.
    theDecoder->SetDownstream(theBack.get());
    ASSERT_EQ(RowFlow::Continue, theDecoder->drawdownstream());
    LockedPixels thePixels;
    ASSERT_TRUE(theBack->Lock(thePixels));
    Picture theDecoded{mPicture.width, mPicture.height, 3, {}};
    for (int32_t y = 0; y < mPicture.height; ++y)
        for (int32_t x = 0; x < mPicture.width; ++x) {
            // Rows are found through rowBytes, not width * 4, because a bitmap row may be longer
            // than its pixels. The bitmap stores blue first and Picture wants red first, so the
            // bytes are taken in reverse and the fourth is left out.
            const uint8_t* p = thePixels.base + y * thePixels.rowBytes + 4 * x;
            theDecoded.bytes.insert(theDecoded.bytes.end(), {p[2], p[1], p[0]});
        }
    theBack->Unlock();
    EXPECT_GT(PSNR(mPicture, theDecoded), 28.0);
}

}  // namespace
