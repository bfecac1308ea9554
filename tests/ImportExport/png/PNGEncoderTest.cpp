// The PNG writer: colour types by depth, alpha and colour table, the ancillary chunks as exiftool reads
// them, pixels as ImageMagick reads them, in-memory output and profile failures.
#include "ImportExport/png/PNGEncoder.h"

#include "Graphics/Bitmap.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

using namespace jpegtest;

// Each WriteFile call uses a new encoder, while the parameters and the error list are shared by
// all writes of a test: a title set for one file stays for the next, and errors add up.
class PNGEncoderTest : public EventFileFixture {
protected:
    // Writes the bitmap to a file; the writer's result.
    int32_t WriteFile(Bitmap& inBitmap, const char* inName, int32_t inAlpha = 0, int32_t inRes = 0) {
        PNGEncoder theEncoder(&mParams, &mErrors);
        theEncoder.SetBitmap(&inBitmap);
        theEncoder.SetAlpha(inAlpha);
        theEncoder.SetResolution(inRes, inRes);
        theEncoder.SetPath((mDir / inName).c_str());
        return theEncoder.Write();
    }
    // The file's pixels as ImageMagick decodes them, as RGBA bytes.
    std::string RGBA(const char* inName) {
        return RunTool(kConvert, {(mDir / inName).string(), "-depth", "8", "rgba:-"}, mDir.path());
    }
    std::string Tag(const char* inTag, const char* inName) { return ExifTag(inTag, mDir / inName, mDir.path()); }

    Params mParams;
    ErrorList mErrors;
    const Picture mPicture = PhotoPicture(37, 23, 3);
};

// Gives the left half alpha 0 when asked; for the 37-pixel picture that is columns 0 to 17, as 37
// / 2 is 18. The transparent pixels keep their colours, so a writer that cleared or multiplied
// them by alpha would not match.
std::string ExpectedRGBA(const Picture& inPicture, bool inHalfTransparent) {
    std::string theBytes;
    for (int32_t y = 0; y < inPicture.height; ++y)
        for (int32_t x = 0; x < inPicture.width; ++x) {
            const uint8_t* p = &inPicture.bytes[size_t(y * inPicture.width + x) * 3];
            theBytes += {char(p[0]), char(p[1]), char(p[2]), char(inHalfTransparent && x < inPicture.width / 2 ? 0 : 255)};
        }
    return theBytes;
}

TEST_F(PNGEncoderTest, ThirtyTwoBitsGiveRGBOrRGBA) {
    MV_REQUIRE_ORACLES(kConvert);
    MV_REQUIRE_ORACLES(kExifTool);
    // One canvas with a transparent half serves both writes. With alpha 0 the file must come out
    // opaque and without an alpha channel, although the canvas has transparent pixels.
    auto theCanvas = MakeCanvas(mPicture, true);
    ASSERT_EQ(0, WriteFile(*theCanvas, "rgb.png", 0));
    EXPECT_EQ("RGB", Tag("PNG:ColorType", "rgb.png"));
    EXPECT_EQ(ExpectedRGBA(mPicture, false), RGBA("rgb.png"));
    ASSERT_EQ(0, WriteFile(*theCanvas, "rgba.png", 1));
    EXPECT_EQ("RGB with Alpha", Tag("PNG:ColorType", "rgba.png"));
    EXPECT_EQ(ExpectedRGBA(mPicture, true), RGBA("rgba.png"));
    EXPECT_FALSE(mErrors.HasErrors());
}

TEST_F(PNGEncoderTest, ColourTableGivesAPaletteWithoutTransparency) {
    MV_REQUIRE_ORACLES(kConvert);
    MV_REQUIRE_ORACLES(kExifTool);
    Bitmap theBitmap;
    ASSERT_EQ(0, theBitmap.SetSize(16, 4, 8, nullptr));
    Bitmap::RGBQUAD theTable[256];
    // The three channels run differently, so swapped channels or a shifted index would show: entry
    // 10 has blue 10, green 245 and red 5.
    for (int i = 0; i < 256; ++i) theTable[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};  // B, G, R
    theBitmap.SetColorTable(theTable, 256);
    LockedPixels thePixels;
    ASSERT_TRUE(theBitmap.Lock(thePixels));
    // The pixels hold the indexes 0 to 63, each equal to its position in the picture, which lets
    // the loop below use one counter for both. Rows must be addressed through rowBytes, as they
    // may be longer than 16 bytes.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 16; ++x) thePixels.base[y * thePixels.rowBytes + x] = uint8_t(y * 16 + x);
    theBitmap.Unlock();
    // Alpha is requested here, yet each pixel must come back with 255: a picture with a colour
    // table ignores the request.
    ASSERT_EQ(0, WriteFile(theBitmap, "palette.png", 1));
    EXPECT_EQ("Palette", Tag("PNG:ColorType", "palette.png"));
    const std::string thePixelsBack = RGBA("palette.png");
    ASSERT_EQ(size_t(16 * 4 * 4), thePixelsBack.size());
    for (int i = 0; i < 64; ++i) {
        // Both sides are chars, so values above 127 compare equal whether or not char is signed.
        EXPECT_EQ(char(i / 2), thePixelsBack[size_t(i) * 4]) << i;
        EXPECT_EQ(char(255 - i), thePixelsBack[size_t(i) * 4 + 1]) << i;
        EXPECT_EQ(char(i), thePixelsBack[size_t(i) * 4 + 2]) << i;
        EXPECT_EQ(char(255), thePixelsBack[size_t(i) * 4 + 3]) << i;
    }
}

