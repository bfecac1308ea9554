// The eexec, PFB, RC4 and AES filters: eexec against Ghostscript's eexecDecode on the standard fonts, PFB
// against t1ascii, RC4 and AES-CBC against the published test vectors, and the eexec operator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/AESFilter.h"
#include "pssrc/filter/EexecFilter.h"
#include "pssrc/filter/PFBFilter.h"
#include "pssrc/filter/RC4Filter.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kT1ascii[] = "/usr/bin/t1ascii";
constexpr char kType1Folder[] = "/usr/share/fonts/type1/urw-base35";
constexpr char kPFBFolder[] = "/usr/share/fonts/X11/Type1";

// Collects the stream through block reads until one returns 0. The 777-byte buffer is no multiple
// of 16 (48 blocks and 9 bytes), so over AES data the reads end inside cipher blocks and the
// filter has to carry the rest over. An error also ends the loop early, so callers that care ask
// hasError themselves.
std::string readAll(CPSStream& ioStream) {
    std::string theOut;
    uint8_t theBuffer[777];
    for (size_t theCount; (theCount = ioStream.readBytes(theBuffer, sizeof theBuffer)) > 0;)
        theOut.append(reinterpret_cast<const char*>(theBuffer), theCount);
    return theOut;
}

// Takes the single-byte path through the same filter, so that tests can hold it against readAll.
// getChar returns an int: byte 0xFF arrives as 255 and stays distinct from the negative end value,
// and the cast to char comes after that test.
std::string readByteByByte(CPSStream& ioStream) {
    std::string theOut;
    for (int theByte; (theByte = ioStream.getChar()) >= 0;) theOut.push_back(static_cast<char>(theByte));
    return theOut;
}

// Decrypts with 55665 as the starting key and drops the first 4 decrypted bytes. The locals are
// declared in the order they depend on each other, so the filter is destroyed before its source
// and the source before the context.
std::string eexecDecrypt(const std::string& inCipher) {
    PSContext theContext;
    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(inCipher.data()), inCipher.size(), StreamMode::Read,
                               ExtLink::No);
    EexecFilter theFilter(theSource, 55665, 4, ExtLink::No);
    return readAll(theFilter);
}

// The flag picks the read path and leaves the decoding alone, so both settings must give the same
// bytes for the same file.
std::string pfbDecode(const std::string& inFile, bool inByteByByte = false) {
    PSContext theContext;
    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(inFile.data()), inFile.size(), StreamMode::Read, ExtLink::No);
    PFBFilter theFilter(theSource, ExtLink::No);
    return inByteByByte ? readByteByByte(theFilter) : readAll(theFilter);
}

// Writes two lower-case digits for a byte, high half first. inPerLine counts bytes, not digits,
// and must not be 0, as it is a divisor.
std::string toHexLines(const std::string& inBytes, size_t inPerLine) {
    static const char kDigits[] = "0123456789abcdef";
    std::string theText;
    for (size_t i = 0; i < inBytes.size(); ++i) {
        const auto theByte = static_cast<uint8_t>(inBytes[i]);
        theText += kDigits[theByte >> 4];
        theText += kDigits[theByte & 15];
        // The break follows each full line, the last one included, while a partial line gets none:
        // three bytes aa bb cc at 2 per line give "aabb\ncc". A text shorter than one line can
        // therefore be continued by appending digits.
        if ((i + 1) % inPerLine == 0) theText += '\n';
    }
    return theText;
}

// Builds one PFB segment: the marker 0x80, the type, the data length in four bytes and the data.
// Type 3 is the end mark and has neither length nor data, so inData is ignored for it.
std::string pfbSegment(int inType, const std::string& inData) {
    std::string theSegment = {'\x80', static_cast<char>(inType)};
    if (inType == 3) return theSegment;
    // The length goes out with its lowest byte first: "abcdef" as type 1 starts 80 01 06 00 00 00,
    // which makes the header six bytes long.
    for (int i = 0; i < 4; ++i) theSegment += static_cast<char>((inData.size() >> (8 * i)) & 0xFF);
    return theSegment + inData;
}

// The published Type 1 encryption, with the eexec key.
std::string eexecEncrypt(const std::string& inPlain) {
    std::string theCipher;
    uint16_t theKey = 55665;
    for (const char c : inPlain) {
        // The high byte of the key masks the plain byte. The first key is 0xD971, so a leading 'l'
        // (0x6C) becomes 0x6C ^ 0xD9 = 0xB5.
        const auto theByte = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ (theKey >> 8));
        theCipher += static_cast<char>(theByte);
        // The cipher byte, not the plain one, drives the key, so a decrypter can follow with what
        // it reads. The unsigned constants matter: the sum can reach 65790, and 65790 * 52845 is
        // about 3.48 billion, too much for a 32-bit int but within 32 unsigned bits. The cast then
        // keeps the low 16 bits.
        theKey = static_cast<uint16_t>((theByte + theKey) * 52845u + 22719u);
    }
    return theCipher;
}

