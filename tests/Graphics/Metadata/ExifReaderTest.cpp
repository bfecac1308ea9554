// The Exif reader over hand-made blocks: directory walking in both byte orders, the checks on offsets
// and links, the value texts of the tag tables, and damaged blocks.
#include "Graphics/Metadata/ExifReader.h"
#include "Graphics/Metadata/ExifTags.h"
#include "Utilities/Settings/Settings.h"
#include "tests/Graphics/Metadata/ExifBlocks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace exiftest;

// What one parse yields. The records and the thumbnail point into the block that was passed to
// Read, not into the Reading, so the block must outlive it.
struct Reading {
    ExifRecordMap records;
    std::string errors;
    const uint8_t* thumbnail = nullptr;
    uint32_t thumbnailSize = 0;
};

// The reader writes its messages into theReading.errors during Parse, and records are copied out
// only afterwards. The reader itself is gone when this returns.
Reading Read(const std::vector<uint8_t>& inBlock) {
    Reading theReading;
    ExifReader theReader(theReading.errors);
    theReader.Parse(inBlock.data(), uint32_t(inBlock.size()));
    theReader.CopyRecords(theReading.records);
    theReading.thumbnail = theReader.GetThumbnail();
    theReading.thumbnailSize = theReader.GetThumbnailSize();
    return theReading;
}

std::string Value(const Reading& inReading, int32_t inKey) {
    const auto theFound = inReading.records.find(inKey);
    return theFound == inReading.records.end() ? "<none>" : theFound->second.value;
}

TEST(ExifReader, ReadsTwoKnownTagsOfALittleEndianBlock) {
    const std::vector<uint8_t> theBlock = BlockWriter(false).Build({.image = {Ascii(0x10F, "Canon"), Ascii(0x110, "EOS")}});
    // The header is "II" for Intel order, 42 in two bytes and the offset 8 of the first directory,
    // which follows at once.
    ASSERT_EQ(std::vector<uint8_t>(theBlock.begin(), theBlock.begin() + 8), (std::vector<uint8_t>{0x49, 0x49, 0x2A, 0, 8, 0, 0, 0}));
    const Reading theReading = Read(theBlock);
    ASSERT_EQ(theReading.records.size(), 2u);
    EXPECT_EQ(theReading.records.at(0x10F).name, "Make");
    EXPECT_EQ(theReading.records.at(0x10F).value, "Canon");
    // The length counts the terminating zero that Ascii appends, while the value text leaves it
    // out.
    EXPECT_EQ(theReading.records.at(0x10F).length, 6u);
    EXPECT_EQ(theReading.records.at(0x110).name, "Model");
    EXPECT_EQ(theReading.errors, "");
}

