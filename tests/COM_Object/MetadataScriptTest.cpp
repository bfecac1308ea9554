// The IPTC example script end to end: mvscript adds a caption and keywords and embeds them into a JPEG
// file; exiftool and exiv2 read them back, and the pixels are those of the untouched copy.
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

inline const char kExiv2[] = "/usr/bin/exiv2";

// The steps build on each other: a failed ASSERT ends the test, because the later checks read
// files that only a finished script run leaves in the temporary folder.
TEST(MetadataScript, CaptionAndKeywordsAreEmbeddedAndReadBack) {
    MV_REQUIRE_ORACLES(jpegtest::kExifTool, jpegtest::kDJpeg, kExiv2);
    mvtest::TempDir theDir;
    // Set before either program runs, so that registration and script share one registry inside
    // the temporary folder.
    mvtest::ScopedEnv theRegistry("MORVELLAN_REGISTRY", (theDir / "registry").string());
    const mvtest::ProgramRun theRegister = mvtest::RunProgram(
        (fs::path(MV_BINARY_DIR) / "mvreg").string(), {"register", (fs::path(MV_BINARY_DIR) / "libMorvellan6.so").string()},
        theDir.path());
    ASSERT_EQ(theRegister.exitCode, 0) << theRegister.err;
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        (fs::path(MV_BINARY_DIR) / "mvscript").string(),
        {(fs::path(MV_SOURCE_DIR) / "examples" / "iptc.js").string(), theDir.path().string()}, theDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    // The output is compared as one text, so line order counts: the ids come in text order, which
    // puts 2:120 before 2:25 and 2:90.
    EXPECT_EQ(theRun.out,
              "Items: 4 keywords: blue;square\n"
              "Embedded into bytes starting ff d8\n"
              "2:0 Record Version = \n"  // its value 00 04 reads as the empty text

              "2:120 Caption = A blue square\n"
              "2:25 Keyword = blue\n"
              "2:25 Keyword = square\n"
              "2:90 City = Oslo\n"
              "Caption: A blue square\n"
              "No headline: IPTC name not found\n");

    const fs::path theTagged = theDir / "tagged.jpg";
    EXPECT_EQ(jpegtest::RunTool(jpegtest::kExifTool, {"-s3", "-IPTC:Caption-Abstract", theTagged.string()}, theDir.path()),
              "A blue square\n");
    // The separator joins list entries, so "blue,square" proves two keywords; a single keyword
    // "blue;square" would keep its semicolon.
    EXPECT_EQ(jpegtest::RunTool(jpegtest::kExifTool, {"-s3", "-sep", ",", "-IPTC:Keywords", theTagged.string()}, theDir.path()),
              "blue,square\n");
    // Only the key and the value are searched for, which leaves the column layout of the listing
    // free.
    const std::string theExiv2 = jpegtest::RunTool(kExiv2, {"-pi", theTagged.string()}, theDir.path());
    EXPECT_NE(theExiv2.find("Iptc.Application2.City"), std::string::npos) << theExiv2;
    EXPECT_NE(theExiv2.find("Oslo"), std::string::npos) << theExiv2;
    // The decoded pictures are compared because the files themselves differ by the embedded
    // metadata.
    EXPECT_EQ(jpegtest::RunTool(jpegtest::kDJpeg, {theTagged.string()}, theDir.path()),
              jpegtest::RunTool(jpegtest::kDJpeg, {(theDir / "plain.jpg").string()}, theDir.path()));
}

}  // namespace