// The eexec section of a .t1 font: the bytes after "eexec" and its line end.
std::string eexecSection(const fs::path& inFont) {
    // The result runs to the end of the font file, with whatever follows the encrypted part. That
    // does not disturb the comparison, because both decrypters are given the same bytes.
    const std::string theFont = mvtest::ReadFileBytes(inFont);
    size_t theStart = theFont.find("eexec");
    // A font without the word yields an empty section, which the caller's size check turns into a
    // failure instead of a comparison of nothing with nothing.
    if (theStart == std::string::npos) return {};
    theStart += 5;
    while (theStart < theFont.size() && (theFont[theStart] == '\r' || theFont[theStart] == '\n')) ++theStart;
    return theFont.substr(theStart);
}

// Binary and hexadecimal eexec data decrypt as Ghostscript's eexecDecode filter does (which keeps no
// leading white space of its own: the sections start at their first cipher byte).
TEST(EexecFilter, AgreesWithGhostscriptOnTheStandardFonts) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    for (const char* theName : {"NimbusRoman-Regular.t1", "NimbusSans-BoldItalic.t1", "StandardSymbolsPS.t1", "Z003-MediumItalic.t1"}) {
        SCOPED_TRACE(theName);
        const std::string theCipher = eexecSection(fs::path(kType1Folder) / theName);
        ASSERT_GT(theCipher.size(), 1000u);
        mvtest::WriteFileBytes(theDir / "cipher.bin", theCipher);
        // The PostScript loop copies the decrypted file in pieces of up to 65536 bytes. readstring
        // leaves the piece and a flag that is false once the data end; the piece is written before
        // the flag is tested, so the short last one is not lost. closefile then flushes the output
        // before the test reads it.
        const auto theRun = mvtest::RunProgram(pstest::kGhostscript,
                                               {"-q", "-dNODISPLAY", "-dNOSAFER", "-dBATCH", "-c",
                                                "(" + (theDir / "cipher.bin").string() +
                                                    ") (r) file << /seed 55665 >> /eexecDecode filter /f exch def (" + (theDir / "plain.gs").string() +
                                                    ") (w) file /o exch def { f 65536 string readstring exch o exch writestring not "
                                                    "{ exit } if } loop o closefile"},
                                               theDir.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        const std::string theExpected = mvtest::ReadFileBytes(theDir / "plain.gs");
        // Guards the comparison below: if Ghostscript wrote next to nothing while exiting with 0,
        // equal but nearly empty results would prove nothing.
        ASSERT_GT(theExpected.size(), 1000u);
        EXPECT_EQ(eexecDecrypt(theCipher), theExpected);
        // The same bytes as hexadecimal text with line breaks, and after leading white space.
        EXPECT_EQ(eexecDecrypt("\r\n \t" + toHexLines(theCipher, 32)), theExpected);
    }
}

