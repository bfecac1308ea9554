// DCTDecode against djpeg on JPEG files cjpeg and ImageMagick make here, DCTEncode by its markers,
// tables and round trips, and hostile data: corrupt, truncated and oversized images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/DCTFilter.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// Each test names the programs it runs in MV_REQUIRE_ORACLES before it starts any of them. cjpeg
// and djpeg belong to libjpeg, which fixes how samples are rounded, so the tests can ask for equal
// bytes instead of merely close ones.
constexpr char kCjpeg[] = "/usr/bin/cjpeg";
constexpr char kDjpeg[] = "/usr/bin/djpeg";

// A test picture with smooth ramps and hard edges, as a PPM (or PGM) file and as its samples.
std::string samples(int inWidth, int inHeight, int inComponents) {
    std::string theSamples;
    for (int y = 0; y < inHeight; ++y) {
        for (int x = 0; x < inWidth; ++x) {
            for (int c = 0; c < inComponents; ++c) {
                // Cells of 9 by 7 pixels alternate between 0 and 30. Neither size divides 8, so
                // the edges fall at changing places inside the 8 by 8 blocks and produce high
                // frequencies there.
                const int theEdge = ((x / 9 + y / 7) & 1) ? 30 : 0;
                // The sum stays within a byte for up to four components: 89 + 59 + 60 + 30 + 8 =
                // 246 at most. Larger terms would wrap and add jumps of 255, which would spoil the
                // error bound in MarkersAndRoundTrips.
                theSamples += static_cast<char>(x * 90 / inWidth + y * 60 / inHeight + c * 20 + theEdge + (x * y) % 9);
            }
        }
    }
    return theSamples;
}

std::string pnmFile(int inWidth, int inHeight, int inComponents) {
    // P5 holds one sample per pixel and P6 three, so only 1 and 3 are valid component counts here.
    // Four-component samples go straight from samples() to the encoder.
    return (inComponents == 1 ? "P5\n" : "P6\n") + std::to_string(inWidth) + " " + std::to_string(inHeight) + "\n255\n" +
           samples(inWidth, inHeight, inComponents);
}

// The samples of a binary PNM file (header of three numbers after the magic).
std::string pnmSamples(const std::string& inFile) {
    // Starts after the two magic characters. Each pass skips white space and then one number: for
    // "P6\n61 43\n255\n" the position ends at 12, on the newline after 255.
    size_t thePos = 2;
    for (int theField = 0; theField < 3; ++theField) {
        while (thePos < inFile.size() && std::isspace(static_cast<unsigned char>(inFile[thePos]))) ++thePos;
        while (thePos < inFile.size() && !std::isspace(static_cast<unsigned char>(inFile[thePos]))) ++thePos;
    }
    // Exactly one white space byte separates the header from the samples. Skipping more would eat
    // samples that happen to equal a space or newline. An empty or cut-off file gives an empty
    // string.
    return thePos < inFile.size() ? inFile.substr(thePos + 1) : std::string();
}

// Runs the two programs in one temporary folder that lives as long as the Tool, so a test must
// keep the object while it uses files below dir.
struct Tool {
    mvtest::TempDir dir;
    std::string cjpeg(const std::vector<std::string>& inArguments, const std::string& inInput) {
        const auto theRun = mvtest::RunProgram(kCjpeg, inArguments, dir.path(), inInput);
        // A failure is recorded but does not stop the test, because a helper that returns a value
        // cannot use the ASSERT macros. The caller then goes on with whatever was written.
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        return theRun.out;
    }
    // djpeg's samples of the data (a truncated file too: djpeg then warns and fills the rest).
    std::string djpeg(const std::string& inJPEG) {
        // The exit code goes unchecked, since djpeg uses it for mere warnings too. An outright
        // failure comes back as an empty string, so a comparison needs one side that is known not
        // to be empty.
        const auto theRun = mvtest::RunProgram(kDjpeg, {"-pnm"}, dir.path(), inJPEG);
        return pnmSamples(theRun.out);
    }
};

struct Decoded {
    std::string bytes;
    // Set from hasError() once reading has ended. A truncated picture that the codec could fill up
    // counts as no error.
    bool error = false;
    std::string after;  // what the source still held
};

// Reads of inChunk bytes, within a row or across rows.
Decoded decode(PSContext& ioContext, const std::string& inData, const PSObject& inParams = PSObject(), size_t inChunk = 1000) {
    // The source refers to bytes of inData and the filter refers to the source, so they are
    // declared in this order and the filter is destroyed first. Exceptions from the reads pass
    // through to the caller, which HugePictures relies on.
    StringDataSource theSource(ioContext, reinterpret_cast<const uint8_t*>(inData.data()), inData.size(), StreamMode::Read, ExtLink::No);
    DCTFilter theFilter(theSource, inParams, StreamMode::Read, ExtLink::No);
    Decoded theResult;
    std::vector<uint8_t> theBuffer(inChunk);
    // A count of 0 ends the loop for the end of the data and for an error alike, so only
    // hasError() afterwards tells the two apart.
    for (size_t theCount; (theCount = theFilter.readBytes(theBuffer.data(), theBuffer.size())) > 0;)
        theResult.bytes.append(reinterpret_cast<const char*>(theBuffer.data()), theCount);
    theResult.error = theFilter.hasError();
    // Drains the source itself, after the filter is done. What comes out here is exactly what the
    // filter did not consume, so a decoder that reads ahead and keeps the bytes shows up as a
    // shortened tail.
    for (int theByte; (theByte = theSource.getChar()) >= 0;) theResult.after.push_back(static_cast<char>(theByte));
    return theResult;
}

// For callers without a context of their own. The result holds plain strings, so it stays valid
// after the context is gone.
Decoded decode(const std::string& inData, const PSObject& inParams = PSObject()) {
    PSContext theContext;
    return decode(theContext, inData, inParams);
}

