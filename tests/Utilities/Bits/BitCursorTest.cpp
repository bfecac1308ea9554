/*
 * Checks BitCursor against hand-worked bytes and against a slow reader that takes one bit at a
 * time. The random tests keep their own bit count in step with the cursor and stop before a field
 * would pass the end, so a mismatch points to the cursor. Reads, skips and seeks that leave the
 * bytes are expected to throw BitRangeError.
 */
#include "Utilities/Bits/BitCursor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(BitCursor, MostSignificantFirstFieldsAreSignedLeastSignificantFirstAreNot) {
    const uint8_t kOnes[] = {0xFF};
    EXPECT_EQ(-1, BitCursor(kOnes, 1).GetBitsMSB(8));
    EXPECT_EQ(255u, BitCursor(kOnes, 1).GetBitsLSB(8));

    // 0x57 splits into the nibbles 5 and 7, after which no bits are left for a third read.
    const uint8_t kHalves[] = {0x57};
    BitCursor theCursor(kHalves, 1);
    EXPECT_EQ(5, theCursor.GetBitsMSB(4));
    EXPECT_EQ(7, theCursor.GetBitsMSB(4));
    EXPECT_THROW(theCursor.GetBitsMSB(4), BitRangeError);

    const uint8_t kWord[] = {0x80, 0x00, 0x00, 0x01};
    // With the first byte on top the word is 0x80000001, which is INT32_MIN + 1 when signed. With
    // the first byte lowest it is 0x01000080.
    EXPECT_EQ(INT32_MIN + 1, BitCursor(kWord, 4).GetBitsMSB(32));
    EXPECT_EQ(0x01000080u, BitCursor(kWord, 4).GetBitsLSB(32));
}

// Random field widths against a reader that takes one bit at a time.
TEST(BitCursor, ReadsTheSameBitsAsABitByBitReader) {
    std::mt19937 theRandom(11);
    std::vector<uint8_t> theBytes(4096);
    for (auto& b : theBytes) b = static_cast<uint8_t>(theRandom());
    for (bool theMSB : {true, false}) {
        BitCursor theCursor(theBytes.data(), theBytes.size());
        uint64_t theBit = 0;
        while (true) {
            int theWidth = 1 + static_cast<int>(theRandom() % 24);
            if (theBit + theWidth > theBytes.size() * 8) break;
            uint32_t theExpected = 0;
            for (int k = 0; k < theWidth; ++k, ++theBit) {
                uint32_t theValue = theMSB ? (theBytes[theBit / 8] >> (7 - theBit % 8)) & 1 : (theBytes[theBit / 8] >> (theBit % 8)) & 1;
                // The first bit read ends up highest in one order, so earlier bits are shifted up.
                // In the other order bit k simply lands at position k.
                theExpected = theMSB ? (theExpected << 1) | theValue : theExpected | (theValue << k);
            }
            if (theMSB) {
                // Moves the field's top bit to bit 31 and shifts back arithmetically to extend the
                // sign: 0xF at width 4 becomes 0xF0000000 and then -1.
                int32_t theSigned = static_cast<int32_t>(theExpected << (32 - theWidth)) >> (32 - theWidth);
                ASSERT_EQ(theSigned, theCursor.GetBitsMSB(theWidth));
            } else {
                ASSERT_EQ(theExpected, theCursor.GetBitsLSB(theWidth));
            }
        }
    }
}

TEST(BitCursor, SeeksStayInsideTheRange) {
    const uint8_t kBytes[] = {1, 2, 3, 4};
    BitCursor theCursor(kBytes, 4);
    // Offset 4 is the end of the four bytes, and a seek may not land there; 3 is the highest
    // offset accepted.
    EXPECT_THROW(theCursor.Seek(4, BitCursor::SeekFrom::Start), BitRangeError);
    EXPECT_THROW(theCursor.Seek(-1, BitCursor::SeekFrom::Start), BitRangeError);
    theCursor.Seek(3, BitCursor::SeekFrom::Start);
    EXPECT_EQ(4, theCursor.GetBitsMSB(8));
    // Reading the byte at offset 3 left the cursor at 4, so -3 leads to offset 1, which holds 2.
    theCursor.Seek(-3, BitCursor::SeekFrom::Current);
    EXPECT_EQ(2, theCursor.GetBitsMSB(8));
    theCursor.GetBitsMSB(4);  // half a byte held: a seek drops it
    // The half-read byte at offset 2 already counts as passed, so a seek by 0 goes on at offset 3,
    // which holds 4.
    theCursor.Seek(0, BitCursor::SeekFrom::Current);
    EXPECT_EQ(4, theCursor.GetBitsMSB(8));
    EXPECT_THROW(theCursor.Seek(0, BitCursor::SeekFrom::Current), BitRangeError);
    EXPECT_THROW(BitCursor(kBytes, 0).GetBitsLSB(1), BitRangeError);
}

}  // namespace

// Samples of one channel among interleaved ones: unsigned fields with gaps between them.
TEST(BitCursor, UnsignedFieldsAndSkipsMatchABitByBitReader) {
    std::mt19937 theRandom(5);
    std::vector<uint8_t> theBytes(4096);
    for (auto& b : theBytes) b = static_cast<uint8_t>(theRandom());
    BitCursor theCursor(theBytes.data(), theBytes.size());
    uint64_t theBit = 0;
    while (true) {
        const int theWidth = 1 + static_cast<int>(theRandom() % 32);
        // Gaps of 0 to 39 bits cover skipping nothing as well as skipping over several whole
        // bytes.
        const uint64_t theGap = theRandom() % 40;
        if (theBit + theGap + theWidth > theBytes.size() * 8) break;
        theCursor.SkipBitsMSB(theGap);
        theBit += theGap;
        uint32_t theExpected = 0;
        for (int k = 0; k < theWidth; ++k, ++theBit) theExpected = (theExpected << 1) | ((theBytes[theBit / 8] >> (7 - theBit % 8)) & 1);
        ASSERT_EQ(theExpected, theCursor.GetUnsignedMSB(theWidth)) << theBit;
    }
    const uint8_t kTwo[2] = {0xA5, 0x5A};
    BitCursor theShort(kTwo, 2);
    theShort.SkipBitsMSB(3);
    // 0xA5 is 10100101 in binary; without its first three bits 00101 remains, which is 5.
    EXPECT_EQ(0x5u, theShort.GetUnsignedMSB(5));
    theShort.SkipBitsMSB(8);  // exactly to the end
    EXPECT_THROW(theShort.SkipBitsMSB(1), BitRangeError);
}