TEST(EexecFilter, LeadingBytesDecideTheForm) {
    std::string thePlain;
    // The factor 37 is odd, so the 96 values are all different modulo 256. A byte lost, doubled or
    // moved therefore shows, and the values include ones outside ASCII.
    for (int i = 0; i < 96; ++i) thePlain += static_cast<char>(i * 37 + 11);
    // "lead" fills the four bytes that decryption drops. Its first cipher byte is 0xB5, no
    // hexadecimal digit, so the data count as binary.
    const std::string theCipher = eexecEncrypt("lead" + thePlain);
    // The cases below cut pieces from this cipher text, so their results mean something only if
    // the whole of it decrypts first.
    ASSERT_EQ(eexecDecrypt(theCipher), thePlain);
    struct Case {
        const char* name;
        std::string cipher;
        size_t plainLength;  // of thePlain's start expected
    };
    // The first three cases never get past the four leading bytes, so they deliver nothing. In the
    // last, ten cipher bytes become 20 digits without a line break, since 64 bytes would fill a
    // line. The added "7" has no partner and is dropped, and ten bytes less the four leading ones
    // leave 6.
    const Case kCases[] = {
        {"empty", "", 0},
        {"white space only", " \r\n\t", 0},
        {"binary, cut inside the leading bytes", theCipher.substr(0, 3), 0},
        {"hexadecimal, odd last digit dropped", toHexLines(theCipher.substr(0, 10), 64) + "7", 6},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        EXPECT_EQ(eexecDecrypt(theCase.cipher), thePlain.substr(0, theCase.plainLength));
    }
    // A byte that is no hexadecimal digit among the first four makes everything raw, however
    // hexadecimal the rest is: "d9 4" has a space, itself a cipher byte then.
    const std::string theMixed = "d9 4f0011";
    // The expected text is worked out here from the nine characters taken as cipher bytes, which
    // leaves five after the leading four. Read as hexadecimal, the same text would be just four
    // bytes, d9 4f 00 11, and deliver nothing, so the two readings cannot be confused.
    std::string theRaw;
    uint16_t theKey = 55665;
    for (size_t i = 0; i < theMixed.size(); ++i) {
        const auto theCipherByte = static_cast<uint8_t>(theMixed[i]);
        if (i >= 4) theRaw += static_cast<char>(theCipherByte ^ (theKey >> 8));
        // The key moves on for the first four bytes too: their plain values are dropped, but the
        // fifth byte decrypts properly only with the key they lead to.
        theKey = static_cast<uint16_t>((theCipherByte + theKey) * 52845u + 22719u);
    }
    EXPECT_EQ(eexecDecrypt(theMixed), theRaw);
}