// djpeg writes CMYK data as RGB: each colourant times black.
std::string cmykAsRGB(const std::string& inCMYK) {
    std::string theRGB;
    // The condition needs a whole group of four, so a trailing partial pixel is dropped and never
    // read past the end.
    for (size_t i = 0; i + 3 < inCMYK.size(); i += 4) {
        const double theK = static_cast<uint8_t>(inCMYK[i + 3]);
        // Adding 0.5 before the cut to int rounds to nearest. With a colourant of 200 and black of
        // 128, 200 * 128 / 255 is 100.39, which gives 100. The tests compare the result byte for
        // byte with djpeg, so plain truncation would fail them.
        for (int c = 0; c < 3; ++c) theRGB += static_cast<char>(static_cast<int>(static_cast<uint8_t>(inCMYK[i + c]) * theK / 255.0 + 0.5));
    }
    return theRGB;
}

// The segment of a marker (from its 0xFF), or empty; the search stops at the start of scan.
std::string segment(const std::string& inJPEG, uint8_t inMarker, int inSkip = 0) {
    // Position 2 is just past the start of image marker, which has no length field and cannot be
    // stepped over like the segments after it.
    size_t thePos = 2;
    while (thePos + 4 <= inJPEG.size() && static_cast<uint8_t>(inJPEG[thePos]) == 0xFF) {
        const auto theMarker = static_cast<uint8_t>(inJPEG[thePos + 1]);
        // The length is big-endian and counts its own two bytes but not the marker, hence the + 2
        // wherever a whole segment is taken or passed.
        const size_t theLength = static_cast<uint8_t>(inJPEG[thePos + 2]) << 8 | static_cast<uint8_t>(inJPEG[thePos + 3]);
        // inSkip counts down only on segments of the wanted marker, because && evaluates it last.
        // With inSkip 1 the first match is passed over and the second is returned.
        if (theMarker == inMarker && inSkip-- == 0) return inJPEG.substr(thePos, theLength + 2);
        // Entropy-coded data follow the start of scan and carry no length, so the walk cannot go
        // on. Tables that a progressive file puts between later scans are therefore not found.
        if (theMarker == 0xDA) break;
        thePos += theLength + 2;
    }
    return {};
}

// Drops a marker segment (the first of its kind).
std::string without(const std::string& inJPEG, uint8_t inMarker) {
    const std::string theSegment = segment(inJPEG, inMarker);
    std::string theResult = inJPEG;
    // A missing marker leaves the data as they were. Callers that depend on the removal compare
    // the sizes.
    if (!theSegment.empty()) theResult.erase(theResult.find(theSegment), theSegment.size());
    return theResult;
}

TEST(DCTDecode, AgreesWithDjpeg) {
    MV_REQUIRE_ORACLES(kCjpeg, kDjpeg);
    Tool theTool;
    // 61 by 43 is a multiple of neither 8 nor 16, so the last MCU of each row and the last MCU row
    // are only partly picture. The decoder has to cut the padding off.
    const std::string theRGB = pnmFile(61, 43, 3);
    const std::string theGray = pnmFile(61, 43, 1);
    const std::string theBaseline = theTool.cjpeg({}, theRGB);
    const std::string theProgressive = theTool.cjpeg({"-progressive"}, theRGB);
    // A row takes 401 * 3 = 1203 bytes. Reads of 1000 therefore stop within a row, while reads of
    // 100000 span 83 rows and part of another.
    const std::string theLarge = theTool.cjpeg({}, pnmFile(401, 230, 3));
    struct Case {
        const char* name;
        std::string jpeg;
        std::string oracleInput;  // what djpeg reads, when not the same bytes
        bool truncated;
    };
    // The text case contains a 0xFF that starts no image, so the search for the data must not stop
    // at the first 0xFF. djpeg does not skip leading text and gets the bare file instead. Cutting
    // 10 bytes off the progressive file removes the two-byte end marker and the last 8 bytes
    // before it.
    const Case kCases[] = {
        {"baseline RGB, 2x2 chroma", theBaseline, "", false},
        {"grayscale", theTool.cjpeg({}, theGray), "", false},
        {"progressive", theProgressive, "", false},
        {"restart marker every MCU row", theTool.cjpeg({"-restart", "1"}, theRGB), "", false},
        {"restart marker every MCU", theTool.cjpeg({"-restart", "1b", "-sample", "1x1"}, theRGB), "", false},
        {"no chroma subsampling, optimised tables", theTool.cjpeg({"-sample", "1x1", "-optimize"}, theRGB), "", false},
        {"stored RGB (Adobe marker, no transform)", theTool.cjpeg({"-rgb"}, theRGB), "", false},
        {"text before the data", "%!PS header\n\xFF\x01 still not\n" + theBaseline, theBaseline, false},
        {"large enough for reads of whole rows", theLarge, "", false},
        {"truncated baseline", theBaseline.substr(0, theBaseline.size() * 3 / 5), "", true},
        {"truncated large", theLarge.substr(0, theLarge.size() / 3), "", true},
        {"truncated progressive, inside its last scan", theProgressive.substr(0, theProgressive.size() - 10), "", true},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        // An empty oracleInput means that djpeg reads the very bytes our filter gets.
        const std::string theExpected = theTool.djpeg(theCase.oracleInput.empty() ? theCase.jpeg : theCase.oracleInput);
        // Without this a djpeg that failed would compare equal to a filter that produced nothing.
        ASSERT_FALSE(theExpected.empty());
        // Bytes after the data are left to the source (a truncated stream has none, or they would be data).
        for (const size_t theChunk : {size_t{1000}, size_t{100000}}) {
            SCOPED_TRACE(theChunk);
            PSContext theContext;
            // TAIL is added only where an end of image marker precedes it. After a truncated scan
            // the four letters would be decoded as entropy-coded data, and djpeg's output, made
            // without them, would no longer match.
            const Decoded theOurs = decode(theContext, theCase.truncated ? theCase.jpeg : theCase.jpeg + "TAIL", PSObject(), theChunk);
            // A truncated picture is expected to decode without an error, at full size and with
            // the same filling as djpeg's.
            EXPECT_FALSE(theOurs.error);
            // The strings are compared inside EXPECT_TRUE so that a mismatch prints two sizes and
            // not thousands of binary samples.
            EXPECT_TRUE(theOurs.bytes == theExpected) << theOurs.bytes.size() << " bytes, expected " << theExpected.size();
            EXPECT_EQ(theOurs.after, theCase.truncated ? "" : "TAIL");
        }
    }
}

