#include "Utilities/Files/MemSource.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/StreamHolder.h"
#include "Utilities/Files/TempFiles.h"
#include "platform/kernel/Win32Error.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

TEST(MemSource, SkipClampsToTheEndAndAnswersTheUnclampedOffset) {
    uint8_t theBytes[100] = {};
    MemSource theSource(theBytes, sizeof theBytes);
    theSource.Seek(95);
    EXPECT_EQ(105u, theSource.Skip(10));
    EXPECT_EQ(100u, theSource.Tell());
    EXPECT_EQ(-1, theSource.ReadByte());
    theSource.Seek(1000);
    EXPECT_EQ(100u, theSource.Tell());
    EXPECT_EQ(UINT64_MAX, theSource.Skip(UINT64_MAX));
}

TEST(MemSource, ReadsBytesAsUnsignedAndNarrowsOnlyWithinItsData) {
    const uint8_t theBytes[] = {0xFF, 0x00, 0x80};
    MemSource theSource(theBytes, sizeof theBytes);
    EXPECT_TRUE(theSource.IsOpen());
    EXPECT_EQ(255, theSource.ReadByte());
    EXPECT_EQ(0, theSource.ReadByte());
    EXPECT_EQ(theBytes + 2, theSource.GetCurrent());
    theSource.SetSize(1);
    EXPECT_EQ(1u, theSource.Tell());
    EXPECT_EQ(-1, theSource.ReadByte());
    theSource.SetSize(1000);  // never beyond the bytes handed over
    EXPECT_EQ(3u, theSource.GetSize());
    EXPECT_FALSE(MemSource().IsOpen());
}

TEST(MemSource, FreesDataItOwns) {
    auto* theBlock = static_cast<uint8_t*>(std::calloc(16, 1));
    MemSource theSource;
    theSource.SetData(theBlock, 16);
    theSource.SetOwnsData(true);
    auto* theOther = static_cast<uint8_t*>(std::calloc(8, 1));
    theSource.SetData(theOther, 8);  // the first block goes
    theSource.SetOwnsData(true);
}  // and the second with the source: the leak checker holds us to it

class FileSourceTest : public ::testing::Test {
protected:
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mTemp{"TMPDIR", mDir.path().string()};
};

TEST_F(FileSourceTest, MapsAFileWholeAndReadOnly) {
    mvtest::WriteFileBytes(mDir / "picture.bin", "picture bytes");
    FileSource theSource;
    ASSERT_EQ(0, theSource.Open((mDir / "picture.bin").c_str()));
    EXPECT_STREQ("", theSource.GetErrorText());
    ASSERT_EQ(13u, theSource.GetSize());
    EXPECT_EQ(0, std::memcmp("picture bytes", theSource.GetData(), 13));
    theSource.Close();
    EXPECT_FALSE(theSource.IsOpen());
}

TEST_F(FileSourceTest, FailuresCarryTheirTextAndLeaveTheSourceEmpty) {
    mvtest::WriteFileBytes(mDir / "empty", "");
    ASSERT_EQ(0, mkfifo((mDir / "pipe").c_str(), 0600));
    std::filesystem::create_directory(mDir / "folder");
    const struct {
        std::string name;
        const char* text;
        int32_t winError;
    } kCases[] = {
        {(mDir / "missing").string(), "Unable to read file.", ERROR_FILE_NOT_FOUND},
        {(mDir / "empty").string(), "File is empty.", ERROR_INVALID_DATA},
        {(mDir / "folder").string(), "Unable to read file.", ERROR_ACCESS_DENIED},
        {(mDir / "pipe").string(), "Unable to read file.", ERROR_ACCESS_DENIED},  // never waits for a writer
    };
    for (const auto& theCase : kCases) {
        FileSource theSource;
        EXPECT_EQ(theCase.text[0], theSource.Open(theCase.name.c_str())) << theCase.name;
        EXPECT_STREQ(theCase.text, theSource.GetErrorText()) << theCase.name;
        EXPECT_EQ(theCase.winError, theSource.GetWinError()) << theCase.name;
        EXPECT_FALSE(theSource.IsOpen());
    }
    FileSource theSource;
    EXPECT_NE(0, theSource.MapHandle(FileHandle(), FileSource::Access::ReadOnly));
    EXPECT_STREQ("File handle invalid.", theSource.GetErrorText());
}

TEST_F(FileSourceTest, OpensWideNamesAndRefusesMalformedOnes) {
    mvtest::WriteFileBytes(mDir / "Bild-\xC3\xA4.bin", "x");
    std::u16string theName;
    for (char c : mDir.path().string()) theName += static_cast<char16_t>(c);
    FileSource theSource;
    EXPECT_EQ(0, theSource.OpenW((theName + u"/Bild-\u00E4.bin").c_str()));
    EXPECT_EQ(1u, theSource.GetSize());
    EXPECT_NE(0, theSource.OpenW((theName + u"/Bild-\xD800.bin").c_str()));
    EXPECT_STREQ("Unable to read file.", theSource.GetErrorText());
}

TEST_F(FileSourceTest, TemporaryStorageIsWritableAndLeavesNoName) {
    FileSource theSource;
    ASSERT_EQ(0, theSource.CreateTemp(100000));
    ASSERT_EQ(100000u, theSource.GetSize());
    std::memset(theSource.GetView(), 0x5A, 100000);
    EXPECT_EQ(0x5A, theSource.GetData()[99999]);
    EXPECT_TRUE(std::filesystem::is_empty(GetTempFolder(TempFolder::Private)));

    FileSource theEmpty;
    EXPECT_NE(0, theEmpty.CreateTemp(0));
    EXPECT_STREQ("File is empty.", theEmpty.GetErrorText());
}

TEST_F(FileSourceTest, StreamHolderOpensFilesDataAndResourceForks) {
    const std::string thePath = (mDir / "art.eps").string();
    mvtest::WriteFileBytes(thePath, "%!PS");
    mvtest::WriteFileBytes(thePath + ":AFP_Resource", "fork");

    StreamHolder theHolder;
    ASSERT_EQ(0, theHolder.OpenFile(thePath.c_str()));
    EXPECT_EQ(thePath, theHolder.GetPath());
    EXPECT_EQ(4u, theHolder.GetStream()->GetSize());
    FileSource* theFork = theHolder.OpenResourceFork();
    ASSERT_TRUE(theFork->IsOpen());
    EXPECT_EQ(0, std::memcmp("fork", theFork->GetData(), 4));
    EXPECT_EQ(theFork, theHolder.OpenResourceFork());

    EXPECT_EQ(ERROR_FILE_NOT_FOUND, theHolder.OpenFile((mDir / "none.eps").c_str()));
    ASSERT_NE(nullptr, theHolder.GetStream());
    EXPECT_FALSE(theHolder.GetStream()->IsOpen());
    EXPECT_FALSE(theHolder.OpenResourceFork()->IsOpen());

    const uint8_t theData[] = {1, 2, 3};
    theHolder.OpenData(theData, sizeof theData);
    EXPECT_EQ(theData, theHolder.GetStream()->GetData());
    EXPECT_EQ("", theHolder.GetPath());
    EXPECT_FALSE(theHolder.OpenResourceFork()->IsOpen());
    theHolder.Close();
    EXPECT_EQ(nullptr, theHolder.GetStream());
}

}  // namespace
