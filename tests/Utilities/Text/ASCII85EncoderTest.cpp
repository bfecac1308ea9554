/*
 * Checks the encoder that turns bytes into ASCII85 text on a Channel, against fixed texts, against
 * a decoder written here and against Ghostscript. Encode carries the data through a channel held
 * in memory and returns the text, which Decode or Ghostscript turns back into bytes for
 * comparison. Finish has to follow the last Write, because it puts out the incomplete tuple and
 * the end marker.
 */
#include "Utilities/Text/ASCII85Encoder.h"
#include "Utilities/Channels/FilChan.h"
#include "Utilities/Channels/MemBlockStore.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& inData) {
    MemBlockStore theStore;
    auto theChannel = NewFilChan(&theStore);
    ASCII85Encoder theEncoder(theChannel.get());
    // Feed in uneven pieces, so tuples straddle the calls.
    for (size_t i = 0; i < inData.size(); i += 7) {
        size_t thePiece = std::min<size_t>(7, inData.size() - i);
        EXPECT_EQ(thePiece, theEncoder.Write(inData.data() + i, thePiece));
    }
    EXPECT_TRUE(theEncoder.Finish());
    std::string theText(static_cast<size_t>(theChannel->Length()), '\0');
    // Writing left the position at the end of the channel, so without the rewind the read would
    // find nothing.
    theChannel->Rewind();
    theChannel->Read(theText.data(), theText.size());
    return theText;
}

// An independent ASCII85 decoder: whitespace ignored, "z" for four zeros, "~>" ends the data.
std::optional<std::string> Decode(const std::string& inText) {
    std::string theOut;
    uint64_t theValue = 0;
    int theCount = 0;
    for (size_t i = 0; i < inText.size(); ++i) {
        char c = inText[i];
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        if (c == '~') {
            // A group of n characters stands for n - 1 bytes, so a single one left over before the
            // marker cannot be valid.
            if (i + 1 >= inText.size() || inText[i + 1] != '>' || theCount == 1) return std::nullopt;
            if (theCount > 0) {
                // Missing digits are filled with 84, the highest, so that the bytes kept are not
                // rounded down. For "!!" the value goes 0, 84, 7224, 614124; its top byte is 0,
                // the one byte encoded.
                for (int k = theCount; k < 5; ++k) theValue = theValue * 85 + 84;
                for (int k = 0; k < theCount - 1; ++k) theOut += static_cast<char>(theValue >> (24 - 8 * k));
            }
            return theOut;
        }
        // Only valid between tuples: inside one, "z" falls through to the range check below and is
        // refused as lying above "u".
        if (c == 'z' && theCount == 0) {
            theOut.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return std::nullopt;
        theValue = theValue * 85 + static_cast<uint64_t>(c - '!');
        if (++theCount == 5) {
            // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold, hence the 64-bit
            // value and this check.
            if (theValue > 0xFFFFFFFFu) return std::nullopt;
            for (int k = 0; k < 4; ++k) theOut += static_cast<char>(theValue >> (24 - 8 * k));
            theValue = 0;
            theCount = 0;
        }
    }
    return std::nullopt;  // no end marker
}

std::string RandomBytes(size_t inCount, uint32_t inSeed) {
    // The fixed seed gives the same bytes on each run. At least a quarter of them are zero, so a
    // large sample also contains whole zero tuples and thus the "z" form.
    std::mt19937 theRandom(inSeed);
    std::string theBytes(inCount, '\0');
    for (auto& c : theBytes) c = static_cast<char>(theRandom() % 4 == 0 ? 0 : theRandom());
    return theBytes;
}

// "Man " is 0x4D616E20, in base 85 the digits 24 73 80 78 61; adding 33 to each gives "9jqo^".
TEST(ASCII85Encoder, KnownOutputs) {
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } kCases[] = {
        {"four zero bytes become z", std::string(4, '\0'), "z~>"},
        {"a single zero byte becomes two characters", std::string(1, '\0'), "!!~>"},
        {"a partial zero tuple is never z", std::string(3, '\0'), "!!!!~>"},
        {"nothing at all", "", "~>"},
        {"a full tuple", "Man ", "9jqo^~>"},
        {"all ones", "\xFF\xFF\xFF\xFF", "s8W-!~>"},
    };
    for (const auto& theCase : kCases) EXPECT_EQ(theCase.out, Encode(theCase.in)) << theCase.what;
}