// PFB fonts read as t1ascii writes them: the text segments as they are, the binary segment as the
// hexadecimal digits of its bytes (compared without white space, which t1ascii adds as line breaks).
TEST(PFBFilter, AgreesWithT1ascii) {
    MV_REQUIRE_ORACLES(kT1ascii);
    mvtest::TempDir theDir;
    for (const char* theName : {"NimbusRoman-Regular.pfb", "NimbusMonoPS-Bold.pfb", "StandardSymbolsPS.pfb"}) {
        SCOPED_TRACE(theName);
        const fs::path thePath = fs::path(kPFBFolder) / theName;
        const std::string theFile = mvtest::ReadFileBytes(thePath);
        ASSERT_GT(theFile.size(), 1000u);
        const auto theRun = mvtest::RunProgram(kT1ascii, {thePath.string(), (theDir / "font.pfa").string()}, theDir.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        // The first segment is text and the second binary in these files.
        ASSERT_EQ(static_cast<uint8_t>(theFile[1]), 1);
        // The first header takes bytes 0 to 5, with the length in bytes 2 to 5, lowest first. The
        // text follows at 6, so the second header starts at 6 + theTextLength and its length field
        // at 8 + theTextLength.
        const size_t theTextLength = static_cast<uint8_t>(theFile[2]) | static_cast<uint8_t>(theFile[3]) << 8 |
                                     static_cast<uint8_t>(theFile[4]) << 16 | static_cast<uint8_t>(theFile[5]) << 24;
        const size_t theBinaryLength = static_cast<uint8_t>(theFile[8 + theTextLength]) |
                                       static_cast<uint8_t>(theFile[9 + theTextLength]) << 8 |
                                       static_cast<uint8_t>(theFile[10 + theTextLength]) << 16 |
                                       static_cast<uint8_t>(theFile[11 + theTextLength]) << 24;
        const std::string theOurs = pfbDecode(theFile);
        // Strictly greater, as a further text segment must follow the binary one. This also keeps
        // the substr calls below within the string.
        ASSERT_GT(theOurs.size(), theTextLength + theBinaryLength);
        // Cutting our output at the lengths from the file works because the filter replaces a CR
        // by one LF and so keeps the length of a text segment. The binary part is turned into
        // digits here, as t1ascii does it in its output.
        const std::string theAsText = theOurs.substr(0, theTextLength) + toHexLines(theOurs.substr(theTextLength, theBinaryLength), 64) +
                                      theOurs.substr(theTextLength + theBinaryLength);
        // Applied to both sides, so that line breaks and the case of hexadecimal digits do not
        // count. The cast to unsigned char is needed because std::tolower is undefined for
        // negative values other than EOF, and bytes from 0x80 up can be negative as char.
        const auto theSquashed = [](std::string inText) {
            std::erase_if(inText, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
            for (char& c : inText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return inText;
        };
        EXPECT_EQ(theSquashed(theAsText), theSquashed(mvtest::ReadFileBytes(theDir / "font.pfa")));
        EXPECT_EQ(pfbDecode(theFile, true), theOurs);
    }
}

TEST(PFBFilter, Segments) {
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    // Each CR in text turns into LF by itself, so CR LF gives two LFs, while a CR in a binary
    // segment stays. In the segment that is too long, nine bytes keep the six of the header, which
    // announces 6, and three of data. The header cut short has just two of its four length bytes.
    // Strings holding a zero byte are built with an explicit length, or they would end at that
    // byte.
    const Case kCases[] = {
        {"text CR becomes LF, binary unchanged",
         pfbSegment(1, "%!FontType1\r/a 1 def\r\n") + pfbSegment(2, std::string("\r\x00\x80\xff", 4)) + pfbSegment(1, "end\r") +
             pfbSegment(3, ""),
         "%!FontType1\n/a 1 def\n\n" + std::string("\r\x00\x80\xff", 4) + "end\n"},
        {"no closing segment: the data end with the file", pfbSegment(1, "abc") + pfbSegment(2, "xyz"), "abcxyz"},
        {"a type 3 segment ends the data", pfbSegment(1, "abc") + pfbSegment(3, "") + pfbSegment(1, "after"), "abc"},
        {"bytes before a segment header are skipped", "junk" + pfbSegment(1, "abc"), "abc"},
        {"a segment longer than the file ends with the file", pfbSegment(1, "abcdef").substr(0, 9), "abc"},
        {"a header cut short delivers nothing", std::string("\x80\x01\x05\x00", 4), ""},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        // Both read paths must meet the same segment borders, ends and CR replacements, so each
        // case goes through a fresh filter twice.
        EXPECT_EQ(pfbDecode(theCase.file), theCase.expected);
        EXPECT_EQ(pfbDecode(theCase.file, true), theCase.expected);
    }
}

// The type 3 segment has already ended the data when the filter is rewound. Going back to 0 must
// therefore clear that end and start over at the first header, or the second read would be empty.
// Position 3, inside the text, is refused.
TEST(PFBFilter, RewindsToTheStartOnly) {
    PSContext theContext;
    const std::string theFile = pfbSegment(1, "hello\r") + pfbSegment(3, "");
    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theFile.data()), theFile.size(), StreamMode::Read, ExtLink::No);
    PFBFilter theFilter(theSource, ExtLink::No);
    EXPECT_EQ(readAll(theFilter), "hello\n");
    EXPECT_FALSE(theFilter.setPosition(3));
    EXPECT_TRUE(theFilter.setPosition(0));
    EXPECT_EQ(readAll(theFilter), "hello\n");
}

// The file operator reads a PFB file as its font program; closing it closes the file.
TEST(PFBFilter, FilesNamedPFB) {
    mvtest::TempDir theDir;
    const std::string theFolder = theDir.path().string();
    // Decoded, this is nine bytes: seven of text with the CR as LF, and two of binary. That is
    // less than the 100-byte string in the program, so one readstring reaches the end and returns
    // the short piece.
    mvtest::WriteFileBytes(theDir / "font.pfb", pfbSegment(1, "%!Font\r") + pfbSegment(2, "\x01\x02") + pfbSegment(3, ""));
    mvtest::WriteFileBytes(theDir / "program.ps", "(" + theFolder + "/font.pfb) (r) file dup 100 string readstring pop print "
                                                  "dup closefile status ==\n");
    // Running psrun through env sets QUENNPS for that one process and leaves the environment of
    // the test program as it is.
    const auto theRun = mvtest::RunProgram("/usr/bin/env", {"QUENNPS=" + theFolder, MV_BINARY_DIR "/psrun", (theDir / "program.ps").string()},
                                           theDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    // The literal is split on purpose: a hexadecimal escape takes as many digits as follow, so
    // "\x02false" would read the f and the a as part of the number. The "false" is what status
    // reports for the closed file.
    EXPECT_EQ(theRun.out, "%!Font\n\x01\x02" "false\n");
}

struct RC4Vector {
    std::vector<uint8_t> key;
    // Where in the keystream the 16 expected bytes begin. What comes before has to be generated
    // but is not compared.
    size_t offset;
    const char* keystream;  // 16 bytes in hexadecimal
};

// RFC 6229's keystreams for its 40-bit and 128-bit keys.
const RC4Vector kRC4Vectors[] = {
    {{1, 2, 3, 4, 5}, 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {{1, 2, 3, 4, 5}, 16, "6982944f18fc82d589c403a47a0d0919"},
    {{1, 2, 3, 4, 5}, 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {{1, 2, 3, 4, 5}, 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {{1, 2, 3, 4, 5}, 4096, "ff25b58995996707e51fbdf08b34d875"},
    {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
};

// With SIZE_MAX bytes to a line no break is ever inserted, so the result compares directly with
// the one-line digits of the vectors.
std::string hexOf(const uint8_t* inBytes, size_t inCount) {
    return toHexLines(std::string(reinterpret_cast<const char*>(inBytes), inCount), SIZE_MAX);
}

TEST(RC4Filter, PublishedKeystreams) {
    PSContext theContext;
    for (const RC4Vector& theVector : kRC4Vectors) {
        SCOPED_TRACE(theVector.offset);
        // The keystream is the decryption of zeros, through the cipher and through the filter's reads.
        RC4Cipher theCipher;
        ASSERT_TRUE(theCipher.setKey(theVector.key.data(), theVector.key.size()));
        // RC4 has no way to jump ahead, so the input covers the offset as well: for offset 240 it
        // is 256 bytes long and the last 16 are compared. XOR with zero leaves the keystream
        // itself.
        std::vector<uint8_t> theZeros(theVector.offset + 16, 0);
        theCipher.crypt(theZeros.data(), theZeros.size());
        EXPECT_EQ(hexOf(theZeros.data() + theVector.offset, 16), theVector.keystream);

        const std::string theInput(theVector.offset + 16, '\0');
        // Source and filter are built anew for each read path, because reading uses up the source
        // and moves the cipher state on.
        for (const bool theByteByByte : {false, true}) {
            StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theInput.data()), theInput.size(), StreamMode::Read,
                                       ExtLink::No);
            RC4Filter theFilter(theSource, ExtLink::No);
            ASSERT_TRUE(theFilter.setKey(theVector.key.data(), theVector.key.size()));
            const std::string theOut = theByteByByte ? readByteByByte(theFilter) : readAll(theFilter);
            // An assertion, not an expectation: the next line reads 16 bytes at the offset and
            // would run past the end of a shorter result.
            ASSERT_EQ(theOut.size(), theInput.size());
            EXPECT_EQ(hexOf(reinterpret_cast<const uint8_t*>(theOut.data()) + theVector.offset, 16), theVector.keystream);
        }
    }
}

TEST(RC4Filter, KeysAndMixedReads) {
    const uint8_t theKey[5] = {1, 2, 3, 4, 5};
    RC4Cipher theCipher;
    // Five bytes, 40 bits, is accepted and one byte less refused, which pins the lower limit of
    // the key length.
    EXPECT_FALSE(theCipher.setKey(theKey, 4));
    EXPECT_TRUE(theCipher.setKey(theKey, 5));

    PSContext theContext;
    std::string theInput(70000, '\0');
    // i * 31 alone would repeat every 256 bytes. Adding i >> 9 changes the pattern every 512
    // bytes, so a block delivered twice or from the wrong place is more likely to show.
    for (size_t i = 0; i < theInput.size(); ++i) theInput[i] = static_cast<char>(i * 31 + (i >> 9));
    // Each call makes a new source at the start of the same bytes. theInput is captured by
    // reference and must not change or go away while such a source is in use.
    const auto theSource = [&] {
        return StringDataSource(theContext, reinterpret_cast<const uint8_t*>(theInput.data()), theInput.size(), StreamMode::Read,
                                ExtLink::No);
    };
    StringDataSource theWhole = theSource();
    RC4Filter theAll(theWhole, ExtLink::No);
    theAll.setKey(theKey, 5);
    const std::string theExpected = readAll(theAll);
    ASSERT_EQ(theExpected.size(), theInput.size());
    // A few bytes one at a time, then a read large enough to go straight into the caller's memory.
    StringDataSource theMixedSource = theSource();
    RC4Filter theMixed(theMixedSource, ExtLink::No);
    theMixed.setKey(theKey, 5);
    std::string theOut;
    // These three bytes leave the filter in the middle of its data. The large read that follows
    // must go on with the fourth byte and its keystream position, not start over or skip what was
    // already fetched.
    for (int i = 0; i < 3; ++i) theOut.push_back(static_cast<char>(theMixed.getChar()));
    std::string theRest(theInput.size(), '\0');
    // The request is for 70000 bytes with 69997 left, and resize keeps the count delivered. The
    // comparison therefore also demands that this single call returns all the rest.
    theRest.resize(theMixed.readBytes(reinterpret_cast<uint8_t*>(theRest.data()), theRest.size()));
    EXPECT_EQ(theOut + theRest, theExpected);

    // Without a key there is nothing to decrypt with: an error, and no bytes.
    StringDataSource theUnkeyedSource = theSource();
    RC4Filter theUnkeyed(theUnkeyedSource, ExtLink::No);
    // -1 is also what a normal end gives, so hasError is what tells the missing key from empty
    // data.
    EXPECT_EQ(theUnkeyed.getChar(), -1);
    EXPECT_TRUE(theUnkeyed.hasError());
}

// Reads the digits in pairs: "2b7e" gives 0x2b, 0x7e. An odd last digit is ignored, and a pair
// without hexadecimal digits, such as "zz", makes std::stoi throw.
std::vector<uint8_t> bytesOfHex(const std::string& inHex) {
    std::vector<uint8_t> theBytes;
    for (size_t i = 0; i + 1 < inHex.size(); i += 2) theBytes.push_back(static_cast<uint8_t>(std::stoi(inHex.substr(i, 2), nullptr, 16)));
    return theBytes;
}

// CBC-AES128 and CBC-AES256 of NIST SP 800-38A (F.2.1 to F.2.6): four blocks each way.
TEST(AESCipher, PublishedCBCVectors) {
    const std::string kPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                               "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    const struct {
        const char* key;
        const char* cipher;
    } kVectors[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                             "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const auto& theVector : kVectors) {
        SCOPED_TRACE(theVector.key);
        const std::vector<uint8_t> theKey = bytesOfHex(theVector.key);
        AESCipher theCipher;
        ASSERT_TRUE(theCipher.setKey(theKey.data(), theKey.size()));
        std::vector<uint8_t> theBytes = bytesOfHex(kPlain);
        uint8_t theIV[16];
        for (uint8_t i = 0; i < 16; ++i) theIV[i] = i;
        // Encrypts in place. The four blocks are a multiple of 16 bytes already, so no padding is
        // involved at this level.
        theCipher.encrypt(theIV, theBytes.data(), theBytes.size());
        EXPECT_EQ(theBytes, bytesOfHex(theVector.cipher));
        // Decryption in two calls, the IV carried from the first to the second.
        for (uint8_t i = 0; i < 16; ++i) theIV[i] = i;
        // The second block needs the first cipher block, which this call has just overwritten with
        // plain text. It survives only in theIV, so the second call depends on decrypt leaving it
        // there.
        theCipher.decrypt(theIV, theBytes.data(), 16);
        theCipher.decrypt(theIV, theBytes.data() + 16, theBytes.size() - 16);
        EXPECT_EQ(theBytes, bytesOfHex(kPlain));
    }
    AESCipher theCipher;
    const uint8_t theKey[32] = {};
    // Only 16 and 32 bytes are accepted here: 24 is refused although AES itself defines a key of
    // that length. hasKey below shows that refused keys leave the cipher without one.
    for (const size_t theLength : {0, 5, 15, 24, 31, 33}) EXPECT_FALSE(theCipher.setKey(theKey, theLength)) << theLength;
    EXPECT_FALSE(theCipher.hasKey());
}

// PDF data as a writer makes it: the IV, then the plain bytes with their padding, encrypted.
std::string encryptedWithIV(const AESCipher& inCipher, const std::string& inPlain, bool inPad = true) {
    std::string theData(16, '\0');
    for (size_t i = 0; i < 16; ++i) theData[i] = static_cast<char>(0xA0 + i);
    std::string theBody = inPlain;
    // Padding is always added, 1 to 16 bytes that each hold their own count: 4095 plain bytes get
    // one byte of 1, 4096 get a whole block of 16s. Without that extra block a full last block
    // could not be told from padding. With inPad false the caller must pass a multiple of 16
    // bytes.
    if (inPad) theBody.append(16 - inPlain.size() % 16, static_cast<char>(16 - inPlain.size() % 16));
    uint8_t theIV[16];
    // encrypt takes the IV as writable memory, so it works on a copy. The bytes in theData must
    // stay the original ones, because the reader starts from them.
    std::memcpy(theIV, theData.data(), 16);
    inCipher.encrypt(theIV, reinterpret_cast<uint8_t*>(theBody.data()), theBody.size());
    return theData + theBody;
}

TEST(AESFilter, DecryptsWholeAndDamagedData) {
    PSContext theContext;
    AESCipher theCipher;
    const std::vector<uint8_t> theKey = bytesOfHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    ASSERT_TRUE(theCipher.setKey(theKey.data(), theKey.size()));
    // With 8 bytes of padding the body is 9008 bytes, which reads as chunks of 4096, 4096 and 816.
    std::string thePlain(9000, '\0');
    for (size_t i = 0; i < thePlain.size(); ++i) thePlain[i] = static_cast<char>(i * 7 + (i >> 8));
    thePlain.back() = 'z';  // no padding byte
    // Damaged data reads as far as it goes, without a last block whose padding failed, with a message
    // that says what is wrong and the damage noted in the context.
    constexpr char kCut[] = "Damaged AES data: cut inside a block\n";
    // In the out-of-range case the last plain byte is 31 * 7 = 217, more than 16. In the broken
    // one it is 3, but the bytes before it are 2 and 1 instead of 3. The case cut inside a block
    // keeps the IV, six whole blocks and 7 bytes, so at most 96 plain bytes can come out.
    const struct {
        std::string data;
        std::string plain;
        const char* why;
        const char* message = "";
    } kCases[] = {
        {encryptedWithIV(theCipher, ""), "", "a block of padding alone"},
        {encryptedWithIV(theCipher, thePlain.substr(0, 1)), thePlain.substr(0, 1), "one byte"},
        {encryptedWithIV(theCipher, thePlain.substr(0, 16)), thePlain.substr(0, 16), "one block, then a block of padding"},
        // The filter reads 4096 bytes at a time after the IV.
        {encryptedWithIV(theCipher, thePlain.substr(0, 4095)), thePlain.substr(0, 4095), "padding in the last block of a read"},
        {encryptedWithIV(theCipher, thePlain.substr(0, 4096)), thePlain.substr(0, 4096), "padding alone in the next read"},
        {encryptedWithIV(theCipher, thePlain), thePlain, "three chunks"},
        {encryptedWithIV(theCipher, thePlain.substr(0, 32), false), thePlain.substr(0, 16),
         "a last byte over 16 is no padding: the block is dropped", "Damaged AES data: padding out of range\n"},
        {encryptedWithIV(theCipher, thePlain.substr(0, 29) + "\x01\x02\x03", false), thePlain.substr(0, 16),
         "a last byte whose padding bytes differ: the block is dropped", "Damaged AES data: padding broken\n"},
        {encryptedWithIV(theCipher, thePlain.substr(0, 100)).substr(0, 16 + 96 + 7), thePlain.substr(0, 96),
         "a last block cut short is dropped", kCut},
        {encryptedWithIV(theCipher, "abc").substr(0, 16), "", "the IV alone"},
        {encryptedWithIV(theCipher, "abc").substr(0, 9), "", "an IV cut short", "Damaged AES data: cut inside its IV\n"},
        {"", "", "no data"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.why);
        for (const bool theByteByByte : {false, true}) {
            StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theCase.data.data()), theCase.data.size(),
                                       StreamMode::Read, ExtLink::No);
            AESFilter theFilter(theSource, ExtLink::No);
            ASSERT_TRUE(theFilter.setKey(theKey.data(), theKey.size()));
            // The context is shared by all cases, so the last message and the noted damage are
            // emptied before each read. Otherwise an undamaged case would find the text of an
            // earlier one.
            theContext.message("%s", "");
            theContext.clearDataDamage();
            const std::string theOut = theByteByByte ? readByteByByte(theFilter) : readAll(theFilter);
            EXPECT_EQ(theContext.lastMessage(), theCase.message);
            // The damage noted in the context is the message without its line end. The break is
            // added back only when there is damage, so that no damage compares equal to an empty
            // message.
            EXPECT_EQ(theContext.dataDamage() + (theContext.dataDamage().empty() ? "" : "\n"), theCase.message);
            // A cut-short block leaves the one before it last: its last byte may be read as padding.
            if (theCase.data.size() > 16 && (theCase.data.size() - 16) % 16 != 0) {
                // The output may stop up to one block early but must match as far as it goes: with
                // 96 expected bytes, between 80 and 96 are accepted.
                EXPECT_EQ(theOut, theCase.plain.substr(0, theOut.size()));
                EXPECT_GE(theOut.size(), theCase.plain.size() - 16);
            } else {
                EXPECT_EQ(theOut, theCase.plain);
            }
            // Damaged data are reported through the message and the context, and the stream itself
            // simply ends. hasError stays for cases such as a missing key.
            EXPECT_FALSE(theFilter.hasError());
        }
        // Strings decrypt in place through the same rules.
        std::string theString = theCase.data;
        const char* theDamage = nullptr;
        // The plain bytes end up at the start of the string, over the IV, and the returned length
        // says how many count. What lies behind them is left out of the comparison.
        const size_t thePlainLength =
            theCipher.decryptWithIV(reinterpret_cast<uint8_t*>(theString.data()), theString.size(), theDamage);
        StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theCase.data.data()), theCase.data.size(),
                                   StreamMode::Read, ExtLink::No);
        AESFilter theFilter(theSource, ExtLink::No);
        theFilter.setKey(theKey.data(), theKey.size());
        // Compared with the filter's output, not with theCase.plain, so the case where the exact
        // length is left open is also held to one common result.
        EXPECT_EQ(theString.substr(0, thePlainLength), readAll(theFilter));
    }

    // Without a key there is nothing to decrypt with: an error, and no bytes.
    const std::string theData = encryptedWithIV(theCipher, "abc");
    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theData.data()), theData.size(), StreamMode::Read,
                               ExtLink::No);
    AESFilter theUnkeyed(theSource, ExtLink::No);
    // A 20-byte key is refused, and the filter must then behave as if no key had been set at all.
    EXPECT_FALSE(theUnkeyed.setKey(theKey.data(), 20));
    EXPECT_EQ(theUnkeyed.getChar(), -1);
    EXPECT_TRUE(theUnkeyed.hasError());
}