TEST(DCTDecode, ColourTransformWithoutAdobeMarker) {
    MV_REQUIRE_ORACLES(kCjpeg, kDjpeg);
    Tool theTool;
    // Stored RGB: with the Adobe marker removed, ClrTransform 0 says the data are RGB; the default
    // (1 for three components) takes them for YCbCr.
    const std::string theStored = theTool.cjpeg({"-rgb"}, pnmFile(40, 24, 3));
    // 0xEE is the Adobe marker. Once it is gone, nothing in the file states the transform, and the
    // parameter or its default has to decide.
    const std::string theBare = without(theStored, 0xEE);
    // Proves that cjpeg did write the marker. Otherwise both decodes below would still be steered
    // by the file.
    ASSERT_LT(theBare.size(), theStored.size());
    // The oracle reads the file with its marker intact, which makes djpeg treat the samples as
    // RGB.
    const std::string theExpected = theTool.djpeg(theStored);
    PSContext theContext;
    PSObject theParams;
    ASSERT_EQ(PSObject::newDict(theContext, 4, theParams), PSError::noerror);
    theParams.dictPutByName(theContext, "ClrTransform", PSObject::makeInt(0));
    EXPECT_TRUE(decode(theContext, theBare, theParams).bytes == theExpected);
    const Decoded theDefault = decode(theContext, theBare);
    // The same size but other bytes shows that the default decoded the picture fully and only read
    // the colours differently. An early failure would also make the bytes differ, so the size is
    // checked too.
    EXPECT_EQ(theDefault.bytes.size(), theExpected.size());
    EXPECT_FALSE(theDefault.bytes == theExpected);
}

