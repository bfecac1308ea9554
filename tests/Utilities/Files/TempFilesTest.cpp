/*
 * Checks where temporary files go, how their names are reserved, and how they are removed again.
 * Each test points TMPDIR at a directory of its own, and the private folder is made below it on
 * first request. Several tests feed in chosen name numbers to force collisions, and others plant
 * links or old files to see that foreign data stays untouched. Some results depend on state kept
 * for the whole process, namely the one clearing of old files and the limits on failure reports,
 * so those tests must not share a process with others that use it up.
 */
#include "Utilities/Files/TempFiles.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

class TempFilesTest : public EventFileFixture {
protected:
    // Uses mDir of the base class, which is built before this member and destroyed after it, so
    // TMPDIR names an existing directory through the whole test body.
    mvtest::ScopedEnv mTemp{"TMPDIR", mDir.path().string()};
    // Works out the path without asking GetTempFolder, so a test can prepare the folder before the
    // first real use creates or clears it.
    std::string Private() const { return mDir.path().string() + "/Morvellan/"; }

    // Uses lstat so that a link would show as a link, not as the file or folder it points to.
    static mode_t ModeOf(const std::string& inPath) {
        struct stat theStat{};
        lstat(inPath.c_str(), &theStat);
        return theStat.st_mode;
    }
    // Sets both times 25 hours back, which is old enough for the clearing to treat the file as
    // left over.
    static void MakeOld(const std::string& inPath) {
        struct utimbuf theTimes{};
        theTimes.actime = theTimes.modtime = time(nullptr) - 25 * 3600;
        ASSERT_EQ(0, utime(inPath.c_str(), &theTimes));
    }
};

// Numbers that repeat 7 inCount times, then count on from 8.
NameNumbers Colliding(int inCount) {
    // The counters live in the lambda itself, hence mutable. Colliding(3) answers 7, 7, 7, 8, 9
    // and so on.
    return [theLeft = inCount, theNext = 8u]() mutable { return theLeft-- > 0 ? 7u : theNext++; };
}

TEST_F(TempFilesTest, TheFoldersAreTheSystemsAndAStickyOneOfOurOwn) {
    EXPECT_EQ(mDir.path().string() + "/", GetTempFolder(TempFolder::System));
    EXPECT_EQ(Private(), GetTempFolder(TempFolder::Private));
    EXPECT_EQ(S_IFDIR | 01777, ModeOf(Private()));
    // A relative folder would depend on the current directory, so it is passed over for /tmp/.
    mvtest::ScopedEnv theRelative("TMPDIR", "relative/folder");
    EXPECT_EQ("/tmp/", GetTempFolder(TempFolder::System));
}

TEST_F(TempFilesTest, TemporaryPathsHaveTheLibrarysNameFormAndAreReservedPrivately) {
    std::string thePath;
    ASSERT_TRUE(MakeTempPath("tif", thePath));
    // The folder, "mv5", a number, a dot and the extension.
    ASSERT_TRUE(thePath.starts_with(Private() + "mv5") && thePath.ends_with(".tif")) << thePath;
    // The 7 taken off the length is three characters of "mv5" and four of ".tif", which leaves
    // just the digits.
    const std::string theNumber = thePath.substr(Private().size() + 3, thePath.size() - Private().size() - 7);
    EXPECT_FALSE(theNumber.empty());
    EXPECT_EQ(std::string::npos, theNumber.find_first_not_of("0123456789")) << thePath;
    // The file already exists, empty and for its owner only: making the path also reserves the
    // name, so no other process can take it in between.
    EXPECT_EQ(S_IFREG | 0600, ModeOf(thePath));
    EXPECT_EQ(0u, fs::file_size(thePath));
}

