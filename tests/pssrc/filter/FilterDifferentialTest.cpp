// The decode filters against Ghostscript's, over the same files: data encoded by Python's zlib and by
// Ghostscript's encoders (every predictor, EarlyChange, bit depth), hand-made edge cases, damaged
// streams, and the data our encoders write, decoded by Ghostscript.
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

using pstest::DiffCase;

// ReadAll: file -> the count of bytes read to the end and a hash of them (a damaged stream stops with
// the error ReadAll meets).
constexpr char kReadAll[] = R"PS(
/ReadAll { /rf exch def /rl 0 def /rh 0 def
  { rf 4096 string readstring exch
    dup length rl add /rl exch def
    { rh 31 mul add 16777215 and /rh exch def } forall
    not { exit } if } loop rl rh } def
/In { (@/) exch concatstrings (r) file } def
/concatstrings { exch dup length 2 index length add string dup dup 4 2 roll copy length 4 -1 roll putinterval } def
)PS";

const DiffCase kCases[] = {
    // Flate
    {"flate", "(text.z) In /FlateDecode filter ReadAll", nullptr, nullptr},
    {"flate_then_source", "(text.z) In dup /FlateDecode filter ReadAll pop pop 20 string readstring", nullptr, nullptr},
    {"flate_truncated", "(text.z.cut) In /FlateDecode filter ReadAll", nullptr, nullptr},
    {"flate_small_reads", "(text.z) In /FlateDecode filter dup 7 string readstring pop exch 3 string readstring", nullptr, nullptr},
    {"flate_p12", "(bin.p12.z) In << /Predictor 12 /Colors 3 /Columns 100 >> /FlateDecode filter ReadAll", nullptr, nullptr},
    {"flate_p15", "(bin.p15.z) In << /Predictor 15 /Colors 2 /Columns 77 >> /FlateDecode filter ReadAll", nullptr, nullptr},
    {"flate_p2_8", "(bin.p2.z) In << /Predictor 2 /Colors 3 /Columns 100 >> /FlateDecode filter ReadAll", nullptr, nullptr},
    {"flate_p2_1", "(bin.p2b1.z) In << /Predictor 2 /BitsPerComponent 1 /Columns 333 >> /FlateDecode filter ReadAll", nullptr,
     nullptr},
    {"flate_p2_2", "(bin.p2b2.z) In << /Predictor 2 /BitsPerComponent 2 /Colors 3 /Columns 50 >> /FlateDecode filter ReadAll",
     nullptr, nullptr},
    {"flate_p2_4", "(bin.p2b4.z) In << /Predictor 2 /BitsPerComponent 4 /Colors 1 /Columns 64 >> /FlateDecode filter ReadAll",
     nullptr, nullptr},
    {"flate_p2_16", "(bin.p2b16.z) In << /Predictor 2 /BitsPerComponent 16 /Colors 2 /Columns 40 >> /FlateDecode filter ReadAll",
     nullptr, nullptr},
    // LZW
    {"lzw", "(text.lzw) In /LZWDecode filter ReadAll", nullptr, nullptr},
    {"lzw_bin", "(bin.lzw) In /LZWDecode filter ReadAll", nullptr, nullptr},
    {"lzw_early0", "(text.lzw0) In << /EarlyChange 0 >> /LZWDecode filter ReadAll", nullptr, nullptr},
    {"lzw_p2", "(bin.p2.lzw) In << /Predictor 2 /Colors 3 /Columns 100 >> /LZWDecode filter ReadAll", nullptr, nullptr},
    {"lzw_truncated", "(text.lzw.cut) In /LZWDecode filter ReadAll", nullptr, nullptr},
    // ASCIIHex and ASCII85
    {"ahx", "(text.ahx) In /ASCIIHexDecode filter ReadAll", nullptr, nullptr},
    {"ahx_odd_then_source", "(odd.hex) In dup /ASCIIHexDecode filter 10 string readstring 3 -1 roll 10 string readstring", nullptr,
     nullptr},
    {"ahx_blanks", "(blank.hex) In /ASCIIHexDecode filter 20 string readstring", "S:65,66,67,74, B:false ",
     "every byte that is no hex digit is skipped (no ioerror)"},
    {"a85", "(text.a85) In /ASCII85Decode filter ReadAll", nullptr, nullptr},
    // RunLength
    {"rl", "(bin.rl) In /RunLengthDecode filter ReadAll", nullptr, nullptr},
    {"rl_hand", "(hand.rl) In dup /RunLengthDecode filter 20 string readstring 3 -1 roll 10 string readstring", nullptr, nullptr},
    // SubFileDecode
    {"sub_count", "(sub.txt) In 10 () /SubFileDecode filter 100 string readstring", nullptr, nullptr},
    {"sub_char0", "(sub.txt) In dup 0 (%) /SubFileDecode filter 100 string readstring 3 -1 roll 3 string readstring",
     "S:48,49,50,51,52,53,54,55,56,57,97,98, B:false S:37,99,100, B:true ",
     "a one-character marker that ends the data is left in the source"},
    {"sub_char2", "(sub.txt) In dup 2 (%) /SubFileDecode filter 100 string readstring 3 -1 roll 3 string readstring",
     "S:48,49,50,51,52,53,54,55,56,57,97,98,37,99,100,37,101,102, B:false S:37,103,104, B:true ",
     "EODCount occurrences are data; the one after them ends the data"},
    {"sub_string", "(sub.txt) In dup 0 (%%EOF) /SubFileDecode filter 100 string readstring 3 -1 roll 3 string readstring", nullptr,
     nullptr},
    {"sub_string2", "(sub.txt) In dup 1 (%%EOF) /SubFileDecode filter 100 string readstring 3 -1 roll 3 string readstring",
     "S:48,49,50,51,52,53,54,55,56,57,97,98,37,99,100,37,101,102,37,103,104,37,37,69,79,70,45,111,110,101,45, B:false "
     "S:45,116,119, B:true ",
     "EODCount occurrences are data; the one after them ends the data"},
    {"sub_short_source", "(ab) 0 (%%EOF) /SubFileDecode filter 100 string readstring", nullptr, nullptr},
    {"sub_overlap", "(overlap.txt) In dup 0 (aab) /SubFileDecode filter 100 string readstring 3 -1 roll 3 string readstring",
     nullptr, nullptr},
    {"sub_partial_end", "(partial.txt) In 0 (%%EOF) /SubFileDecode filter 100 string readstring", nullptr, nullptr},
    {"sub_dict", "(sub.txt) In << /EODCount 0 /EODString (EOF) >> /SubFileDecode filter 100 string readstring", nullptr, nullptr},
    {"sub_string_source", "(abc%%EOFdef) 0 (%%EOF) /SubFileDecode filter 100 string readstring", nullptr, nullptr},
    // ReusableStreamDecode
    {"reusable_chain", "(text.z) In << /Filter /FlateDecode >> /ReusableStreamDecode filter ReadAll", nullptr, nullptr},
    {"reusable_reread",
     "(text.ahx) In << /Filter [/ASCIIHexDecode] >> /ReusableStreamDecode filter dup 5 string readstring pop exch dup 2 setfileposition "
     "5 string readstring",
     nullptr, nullptr},
    // What our encoders wrote
    {"ours_flate", "(ours.z) In /FlateDecode filter ReadAll", nullptr, nullptr},
    {"ours_flate_p12", "(ours.p12.z) In << /Predictor 12 /Colors 3 /Columns 100 >> /FlateDecode filter ReadAll", nullptr, nullptr},
    {"ours_lzw", "(ours.lzw) In /LZWDecode filter ReadAll", nullptr, nullptr},
    {"ours_lzw0", "(ours.lzw0) In << /EarlyChange 0 >> /LZWDecode filter ReadAll", nullptr, nullptr},
    {"ours_lzw_p2", "(ours.p2.lzw) In << /Predictor 2 /Colors 3 /Columns 100 >> /LZWDecode filter ReadAll", nullptr, nullptr},
    {"ours_ahx", "(ours.ahx) In /ASCIIHexDecode filter ReadAll", nullptr, nullptr},
    {"ours_a85", "(ours.a85) In /ASCII85Decode filter ReadAll", nullptr, nullptr},
    {"ours_rl", "(ours.rl) In /RunLengthDecode filter ReadAll", nullptr, nullptr},
};

