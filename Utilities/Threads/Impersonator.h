// Running an operation under another user's identity, and the name of the identity a thread runs as.
//
// A logon checks the user's password through the system's logon service (platform/logon; its
// configuration folder is the setting LogonConfigFolder, empty for the system's own) and makes the
// calling thread act as that user for file access: its file-system user, group and supplementary groups,
// never the rest of the process. The domain is not used: accounts are this host's. A process without the
// privilege to switch users fails every logon (ERROR_PRIVILEGE_NOT_HELD); a refused password or an
// unknown user fails with ERROR_LOGON_FAILURE. A thread's user is the one it impersonates, else the
// process's effective user; its domain is this host's name. Passwords are never stored or logged.
#pragma once

#include "platform/logon/Logon.h"

#include <cstdint>
#include <string>

// An identity: the user id it stands for; null when it names no one.
struct AccessToken {
    bool mValid = false;
    uint32_t mUser = 0;
};

// Holds the logon token of one operation on one thread.
class Impersonator {
public:
    Impersonator() = default;
    ~Impersonator();
    Impersonator(const Impersonator&) = delete;
    Impersonator& operator=(const Impersonator&) = delete;

    // Ends a held impersonation first (an empty user stops there and returns that result: 1 when nothing
    // was held). Then logs the user on and impersonates; 0 on failure with the last error set.
    int32_t Logon(const char* inUser, const char* inPassword, const char* inDomain);
    // 1 when nothing is held; otherwise returns to the process identity, drops the token and returns the
    // result of that.
    int32_t Revert();

private:
    AccessToken mToken;
    platform::logon::ThreadIdentity mPrevious;  // what the thread was before, while mToken is held
};

// The calling thread's token while it impersonates, else the process's with outIsProcess set.
// Non-zero on success.
int32_t OpenThreadTokenSafe(AccessToken& outToken, int32_t& outIsProcess);
// The account name and domain (at most 255 characters each) of the token's user; both empty and 0 when
// the token is null or the user cannot be looked up.
int32_t GetTokenUserName(const AccessToken& inToken, std::string& outName, std::string& outDomain);
// OpenThreadTokenSafe, then GetTokenUserName.
int32_t GetThreadUserName(std::string& outName, std::string& outDomain, int32_t& outIsProcess);