// eexec runs the decrypted text with systemdict current; end takes it off again.
TEST(EexecOperator, RunsTheDecryptedText) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    // A program (after four leading bytes) that notes the dictionary stack it runs with and ends as a
    // font's private part does.
    const std::string theEncrypted = eexecEncrypt("abcd userdict /seen currentdict systemdict eq put userdict /depth countdictstack put "
                                                  "(tail) currentfile closefile");
    // /seen records whether systemdict was current, and /depth how many dictionaries were on the
    // stack. The file_binary case subtracts the count taken before eexec from /depth, which gives
    // 1 if eexec added one dictionary, and counts again afterwards to see that it is gone.
    mvtest::WriteFileBytes(theDir / "secret.bin", theEncrypted);
    // Text after the closing of the decrypted file is not run.
    mvtest::WriteFileBytes(theDir / "closed.bin", eexecEncrypt("abcd (tail) currentfile closefile\nuserdict /ran true put\n"));
    // The leading line break and the one after every 20 bytes make the operator skip white space
    // both before and inside the digits.
    mvtest::WriteFileBytes(theDir / "secret.hex", "\n" + toHexLines(theEncrypted, 20));
    // @ stands for the fixture folder.
    const pstest::DiffCase kCases[] = {
        {"file_binary", "countdictstack (@/secret.bin) (r) file eexec userdict /seen get depth 4 -1 roll sub countdictstack", nullptr,
         nullptr},
        {"file_hex", "(@/secret.hex) (r) file eexec userdict /seen get", nullptr, nullptr},
        {"string", "(@/secret.bin) (r) file 1000 string readstring pop eexec userdict /seen get", nullptr, nullptr},
        {"after_close", "(@/secret.bin) (r) file dup eexec exch read", nullptr, nullptr},
        {"text_after_closefile", "(@/closed.bin) (r) file eexec userdict /ran known", nullptr, nullptr},
        {"procedure", "(@/secret.bin) (r) file 1000 string readstring pop /sec exch def { sec userdict /sec () put } eexec userdict /seen get",
         nullptr, nullptr},
        // The procedure runs while the filter reads its leading bytes, and reclaims VM there.
        {"procedure_reclaims", "(@/secret.bin) (r) file 1000 string readstring pop /sec exch def "
         "{ 2 vmreclaim sec userdict /sec () put } eexec userdict /seen get", nullptr, nullptr},
        {"typecheck", "5 eexec", nullptr, nullptr},
        {"empty_string", "() eexec 1", nullptr, nullptr},
    };
    const std::string theFolder = theDir.path().string();
    // All cases go into one program, in the order of kCases, so each interpreter is started once
    // for the whole list. The text of a case gets the real folder for its @ before it is added.
    std::string theProgram = pstest::kDumpPrologue;
    for (const pstest::DiffCase& theCase : kCases) {
        std::string theText = theCase.program;
        for (size_t theAt; (theAt = theText.find('@')) != std::string::npos;) theText.replace(theAt, 1, theFolder);
        theProgram += pstest::snippetLines(theCase.name, theText);
    }
    // Both interpreters need to reach the fixture folder: the QUENNPS setting names it for ours,
    // and --permit-file-read allows Ghostscript to read there.
    const pstest::BothRuns theRuns =
        pstest::runBothWith(theProgram, theDir.path(), {"QUENNPS=" + theFolder}, {"--permit-file-read=" + theFolder + "/"});
    pstest::expectCasesAgree(kCases, theRuns.ours.out, theRuns.gs.out);
}

}  // namespace