// Replaces every @ in a PostScript template with the fixture folder. A template can therefore hold
// no @ of its own, and since the folder lands inside a ( ) string, its path must not contain a
// backslash or an unbalanced parenthesis.
std::string expand(const char* inProgram, const std::string& inFolder) {
    std::string theText;
    for (const char* p = inProgram; *p; ++p) {
        // The folder is appended whole and not scanned again, so an @ within the path itself is
        // kept.
        if (*p == '@') theText += inFolder;
        else theText += *p;
    }
    return theText;
}

// Text-like and image-like data, the same on every run.
std::string textLike(size_t inSize) {
    static const char* const kWords[] = {"filter ", "stream ", "the ",    "data ", "of ",   "page ", "object\n",
                                         "endobj ", "12 0 R ", "/Type ",  "xref ", "font ", "BT ",  "ET\n"};
    std::string theText;
    // A fixed seed and plain integer arithmetic give the same text on every platform, where a
    // library distribution might not.
    uint32_t theSeed = 7;
    while (theText.size() < inSize) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, and the generator relies on that.
        // The first step takes the seed from 7 to 3429651764.
        theSeed = theSeed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the index comes from the
        // upper half. The first seed gives 3429651764 >> 16 = 52332, and 52332 % 14 = 0 picks
        // "filter ".
        theText += kWords[(theSeed >> 16) % std::size(kWords)];
    }
    // The last word may run past the wanted size, so the text is cut to it exactly.
    theText.resize(inSize);
    return theText;
}

