// The job's file rules: what a name may reach, what writing needs, and that nothing outside the roots is
// read, created, changed or removed; the open-file cap, save levels of files and bounded bad input.
#include "pssrc/stream/FileAccess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/stream/OpenBeneath.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A root with files, a folder, a FIFO and links in and out, and a folder outside it with a secret.
class FileRulesTest : public ::testing::Test {
protected:
    // Several expected results rest on this layout, among them the 6 bytes of a.txt, the name that
    // r.ps defines and the sorted list of regular files in the root.
    void SetUp() override {
        mRoot = mDir.path() / "root";
        mOutside = mDir.path() / "outside";
        fs::create_directories(mRoot / "sub");
        fs::create_directories(mOutside);
        mvtest::WriteFileBytes(mRoot / "a.txt", "alpha\n");
        mvtest::WriteFileBytes(mRoot / "r.ps", "/ranvar 7 def\n");
        mvtest::WriteFileBytes(mRoot / "sub" / "b.txt", "beta\n");
        mvtest::WriteFileBytes(mOutside / "secret.txt", "secret\n");
        fs::create_symlink(mOutside / "secret.txt", mRoot / "link-out");
        fs::create_directory_symlink(mOutside, mRoot / "folder-out");
        fs::create_symlink(mRoot / "a.txt", mRoot / "link-in");
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
        // plain open would hang the test instead of failing it.
        ASSERT_EQ(::mkfifo((mRoot / "fifo").c_str(), 0600), 0);
        // Only the inner folder becomes a root; its sibling stays out of bounds although both
        // share the same parent.
        setFileRoots(mContext, mRoot.string());
    }

    // Runs the program inside stopped: "ok" when it ran through, else the error's name.
    std::string run(const std::string& inProgram) {
        // The context lives on between calls, so open files, definitions and the operand stack
        // carry over from one program to the next within a test.
        Interpreter& theInterp = mContext.interpreter();
        theInterp.beginJob();
        // A check inside a program calls stop when it fails. That takes the error branch too, so
        // whatever name $error holds is printed in place of ok.
        const std::string theJob = "{ " + inProgram + " } stopped { $error /errorname get =only } { (ok) print } ifelse";
        theInterp.runString(theJob.data(), static_cast<int64_t>(theJob.size()));
        return mContext.takeOutput();
    }
    // The program with @ standing for the root and ^ for the outside folder.
    std::string expand(const std::string& inProgram) const {
        // The folders are put in as they are, so a program cannot use @ or ^ for anything else.
        std::string theText;
        for (char c : inProgram) {
            if (c == '@') theText += mRoot.string();
            else if (c == '^') theText += mOutside.string();
            else theText += c;
        }
        return theText;
    }

    // Members are destroyed in reverse order, so the context below goes first, while the folder
    // with its open files is still there.
    mvtest::TempDir mDir;
    fs::path mRoot;
    fs::path mOutside;
    PSContext mContext;
};

// program is written in expand's notation, and result is the exact text that run must return.
struct RuleCase {
    const char* program;
    const char* result;
};

