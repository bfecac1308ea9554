// MD5 against RFC 1321's test suite (whole and fed in uneven pieces across block boundaries), and RC4
// against a published vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "SharedCodecs/pdf/MD5.h"
#include "SharedCodecs/pdf/RC4.h"

namespace {

std::string Hex(const uint8_t inDigest[16]) {
    char theHex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(theHex + 2 * i, 3, "%02x", inDigest[i]);
    return theHex;
}

TEST(MD5Test, RFC1321TestSuite) {
    const struct {
        const char* input;
        const char* digest;
    } kSuite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& theCase : kSuite) {
        SCOPED_TRACE(theCase.input);
        const size_t theLength = std::strlen(theCase.input);
        uint8_t theDigest[16];
        MD5Digest(theCase.input, theLength, theDigest);
        EXPECT_EQ(Hex(theDigest), theCase.digest);
        // Pieces of 1, 2, 3 ... bytes cross the 64-byte blocks at every offset.
        MD5 theHash;
        for (size_t theAt = 0, thePiece = 1; theAt < theLength; theAt += thePiece, ++thePiece)
            theHash.Add(theCase.input + theAt, std::min(thePiece, theLength - theAt));
        theHash.Finish(theDigest);
        EXPECT_EQ(Hex(theDigest), theCase.digest);
    }
}

TEST(MD5Test, MessagesAroundThePaddingBoundary) {
    // 55 bytes still take their length in the same block, 56 need a second: both against md5sum's values.
    const struct {
        size_t length;
        const char* digest;
    } kCases[] = {{55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
                  {64, "014842d480b571495a4a0363793f7367"}};
    for (const auto& theCase : kCases) {
        const std::string theText(theCase.length, 'a');
        uint8_t theDigest[16];
        MD5Digest(theText.data(), theText.size(), theDigest);
        EXPECT_EQ(Hex(theDigest), theCase.digest) << theCase.length;
    }
}

TEST(RC4Test, PublishedVectorAndItsInverse) {
    // RC4 with the key "Key" over "Plaintext" gives BBF316E8D940AF0AD3; applying it again restores the text.
    uint8_t theText[] = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
    const uint8_t theKey[] = {'K', 'e', 'y'};
    RC4Apply(theKey, 3, theText, sizeof theText);
    const uint8_t kExpected[] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    EXPECT_EQ(std::memcmp(theText, kExpected, sizeof kExpected), 0);
    RC4Apply(theKey, 3, theText, sizeof theText);
    EXPECT_EQ(std::memcmp(theText, "Plaintext", 9), 0);
}

}  // namespace
