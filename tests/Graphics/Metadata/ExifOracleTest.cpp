// The Exif reader against exiftool: JPEG and TIFF files whose Exif data exiftool wrote, in both byte
// orders, with GPS data, rationals, ASCII and undefined values and a thumbnail. Every entry exiftool lists
// is a record, and the numbers of each value text agree with what `exiftool -n` reads.
#include "Graphics/Metadata/ExifReader.h"
#include "ImportExport/jpeg/JPEGParser.h"
#include "Utilities/Files/MemSource.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <cctype>
#include <sstream>

namespace {

namespace fs = std::filesystem;

inline const char kTiffCp[] = "/usr/bin/tiffcp";

// How a record's value text is held against exiftool's number: the numbers in the text; a fraction
// n/d; degrees, minutes and seconds; the raw first 16-bit value (code tables); the raw bytes; the text's
// end (comments with their character-code prefix); an offset, which exiftool gives from the file's start.
enum class Check { kNumbers, kFraction, kDegrees, kRaw16, kRawBytes, kEndsWith, kFileOffset };

// Keys are the tag itself for the image directories, plus 0x10000 for the Exif directory and
// 0x20000 for GPS, so 0x1829A is tag 0x829A of the Exif directory. A key that isn't listed is
// checked as kNumbers. A tag whose text holds words or a layout of its own needs a row here, or
// the counts of numbers will differ.
const std::map<int32_t, Check> kChecks = {
    {0x112, Check::kRaw16},      {0x128, Check::kRaw16},    {0x213, Check::kRaw16},     {0x1829A, Check::kFraction},
    {0x18822, Check::kRaw16},    {0x19101, Check::kRawBytes}, {0x19207, Check::kRaw16}, {0x19208, Check::kRaw16},
    {0x19286, Check::kEndsWith}, {0x1A001, Check::kRaw16},  {0x1A403, Check::kRaw16},   {0x20000, Check::kRawBytes},
    {0x20002, Check::kDegrees},  {0x20004, Check::kDegrees},  {0x201, Check::kFileOffset},
};

// The numbers in a text: runs of digits with an optional fraction and minus sign.
std::vector<double> Numbers(const std::string& inText) {
    std::vector<double> theNumbers;
    for (size_t i = 0; i < inText.size();) {
        // The cast matters: value texts can hold bytes above 0x7F, such as \x96, and isdigit is
        // undefined for a negative char.
        if (!std::isdigit(static_cast<unsigned char>(inText[i]))) {
            ++i;
            continue;
        }
        // A minus sign counts only directly before the digit, so a hyphen between two numbers
        // makes the second one negative: "1-2" gives 1 and -2.
        const size_t theStart = i > 0 && inText[i - 1] == '-' ? i - 1 : i;
        while (i < inText.size() && std::isdigit(static_cast<unsigned char>(inText[i]))) ++i;
        // The point belongs to the number only when a digit follows, so a full stop after a number
        // is left out.
        if (i + 1 < inText.size() && inText[i] == '.' && std::isdigit(static_cast<unsigned char>(inText[i + 1])))
            for (++i; i < inText.size() && std::isdigit(static_cast<unsigned char>(inText[i])); ++i) {}
        theNumbers.push_back(std::stod(inText.substr(theStart, i - theStart)));
    }
    return theNumbers;
}

// The fixed part allows for a value text rounded to three decimals: 0.333 against 0.333333 differs
// by 0.00033. The relative part lets the tolerance grow with large values, so 5000000 may be off
// by about 5.
bool Near(double inOurs, double inTheirs) { return std::fabs(inOurs - inTheirs) <= 0.0005 + 1e-6 * std::fabs(inTheirs); }

// exiftool's listing "[Group] id Name: value" by our keys; a later directory's entry (the thumbnail's)
// replaces an earlier one of the same tag, as in the reader.
std::map<int32_t, std::string> ExifToolEntries(const fs::path& inFile, const fs::path& inFolder) {
    // -a is needed to list a tag that occurs in both image directories, -D gives the decimal ids
    // that std::stoi reads below, and -n gives plain numbers instead of descriptions.
    const std::string theListing =
        jpegtest::RunTool(jpegtest::kExifTool, {"-a", "-G1", "-D", "-n", "-s2", "-EXIF:all", inFile.string()}, inFolder);
    // Both image directories map to 0, so a thumbnail entry gets the same key as the main image's
    // entry and overwrites it. Groups not named here are dropped.
    static const std::map<std::string, int32_t> kGroups = {{"IFD0", 0}, {"IFD1", 0}, {"ExifIFD", 0x10000}, {"GPS", 0x20000}};
    std::map<int32_t, std::string> theEntries;
    std::istringstream theLines(theListing);
    for (std::string theLine; std::getline(theLines, theLine);) {
        std::istringstream theFields(theLine);
        std::string theGroup, theId;
        theFields >> theGroup >> theId;
        const size_t theColon = theLine.find(": ");
        // Lines without a group, a value or a numeric id are skipped; std::stoi would throw on an
        // id that doesn't start with a digit.
        if (theGroup.size() < 2 || theColon == std::string::npos || theId.empty() || !std::isdigit(static_cast<unsigned char>(theId[0])))
            continue;
        const auto theOffset = kGroups.find(theGroup.substr(1, theGroup.size() - 2));
        // The substr call strips the brackets from the group. "[ExifIFD] 33434 ExposureTime:
        // 0.008" gives the key 0x10000 + 33434 = 0x1829A and the value "0.008". The search stopped
        // at the first ": ", so a value that contains one itself stays whole.
        if (theOffset != kGroups.end()) theEntries[theOffset->second + std::stoi(theId)] = theLine.substr(theColon + 2);
    }
    return theEntries;
}

// inBase: where the block starts in the file.
void ExpectAgrees(const ExifReader& inReader, int32_t inKey, const ExifRecord& inRecord, const std::string& inTheirs,
                  uint64_t inBase) {
    // A failed ASSERT below leaves only this function, so the caller still goes on to the other
    // records. The trace tells which record failed.
    SCOPED_TRACE(inRecord.name + " = " + inRecord.value + " / exiftool " + inTheirs);
    const auto theCheck = kChecks.find(inKey);
    const std::vector<double> theTheirs = Numbers(inTheirs);
    switch (theCheck == kChecks.end() ? Check::kNumbers : theCheck->second) {
        case Check::kNumbers: {
            const std::vector<double> theOurs = Numbers(inRecord.value);
            ASSERT_EQ(theOurs.size(), theTheirs.size());
            for (size_t i = 0; i < theOurs.size(); ++i) EXPECT_TRUE(Near(theOurs[i], theTheirs[i])) << i;
            break;
        }
        case Check::kFraction: {
            const std::vector<double> theOurs = Numbers(inRecord.value);
            ASSERT_EQ(theOurs.size(), 2u);
            // The text "1/125 seconds" gives 1 and 125, and their quotient 0.008 is what exiftool
            // lists. The at(0) calls throw when exiftool's value has no number, which fails the
            // test instead of reading past the vector.
            EXPECT_TRUE(Near(theOurs[0] / theOurs[1], theTheirs.at(0)));
            break;
        }
        case Check::kDegrees: {
            const std::vector<double> theOurs = Numbers(inRecord.value);
            ASSERT_EQ(theOurs.size(), 3u);
            // 51 + 30 / 60 + 12.24 / 3600 = 51.5034, the latitude written below.
            EXPECT_TRUE(Near(theOurs[0] + theOurs[1] / 60 + theOurs[2] / 3600, theTheirs.at(0)));
            break;
        }
        // The value text is a phrase for the code, so the code itself is read from the record's
        // data. Get16 takes it in the block's byte order.
        case Check::kRaw16: EXPECT_EQ(double(inReader.Get16(inRecord.data)), theTheirs.at(0)); break;
        case Check::kRawBytes: {
            // exiftool's value must give one number per byte of the record.
            ASSERT_EQ(inRecord.length, theTheirs.size());
            for (size_t i = 0; i < theTheirs.size(); ++i) EXPECT_EQ(double(inRecord.data[i]), theTheirs[i]);
            break;
        }
        case Check::kEndsWith: EXPECT_TRUE(inRecord.value.ends_with(inTheirs)); break;
        // Our offset counts from the start of the Exif block and exiftool's from the start of the
        // file. They differ by inBase, which is 0 for a TIFF file.
        case Check::kFileOffset: EXPECT_EQ(Numbers(inRecord.value).at(0) + double(inBase), theTheirs.at(0)); break;
    }
}

struct Sample {
    // Also the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    bool jpeg;
    bool motorola;
};

class ExifOracle : public testing::TestWithParam<Sample> {};

TEST_P(ExifOracle, RecordsAndNumbersAgreeWithExifTool) {
    MV_REQUIRE_ORACLES(jpegtest::kExifTool, jpegtest::kCJpeg, jpegtest::kConvert, kTiffCp);
    const Sample theSample = GetParam();
    mvtest::TempDir theDir;
    jpegtest::WritePNM(theDir / "photo.ppm", jpegtest::PhotoPicture(64, 48, 3));
    jpegtest::WritePNM(theDir / "thumb.ppm", jpegtest::PhotoPicture(16, 12, 3));
    const fs::path theFile = theDir / (theSample.jpeg ? "photo.jpg" : "photo.tif");
    if (theSample.jpeg) {
        mvtest::WriteFileBytes(theFile, jpegtest::RunTool(jpegtest::kCJpeg, {(theDir / "photo.ppm").string()}, theDir.path()));
        mvtest::WriteFileBytes(theDir / "thumb.jpg", jpegtest::RunTool(jpegtest::kCJpeg, {(theDir / "thumb.ppm").string()}, theDir.path()));
    } else {
        // ImageMagick writes Intel order; tiffcp -B rewrites the file in Motorola order.
        const fs::path theIntel = theDir / "intel.tif";
        jpegtest::RunTool(jpegtest::kConvert, {(theDir / "photo.ppm").string(), "-compress", "none", theIntel.string()}, theDir.path());
        if (theSample.motorola) jpegtest::RunTool(kTiffCp, {"-B", theIntel.string(), theFile.string()}, theDir.path());
        else fs::rename(theIntel, theFile);
    }
    // With -n the values are taken as raw codes, so -Orientation=6 stores 6 and needs no
    // description. The block's byte order is requested here, and for the TIFF samples it matches
    // the order the file was already made in.
    std::vector<std::string> theArguments = {
        "-q", "-overwrite_original", "-n", std::string("-ExifByteOrder=") + (theSample.motorola ? "MM" : "II"),
        "-Make=Canon", "-Model=Test Camera", "-Orientation=6", "-XResolution=300", "-YResolution=300",
        "-ResolutionUnit=2", "-ExposureTime=0.008", "-FNumber=5.6", "-ISO=200", "-ExposureProgram=2",
        "-MeteringMode=5", "-LightSource=12", "-WhiteBalance=1", "-DateTimeOriginal=2024:01:02 03:04:05",
        "-FocalLength=35", "-ExifImageWidth=64", "-ExifImageHeight=48", "-UserComment=a comment",
        "-GPSLatitude=51.5034", "-GPSLatitudeRef=N", "-GPSLongitude=0.1276", "-GPSLongitudeRef=W", "-GPSAltitude=35.5",
    };
    // The JPEG samples alone get a thumbnail, so the thumbnail comparison at the end is limited to
    // them too.
    if (theSample.jpeg) theArguments.push_back("-ThumbnailImage<=" + (theDir / "thumb.jpg").string());
    theArguments.push_back(theFile.string());
    jpegtest::RunTool(jpegtest::kExifTool, theArguments, theDir.path());

    const std::string theBytes = mvtest::ReadFileBytes(theFile);
    const auto* theData = reinterpret_cast<const uint8_t*>(theBytes.data());
    std::vector<uint8_t> theBlock(theData, theData + theBytes.size());  // a TIFF file is its own Exif block
    uint64_t theBase = 0;
    if (theSample.jpeg) {
        MemSource theSource(theData, theBytes.size());
        JPEGParser theParser(&theSource);
        ASSERT_EQ(theParser.Parse(), 0);
        ASSERT_GT(theParser.mExifLength, 0u);
        theBase = theParser.mExifPosition;
        // The parser gives the block's place in the file. The same position is kept in theBase,
        // because exiftool's thumbnail offset can be compared only after adding it.
        theBlock.assign(theData + theParser.mExifPosition, theData + theParser.mExifPosition + theParser.mExifLength);
    }
    std::string theErrors;
    ExifReader theReader(theErrors);
    // Records and the thumbnail point into theBlock, so it must stay alive and unchanged until the
    // last comparison.
    theReader.Parse(theBlock.data(), uint32_t(theBlock.size()));
    ExifRecordMap theRecords;
    theReader.CopyRecords(theRecords);
    EXPECT_EQ(theErrors, "");
    EXPECT_EQ(theReader.IsMotorola(), theSample.motorola);

    const std::map<int32_t, std::string> theTheirs = ExifToolEntries(theFile, theDir.path());
    // Both maps iterate in ascending key order, so the two lists are equal exactly when the same
    // tags were found. A tag that only one side knows fails here, and the loop below then skips it
    // instead of throwing from at().
    std::vector<int32_t> theOurKeys, theTheirKeys;
    for (const auto& [theKey, theRecord] : theRecords) theOurKeys.push_back(theKey);
    for (const auto& [theKey, theValue] : theTheirs) theTheirKeys.push_back(theKey);
    EXPECT_EQ(theOurKeys, theTheirKeys);
    for (const auto& [theKey, theRecord] : theRecords)
        if (theTheirs.count(theKey)) ExpectAgrees(theReader, theKey, theRecord, theTheirs.at(theKey), theBase);
    EXPECT_EQ(theRecords.at(0x10F).value, "Canon");
    // These texts are compared literally because the checks above look only at numbers and would
    // let a wrong word or unit pass.
    EXPECT_EQ(theRecords.at(0x1829A).value, "1/125 seconds");
    EXPECT_EQ(theRecords.at(0x20002).value, "51d 30m 12.24s");
    EXPECT_EQ(theRecords.at(0x19208).value, "Daylight fluorescent (D 5700 \x96 7100K)");

    if (theSample.jpeg) {
        const std::string theThumbnail = jpegtest::RunTool(jpegtest::kExifTool, {"-b", "-ThumbnailImage", theFile.string()}, theDir.path());
        // The size has to be asserted first, since the next line reads that many bytes from the
        // reader's pointer.
        ASSERT_EQ(theReader.GetThumbnailSize(), theThumbnail.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(theReader.GetThumbnail()), theThumbnail.size()), theThumbnail);
    }
}