TEST(ExifReader, WalksExifGPSAndThumbnailDirectoriesInBothByteOrders) {
    for (const bool theMotorola : {false, true}) {
        SCOPED_TRACE(theMotorola ? "MM" : "II");
        const std::string theThumbnail = "\xFF\xD8thumbnail\xFF\xD9";
        // The thumbnail offset 0x201 isn't known until the whole block is laid out, so it starts
        // as 0 here. Filling it in later doesn't move anything, because a single Long fits inside
        // its entry.
        Directories theDirectories{
            .image = {Short(0x100, {640}), Rational(0x11A, {300, 1})},
            .exif = {Rational(0x829A, {1, 125}), Long(0xA002, {2048})},
            .gps = {Bytes(0x0, 1, std::string("\x02\x02\x00\x00", 4)), Rational(0x2, {51, 1, 30, 1, 1234, 100})},
            .thumbnail = {Short(0x100, {160}), Long(0x201, {0}), Long(0x202, {uint32_t(theThumbnail.size())})},
            .trailer = theThumbnail,
        };
        // The thumbnail offset is where the trailer lands: the block's size without it.
        const size_t theThumbAt = BlockWriter(theMotorola).Build(theDirectories).size() - theThumbnail.size();
        // Index 1 is the 0x201 field of the thumbnail list above; the two must be kept in step.
        theDirectories.thumbnail[1] = Long(0x201, {uint32_t(theThumbAt)});
        const std::vector<uint8_t> theBlock = BlockWriter(theMotorola).Build(theDirectories);
        const Reading theReading = Read(theBlock);
        EXPECT_EQ(theReading.errors, "");
        EXPECT_EQ(Value(theReading, 0x100), "160 pixels");  // the thumbnail directory's width replaces the first
        // There is no unit tag 0x128 in this block, and the text then falls back to inches.
        EXPECT_EQ(Value(theReading, 0x11A), "300 pixels per inch");
        EXPECT_EQ(Value(theReading, 0x1829A), "1/125 seconds");
        EXPECT_EQ(Value(theReading, 0x1A002), "2048 pixels");
        EXPECT_EQ(Value(theReading, 0x20000), "2.2.0.0");
        // The rationals are 51/1, 30/1 and 1234/100, so the seconds are 12.34.
        EXPECT_EQ(Value(theReading, 0x20002), "51d 30m 12.34s");
        EXPECT_EQ(theReading.records.count(0x8769), 0u);  // links are not records
        // memcmp below reads as many bytes as the expected thumbnail has, so the size is asserted
        // first.
        ASSERT_EQ(theReading.thumbnailSize, theThumbnail.size());
        EXPECT_EQ(std::memcmp(theReading.thumbnail, theThumbnail.data(), theThumbnail.size()), 0);
        // Records come in ascending key order: image, then Exif, then GPS.
        std::vector<int32_t> theKeys;
        for (const auto& [theKey, theRecord] : theReading.records) theKeys.push_back(theKey);
        EXPECT_TRUE(std::is_sorted(theKeys.begin(), theKeys.end()));
        EXPECT_EQ(theKeys.back(), 0x20002);
    }
}

TEST(ExifReader, GenericValueTexts) {
    // One field for each plain format, with tags whose texts need no formatter of their own.
    // Format 10 is a signed rational, so 0xFFFFFFFF over 3 reads as -1/3 and gives "-0.333".
    // Format 8 is a signed 16-bit number, so 0xFFFF gives "-1". Format 1 prints as two hex digits
    // per byte. The explicit length 5 keeps the zero and "CD" in the string, which would otherwise
    // end at "AB".
    const Reading theReading = Read(BlockWriter(true).Build({.image = {
        Short(0x102, {1, 2, 3}),
        Rational(0x13E, {1, 3}),
        Bytes(0x10E, 2, std::string("AB\0CD", 5)),
        Rational(0x13F, {static_cast<uint32_t>(-1), 3}, 10),
        Bytes(0x156, 1, "\x01\xAB"),
        Field{0x12D, 8, 2, {0xFFFF, 7}, {}},
    }}));
    EXPECT_EQ(Value(theReading, 0x102), "1,2,3");
    EXPECT_EQ(Value(theReading, 0x13E), "0.333");
    EXPECT_EQ(Value(theReading, 0x10E), "AB") << "an ASCII value ends at its first zero byte";
    EXPECT_EQ(Value(theReading, 0x13F), "-0.333");
    EXPECT_EQ(Value(theReading, 0x156), "01,ab");
    EXPECT_EQ(Value(theReading, 0x12D), "-1,7");
}

