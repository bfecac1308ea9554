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

// Embeds a fixed caption and two keywords into a small JPEG and checks the result from outside.
// SetUp makes a fresh picture in mDir, WithExifTool or AfterAPP0 turns it into the input a test
// needs, Embed runs the code under test, and ExpectReadBack hands the output to exiftool, exiv2
// and djpeg. The layout tests also take the files apart with APP13Segments. The
// IPTCEmbeddingLimits tests stay off this fixture because they work on bytes in memory and need no
// tools.
class IPTCEmbedding : public testing::Test {
protected:
    void SetUp() override {
        // Checked first, since the next lines already run cjpeg and the tests rely on the other
        // three.
        MV_REQUIRE_ORACLES(jpegtest::kExifTool, jpegtest::kCJpeg, jpegtest::kDJpeg, kExiv2);
        jpegtest::WritePNM(mDir / "photo.ppm", jpegtest::PhotoPicture(40, 30, 3));
        mJPEG = jpegtest::RunTool(jpegtest::kCJpeg, {(mDir / "photo.ppm").string()}, mDir.path());
    }

    // The picture after exiftool ran with the arguments on it.
    std::string WithExifTool(const std::string& inPicture, std::vector<std::string> inArguments) {
        const fs::path thePath = mDir / "tool.jpg";
        mvtest::WriteFileBytes(thePath, inPicture);
        // The options go in front and the path goes last, so callers pass just the tags to change.
        // With -overwrite_original exiftool changes tool.jpg in place and leaves no backup copy
        // beside it.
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
        // The views hold bare pointers and lengths: the caption's bytes belong to the fixture, the
        // keywords are literals counted without their terminating zero. Data set 2:25 appears
        // twice because a repeated data set is how IPTC stores a list.
        const IPTCItemView theItems[] = {
            {2, 120, reinterpret_cast<const uint8_t*>(kCaption.data()), kCaption.size()},
            {2, 25, reinterpret_cast<const uint8_t*>("one"), 3},
            {2, 25, reinterpret_cast<const uint8_t*>("two"), 3},
        };
        std::vector<uint8_t> theOutput;
        EXPECT_EQ(EmbedIPTC(Bytes(inPicture), BuildIPTCBlock(theItems), theOutput), EmbedResult::kDone);
        return theOutput;
    }