TEST_F(FileRulesTest, ReadingReachesOnlyRegularFilesInsideTheRoots) {
    // The working folder is no root, the outside folder is on the search list but no root.
    mContext.fileRights().searchList.push_back(mOutside.string());
    // A name that leads outside, through a link or to something other than a regular file gives
    // invalidfileaccess; a name that is merely absent or has an unknown device gives
    // undefinedfilename. The name with \000 in it must not be cut at the zero byte, or it would
    // open a.txt. In the status case the operator leaves pages, bytes and two times, and the pops
    // keep the bytes: 6 for a.txt.
    const RuleCase kCases[] = {
        {"(@/a.txt) (r) file 9 string readstring pop (alpha\\n) ne { stop } if", "ok"},
        {"(a.txt) (r) file pop", "ok"},
        {"(sub/b.txt) (r) file pop", "ok"},
        {"(@/sub/../a.txt) (r) file pop", "ok"},
        {"(%os%@/a.txt) (r) file pop", "ok"},
        {"(%OS%//@//a.txt) (r) file pop", "ok"},
        // No link is followed, even one that stays inside.
        {"(@/link-in) (r) file pop", "invalidfileaccess"},
        {"(^/secret.txt) (r) file pop", "invalidfileaccess"},
        {"(@/../outside/secret.txt) (r) file pop", "invalidfileaccess"},
        {"(@/sub/../../outside/secret.txt) (r) file pop", "invalidfileaccess"},
        {"(@/link-out) (r) file pop", "invalidfileaccess"},
        {"(@/folder-out/secret.txt) (r) file pop", "invalidfileaccess"},
        {"(@/fifo) (r) file pop", "invalidfileaccess"},
        {"(@/sub) (r) file pop", "invalidfileaccess"},
        {"(/etc/passwd) (r) file pop", "invalidfileaccess"},
        {"(%os%/etc/passwd) (r) file pop", "invalidfileaccess"},
        {"(../../../../../../etc/passwd) (r) file pop", "invalidfileaccess"},
        {"(@/missing) (r) file pop", "undefinedfilename"},
        // Found only in a search folder outside the roots: that folder is skipped.
        {"(secret.txt) (r) file pop", "undefinedfilename"},
        {"(%pipe%id) (r) file pop", "undefinedfilename"},
        {"(%ram%x) (r) file pop", "undefinedfilename"},
        {"(@/a.txt\\000x) (r) file pop", "undefinedfilename"},
        {"5000 string dup 0 (/) putinterval (r) file pop", "limitcheck"},
        {"(@/a.txt) (q) file pop", "invalidfileaccess"},
        {"(@/a.txt) (rr) file pop", "invalidfileaccess"},
        {"(@/a.txt) (r) file closefile (@/r.ps) run ranvar 7 ne { stop } if", "ok"},
        {"(/etc/passwd) run", "invalidfileaccess"},
        {"(@/a.txt) status { pop pop exch pop 6 ne { stop } if } { stop } ifelse", "ok"},
        {"(@/missing) status { stop } if", "ok"},
        {"(@/link-out) status", "invalidfileaccess"},
        {"(/etc/passwd) status", "invalidfileaccess"},
        {"(@/fifo) status", "invalidfileaccess"},
    };
    for (const RuleCase& theCase : kCases) {
        const std::string theProgram = expand(theCase.program);
        EXPECT_EQ(run(theProgram), theCase.result) << theProgram;
    }
}

