/*
 * Exercises a mutex that processes share by name, both inside one process and against forked
 * children. A child either tries the lock once and answers through its exit code, or holds it
 * until told over a pipe to release it or to die with it. Failing creation is played by hooks in
 * place of the real creation and sleep, so thousands of retries cost no waiting. Where an event
 * matters, the test compares the complete event text, so an extra warning fails it as a missing
 * one does.
 */
#include "Utilities/Threads/NamedMutex.h"

#include "platform/kernel/Win32Error.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kAbandoned[] = "2\tMorvellan\t1\t4096\tAbandoned mutex detected\n";

// Runs inBody in a child process and answers its exit code.
template <typename Body>
int InChild(Body inBody) {
    pid_t thePid = fork();
    // The child leaves by _exit, so it runs no exit handlers and none of the test program's
    // remaining tests. A child ended by a signal counts as -1.
    if (thePid == 0) _exit(inBody());
    int theStatus = 0;
    waitpid(thePid, &theStatus, 0);
    return WIFEXITED(theStatus) ? WEXITSTATUS(theStatus) : -1;
}

bool AnotherProcessCanLock(const char* inName) {
    return InChild([&] {
        // A time-out of 0 makes this a probe that does not wait. It has to run in another process,
        // because the holding thread itself would simply nest.
        NamedMutex theMutex(inName, 0);
        return theMutex.Lock() ? 0 : 1;
    }) == 0;
}