// Builds a ramp that repeats every 300 bytes with a little noise on top. 300 bytes are one row at
// Colors 3 and Columns 100 with eight bits, so neighbouring rows nearly match, which suits the
// predictors.
std::string imageLike(size_t inSize) {
    std::string theBytes(inSize, '\0');
    uint32_t theSeed = 3;
    for (size_t i = 0; i < inSize; ++i) {
        theSeed = theSeed * 1664525u + 1013904223u;
        // The ramp runs from 0 to 149 and the noise adds 0 to 3, so values reach 152. Those above
        // 127 exercise the high bit, and the cast to char keeps their bit pattern.
        theBytes[i] = static_cast<char>((i % 300) / 2 + ((theSeed >> 28) & 3));
    }
    return theBytes;
}

// Enc: source-name target-name parameters filter-name; RunLengthEncode takes its record size.
#define MV_ENC_PROLOGUE                                                                                   \
    "/Enc { /fn exch def /fp exch def (@/) exch concatstrings (w) file /fo exch def\n"                  \
    "  (@/) exch concatstrings (r) file /fi exch def\n"                                                   \
    "  fn /RunLengthEncode eq { fo fp 0 fn filter } { fo fp fn filter } ifelse /fe exch def\n"          \
    "  { fi 4096 string readstring exch fe exch writestring not { exit } if } loop\n"                   \
    "  fe closefile fo closefile } def\n"                                                                 \
    "/concatstrings { exch dup length 2 index length add string dup dup 4 2 roll copy length 4 -1 roll " \
    "putinterval } def\n"

