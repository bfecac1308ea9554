// The JPEG information module's resolution: the Photoshop resolution resource in APP13 when the picture
// has one (whether or not a JFIF header gives another, in whichever of the Photoshop APP13 segments), else the JFIF density; exiftool reads the same
// values from the files.
#include "ImportExport/jpeg/JPEGGraphicInfo.h"

#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An APP13 segment holding only the resolution resource: 16.16 fixed values, unit 1 (pixels per inch).
std::string ResolutionSegment(uint16_t inDpi) {
    const std::string theFixed{char(inDpi >> 8), char(inDpi & 0xFF), 0, 0};
    const std::string theData = theFixed + std::string("\0\1\0\1", 4) + theFixed + std::string("\0\1\0\1", 4);
    const std::string thePayload = std::string("Photoshop 3.0\0" "8BIM\x03\xED\0\0", 22) +
                                   std::string("\0\0\0\x10", 4) + theData;
    const size_t theLength = thePayload.size() + 2;
    return std::string{char(0xFF), char(0xED), char(theLength >> 8), char(theLength & 0xFF)} + thePayload;
}

TEST(JPEGGraphicInfoTest, ThePhotoshopResolutionWinsOverTheJFIFOne) {
    MV_REQUIRE_ORACLES(jpegtest::kConvert);
    MV_REQUIRE_ORACLES(jpegtest::kExifTool);
    mvtest::TempDir theDir;
    struct Case {
        const char* what;
        bool jfif;
        uint16_t photoshop;  // 0: none
        double resolution;
        bool followed = false;  // another Photoshop APP13 segment comes after the resolution's
    } const kCases[] = {
        {"only in the Photoshop resource", false, 240, 240.0},
        {"in both", true, 240, 240.0},
        {"only in the JFIF header", true, 0, 300.0},
        {"in the first of two Photoshop segments", true, 240, 240.0, true},
    };
    const std::string kPluginSegment("\xFF\xED\x00\x20" "Photoshop 3.0\0" "8BIM\x0F\xA0\0\0\0\0\0\x04plug", 34);
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        const std::string thePath = (theDir / "picture.jpg").string();
        jpegtest::RunTool(jpegtest::kConvert, {"-size", "30x20", "xc:gray", "-density", "300", "-units",
                                               "PixelsPerInch", thePath}, theDir.path());
        if (!theCase.jfif)
            jpegtest::RunTool(jpegtest::kExifTool, {"-q", "-overwrite_original", "-JFIF:all=", thePath}, theDir.path());
        std::string theBytes = mvtest::ReadFileBytes(thePath);
        if (theCase.followed) theBytes.insert(2, kPluginSegment);
        if (theCase.photoshop) theBytes.insert(2, ResolutionSegment(theCase.photoshop));
        mvtest::WriteFileBytes(thePath, theBytes);
        if (theCase.photoshop) {
            EXPECT_EQ(jpegtest::ExifTag("Photoshop:XResolution", thePath, theDir.path()),
                      std::to_string(theCase.photoshop));
        }
        if (!theCase.jfif) {
            EXPECT_EQ(jpegtest::ExifTag("JFIF:XResolution", thePath, theDir.path()), "");
        }

        JPEGGraphicInfo theInfo;
        theInfo.SetData(theBytes.data(), int32_t(theBytes.size()), "");
        ImageInfo theRecord;
        ASSERT_TRUE(theInfo.GetImageInfo(&theRecord, 0));
        EXPECT_EQ(theRecord.resolution, theCase.resolution);
        EXPECT_EQ(theRecord.rect, (IntRect{0, 0, 30, 20}));
    }
}

}  // namespace