TEST(ExifReader, FormattersOfTheTagTables) {
    // Each case fills the directories it needs and leaves the others empty; the builder then omits
    // an empty Exif or GPS directory and its link. The key includes the directory's offset,
    // 0x10000 or 0x20000.
    struct Case {
        const char* what;
        std::vector<Field> image, exif, gps;
        int32_t key;
        std::string text;
    };
    // Some expected texts follow from arithmetic. Flash 0x59 has bit 0 set for fired, bits 3 and 4
    // for auto mode and bit 6 for red-eye reduction. Shutter speed is a power of two: 2 to the
    // 6.643856 is just below 100 and is cut to 99, not rounded. In undefined values a run of zeros
    // becomes a single "?", so the three zeros after "ASCII" give "ASCII?hi". Seconds of
    // 123456789/10000000 keep all their decimals.
    const Case kCases[] = {
        {"flash 0x59", {}, {Short(0x9209, {0x59})}, {}, 0x19209, "fired, auto mode, red-eye reduction mode"},
        {"flash 0x02", {}, {Short(0x9209, {0x02})}, {}, 0x19209, "reserved"},
        {"resolution without unit", {Rational(0x11A, {72, 1})}, {}, {}, 0x11A, "72 pixels per inch"},
        {"resolution in cm", {Rational(0x11A, {72, 1}), Short(0x128, {3})}, {}, {}, 0x11A, "72 pixels"},
        {"shutter speed", {}, {Rational(0x9201, {6643856, 1000000}, 10)}, {}, 0x19201, "1/99 seconds"},
        {"exposure time", {}, {Rational(0x829A, {1, 125})}, {}, 0x1829A, "1/125 seconds"},
        {"white balance 5", {}, {Short(0xA403, {5})}, {}, 0x1A403, "reserved white balance"},
        {"components", {}, {Bytes(0x9101, 7, std::string("\1\2\3\0", 4))}, {}, 0x19101, "YCbCr "},
        {"light source 12", {}, {Short(0x9208, {12})}, {}, 0x19208, "Daylight fluorescent (D 5700 \x96 7100K)"},
        {"contrast other", {}, {Short(0xA408, {9})}, {}, 0x1A408, "Reserved"},
        {"focal length", {}, {Rational(0x920A, {35, 1})}, {}, 0x1920A, "35.00 mm"},
        {"35mm focal length 0", {}, {Short(0xA405, {0})}, {}, 0x1A405, "unknown"},
        {"subject area", {}, {Short(0x9214, {10, 20, 30})}, {}, 0x19214, "Center 10 20, radius 30"},
        {"focal plane", {}, {Rational(0xA20E, {1000, 1}), Short(0xA210, {3})}, {}, 0x1A20E, "1000.000 pixels per inch"},
        {"digital zoom", {}, {Rational(0xA404, {3, 2})}, {}, 0x1A404, "3/2"},
        {"file source", {}, {Bytes(0xA300, 7, "\3")}, {}, 0x1A300, "DSC"},
        {"orientation", {Short(0x112, {1})}, {}, {}, 0x112, "Normal"},
        {"user comment", {}, {Bytes(0x9286, 7, std::string("ASCII\0\0\0hi", 10))}, {}, 0x19286, "ASCII?hi"},
        {"undefined keeps what follows a zero", {}, {Bytes(0x9000, 7, std::string("02\0F", 4))}, {}, 0x19000, "02?F"},
        {"gps distance", {}, {}, {Bytes(0x19, 2, std::string("K\0", 2))}, 0x20019, "Kilometers"},
        {"gps altitude", {}, {}, {Rational(0x6, {355, 10})}, 0x20006, "35.50"},
        {"gps reference", {}, {}, {Bytes(0x1, 2, std::string("N\0", 2))}, 0x20001, "N "},
        {"gps with seconds to the millionth", {}, {}, {Rational(0x4, {5, 1, 7, 1, 123456789, 10000000})}, 0x20004,
         "5d  7m 12.3456789s"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        // Both byte orders must give the same text, which catches a formatter that reads its data
        // without regard to the order.
        for (const bool theMotorola : {false, true}) {
            const Reading theReading = Read(BlockWriter(theMotorola).Build({.image = theCase.image, .exif = theCase.exif, .gps = theCase.gps}));
            EXPECT_EQ(Value(theReading, theCase.key), theCase.text);
        }
    }
}

TEST(ExifReader, ACoordinateOfTheWrongFormatIsReported) {
    // Coordinates are expected as three rationals, and here they are 16-bit numbers of format 3.
    const Reading theReading = Read(BlockWriter(false).Build({.gps = {Short(0x2, {51, 30, 12})}}));
    EXPECT_EQ(theReading.errors, "Inappropriate format (3) for GPS coordinates!");
    EXPECT_EQ(Value(theReading, 0x20002), "");
}

TEST(ExifReader, SuspiciousFirstOffsetIsReportedAndTheDirectoryStillRead) {
    std::vector<uint8_t> theBlock = BlockWriter(false).Build({.image = {Short(0x112, {6})}});
    // Twelve zeros after the 8-byte header move the directory from 8 to 20, and the next line
    // changes the low byte of its offset to match. This works only because the one Short value is
    // stored inside its entry; a value kept outside would have an offset to correct as well.
    theBlock.insert(theBlock.begin() + 8, 12, 0);
    theBlock[4] = 20;
    const Reading theReading = Read(theBlock);
    EXPECT_EQ(theReading.errors, "Suspicious offset of first IFD value");
    EXPECT_EQ(theReading.records.at(0x112).name, "Orientation");
}

TEST(ExifReader, ADirectoryLinkedToItselfStopsAtTheNestingLimit) {
    std::vector<uint8_t> theBlock = BlockWriter(false).Build({.image = {Short(0x112, {1})}});
    // Header 8, entry count 2 and one entry of 12 bytes put the next-directory offset at index 22.
    // Its other three bytes are already 0, so setting the low byte gives the offset 8.
    theBlock[8 + 2 + 12] = 8;  // the next-directory offset points back at the directory
    const Reading theReading = Read(theBlock);
    EXPECT_EQ(theReading.errors, "Maximum directory nesting exceeded (corrupt exif header)");
    // The same tag is read again on each pass and replaces its own record, so one remains.
    EXPECT_EQ(theReading.records.size(), 1u);
}

TEST(ExifReader, TagsMissingFromTheTableFollowTheExifAllTagsSetting) {
    mvtest::TempDir theDir;
    // Declared after theDir, so the variable is restored before the folder it points into is
    // removed.
    mvtest::ScopedEnv theRegistry("MORVELLAN_REGISTRY", (theDir / "registry").string());
    const std::vector<uint8_t> theBlock =
        BlockWriter(false).Build({.image = {Short(0xC000, {5})}, .exif = {Short(0xC001, {6})}, .gps = {Short(0x40, {7})}});
    Reading theReading = Read(theBlock);
    // With the setting not yet written, unknown tags are listed under a name made from the
    // directory and four lower-case hex digits.
    EXPECT_EQ(theReading.records.at(0xC000).name, "Tag c000");
    EXPECT_EQ(theReading.records.at(0xC000).value, "5");
    EXPECT_EQ(theReading.records.at(0x1C001).name, "Exif tag c001");
    EXPECT_EQ(theReading.records.at(0x20040).name, "GPS tag 0040");
    ASSERT_EQ(WritePrefLong("ExifAllTags", 0), 0);
    theReading = Read(theBlock);
    // None of the three tags is in a table, so nothing is left once the setting is 0.
    EXPECT_TRUE(theReading.records.empty());
}

TEST(ExifReader, MakerNotes) {
    // A Canon note is a directory of its own; its entries are named by their tags whatever the setting.
    BlockWriter theWriter(false);
    // The note is an entry count of 1 and one 12-byte entry: tag 6, format 3, count 1 and value
    // 42. Writing the value with Put32 suits little-endian only, where the 16-bit number is in the
    // first two bytes of the field.
    std::vector<uint8_t> theNote;
    theWriter.Put16(theNote, 1);
    theWriter.Put16(theNote, 0x0006);
    theWriter.Put16(theNote, 3);
    theWriter.Put32(theNote, 1);
    theWriter.Put32(theNote, 42);
    Reading theReading = Read(theWriter.Build({.image = {Ascii(0x10F, "CANON")}, .exif = {Bytes(0x927C, 7, {theNote.begin(), theNote.end()})}}));
    EXPECT_EQ(Value(theReading, 0x1927C), "See Canon maker tags");
    // Canon entries get the key 0x100000 plus their tag, which keeps them apart from the image,
    // Exif and GPS keys.
    ASSERT_EQ(theReading.records.count(0x100006), 1u);
    EXPECT_EQ(theReading.records.at(0x100006).name, "Canon maker tag 0006");
    EXPECT_EQ(theReading.records.at(0x100006).value, "42");

    // An Olympus note: "OLYMP", a zero, two bytes, the count and the entries.
    std::string theOlympus("OLYMP\0\1\0", 8);
    std::vector<uint8_t> theEntries;
    theWriter.Put16(theEntries, 2);
    // Tag 0x202 comes first although it is the larger one, so the entries of a note needn't be
    // sorted. Its value 7 has no text in the table and gives "Unknown"; 2 for tag 0x201 gives
    // "High Quality".
    for (const auto& [theTag, theValue] : {std::pair{0x202u, 7u}, std::pair{0x201u, 2u}}) {
        theWriter.Put16(theEntries, theTag);
        theWriter.Put16(theEntries, 3);
        theWriter.Put32(theEntries, 1);
        theWriter.Put32(theEntries, theValue);
    }
    theOlympus.append(theEntries.begin(), theEntries.end());
    theReading = Read(theWriter.Build({.image = {Ascii(0x10F, "OLYMPUS OPTICAL")}, .exif = {Bytes(0x927C, 7, theOlympus)}}));
    EXPECT_EQ(Value(theReading, 0x1927C), "See Olympus maker tags");
    // Olympus entries have keys from 0x80000 upwards and take their names from a table.
    EXPECT_EQ(theReading.records.at(0x80202).name, "OlympusMacroLookup");
    EXPECT_EQ(Value(theReading, 0x80202), "Unknown");
    EXPECT_EQ(Value(theReading, 0x80201), "High Quality");

    // Any other maker: a dump of the first 11 bytes.
    theReading = Read(theWriter.Build({.image = {Ascii(0x10F, "Nikon")}, .exif = {Bytes(0x927C, 7, "Nikon\x01\x02\x03\x04\x05\x06\x07")}}));
    // The note has 12 bytes, "Nikon" and seven control codes. Eleven are shown, each in hex with
    // its character or a point, and the dots and the full length tell that one was cut off.
    EXPECT_EQ(Value(theReading, 0x1927C),
              "4e (N) 69 (i) 6b (k) 6f (o) 6e (n) 01 (.) 02 (.) 03 (.) 04 (.) 05 (.) 06 (.)... (12 bytes)");
}

TEST(ExifReader, DamagedBlocksGiveTheirSentences) {
    BlockWriter theWriter(false);
    // Layout of the good block: header at 0, entry count at 8, entries at 10 and 22,
    // next-directory offset at 34 and the six bytes of "Maker" with its zero at 38, 44 bytes in
    // all. The damage below is done by index, so changing these fields means recalculating the
    // indices.
    std::vector<uint8_t> theGood = theWriter.Build({.image = {Ascii(0x10F, "Maker"), Short(0x112, {1})}});
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        std::string errors;
    };
    std::vector<Case> theCases;
    theCases.push_back({"not a TIFF header", {'X', 'X', 42, 0, 8, 0, 0, 0}, "Invalid Exif alignment marker."});
    theCases.push_back({"no 42", {'I', 'I', 43, 0, 8, 0, 0, 0}, "Invalid Exif start (1)"});
    theCases.push_back({"too short", {'M', 'M'}, "Invalid Exif start (1)"});
    std::vector<uint8_t> theBlock = theGood;
    theBlock[8 + 2 + 2] = 13;  // the first entry's format
    theCases.push_back({"illegal format", theBlock, "Illegal number format 13 for tag 010f"});
    theBlock = theGood;
    // The value offset becomes 0xF0 = 240, far past the 44 bytes of the block.
    theBlock[8 + 2 + 8] = 0xF0;  // the first entry's value offset
    theCases.push_back({"value pointer", theBlock, "Illegal value pointer for tag 010f"});
    theBlock = theGood;
    // This is the highest byte of the little-endian offset, which becomes 0x7F000000.
    theBlock[8 + 2 + 24 + 3] = 0x7F;  // the next-directory offset
    theCases.push_back({"next directory", theBlock, "Illegal subdirectory link"});
    theBlock = theGood;
    // 255 entries of 12 bytes would need 3060 bytes.
    theBlock[8] = 0xFF;  // the entry count
    theCases.push_back({"entry count", theBlock, "Illegally sized directory"});
    std::vector<uint8_t> theLinks = theWriter.Build({.image = {Short(0x112, {1})}, .exif = {Short(0xA001, {1})}, .gps = {Short(0x1, {1})}});
    // The builder appends the Exif and GPS links after the image's own entry, so they are the
    // second and third rows. Changing the third byte of each offset moves it more than 8 million
    // bytes out.
    theLinks[8 + 2 + 12 + 8 + 2] = 0x7F;  // the Exif link's offset
    theLinks[8 + 2 + 24 + 8 + 2] = 0x7F;  // the GPS link's offset
    // The two sentences run together because messages are appended without a separator. A bad Exif
    // link doesn't stop the reader from looking at the GPS link.
    theCases.push_back({"links", theLinks, "Illegal exif or interop offset directory linkIllegal GPS directory link"});
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.what);
        // The whole text is compared, so a second message caused by the same damage would fail the
        // case too.
        EXPECT_EQ(Read(theCase.block).errors, theCase.errors);
    }
}

