#include "Utilities/Threads/Impersonator.h"

#include "platform/kernel/Win32Error.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

TEST(Impersonator, AnEmptyUserOnlyEndsAnImpersonation) {
    Impersonator theImpersonator;
    EXPECT_EQ(theImpersonator.Logon("", "", ""), 1);
    EXPECT_EQ(theImpersonator.Logon(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(theImpersonator.Revert(), 1);
}

TEST(Impersonator, ALogonOfANamedUserFailsAsNotSupported) {
    Impersonator theImpersonator;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(theImpersonator.Logon("alice", "secret", "."), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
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

}  // namespace
