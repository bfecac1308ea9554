/*
 * Checks reading and writing files in one call, along with their sizes, lengths and existence.
 * Each test works in a temporary directory of its own and compares the results with what
 * independent helpers read or wrote. Failures matter as much as successes: outputs are given odd
 * starting values to show that a failed call resets them.
 */
#include "Utilities/Files/WholeFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace {

class WholeFilesTest : public ::testing::Test {
protected:
    mvtest::TempDir mDir;
    std::string Path(const char* inName) const { return (mDir / inName).string(); }
};

TEST_F(WholeFilesTest, AWrittenFileHoldsExactlyTheDataAndReadsBackWhole) {
    const std::string thePath = Path("out.bin");
    mvtest::WriteFileBytes(thePath, std::string(5000, 'x'));  // longer than what replaces it
    ASSERT_TRUE(WriteWholeFile(thePath.c_str(), "new contents", 12));
    EXPECT_EQ("new contents", mvtest::ReadFileBytes(thePath));

    std::unique_ptr<uint8_t[]> theData;
    uint64_t theLength = 0;
    ASSERT_TRUE(ReadWholeFile(thePath.c_str(), theData, theLength));
    ASSERT_EQ(12u, theLength);
    EXPECT_EQ(0, std::memcmp("new contents", theData.get(), 12));
    // The same read with a UTF-16 path; it fails because /dev/null is not a directory and can hold
    // no x.
    ASSERT_TRUE(ReadWholeFileW(u"/dev/null/x", theData, theLength) == false);

    // A null pointer is accepted when the length is 0, and the file is emptied instead of left
    // alone.
    ASSERT_TRUE(WriteWholeFile(thePath.c_str(), nullptr, 0));
    ASSERT_TRUE(ReadWholeFile(thePath.c_str(), theData, theLength));
    EXPECT_EQ(0u, theLength);
}

TEST_F(WholeFilesTest, ReadsAreBoundedAndOnlyOfRegularFiles) {
    const std::string thePath = Path("big.bin");
    mvtest::WriteFileBytes(thePath, std::string(4096, 'b'));
    mkfifo(Path("pipe").c_str(), 0600);
    std::unique_ptr<uint8_t[]> theData;
    uint64_t theLength = 1;
    // The limit is inclusive: 4096 bytes are refused at 4095 and read at 4096.
    EXPECT_FALSE(ReadWholeFile(thePath.c_str(), theData, theLength, 4095));
    EXPECT_EQ(0u, theLength);
    EXPECT_TRUE(ReadWholeFile(thePath.c_str(), theData, theLength, 4096));
    // Nothing has the other end of the pipe open, so a plain blocking open would wait here for
    // ever. The call has to refuse it without waiting.
    EXPECT_FALSE(ReadWholeFile(Path("pipe").c_str(), theData, theLength));
    EXPECT_FALSE(ReadWholeFile(mDir.path().c_str(), theData, theLength));
    EXPECT_FALSE(ReadWholeFile(Path("missing").c_str(), theData, theLength));
    EXPECT_FALSE(WriteWholeFile(Path("pipe").c_str(), "x", 1));
}

TEST_F(WholeFilesTest, SizesLengthsAndExistence) {
    const std::string thePath = Path("sized.bin");
    EXPECT_FALSE(FileExists(thePath.c_str()));
    uint64_t theSize = 7;
    EXPECT_FALSE(GetFileSizeByName(thePath.c_str(), theSize));
    EXPECT_EQ(0u, theSize);
    // Setting a length creates the missing file, and the later call cuts it from 300 to 10 zero
    // bytes.
    ASSERT_TRUE(SetFileLength(thePath.c_str(), 300));
    EXPECT_TRUE(FileExists(thePath.c_str()));
    ASSERT_TRUE(GetFileSizeByName(thePath.c_str(), theSize));
    EXPECT_EQ(300u, theSize);
    ASSERT_TRUE(SetFileLength(thePath.c_str(), 10));
    EXPECT_EQ(std::string(10, '\0'), mvtest::ReadFileBytes(thePath));
    EXPECT_FALSE(FileExists(mDir.path().c_str()));
}

}  // namespace
