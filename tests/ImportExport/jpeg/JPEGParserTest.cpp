// The marker walk: completeness, the recorded headers and positions, ICC chunk joining, and damaged data.
#include "ImportExport/jpeg/JPEGParser.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Files/MemSource.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using Bytes = std::string;

// The two length bytes count themselves but not the marker, high byte first: a payload of 14 bytes
// gives 00 10. A length below 2 can't come out of this helper, so the cases that need one spell
// out their bytes.
Bytes Segment(uint8_t inMarker, const Bytes& inPayload) {
    const size_t theLength = inPayload.size() + 2;
    return Bytes{char(0xFF), char(inMarker), char(theLength >> 8), char(theLength & 0xFF)} + inPayload;
}

// High byte first, as JPEG stores its numbers: 640 gives 02 80. Bits above the low 16 are dropped.
Bytes Word(uint32_t inValue) { return Bytes{char(inValue >> 8), char(inValue & 0xFF)}; }

const Bytes kSOI{"\xFF\xD8", 2};
const Bytes kEOI{"\xFF\xD9", 2};
// A frame of 3 components (width 640, height 480) and a scan with stuffed bytes and a restart marker.
const Bytes kFrame = Segment(0xC0, Bytes("\x08", 1) + Word(480) + Word(640) + Bytes("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10));
// The header's length is 12, which is 6 + 2 * 3 components. In the coded data FF 00 is a stuffed
// byte, FF D0 a restart, and FF FF 00 puts a fill byte before a stuffed one, so a walk that took
// any FF for the end of the scan would stop too early.
const Bytes kScan = Segment(0xDA, Bytes("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10)) +
                    Bytes("\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xFF\x00\x78", 11);

// The explicit 12 keeps the tag's closing zero, which a plain literal would lose on its way into a
// string. Sequence and count follow as one byte each.
Bytes ICCChunk(int inSequence, int inCount, const Bytes& inPiece) {
    return Segment(0xE2, Bytes("ICC_PROFILE\0", 12) + char(inSequence) + char(inCount) + inPiece);
}

struct Walk {
    // Stays -1 when the parser throws, so a failure can't pass for one of the returned codes 0 and
    // 1.
    int result = -1;
    bool failed = false;
};

// Catches the parser's own Failure and nothing else; another exception leaves the helper and fails
// the test.
Walk RunParse(JPEGParser& ioParser, bool inWithMetadata = false) {
    Walk theWalk;
    try {
        theWalk.result = inWithMetadata ? ioParser.ParseWithMetadata() : ioParser.Parse();
    } catch (const JPEGParser::Failure&) {
        theWalk.failed = true;
    }
    return theWalk;
}

// The second row holds a segment length of 1, which is damage in a later row, yet it passes
// because its data ends in FF D9. The damaged rows therefore all end in something else, or they
// would not be walked.
TEST(JPEGParserTest, CompleteAndDamagedData) {
    struct Case { const char* what; Bytes data; bool isJPEG, damaged; };
    const Bytes theWhole = kSOI + kFrame + kScan + kEOI;
    const Case kCases[] = {
        {"whole", theWhole, true, false},
        {"ending in EOI is not walked", kSOI + Bytes("\xFF\xC0\x00\x01", 4) + kEOI, true, false},
        {"cut inside a segment", theWhole.substr(0, 10), true, true},
        {"cut inside the scan", theWhole.substr(0, theWhole.size() - 4), true, true},
        {"not JPEG", Bytes("GIF89a", 6), false, false},
        {"segment length below 2", kSOI + Bytes("\xFF\xE5\x00\x01", 4) + Bytes(8, 'x'), true, true},
        {"segment length past the end", kSOI + Bytes("\xFF\xE5\xFF\xFF", 4) + Bytes(8, 'x'), true, true},
        {"only fill bytes", kSOI + Bytes(5000, char(0xFF)), true, true},
    };
    for (const Case& c : kCases) {
        bool theIsJPEG = false, theDamaged = false;
        ParseJPEGData(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), theIsJPEG, theDamaged);
        EXPECT_EQ(c.isJPEG, theIsJPEG) << c.what;
        EXPECT_EQ(c.damaged, theDamaged) << c.what;
    }
}

// Recorded positions count from the start of the data and point into the payload, past the 2 bytes
// of SOI and each segment's 4-byte head. XMP is recorded with its tag, Exif without.
TEST(JPEGParserTest, RecordsFrameHeadersAndPositions) {
    // Unit 2 means dots per centimetre. The two densities differ, so the resolution below shows
    // which of them is used.
    const Bytes theJFIF = Segment(0xE0, Bytes("JFIF\0\x01\x02\x02", 8) + Word(118) + Word(59) + Bytes(2, '\0'));
    const Bytes theExif = Segment(0xE1, Bytes("Exif\0\0MM\0*", 10));
    // The literal has 33 characters; a length of 34 takes in its closing zero as well.
    const Bytes theXMP = Segment(0xE1, Bytes("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
    const Bytes theAPP13 = Segment(0xED, Bytes("Photoshop 3.0\0", 14));
    const Bytes theAdobe = Segment(0xEE, Bytes("Adobe", 5) + Word(100) + Word(0) + Word(0) + char(2));
    const Bytes theData = kSOI + theJFIF + theExif + theXMP + theAPP13 + theAdobe + kFrame + kScan + kEOI;
    MemSource theSource(reinterpret_cast<const uint8_t*>(theData.data()), theData.size());
    JPEGParser theParser(&theSource);
    const Walk theWalk = RunParse(theParser);
    EXPECT_EQ(0, theWalk.result);
    EXPECT_FALSE(theWalk.failed);
    EXPECT_EQ(640, theParser.GetWidth());
    EXPECT_EQ(480, theParser.GetHeight());
    EXPECT_EQ(3, theParser.GetComponents());
    EXPECT_TRUE(theParser.mJFIFSeen);
    EXPECT_EQ(2, theParser.mJFIFMinor);
    // 118 dots per centimetre * 2.54 = 299.72 per inch.
    EXPECT_NEAR(299.72, theParser.GetJFIFResolution(72.0), 1e-9);
    EXPECT_EQ(6u, theParser.mAPP0Position);
    EXPECT_EQ(14u, theParser.mAPP0Length);
    // 2 + 18 + 4 = 24, the first payload byte of the Exif segment. Its 6-byte tag is skipped, so
    // the position is 30 and the length 10 - 6 = 4.
    const uint64_t theExifStart = kSOI.size() + theJFIF.size() + 4;
    EXPECT_EQ(theExifStart + 6, theParser.mExifPosition);
    EXPECT_EQ(4u, theParser.mExifLength);
    // Adding a whole segment to one payload start gives the next payload start, as both heads take
    // 4 bytes: 24 + 14 = 38.
    EXPECT_EQ(theExifStart + theExif.size(), theParser.mXMPPosition);
    EXPECT_EQ(34u, theParser.mXMPLength);
    EXPECT_EQ(14u, theParser.mAPP13Length);
    EXPECT_TRUE(theParser.mAdobeSeen);
    EXPECT_EQ(2, theParser.mAdobeTransform);
}

// Parse walks these streams although they end in EOI, where ParseJPEGData would accept them
// unwalked. Comparing the error text makes sure that each row fails for its own reason and not at
// a later segment.
TEST(JPEGParserTest, MarkerLengthErrors) {
    struct Case { const char* what; Bytes segment; const char* error; };
    // The first row drops the frame's last payload byte: 14 bytes make a length of 16, where three
    // components need 8 + 3 * 3 = 17.
    const Case kCases[] = {
        {"SOF length 16 for 3 components", Segment(0xC0, kFrame.substr(4, 14)), "Bad SOF marker length"},
        {"SOS length not 6 + 2n", Segment(0xDA, Bytes("\x02\x01\x00", 3)), "Bad SOS marker length"},
        {"APP1 length 1", Bytes("\xFF\xE1\x00\x01", 4), "Bad JPEG marker length"},
    };
    for (const Case& c : kCases) {
        const Bytes theData = kSOI + c.segment + kScan + kEOI;
        MemSource theSource(reinterpret_cast<const uint8_t*>(theData.data()), theData.size());
        JPEGParser theParser(&theSource);
        EXPECT_TRUE(RunParse(theParser).failed) << c.what;
        EXPECT_STREQ(c.error, theParser.GetErrorText()) << c.what;
    }
    // The counterpart of the first row: with its full length of 17 the frame passes, even with no
    // scan after it.
    const Bytes theSOF17 = kSOI + kFrame + kEOI;
    MemSource theSource(reinterpret_cast<const uint8_t*>(theSOF17.data()), theSOF17.size());
    JPEGParser theParser(&theSource);
    EXPECT_EQ(0, RunParse(theParser).result);
    // The parser was given a pointer to the source, so its next Parse meets the new data. Data
    // that is not JPEG is answered with 1; a Failure would have left -1.
    theSource.SetData(reinterpret_cast<const uint8_t*>("\x89PNG"), 4);
    EXPECT_EQ(1, RunParse(theParser).result);
    EXPECT_STREQ("JPEG header missing", theParser.GetErrorText());
}

TEST(JPEGParserTest, ICCChunksJoinInSequenceOrder) {
    // Chunks 1, 3, 2; a repeated 3 (which must not replace the first); then broken data, never reached
    // because the walk stops once the profile is joined.
    const Bytes theData = kSOI + ICCChunk(1, 3, "AAA") + ICCChunk(3, 3, "CC") + ICCChunk(3, 3, "XX") +
                          ICCChunk(2, 3, "B") + Bytes("\xFF\xE5\x00\x01", 4);
    MemSource theSource(reinterpret_cast<const uint8_t*>(theData.data()), theData.size());
    JPEGParser theParser(&theSource);
    const Walk theWalk = RunParse(theParser, true);
    EXPECT_FALSE(theWalk.failed);
    // 3 + 1 + 2 bytes. It is an ASSERT because the comparison below reads 6 bytes from the raw
    // pointer.
    ASSERT_EQ(6u, theParser.GetICCProfileSize());
    std::unique_ptr<uint8_t[]> theProfile = theParser.TakeICCProfile();
    // "XX" is as long as "CC", so the size can't tell whether the repeat replaced the first; the
    // bytes can.
    EXPECT_EQ("AAABCC", Bytes(reinterpret_cast<const char*>(theProfile.get()), 6));
    // Taking the profile hands its buffer to the caller and leaves the parser with none.
    EXPECT_EQ(0u, theParser.GetICCProfileSize());
    EXPECT_EQ(1, RunParse(theParser, true).result);  // the metadata pass runs once
}

// Only chunk 1 of 2 is well formed, and it waits for a chunk 2. The two candidates fail on one
// point each: the first says it is 2 of 5, the other has the right numbers under a wrong tag.
TEST(JPEGParserTest, ICCChunksThatDisagreeArePassedOver) {
    // Sequence 0, a sequence beyond the count, a different count, a tag that is not ICC: none is kept,
    // so no profile is joined and nothing leaks.
    const Bytes theData = kSOI + ICCChunk(0, 1, "Z") + ICCChunk(3, 2, "Z") + ICCChunk(1, 2, "A") + ICCChunk(2, 5, "Z") +
                          Segment(0xE2, Bytes("ICC_PROFILX\0\x02\x02Z", 15)) + kFrame + kScan + kEOI;
    MemSource theSource(reinterpret_cast<const uint8_t*>(theData.data()), theData.size());
    JPEGParser theParser(&theSource);
    EXPECT_EQ(0, RunParse(theParser, true).result);
    EXPECT_EQ(0u, theParser.GetICCProfileSize());
    EXPECT_FALSE(theParser.TakeICCProfile());
}

// A file made by ImageMagick and completed by exiftool: what the walk finds in it.
TEST(JPEGParserTest, GeneratedFileInformation) {
    MV_REQUIRE_ORACLES(jpegtest::kConvert);
    MV_REQUIRE_ORACLES(jpegtest::kExifTool);
    mvtest::TempDir theDir;
    jpegtest::WritePNM(theDir / "in.ppm", jpegtest::PhotoPicture(90, 70, 3));
    const std::string theICC = mvtest::ReadFileBytes(MV_BINARY_DIR "/generated/icc/SRGB.icc");
    ASSERT_FALSE(theICC.empty());
    const std::string theJpeg = (theDir / "out.jpg").string();
    jpegtest::RunTool(jpegtest::kConvert, {(theDir / "in.ppm").string(), "-density", "300", "-units", "PixelsPerInch",
                                           theJpeg}, theDir.path());
    jpegtest::RunTool(jpegtest::kExifTool, {"-q", "-overwrite_original", "-Exif:Artist=Someone", "-IPTC:Keywords=key",
                                            "-ICC_Profile<=" MV_BINARY_DIR "/generated/icc/SRGB.icc", theJpeg},
                      theDir.path());
    const std::string theBytes = mvtest::ReadFileBytes(theJpeg);
    MemSource theSource(reinterpret_cast<const uint8_t*>(theBytes.data()), theBytes.size());
    JPEGParser theParser(&theSource);
    // This test calls Parse, so collecting the ICC chunks is asked for here; frame and profile
    // then come from one walk.
    theParser.SetCollectICC(true);
    EXPECT_EQ(0, RunParse(theParser).result);
    EXPECT_EQ(90, theParser.GetWidth());
    EXPECT_EQ(70, theParser.GetHeight());
    EXPECT_EQ(3, theParser.GetComponents());
    // The density is stored per inch here, so the value is exact and needs no centimetre factor.
    EXPECT_EQ(300.0, theParser.GetJFIFResolution(72.0));
    EXPECT_NE(0u, theParser.mExifLength);
    // The && is 0 as soon as one memcmp matches, so either byte order of the Exif data passes.
    EXPECT_EQ(0, memcmp(theBytes.data() + theParser.mExifPosition, "MM", 2) &&
                     memcmp(theBytes.data() + theParser.mExifPosition, "II", 2));
    EXPECT_EQ(0, memcmp(theBytes.data() + theParser.mAPP13Position, "Photoshop 3.0", 13));
    ASSERT_EQ(theICC.size(), theParser.GetICCProfileSize());
    std::unique_ptr<uint8_t[]> theProfile = theParser.TakeICCProfile();
    EXPECT_EQ(theICC, std::string(reinterpret_cast<const char*>(theProfile.get()), theICC.size()));
}

}  // namespace
