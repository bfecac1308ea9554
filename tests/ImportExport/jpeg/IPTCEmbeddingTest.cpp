// IPTC data embedded into JPEG pictures, read back by exiftool and exiv2, with the pixels unchanged.
#include "ImportExport/jpeg/IPTCEmbedding.h"
#include "ImportExport/jpeg/JPEGParser.h"
#include "Utilities/Files/MemSource.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

inline const char kExiv2[] = "/usr/bin/exiv2";

std::vector<uint8_t> Bytes(const std::string& inText) { return {inText.begin(), inText.end()}; }
std::string Text(const std::vector<uint8_t>& inBytes) { return {inBytes.begin(), inBytes.end()}; }

class IPTCEmbedding : public testing::Test {
protected:
    void SetUp() override {
        MV_REQUIRE_ORACLES(jpegtest::kExifTool, jpegtest::kCJpeg, jpegtest::kDJpeg, kExiv2);
        jpegtest::WritePNM(mDir / "photo.ppm", jpegtest::PhotoPicture(40, 30, 3));
        mJPEG = jpegtest::RunTool(jpegtest::kCJpeg, {(mDir / "photo.ppm").string()}, mDir.path());
    }

    // The picture after exiftool ran with the arguments on it.
    std::string WithExifTool(const std::string& inPicture, std::vector<std::string> inArguments) {
        const fs::path thePath = mDir / "tool.jpg";
        mvtest::WriteFileBytes(thePath, inPicture);
        inArguments.insert(inArguments.begin(), {"-q", "-overwrite_original"});
        inArguments.push_back(thePath.string());
        jpegtest::RunTool(jpegtest::kExifTool, inArguments, mDir.path());
        return mvtest::ReadFileBytes(thePath);
    }

    std::string Run(const char* inTool, std::vector<std::string> inArguments, const std::string& inPicture) {
        const fs::path thePath = mDir / "out.jpg";
        mvtest::WriteFileBytes(thePath, inPicture);
        inArguments.push_back(thePath.string());
        return jpegtest::RunTool(inTool, inArguments, mDir.path());
    }

    std::vector<uint8_t> Embed(const std::string& inPicture) {
        const IPTCItemView theItems[] = {
            {2, 120, reinterpret_cast<const uint8_t*>(kCaption.data()), kCaption.size()},
            {2, 25, reinterpret_cast<const uint8_t*>("one"), 3},
            {2, 25, reinterpret_cast<const uint8_t*>("two"), 3},
        };
        std::vector<uint8_t> theOutput;
        EXPECT_EQ(EmbedAPP13(Bytes(inPicture), BuildIPTCPayload(theItems), theOutput), EmbedResult::kDone);
        return theOutput;
    }

    void ExpectReadBack(const std::string& inPicture) {
        EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-IPTC:Caption-Abstract"}, inPicture), kCaption + "\n");
        EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-sep", ";", "-IPTC:Keywords"}, inPicture), "one;two\n");
        const std::string theExiv2 = Run(kExiv2, {"-pi"}, inPicture);
        EXPECT_NE(theExiv2.find("Iptc.Application2.Caption"), std::string::npos) << theExiv2;
        EXPECT_NE(theExiv2.find(kCaption), std::string::npos) << theExiv2;
        EXPECT_NE(theExiv2.find("Iptc.Application2.RecordVersion"), std::string::npos) << theExiv2;
        EXPECT_EQ(Run(jpegtest::kDJpeg, {}, inPicture), Run(jpegtest::kDJpeg, {}, mJPEG));
    }

    const std::string kCaption = "A caption with an accent: cafe";
    mvtest::TempDir mDir;
    std::string mJPEG;
};

TEST_F(IPTCEmbedding, GoesAfterTheJFIFSegment) {
    const std::vector<uint8_t> theOutput = Embed(mJPEG);
    MemSource theSource(reinterpret_cast<const uint8_t*>(mJPEG.data()), mJPEG.size());
    JPEGParser theParser(&theSource);
    theParser.Parse();
    const size_t theAfterAPP0 = size_t(theParser.mAPP0Position + theParser.mAPP0Length);
    ASSERT_GT(theOutput.size(), theAfterAPP0 + 4);
    EXPECT_EQ(theOutput[theAfterAPP0], 0xFF);
    EXPECT_EQ(theOutput[theAfterAPP0 + 1], 0xED);
    const size_t theSegment = size_t(theOutput[theAfterAPP0 + 2]) << 8 | theOutput[theAfterAPP0 + 3];
    EXPECT_EQ(theOutput.size(), mJPEG.size() + 2 + theSegment);
    EXPECT_EQ(Text(theOutput).substr(0, theAfterAPP0), mJPEG.substr(0, theAfterAPP0));
    EXPECT_EQ(Text(theOutput).substr(theAfterAPP0 + 2 + theSegment), mJPEG.substr(theAfterAPP0));
    ExpectReadBack(Text(theOutput));
}

TEST_F(IPTCEmbedding, ReplacesTheAPP13SegmentAndDropsXMP) {
    const std::string theInput = WithExifTool(mJPEG, {"-IPTC:Caption-Abstract=old text", "-XMP:Title=a title"});
    ASSERT_EQ(Run(jpegtest::kExifTool, {"-s3", "-XMP:Title"}, theInput), "a title\n");
    const std::string theOutput = Text(Embed(theInput));
    ExpectReadBack(theOutput);
    EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-XMP:all"}, theOutput), "");
    EXPECT_EQ(theOutput.find("old text"), std::string::npos);
}

TEST_F(IPTCEmbedding, GoesRightAfterTheStartWithoutJFIF) {
    const std::string theInput = WithExifTool(mJPEG, {"-JFIF:all=", "-Make=Maker"});
    ASSERT_EQ(theInput.substr(0, 4), "\xFF\xD8\xFF\xE1");
    const std::string theOutput = Text(Embed(theInput));
    EXPECT_EQ(theOutput.substr(0, 4), "\xFF\xD8\xFF\xED");
    ExpectReadBack(theOutput);
    EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-Make"}, theOutput), "Maker\n");
}

TEST(IPTCEmbeddingLimits, RefusesDataThatIsNotJPEGAndPayloadsBeyondOneSegment) {
    std::vector<uint8_t> theOutput{1};
    EXPECT_EQ(EmbedAPP13(Bytes("GIF89a....."), Bytes("payload"), theOutput), EmbedResult::kNotJPEG);
    EXPECT_TRUE(theOutput.empty());
    EXPECT_EQ(EmbedAPP13(Bytes("\xFF\xD8\xFF\xD9"), std::vector<uint8_t>(65534), theOutput), EmbedResult::kTooLarge);
    EXPECT_EQ(EmbedAPP13(Bytes("\xFF\xD8\xFF\xD9"), std::vector<uint8_t>(65533), theOutput), EmbedResult::kDone);
    EXPECT_EQ(theOutput.size(), 4u + 4u + 65533u);
}

}  // namespace
