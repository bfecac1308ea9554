// Joining a JPEG-compressed TIFF strip with the file's JPEG tables: marker flags, the byte layout of the
// joined stream, the buffer it borrows, refusals, and a real TIFF made by tiffcp decoded with djpeg.
#include "ImportExport/jpeg/JpegStripJoiner.h"

#include "Utilities/Files/MemSource.h"
#include "Utilities/Errors/ErrorList.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Taking ints lets values above 0x7F stand in the braces without a narrowing error, and zero bytes
// are kept, where a plain literal would end at the first one.
std::string Hex(std::initializer_list<int> inBytes) {
    std::string theBytes;
    for (int b : inBytes) theBytes += char(b);
    return theBytes;
}

// Hands on a pointer into the string, so callers pass strings that outlive the source.
MemSource Source(const std::string& inBytes) {
    return MemSource(reinterpret_cast<const uint8_t*>(inBytes.data()), inBytes.size());
}

std::string Contents(ByteSource& inSource) {
    return std::string(reinterpret_cast<const char*>(inSource.GetData()), inSource.GetSize());
}

// Tables FF D8 FF DB .. FF C4 .. FF D9 and a strip FF D8 FF C0 .. FF DA .. FF D9.
const std::string kTables = Hex({0xFF, 0xD8, 0xFF, 0xDB, 0x01, 0x02, 0xFF, 0xC4, 0x03, 0xFF, 0xD9});
// The bytes after each marker are placeholders and no valid segment lengths. That is enough here,
// because the joiner looks for markers without walking segments. Both strings are 11 bytes long.
const std::string kStrip = Hex({0xFF, 0xD8, 0xFF, 0xC0, 0x11, 0xFF, 0xDA, 0x22, 0x33, 0xFF, 0xD9});

// Flags are collected from FF pairs, each pair consuming two bytes. In FF FF D8 the second FF is
// taken as the first one's partner, so D8 is left alone and sets nothing. In the case with FF E0,
// a length of 4 would cover everything up to the end, yet the FF D9 inside it still counts.
TEST(JpegStripJoinerTest, MarkerFlagsComeFromAPlainByteScan) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t flags;
    } const kCases[] = {
        {"tables", kTables, kJpegSOI | kJpegDQT | kJpegDHT | kJpegEOI},
        {"strip", kStrip, kJpegSOI | kJpegSOF0 | kJpegSOS | kJpegEOI},
        {"extended frame", Hex({0xFF, 0xC1}), kJpegSOF1},
        {"the byte after a marker starts afresh", Hex({0xFF, 0xFF, 0xD8}), 0},
        {"marker lengths are not skipped", Hex({0xFF, 0xE0, 0x00, 0x04, 0xFF, 0xD9}), kJpegEOI},
        {"a lone FF at the end", Hex({0x00, 0xFF}), 0},
        {"nothing", "", 0},
    };
    for (const Case& c : kCases) {
        MemSource theSource = Source(c.bytes);
        EXPECT_EQ(c.flags, ScanJpegMarkers(theSource)) << c.what;
        // The scan leaves the source at its end, so whoever reads the data next has to rewind it.
        EXPECT_EQ(c.bytes.size(), theSource.Tell()) << c.what;
    }
}

// An image may start and end only once, so the tables give up their final FF D9 and the strip its
// leading FF D8: 9 + 9 = 18 bytes. With no buffer lent to the joiner, the result gets memory of
// its own.
TEST(JpegStripJoinerTest, TablesLoseTheirEndAndTheStripItsStart) {
    JpegStripJoiner theJoiner(nullptr, 0);
    MemSource theStrip = Source(kStrip), theTables = Source(kTables);
    ByteSource* theOut = nullptr;
    std::unique_ptr<ByteSource> theJoined;
    ASSERT_TRUE(theJoiner.Join(nullptr, theStrip, theTables, theOut, theJoined));
    // theOut is a plain pointer to the source that theJoined owns, so it is good for no longer
    // than theJoined lives.
    ASSERT_EQ(theJoined.get(), theOut);
    EXPECT_EQ(kTables.substr(0, kTables.size() - 2) + kStrip.substr(2), Contents(*theOut));
    // The joined source is ready to be read from the start.
    EXPECT_EQ(0u, theOut->Tell());
}

