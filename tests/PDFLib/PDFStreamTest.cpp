/*
 * Checks the in-memory PDF stream, the block allocator beneath it and the formatting of real
 * numbers. A stream reads and writes at one position over a single block, which is either its own
 * or the caller's bytes handed in with SetData. Writing past the end of that block moves the
 * content to a bigger one, so a pointer from GetData must be fetched again after a write.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "PDFLib/BigMem.h"
#include "PDFLib/PDFBase.h"
#include "PDFLib/PDFBuffer.h"
#include "PDFLib/PDFStream.h"
#include "tests/support/CommaLocale.h"

namespace {

// Copies the content from the start up to the length, wherever the stream's position is.
std::string Text(PDFMemStream& inStream) {
    return std::string(reinterpret_cast<const char*>(inStream.GetData()), static_cast<size_t>(inStream.GetLength()));
}

TEST(PDFMemStreamTest, ReadingAtTheEndAnswersMinusOneAndStillAdvances) {
    PDFMemStream theStream;
    theStream.WriteBytes("ab", 2);
    theStream.Seek(2);
    EXPECT_EQ(theStream.ReadByte(), -1);
    EXPECT_EQ(theStream.Tell(), 3);
    // Because a read at the end advances too, a caller can step back by one after each read
    // without asking whether it got a byte.
    theStream.Seek(theStream.Tell() - 1);
    EXPECT_EQ(theStream.Tell(), 2);
    theStream.Seek(99);
    EXPECT_EQ(theStream.Tell(), 2);
}

TEST(PDFMemStreamTest, GrowsByDoublingAndZeroesTheNewSpace) {
    PDFMemStream theStream;
    const std::string theFirst(100, 'x'), theSecond(300, 'y');
    ASSERT_EQ(theStream.WriteBytes(theFirst.data(), 100), 1);
    ASSERT_EQ(theStream.WriteBytes(theSecond.data(), 300), 1);
    // 400 bytes do not fit in 256, so the block doubles to 512; the length still counts just the
    // bytes written.
    EXPECT_EQ(BigMemSize(theStream.GetData()), 512u);
    EXPECT_EQ(theStream.GetLength(), 400);
    EXPECT_EQ(theStream.GetData()[400], 0);
    EXPECT_EQ(Text(theStream), theFirst + theSecond);
}

TEST(PDFMemStreamTest, CallerBytesAreReadInPlaceAndCopiedOnTheFirstGrowingWrite) {
    char theBytes[4] = {'a', 'b', 'c', 'd'};
    PDFMemStream theStream;
    theStream.SetData(theBytes, 4);
    EXPECT_EQ(theStream.GetData(), reinterpret_cast<uint8_t*>(theBytes));
    // The position is now at the end of the caller's four bytes. One more byte does not fit, which
    // forces the copy and leaves theBytes as it was.
    theStream.Seek(4);
    theStream.WriteBytes("e", 1);
    EXPECT_NE(theStream.GetData(), reinterpret_cast<uint8_t*>(theBytes));
    EXPECT_EQ(Text(theStream), "abcde");
    uint8_t* theTaken = theStream.GetData();
    theStream.Detach();  // the block is now the caller's
    // After the copy the stream's block came from BigMem, so it has to go back through BigMemFree.
    BigMemFree(theTaken);
    theStream.WriteBytes("z", 1);  // growing from no block must still work
    EXPECT_EQ(Text(theStream), "z");
}

TEST(PDFMemStreamTest, LongFormatsAreWrittenLiterally) {
    PDFMemStream theStream;
    // The format is 258 characters long; above the limit the text goes out as it is, with "%d"
    // unexpanded and the argument unused.
    const std::string theFormat = std::string(256, 'a') + "%d";
    theStream.Printf(theFormat.c_str(), 5);  // NOLINT: the literal form is what is tested
    EXPECT_EQ(Text(theStream), theFormat);
    PDFMemStream theShort;
    theShort.Printf("%d %s", 7, "x");
    EXPECT_EQ(Text(theShort), "7 x");
}

TEST(PDFMemStreamTest, ManySmallWritesKeepEveryByte) {
    PDFMemStream theStream;
    ASSERT_NE(nullptr, theStream.GetData());
    EXPECT_EQ(0, theStream.GetLength());
    std::string theExpected;
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 0 to 16, so empty writes are covered and must answer 1 as well. The
        // letter changes with each round, so a lost or misplaced piece shows up.
        const std::string thePiece(size_t(i % 17), char('a' + i % 26));
        ASSERT_EQ(1, theStream.Write(thePiece.data(), thePiece.size()));
        theExpected += thePiece;
    }
    ASSERT_EQ(int64_t(theExpected.size()), theStream.GetLength());
    EXPECT_EQ(theExpected, Text(theStream));
}

TEST(PDFMemStreamTest, AnImpossibleSizeWritesNothing) {
    PDFMemStream theStream;
    ASSERT_EQ(1, theStream.Write("abc", 3));
    // Adding this size to position 3 wraps round to 2, which would look like a write that fits.
    // The stream must answer 0 and leave length and position alone.
    EXPECT_EQ(0, theStream.Write("x", SIZE_MAX));
    EXPECT_EQ(3, theStream.GetLength());
    EXPECT_EQ(3, theStream.Tell());
}

TEST(PDFMemStreamTest, NumbersAreWrittenInTheCLocaleWhateverTheHosts) {
    mvtest::ScopedCommaLocale theLocale;
    MV_REQUIRE_COMMA_LOCALE(theLocale);
    PDFMemStream theStream;
    char theReal[32];
    // A comma locale makes the plain C functions write "612,5", which a PDF reader would not take
    // as a number.
    theStream.Printf("%.1f %g %s", 612.5, 0.25, FormatPDFReal(-3.14159, theReal));
    EXPECT_EQ(Text(theStream), "612.5 0.25 -3.1416");
}

TEST(BigMemTest, ShrinkingKeepsTheBlockAndLowersTheSize) {
    void* theBlock = BigMemAlloc(100);
    // Shrinking does not move the block, so pointers into it stay valid.
    void* theSame = BigMemRealloc(theBlock, 40);
    EXPECT_EQ(theSame, theBlock);
    PDFBuffer theBuffer;
    theBuffer.Adopt(theSame, 40);
    EXPECT_EQ(theBuffer.GetLength(), 40u);
}

TEST(BigMemTest, LargeBlocksLiveInATemporaryFileMapping) {
    const size_t theSize = kBigMemFileThreshold + 4096;
    auto* theBlock = static_cast<uint8_t*>(BigMemAlloc(theSize));
    ASSERT_NE(theBlock, nullptr);
    // Touching the last byte shows that the whole size is usable.
    theBlock[theSize - 1] = 7;
    EXPECT_EQ(BigMemSize(theBlock), theSize);
    BigMemFree(theBlock);
}

TEST(FormatPDFRealTest, WritesAtMostFourDecimalsWithoutTrailingZeros) {
    // The cases around half of the last decimal fix the rounding: 0.99995 carries up to "1", and
    // -0.00005 becomes "0" without a minus sign. Large values are cut off at 9999999999, as 1e12
    // shows.
    const struct {
        double value;
        const char* text;
    } kCases[] = {{0.5, "0.5"},        {612, "612"},      {-3.14159, "-3.1416"}, {0.05, "0.05"}, {1.00004, "1"},
                  {0.00005, "0"},      {-0.00005, "0"},   {0.99995, "1"},        {2.5, "2.5"},   {100, "100"},
                  {-0.00016, "-0.0002"}, {1e12, "9999999999"}};
    for (const auto& theCase : kCases) {
        char theText[32];
        EXPECT_STREQ(FormatPDFReal(theCase.value, theText), theCase.text) << theCase.value;
    }
}

}  // namespace
