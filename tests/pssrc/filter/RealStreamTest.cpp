// Streams of real PDF files: their raw data decoded through ReusableStreamDecode with their Filter and
// DecodeParms equals what qpdf decodes. A row per stream; other codecs add theirs to the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kQpdf[] = "/usr/bin/qpdf";

// The file name and object number together name a row, as in lin5.pdf-2. That name is the raw
// data's file, the snippet's label and the key its result is found by, so no two rows may share
// both.
struct StreamCase {
    const char* file;     // in tests/pssrc/filter/streams
    int object;
    const char* filters;  // the stream dictionary's Filter and DecodeParms entries
};

// Each row spells out its filters because --raw-stream-data leaves the stream encoded and the test
// doesn't read the stream dictionary. An array lists the filters in decoding order: ASCII85 is
// undone first, then Flate or LZW.
const StreamCase kStreams[] = {
    {"lin5.pdf", 2, "/Filter /FlateDecode"},
    {"lin5.pdf", 88, "/Filter [ /ASCII85Decode /FlateDecode ]"},
    {"lin5.pdf", 149, "/Filter [ /ASCII85Decode /LZWDecode ]"},
    {"c-no-options.pdf", 79, "/DecodeParms << /Columns 4 /Predictor 12 >> /Filter /FlateDecode"},
    {"image-streams-small.pdf", 18, "/Filter /RunLengthDecode"},
    {"image-streams-small.pdf", 24, "/Filter /RunLengthDecode"},
    {"image-streams-small.pdf", 30, "/Filter /RunLengthDecode"},
    {"filter-on-write.pdf", 5, "/Filter /RunLengthDecode"},
    {"stream-data.pdf", 3, "/Filter /ASCIIHexDecode"},
};

// The count and hash ReadAll (below) gives for the bytes.
std::string lengthAndHash(const std::string& inBytes) {
    // The mask keeps the hash below 2^24, so a step reaches at most 16777215 * 31 + 255 =
    // 520093920 and fits a 32-bit PostScript integer. For the bytes "AB" it runs 65, then 65 * 31
    // + 66 = 2081.
    uint32_t theHash = 0;
    // A char may be signed; the cast gives 0 to 255, the values forall takes from a PostScript
    // string.
    for (const char theByte : inBytes) theHash = (theHash * 31 + static_cast<uint8_t>(theByte)) & 0xFFFFFF;
    return "I:" + std::to_string(inBytes.size()) + " I:" + std::to_string(theHash) + " ";
}

// readstring leaves a substring and a boolean. The substring is counted and hashed before the
// boolean is tested, so the last, shorter chunk is included before the loop ends. The count and
// hash stay on the stack as the result.
constexpr char kReadAll[] = R"PS(
/ReadAll { /rf exch def /rl 0 def /rh 0 def
  { rf 4096 string readstring exch
    dup length rl add /rl exch def
    { rh 31 mul add 16777215 and /rh exch def } forall
    not { exit } if } loop rl rh } def
)PS";

TEST(RealStreams, DecodeAsQpdfDoes) {
    MV_REQUIRE_ORACLES(kQpdf);
    mvtest::TempDir theDir;
    const fs::path theStreams = fs::path(MV_SOURCE_DIR) / "tests/pssrc/filter/streams";
    std::ostringstream theProgram;
    theProgram << pstest::kDumpPrologue << kReadAll;
    std::vector<std::string> theExpected;
    for (const StreamCase& theCase : kStreams) {
        const std::string theName = std::string(theCase.file) + "-" + std::to_string(theCase.object);
        const std::string thePdf = (theStreams / theCase.file).string();
        const std::string theObject = "--show-object=" + std::to_string(theCase.object);
        const auto theRaw = mvtest::RunProgram(kQpdf, {theObject, "--raw-stream-data", thePdf}, theDir.path());
        const auto theDecoded = mvtest::RunProgram(kQpdf, {theObject, "--filtered-stream-data", "--decode-level=all", thePdf}, theDir.path());
        ASSERT_EQ(theRaw.exitCode, 0) << theName << theRaw.err;
        ASSERT_EQ(theDecoded.exitCode, 0) << theName << theDecoded.err;
        const fs::path theRawFile = theDir.path() / (theName + ".raw");
        mvtest::WriteFileBytes(theRawFile, theRaw.out);
        theExpected.push_back(lengthAndHash(theDecoded.out));
        // The first row becomes (.../lin5.pdf-2.raw) (r) file << /Filter /FlateDecode >>
        // /ReusableStreamDecode filter ReadAll.
        std::string theSnippet = "(";
        theSnippet.append(theRawFile.string()).append(") (r) file << ").append(theCase.filters);
        theSnippet.append(" >> /ReusableStreamDecode filter ReadAll");
        theProgram << pstest::snippetLines(theName.c_str(), theSnippet);
    }
    const fs::path theFile = theDir.path() / "program.ps";
    mvtest::WriteFileBytes(theFile, theProgram.str());
    const auto theOurs = mvtest::RunProgram(
        "/usr/bin/env", {"QUENNPS=" + theDir.path().string(), MV_BINARY_DIR "/psrun", theFile.string()}, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    const auto theLines = pstest::linesByName(theOurs.out);
    // theExpected was filled in table order, so index i joins the two. The job's results are found
    // by name, and a snippet that printed no line fails here.
    for (size_t i = 0; i < std::size(kStreams); ++i) {
        const std::string theName = std::string(kStreams[i].file) + "-" + std::to_string(kStreams[i].object);
        const auto theLine = theLines.find(theName);
        ASSERT_NE(theLine, theLines.end()) << theName;
        EXPECT_EQ(theLine->second, theExpected[i]) << theName << " (" << kStreams[i].filters << ")";
    }
}

}  // namespace
