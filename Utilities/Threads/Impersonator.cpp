/*
 * Lets a thread act as another user and tells whose identity is in force. Logon drops any earlier
 * identity, has the platform layer log the account on, switches the thread and keeps in mPrevious
 * what Revert needs. The lookups work without an Impersonator: they take the thread's user, or the
 * process's when the thread impersonates nobody, and turn the number into account and host names.
 * Answers are 1 for success and 0 for failure.
 */
#include "Utilities/Threads/Impersonator.h"

#include "Utilities/Settings/Settings.h"
#include "platform/kernel/Win32Error.h"
#include "platform/logon/Logon.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxAccountText = 255;

}  // namespace

Impersonator::~Impersonator() { Revert(); }

int32_t Impersonator::Logon(const char* inUser, const char* inPassword, const char*) {
    int32_t theReverted = Revert();
    // An empty user name asks for the revert alone, whose result is then the answer.
    if (!theReverted || !inUser || !*inUser) return theReverted;
    const std::string theFolder = ReadPrefStringExpanded("LogonConfigFolder", "", 260);
    platform::logon::Identity theIdentity;
    if (!platform::logon::LogonUser(inUser, inPassword, theFolder.c_str(), theIdentity) ||
        !platform::logon::ImpersonateOnThread(theIdentity, mPrevious))
        return 0;
    // Set only after both steps have succeeded, since a valid token is what makes Revert act.
    mToken = AccessToken{true, static_cast<uint32_t>(theIdentity.user)};
    return 1;
}

int32_t Impersonator::Revert() {
    // Nothing to undo counts as success, which a first Logon relies on.
    if (!mToken.mValid) return 1;
    mToken = AccessToken{};
    return platform::logon::RevertOnThread(mPrevious) ? 1 : 0;
}

int32_t OpenThreadTokenSafe(AccessToken& outToken, int32_t& outIsProcess) {
    bool theImpersonating = false;
    const uid_t theUser = platform::logon::ThreadFileUser(theImpersonating);
    outToken.mValid = true;
    outToken.mUser = static_cast<uint32_t>(theImpersonating ? theUser : geteuid());
    outIsProcess = theImpersonating ? 0 : 1;
    return 1;
}

int32_t GetTokenUserName(const AccessToken& inToken, std::string& outName, std::string& outDomain) {
    outName.clear();
    outDomain.clear();
    if (!inToken.mValid) return 0;
    passwd theEntry{};
    passwd* theFound = nullptr;
    std::vector<char> theBuffer(16384);
    // getpwuid_r also returns 0 for an unknown user, so the found entry is tested separately.
    if (getpwuid_r(static_cast<uid_t>(inToken.mUser), &theEntry, theBuffer.data(), theBuffer.size(), &theFound) != 0 ||
        !theFound || !theFound->pw_name)
        return 0;
    char theHost[256] = {};
    // The last byte is held back and stays zero, so even a cut-off host name is terminated.
    if (gethostname(theHost, sizeof theHost - 1) != 0) return 0;
    outName = std::string(theFound->pw_name).substr(0, kMaxAccountText);
    outDomain = std::string(theHost).substr(0, kMaxAccountText);
    return 1;
}

int32_t GetThreadUserName(std::string& outName, std::string& outDomain, int32_t& outIsProcess) {
    AccessToken theToken;
    outIsProcess = 0;
    if (!OpenThreadTokenSafe(theToken, outIsProcess)) return 0;
    return GetTokenUserName(theToken, outName, outDomain);
}
