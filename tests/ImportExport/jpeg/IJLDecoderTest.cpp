// The JPEG decoder against djpeg: gray, RGB, progressive, restart-marker and CMYK pictures at full size
// and reduced by 2, 4 and 8; then its errors on damaged and hostile data.
#include "Graphics/Color/ColorSpace.h"
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/DrawCodec.h"
#include "ImportExport/jpeg/IJLDecoder.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/ijl/IJL.h"
#include "pssrc/pixel/ScanAl.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unistd.h>

namespace {

using namespace jpegtest;
namespace ijl = platform::ijl;

// Collects the rows a decoder pushes: one byte per pixel for gray rows, three for colour rows.
class PictureSink : public ScanFilter {
public:
    // The last row is inclusive, so rows 0 to 60 give a height of 61. The channel count stays 0
    // until the first row arrives.
    RowFlow Begin(int inWidth, int inFirst, int inLast) override {
        mPicture = {inWidth, inLast - inFirst + 1, 0, {}};
        return RowFlow::Continue;
    }
    // Appends the row's pixels interleaved, which gives a proper picture only if the rows arrive
    // from top to bottom. A row with one component is gray; any other count is read as three
    // planes. One pixel with a cover other than 128 clears mOpaque for good.
    RowFlow PutRowClr8(ScanAlClr8* inRow) override {
        const int c = inRow->mDef.mCount == 1 ? 1 : 3;
        mPicture.channels = c;
        for (int32_t x = inRow->mFirst; x <= inRow->mLast; ++x) {
            for (int i = 0; i < c; ++i) mPicture.bytes.push_back(inRow->mPlane[i][x]);
            mOpaque = mOpaque && inRow->mData[x] == 128;
        }
        return RowFlow::Continue;
    }
    Picture mPicture;
    bool mOpaque = true;
};

class IJLDecoderTest : public EventFileFixture {
protected:
    // Compresses the source with cjpeg. The options come first and the input file last, as the
    // tool expects, and the JPEG comes back as the tool's output.
    std::string MakeJpeg(const Picture& inSource, const std::vector<std::string>& inOptions) {
        WritePNM(mDir / "source.pnm", inSource);
        std::vector<std::string> theArguments = inOptions;
        theArguments.push_back((mDir / "source.pnm").string());
        return RunTool(kCJpeg, theArguments, mDir.path());
    }
    // With -pnm a gray JPEG gives a gray picture and a colour one gives RGB, so the channel count
    // of the result shows what djpeg found in the file.
    Picture DJpeg(const std::string& inJpeg, int inScale) {
        mvtest::WriteFileBytes(mDir / "in.jpg", inJpeg);
        return ReadPNM(RunTool(kDJpeg, {"-scale", "1/" + std::to_string(inScale), "-pnm", (mDir / "in.jpg").string()}, mDir.path()));
    }
    // Decodes through the factory's JPEG module; the params (null: no colour management) are the caller's.
    Picture Decode(const std::string& inJpeg, int inScale, Params* inParams = nullptr, ErrorList* inErrors = nullptr) {
        // The reduction is set before the rows are drawn, since it decides the size that the sink
        // is told in Begin. A refused file or a stopped drawing gives an empty Picture, which then
        // fails the caller's comparison.
        auto theDecoder = CreateModuleDecoderFromData(DecoderType::kIJL, inJpeg.data(), int32_t(inJpeg.size()), "jpg",
                                                      0xFFFF, inErrors, inParams);
        if (!theDecoder) return {};
        theDecoder->SetReduction(inScale);
        PictureSink theSink;
        theDecoder->SetDownstream(&theSink);
        if (theDecoder->drawdownstream() == RowFlow::Stop) return {};
        EXPECT_TRUE(theSink.mOpaque);
        return theSink.mPicture;
    }
};

// One way of running cjpeg: the label shown on failure, the channels of the source picture and the
// command-line options.
struct KindCase {
    const char* what;
    int32_t channels;
    std::vector<std::string> options;
};

// GoogleTest finds this by argument lookup and prints the label instead of the bytes of the
// struct.
void PrintTo(const KindCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

// A fixture of its own, so that only the test below runs once per kind and the plain fixture tests
// run once.
class DJpegEqualTest : public IJLDecoderTest, public testing::WithParamInterface<KindCase> {};

TEST_P(DJpegEqualTest, EveryScaleMatchesDJpeg) {
    MV_REQUIRE_ORACLES(kCJpeg);
    MV_REQUIRE_ORACLES(kDJpeg);
    const KindCase& c = GetParam();
    // Neither 203 nor 157 is a multiple of 8, so the blocks at the right and bottom edges are only
    // partly used, and the reduced sizes must be rounded.
    const std::string theJpeg = MakeJpeg(PhotoPicture(203, 157, c.channels), c.options);
    for (int theScale : {1, 2, 4, 8}) {
        const Picture theExpected = DJpeg(theJpeg, theScale);
        ASSERT_EQ(c.channels, theExpected.channels);
        const Picture theDecoded = Decode(theJpeg, theScale);
        // Reduced sizes round up: at scale 8, (203 + 7) / 8 gives 26, not 25. The picture
        // comparison covers this too, but a wrong width is easier to read on its own.
        EXPECT_EQ((203 + theScale - 1) / theScale, theDecoded.width);
        EXPECT_TRUE(theExpected == theDecoded) << "scale 1/" << theScale;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DJpegEqualTest, testing::Values(
    KindCase{"gray", 1, {}},
    KindCase{"RGB with 2x2 chroma subsampling", 3, {"-quality", "90"}},
    KindCase{"RGB without subsampling", 3, {"-sample", "1x1"}},
    KindCase{"progressive", 3, {"-progressive"}},
    KindCase{"restart marker every row", 3, {"-restart", "1"}},
    KindCase{"progressive gray with restart every 2 blocks", 1, {"-progressive", "-restart", "2B"}}));

// djpeg shows CMYK as RGB with r = c x k / 255 over the library's (Adobe-inverted) CMYK values.
Picture DJpegRGBFromCMYK(const std::vector<uint8_t>& inCMYK, int32_t inWidth, int32_t inHeight) {
    Picture thePicture{inWidth, inHeight, 3, {}};
    // In the inverted values 255 means no ink, so k = 255 leaves the other three as they are. With
    // c = 200 and k = 128 the product over 255 is 100.39, and adding 0.5 before the cut to a byte
    // rounds it to 100.
    for (size_t i = 0; i < inCMYK.size(); i += 4)
        for (int j = 0; j < 3; ++j) thePicture.bytes.push_back(uint8_t(double(inCMYK[i + j]) * inCMYK[i + 3] / 255.0 + 0.5));
    return thePicture;
}

// YCCK to CMYK with the library's own fixed-point tables (16 fraction bits, as djpeg converts), so that
// the components compare exactly; the decoder's own YCbCr tables round differently by up to 2.
void YCCKToLibraryCMYK(std::vector<uint8_t>& ioPixels) {
    // Scales a factor to 16 fraction bits; 1.402 becomes 91881. Adding 32768, which is one half in
    // that scale, before the shift rounds the product. With y = 100 and a stored cr of 228 (100
    // once centred), the red step is 140, r is 240 and the C written back is 15.
    auto Fix = [](double inValue) { return int32_t(inValue * 65536 + 0.5); };
    for (size_t i = 0; i < ioPixels.size(); i += 4) {
        const int32_t y = ioPixels[i], cb = ioPixels[i + 1] - 128, cr = ioPixels[i + 2] - 128;
        const int32_t r = y + ((Fix(1.40200) * cr + 32768) >> 16);
        // Both products are summed before the single rounding and shift. Rounding each on its own
        // could differ by one and break the exact comparison.
        const int32_t g = y + ((-Fix(0.34414) * cb + 32768 - Fix(0.71414) * cr) >> 16);
        const int32_t b = y + ((Fix(1.77200) * cb + 32768) >> 16);
        // The complement turns RGB into C, M and Y. The clamp is needed because y = 255 with a
        // high cr takes r well above 255. The fourth component, K, is not touched.
        ioPixels[i] = uint8_t(std::clamp(255 - r, 0, 255));
        ioPixels[i + 1] = uint8_t(std::clamp(255 - g, 0, 255));
        ioPixels[i + 2] = uint8_t(std::clamp(255 - b, 0, 255));
    }
}

// The raw components of a four-component JPEG at a scale, through the library layer.
std::vector<uint8_t> RawComponents(std::string& ioJpeg, int inScale, int32_t& outWidth, int32_t& outHeight) {
    // Reads twice with the same properties: the first read only fetches the picture's size, which
    // is needed to allocate the buffer for the second. The string is not const because the
    // properties take a pointer to writable bytes.
    ijl::Properties theProps;
    ijl::Init(theProps);
    theProps.jpegBytes = reinterpret_cast<uint8_t*>(ioJpeg.data());
    theProps.jpegSize = ioJpeg.size();
    EXPECT_EQ(ijl::kOK, ijl::Read(theProps, ijl::IOMode::kBufferReadParams));
    // Rounds up like the decoder: 117 x 61 at scale 8 becomes 15 x 8.
    outWidth = (theProps.jpegWidth + inScale - 1) / inScale;
    outHeight = (theProps.jpegHeight + inScale - 1) / inScale;
    std::vector<uint8_t> thePixels(size_t(outWidth) * size_t(outHeight) * 4);
    theProps.pixels = thePixels.data();
    theProps.pixelWidth = outWidth, theProps.pixelHeight = outHeight, theProps.pixelChannels = 4;
    // Naming the same unspecified colour on both sides keeps the library from converting, so YCCK
    // data comes out as YCCK.
    theProps.pixelColor = theProps.jpegColor = ijl::ColorCode::kOther;
    const ijl::IOMode kModes[] = {ijl::IOMode::kBufferReadWhole, ijl::IOMode::kBufferReadHalf,
                                  ijl::IOMode::kBufferReadQuarter, ijl::IOMode::kBufferReadEighth};
    // Any scale other than 1, 2 or 4 falls through to the eighth-size mode.
    EXPECT_EQ(ijl::kOK, ijl::Read(theProps, kModes[inScale == 1 ? 0 : inScale == 2 ? 1 : inScale == 4 ? 2 : 3]));
    return thePixels;
}

TEST_F(IJLDecoderTest, CMYKAndYCCKComponentsMatchDJpeg) {
    MV_REQUIRE_ORACLES(kDJpeg);
    MV_REQUIRE_ORACLES(kConvert);
    const Picture theSource = PhotoPicture(117, 61, 3);
    WritePNM(mDir / "source.ppm", theSource);
    // ImageMagick writes Adobe YCCK (transform 2).
    std::string theYCCK = RunTool(kConvert, {(mDir / "source.ppm").string(), "-colorspace", "CMYK", "jpg:-"}, mDir.path());
    for (int theScale : {1, 2, 4, 8}) {
        int32_t w = 0, h = 0;
        std::vector<uint8_t> theRaw = RawComponents(theYCCK, theScale, w, h);
        // The raw read leaves YCCK, so it is first brought to the library's CMYK and then to
        // djpeg's RGB. Both steps must round as djpeg does, because the pictures are compared for
        // equality.
        YCCKToLibraryCMYK(theRaw);
        EXPECT_TRUE(DJpeg(theYCCK, theScale) == DJpegRGBFromCMYK(theRaw, w, h)) << "scale 1/" << theScale;
    }
}

TEST_F(IJLDecoderTest, AdobeCMYKIsInvertedThenConverted) {
    // A plain CMYK JPEG (Adobe transform 0) written through the library layer.
    const int32_t w = 19, h = 7;
    std::vector<uint8_t> theCMYK(size_t(w * h * 4));
    // As 37 is odd, the first 256 steps run through all 256 byte values.
    for (size_t i = 0; i < theCMYK.size(); ++i) theCMYK[i] = uint8_t(i * 37 % 256);
    std::string theJpeg(1 << 16, '\0');
    ijl::Properties theProps;
    ijl::Init(theProps);
    theProps.pixels = theCMYK.data();
    theProps.pixelWidth = w, theProps.pixelHeight = h, theProps.pixelChannels = 4;
    theProps.pixelColor = theProps.jpegColor = ijl::ColorCode::kOther;
    theProps.jpegChannels = 4;
    theProps.quality = 100;
    theProps.jpegBytes = reinterpret_cast<uint8_t*>(theJpeg.data());
    // The size goes in as the room in the buffer and comes back as the bytes written, so the
    // string is trimmed after the write.
    theProps.jpegSize = theJpeg.size();
    ASSERT_EQ(ijl::kOK, ijl::Write(theProps, ijl::IOMode::kBufferWriteWhole));
    theJpeg.resize(theProps.jpegSize);

    // The expected pixels come from the naive conversion, so colour management has to be switched
    // off before Decode, which here passes params.
    ASSERT_EQ(0, WritePrefLong("LittleCMS", 0));
    int32_t theWidth = 0, theHeight = 0;
    // The expected values start from the decoded JPEG and not from theCMYK, because JPEG loses
    // precision even at quality 100.
    std::vector<uint8_t> theExpected = RawComponents(theJpeg, 1, theWidth, theHeight);
    for (uint8_t& theByte : theExpected) theByte = uint8_t(255 - theByte);
    // Converts in place: each pixel keeps its four-byte slot with RGB in the first three. That is
    // why the loop below steps by 4 in the expected data and by 3 in the decoded data.
    NaiveCMYKToRGB(theExpected.data(), w, h, ptrdiff_t(w) * 4);
    Params theParams;
    const Picture theDecoded = Decode(theJpeg, 1, &theParams);
    // Decode returns an empty picture on failure, so the size must be right before the bytes are
    // indexed.
    ASSERT_EQ(size_t(w * h * 3), theDecoded.bytes.size());
    for (size_t i = 0; i < size_t(w * h); ++i)
        for (size_t j = 0; j < 3; ++j) ASSERT_EQ(theExpected[i * 4 + j], theDecoded.bytes[i * 3 + j]) << "pixel " << i;
}

// The deadline is looked at between the scans and rows: a read whose deadline has passed ends with its
// own status, one without a deadline (or before it) reads every scan.
TEST_F(IJLDecoderTest, AReadEndsOnceItsDeadlineHasPassed) {
    MV_REQUIRE_ORACLES(kCJpeg);
    std::string theJpeg =
        ManyScanJPEG(MakeJpeg(PhotoPicture(96, 64, 3), {"-progressive", "-quality", "90"}), 40);
    ASSERT_FALSE(theJpeg.empty());
    // Each call starts from fresh properties, so no state carries over from one deadline to the
    // next. The deadline is already set for the parameter read, which must succeed even when the
    // time is up.
    const auto Read = [&theJpeg](std::chrono::steady_clock::time_point inDeadline) {
        ijl::Properties theProps;
        ijl::Init(theProps);
        theProps.jpegBytes = reinterpret_cast<uint8_t*>(theJpeg.data());
        theProps.jpegSize = theJpeg.size();
        theProps.deadline = inDeadline;
        EXPECT_EQ(ijl::kOK, ijl::Read(theProps, ijl::IOMode::kBufferReadParams));  // no scan is read
        std::vector<uint8_t> thePixels(96 * 64 * 3);
        theProps.pixels = thePixels.data();
        theProps.pixelWidth = 96, theProps.pixelHeight = 64, theProps.pixelChannels = 3;
        return ijl::Read(theProps, ijl::IOMode::kBufferReadWhole);
    };
    // A default time point stands for no deadline.
    EXPECT_EQ(Read({}), ijl::kOK);
    EXPECT_EQ(Read(std::chrono::steady_clock::now() + std::chrono::hours(1)), ijl::kOK);
    // The present moment has already been reached when the read first looks at the clock.
    EXPECT_EQ(Read(std::chrono::steady_clock::now()), ijl::kTimedOut);
    EXPECT_STREQ(ijl::ErrorText(ijl::kTimedOut), "The JPEG decoding ran out of time.");
}

TEST_F(IJLDecoderTest, DrawCodecDecodesIntoABitmapAtReducedSize) {
    MV_REQUIRE_ORACLES(kCJpeg);
    MV_REQUIRE_ORACLES(kDJpeg);
    const std::string theJpeg = MakeJpeg(PhotoPicture(801, 600, 3), {"-progressive"});
    auto theDecoder = CreateModuleDecoderFromData(DecoderType::kIJL, theJpeg.data(), int32_t(theJpeg.size()), "jpg",
                                                  0xFFFF, nullptr, nullptr);
    ASSERT_TRUE(theDecoder);
    // The codec works on the decoder through a plain pointer, so the decoder is declared first and
    // outlives it.
    DrawCodec theCodec(theDecoder.get(), nullptr, nullptr);
    EXPECT_TRUE(theCodec.SetTargetSize(150, 150));  // 1/2 still above it; 1/4 reaches 150 rows
    EXPECT_EQ(2, theCodec.GetTotalReduction());
    EXPECT_EQ(1, theCodec.GetFactor());  // the decoder reduced: nothing left to subsample
    ASSERT_TRUE(theCodec.DecodeToBitmap());
    const Picture theExpected = DJpeg(theJpeg, 2);
    Bitmap& theBitmap = *theCodec.GetBitmap();
    // 801 columns halved round up to 401. This is an ASSERT because the loops below index both
    // pictures by these bounds.
    ASSERT_EQ((IntRect{0, 0, 401, 300}), theBitmap.GetBounds());
    LockedPixels thePixels;
    ASSERT_TRUE(theBitmap.Lock(thePixels));
    // Counting gives one number on failure instead of up to 120300 separate messages.
    size_t theMismatches = 0;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 401; ++x) {
            // Rows are reached through rowBytes, not width times 4. The bitmap stores blue first
            // and the expected picture red first, hence p[2] against e[0].
            const uint8_t* p = thePixels.base + y * thePixels.rowBytes + 4 * x;  // B, G, R, A
            const uint8_t* e = &theExpected.bytes[size_t(y * 401 + x) * 3];
            theMismatches += p[2] != e[0] || p[1] != e[1] || p[0] != e[2] || p[3] != 255;
        }
    theBitmap.Unlock();
    EXPECT_EQ(0u, theMismatches);
}

TEST_F(IJLDecoderTest, ReductionFactorsAndSizes) {
    MV_REQUIRE_ORACLES(kCJpeg);
    const std::string theJpeg = MakeJpeg(PhotoPicture(1001, 999, 1), {});
    struct Case { int32_t factor, reduction, width, height; };
    // A factor between the supported ones goes up to the next power of two (3 to 4, 5 to 8), 8 is
    // the limit, and values below 1 count as 1. Sizes round up: 1001 / 4 gives 251 and 999 / 8
    // gives 125.
    for (Case c : {Case{4, 4, 251, 250}, Case{3, 4, 251, 250}, Case{5, 8, 126, 125}, Case{16, 8, 126, 125},
                   Case{1, 1, 1001, 999}, Case{-2, 1, 1001, 999}}) {
        auto theDecoder = CreateModuleDecoderFromData(DecoderType::kIJL, theJpeg.data(), int32_t(theJpeg.size()), "",
                                                      0xFFFF, nullptr, nullptr);
        ASSERT_TRUE(theDecoder);
        // The answer is 1 even for factors that were adjusted, such as 16 or -2, so the factor
        // really in use has to be read from GetReduction.
        EXPECT_EQ(1, theDecoder->SetReduction(c.factor));
        EXPECT_EQ(c.reduction, theDecoder->GetReduction()) << "factor " << c.factor;
        // The reduced size is known here although no row has been decoded.
        EXPECT_EQ((IntRect{0, 0, c.width, c.height}), theDecoder->mRect) << "factor " << c.factor;
        EXPECT_EQ(0, theDecoder->IsCropped());
        EXPECT_EQ(1, theDecoder->mKnown & 1);
        EXPECT_EQ(1, theDecoder->mChannels);
    }
}

TEST_F(IJLDecoderTest, DamagedDataIsVettedBeforeDecoding) {
    MV_REQUIRE_ORACLES(kCJpeg);
    const std::string theJpeg = MakeJpeg(PhotoPicture(64, 64, 3), {});
    const std::string theCut = theJpeg.substr(0, theJpeg.size() / 2);
    ErrorList theErrors;
    EXPECT_FALSE(CreateModuleDecoderFromData(DecoderType::kIJL, theCut.data(), int32_t(theCut.size()), "", 0xFFFF,
                                             &theErrors, nullptr));
    EXPECT_NE(nullptr, strstr(theErrors.GetText(), "JPEG image was corrupt or incomplete."));

    // With this setting at 0 the cut file is still refused, but without a message. A second list
    // is used because the first already holds the text from above.
    ASSERT_EQ(0, WritePrefLong("VetJPEGs", 0));
    ErrorList theQuiet;
    EXPECT_FALSE(CreateModuleDecoderFromData(DecoderType::kIJL, theCut.data(), int32_t(theCut.size()), "", 0xFFFF,
                                             &theQuiet, nullptr));
    EXPECT_FALSE(theQuiet.HasErrors());
}

TEST_F(IJLDecoderTest, DataThatIsNotJPEGGetsTheLibraryText) {
    const std::string theData = "GIF89a not a jpeg at all";
    ErrorList theErrors;
    EXPECT_FALSE(CreateModuleDecoderFromData(DecoderType::kIJL, theData.data(), int32_t(theData.size()), "", 0xFFFF,
                                             &theErrors, nullptr));
    EXPECT_NE(nullptr, strstr(theErrors.GetText(), ijl::ErrorText(ijl::kBadHeader)));
}

TEST_F(IJLDecoderTest, HugeDimensionsAreRefusedBeforeAnyAllocation) {
    MV_REQUIRE_ORACLES(kCJpeg);
    std::string theJpeg = MakeJpeg(PhotoPicture(16, 16, 3), {});
    // FF C0 marks the baseline frame header. Two length bytes and one precision byte follow it, so
    // the height is at offsets 5 and 6 and the width at 7 and 8, high byte first: EA 60 is 60000.
    const size_t theSOF = theJpeg.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, theSOF);
    theJpeg[theSOF + 5] = char(0xEA), theJpeg[theSOF + 6] = char(0x60);  // height 60000
    theJpeg[theSOF + 7] = char(0xEA), theJpeg[theSOF + 8] = char(0x60);  // width 60000
    ErrorList theErrors;
    auto theDecoder = CreateModuleDecoderFromData(DecoderType::kIJL, theJpeg.data(), int32_t(theJpeg.size()), "",
                                                  0xFFFF, &theErrors, nullptr);
    // Creating the decoder succeeds and reports the claimed size; the refusal comes only when the
    // rows are asked for. Three bytes per pixel would be 10.8 billion bytes.
    ASSERT_TRUE(theDecoder);
    EXPECT_EQ((IntRect{0, 0, 60000, 60000}), theDecoder->mRect);
    PictureSink theSink;
    theDecoder->SetDownstream(&theSink);
    EXPECT_EQ(RowFlow::Stop, theDecoder->drawdownstream());
    EXPECT_NE(nullptr, strstr(theErrors.GetText(), "Image is bigger than the maximum we allow"));
    EXPECT_EQ(1, theDecoder->mFailed);
}

TEST_F(IJLDecoderTest, FileSourceErrorsAreReported) {
    // Nothing writes missing.jpg in this test, so opening it fails; the caller gets no decoder,
    // and the reason goes into the list.
    ErrorList theErrors;
    EXPECT_FALSE(CreateModuleDecoderFromFile(DecoderType::kIJL, (mDir / "missing.jpg").c_str(), 0xFFFF, &theErrors,
                                             nullptr));
    EXPECT_TRUE(theErrors.HasErrors());
}

}  // namespace
