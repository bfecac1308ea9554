#include "platform/kernel/CrossProcessMutex.h"

#include "platform/kernel/Win32Error.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::kernel::CrossProcessMutex;
using platform::kernel::InitialOwner;
using platform::kernel::kInfinite;
using platform::kernel::WaitResult;

// A child process that takes the mutex and holds it until told to release it or to end without
// releasing it.
class Holder {
public:
    explicit Holder(const std::string& inName) {
        int theUp[2], theDown[2];
        EXPECT_EQ(pipe(theUp), 0);
        EXPECT_EQ(pipe(theDown), 0);
        mPid = fork();
        if (mPid == 0) {
            close(theUp[0]);
            close(theDown[1]);
            bool theExisted = false;
            auto theMutex = CrossProcessMutex::Create(inName, InitialOwner::No, theExisted);
            char theReport = theMutex && theMutex->Wait(kInfinite) == WaitResult::Signaled ? 'h' : 'f';
            (void)!write(theUp[1], &theReport, 1);
            char theCommand = 'x';
            (void)!read(theDown[0], &theCommand, 1);
            if (theCommand == 'r') theMutex->Release();
            _exit(0);  // 'x': ends still holding it
        }
        close(theUp[1]);
        close(theDown[0]);
        mToChild = theDown[1];
        char theReport = 0;
        EXPECT_EQ(read(theUp[0], &theReport, 1), 1);
        close(theUp[0]);
        mHolding = theReport == 'h';
    }
    ~Holder() { Finish('r'); }
    bool holding() const { return mHolding; }
    void Finish(char inCommand) {
        if (mPid <= 0) return;
        (void)!write(mToChild, &inCommand, 1);
        close(mToChild);
        int theStatus = 0;
        waitpid(mPid, &theStatus, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
    int mToChild = -1;
    bool mHolding = false;
};

// Whether another process can take the mutex within a short wait.
bool OtherProcessCanTake(const std::string& inName) {
    pid_t thePid = fork();
    if (thePid == 0) {
        bool theExisted = false;
        auto theMutex = CrossProcessMutex::Create(inName, InitialOwner::No, theExisted);
        WaitResult theResult = theMutex ? theMutex->Wait(0) : WaitResult::Failed;
        _exit(theResult == WaitResult::Signaled ? 0 : 1);
    }
    int theStatus = 0;
    waitpid(thePid, &theStatus, 0);
    return WIFEXITED(theStatus) && WEXITSTATUS(theStatus) == 0;
}

class CrossProcessMutexTest : public testing::Test {
protected:
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mEnv{"MORVELLAN_LOCK_DIR", (mDir / "locks").string()};
};

TEST_F(CrossProcessMutexTest, TheCreatorOwnsANewMutexAndLaterOpenersFindItExisting) {
    bool theExisted = true;
    auto theFirst = CrossProcessMutex::Create("QTInitMutex", InitialOwner::Yes, theExisted);
    ASSERT_TRUE(theFirst);
    EXPECT_FALSE(theExisted);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    auto theSecond = CrossProcessMutex::Create("QTInitMutex", InitialOwner::Yes, theExisted);
    ASSERT_TRUE(theSecond);
    EXPECT_TRUE(theExisted);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(OtherProcessCanTake("QTInitMutex"));

    // The owning thread takes it again through any handle, and must give up each level.
    EXPECT_EQ(theSecond->Wait(0), WaitResult::Signaled);
    EXPECT_TRUE(theSecond->Release());
    EXPECT_FALSE(OtherProcessCanTake("QTInitMutex"));
    EXPECT_TRUE(theFirst->Release());
    EXPECT_TRUE(OtherProcessCanTake("QTInitMutex"));
    EXPECT_FALSE(theFirst->Release());
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST_F(CrossProcessMutexTest, AnotherProcessOpeningItMakesItExisting) {
    Holder theHolder("LittleCMSMutex");
    ASSERT_TRUE(theHolder.holding());
    bool theExisted = false;
    auto theMutex = CrossProcessMutex::Create("LittleCMSMutex", InitialOwner::Yes, theExisted);
    ASSERT_TRUE(theMutex);
    EXPECT_TRUE(theExisted);
    EXPECT_EQ(theMutex->Release(), false);
}

TEST_F(CrossProcessMutexTest, AWaitForAMutexHeldElsewhereEndsAtItsTimeOut) {
    Holder theHolder("LittleCMSMutex");
    ASSERT_TRUE(theHolder.holding());
    bool theExisted = false;
    auto theMutex = CrossProcessMutex::Create("LittleCMSMutex", InitialOwner::No, theExisted);
    ASSERT_TRUE(theMutex);
    auto theStart = std::chrono::steady_clock::now();
    EXPECT_EQ(theMutex->Wait(200), WaitResult::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - theStart, std::chrono::milliseconds(200));
    EXPECT_EQ(theMutex->Wait(0), WaitResult::Timeout);

    theHolder.Finish('r');
    EXPECT_EQ(theMutex->Wait(kInfinite), WaitResult::Signaled);
    EXPECT_TRUE(theMutex->Release());
}

TEST_F(CrossProcessMutexTest, AHolderThatDiesLeavesItAbandonedOnce) {
    Holder theHolder("QTInitMutex");
    ASSERT_TRUE(theHolder.holding());
    bool theExisted = false;
    auto theMutex = CrossProcessMutex::Create("QTInitMutex", InitialOwner::No, theExisted);
    ASSERT_TRUE(theMutex);
    EXPECT_TRUE(theExisted);
    theHolder.Finish('x');
    EXPECT_EQ(theMutex->Wait(kInfinite), WaitResult::Abandoned);
    EXPECT_TRUE(theMutex->Release());
    EXPECT_EQ(theMutex->Wait(kInfinite), WaitResult::Signaled);
    EXPECT_TRUE(theMutex->Release());
}

TEST_F(CrossProcessMutexTest, AMutexNoProcessHasOpenIsMadeAfresh) {
    Holder theHolder("QTInitMutex");
    ASSERT_TRUE(theHolder.holding());
    theHolder.Finish('x');
    bool theExisted = true;
    auto theMutex = CrossProcessMutex::Create("QTInitMutex", InitialOwner::No, theExisted);
    ASSERT_TRUE(theMutex);
    EXPECT_FALSE(theExisted);
    EXPECT_EQ(theMutex->Wait(0), WaitResult::Signaled);
    EXPECT_TRUE(theMutex->Release());
}

TEST_F(CrossProcessMutexTest, ClosingTheLastHandleWhileOwningAbandonsIt) {
    bool theExisted = false;
    auto theMutex = CrossProcessMutex::Create("QTInitMutex", InitialOwner::Yes, theExisted);
    ASSERT_TRUE(theMutex);
    int theReady[2];
    ASSERT_EQ(pipe(theReady), 0);
    pid_t theWaiter = fork();
    if (theWaiter == 0) {
        auto theOwn = CrossProcessMutex::Create("QTInitMutex", InitialOwner::No, theExisted);
        (void)!write(theReady[1], "r", 1);
        _exit(theOwn && theOwn->Wait(kInfinite) == WaitResult::Abandoned ? 0 : 1);
    }
    char theByte = 0;
    ASSERT_EQ(read(theReady[0], &theByte, 1), 1);
    theMutex.reset();
    int theStatus = 0;
    waitpid(theWaiter, &theStatus, 0);
    EXPECT_TRUE(WIFEXITED(theStatus) && WEXITSTATUS(theStatus) == 0);
    close(theReady[0]);
    close(theReady[1]);
}

TEST_F(CrossProcessMutexTest, HandlesInheritedByAChildAreDeadThereAndHoldNothing) {
    bool theExisted = false;
    auto theMutex = CrossProcessMutex::Create("QTInitMutex", InitialOwner::Yes, theExisted);
    ASSERT_TRUE(theMutex);
    int theReady[2], theGo[2];
    ASSERT_EQ(pipe(theReady), 0);
    ASSERT_EQ(pipe(theGo), 0);
    pid_t theChild = fork();
    if (theChild == 0) {
        int theCode = theMutex->Wait(0) == WaitResult::Failed ? 0 : 1;
        (void)!write(theReady[1], "r", 1);
        char theByte;
        (void)!read(theGo[0], &theByte, 1);  // still alive while the parent lets go
        _exit(theCode);
    }
    char theByte = 0;
    ASSERT_EQ(read(theReady[0], &theByte, 1), 1);
    EXPECT_TRUE(theMutex->Release());
    EXPECT_TRUE(OtherProcessCanTake("QTInitMutex"));
    (void)!write(theGo[1], "g", 1);
    int theStatus = 0;
    waitpid(theChild, &theStatus, 0);
    EXPECT_TRUE(WIFEXITED(theStatus) && WEXITSTATUS(theStatus) == 0);
    for (int theFd : {theReady[0], theReady[1], theGo[0], theGo[1]}) close(theFd);
}

TEST_F(CrossProcessMutexTest, ThreadsOfOneProcessExcludeEachOther) {
    bool theExisted = false;
    auto theMutex = CrossProcessMutex::Create("LittleCMSMutex", InitialOwner::Yes, theExisted);
    ASSERT_TRUE(theMutex);
    WaitResult theWhileHeld = WaitResult::Failed;
    bool theReleaseByOther = true;
    std::thread([&] {
        theWhileHeld = theMutex->Wait(50);
        theReleaseByOther = theMutex->Release();
    }).join();
    EXPECT_EQ(theWhileHeld, WaitResult::Timeout);
    EXPECT_FALSE(theReleaseByOther);

    WaitResult theAfterRelease = WaitResult::Failed;
    std::thread theWaiter([&] {
        auto theOwn = CrossProcessMutex::Create("LittleCMSMutex", InitialOwner::No, theExisted);
        theAfterRelease = theOwn->Wait(kInfinite);
        theOwn->Release();
    });
    EXPECT_TRUE(theMutex->Release());
    theWaiter.join();
    EXPECT_EQ(theAfterRelease, WaitResult::Signaled);
}

TEST_F(CrossProcessMutexTest, NamesAreCheckedAndKeptApart) {
    bool theExisted = false;
    EXPECT_FALSE(CrossProcessMutex::Create("", InitialOwner::No, theExisted));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(CrossProcessMutex::Create(std::string(201, 'm'), InitialOwner::No, theExisted));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

    // Case matters, and a name with path characters stays inside the lock folder.
    auto theUpper = CrossProcessMutex::Create("Mutex", InitialOwner::Yes, theExisted);
    auto theLower = CrossProcessMutex::Create("mutex", InitialOwner::Yes, theExisted);
    auto thePath = CrossProcessMutex::Create("../a/b", InitialOwner::Yes, theExisted);
    ASSERT_TRUE(theUpper && theLower && thePath);
    EXPECT_FALSE(theExisted);
    EXPECT_FALSE(std::filesystem::exists(mDir / "a"));
    EXPECT_TRUE(theUpper->Release() && theLower->Release() && thePath->Release());
}

TEST_F(CrossProcessMutexTest, AFolderOthersCanWriteIsRefused) {
    std::filesystem::create_directory(mDir / "open");
    chmod((mDir / "open").c_str(), 0777);
    mvtest::ScopedEnv theEnv("MORVELLAN_LOCK_DIR", (mDir / "open").string());
    bool theExisted = false;
    EXPECT_FALSE(CrossProcessMutex::Create("QTInitMutex", InitialOwner::No, theExisted));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
