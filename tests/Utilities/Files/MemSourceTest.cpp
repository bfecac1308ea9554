/*
 * Checks a byte reader over a memory block: how its position is kept within the data, how bytes
 * and the end are told apart, and when the block is freed. The ownership test relies on
 * AddressSanitizer poisoning freed memory, so in a build without it that test skips itself and the
 * other two still run.
 */
#include "Utilities/Files/MemSource.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <cstdlib>

namespace {

TEST(MemSource, SkipClampsToTheEndAndAnswersTheUnclampedOffset) {
    uint8_t theBytes[100] = {};
    MemSource theSource(theBytes, sizeof theBytes);
    theSource.Seek(95);
    // The position stops at the size, but the answer is the plain sum: 95 + 10 gives 105 while
    // Tell gives 100.
    EXPECT_EQ(105u, theSource.Skip(10));
    EXPECT_EQ(100u, theSource.Tell());
    EXPECT_EQ(-1, theSource.ReadByte());
    theSource.Seek(1000);
    EXPECT_EQ(100u, theSource.Tell());
    // From position 100 this sum would wrap round to 99; the answer is held at the largest value
    // instead.
    EXPECT_EQ(UINT64_MAX, theSource.Skip(UINT64_MAX));
}

TEST(MemSource, ReadsBytesAsUnsignedAndNarrowsOnlyWithinItsData) {
    const uint8_t theBytes[] = {0xFF, 0x00, 0x80};
    MemSource theSource(theBytes, sizeof theBytes);
    EXPECT_TRUE(theSource.IsOpen());
    EXPECT_EQ(255, theSource.ReadByte());
    EXPECT_EQ(0, theSource.ReadByte());
    EXPECT_EQ(theBytes + 2, theSource.GetCurrent());
    // Two reads left the position at 2, so shrinking the data to one byte pulls it back to 1 and
    // the next read finds the end.
    theSource.SetSize(1);
    EXPECT_EQ(1u, theSource.Tell());
    EXPECT_EQ(-1, theSource.ReadByte());
    theSource.SetSize(1000);  // never beyond the bytes handed over
    EXPECT_EQ(3u, theSource.GetSize());
    EXPECT_FALSE(MemSource().IsOpen());
}

#if defined(__SANITIZE_ADDRESS__)
// Freed memory is poisoned under AddressSanitizer (the test build of scripts/test.sh).
bool IsFreed(const void* inBlock) { return __asan_address_is_poisoned(inBlock) != 0; }
#endif

TEST(MemSource, FreesDataItOwnsAndOnlyThat) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs AddressSanitizer to see what was freed";
#else
    auto* theBlock = static_cast<uint8_t*>(std::calloc(16, 1));
    auto* theOther = static_cast<uint8_t*>(std::calloc(8, 1));
    uint8_t theBorrowed[4] = {};
    {
        MemSource theSource;
        theSource.SetData(theBlock, 16);
        theSource.SetOwnsData(true);
        theSource.SetData(theBlock, 16);  // the same block again stays
        EXPECT_FALSE(IsFreed(theBlock));
        theSource.SetData(theOther, 8);
        EXPECT_TRUE(IsFreed(theBlock)) << "an owned block goes when other data comes";
        EXPECT_EQ(theOther, theSource.GetData());
        // Ownership does not carry over to new data, so it is claimed again for this block and
        // left unclaimed for the stack array set after it.
        theSource.SetOwnsData(true);
        theSource.SetData(theBorrowed, sizeof theBorrowed);
        EXPECT_TRUE(IsFreed(theOther));
    }  // borrowed memory is never freed (the stack block would be reported)
    auto* theLast = static_cast<uint8_t*>(std::calloc(8, 1));
    {
        MemSource theSource;
        theSource.SetData(theLast, 8);
        theSource.SetOwnsData(true);
    }
    EXPECT_TRUE(IsFreed(theLast)) << "and the owned block goes with the source";
#endif
}

}  // namespace
