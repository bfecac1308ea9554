#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/StreamHolder.h"
#include "Utilities/Files/TempFiles.h"
#include "platform/kernel/Win32Error.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileSourceTest : public ::testing::Test {
protected:
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mTemp{"TMPDIR", mDir.path().string()};
};

TEST_F(FileSourceTest, HoldsAFileWhole) {
    mvtest::WriteFileBytes(mDir / "picture.bin", "picture bytes");
    FileSource theSource;
    ASSERT_EQ(0, theSource.Open((mDir / "picture.bin").c_str()));
    EXPECT_STREQ("", theSource.GetErrorText());
    ASSERT_EQ(13u, theSource.GetSize());
    EXPECT_EQ(0, std::memcmp("picture bytes", theSource.GetData(), 13));
    theSource.Close();
    EXPECT_FALSE(theSource.IsOpen());
}

// Another process may shorten a picture file while we hold it: the bytes read at open stay readable (a
// mapped file would raise SIGBUS on the first page past the new end and end the server).
TEST_F(FileSourceTest, AFileShortenedAfterOpeningStaysReadable) {
    const std::string thePath = (mDir / "shrinking.bin").string();
    std::string theBytes(3 * 4096 + 100, 'p');
    theBytes.back() = 'z';
    mvtest::WriteFileBytes(thePath, theBytes);
    FileSource theSource;
    ASSERT_EQ(0, theSource.Open(thePath.c_str()));
    ASSERT_EQ(0, truncate(thePath.c_str(), 0));
    ASSERT_EQ(theBytes.size(), theSource.GetSize());
    EXPECT_EQ('z', theSource.GetData()[theBytes.size() - 1]);
}

// A file that holds fewer bytes than its stated size (as one shortened while it is read) gives a read
// error. Kernel attribute files state a size of a page and hold a line.
TEST_F(FileSourceTest, AFileEndingBeforeItsSizeIsAReadError) {
    const char* thePath = nullptr;
    for (const char* theCandidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        struct stat theStat{};
        if (stat(theCandidate, &theStat) == 0 && S_ISREG(theStat.st_mode) && theStat.st_size == 4096) thePath = theCandidate;
    }
    if (!thePath) GTEST_SKIP() << "no kernel attribute file to read";
    FileSource theSource;
    EXPECT_EQ('U', theSource.Open(thePath));
    EXPECT_STREQ("Unable to read file.", theSource.GetErrorText());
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
