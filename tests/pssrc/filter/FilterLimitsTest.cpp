// Flate against zlib's own tools on the same bytes, and a decompression bomb: held (a reusable stream)
// it ends in VMerror at the job's memory cap; streamed under the same cap it ends at the job's deadline
// or at its own end, never in VMerror.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kZlibFlate[] = "/usr/bin/zlib-flate";

mvtest::ProgramRun psrun(const fs::path& inDir, const std::vector<std::string>& inOptions, const std::string& inProgram) {
    const fs::path theFile = inDir / "program.ps";
    mvtest::WriteFileBytes(theFile, inProgram);
    std::vector<std::string> theArguments = {"QUENNPS=" + inDir.string(), MV_BINARY_DIR "/psrun"};
    theArguments.insert(theArguments.end(), inOptions.begin(), inOptions.end());
    theArguments.push_back(theFile.string());
    return mvtest::RunProgram("/usr/bin/env", theArguments, inDir);
}

// Prints every decoded byte of the file as two hex digits, then a line end.
std::string decodeProgram(const fs::path& inFile) {
    return "/f (" + inFile.string() + ") (r) file /FlateDecode filter def /s 4096 string def "
           "/o (%stdout) (w) file /ASCIIHexEncode filter def "
           "{ f s readstring exch o exch writestring not { exit } if } loop o closefile (\\n) print\n";
}

std::string hexOf(const std::string& inBytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string theHex;
    for (size_t i = 0; i < inBytes.size(); ++i) {
        theHex += kDigits[static_cast<uint8_t>(inBytes[i]) >> 4];
        theHex += kDigits[static_cast<uint8_t>(inBytes[i]) & 15];
        if (i % 37 == 36) theHex += '\n';
    }
    return theHex + ">";
}

TEST(FlateOracles, DecodesAsZlibDoes) {
    MV_REQUIRE_ORACLES(kPython, kZlibFlate);
    mvtest::TempDir theDir;
    // Every level and strategy zlib has, over text and over noise.
    const auto theMade = mvtest::RunProgram(
        kPython,
        {"-c",
         "import sys, zlib, random\n"
         "r = random.Random(1)\n"
         "text = b''.join(r.choice([b'the ', b'data ', b'of ', b'page\\n', b'12 0 R ']) for _ in range(5000))\n"
         "noise = bytes(r.getrandbits(8) for _ in range(8000))\n"
         "n = 0\n"
         "for data in (text, noise, text + noise):\n"
         "    for level in (0, 1, 6, 9):\n"
         "        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED):\n"
         "            c = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)\n"
         "            open('%s/%d.z' % (sys.argv[1], n), 'wb').write(c.compress(data) + c.flush())\n"
         "            n += 1\n"
         "print(n)\n",
         theDir.path().string()},
        theDir.path());
    ASSERT_EQ(theMade.exitCode, 0) << theMade.err;
    const int theCount = std::stoi(theMade.out);
    std::string theProgram;
    std::string theWanted;
    for (int i = 0; i < theCount; ++i) {
        const fs::path theFile = theDir.path() / (std::to_string(i) + ".z");
        const auto theZlib = mvtest::RunProgram(kZlibFlate, {"-uncompress"}, theDir.path(), mvtest::ReadFileBytes(theFile));
        ASSERT_EQ(theZlib.exitCode, 0) << theZlib.err;
        theWanted += hexOf(theZlib.out) + "\n";
        theProgram += decodeProgram(theFile);
    }
    const auto theOurs = psrun(theDir.path(), {}, theProgram);
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    EXPECT_TRUE(theOurs.out == theWanted) << "the decoded bytes differ from zlib-flate's";
}

TEST(FlateBomb, HeldEndsInVMerrorStreamedWithinTheCap) {
    MV_REQUIRE_ORACLES(kPython);
    mvtest::TempDir theDir;
    const std::string theBomb = (theDir.path() / "bomb.z").string();
    const auto theMade = mvtest::RunProgram(kPython, {MV_SOURCE_DIR "/tests/support/make_flate_bomb.py", theBomb}, theDir.path());
    ASSERT_EQ(theMade.exitCode, 0) << theMade.err;
    const auto theHeld = psrun(theDir.path(), {"-m", "64"},
                               "(" + theBomb + ") (r) file << /Filter /FlateDecode >> /ReusableStreamDecode filter pop");
    EXPECT_NE((theHeld.out + theHeld.err).find("VMerror"), std::string::npos) << theHeld.out << theHeld.err;
    // Streamed under the same cap, the gigabyte never stays: the job reads on until its deadline or the
    // bomb's end (its check value is wrong), whichever comes first on this machine, and counts what it read.
    const auto theStreamed = psrun(theDir.path(), {"-m", "64", "-t", "1"},
                                   "/n 0 def /f (" + theBomb + ") (r) file /FlateDecode filter def "
                                   "{ { f 65535 string readstring exch length n add /n exch def not { exit } if } loop } stopped "
                                   "{ $error /errorname get =only ( ) print } if n =");
    const std::string theOutput = theStreamed.out + theStreamed.err;
    EXPECT_EQ(theOutput.find("VMerror"), std::string::npos) << theOutput;
    EXPECT_TRUE(theOutput.find("timeout") != std::string::npos || theOutput.find("1073741824") != std::string::npos)
        << theOutput;
}

}  // namespace
