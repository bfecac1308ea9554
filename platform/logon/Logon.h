// Logging a user on and acting as that user for file access, on the calling thread only.
//
// LogonUser checks the password through PAM under the service "morvellan", whose configuration is read
// from the given folder (the system's, /etc/pam.d, when the folder is empty); the password goes only to
// PAM's conversation and is never logged or kept. ImpersonateOnThread gives the calling thread the
// user's file-system user, group and supplementary groups (the kernel's per-thread credentials, changed
// with raw system calls so that no other thread of the process is touched); RevertOnThread restores what
// the thread had. Changing them needs the privilege to switch users: without it the logon fails.
//
// Failures set the calling thread's last error (ERROR_LOGON_FAILURE, ERROR_PRIVILEGE_NOT_HELD,
// ERROR_NOT_ENOUGH_MEMORY). No call throws.
#pragma once

#include <cstdint>
#include <vector>

#include <sys/types.h>

namespace platform::logon {

// A logged-on user: who to act as.
struct Identity {
    uid_t user = 0;
    gid_t group = 0;
    std::vector<gid_t> groups;  // supplementary groups
};

// What a thread was before it impersonated.
struct ThreadIdentity {
    uid_t fsUser = 0;
    gid_t fsGroup = 0;
    std::vector<gid_t> groups;
};

// Checks the user's password (and account) through PAM; false with the last error set.
bool LogonUser(const char* inUser, const char* inPassword, const char* inConfigFolder, Identity& outIdentity);
// The calling thread acts as the identity for file access; outPrevious receives what it was. False, with
// the thread as it was and the last error set, when the process may not switch.
bool ImpersonateOnThread(const Identity& inIdentity, ThreadIdentity& outPrevious);
// Returns the calling thread to what ImpersonateOnThread recorded; false when that fails.
bool RevertOnThread(const ThreadIdentity& inPrevious);
// The calling thread's file-system user, and whether it differs from the process's effective user.
uid_t ThreadFileUser(bool& outImpersonating);
// The calling thread's file-system user, group and supplementary groups; false when they cannot be read.
bool ReadThreadIdentity(ThreadIdentity& outIdentity);

}  // namespace platform::logon