// 60 tuples make 300 characters: four lines of 14 tuples, 70 characters each, and 20 left over,
// which the end marker follows without a line break.
TEST(ASCII85Encoder, LinesHoldSeventyCharactersEndedByCrLf) {
    std::string theData;
    for (int i = 0; i < 60; ++i) theData += "Man ";
    std::string theLine;
    for (int i = 0; i < 14; ++i) theLine += "9jqo^";
    std::string theExpected;
    for (int i = 0; i < 4; ++i) theExpected += theLine + "\r\n";
    theExpected += theLine.substr(0, 20) + "~>";
    EXPECT_EQ(theExpected, Encode(theData));
}

TEST(ASCII85Encoder, RoundTripsThroughAnIndependentDecoder) {
    // Lengths 0 to 9 cover the empty input and each size of incomplete tuple, alone and after
    // whole ones.
    for (size_t theLength = 0; theLength <= 9; ++theLength) {
        std::string theData = RandomBytes(theLength, static_cast<uint32_t>(theLength));
        EXPECT_EQ(theData, Decode(Encode(theData))) << theLength;
    }
    std::string theLarge = RandomBytes(1 << 20, 99);
    std::string theText = Encode(theLarge);
    EXPECT_EQ(theLarge, Decode(theText));
    size_t theStart = 0;
    // A "z" takes one character instead of five, so line ends also fall inside tuples here; the
    // width must still be exactly 70.
    for (size_t theEnd; (theEnd = theText.find("\r\n", theStart)) != std::string::npos; theStart = theEnd + 2)
        ASSERT_EQ(70u, theEnd - theStart);
}

// Ghostscript reads the encoder's text through its own ASCII85Decode filter.
TEST(ASCII85Encoder, GhostscriptDecodesTheOutput) {
    constexpr char kGhostscript[] = "/usr/bin/gs";
    MV_REQUIRE_ORACLES(kGhostscript);
    mvtest::TempDir theDir;
    // 100003 is 4 * 25000 + 3, so the data ends in an incomplete tuple.
    std::string theData = RandomBytes(100003, 5);
    mvtest::WriteFileBytes(theDir / "data.a85", Encode(theData));
    // readstring returns false along with the last, shorter piece, so the loop writes the piece
    // first and tests the flag afterwards. Closing the file flushes it.
    std::string theProgram =
        "/in (" + (theDir / "data.a85").string() + ") (r) file /ASCII85Decode filter def\n"
        "/out (" + (theDir / "data.bin").string() + ") (w) file def\n"
        "{ in 4096 string readstring exch out exch writestring not { exit } if } loop out closefile\n";
    mvtest::WriteFileBytes(theDir / "copy.ps", theProgram);
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        kGhostscript,
        {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dNODISPLAY", "--permit-file-all=" + theDir.path().string() + "/",
         (theDir / "copy.ps").string()},
        theDir.path());
    ASSERT_EQ(0, theRun.exitCode) << theRun.err;
    EXPECT_EQ(theData, mvtest::ReadFileBytes(theDir / "data.bin"));
}

TEST(ASCII85Encoder, AChannelThatRefusesBytesIsReported) {
    class FullChannel final : public Channel {};  // every write takes nothing
    FullChannel theChannel;
    ASCII85Encoder theEncoder(&theChannel);
    EXPECT_EQ(0u, theEncoder.Write("Man is", 6));
    EXPECT_FALSE(theEncoder.Finish());
}

}  // namespace
