// The CCITTFaxDecode and CCITTFaxEncode filters against Ghostscript's: rows coded by Ghostscript's
// encoder and by ours over K, EndOfLine, EncodedByteAlign, EndOfBlock and BlackIs1, and the G4 streams
// of a scanned PDF file, decode alike by both decoders; and the parameter errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using pstest::DiffCase;

// qpdf only takes the two fax streams out of the PDF file; their decoding is left to the
// interpreters under test.
constexpr char kQpdf[] = "/usr/bin/qpdf";

// Replaces each @ by the folder in a single pass, so an @ within the folder's path is not expanded
// again. PostScript text passed through here cannot use @ for anything else.
std::string expand(const char* inProgram, const std::string& inFolder) {
    std::string theText;
    for (const char* p = inProgram; *p; ++p) {
        if (*p == '@') theText += inFolder;
        else theText += *p;
    }
    return theText;
}

// Rows of a page, 1728 wide, and of a narrow one, 301 wide: text-like blocks, rules, a checkerboard band
// and noise, the same on every run.
std::string pageRows(int inColumns, int inRows) {
    // Rows are padded to whole bytes: 1728 pixels take 216 bytes and 301 take 38, with three
    // unused bits that stay zero.
    const int theRowBytes = (inColumns + 7) / 8;
    std::string theRows(static_cast<size_t>(theRowBytes * inRows), '\0');
    uint32_t theState = static_cast<uint32_t>(inColumns);
    for (int y = 0; y < inRows; ++y)
        for (int x = 0; x < inColumns; ++x) {
            // Advances for every pixel, used or not, so the noise depends only on width and
            // position. The unsigned arithmetic wraps by definition, which keeps the sequence the
            // same everywhere.
            theState = theState * 1103515245u + 12345u;
            // Text lines are 7 rows high in every 12, with 30 black pixels in each 54 and every
            // third such word left out. In each 50 rows, row 49 is a solid rule, row 20 alternates
            // single pixels, which makes the shortest runs, and row 30 is black for about one
            // pixel in three.
            const bool theBlack = (y % 12 < 7 && (x / 6) % 9 < 5 && (x / 54 + y / 12) % 3 != 0) || y % 50 == 49 ||
                                  (y % 50 == 20 && (x + y) % 2 == 0) || (y % 50 == 30 && (theState >> 16) % 3 == 0);
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (theBlack) theRows[static_cast<size_t>(y * theRowBytes + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
    return theRows;
}

// The parameter sets, by the name their coded files carry.
#define MV_FAX_PARAMS                                                                                       \
    "/P-g4 << /K -1 /Columns 1728 /BlackIs1 true >> def\n"                                                   \
    "/P-g3 << /K 0 /Columns 1728 /BlackIs1 true /EndOfLine true >> def\n"                                     \
    "/P-g32d << /K 4 /Columns 1728 /BlackIs1 true /EndOfLine true /EncodedByteAlign true >> def\n"            \
    "/P-mixed << /K 2 /Columns 301 >> def\n"                                                                  \
    "/P-aligned << /K -1 /Columns 301 /EncodedByteAlign true /EndOfBlock false >> def\n"                      \
    "/P-rows << /K 0 /Columns 301 /Rows 7 /EncodedByteAlign true >> def\n"                                    \
    "/concatstrings { exch dup length 2 index length add string dup dup 4 2 roll copy length 4 -1 roll "    \
    "putinterval } def\n"

// Enc: (rows file) (coded file) params -> writes the rows through CCITTFaxEncode.
#define MV_FAX_ENC                                                                                          \
    MV_FAX_PARAMS                                                                                           \
    "/Enc { /fp exch def (@/) exch concatstrings (w) file /fo exch def\n"                                    \
    "  (@/) exch concatstrings (r) file /fi exch def\n"                                                     \
    "  fo fp /CCITTFaxEncode filter /fe exch def\n"                                                         \
    "  { fi 4096 string readstring exch fe exch writestring not { exit } if } loop\n"                      \
    "  fe closefile fo closefile } def\n"

// PREFIX becomes gs or ours, so both encoders leave their files side by side in one folder. Enc
// writes each piece before it tests the flag from readstring, as the last, short piece comes
// together with false. It closes the filter before the file, because closing the filter still
// writes coded data.
constexpr char kEncode[] = MV_FAX_ENC R"PS(
(wide.raw) (PREFIX-g4) P-g4 Enc
(wide.raw) (PREFIX-g3) P-g3 Enc
(wide.raw) (PREFIX-g32d) P-g32d Enc
(narrow.raw) (PREFIX-mixed) P-mixed Enc
(narrow.raw) (PREFIX-aligned) P-aligned Enc
(narrow.raw) (PREFIX-rows) P-rows Enc
)PS";

// ReadAll: file -> the count of bytes read to the end and a hash of them.
constexpr char kReadAll[] = MV_FAX_PARAMS R"PS(
/ReadAll { /rf exch def /rl 0 def /rh 0 def
  { rf 4096 string readstring exch
    dup length rl add /rl exch def
    { rh 31 mul add 16777215 and /rh exch def } forall
    not { exit } if } loop rl rh } def
/In { (@/) exch concatstrings (r) file } def
)PS";

// ReadAll leaves the byte count and a hash kept to 24 bits; 16777215 * 31 + 255 is 520093920, so
// the sum stays an integer. The first two cases show that both interpreters read the plain rows
// alike. With Rows 7 the count is 7 * 38 = 266. Cases with a text of their own state what ours
// must give where Ghostscript differs, and why.
const DiffCase kCases[] = {
    {"rows_wide", "(wide.raw) In ReadAll", nullptr, nullptr},
    {"rows_narrow", "(narrow.raw) In ReadAll", nullptr, nullptr},
    {"gs_g4", "(gs-g4) In P-g4 /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"gs_g3", "(gs-g3) In P-g3 /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"gs_g32d", "(gs-g32d) In P-g32d /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"gs_mixed", "(gs-mixed) In P-mixed /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"gs_aligned", "(gs-aligned) In P-aligned /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"gs_rows", "(gs-rows) In P-rows /CCITTFaxDecode filter ReadAll", "I:266 I:3575574 ",
     "Rows ends the data, with EndOfBlock too (Ghostscript then reads to the end-of-block code)"},
    {"ours_g4", "(ours-g4) In P-g4 /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"ours_g3", "(ours-g3) In P-g3 /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"ours_g32d", "(ours-g32d) In P-g32d /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"ours_mixed", "(ours-mixed) In P-mixed /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"ours_aligned", "(ours-aligned) In P-aligned /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"ours_rows", "(ours-rows) In P-rows /CCITTFaxDecode filter ReadAll", "I:266 I:3575574 ",
     "Rows ends the data, with EndOfBlock too (Ghostscript then reads to the end-of-block code)"},
    {"by_string", "(ours-g4) In 60000 string readstring pop P-g4 /CCITTFaxDecode filter ReadAll", nullptr, nullptr},
    {"pdf_g4_3", "(pdf3.raw) In << /Filter [/CCITTFaxDecode] /DecodeParms [<< /Columns 5100 /K -1 /Rows 6600 >>] >> "
                 "/ReusableStreamDecode filter ReadAll", nullptr, nullptr},
    {"pdf_g4_7", "(pdf7.raw) In << /Filter /CCITTFaxDecode /DecodeParms << /Columns 5100 /K -1 /Rows 6600 >> >> "
                 "/ReusableStreamDecode filter ReadAll", nullptr, nullptr},
    {"columns_zero", "(x) << /Columns 0 >> /CCITTFaxDecode filter", "S:120, D:1 N:CCITTFaxDecode ERR:rangecheck ",
     "rows of no pixels are refused when the filter is made"},
    {"columns_huge", "(x) << /Columns 2147483647 >> /CCITTFaxDecode filter", "S:120, D:1 N:CCITTFaxDecode ERR:VMerror ",
     "rows of that width would pass the job's memory cap: refused when the filter is made"},
};

TEST(FaxDifferential, CodedRowsAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kQpdf);
    mvtest::TempDir theDir;
    // The fixtures have a folder to themselves, which is all that the decoding runs are given
    // leave to read.
    const fs::path theFixtures = theDir.path() / "fx";
    fs::create_directories(theFixtures);
    mvtest::WriteFileBytes(theFixtures / "wide.raw", pageRows(1728, 200));
    mvtest::WriteFileBytes(theFixtures / "narrow.raw", pageRows(301, 77));
    // The G4 streams of a scanned PDF file, as they stand in the file.
    const fs::path thePdf = fs::path(MV_SOURCE_DIR) / "tests/pssrc/filter/fax-streams/numeric-and-string-1.pdf";
    // The numbers of the two stream objects. The raw option keeps their bytes fax-coded, so the
    // cases have to repeat Columns, K and Rows in their decode parameters.
    for (const char* theObject : {"3", "7"}) {
        const auto theRaw = mvtest::RunProgram(kQpdf, {"--show-object=" + std::string(theObject), "--raw-stream-data", thePdf.string()},
                                               theDir.path());
        ASSERT_EQ(theRaw.exitCode, 0) << theRaw.err;
        mvtest::WriteFileBytes(theFixtures / ("pdf" + std::string(theObject) + ".raw"), theRaw.out);
    }
    const std::string theFolder = theFixtures.string();
    auto theEncoder = [&](const char* inPrefix) {
        std::string theProgram = expand(kEncode, theFolder);
        // Runs after @ is expanded and searches from the start each time, so neither the folder's
        // path nor the prefix may contain the word PREFIX.
        for (size_t at; (at = theProgram.find("PREFIX")) != std::string::npos;) theProgram.replace(at, 6, inPrefix);
        const fs::path theFile = theDir.path() / (std::string("encode-") + inPrefix + ".ps");
        mvtest::WriteFileBytes(theFile, theProgram);
        return theFile.string();
    };
    // Ghostscript would otherwise refuse to create files, hence NOSAFER for this run. Both
    // encoders must have finished before the decoding program starts, since that program opens the
    // files of both.
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript,
                                          {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-dNOSAFER", theEncoder("gs")}, theDir.path());
    ASSERT_EQ(theGs.exitCode, 0) << theGs.out << theGs.err;
    // env sets the variables for our interpreter: wrfiles lets it write the coded files, and
    // QUENNPS names the folder.
    const auto theOurs = mvtest::RunProgram(
        "/usr/bin/env", {"QUENNPSRC=wrfiles=true", "QUENNPS=" + theFolder, MV_BINARY_DIR "/psrun", theEncoder("ours")}, theDir.path());
    // Stops here on failure, as missing coded files would otherwise show up as a row of confusing
    // decoding differences.
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;

    std::ostringstream theProgram;
    // The definitions of In, ReadAll and the parameter sets come before the snippets that use
    // them.
    theProgram << pstest::kDumpPrologue << expand(kReadAll, theFolder);
    for (const DiffCase& theCase : kCases) theProgram << pstest::snippetLines(theCase.name, expand(theCase.program, theFolder));
    // The same program runs in both interpreters, so each decodes its own files and the other's.
    // That tells an encoder fault, seen by both, from a decoder fault, seen by one. Only reading
    // is permitted now.
    const auto [theOurRun, theGsRun] = pstest::runBothWith(theProgram.str(), theDir.path(), {"QUENNPS=" + theFolder},
                                                           {"--permit-file-read=" + theFolder + "/"});
    ASSERT_EQ(theOurRun.exitCode, 0) << theOurRun.out << theOurRun.err;
    pstest::expectCasesAgree(kCases, theOurRun.out, theGsRun.out);
}

}  // namespace