TEST(JpegStripJoinerTest, TheOwnersBufferIsBorrowedWhenItFits) {
    // Two bytes go from each part: 11 + 11 - 4 = 18. The capacities tried are 17, 18 and 28, so
    // the exact fit is covered from both sides.
    const size_t theJoinedSize = kTables.size() + kStrip.size() - 4;
    for (size_t theCapacity : {theJoinedSize - 1, theJoinedSize, theJoinedSize + 10}) {
        // Declared before the joiner and the joined source, so the buffer is destroyed after both
        // of them.
        std::vector<uint8_t> theBuffer(theCapacity);
        JpegStripJoiner theJoiner(theBuffer.data(), theBuffer.size());
        MemSource theStrip = Source(kStrip), theTables = Source(kTables);
        ByteSource* theOut = nullptr;
        std::unique_ptr<ByteSource> theJoined;
        ASSERT_TRUE(theJoiner.Join(nullptr, theStrip, theTables, theOut, theJoined));
        // Equal addresses show that the joined bytes were written into the lent buffer. At 17
        // bytes the joiner must still succeed, but with memory elsewhere.
        EXPECT_EQ(theCapacity >= theJoinedSize, theOut->GetData() == theBuffer.data()) << theCapacity;
        EXPECT_EQ(theJoinedSize, theOut->GetSize());
    }
}

TEST(JpegStripJoinerTest, WithoutTablesTheStripStandsAlone) {
    JpegStripJoiner theJoiner(nullptr, 0);
    // theTables is left without data, which stands for a file that has no shared tables.
    MemSource theStrip = Source(kStrip), theTables;
    // Moves off the start, so that the check for position 0 proves a rewind and not just an
    // untouched source.
    theStrip.Seek(5);
    ByteSource* theOut = nullptr;
    std::unique_ptr<ByteSource> theJoined;
    ASSERT_TRUE(theJoiner.Join(nullptr, theStrip, theTables, theOut, theJoined));
    // The strip itself is handed back, not a copy, so here theOut depends on theStrip's lifetime
    // and theJoined stays null.
    EXPECT_EQ(&theStrip, theOut);
    EXPECT_EQ(nullptr, theJoined);
    EXPECT_EQ(0u, theStrip.Tell()) << "rewound";
}

// Each case leaves out one requirement and keeps the others: start of scan or end of image in the
// strip, any table or the end of image in the tables.
TEST(JpegStripJoinerTest, IncompleteStreamsAreRefused) {
    struct Case {
        const char* what;
        std::string strip, tables;
    } const kCases[] = {
        {"a strip without start of scan", Hex({0xFF, 0xD8, 0xFF, 0xC0, 0x11, 0xFF, 0xD9}), kTables},
        {"a strip without end of image", kStrip.substr(0, kStrip.size() - 2), kTables},
        {"tables without quantisation or Huffman tables", kStrip, Hex({0xFF, 0xD8, 0x00, 0xFF, 0xD9})},
        {"tables without end of image", kStrip, kTables.substr(0, kTables.size() - 2)},
    };
    for (const Case& c : kCases) {
        JpegStripJoiner theJoiner(nullptr, 0);
        MemSource theStrip = Source(c.strip), theTables = Source(c.tables);
        ByteSource* theOut = nullptr;
        std::unique_ptr<ByteSource> theJoined;
        ErrorList theErrors;
        EXPECT_FALSE(theJoiner.Join(&theErrors, theStrip, theTables, theOut, theJoined)) << c.what;
        // A refusal still sets theOut, to the strip as it came, so the return value is what tells
        // a caller that nothing was joined.
        EXPECT_EQ(&theStrip, theOut) << c.what;
        EXPECT_EQ(nullptr, theJoined) << c.what;
        // A refusal is reported by the return value alone, even when an error list is supplied.
        EXPECT_FALSE(theErrors.HasErrors()) << c.what;
    }
}

// Reads a little-endian classic TIFF's first image: its strips and its JPEG tables.
struct TiffStrips {
    std::vector<std::string> strips;
    // Stays empty when the directory has no entry with tag 347.
    std::string tables;
};

// Starts at the highest byte and shifts down to the lowest: the bytes 10 01 give 0x0110, or 272.
// The at() call throws on an offset past the end, so a malformed file fails the test instead of
// reading stray memory.
uint32_t Get(const std::string& inBytes, size_t inAt, int inSize) {
    uint32_t theValue = 0;
    for (int i = inSize - 1; i >= 0; --i) theValue = theValue << 8 | uint8_t(inBytes.at(inAt + i));
    return theValue;
}