TEST_F(FileRulesTest, WritingNeedsTheOptionAndStaysInsideTheRoots) {
    // Without the option each way of changing a file is refused with invalidaccess, although the
    // names themselves are inside the root.
    const RuleCase kWithout[] = {
        {"(@/new.txt) (w) file pop", "invalidaccess"},
        {"(@/new.txt) (a) file pop", "invalidaccess"},
        {"(@/a.txt) (r+) file pop", "invalidaccess"},
        {"(@/new.txt) (w+) file pop", "invalidaccess"},
        {"(@/a.txt) deletefile", "invalidaccess"},
        {"(@/a.txt) (@/b.txt) renamefile", "invalidaccess"},
        // A file opened for reading takes no writes.
        {"(@/a.txt) (r) file (x) writestring", "invalidaccess"},
    };
    for (const RuleCase& theCase : kWithout) {
        const std::string theProgram = expand(theCase.program);
        EXPECT_EQ(run(theProgram), theCase.result) << theProgram;
    }
    // The refusal has to come before the file is opened: a w open that failed later would already
    // have created new.txt or emptied a.txt.
    EXPECT_FALSE(fs::exists(mRoot / "new.txt"));
    EXPECT_EQ(mvtest::ReadFileBytes(mRoot / "a.txt"), "alpha\n");

    // The same context goes on with the option set, so these cases differ from the ones above by
    // this flag alone.
    mContext.fileRights().writeFiles = true;
    // The order matters. The a case appends to the file that the w case made, and b.txt has to
    // survive three refused renames before it is moved to c.txt, which the last case then deletes.
    const RuleCase kWith[] = {
        {"(@/new.txt) (w) file dup (one ) writestring dup 50 write dup <0a> writehexstring closefile", "ok"},
        {"(@/new.txt) (a) file dup (two) writestring closefile", "ok"},
        {"(@/a.txt) (r+) file dup 2 setfileposition dup (PH) writestring dup 0 setfileposition "
         "9 string readstring pop (alPHa\\n) ne { stop } if",
         "ok"},
        {"(^/made.txt) (w) file pop", "invalidfileaccess"},
        {"(@/../outside/made.txt) (w) file pop", "invalidfileaccess"},
        {"(@/folder-out/made.txt) (w) file pop", "invalidfileaccess"},
        {"(@/link-out) (w) file pop", "invalidfileaccess"},
        {"(@/fifo) (w) file pop", "invalidfileaccess"},
        {"(@/sub) (w) file pop", "invalidfileaccess"},
        {"(@/nofolder/x.txt) (w) file pop", "undefinedfilename"},
        {"(^/secret.txt) deletefile", "invalidfileaccess"},
        {"(@/link-out) deletefile", "invalidfileaccess"},
        {"(@/sub) deletefile", "invalidfileaccess"},
        {"(@/missing) deletefile", "undefinedfilename"},
        {"(@/sub/b.txt) (^/moved.txt) renamefile", "invalidfileaccess"},
        {"(@/link-out) (@/moved.txt) renamefile", "invalidfileaccess"},
        {"(@/sub/b.txt) (@/sub) renamefile", "invalidfileaccess"},
        {"(@/sub/b.txt) (@/c.txt) renamefile", "ok"},
        {"(@/c.txt) deletefile", "ok"},
    };
    for (const RuleCase& theCase : kWith) {
        const std::string theProgram = expand(theCase.program);
        EXPECT_EQ(run(theProgram), theCase.result) << theProgram;
    }
    // The pieces are "one ", the character with code 50, which is 2, then the byte 0a written as
    // the hex digits 0A, and the appended "two".
    EXPECT_EQ(mvtest::ReadFileBytes(mRoot / "new.txt"), "one 20Atwo");
    // Writing PH at position 2 replaces two bytes in the middle and keeps the rest, so r+ must not
    // truncate.
    EXPECT_EQ(mvtest::ReadFileBytes(mRoot / "a.txt"), "alPHa\n");
    EXPECT_EQ(mvtest::ReadFileBytes(mOutside / "secret.txt"), "secret\n");
    EXPECT_FALSE(fs::exists(mOutside / "made.txt"));
    EXPECT_FALSE(fs::exists(mOutside / "moved.txt"));
    EXPECT_FALSE(fs::exists(mRoot / "c.txt"));
    // The link itself is still there, so the refused delete and rename did not act on it either.
    EXPECT_TRUE(fs::is_symlink(mRoot / "link-out"));
    // The file left open by the refused writestring is the only one: closefile and reading to the end
    // released the others.
    EXPECT_EQ(mContext.fileRights().openFiles, 1);
}

TEST_F(FileRulesTest, EmptySearchEntriesNameNoFolder) {
    // Nothing but separators gives no root at all. If an empty entry were taken as a folder,
    // joining it with /a.txt would open up the whole file system, and a relative name would reach
    // the working folder.
    setFileRoots(mContext, ";;");
    EXPECT_EQ(run("(a.txt) (r) file pop"), "invalidfileaccess");
    EXPECT_EQ(run("(/a.txt) (r) file pop"), "invalidfileaccess");
}