TEST_F(TempFilesTest, ATakenNameGivesWayToAnotherAndAThousandTakenNamesFail) {
    const std::string theFolder = GetTempFolder(TempFolder::Private);
    mvtest::WriteFileBytes(theFolder + "mv57.tif", "taken");
    std::string thePath;
    // The number 7 is refused three times because the file is there, then 8 is free.
    ASSERT_TRUE(MakeTempPath("tif", thePath, Colliding(3)));
    EXPECT_EQ(theFolder + "mv58.tif", thePath);
    // Here 7 comes a thousand times, and the call must give up before the source moves on to
    // numbers that might be free.
    EXPECT_FALSE(MakeTempPath("tif", thePath, Colliding(1000)));
    EXPECT_EQ("taken", mvtest::ReadFileBytes(theFolder + "mv57.tif"));
}

TEST_F(TempFilesTest, APlantedLinkIsNeverFollowed) {
    const std::string theFolder = GetTempFolder(TempFolder::Private);
    mvtest::WriteFileBytes(mDir / "victim", "precious");
    fs::create_symlink(mDir / "victim", theFolder + "mv57.ps");
    fs::create_symlink(mDir / "nowhere", theFolder + "mv57.bmp");  // dangling links count as taken too
    std::string thePath;
    EXPECT_TRUE(MakeTempPath("bmp", thePath, Colliding(1)));
    EXPECT_EQ(theFolder + "mv58.bmp", thePath);
    FileHandle theFile;
    // This call takes no number source, so the test can only say that the result is not the
    // planted name and that the link's target keeps its contents.
    ASSERT_TRUE(WriteTempFile(DeleteOnClose::No, "ps", "evil", 4, theFile, thePath));
    EXPECT_NE(theFolder + "mv57.ps", thePath);
    EXPECT_EQ("precious", mvtest::ReadFileBytes(mDir / "victim"));
}

TEST_F(TempFilesTest, TheFirstUseRemovesOnlyStaleLeftovers) {
    // The folder and both files must be in place before the first GetTempFolder call for the
    // private folder, since that call does the clearing.
    fs::create_directory(Private());
    const std::string theStale = Private() + "mv5123.ps";
    const std::string theLive = Private() + "mv5456.bmp";
    mvtest::WriteFileBytes(theStale, "left by a crashed process");
    mvtest::WriteFileBytes(theLive, "in use by a running process");
    MakeOld(theStale);
    EXPECT_EQ(Private(), GetTempFolder(TempFolder::Private));
    EXPECT_FALSE(fs::exists(theStale));
    EXPECT_TRUE(fs::exists(theLive));
    // Only the first use in a process clears the folder.
    mvtest::WriteFileBytes(theStale, "again");
    // As old as the file removed above, so only the clearing having been done already can explain
    // that it stays.
    MakeOld(theStale);
    GetTempFolder(TempFolder::Private);
    EXPECT_TRUE(fs::exists(theStale));
}

TEST_F(TempFilesTest, AFolderThatIsNotSafeToShareIsNotUsed) {
    fs::create_directory(mDir / "elsewhere");
    // The trailing slash is cut off because the link itself has to be named here, not something
    // inside it.
    fs::create_directory_symlink(mDir / "elsewhere", Private().substr(0, Private().size() - 1));
    // A link in place of the folder is refused even though it leads to a real directory, and the
    // system folder is used instead.
    EXPECT_EQ(mDir.path().string() + "/", GetTempFolder(TempFolder::Private));
    fs::remove(Private().substr(0, Private().size() - 1));
    fs::create_directory(Private());
    chmod(Private().c_str(), 0777);  // writable by all, but not sticky
    EXPECT_EQ(mDir.path().string() + "/", GetTempFolder(TempFolder::Private));
    // The folder is judged anew on each request, so closing it to other users makes it acceptable
    // again within the same process.
    chmod(Private().c_str(), 0700);
    EXPECT_EQ(Private(), GetTempFolder(TempFolder::Private));
    EXPECT_FALSE(CreateOpenDirectory((mDir / "no/such/parent").c_str()));
}

