// The information search: JPEG files measured as ImageMagick's identify measures them, JBIG2 pages
// through the decoder, and sources no module knows.
#include "ImportExport/registry/InfoAll.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/imagemagick/IMGraphicInfo.h"
#include "Utilities/Settings/Settings.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/OpenCounter.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// identify's colour-space name and the channel count of our codes.
struct ColorSpaceName {
    int32_t code;
    const char* name;
    // Divides our depth per pixel down to identify's depth per channel.
    int32_t channels;
};
constexpr ColorSpaceName kColorSpaces[] = {{1, "sRGB", 3}, {2, "Gray", 1}, {11, "CMYK", 4}};

// Returns a reference, so the fallback is static, as the table is. An unknown code yields "?" with
// one channel: the caller's division stays valid and the comparison with identify fails visibly.
const ColorSpaceName& Named(int32_t inCode) {
    for (const ColorSpaceName& theName : kColorSpaces)
        if (theName.code == inCode) return theName;
    static const ColorSpaceName kUnknown{0, "?", 1};
    return kUnknown;
}

TEST(InfoAllTest, JpegInformationMatchesIdentify) {
    MV_REQUIRE_ORACLES(jpegtest::kCJpeg, jpegtest::kConvert, jpegtest::kIdentify);
    mvtest::TempDir theDir;
    jpegtest::WritePNM(theDir / "photo.ppm", jpegtest::PhotoPicture(321, 123, 3));
    const std::string thePhoto = (theDir / "photo.ppm").string();
    // Three files from one picture cover the three rows of kColorSpaces: colour and gray from
    // cjpeg, CMYK from convert.
    jpegtest::RunTool(jpegtest::kCJpeg, {"-outfile", (theDir / "rgb.jpg").string(), thePhoto}, theDir.path());
    jpegtest::RunTool(jpegtest::kCJpeg, {"-grayscale", "-outfile", (theDir / "gray.jpg").string(), thePhoto},
                      theDir.path());
    jpegtest::RunTool(jpegtest::kConvert, {thePhoto, "-colorspace", "CMYK", (theDir / "cmyk.jpg").string()},
                      theDir.path());
    for (const char* theName : {"rgb.jpg", "gray.jpg", "cmyk.jpg"}) {
        SCOPED_TRACE(theName);
        InfoAll theSearch;
        theSearch.readImages = true;
        PictureSource theSource = PictureSource::FromPath((theDir / theName).string());
        theSearch.Search(theSource);
        GraphicInfo* theFound = theSearch.Found();
        ASSERT_TRUE(theFound);
        ImageInfo theInfo;
        ASSERT_TRUE(theFound->GetImageInfo(&theInfo, 0));
        std::ostringstream ours;
        // Our depth is per pixel, identify's per channel.
        const ColorSpaceName& theSpace = Named(theInfo.colorSpace);
        // The fields follow the order of identify's format string below, since the two texts are
        // compared whole. For example, a depth of 24 with 3 channels is written as 8.
        ours << theFound->GetFormatName() << ' ' << theInfo.rect.right << 'x' << theInfo.rect.bottom << ' '
             << theInfo.depth / theSpace.channels << ' ' << theSpace.name << ' ' << theFound->GetCount();
        const std::string theIdentify = jpegtest::RunTool(
            jpegtest::kIdentify, {"-format", "%m %wx%h %z %[colorspace] %n", (theDir / theName).string()}, theDir.path());
        EXPECT_EQ(ours.str(), theIdentify);
    }
}

TEST(InfoAllTest, JbigPagesComeFromTheDecoderAndUnknownDataFindsNothing) {
    const std::string theBytes =
        mvtest::ReadFileBytes(fs::path(MV_SOURCE_DIR) / "tests/SharedCodecs/jbig2/fixtures/annex-h.jbig2");
    InfoAll theSearch;
    PictureSource theSource = PictureSource::FromBytes(reinterpret_cast<const uint8_t*>(theBytes.data()), int32_t(theBytes.size()));
    theSearch.Search(theSource);
    ASSERT_TRUE(theSearch.Found());
    EXPECT_STREQ(theSearch.Found()->GetFormatName(), "JBIG2");
    EXPECT_EQ(theSearch.Found()->GetCount(), 3);
    ImageInfo theInfo;
    ASSERT_TRUE(theSearch.Found()->GetImageInfo(&theInfo, 0));
    EXPECT_EQ(theInfo.rect, (IntRect{0, 0, 64, 56}));
    EXPECT_EQ(theInfo.depth, 1);
    // Pages count from 0, so with three pages index 3 is the first one past the end and must be
    // refused.
    EXPECT_FALSE(theSearch.Found()->GetImageInfo(&theInfo, 3));

    const std::string theText = "plain words, no picture";
    InfoAll theNothing;
    PictureSource theWords = PictureSource::FromBytes(reinterpret_cast<const uint8_t*>(theText.data()), int32_t(theText.size()));
    // Neither the bytes nor the type hint "txt" belongs to a known format, so the search must end
    // with no module at all.
    theNothing.Search(theWords, "txt");
    EXPECT_FALSE(theNothing.Found());
}

