// Impersonation: a logon checked by the test's own logon-service configuration makes the calling thread
// act as the user `nobody` for file access (a file only root may read is refused) and Revert, or the
// destructor, gives the thread back its own identity; other threads keep theirs throughout. A refused
// password, an unknown user and a thread without the privilege to switch fail the logon. The tests that
// switch users need root; elsewhere they are skipped.
#include "Utilities/Threads/Impersonator.h"

#include "platform/kernel/Win32Error.h"
#include "tests/Utilities/Errors/EventFileFixture.h"
#include "tests/Utilities/Threads/LogonConfig.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <latch>
#include <thread>

namespace {

TEST(Impersonator, AnEmptyUserOnlyEndsAnImpersonation) {
    Impersonator theImpersonator;
    EXPECT_EQ(theImpersonator.Logon("", "", ""), 1);
    EXPECT_EQ(theImpersonator.Logon(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(theImpersonator.Revert(), 1);
}

TEST(Impersonator, TheThreadRunsAsTheProcessUserOnThisHost) {
    std::string theName, theDomain;
    int32_t theIsProcess = 0;
    const passwd* theEntry = getpwuid(geteuid());
    if (!theEntry) GTEST_SKIP() << "the effective user has no account entry";
    ASSERT_EQ(GetThreadUserName(theName, theDomain, theIsProcess), 1);
    EXPECT_EQ(theIsProcess, 1);
    EXPECT_EQ(theName, theEntry->pw_name);
    char theHost[256] = {};
    gethostname(theHost, sizeof theHost - 1);
    EXPECT_EQ(theDomain, theHost);

    EXPECT_EQ(GetTokenUserName(AccessToken{}, theName, theDomain), 0);
    EXPECT_EQ(theName, "");
    EXPECT_EQ(theDomain, "");
}

class ImpersonationTest : public EventFileFixture {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "switching users needs root";
        if (!getpwnam("nobody")) GTEST_SKIP() << "no user nobody";
        mvtest::UseLogonConfig(mDir / "pam", mvtest::LogonAnswer::kPermit);
        mvtest::WriteFileBytes(mSecret, "root only");
        ASSERT_EQ(chmod(mSecret.c_str(), 0600), 0);
    }
    bool CanRead() const {
        const int theFile = open(mSecret.c_str(), O_RDONLY | O_CLOEXEC);
        if (theFile >= 0) close(theFile);
        return theFile >= 0;
    }

    std::filesystem::path mSecret = mDir / "secret.txt";
};

TEST_F(ImpersonationTest, AFileOnlyRootMayReadIsRefusedWhileImpersonatingAndReadAfterwards) {
    ASSERT_TRUE(CanRead());
    {
        Impersonator theImpersonator;
        ASSERT_EQ(theImpersonator.Logon("nobody", "any password", "."), 1) << GetLastError();
        EXPECT_FALSE(CanRead());
        std::string theName, theDomain;
        int32_t theIsProcess = 1;
        ASSERT_EQ(GetThreadUserName(theName, theDomain, theIsProcess), 1);
        EXPECT_EQ(theName, "nobody");
        EXPECT_EQ(theIsProcess, 0);
        EXPECT_EQ(theImpersonator.Revert(), 1);
        EXPECT_TRUE(CanRead());

        // A second logon on the same object, ended by the destructor.
        ASSERT_EQ(theImpersonator.Logon("nobody", "", "."), 1);
        EXPECT_FALSE(CanRead());
    }
    EXPECT_TRUE(CanRead());
}

TEST_F(ImpersonationTest, TwoThreadsImpersonateApart) {
    std::latch theImpersonated(1), theChecked(1);
    bool theOtherRead = true;
    std::thread theOther([&] {
        Impersonator theImpersonator;
        if (theImpersonator.Logon("nobody", "x", ".") == 1) theOtherRead = CanRead();
        theImpersonated.count_down();
        theChecked.wait();
    });
    theImpersonated.wait();
    EXPECT_FALSE(theOtherRead);
    EXPECT_TRUE(CanRead());  // this thread keeps its identity meanwhile
    std::string theName, theDomain;
    int32_t theIsProcess = 0;
    ASSERT_EQ(GetThreadUserName(theName, theDomain, theIsProcess), 1);
    EXPECT_EQ(theIsProcess, 1);
    theChecked.count_down();
    theOther.join();
}

TEST_F(ImpersonationTest, RefusedLogonsFailAndLeaveTheThreadAsItWas) {
    struct Case {
        const char* what;
        mvtest::LogonAnswer answer;
        const char* user;
    } const kCases[] = {
        {"the service refuses the password", mvtest::LogonAnswer::kDeny, "nobody"},
        {"no such user", mvtest::LogonAnswer::kPermit, "mv-no-such-user"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        mvtest::UseLogonConfig(mDir / "pam", theCase.answer);
        Impersonator theImpersonator;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(theImpersonator.Logon(theCase.user, "secret", "."), 0);
        EXPECT_EQ(GetLastError(), ERROR_LOGON_FAILURE);
        EXPECT_TRUE(CanRead());
        EXPECT_EQ(theImpersonator.Revert(), 1);
    }
}

TEST_F(ImpersonationTest, AThreadWithoutThePrivilegeToSwitchFailsTheLogon) {
    int32_t theResult = -1, theError = 0;
    std::thread theUnprivileged([&] {
        // This thread alone becomes nobody through and through (the system call, not the process-wide
        // wrapper), losing every privilege.
        const uid_t theNobody = getpwnam("nobody")->pw_uid;
        if (syscall(SYS_setresuid, theNobody, theNobody, theNobody) != 0) return;
        Impersonator theImpersonator;
        theResult = theImpersonator.Logon("nobody", "x", ".");
        theError = GetLastError();
    });
    theUnprivileged.join();
    EXPECT_EQ(theResult, 0);
    EXPECT_EQ(theError, ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_TRUE(CanRead());
}

}  // namespace