// The encoded fixtures: zlib's from Python, the rest from Ghostscript's encoders.
constexpr char kEncodeWithGs[] = MV_ENC_PROLOGUE R"PS(
(bin.dat) (bin.p12.z) << /Predictor 12 /Colors 3 /Columns 100 >> /FlateEncode Enc
(bin.dat) (bin.p15.z) << /Predictor 15 /Colors 2 /Columns 77 >> /FlateEncode Enc
(bin.dat) (bin.p2.z) << /Predictor 2 /Colors 3 /Columns 100 >> /FlateEncode Enc
(bin.dat) (bin.p2b1.z) << /Predictor 2 /BitsPerComponent 1 /Columns 333 >> /FlateEncode Enc
(bin.dat) (bin.p2b2.z) << /Predictor 2 /BitsPerComponent 2 /Colors 3 /Columns 50 >> /FlateEncode Enc
(bin.dat) (bin.p2b4.z) << /Predictor 2 /BitsPerComponent 4 /Colors 1 /Columns 64 >> /FlateEncode Enc
(bin.dat) (bin.p2b16.z) << /Predictor 2 /BitsPerComponent 16 /Colors 2 /Columns 40 >> /FlateEncode Enc
(text.txt) (text.lzw) << >> /LZWEncode Enc
(bin.dat) (bin.lzw) << >> /LZWEncode Enc
(text.txt) (text.lzw0) << /EarlyChange 0 >> /LZWEncode Enc
(bin.dat) (bin.p2.lzw) << /Predictor 2 /Colors 3 /Columns 100 >> /LZWEncode Enc
(text.txt) (text.ahx) << >> /ASCIIHexEncode Enc
(text.txt) (text.a85) << >> /ASCII85Encode Enc
(bin.dat) (bin.rl) << >> /RunLengthEncode Enc
)PS";

// The same encodings by our filters.
constexpr char kEncodeWithOurs[] = MV_ENC_PROLOGUE R"PS(
(text.txt) (ours.z) << >> /FlateEncode Enc
(bin.dat) (ours.p12.z) << /Predictor 12 /Colors 3 /Columns 100 >> /FlateEncode Enc
(text.txt) (ours.lzw) << >> /LZWEncode Enc
(text.txt) (ours.lzw0) << /EarlyChange 0 >> /LZWEncode Enc
(bin.dat) (ours.p2.lzw) << /Predictor 2 /Colors 3 /Columns 100 >> /LZWEncode Enc
(bin.dat) (ours.ahx) << >> /ASCIIHexEncode Enc
(bin.dat) (ours.a85) << >> /ASCII85Encode Enc
(bin.dat) (ours.rl) << >> /RunLengthEncode Enc
)PS";

// Writes the plain inputs and the hand-made streams. It has to run before runEncoders, whose
// programs open text.txt and bin.dat from this folder.
void writeFixtures(const fs::path& inFolder) {
    fs::create_directories(inFolder);
    // ReadAll takes 4096 bytes at a time, so 60000 bytes need fifteen reads, the last one short
    // with 2656 bytes. A decoder thus has to carry its state over many calls.
    const std::string theText = textLike(60000);
    mvtest::WriteFileBytes(inFolder / "text.txt", theText);
    // 30000 bytes make exactly 100 rows of 300, but at Colors 2 and Columns 77 a row is 154 bytes,
    // which gives 194 rows and 124 bytes over. The encoders and decoders thus also meet an
    // incomplete last row.
    mvtest::WriteFileBytes(inFolder / "bin.dat", imageLike(30000));
    // In hand.rl the length byte 02 copies three bytes, FE repeats z 257 - 254 = 3 times and 80
    // ends the data, giving abczzz. The literal is split because a, b and c would otherwise be
    // read as more hex digits of the escape, and the explicit length 10 leaves tai after the end
    // mark. In overlap.txt the marker aab starts at the second a of the run, so a matcher must
    // fall back by one byte and not restart after the mismatch. The text in partial.txt stops
    // inside its marker.
    const std::pair<const char*, std::string> kHandMade[] = {
        {"odd.hex", "4 1\n4>XYZ"},
        {"blank.hex", "4 1\t4\r\n2 4 3 zz 4A>"},
        {"hand.rl", std::string("\x02" "abc" "\xFE" "z" "\x80" "tail", 10)},
        {"sub.txt", "0123456789ab%cd%ef%gh%%EOF-one-%%EOF-two-EOF"},
        {"overlap.txt", "xaaab-rest"},
        {"partial.txt", "data%%EO"},
    };
    for (const auto& [theName, theBytes] : kHandMade) mvtest::WriteFileBytes(inFolder / theName, theBytes);
}