// A file too short for a header, or one with another signature, gives an empty result, which the
// caller's strip count check then catches.
TiffStrips ReadTiffStrips(const std::string& inFile) {
    TiffStrips theResult;
    if (inFile.size() < 8 || inFile.compare(0, 4, "II*\0", 4) != 0) return theResult;
    const uint32_t theIFD = Get(inFile, 4, 4);
    const uint32_t theCount = Get(inFile, theIFD, 2);
    std::vector<uint32_t> theOffsets, theSizes;
    for (uint32_t i = 0; i < theCount; ++i) {
        // The directory opens with a 2-byte count, followed by entries of 12 bytes each: tag,
        // type, number of values, and the values or their offset.
        const size_t theEntry = theIFD + 2 + 12 * i;
        const uint32_t theTag = Get(inFile, theEntry, 2), theType = Get(inFile, theEntry + 2, 2);
        const uint32_t theValues = Get(inFile, theEntry + 4, 4);
        // Type 3 is a 16-bit and type 4 a 32-bit number. The rest count as single bytes, which
        // suits the table data.
        const int theSize = theType == 3 ? 2 : theType == 4 ? 4 : 1;
        // Values that fit in 4 bytes stand in the entry itself; otherwise the entry holds their
        // offset. Two 16-bit sizes stay inside, two 32-bit offsets do not.
        const size_t theData = theValues * theSize <= 4 ? theEntry + 8 : Get(inFile, theEntry + 8, 4);
        // 273 lists the strip offsets and 279 their byte counts. They may come as 16-bit or 32-bit
        // numbers, so both are read through theSize.
        std::vector<uint32_t>* theList = theTag == 273 ? &theOffsets : theTag == 279 ? &theSizes : nullptr;
        if (theList)
            for (uint32_t v = 0; v < theValues; ++v) theList->push_back(Get(inFile, theData + v * theSize, theSize));
        if (theTag == 347) theResult.tables = inFile.substr(theData, theValues);
    }
    // Pairs offsets with sizes by index and stops at the shorter list.
    for (size_t i = 0; i < theOffsets.size() && i < theSizes.size(); ++i)
        theResult.strips.push_back(inFile.substr(theOffsets[i], theSizes[i]));
    return theResult;
}

TEST(JpegStripJoinerTest, JoinedStripsOfARealTiffDecodeLikeLibtiff) {
    constexpr char kTiffcp[] = "/usr/bin/tiffcp", kDjpeg[] = "/usr/bin/djpeg";
    MV_REQUIRE_ORACLES(mvtest::kConvert, kTiffcp, kDjpeg);
    mvtest::TempDir theDir;
    // A 40 x 32 picture of gradients, 16 rows per strip, JPEG-compressed with shared tables.
    std::string thePPM = "P6\n40 32\n255\n";
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 40; ++x) thePPM += {char(x * 6), char(y * 8), char((x * y) % 256)};
    mvtest::WriteFileBytes(theDir / "in.ppm", thePPM);
    const std::string d = theDir.path().string() + "/";
    const auto theRun = [&theDir](const char* inProgram, const std::vector<std::string>& inArguments) {
        return mvtest::RunProgram(inProgram, inArguments, theDir.path()).exitCode;
    };
    // Written without compression, so tiffcp alone does the JPEG step.
    ASSERT_EQ(0, theRun(mvtest::kConvert, {d + "in.ppm", "-compress", "none", d + "plain.tif"}));
    // "jpeg:r" keeps the samples as RGB instead of converting them to YCbCr, and 16 rows per strip
    // split the 32 rows into two strips.
    ASSERT_EQ(0, theRun(kTiffcp, {"-c", "jpeg:r", "-r", "16", d + "plain.tif", d + "jpeg.tif"}));
    // The whole TIFF decoded by the library is the reference for both strips.
    ASSERT_EQ(0, theRun(mvtest::kConvert, {d + "jpeg.tif", "-depth", "8", "rgb:" + d + "decoded.rgb"}));
    const std::string theDecoded = mvtest::ReadFileBytes(theDir / "decoded.rgb");
    ASSERT_EQ(40u * 32u * 3u, theDecoded.size());

    const TiffStrips theTiff = ReadTiffStrips(mvtest::ReadFileBytes(theDir / "jpeg.tif"));
    ASSERT_EQ(2u, theTiff.strips.size());
    ASSERT_FALSE(theTiff.tables.empty());
    for (size_t theStrip = 0; theStrip < 2; ++theStrip) {
        MemSource theStripSource = Source(theTiff.strips[theStrip]), theTables = Source(theTiff.tables);
        JpegStripJoiner theJoiner(nullptr, 0);
        ByteSource* theOut = nullptr;
        std::unique_ptr<ByteSource> theJoined;
        ASSERT_TRUE(theJoiner.Join(nullptr, theStripSource, theTables, theOut, theJoined));
        mvtest::WriteFileBytes(theDir / "strip.jpg", Contents(*theOut));
        ASSERT_EQ(0, theRun(kDjpeg, {"-pnm", "-outfile", d + "strip.ppm", d + "strip.jpg"}));
        const std::string theStripPPM = mvtest::ReadFileBytes(theDir / "strip.ppm");
        const std::string kHeader = "P6\n40 16\n255\n";
        ASSERT_EQ(kHeader, theStripPPM.substr(0, kHeader.size()));
        // The comparison is byte for byte, not within a tolerance. Each strip holds 40 * 16 * 3 =
        // 1920 bytes, so the second begins at byte 1920 of the reference.
        EXPECT_EQ(theDecoded.substr(theStrip * 40 * 16 * 3, 40 * 16 * 3), theStripPPM.substr(kHeader.size()))
            << "strip " << theStrip;
    }
}

}  // namespace