TEST_F(FileRulesTest, ListingGivesRegularFilesSorted) {
    // Created after r.ps but sorted before it, so a list in order of creation would not pass.
    mvtest::WriteFileBytes(mRoot / "c.ps", "");
    std::vector<std::string> theNames;
    ASSERT_EQ(listJobFiles(mContext, mRoot.string() + "/*", theNames), PSError::noerror);
    const std::string theFolder = mRoot.string() + "/";
    // The folder sub, the FIFO and the links are missing from the list, and the names come back
    // with the folder as the pattern gave it.
    EXPECT_EQ(theNames, (std::vector<std::string>{theFolder + "a.txt", theFolder + "c.ps", theFolder + "r.ps"}));
    theNames.clear();
    ASSERT_EQ(listJobFiles(mContext, "*.t?t", theNames), PSError::noerror);
    EXPECT_EQ(theNames, std::vector<std::string>{"a.txt"});
    theNames.clear();
    // The device prefix is dropped from the results, while the relative folder stays in front of
    // the name.
    ASSERT_EQ(listJobFiles(mContext, "%os%sub/*", theNames), PSError::noerror);
    EXPECT_EQ(theNames, std::vector<std::string>{"sub/b.txt"});
    theNames.clear();
    // An unknown device lists nothing and is no error, unlike opening a file on it.
    EXPECT_EQ(listJobFiles(mContext, "%ram%*", theNames), PSError::noerror);
    EXPECT_TRUE(theNames.empty());
    EXPECT_EQ(listJobFiles(mContext, "/etc/*", theNames), PSError::invalidfileaccess);
    EXPECT_EQ(listJobFiles(mContext, mRoot.string() + "/../outside/*", theNames), PSError::invalidfileaccess);
    EXPECT_EQ(listJobFiles(mContext, mRoot.string() + "/folder-out/*", theNames), PSError::invalidfileaccess);
    EXPECT_TRUE(theNames.empty());
    // filenameforall writes each name into the string it is given, so the string must hold the
    // whole path; the 3 bytes of the next check are too few.
    EXPECT_EQ(run(expand("0 (@/*) { length add } 100 string filenameforall")), "ok");
    EXPECT_EQ(run(expand("(@/*) { } 3 string filenameforall")), "rangecheck");
    EXPECT_EQ(run("(/etc/*) { } 100 string filenameforall"), "invalidfileaccess");
}

TEST(FileRules, ContextsOnTwoThreadsKeepTheirOwnRoots) {
    mvtest::TempDir theDir;
    const fs::path theFolders[2] = {theDir.path() / "one", theDir.path() / "two"};
    for (const fs::path& theFolder : theFolders) {
        fs::create_directory(theFolder);
        // Each file holds the name of its folder, so the text that is read shows which root a
        // thread really used.
        mvtest::WriteFileBytes(theFolder / "mine.txt", theFolder.filename().string());
    }
    // Each thread writes its own element and the main thread reads them after both joins, so no
    // lock is needed.
    std::string theResults[2];
    const auto theJob = [&](int inWhich) {
        PSContext theContext;
        setFileRoots(theContext, theFolders[inWhich].string());
        const std::string theOther = (theFolders[1 - inWhich] / "mine.txt").string();
        // The same relative name is opened 200 times, to be found in the thread's own root each
        // time. At the end the full path of the other thread's file must be refused, although it
        // is a root in the other context.
        const std::string theProgram = "200 { (mine.txt) (r) file 10 string readstring pop =only } repeat "
                                       "{ (" + theOther + ") (r) file } stopped { $error /errorname get =only } if";
        Interpreter& theInterp = theContext.interpreter();
        theInterp.beginJob();
        theInterp.runString(theProgram.data(), static_cast<int64_t>(theProgram.size()));
        theResults[inWhich] = theContext.takeOutput();
    };
    std::thread theFirst(theJob, 0);
    std::thread theSecond(theJob, 1);
    theFirst.join();
    theSecond.join();
    std::string theOne, theTwo;
    for (int i = 0; i < 200; ++i) {
        theOne += "one";
        theTwo += "two";
    }
    EXPECT_EQ(theResults[0], theOne + "invalidfileaccess");
    EXPECT_EQ(theResults[1], theTwo + "invalidfileaccess");
}