TEST_F(PNGEncoderTest, ResolutionTextAndTime) {
    MV_REQUIRE_ORACLES(kExifTool);
    auto theCanvas = MakeCanvas(mPicture);
    mParams.mComment = u"a comment";
    ASSERT_EQ(0, WriteFile(*theCanvas, "none.png", 0, 0));
    // PNG stores whole pixels per metre. The writer's factor is 39.4 per inch: 300 gives 11820
    // further down, and the 3782 written for resolution 0 is what 96 gives, 3782.4 with the
    // fraction cut.
    EXPECT_EQ("3782", Tag("PNG:PixelsPerUnitX", "none.png"));
    EXPECT_EQ("3782", Tag("PNG:PixelsPerUnitY", "none.png"));
    EXPECT_EQ("meters", Tag("PNG:PixelUnits", "none.png"));
    EXPECT_EQ("a comment", Tag("PNG:Description", "none.png"));
    // Texts that are not set must leave no entry in the file.
    EXPECT_EQ("", Tag("PNG:Title", "none.png"));
    EXPECT_EQ("", Tag("PNG:Author", "none.png"));
    EXPECT_NE("", Tag("PNG:ModifyDate", "none.png"));

    // The parameters hold UTF-16, and the accented letter must reach the reader as the two UTF-8
    // bytes C3 A9.
    mParams.mTitle = u"T\u00e9tra";
    mParams.mAuthor = u"Someone";
    ASSERT_EQ(0, WriteFile(*theCanvas, "dpi.png", 0, 300));
    EXPECT_EQ("11820", Tag("PNG:PixelsPerUnitX", "dpi.png"));
    EXPECT_EQ("T\xC3\xA9tra", Tag("PNG:Title", "dpi.png"));
    EXPECT_EQ("Someone", Tag("PNG:Author", "dpi.png"));
}

TEST_F(PNGEncoderTest, InMemoryOutputIsTheFileAndIsKept) {
    MV_REQUIRE_ORACLES(kConvert);
    auto theCanvas = MakeCanvas(mPicture);
    PNGEncoder theEncoder(&mParams, &mErrors);
    theEncoder.SetBitmap(theCanvas.get());
    // No path was set, so the encoder keeps its output in memory.
    ASSERT_EQ(0, theEncoder.Write());
    const uint8_t* theData = theEncoder.GetData();
    ASSERT_NE(nullptr, theData);
    // Asking again gives the same pointer: GetData does not hand the buffer over to the caller.
    EXPECT_EQ(theData, theEncoder.GetData());
    // The size is asserted before the comparison, which reads the eight signature bytes.
    ASSERT_GT(theEncoder.GetDataSize(), 8);
    EXPECT_EQ(0, memcmp("\x89PNG\r\n\x1a\n", theData, 8));
    mvtest::WriteFileBytes(mDir / "memory.png", std::string(reinterpret_cast<const char*>(theData), size_t(theEncoder.GetDataSize())));
    EXPECT_EQ(ExpectedRGBA(mPicture, false), RGBA("memory.png"));
}

TEST_F(PNGEncoderTest, EmbeddedProfileOrItsError) {
    MV_REQUIRE_ORACLES(kExifTool);
    auto theCanvas = MakeCanvas(mPicture);
    mParams.mEmbedColorProfile = "standard";
    ASSERT_EQ(0, WriteFile(*theCanvas, "icc.png"));
    // The name "standard" embeds the built-in sRGB profile, which must come back byte for byte.
    EXPECT_EQ(mvtest::ReadFileBytes(MV_BINARY_DIR "/generated/icc/SRGB.icc"),
              RunTool(kExifTool, {"-b", "-ICC_Profile", (mDir / "icc.png").string()}, mDir.path()));
    EXPECT_EQ("standard", Tag("PNG:ProfileName", "icc.png"));

    // Any other value, as here, may be a path. A profile that cannot be found fails the whole
    // write and leaves no picture data behind, rather than a picture without its profile.
    mParams.mEmbedColorProfile = (mDir / "missing.icc").string();
    EXPECT_EQ(1, WriteFile(*theCanvas, "failed.png"));
    EXPECT_NE(nullptr, strstr(mErrors.GetText(), "Cannot find profile"));
    EXPECT_EQ("", mvtest::ReadFileBytes(mDir / "failed.png"));
}

TEST_F(PNGEncoderTest, NoBitmapOrNoFileGivesOne) {
    PNGEncoder theEncoder(&mParams, &mErrors);
    // This encoder has neither a bitmap nor a path; the second check has a bitmap but a folder
    // that does not exist.
    EXPECT_EQ(1, theEncoder.Write());
    auto theCanvas = MakeCanvas(mPicture);
    EXPECT_EQ(1, WriteFile(*theCanvas, "no/such/folder.png"));
}

}  // namespace
