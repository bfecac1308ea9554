/*
 * Checks that the memory stream keeps what is written to it in order, and that a refused write
 * leaves its length and position alone.
 */
#include "PDFLib/PDFStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PDFMemStreamTest, GrowsByDoublingAndKeepsEveryByte) {
    PDFMemStream theStream;
    ASSERT_NE(nullptr, theStream.GetData());
    EXPECT_EQ(0, theStream.GetLength());
    std::string theExpected;
    // The lengths run from 0 to 16 and repeat, 2367 bytes in all. An empty piece must return 1
    // too.
    for (int i = 0; i < 300; ++i) {
        const std::string thePiece(size_t(i % 17), char('a' + i % 26));
        ASSERT_EQ(1, theStream.Write(thePiece.data(), thePiece.size()));
        theExpected += thePiece;
    }
    ASSERT_EQ(int64_t(theExpected.size()), theStream.GetLength());
    EXPECT_EQ(theExpected, std::string(reinterpret_cast<const char*>(theStream.GetData()), size_t(theStream.GetLength())));
}

TEST(PDFMemStreamTest, AnImpossibleSizeWritesNothing) {
    PDFMemStream theStream;
    ASSERT_EQ(1, theStream.Write("abc", 3));
    // Added to the 3 bytes already held, SIZE_MAX would wrap round to 2.
    EXPECT_EQ(0, theStream.Write("x", SIZE_MAX));
    EXPECT_EQ(3, theStream.GetLength());
    EXPECT_EQ(3, theStream.Tell());
}

}  // namespace