// A child that locks the mutex, tells us, and waits for a command: release, or end holding it.
class ChildHolder {
public:
    // Returns only after the child has reported, so a test can rely on the mutex being held
    // without sleeping.
    explicit ChildHolder(const char* inName) {
        int theUp[2], theDown[2];
        EXPECT_EQ(pipe(theUp), 0);
        EXPECT_EQ(pipe(theDown), 0);
        mPid = fork();
        if (mPid == 0) {
            NamedMutex theMutex(inName, 600000);
            char theReport = theMutex.Lock() ? 'h' : 'f';
            (void)!write(theUp[1], &theReport, 1);
            char theCommand = 'x';
            (void)!read(theDown[0], &theCommand, 1);
            if (theCommand == 'r') theMutex.Release();
            // No destructor runs here, so after any command but 'r' the process dies as the owner.
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that dies before reporting ends
        // the read below instead of blocking it.
        close(theUp[1]);
        close(theDown[0]);
        mToChild = theDown[1];
        char theReport = 0;
        EXPECT_EQ(read(theUp[0], &theReport, 1), 1);
        close(theUp[0]);
        EXPECT_EQ(theReport, 'h');
    }
    ~ChildHolder() { End('r'); }
    // Waits for the child, so its release or death is complete on return. Clearing mPid makes the
    // destructor's later End do nothing.
    void End(char inCommand) {
        if (mPid <= 0) return;
        (void)!write(mToChild, &inCommand, 1);
        close(mToChild);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
    int mToChild = -1;
};

class NamedMutexTest : public EventFileFixture {};

TEST_F(NamedMutexTest, RecursiveLocksTakeTheSystemMutexOnce) {
    NamedMutex theMutex("QTInitMutex", 600000);
    EXPECT_EQ(theMutex.Lock(), 1);
    EXPECT_EQ(theMutex.Lock(), 1);
    EXPECT_EQ(theMutex.Lock(), 1);
    EXPECT_EQ(theMutex.GetLockCount(), 3);
    EXPECT_FALSE(AnotherProcessCanLock("QTInitMutex"));
    // One Release undoes all three locks: the count falls from 3 to 0, and the next Release
    // answers 0.
    EXPECT_EQ(theMutex.Release(), 1);
    EXPECT_EQ(theMutex.GetLockCount(), 0);
    EXPECT_TRUE(AnotherProcessCanLock("QTInitMutex"));
    EXPECT_EQ(theMutex.Release(), 0);
    EXPECT_EQ(Events(), "");
}

TEST_F(NamedMutexTest, ASecondObjectOnTheHoldingThreadNests) {
    NamedMutex theOuter("QTInitMutex", 600000);
    ASSERT_EQ(theOuter.Lock(), 1);
    {
        NamedMutex theInner("QTInitMutex", 15000);
        EXPECT_EQ(theInner.Create(), 0);
        EXPECT_TRUE(theInner.Existed());
        EXPECT_EQ(theInner.Lock(), 1);
    }
    EXPECT_FALSE(AnotherProcessCanLock("QTInitMutex"));
    theOuter.Release();
    EXPECT_TRUE(AnotherProcessCanLock("QTInitMutex"));
}

TEST_F(NamedMutexTest, AMutexHeldByAnotherProcessTimesOut) {
    ChildHolder theHolder("LittleCMSMutex");
    NamedMutex theMutex("LittleCMSMutex", 200);
    EXPECT_EQ(theMutex.Lock(), 0);
    EXPECT_EQ(theMutex.GetLockCount(), 0);
    theHolder.End('r');
    // The time-out did not spoil the object; it locks once the holder has let go.
    EXPECT_EQ(theMutex.Lock(), 1);
    EXPECT_EQ(Events(), "");
}

TEST_F(NamedMutexTest, AMutexWhoseHolderDiedIsTakenWithAWarning) {
    ChildHolder theHolder("LittleCMSMutex");
    NamedMutex theMutex("LittleCMSMutex", 600000);
    EXPECT_EQ(theMutex.Create(), 0);
    theHolder.End('x');
    EXPECT_EQ(theMutex.Lock(), 1);
    EXPECT_EQ(Events(), kAbandoned);
    theMutex.Release();
    // The warning belongs to the first lock after the death. This one adds none.
    EXPECT_EQ(theMutex.Lock(), 1);
    EXPECT_EQ(Events(), kAbandoned);
}

// Creation attempts that fail a given number of times with a given error.
struct FailingCreation {
    static inline int sFailuresLeft = 0;
    static inline int32_t sError = 0;
    static inline int sAttempts = 0;
    static inline int sSleeps = 0;
    static std::unique_ptr<platform::kernel::CrossProcessMutex> Create(const std::string& inName, bool& outExisted) {
        ++sAttempts;
        // A negative count never reaches 0 on its way down, so -1 fails every attempt.
        if (sFailuresLeft != 0) {
            --sFailuresLeft;
            SetLastError(sError);
            return nullptr;
        }
        return platform::kernel::CrossProcessMutex::Create(inName, platform::kernel::InitialOwner::Yes, outExisted);
    }
    static void Sleep(uint32_t inMilliseconds) {
        EXPECT_EQ(inMilliseconds, 10u);
        ++sSleeps;
    }
    FailingCreation(int inFailures, int32_t inError) {
        sFailuresLeft = inFailures;
        sError = inError;
        // The counters are static and would otherwise carry over from the previous test.
        sAttempts = sSleeps = 0;
        SetNamedMutexHooksForTesting(&kHooks);
    }
    ~FailingCreation() { SetNamedMutexHooksForTesting(nullptr); }
    static constexpr NamedMutexHooks kHooks{Create, Sleep};
};

TEST_F(NamedMutexTest, TransientCreationFailuresAreRetriedWithOneWarning) {
    FailingCreation theFailures(20, ERROR_TOO_MANY_OPEN_FILES);
    NamedMutex theMutex("QTInitMutex", 0);
    EXPECT_EQ(theMutex.Create(), 1);
    // 20 failures and one success make 21 attempts, with a sleep after each failure.
    EXPECT_EQ(FailingCreation::sAttempts, 21);
    EXPECT_EQ(FailingCreation::sSleeps, 20);
    EXPECT_EQ(Events(), "2\tMorvellan\t1\t4096\tCreateMutex consistently failing - OS under extreme stress\n");
}

TEST_F(NamedMutexTest, TenFailuresWarnOfNothing) {
    FailingCreation theFailures(10, ERROR_NOT_ENOUGH_MEMORY);
    NamedMutex theMutex("QTInitMutex", 0);
    EXPECT_EQ(theMutex.Lock(), 1);
    EXPECT_EQ(Events(), "");
}

TEST_F(NamedMutexTest, CreationGivesUpAfter30002TransientFailures) {
    FailingCreation theFailures(-1, ERROR_NO_SYSTEM_RESOURCES);
    NamedMutex theMutex("QTInitMutex", 0);
    EXPECT_EQ(theMutex.Lock(), 0);
    EXPECT_EQ(FailingCreation::sAttempts, 30002);
    // The last failure is not followed by a sleep. At 10 ms each, the real pauses would last about
    // 300 seconds.
    EXPECT_EQ(FailingCreation::sSleeps, 30001);
    EXPECT_EQ(Events(), "2\tMorvellan\t1\t4096\tCreateMutex consistently failing - OS under extreme stress\n"
                        "1\tMorvellan\t1\t4096\tCreateMutex aborting due to excessive load\n");
}

TEST_F(NamedMutexTest, AFailureThatRetryingCannotMendGivesUpAtOnce) {
    // Access denied is not retried, whatever time-out the mutex has.
    FailingCreation theFailures(-1, ERROR_ACCESS_DENIED);
    NamedMutex theMutex("QTInitMutex", 600000);
    EXPECT_EQ(theMutex.Lock(), 0);
    EXPECT_EQ(FailingCreation::sAttempts, 1);
    EXPECT_EQ(FailingCreation::sSleeps, 0);
    EXPECT_EQ(Events(), "");
}

}  // namespace