    void ExpectReadBack(const std::string& inPicture) {
        EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-IPTC:Caption-Abstract"}, inPicture), kCaption + "\n");
        // The separator joins the repeated keyword into one line, so this checks the number and
        // the order of the keywords too.
        EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-sep", ";", "-IPTC:Keywords"}, inPicture), "one;two\n");
        const std::string theExiv2 = Run(kExiv2, {"-pi"}, inPicture);
        EXPECT_NE(theExiv2.find("Iptc.Application2.Caption"), std::string::npos) << theExiv2;
        EXPECT_NE(theExiv2.find(kCaption), std::string::npos) << theExiv2;
        // Embed passes no record version, so finding one shows that BuildIPTCBlock adds it by
        // itself.
        EXPECT_NE(theExiv2.find("Iptc.Application2.RecordVersion"), std::string::npos) << theExiv2;
        // Compares the decoded pixels with those of the untouched mJPEG. Equality is exact because
        // embedding must move segments only and leave the compressed data alone.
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
    // The offset just past APP0, where the original's next marker stands and where the new segment
    // is expected.
    const size_t theAfterAPP0 = size_t(theParser.mAPP0Position + theParser.mAPP0Length);
    ASSERT_GT(theOutput.size(), theAfterAPP0 + 4);
    EXPECT_EQ(theOutput[theAfterAPP0], 0xFF);
    EXPECT_EQ(theOutput[theAfterAPP0 + 1], 0xED);
    // The big-endian length field counts its own two bytes but not the marker's two, so the file
    // must grow by 2 + theSegment.
    const size_t theSegment = size_t(theOutput[theAfterAPP0 + 2]) << 8 | theOutput[theAfterAPP0 + 3];
    EXPECT_EQ(theOutput.size(), mJPEG.size() + 2 + theSegment);
    EXPECT_EQ(Text(theOutput).substr(0, theAfterAPP0), mJPEG.substr(0, theAfterAPP0));
    // Together with the check before it, this shows a pure insertion: the bytes ahead of the new
    // segment and those behind it are the original's.
    EXPECT_EQ(Text(theOutput).substr(theAfterAPP0 + 2 + theSegment), mJPEG.substr(theAfterAPP0));
    ExpectReadBack(Text(theOutput));
}

TEST_F(IPTCEmbedding, ReplacesTheAPP13SegmentAndDropsXMP) {
    const std::string theInput = WithExifTool(mJPEG, {"-IPTC:Caption-Abstract=old text", "-XMP:Title=a title"});
    // Proves that the input really has XMP; without it the later check for no XMP would pass on a
    // picture that had none.
    ASSERT_EQ(Run(jpegtest::kExifTool, {"-s3", "-XMP:Title"}, theInput), "a title\n");
    const std::string theOutput = Text(Embed(theInput));
    ExpectReadBack(theOutput);
    EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-XMP:all"}, theOutput), "");
    // Searches the raw bytes, so an old caption left behind in a place exiftool does not report
    // would still be found.
    EXPECT_EQ(theOutput.find("old text"), std::string::npos);
}

TEST_F(IPTCEmbedding, DropsAnXMPPacketWithItsExtensions) {
    // A description too long for one segment: exiftool writes the packet and two extension segments.
    const std::string theInput = WithExifTool(mJPEG, {"-XMP-dc:Title=a title", "-XMP-dc:Description=" + std::string(70000, 'd')});
    ASSERT_EQ(Run(jpegtest::kExifTool, {"-s3", "-XMP-dc:Title"}, theInput), "a title\n");
    const std::string theOutput = Text(Embed(theInput));
    ExpectReadBack(theOutput);
    EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-XMP:all"}, theOutput), "");
    // The signatures of the main XMP packet and of its extension segments both begin with this
    // text, so one search covers both kinds.
    EXPECT_EQ(theOutput.find("http://ns.adobe.com/"), std::string::npos);
}

TEST_F(IPTCEmbedding, GoesRightAfterTheStartWithoutJFIF) {
    const std::string theInput = WithExifTool(mJPEG, {"-JFIF:all=", "-Make=Maker"});
    // Taking out JFIF and adding a Make tag leaves an EXIF APP1 segment directly behind the start
    // marker, the layout this test needs.
    ASSERT_EQ(theInput.substr(0, 4), "\xFF\xD8\xFF\xE1");
    const std::string theOutput = Text(Embed(theInput));
    // With no APP0 to follow, APP13 goes between the start marker and the EXIF segment, which must
    // survive, as the Make check below shows.
    EXPECT_EQ(theOutput.substr(0, 4), "\xFF\xD8\xFF\xED");
    ExpectReadBack(theOutput);
    EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-Make"}, theOutput), "Maker\n");
}

// Photoshop resources written by hand: resolution 300 dpi, IPTC with the caption "Old", a path with an odd
// data size and its pad, and a plug-in resource.
const std::string kResolution("8BIM\x03\xED\x00\x00\x00\x00\x00\x10"
                              "\x01\x2C\x00\x00\x00\x01\x00\x01\x01\x2C\x00\x00\x00\x01\x00\x01", 28);
// Twelve bytes of head, 15 of data (0x0F: a 7-byte record version and an 8-byte caption) and one
// pad byte make 28. The length is passed explicitly because the literal contains zero bytes that
// would otherwise end the string.
const std::string kOldIPTC("8BIM\x04\x04\x00\x00\x00\x00\x00\x0F"
                           "\x1C\x02\x00\x00\x02\x00\x04\x1C\x02\x78\x00\x03Old\x00", 28);
// The name is a length byte and five letters, already even, so it needs no pad. The 11 data bytes
// do need one, which the size field 0x0B leaves out.
const std::string kPath("8BIM\x07\xD0\x05Path1\x00\x00\x00\x0B" "path points\x00", 28);
const std::string kPlugin("8BIM\x0F\xA0\x00\x00\x00\x00\x00\x04plug", 16);
const std::string kHeader("Photoshop 3.0\0", 14);

// The length field includes itself, hence the + 2. It has 16 bits, so inPayload may have at most
// 65533 bytes.
std::string APP13(const std::string& inPayload) {
    const size_t theLength = inPayload.size() + 2;
    return std::string("\xFF\xED", 2) + char(theLength >> 8) + char(theLength & 0xFF) + inPayload;
}

// The picture with the segments put right after its JFIF APP0 segment.
std::string AfterAPP0(const std::string& inPicture, const std::string& inSegments) {
    // APP0 must come straight after the start marker. Its length field is at offsets 4 and 5 and
    // counts from offset 4, so a length of 16 gives 20. The uint8_t casts keep bytes of 0x80 and
    // above from becoming negative.
    const size_t theAfter = 4 + (size_t(uint8_t(inPicture[4])) << 8 | uint8_t(inPicture[5]));
    return inPicture.substr(0, theAfter) + inSegments + inPicture.substr(theAfter);
}

struct Segments {
    std::vector<std::string> payloads;  // of the APP13 segments, in order
    std::string rest;                   // the picture without them
};

// Walks the segments from behind the start marker and sorts them into APP13 payloads and the rest.
// It stops at the start of scan (0xDA), since entropy-coded data follows there, at a byte that is
// no marker, or when fewer than four bytes remain.
Segments APP13Segments(const std::string& inPicture) {
    Segments theSegments;
    size_t thePos = 2;
    while (thePos + 4 <= inPicture.size() && uint8_t(inPicture[thePos]) == 0xFF && uint8_t(inPicture[thePos + 1]) != 0xDA) {
        const size_t theLength = size_t(uint8_t(inPicture[thePos + 2])) << 8 | uint8_t(inPicture[thePos + 3]);
        if (uint8_t(inPicture[thePos + 1]) == 0xED) theSegments.payloads.push_back(inPicture.substr(thePos + 4, theLength - 2));
        else theSegments.rest += inPicture.substr(thePos, theLength + 2);
        thePos += 2 + theLength;
    }
    // Puts the start marker back in front and adds everything from the stopping point on. For FF
    // D8 FF D9 the loop does not run at all, and rest is the whole input.
    theSegments.rest = inPicture.substr(0, 2) + theSegments.rest + inPicture.substr(thePos);
    return theSegments;
}

TEST_F(IPTCEmbedding, KeepsTheOtherPhotoshopResourcesByteForByte) {
    const std::string theInput = AfterAPP0(mJPEG, APP13(kHeader + kResolution + kOldIPTC + kPath + kPlugin));
    ASSERT_EQ(Run(jpegtest::kExifTool, {"-s3", "-IPTC:Caption-Abstract"}, theInput), "Old\n");
    const std::string theOutput = Text(Embed(theInput));
    ExpectReadBack(theOutput);
    const Segments theBefore = APP13Segments(theInput), theAfter = APP13Segments(theOutput);
    EXPECT_EQ(theAfter.rest, theBefore.rest);
    ASSERT_EQ(theAfter.payloads.size(), 1u);
    const std::string& thePayload = theAfter.payloads[0];
    // The new IPTC resource must take the old one's place: the first 42 bytes (header and
    // resolution) and the last 44 (path and plug-in) stay as they were.
    EXPECT_EQ(thePayload.substr(0, 14 + kResolution.size()), kHeader + kResolution);
    EXPECT_EQ(thePayload.substr(thePayload.size() - kPath.size() - kPlugin.size()), kPath + kPlugin);
    EXPECT_EQ(thePayload.find("Old"), std::string::npos);
    EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-Photoshop:XResolution", "-Warning"}, theOutput), "300\n");
}

TEST_F(IPTCEmbedding, JoinsEveryPhotoshopSegmentAndWritesThemAsOne) {
    // The caption in the first segment, a path in the second, and an APP13 segment of another kind.
    const std::string kOther = APP13("Adobe_CM\x00\x01");
    const std::string theInput = AfterAPP0(mJPEG, APP13(kHeader + kOldIPTC) + kOther + APP13(kHeader + kPath));
    const std::string theOutput = Text(Embed(theInput));
    ExpectReadBack(theOutput);
    const Segments theAfter = APP13Segments(theOutput);
    ASSERT_EQ(theAfter.payloads.size(), 2u);
    // One header, then directly a resource. The path from the second segment must end this same
    // payload, while the foreign segment keeps its bytes and comes after it.
    EXPECT_EQ(theAfter.payloads[0].substr(0, 18), kHeader + "8BIM");
    EXPECT_EQ(theAfter.payloads[0].substr(theAfter.payloads[0].size() - kPath.size()), kPath);
    EXPECT_EQ(theAfter.payloads[1], kOther.substr(4));
    EXPECT_EQ(theAfter.rest, APP13Segments(theInput).rest);
    EXPECT_EQ(theOutput.find("Old"), std::string::npos);
}

TEST_F(IPTCEmbedding, ResourcesBeyondOneSegmentAreCutOverConsecutiveOnes) {
    // A plug-in resource of 100000 bytes after the IPTC, cut over two segments inside its data.
    std::string theBig("8BIM\x0F\xA0\x00\x00\x00\x01\x86\xA0", 12);
    // A running alphabet rather than one repeated letter, so that bytes lost, doubled or shifted
    // at a cut show up in the comparison.
    for (int i = 0; i < 100000; ++i) theBig += char('a' + i % 26);
    const std::string theResources = kOldIPTC + theBig;
    // The resources are 28 + 12 + 100000 = 100040 bytes, so the pieces have 40000 and 60040, and
    // the second starts in the middle of the plug-in's data.
    const std::string theInput = AfterAPP0(mJPEG, APP13(kHeader + theResources.substr(0, 40000)) +
                                                      APP13(kHeader + theResources.substr(40000)));
    ASSERT_EQ(Run(jpegtest::kExifTool, {"-s3", "-IPTC:Caption-Abstract"}, theInput), "Old\n");
    const std::string theOutput = Text(Embed(theInput));
    ExpectReadBack(theOutput);
    EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-Warning"}, theOutput), "");
    const Segments theAfter = APP13Segments(theOutput);
    ASSERT_EQ(theAfter.payloads.size(), 2u);
    // The first segment must be filled to the limit: 14 bytes of header and 65519 of resources.
    // The remainder goes into the second.
    EXPECT_EQ(theAfter.payloads[0].size(), 65533u);
    std::string theJoined;
    // Each segment repeats the header, so it is taken off before the pieces are joined; left in,
    // it would sit inside the plug-in's data.
    for (const std::string& thePayload : theAfter.payloads) {
        EXPECT_EQ(thePayload.substr(0, 14), kHeader);
        theJoined += thePayload.substr(14);
    }
    EXPECT_EQ(theJoined.substr(theJoined.size() - theBig.size()), theBig);
    EXPECT_EQ(theAfter.rest, APP13Segments(theInput).rest);
}

TEST_F(IPTCEmbedding, LongValuesReadBackWhole) {
    // A plain IPTC length field holds at most 32767, as its top bit marks the extended form, so
    // the first three lengths straddle that change. The value of 70000 is also more than one APP13
    // segment can hold.
    for (const size_t theLength : {32766, 32767, 32768, 40000, 65000, 70000}) {
        SCOPED_TRACE(theLength);
        const std::string theCaption(theLength, 'c');
        const IPTCItemView theItems[] = {
            {2, 120, reinterpret_cast<const uint8_t*>(theCaption.data()), theCaption.size()},
            {2, 25, reinterpret_cast<const uint8_t*>("after"), 5},
        };
        std::vector<uint8_t> theOutput;
        ASSERT_EQ(EmbedIPTC(Bytes(mJPEG), BuildIPTCBlock(theItems), theOutput), EmbedResult::kDone);
        EXPECT_EQ(Run(jpegtest::kExifTool, {"-s3", "-Warning", "-IPTC:Caption-Abstract", "-IPTC:Keywords"}, Text(theOutput)),
                  theCaption + "\nafter\n");
    }
}

TEST(IPTCEmbeddingLimits, RefusesDataThatIsNotJPEG) {
    // Starts with one byte in it, so the emptiness check proves that a refusal clears the output.
    std::vector<uint8_t> theOutput{1};
    EXPECT_EQ(EmbedIPTC(Bytes("GIF89a....."), Bytes("block"), theOutput), EmbedResult::kNotJPEG);
    EXPECT_TRUE(theOutput.empty());
}

TEST(IPTCEmbeddingLimits, OneSegmentHoldsUpTo65533BytesOfPayload) {
    // The payload: the header (14), the resource's head with the name "Caption" (18), the block and a pad
    // byte when the block is odd.
    struct Case {
        size_t block, segments, first;
    };
    // 14 + 18 + 65500 = 65532 fits in one segment. A block of 65501 needs a pad byte and comes to
    // 65534, the same as 65502, one byte too many; both spill over and leave a full first segment
    // of 65533.
    for (const Case& theCase : {Case{65500, 1, 65532}, Case{65501, 2, 65533}, Case{65502, 2, 65533}}) {
        SCOPED_TRACE(theCase.block);
        std::vector<uint8_t> theOutput;
        ASSERT_EQ(EmbedIPTC(Bytes("\xFF\xD8\xFF\xD9"), std::vector<uint8_t>(theCase.block, 'x'), theOutput), EmbedResult::kDone);
        const Segments theSegments = APP13Segments(Text(theOutput));
        EXPECT_EQ(theSegments.rest, "\xFF\xD8\xFF\xD9");
        ASSERT_EQ(theSegments.payloads.size(), theCase.segments);
        EXPECT_EQ(theSegments.payloads[0].size(), theCase.first);
    }
}

}  // namespace