TEST(DCTDecode, CMYKWithAdobeMarker) {
    MV_REQUIRE_ORACLES(mvtest::kConvert, kDjpeg);
    Tool theTool;
    // cjpeg offers no CMYK input from PNM files, so ImageMagick makes the picture, and it works
    // from named files in the folder.
    mvtest::WriteFileBytes(theTool.dir / "in.ppm", pnmFile(33, 21, 3));
    const auto theRun = mvtest::RunProgram(mvtest::kConvert, {(theTool.dir / "in.ppm").string(), "-colorspace", "CMYK", (theTool.dir / "out.jpg").string()},
                                           theTool.dir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    const std::string theJPEG = mvtest::ReadFileBytes(theTool.dir / "out.jpg");
    // The case is about data that carry the Adobe marker. A converter that left it out would make
    // the test check something else without notice.
    ASSERT_FALSE(segment(theJPEG, 0xEE).empty());
    const Decoded theOurs = decode(theJPEG);
    // Four bytes per pixel, 2772 in all: the filter hands out CMYK as stored and leaves the
    // conversion to RGB to cmykAsRGB, for the comparison only.
    ASSERT_EQ(theOurs.bytes.size(), 33u * 21u * 4u);
    EXPECT_TRUE(cmykAsRGB(theOurs.bytes) == theTool.djpeg(theJPEG));
}

// The filter operator's DCT filters against Ghostscript's (whose decoder is the same codec with the
// same settings) on pictures cjpeg makes.
TEST(DCTDecode, FilterOperatorAgreesWithGhostscript) {
    MV_REQUIRE_ORACLES(kCjpeg, pstest::kGhostscript);
    Tool theTool;
    const std::string theFolder = theTool.dir.path().string();
    // The pictures are tiny, 64 samples for gray and 384 for RGB, so a readstring into 1000 bytes
    // runs to the end of the data and its result also shows the end-of-file flag.
    mvtest::WriteFileBytes(theTool.dir / "gray.jpg", theTool.cjpeg({}, pnmFile(8, 8, 1)));
    mvtest::WriteFileBytes(theTool.dir / "rgb.jpg", theTool.cjpeg({}, pnmFile(16, 8, 3)));
    mvtest::WriteFileBytes(theTool.dir / "prog.jpg", theTool.cjpeg({"-progressive"}, pnmFile(16, 8, 3)));
    mvtest::WriteFileBytes(theTool.dir / "text.jpg", "% not yet\n" + theTool.cjpeg({}, pnmFile(8, 8, 1)) + "after");
    // The reason given for the two cases with an expected text of their own. That text lists the
    // operands still on the stack, bottom first: S:0, is the one-byte string holding a zero, D:4
    // the dictionary with its four entries and N:DCTEncode the filter's name.
    static constexpr char kLeavesOperands[] = "a failing filter operator leaves every operand, its name too";
    // @ stands for the fixture folder.
    const pstest::DiffCase kCases[] = {
        {"gray", "(@/gray.jpg) (r) file /DCTDecode filter 1000 string readstring", nullptr, nullptr},
        {"rgb_by_bytes", "(@/rgb.jpg) (r) file /DCTDecode filter [ exch { dup read not { exit } if exch } loop pop ] length", nullptr,
         nullptr},
        {"rgb", "(@/rgb.jpg) (r) file /DCTDecode filter 1000 string readstring", nullptr, nullptr},
        {"progressive", "(@/prog.jpg) (r) file /DCTDecode filter 1000 string readstring", nullptr, nullptr},
        {"text_before_and_after", "(@/text.jpg) (r) file dup /DCTDecode filter 1000 string readstring pop pop 10 string readstring",
         nullptr, nullptr},
        {"read_after_close", "(@/rgb.jpg) (r) file /DCTDecode filter dup 10 string readstring pop pop dup closefile dup read exch status",
         nullptr, nullptr},
        {"string_source", "(@/gray.jpg) (r) file 10000 string readstring pop /DCTDecode filter 1000 string readstring", nullptr, nullptr},
        {"encode_round_trip",
         "/s 1000 string def s << /Columns 4 /Rows 2 /Colors 1 >> /DCTEncode filter dup (ABCDEFGH) writestring closefile "
         "s /DCTDecode filter 8 string readstring exch length",
         nullptr, nullptr},
        {"encode_bad_sampling", "1 string << /Columns 8 /Rows 8 /Colors 3 /HSamples [5 1 1] >> /DCTEncode filter",
         "S:0, D:4 N:DCTEncode ERR:rangecheck ", kLeavesOperands},
        {"encode_bad_huffman", "1 string << /Columns 8 /Rows 8 /Colors 1 /HuffTables [ [1 2] [3 4] ] >> /DCTEncode filter",
         "S:0, D:4 N:DCTEncode ERR:rangecheck ", kLeavesOperands},
    };
    // All cases go into one program, so each interpreter is started only once and leftovers of one
    // case could reach the next.
    std::string theProgram = pstest::kDumpPrologue;
    for (const pstest::DiffCase& theCase : kCases) {
        std::string theText = theCase.program;
        // Each pass searches from the start again, so the folder's path must not contain @ itself
        // or the loop would never end.
        for (size_t theAt; (theAt = theText.find('@')) != std::string::npos;) theText.replace(theAt, 1, theFolder);
        theProgram += pstest::snippetLines(theCase.name, theText);
    }
    // Each interpreter is told in its own way that the fixture folder may be read: ours through
    // the QUENNPS variable, Ghostscript through an option whose trailing slash makes it cover the
    // files inside the folder.
    const pstest::BothRuns theRuns = pstest::runBothWith(theProgram, theTool.dir.path(), {"QUENNPS=" + theFolder},
                                                         {"--permit-file-read=" + theFolder + "/"});
    pstest::expectCasesAgree(kCases, theRuns.ours.out, theRuns.gs.out);
}

// --- encoding -------------------------------------------------------------------------------------

struct EncodeParams {
    // The default picture is 48 by 32 with three colours. With 2x2 chroma an MCU covers 16 by 16
    // pixels, so it splits into 3 by 2 whole MCUs with no padding; the odd-size case overrides
    // this.
    int colors = 3;
    int columns = 48;
    int rows = 32;
    int clrTransform = -1;  // -1: absent
    double qfactor = -1;    // negative: absent
    // An empty list leaves the key out of the dictionary, so the filter's own sampling applies.
    std::vector<int> hSamples = {};
    std::vector<int> vSamples = {};
};

PSObject intArray(PSContext& ioContext, const std::vector<int>& inValues) {
    std::vector<PSObject> theObjects;
    for (const int theValue : inValues) theObjects.push_back(PSObject::makeInt(theValue));
    PSObject theArray;
    PSObject::newArrayFrom(ioContext, theObjects.data(), static_cast<int32_t>(theObjects.size()), theArray);
    return theArray;
}

// Optional values are written only when set, because an absent key and a key with a default value
// take different paths in the filter. The capacity of 12 leaves room for the seven keys here and
// for the table arrays that the tests add.
PSObject encodeDict(PSContext& ioContext, const EncodeParams& inParams) {
    PSObject theDict;
    PSObject::newDict(ioContext, 12, theDict);
    theDict.dictPutByName(ioContext, "Colors", PSObject::makeInt(inParams.colors));
    theDict.dictPutByName(ioContext, "Columns", PSObject::makeInt(inParams.columns));
    theDict.dictPutByName(ioContext, "Rows", PSObject::makeInt(inParams.rows));
    if (inParams.clrTransform >= 0) theDict.dictPutByName(ioContext, "ClrTransform", PSObject::makeInt(inParams.clrTransform));
    if (inParams.qfactor >= 0) theDict.dictPutByName(ioContext, "QFactor", PSObject::makeReal(inParams.qfactor));
    if (!inParams.hSamples.empty()) theDict.dictPutByName(ioContext, "HSamples", intArray(ioContext, inParams.hSamples));
    if (!inParams.vSamples.empty()) theDict.dictPutByName(ioContext, "VSamples", intArray(ioContext, inParams.vSamples));
    return theDict;
}

// The JPEG data of the samples written to a DCTEncode filter with the parameters; the filter is closed.
std::string encode(PSContext& ioContext, const PSObject& inParams, const std::string& inSamples, bool* outError = nullptr) {
    // The target must outlive the filter, which writes to it up to and including close.
    TextSink theTarget(ioContext, "jpeg");
    CPSStream* theFilter = nullptr;
    FilterArgs theArgs(theTarget);
    theArgs.params = inParams;
    theArgs.link = ExtLink::No;
    EXPECT_EQ(makeDCTEncode(theArgs, theFilter), PSError::noerror);
    // The failure is already recorded at this point. outError stays untouched, which is why
    // callers set it to true beforehand.
    if (!theFilter) return {};
    // Odd pieces, so that rows are assembled across writes.
    for (size_t i = 0; i < inSamples.size(); i += 1000) theFilter->write(inSamples.data() + i, std::min<size_t>(1000, inSamples.size() - i));
    // The end of the JPEG data is written on close, so the text may not be taken before it.
    theFilter->close();
    // The cast relies on makeDCTEncode having made a DCTFilter. An empty message means success,
    // and it has to be read before the filter is deleted.
    if (outError) *outError = *static_cast<DCTFilter*>(theFilter)->codecMessage() != 0;
    delete theFilter;
    return theTarget.text();
}

TEST(DCTEncode, MarkersAndRoundTrips) {
    MV_REQUIRE_ORACLES(kDjpeg);
    Tool theTool;
    struct Case {
        const char* name;
        EncodeParams params;
        int transformByte;  // the Adobe marker's last byte
        int lumaSampling;   // the first component's sampling byte in the frame header
    };
    // A sampling byte holds the horizontal factor in its high four bits and the vertical one in
    // the low four: HSamples 2 with VSamples 1 gives 0x21. Transform 0 means stored as given, 1
    // YCbCr and 2 YCCK. Where a transform applies, luma defaults to 0x22 and so chroma is halved
    // both ways; without one, every case expects 0x11. 37 by 19 leaves partial MCUs on both sides.
    const Case kCases[] = {
        {"gray", {.colors = 1}, 0, 0x11},
        {"RGB, the codec's YCbCr", {.colors = 3}, 1, 0x22},
        {"RGB, ClrTransform 1 is YCbCr", {.colors = 3, .clrTransform = 1}, 1, 0x22},
        {"RGB stored as RGB", {.colors = 3, .clrTransform = 0}, 0, 0x11},
        {"CMYK stored as CMYK", {.colors = 4}, 0, 0x11},
        {"CMYK, ClrTransform 1 is YCCK", {.colors = 4, .clrTransform = 1}, 2, 0x22},
        {"sampling from HSamples and VSamples", {.colors = 3, .hSamples = {1, 1, 1}, .vSamples = {1, 1, 1}}, 1, 0x11},
        {"sampling 2x1", {.colors = 3, .hSamples = {2, 1, 1}, .vSamples = {1, 1, 1}}, 1, 0x21},
        {"odd size", {.colors = 3, .columns = 37, .rows = 19}, 1, 0x22},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        PSContext theContext;
        const EncodeParams& theParams = theCase.params;
        const std::string theSamples = samples(theParams.columns, theParams.rows, theParams.colors);
        // Starts as true so that an encode that returns early cannot pass for a success.
        bool theError = true;
        const std::string theJPEG = encode(theContext, encodeDict(theContext, theParams), theSamples, &theError);
        EXPECT_FALSE(theError);
        // The Adobe marker right after the start of image, and no JFIF marker.
        ASSERT_GT(theJPEG.size(), 20u);
        // The length of 15 is given because the bytes include zeros, which would end a C string.
        // The literal is split before Adobe because the A would otherwise be read as another digit
        // of the escape \x0E.
        EXPECT_EQ(theJPEG.substr(0, 15), std::string("\xFF\xD8\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00", 15));
        // The marker starts at 2 and spans 2 + 14 bytes, so its last byte, the transform, is at
        // 17.
        EXPECT_EQ(static_cast<uint8_t>(theJPEG[17]), theCase.transformByte);
        EXPECT_TRUE(segment(theJPEG, 0xE0).empty());
        // A second Adobe marker would mean that the codec wrote one besides the filter's.
        EXPECT_TRUE(segment(theJPEG, 0xEE, 1).empty());
        const std::string theFrame = segment(theJPEG, 0xC0);
        // Ten bytes come before the components: marker 2, length 2, precision 1, height 2, width 2
        // and count 1. Each component adds 3, so RGB gives 19. The first component's id is at 10
        // and its sampling byte at 11.
        ASSERT_EQ(theFrame.size(), 10u + 3u * theParams.colors);
        EXPECT_EQ(static_cast<uint8_t>(theFrame[11]), theCase.lumaSampling);
        // Our decoder and djpeg agree on the data, which are close to what was written.
        const Decoded theDecoded = decode(theContext, theJPEG);
        // Must stop the test when it fails, since the loop below indexes both strings up to the
        // size of theSamples.
        ASSERT_EQ(theDecoded.bytes.size(), theSamples.size());
        const std::string theOracle = theTool.djpeg(theJPEG);
        EXPECT_TRUE((theParams.colors == 4 ? cmykAsRGB(theDecoded.bytes) : theDecoded.bytes) == theOracle);
        double theError2 = 0;
        for (size_t i = 0; i < theSamples.size(); ++i) {
            const double theDifference = static_cast<uint8_t>(theSamples[i]) - static_cast<uint8_t>(theDecoded.bytes[i]);
            theError2 += theDifference * theDifference;
        }
        // The root mean square difference over all samples. JPEG is lossy and halved chroma blurs
        // the hard edges, so equality cannot be asked; swapped colours or a wrong transform would
        // miss by far more than 12 of 255.
        EXPECT_LT(std::sqrt(theError2 / theSamples.size()), 12.0);
    }
}

TEST(DCTEncode, QuantisationTables) {
    MV_REQUIRE_ORACLES(kCjpeg);
    Tool theTool;
    PSContext theContext;
    const std::string theSamples = samples(32, 16, 3);
    // QFactor 0.5 without tables is quality 50: the tables cjpeg writes at that quality.
    const std::string theQuality50 = encode(theContext, encodeDict(theContext, {.columns = 32, .rows = 16, .qfactor = 0.5}), theSamples);
    const std::string theCjpeg = theTool.cjpeg({"-quality", "50"}, pnmFile(32, 16, 3));
    // Two missing segments would compare equal, so the reference is checked first.
    ASSERT_FALSE(segment(theCjpeg, 0xDB).empty());
    EXPECT_EQ(segment(theQuality50, 0xDB), segment(theCjpeg, 0xDB));
    EXPECT_EQ(segment(theQuality50, 0xDB, 1), segment(theCjpeg, 0xDB, 1));

    // Given tables (in zigzag order, as written) times QFactor, clamped to 1..255; the same object is
    // one table.
    std::vector<int> theLuma(64), theChroma(64);
    // Doubled by the QFactor, luma runs from 4 to 130 and is never clamped. Chroma would run from
    // 600 down to 96: the first 44 entries end at 255, and entry 44 is the first below it, (300 -
    // 176) * 2 = 248.
    for (int i = 0; i < 64; ++i) {
        theLuma[i] = 2 + i;
        theChroma[i] = 300 - i * 4;
    }
    PSObject theParams = encodeDict(theContext, {.columns = 32, .rows = 16, .qfactor = 2.0});
    const PSObject theChromaTable = intArray(theContext, theChroma);
    // One table for each component. The second and third entries are the same object, which the
    // filter has to recognise to write a single table for both.
    const PSObject theTables[3] = {intArray(theContext, theLuma), theChromaTable, theChromaTable};
    PSObject theArray;
    PSObject::newArrayFrom(theContext, theTables, 3, theArray);
    theParams.dictPutByName(theContext, "QuantTables", theArray);
    const std::string theJPEG = encode(theContext, theParams, theSamples);
    std::string theValues[2];
    for (int t = 0; t < 2; ++t) {
        const std::vector<int>& theTable = t == 0 ? theLuma : theChroma;
        for (int i = 0; i < 64; ++i) theValues[t] += static_cast<char>(std::clamp(theTable[i] * 2, 1, 255));
    }
    // Five bytes precede the 64 values: marker 2, length 2 and one for precision and slot.
    EXPECT_EQ(segment(theJPEG, 0xDB).substr(5), theValues[0]);
    EXPECT_EQ(segment(theJPEG, 0xDB, 1).substr(5), theValues[1]);
    // A third segment would mean that the shared chroma table had been written twice.
    EXPECT_TRUE(segment(theJPEG, 0xDB, 2).empty());
    EXPECT_EQ(decode(theContext, theJPEG).bytes.size(), theSamples.size());
}

TEST(DCTEncode, HuffmanTables) {
    MV_REQUIRE_ORACLES(kCjpeg, kDjpeg);
    Tool theTool;
    PSContext theContext;
    // The tables cjpeg optimises for the picture, given back as HuffTables for the same samples.
    const std::string theOptimised = theTool.cjpeg({"-optimize", "-sample", "1x1"}, pnmFile(32, 16, 3));
    std::vector<PSObject> theTables;
    std::vector<std::string> theSegments;
    for (int i = 0; i < 4; ++i) {
        const std::string theSegment = segment(theOptimised, 0xC4, i);
        ASSERT_FALSE(theSegment.empty());
        theSegments.push_back(theSegment);
        // One table per segment: class and slot, 16 counts, the values.
        std::vector<int> theValues;
        // Skips marker, length and the class and slot byte. What remains, 16 counts and then the
        // symbols, is the form in which a HuffTables entry is given.
        for (size_t k = 5; k < theSegment.size(); ++k) theValues.push_back(static_cast<uint8_t>(theSegment[k]));
        theTables.push_back(intArray(theContext, theValues));
    }
    // cjpeg's order: luma DC, luma AC, chroma DC, chroma AC.
    const PSObject theOrder[6] = {theTables[0], theTables[1], theTables[2], theTables[3], theTables[2], theTables[3]};
    PSObject theArray;
    PSObject::newArrayFrom(theContext, theOrder, 6, theArray);
    // Optimised tables have codes only for the symbols that occurred. The sampling must be the 1x1
    // that cjpeg was given, or other blocks could need a symbol that has no code.
    PSObject theParams = encodeDict(theContext, {.columns = 32, .rows = 16, .hSamples = {1, 1, 1}, .vSamples = {1, 1, 1}});
    theParams.dictPutByName(theContext, "HuffTables", theArray);
    const std::string theJPEG = encode(theContext, theParams, samples(32, 16, 3));
    // The same tables in the output (libjpeg writes them one segment each, DC then AC per slot).
    const std::string theExpected[4] = {theSegments[0], theSegments[1], theSegments[2], theSegments[3]};
    std::vector<std::string> theWritten;
    // Dropping marker and length keeps the class and slot byte in the comparison, so a table
    // written to the wrong slot is not found.
    for (int i = 0; !segment(theJPEG, 0xC4, i).empty(); ++i) theWritten.push_back(segment(theJPEG, 0xC4, i).substr(4));
    for (const std::string& theTable : theExpected) EXPECT_NE(std::find(theWritten.begin(), theWritten.end(), theTable.substr(4)), theWritten.end());
    EXPECT_TRUE(decode(theContext, theJPEG).bytes == theTool.djpeg(theJPEG));
}

TEST(DCTEncode, ParameterErrorsReachTheFilterOperator) {
    PSContext theContext;
    // Starts from a dictionary that is valid as it stands and replaces one entry, so an error can
    // only come from that entry. A null key leaves the dictionary unchanged, for the case that
    // must succeed.
    const auto theCheck = [&](const char* inKey, const PSObject& inValue, int inColors = 3) {
        EncodeParams theBase;
        theBase.colors = inColors;
        PSObject theParams = encodeDict(theContext, theBase);
        if (inKey) theParams.dictPutByName(theContext, inKey, inValue);
        TextSink theTarget(theContext, "jpeg");
        FilterArgs theArgs(theTarget);
        theArgs.params = theParams;
        theArgs.link = ExtLink::No;
        CPSStream* theFilter = nullptr;
        const PSError theError = makeDCTEncode(theArgs, theFilter);
        // The filter pointer must be set exactly when there is no error. A filter handed out with
        // an error would leave the owner unclear, and a null one with noerror would be used.
        EXPECT_EQ(theFilter == nullptr, theError != PSError::noerror);
        delete theFilter;
        return theError;
    };
    const auto theArrayOf = [&](const std::vector<PSObject>& inObjects) {
        PSObject theArray;
        PSObject::newArrayFrom(theContext, inObjects.data(), static_cast<int32_t>(inObjects.size()), theArray);
        return theArray;
    };
    // The smallest useful table: 16 counts, of which the second says two codes of two bits, then
    // the symbols 0 and 1.
    std::vector<int> theHuff(16, 0);
    theHuff[1] = 2;
    theHuff.push_back(0);
    theHuff.push_back(1);
    const PSObject theGoodHuff = intArray(theContext, theHuff);
    // The counts still announce two symbols, but only one follows.
    std::vector<int> theShort(theHuff.begin(), theHuff.end() - 1);
    std::vector<int> theOverfull(16, 0);
    // One bit has just two values, so no prefix code can have three codes of that length. The
    // three symbols are supplied below to keep the count check from failing first.
    theOverfull[0] = 3;  // three codes of one bit
    for (int i = 0; i < 3; ++i) theOverfull.push_back(i);
    std::vector<int> theBigDC(theHuff);
    // A DC symbol is the number of extra bits of a difference, and 15 is the highest accepted.
    // Only the symbol changes; the counts stay valid.
    theBigDC.back() = 16;
    std::vector<PSObject> theQuant;
    // Five separate objects with different values, one more than the four table slots of a JPEG
    // file, so merging equal tables cannot bring the number down.
    for (int t = 0; t < 5; ++t) theQuant.push_back(intArray(theContext, std::vector<int>(64, t + 1)));
    struct Case {
        const char* name;
        const char* key;
        PSObject value;
        int colors;
        PSError expected;
    };
    // The faulty table is put in the first place of six, which is the DC table of the first
    // component, and the five others are good; with any other count the array would be refused
    // before its entries matter. A quantisation table of the wrong size is the exception among the
    // faults: it falls back to the quality setting and reports noerror.
    const Case kCases[] = {
        {"fine", nullptr, PSObject(), 3, PSError::noerror},
        {"HSamples out of range", "HSamples", intArray(theContext, {5, 1, 1}), 3, PSError::rangecheck},
        {"VSamples too short", "VSamples", intArray(theContext, {1, 1}), 3, PSError::rangecheck},
        {"HSamples not an array", "HSamples", PSObject::makeInt(1), 3, PSError::typecheck},
        {"more than ten blocks in an MCU", "HSamples", intArray(theContext, {4, 2, 2}), 3, PSError::rangecheck},
        {"HuffTables of the wrong count", "HuffTables", theArrayOf({theGoodHuff, theGoodHuff}), 3, PSError::rangecheck},
        {"HuffTables entry not a table", "HuffTables", theArrayOf(std::vector<PSObject>(6, PSObject::makeInt(1))), 3, PSError::typecheck},
        {"Huffman values short of the counts", "HuffTables",
         theArrayOf({intArray(theContext, theShort), theGoodHuff, theGoodHuff, theGoodHuff, theGoodHuff, theGoodHuff}), 3,
         PSError::rangecheck},
        {"Huffman counts beyond a prefix code", "HuffTables",
         theArrayOf({intArray(theContext, theOverfull), theGoodHuff, theGoodHuff, theGoodHuff, theGoodHuff, theGoodHuff}), 3,
         PSError::rangecheck},
        {"DC symbol over 15", "HuffTables",
         theArrayOf({intArray(theContext, theBigDC), theGoodHuff, theGoodHuff, theGoodHuff, theGoodHuff, theGoodHuff}), 3,
         PSError::rangecheck},
        {"five different quantisation tables", "QuantTables", theArrayOf(theQuant), 5, PSError::rangecheck},
        {"a quantisation table of the wrong size: the quality setting", "QuantTables",
         theArrayOf({intArray(theContext, {1, 2}), theQuant[0], theQuant[0]}), 3, PSError::noerror},
        {"Colors 0", "Colors", PSObject::makeInt(0), 3, PSError::rangecheck},
        {"Columns beyond the codec", "Columns", PSObject::makeInt(70000), 3, PSError::rangecheck},
        {"QFactor not a number", "QFactor", intArray(theContext, {1}), 3, PSError::typecheck},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        EXPECT_EQ(theCheck(theCase.key, theCase.value, theCase.colors), theCase.expected);
    }
}

TEST(DCTEncode, MissingEntriesAndExtraRows) {
    PSContext theContext;
    PSObject theParams;
    PSObject::newDict(theContext, 4, theParams);
    theParams.dictPutByName(theContext, "Colors", PSObject::makeInt(1));
    theParams.dictPutByName(theContext, "Rows", PSObject::makeInt(2));
    // Without Columns the filter is made, says so and takes nothing.
    EXPECT_TRUE(encode(theContext, theParams, std::string(100, 'x')).empty());
    // Rows and Colors are present, so the message names the one entry that is absent.
    EXPECT_EQ(theContext.lastMessage(), "DCTencode: missing Columns entry in dict");
    // A null object instead of a dictionary lacks everything, and Colors is the entry reported
    // first. encode itself still expects noerror from makeDCTEncode here.
    EXPECT_TRUE(encode(theContext, PSObject(), std::string(100, 'x')).empty());
    EXPECT_EQ(theContext.lastMessage(), "DCTencode: missing Colors entry in dict");

    // Rows beyond Rows are refused: write answers what it took.
    theParams.dictPutByName(theContext, "Columns", PSObject::makeInt(8));
    TextSink theTarget(theContext, "jpeg");
    DCTFilter theFilter(theTarget, theParams, StreamMode::Write, ExtLink::No);
    const std::string theBytes(40, 'x');
    // The 40 bytes would be five rows of 8, but Rows is 2, so 16 are taken.
    EXPECT_EQ(theFilter.write(theBytes.data(), theBytes.size()), 16u);
    theFilter.close();
    // Refused extra rows are no codec error, since the picture itself is complete.
    EXPECT_STREQ(theFilter.codecMessage(), "");
    EXPECT_EQ(decode(theContext, theTarget.text()).bytes.size(), 16u);

    // Closed with rows missing: the data are incomplete, which the filter's message says.
    TextSink theShortTarget(theContext, "jpeg");
    DCTFilter theShort(theShortTarget, theParams, StreamMode::Write, ExtLink::No);
    // Exactly one of the two rows, so close finds the picture unfinished.
    EXPECT_EQ(theShort.write(theBytes.data(), 8), 8u);
    theShort.close();
    EXPECT_STREQ(theShort.codecMessage(), "DCTEncode: closed after 1 of 2 rows");
}

// --- hostile data ---------------------------------------------------------------------------------

// Every truncation and many bit flips end in data or an error status, never a fault.
TEST(DCTDecode, CorruptData) {
    MV_REQUIRE_ORACLES(kCjpeg);
    Tool theTool;
    const std::string theRGB = pnmFile(24, 16, 3);
    PSContext theContext;
    // Baseline, progressive and restart markers after every MCU take different ways through the
    // codec. One context serves all the decodes, so state left behind by a failed one would show
    // in the next.
    for (const std::vector<std::string>& theArguments : std::vector<std::vector<std::string>>{{}, {"-progressive"}, {"-restart", "1b"}}) {
        const std::string theJPEG = theTool.cjpeg(theArguments, theRGB);
        const size_t theFull = decode(theContext, theJPEG).bytes.size();
        for (size_t theLength = 0; theLength < theJPEG.size(); theLength += 7) {
            const Decoded theResult = decode(theContext, theJPEG.substr(0, theLength));
            // All or nothing: a cut before decoding can start gives no bytes, and a later one
            // gives the full 24 * 16 * 3 = 1152 with the missing part filled in.
            EXPECT_TRUE(theResult.bytes.size() == theFull || theResult.bytes.empty()) << theLength;
        }
        // Begins after the start of image marker, so that the data are still recognised. As 5 and
        // 8 share no factor, thePos % 8 goes through all eight bits: 2, 7, 4, 1 and so on.
        for (size_t thePos = 2; thePos < theJPEG.size(); thePos += 5) {
            std::string theFlipped = theJPEG;
            theFlipped[thePos] = static_cast<char>(theFlipped[thePos] ^ (1 << (thePos % 8)));
            const Decoded theResult = decode(theContext, theFlipped);
            // A flip may hit the size in the frame header, so the result can be larger than the
            // original. One flip changes only one of the two dimensions, which keeps an honest
            // decoder far below this limit.
            EXPECT_LE(theResult.bytes.size(), size_t{4096} * 4096 * 3);
        }
    }
}

// A frame header claiming a huge picture: the codec's limit is an error; progressive data, whose whole
// picture the codec would hold, are VMerror over the job's cap; sequential data stream until the deadline.
TEST(DCTDecode, HugePictures) {
    MV_REQUIRE_ORACLES(kCjpeg);
    Tool theTool;
    const auto theResized = [](std::string inJPEG, uint8_t inFrame, int inSize) {
        const std::string theFrame = segment(inJPEG, inFrame);
        EXPECT_FALSE(theFrame.empty());
        const size_t theAt = inJPEG.find(theFrame);
        // Height is at 5 and width at 7 in the frame segment, after marker, length and precision,
        // each in two bytes with the high one first. 65500 becomes 0xFF 0xDC. The scan data stay
        // those of the small picture.
        for (const size_t theOffset : {5, 7}) {
            inJPEG[theAt + theOffset] = static_cast<char>(inSize >> 8);
            inJPEG[theAt + theOffset + 1] = static_cast<char>(inSize & 0xFF);
        }
        return inJPEG;
    };
    const std::string theBaseline = theTool.cjpeg({}, pnmFile(16, 16, 3));
    const std::string theProgressive = theTool.cjpeg({"-progressive"}, pnmFile(16, 16, 3));

    PSContext theContext;
    // 65535 fits the header's 16 bits but is over libjpeg's limit of 65500, so the codec refuses
    // it before any row.
    const Decoded theTooBig = decode(theContext, theResized(theBaseline, 0xC0, 65535));
    EXPECT_TRUE(theTooBig.error);
    EXPECT_TRUE(theTooBig.bytes.empty());

    PSJobLimits theLimits;
    // 256 MiB. The coefficients of a progressive picture of 65500 by 65500 take two bytes each,
    // and with halved chroma there are one and a half per pixel, almost 13 thousand million bytes
    // in all.
    theLimits.memoryCap = int64_t{256} << 20;
    PSContext theCapped(theLimits);
    const int64_t theUsed = theCapped.memory().used();
    try {
        decode(theCapped, theResized(theProgressive, 0xC2, 65500));
        ADD_FAILURE() << "no VMerror";
    } catch (const PSException& inError) {
        EXPECT_EQ(inError.code, PSError::VMerror);
    }
    // The exception leaves through the filter and the codec, and everything charged to the job on
    // the way must have been given back.
    EXPECT_EQ(theCapped.memory().used(), theUsed);

    // A sequential picture of 65500 rows streams until the deadline; so does a progressive one of
    // thousands of scans, all of which the codec reads in one call before the first row.
    const std::string theGray = theTool.cjpeg({"-progressive", "-grayscale"}, pnmFile(16, 16, 1));
    // Inside entropy-coded data a 0xFF is followed by a zero or a restart marker, so the last 0xFF
    // 0xDA found from the end is the start of the last scan.
    const size_t theLastScan = theGray.rfind("\xFF\xDA");
    // 4000 by 4000 in gray needs about 32 million bytes of coefficients, well below the cap that
    // theLimits still holds. The decode thus runs into the deadline and not into VMerror.
    std::string theManyScans = theResized(theGray.substr(0, theLastScan), 0xC2, 4000);
    // The length leaves out the two-byte end of image marker, which would stop the codec after the
    // first copy. It is added once after the loop.
    for (int i = 0; i < 5000; ++i) theManyScans += theGray.substr(theLastScan, theGray.size() - 2 - theLastScan);
    theManyScans += "\xFF\xD9";
    for (const std::string& theData : {theResized(theBaseline, 0xC0, 65500), theManyScans}) {
        theLimits.timeLimit = std::chrono::milliseconds(300);
        PSContext theTimed(theLimits);
        theTimed.restartDeadline();
        try {
            decode(theTimed, theData);
            // Reached only when decode returns normally, which for either input means that the
            // deadline was not noticed.
            ADD_FAILURE() << "no timeout";
        } catch (const PSException& inError) {
            EXPECT_EQ(inError.code, PSError::timeout);
        }
    }
}

}  // namespace