TEST(ExifReader, EveryTruncationOfABlockReadsOnlyWhatIsThere) {
    const std::string theThumbnail(40, '\xAB');
    // The block mixes values stored inside and outside their entries, all the linked directories,
    // a maker note and thumbnail tags, so that cuts fall in as many kinds of data as possible.
    const std::vector<uint8_t> theBlock = BlockWriter(true).Build({
        .image = {Ascii(0x10F, "Canon"), Rational(0x11A, {72, 1}), Long(0x201, {0}), Long(0x202, {40})},
        .exif = {Rational(0x829A, {1, 60}), Bytes(0x927C, 7, std::string(30, '\1')), Short(0x9214, {1, 2, 3, 4})},
        .gps = {Rational(0x2, {1, 1, 2, 1, 3, 1}), Bytes(0x1B, 7, "ASCII\0\0\0method")},
        .trailer = theThumbnail,
    });
    // Starts with an empty block and ends with the complete one. Messages aren't compared, as they
    // depend on where the cut falls; only the bounds of what was returned matter.
    for (size_t theLength = 0; theLength <= theBlock.size(); ++theLength) {
        // A copy of exactly that length, so that the sanitizer sees any read past it.
        const std::vector<uint8_t> theCut(theBlock.begin(), theBlock.begin() + theLength);
        const Reading theReading = Read(theCut);
        // Ending exactly at the end of the block is allowed, hence LE and not LT.
        for (const auto& [theKey, theRecord] : theReading.records)
            ASSERT_LE(theRecord.data + theRecord.length, theCut.data() + theCut.size()) << theKey;
        // A null thumbnail means that none was found in what is left.
        if (theReading.thumbnail) {
            ASSERT_LE(theReading.thumbnail + theReading.thumbnailSize, theCut.data() + theCut.size());
        }
    }
}

// The sizes are pinned, so adding or removing a table row means changing the number here.
TEST(ExifTags, TablesHaveTheirRowsInOrder) {
    EXPECT_EQ(ImageTagTable().size(), 37u);
    EXPECT_EQ(ExifTagTable().size(), 64u);
    EXPECT_EQ(GPSTagTable().size(), 31u);
    EXPECT_EQ(OlympusTagTable().size(), 40u);
    // FindExifTag takes the full key with 0x10000 added, not the bare tag.
    EXPECT_STREQ(FindExifTag(0x1A403)->name, "Whitebalance");
    EXPECT_STREQ(FindExifTag(0x1A302)->name, "CFA_Pattern");
    EXPECT_STREQ(FindExifTag(0x183BB)->name, "IPTC/NAA");
    // The Exif link 0x8769 has no row in the image table, which fits its never becoming a record.
    EXPECT_EQ(FindImageTag(0x8769), nullptr);
}

}  // namespace
