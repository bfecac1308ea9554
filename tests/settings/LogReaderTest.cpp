/*
 * Checks the incremental reading of a growing log. The caller keeps a byte count and passes it to
 * every ReadNewLogText call, which returns the text added since and moves the count on. Later
 * reads begin with the last byte already read, so the parser finds an empty first line to skip. A
 * file shorter than the count is read again from the start.
 */
#include "settings/LogReader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

// Binary mode keeps the CR LF pairs as given, which the byte counts below depend on.
void Append(const std::filesystem::path& inPath, const std::string& inBytes) {
    std::ofstream(inPath, std::ios::binary | std::ios::app) << inBytes;
}

TEST(LogReaderTest, ReadsOnlyWhatWasAppendedInTheFormTheListsExpect) {
    mvtest::TempDir theDir;
    const std::string thePath = (theDir / "Operation.log").string();
    uint64_t theRead = 0;
    EXPECT_EQ("", ReadNewLogText(thePath, theRead).text) << "a missing file is empty";
    EXPECT_EQ(0u, theRead);

    Append(thePath, "Version\tID\r\n1\ta\r\n");
    EXPECT_EQ("Version\tID\n1\ta\n", ReadNewLogText(thePath, theRead).text) << "first read: all, CRs removed";
    // 12 bytes of header and 5 of data; the count is of bytes in the file, with the CRs that the
    // text has lost.
    EXPECT_EQ(17u, theRead);
    EXPECT_EQ("", ReadNewLogText(thePath, theRead).text) << "nothing new";

    Append(thePath, "1\tb\r\n1\tc\r\n");
    EXPECT_EQ("\n1\tb\n1\tc", ReadNewLogText(thePath, theRead).text) << "the earlier last byte, new bytes less the last";
    EXPECT_EQ(27u, theRead);

    // The new file has 12 bytes, fewer than the 27 already read, and that is how the emptying is
    // noticed.
    mvtest::WriteFileBytes(thePath, "Version\tID\r\n");
    const LogRead theShrunk = ReadNewLogText(thePath, theRead);
    EXPECT_TRUE(theShrunk.shrank);
    EXPECT_EQ("Version\tID\n", theShrunk.text) << "an emptied log is read again from its header";
}

TEST(LogReaderTest, AHugeStretchIsReadFromItsTailAtALineStart) {
    mvtest::TempDir theDir;
    const std::string thePath = (theDir / "Canvas.log").string();
    std::string theLog = "Version\tID\r\n";
    for (int i = 0; i < 100; ++i) theLog += "1\tline" + std::to_string(i) + "\r\n";
    mvtest::WriteFileBytes(thePath, theLog);
    uint64_t theRead = 0;
    // Each of the last lines takes 10 bytes, so 24 bytes hold two of them and a piece of line97,
    // which is dropped.
    EXPECT_EQ("Version\tID\n1\tline98\n1\tline99\n", ReadNewLogText(thePath, theRead, 24).text) << "header and tail";
    // The count moves to the end of the file, so the skipped middle is not read later.
    EXPECT_EQ(theLog.size(), theRead);

    std::string theMore;
    for (int i = 100; i < 200; ++i) theMore += "1\tline" + std::to_string(i) + "\r\n";
    Append(thePath, theMore);
    EXPECT_EQ("\n1\tline198\n1\tline199", ReadNewLogText(thePath, theRead, 24).text);
}

TEST(LogReaderTest, SomethingOtherThanAFileReadsAsEmptyWithoutBlocking) {
    mvtest::TempDir theDir;
    const std::string theFifo = (theDir / "SaveAs.log").string();
    // Opening a pipe that has no writer would normally wait for one, and the test would hang here.
    ASSERT_EQ(0, mkfifo(theFifo.c_str(), 0600));
    uint64_t theRead = 0;
    EXPECT_EQ("", ReadNewLogText(theFifo, theRead).text);
    // A folder counts as empty, which is less than the 5 bytes claimed as read.
    uint64_t theFolderRead = 5;
    EXPECT_TRUE(ReadNewLogText(theDir.path().string(), theFolderRead).shrank);
}

}  // namespace