// Runs Ghostscript, then Python, then our interpreter. Python must follow Ghostscript because it
// cuts text.lzw, which Ghostscript writes, into text.lzw.cut. The function returns void because
// the ASSERT macros need that.
void runEncoders(const fs::path& inDir, const std::string& inFolder) {
    const fs::path theGsProgram = inDir / "encode-gs.ps";
    mvtest::WriteFileBytes(theGsProgram, expand(kEncodeWithGs, inFolder));
    // -dNOSAFER lifts Ghostscript's file restrictions, without which the program could not open
    // its target files for writing.
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript,
                                          {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-dNOSAFER", theGsProgram.string()}, inDir);
    ASSERT_EQ(theGs.exitCode, 0) << theGs.out << theGs.err;
    // Python appends a trailer to text.z, so flate_then_source can show where the decoder leaves
    // the source. The two .cut files keep the first half of the zlib stream and the first third of
    // the LZW stream, so both end without their end marks.
    const auto thePython = mvtest::RunProgram(
        "/usr/bin/python3",
        {"-c",
         "import sys, zlib\n"
         "d = open(sys.argv[1] + '/text.txt', 'rb').read()\n"
         "z = zlib.compress(d, 9)\n"
         "open(sys.argv[1] + '/text.z', 'wb').write(z + b'TRAILER-after-the-stream')\n"
         "open(sys.argv[1] + '/text.z.cut', 'wb').write(z[: len(z) // 2])\n"
         "l = open(sys.argv[1] + '/text.lzw', 'rb').read()\n"
         "open(sys.argv[1] + '/text.lzw.cut', 'wb').write(l[: len(l) // 3])\n",
         inFolder},
        inDir);
    ASSERT_EQ(thePython.exitCode, 0) << thePython.err;
    const fs::path theOurProgram = inDir / "encode-ours.ps";
    // The files written here are what the ours_ cases read back, in both interpreters, so an
    // encoder and a decoder of ours that share a mistake are not enough to pass.
    mvtest::WriteFileBytes(theOurProgram, expand(kEncodeWithOurs, inFolder));
    // Starting psrun through env sets the two variables for that process alone and leaves the
    // test's own environment unchanged.
    const auto theOurs =
        mvtest::RunProgram("/usr/bin/env", {"QUENNPSRC=wrfiles=true", "QUENNPS=" + inFolder, MV_BINARY_DIR "/psrun", theOurProgram.string()},
                           inDir);
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
}

TEST(FilterDifferential, DecodersAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, "/usr/bin/python3");
    mvtest::TempDir theDir;
    // The fixtures get a subfolder of their own, while the encoder programs are written one level
    // above it.
    const fs::path theFixtures = theDir.path() / "fx";
    writeFixtures(theFixtures);
    const std::string theFolder = theFixtures.string();
    runEncoders(theDir.path(), theFolder);
    // A failed ASSERT in runEncoders returns only from that function, so the test has to stop here
    // itself or it would compare files that were never written.
    if (HasFatalFailure()) return;
    std::ostringstream theProgram;
    // kReadAll goes through expand as well, because its In procedure holds the @ that stands for
    // the folder. Its definitions must come before the cases that call them.
    theProgram << pstest::kDumpPrologue << expand(kReadAll, theFolder);
    // All cases go into one program, so each interpreter starts once. The case name travels with
    // its snippet to tell the results apart.
    for (const DiffCase& theCase : kCases) theProgram << pstest::snippetLines(theCase.name, expand(theCase.program, theFolder));
    // This run only reads: our side gets the fixture folder through QUENNPS, and Ghostscript gets
    // read permission for that folder, where the trailing slash covers the files in it.
    const auto [theOurs, theGs] = pstest::runBothWith(theProgram.str(), theDir.path(), {"QUENNPS=" + theFolder},
                                                      {"--permit-file-read=" + theFolder + "/"});
    // Our run has to finish normally even though some cases decode truncated streams. Its output
    // is shown on failure, since the last case dumped tells how far it came.
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    // Takes the same table that built the program, so each result can be matched to its case and
    // to the fixed dump some of them carry.
    pstest::expectCasesAgree(kCases, theOurs.out, theGs.out);
}

}  // namespace