// Pages of TIFF, layers of PSD and pictures of PNG and GIF (through ImageMagick) are counted and
// measured as ImageMagick measures them.
TEST(InfoAllTest, TIFFPSDAndImageMagickFormatsAreMeasured) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    const auto thePath = [&](const char* inName) { return (theDir / inName).string(); };
    // rose.png is written before the clone is made and holds one picture. The files after it
    // receive the 70 x 46 original and its half-size copy, which gives pages, layers and frames of
    // different sizes.
    ASSERT_EQ(mvtest::RunProgram(mvtest::kConvert,
                                 {"rose:", "-write", thePath("rose.png"), "(", "+clone", "-resize", "35x23", ")", "-write",
                                  thePath("two.tif"), "-write", thePath("layers.psd"), thePath("two.gif")},
                                 theDir.path())
                  .exitCode,
              0);
    // The files are named in the same order as in the loop below, because the lines of both sides
    // are joined and compared as one text.
    const mvtest::ProgramRun theIdentify = mvtest::RunProgram(
        mvtest::kConvert,
        {thePath("two.tif"), thePath("layers.psd"), thePath("rose.png"), thePath("two.gif"), "-format",
         "%m %w %h %W %H\n", "info:"},
        theDir.path());
    // A GIF frame is reported by its page (the logical screen), as ImageMagick places it.
    std::istringstream theLines(theIdentify.out);
    std::ostringstream theExpected;
    std::string theFormat;
    int32_t w, h, thePageWidth, thePageHeight;
    while (theLines >> theFormat >> w >> h >> thePageWidth >> thePageHeight)
        theExpected << theFormat << ' ' << (theFormat == "GIF" ? thePageWidth : w) << ' '
                    << (theFormat == "GIF" ? thePageHeight : h) << '\n';
    std::ostringstream theOurs;
    for (const char* theName : {"two.tif", "layers.psd", "rose.png", "two.gif"}) {
        InfoAll theSearch;
        PictureSource theSource = PictureSource::FromPath(thePath(theName));
        // In place before the search starts, so that the opens made by the search are counted.
        mvtest::OpenCounter theCounter(thePath(theName));
        theSearch.Search(theSource);
        ASSERT_TRUE(theSearch.Found()) << theName;
        // However many modules tried it first, the file was read once.
        EXPECT_EQ(theCounter.TakeOpens(), 1) << theName;
        // The modules' own count sets the number of lines, so a missing or extra page shows up as
        // a difference in the final text.
        for (int32_t i = 0; i < theSearch.Found()->GetCount(); ++i) {
            ImageInfo theInfo;
            ASSERT_TRUE(theSearch.Found()->GetImageInfo(&theInfo, i));
            theOurs << theSearch.Found()->GetFormatName() << ' ' << RectWidth(theInfo.rect) << ' '
                    << RectHeight(theInfo.rect) << '\n';
        }
    }
    EXPECT_EQ(theOurs.str(), theExpected.str());
}

TEST(InfoAllTest, ImageMagickReadsWholePicturesOnlyWhenImagesOrIPTCAreWantedAndAllowed) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    mvtest::TempDir theDir;
    // Points the settings at the temporary directory, so that the values written below do not
    // remain for other tests.
    mvtest::ScopedEnv theRegistry("MORVELLAN_REGISTRY", (theDir / "registry").string());
    const std::string thePath = (theDir / "rose.png").string();
    ASSERT_EQ(mvtest::RunProgram(mvtest::kConvert, {"rose:", thePath}, theDir.path()).exitCode, 0);
    // Whether an earlier test of the process started QuickTime or not: its module would measure first.
    ASSERT_EQ(WritePrefLong("QTInfo", 0), 0);
    struct Case {
        const char* what;
        bool images, iptc;
        int32_t maxSize;  // the setting MaxSize; 0 leaves its default
        // What ReadWhole must report: true only if images or IPTC are wanted and the picture is
        // within the limit.
        bool whole;
    } const kCases[] = {
        {"neither wanted", false, false, 0, false},
        {"images wanted", true, false, 0, true},
        {"IPTC wanted", false, true, 0, true},
        {"images wanted, beyond the pixel limit", true, false, 40, false},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        // Zero means the setting is not written at all, which is how the earlier cases run with
        // the default.
        if (theCase.maxSize) {
            ASSERT_EQ(WritePrefLong("MaxSize", theCase.maxSize), 0);
        }
        InfoAll theSearch;
        theSearch.readImages = theCase.images;
        theSearch.readIPTC = theCase.iptc;
        PictureSource theSource = PictureSource::FromPath(thePath);
        theSearch.Search(theSource);
        // The cast gives null both when nothing was found and when another module answered, so the
        // assertion below covers both.
        auto* theModule = dynamic_cast<IMGraphicInfo*>(theSearch.Found());
        ASSERT_NE(theModule, nullptr);
        EXPECT_EQ(theModule->ReadWhole(), theCase.whole);
        ImageInfo theInfo;
        // The size must be right in all four cases, including those where the picture was not read
        // whole.
        ASSERT_TRUE(theModule->GetImageInfo(&theInfo, 0));
        EXPECT_EQ(theInfo.rect, (IntRect{0, 0, 70, 46}));
    }
}

}  // namespace