TEST_F(TempFilesTest, CreatedFilesAreNewPrivateAndOptionallyNameless) {
    FileHandle theFile;
    std::string thePath;
    ASSERT_TRUE(CreateTempFile(DeleteOnClose::No, "ps", theFile, thePath));
    EXPECT_TRUE(theFile.IsValid());
    EXPECT_EQ(S_IFREG | 0600, ModeOf(thePath));

    // With DeleteOnClose::Yes the name is gone as soon as the call returns, yet the open
    // descriptor still takes data, as POSIX keeps an unlinked file until its last descriptor is
    // closed.
    ASSERT_TRUE(CreateTempFile(DeleteOnClose::Yes, "pmm", theFile, thePath));
    EXPECT_TRUE(theFile.IsValid());
    EXPECT_FALSE(fs::exists(thePath));
    EXPECT_EQ(4, write(theFile.Get(), "data", 4));

    ASSERT_TRUE(WriteTempFile(DeleteOnClose::No, "mov", "movie bytes", 11, theFile, thePath));
    EXPECT_TRUE(theFile.IsValid());
    EXPECT_EQ("movie bytes", mvtest::ReadFileBytes(thePath));
    // The handle still holds the file of the call before; a failed call must not leave it there
    // for the caller to mistake for a new one.
    EXPECT_FALSE(CreateTempFile(DeleteOnClose::No, nullptr, theFile, thePath));
    EXPECT_FALSE(theFile.IsValid());
}

TEST_F(TempFilesTest, ATempFileHolderDeletesItsFileUnlessCleared) {
    std::string theKept, theGone;
    ASSERT_TRUE(MakeTempPath("bmp", theKept));
    ASSERT_TRUE(MakeTempPath("bmp", theGone));
    {
        TempFile theDeleting(theGone);
        TempFile theClearing(theKept);
        // Clearing makes the holder forget its path, so at the end of the block only the other
        // file is deleted.
        theClearing.Clear();
        EXPECT_EQ("", theClearing.GetPath());
    }
    EXPECT_FALSE(fs::exists(theGone));
    EXPECT_TRUE(fs::exists(theKept));
}

// Each test runs in a process of its own, so these are the process's first failures.
TEST_F(TempFilesTest, OnlyTheFirstFourFailedDeletionsAreReported) {
    const std::string thePath = (mDir / "never-made").string();
    // Each round builds and destroys one holder, so this makes five failed deletions of a file
    // that never existed. The 2 in the expected line is ENOENT.
    for (int i = 0; i < 5; ++i) TempFile theMissing(thePath);
    const std::string theLine = "Unable to delete file '" + thePath + "' (2)";
    size_t theCount = 0;
    // Steps past each match by its full length to count the lines; the fifth failure must add
    // none.
    for (size_t theAt = 0; (theAt = Events().find(theLine, theAt)) != std::string::npos; theAt += theLine.size()) ++theCount;
    EXPECT_EQ(4u, theCount) << Events();
}

// Only a process's first attempt reports its failure, so the attempts run in a fresh process: the
// "threadsafe" style starts this test program again for the statement.
TEST_F(TempFilesTest, OnlyAFailureBeforeAnyTemporaryFileIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The slash in the extension "no/such" puts the file in a directory that does not exist, so
    // both attempts fail with ENOENT. The child exits with 0 only if both failed, the first was
    // reported and the second left the event text unchanged; the events go to stderr to explain
    // any other exit code.
    EXPECT_EXIT(
        {
            FileHandle theFile;
            std::string thePath;
            const bool theFirstFailed = !CreateTempFile(DeleteOnClose::No, "no/such", theFile, thePath);
            const std::string theFirst = Events();
            const bool theSecondFailed = !CreateTempFile(DeleteOnClose::No, "no/such", theFile, thePath);
            const bool theFirstReported =
                theFirst.find("Unable to create temporary file \"" + Private() + "mv5") != std::string::npos &&
                theFirst.find(".no/such\" (2)") != std::string::npos;
            std::fprintf(stderr, "events: %s\n", Events().c_str());
            std::exit(theFirstFailed && theSecondFailed && theFirstReported && Events() == theFirst ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