// The four samples cover both containers in both byte orders.
INSTANTIATE_TEST_SUITE_P(Files, ExifOracle,
                         testing::Values(Sample{"JpegIntel", true, false}, Sample{"JpegMotorola", true, true},
                                         Sample{"TiffIntel", false, false}, Sample{"TiffMotorola", false, true}),
                         [](const testing::TestParamInfo<Sample>& inInfo) { return inInfo.param.what; });

}  // namespace

namespace {

// A Model of 8 bytes "ION230", zero, "F": exiftool reads the ASCII value up to its first zero byte.
TEST(ExifOracleText, AnAsciiValueEndsAtItsFirstZeroAsExifToolReadsIt) {
    MV_REQUIRE_ORACLES(jpegtest::kExifTool, jpegtest::kCJpeg);
    mvtest::TempDir theDir;
    jpegtest::WritePNM(theDir / "photo.ppm", jpegtest::PhotoPicture(16, 16, 3));
    const fs::path theFile = theDir / "photo.jpg";
    mvtest::WriteFileBytes(theFile, jpegtest::RunTool(jpegtest::kCJpeg, {(theDir / "photo.ppm").string()}, theDir.path()));
    jpegtest::RunTool(jpegtest::kExifTool, {"-q", "-overwrite_original", "-Model=ION230XF", theFile.string()}, theDir.path());
    std::string theBytes = mvtest::ReadFileBytes(theFile);
    // The model is written with eight ordinary characters and then patched in the file's bytes.
    // Overwriting index 6, the "X", with a zero keeps the length, so the entry's count and the
    // offsets in the block still hold.
    const size_t theModel = theBytes.find("ION230XF");
    ASSERT_NE(theModel, std::string::npos);
    theBytes[theModel + 6] = '\0';
    mvtest::WriteFileBytes(theFile, theBytes);
    std::string theTheirs = jpegtest::RunTool(jpegtest::kExifTool, {"-s3", "-Model", theFile.string()}, theDir.path());
    while (!theTheirs.empty() && theTheirs.back() == '\n') theTheirs.pop_back();
    // Confirms how exiftool treats the patched value before the reader is compared with it.
    ASSERT_EQ(theTheirs, "ION230");

    const auto* theData = reinterpret_cast<const uint8_t*>(theBytes.data());
    MemSource theSource(theData, theBytes.size());
    JPEGParser theParser(&theSource);
    ASSERT_EQ(theParser.Parse(), 0);
    std::string theErrors;
    ExifReader theReader(theErrors);
    // theBytes already holds the patched model, so the reader and exiftool see the same data.
    theReader.Parse(theData + theParser.mExifPosition, uint32_t(theParser.mExifLength));
    ExifRecordMap theRecords;
    theReader.CopyRecords(theRecords);
    EXPECT_EQ(theRecords.at(0x110).value, theTheirs);
}

}  // namespace
