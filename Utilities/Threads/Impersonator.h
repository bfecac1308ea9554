// Running an operation under another user's identity, and the name of the identity a thread runs as.
//
// Impersonation is not available on this platform: a logon of a named user always fails (last error
// ERROR_NOT_SUPPORTED), so the operation reports it and runs nothing as that user; ending an
// impersonation that never began succeeds. Threads carry no identity of their own: a thread's user is the
// process's effective user, and its domain is this host's name. Passwords are never stored or logged.
#pragma once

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
};

// The calling thread's token, or (as threads have none here) the process's, with outIsProcess set.
// Non-zero on success.
int32_t OpenThreadTokenSafe(AccessToken& outToken, int32_t& outIsProcess);
// The account name and domain (at most 255 characters each) of the token's user; both empty and 0 when
// the token is null or the user cannot be looked up.
int32_t GetTokenUserName(const AccessToken& inToken, std::string& outName, std::string& outDomain);
// OpenThreadTokenSafe, then GetTokenUserName.
int32_t GetThreadUserName(std::string& outName, std::string& outDomain, int32_t& outIsProcess);