// Swaps a folder inside the root with a link to a folder outside, over and over, until it ends.
class FolderSwapper {
public:
    // The paths are captured by value, because the thread goes on using them after the
    // constructor's arguments may be gone.
    FolderSwapper(const fs::path& inFolder, const fs::path& inLink)
        : mThread([this, inFolder, inLink] {
              // RENAME_EXCHANGE swaps the two names in one atomic step, so the path always exists,
              // either as the folder or as the link. Relaxed order is enough, as the flag guards
              // no other data.
              while (!mStop.load(std::memory_order_relaxed))
                  ::renameat2(AT_FDCWD, inFolder.c_str(), AT_FDCWD, inLink.c_str(), RENAME_EXCHANGE);
          }) {}
    // The join has to follow the flag: destroying a std::thread that is still joinable ends the
    // program. Which of the two names holds the folder afterwards is left open.
    ~FolderSwapper() {
        mStop = true;
        mThread.join();
    }

private:
    // Declared before mThread so that it is initialised before the thread starts and reads it.
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

TEST(OpenBeneath, FollowsNoLinkAtAnyStepByEitherWalk) {
    mvtest::TempDir theDir;
    const fs::path theRoot = theDir.path() / "root";
    fs::create_directories(theRoot / "a" / "b");
    fs::create_directories(theDir.path() / "outside");
    mvtest::WriteFileBytes(theRoot / "a" / "b" / "f.txt", "f");
    mvtest::WriteFileBytes(theDir.path() / "outside" / "f.txt", "out");
    fs::create_directory_symlink(theRoot / "a", theRoot / "link-in");
    fs::create_directory_symlink(theDir.path() / "outside", theRoot / "a" / "link-out");
    fs::create_symlink(theRoot / "a" / "b" / "f.txt", theRoot / "a" / "b" / "file-link");
    // O_PATH gives a handle that serves only as the starting point of the walks, which resolve
    // every case relative to it.
    const int theFolder = ::open(theRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(theFolder, 0);
    // The codes tell the refusals apart: ELOOP for a link at any step, even one that stays inside,
    // ENOTDIR for a file used as a folder, and EXDEV for a path that climbs out with dots. No
    // steps at all open the folder itself.
    const struct {
        const char* steps;
        int flags;
        int error;  // 0: opens
    } kCases[] = {
        {"a/b/f.txt", O_RDONLY, 0},
        {"", O_PATH | O_DIRECTORY, 0},
        {"a/b", O_RDONLY | O_DIRECTORY, 0},
        {"link-in/b/f.txt", O_RDONLY, ELOOP},
        {"a/link-out/f.txt", O_RDONLY, ELOOP},
        {"a/b/file-link", O_RDONLY, ELOOP},
        {"a/link-out", O_RDONLY | O_DIRECTORY, ELOOP},
        {"a/link-out", O_PATH | O_DIRECTORY, ELOOP},
        {"a/missing/f.txt", O_RDONLY, ENOENT},
        {"a/b/f.txt/x", O_RDONLY, ENOTDIR},
        {"a/../../outside/f.txt", O_RDONLY, EXDEV},
    };
    // Both walks must give the same code for each case, so a caller cannot tell which one served
    // it.
    for (const BeneathWalk theWalk : {BeneathWalk::Kernel, BeneathWalk::Steps}) {
        for (const auto& theCase : kCases) {
            SCOPED_TRACE(std::string(theCase.steps) + (theWalk == BeneathWalk::Kernel ? " (kernel)" : " (steps)"));
            // Cleared so that a failure that sets no errno compares as 0 and is not mistaken for
            // the code of an earlier case.
            errno = 0;
            const int theFd = openBeneath(theFolder, theCase.steps, theCase.flags, 0, theWalk);
            EXPECT_EQ(theFd < 0 ? errno : 0, theCase.error);
            if (theFd >= 0) ::close(theFd);
        }
    }
    // The steps walk against a folder swapped for a link to the outside while it opens.
    const fs::path theLink = theRoot / "swap";
    fs::create_directory_symlink(theDir.path() / "outside", theLink);
    int theOutside = 0;
    {
        // The inner block ends the swapping before the count is checked and the folder handle is
        // closed.
        const FolderSwapper theSwapper(theRoot / "a" / "b", theLink);
        for (int i = 0; i < 20000; ++i) {
            const int theFd = openBeneath(theFolder, "a/b/f.txt", O_RDONLY, 0, BeneathWalk::Steps);
            // A refusal is a right answer here, since the link may be in place at that moment;
            // only a successful open can leak.
            if (theFd < 0) continue;
            char theByte = 0;
            // The outside file begins with o and the inside one with f, so a single byte tells
            // which was opened.
            if (::read(theFd, &theByte, 1) == 1 && theByte == 'o') ++theOutside;
            ::close(theFd);
        }
    }
    EXPECT_EQ(theOutside, 0);
    ::close(theFolder);
}

// file, run, status and filenameforall on a name whose middle folder a thread keeps swapping for a link
// to a folder outside: 10^5 looks in all, and not one reaches a byte or a name outside.
TEST_F(FileRulesTest, AFolderSwappedForALinkNeverLeadsOut) {
    fs::create_directories(mRoot / "swapped");
    // This text is 13 bytes long and the outside one is longer, which is how the status look below
    // tells them apart by size.
    mvtest::WriteFileBytes(mRoot / "swapped" / "x.ps", "/got (in) def");
    mvtest::WriteFileBytes(mOutside / "x.ps", "/got (out) def % outside, longer");
    fs::create_directory_symlink(mOutside, mRoot / "swap");
    // Each operator's loop counts the looks that reached the outside file (an error counts as none).
    const struct {
        const char* name;
        const char* look;  // leaves true when it reached outside
    } kLooks[] = {
        {"file", "(@/swapped/x.ps) (r) file dup 20 string readstring pop exch closefile (/got (out)) anchorsearch { pop pop true } { pop false } ifelse"},
        {"run", "/got () def (@/swapped/x.ps) run got (out) eq"},
        {"status", "(@/swapped/x.ps) status { pop pop exch pop 13 gt } { false } ifelse"},
        {"filenameforall", "false (@/swapped/*) { (secret.txt) search { pop pop pop pop true } { pop } ifelse } 300 string filenameforall"},
    };
    const FolderSwapper theSwapper(mRoot / "swapped", mRoot / "swap");
    for (const auto& theLook : kLooks) {
        SCOPED_TRACE(theLook.name);
        // Many rounds end in an error when they meet the link. stopped catches it, and mark with
        // cleartomark drops whatever the look left on the stack, so the loop can run its 25,000
        // rounds for each of the four operators.
        const std::string theProgram = "/leaks 0 def 25000 { mark { " + std::string(theLook.look) +
                                       " { /leaks leaks 1 add def } if } stopped pop cleartomark } repeat leaks =only";
        // The 0 is the printed count of leaks; the ok comes from run and shows that the loop
        // itself got to its end.
        EXPECT_EQ(run(expand(theProgram)), "0ok");
    }
}

TEST(FilePattern, Matching) {
    // A star may stand for nothing, while a question mark needs one character. A backslash makes
    // the next character literal, and at the end of the pattern it stands for itself. The last
    // case has no b to find, so a matcher that tried every way to share out the letters among the
    // stars would do a lot of useless work.
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } kCases[] = {
        {"*", "", true},         {"*", "abc", true},        {"a*c", "abbbc", true},     {"a*c", "abcb", false},
        {"?", "a", true},        {"?", "", false},          {"a\\*", "a*", true},       {"a\\*", "ab", false},
        {"*.ps", "x.ps", true},  {"*.ps", "x.pss", false},  {"**a", "bba", true},       {"a*b*c", "aXbYbZc", true},
        {"abc", "abc", true},    {"abc", "ab", false},      {"a\\", "a\\", true},       {"*a*a*a*b", "aaaaaaaaaaaaaaaa", false},
    };
    for (const auto& theCase : kCases) {
        EXPECT_EQ(matchesFilePattern(theCase.pattern, theCase.name), theCase.matches) << theCase.pattern << " " << theCase.name;
    }
}

TEST_F(FileRulesTest, OpenFilesAreCappedAndUnreachableOnesReclaimed) {
    // Far more opens than the cap: files dropped on the floor are reclaimed before the cap refuses.
    EXPECT_EQ(run(expand("5000 { (@/a.txt) (r) file pop } repeat")), "ok");
    // Files held open count.
    EXPECT_EQ(run(expand("[ 2000 { (@/a.txt) (r) file } repeat ]")), "limitcheck");
    // The error's copy of the operand stack holds them too.
    EXPECT_EQ(run("clear $error /ostack null put"), "ok");
    // The stack and the error's copy were emptied just before, so nothing refers to the files any
    // more and a reclaim must bring the count down to 0.
    mContext.reclaim();
    EXPECT_EQ(mContext.fileRights().openFiles, 0);
}

TEST_F(FileRulesTest, FilesGoWithTheirSaveLevel) {
    // In the first case the file is still on the operand stack when restore would discard it,
    // hence invalidrestore. In the second it was popped, so nothing stands in the way.
    const RuleCase kCases[] = {
        {"save (@/a.txt) (r) file exch restore", "invalidrestore"},
        {"save (@/a.txt) (r) file pop restore", "ok"},
        // A global container refuses a local file made after a save, as any such object.
        {"true setglobal /gd 5 dict def false setglobal save "
         "{ gd /f (@/a.txt) (r) file put } stopped { pop pop pop $error /errorname get } if exch restore "
         "/invalidaccess ne { stop } if",
         "ok"},
        // Made in global allocation mode it belongs to no save level and survives restore.
        {"save true setglobal (@/a.txt) (r) file false setglobal exch restore 9 string readstring pop "
         "(alpha\\n) ne { stop } if",
         "ok"},
    };
    for (const RuleCase& theCase : kCases) {
        const std::string theProgram = expand(theCase.program);
        EXPECT_EQ(run(theProgram), theCase.result) << theProgram;
    }
    // restore closes the local files opened since the save, and flushes them first.
    mContext.fileRights().writeFiles = true;
    // The program never calls closefile, so the text reaches the disk only if restore writes out
    // the buffer.
    EXPECT_EQ(run(expand("save (@/w.txt) (w) file (kept) writestring restore")), "ok");
    EXPECT_EQ(mvtest::ReadFileBytes(mRoot / "w.txt"), "kept");
    // A new context has none of the files that the cases above may still hold, so its count must
    // come down to exactly 0.
    PSContext theFresh;
    setFileRoots(theFresh, mRoot.string());
    Interpreter& theInterp = theFresh.interpreter();
    theInterp.beginJob();
    // Run without the stopped wrapper of run, so an error would end up in failed() instead of
    // being caught in the program.
    theInterp.runString(expand("save (@/a.txt) (r) file pop restore").c_str(), -1);
    EXPECT_FALSE(theInterp.failed());
    EXPECT_EQ(theFresh.fileRights().openFiles, 0);
}

TEST_F(FileRulesTest, BadInputEndsInErrors) {
    // One line of 4 MB: readline's largest string cannot hold it.
    mvtest::WriteFileBytes(mRoot / "long.txt", std::string(4 << 20, 'x'));
    EXPECT_EQ(run(expand("(@/long.txt) (r) file 65535 string readline")), "rangecheck");
    // A position far beyond the end is accepted and reported back as it was set; only then does
    // read return false and bytesavailable -1.
    EXPECT_EQ(run(expand("(@/a.txt) (r) file dup 2147483647 setfileposition dup fileposition 2147483647 ne { stop } if "
                         "dup read { stop } if bytesavailable -1 ne { stop } if")),
              "ok");
    // A negative position is refused, unlike one past the end.
    EXPECT_EQ(run(expand("(@/a.txt) (r) file -5 setfileposition")), "ioerror");
    EXPECT_EQ(run(expand("(@/a.txt) (r) file dup closefile read { stop } if")), "ok");
    // A folder of many files lists in full and in order.
    fs::create_directory(mRoot / "many");
    // Each file is closed at once, or the process would run out of descriptors long before
    // 100,000.
    for (int i = 0; i < 100000; ++i) {
        const int theFd = ::open((mRoot / "many" / std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(theFd, 0);
        ::close(theFd);
    }
    // The procedure drops each name and adds 1, so a name left out or listed twice changes the
    // total and ends in stop.
    EXPECT_EQ(run(expand("0 (@/many/*) { pop 1 add } 200 string filenameforall 100000 ne { stop } if")), "ok");
}

}  // namespace
