/*
 * Checks a name and password through PAM, looks up the account's ids and groups, and lets the
 * calling thread take on that account's file access and give it up again. LogonUser fills an
 * Identity, which ImpersonateOnThread applies after saving the thread's present state in a
 * ThreadIdentity, and RevertOnThread puts that state back. The switch belongs to one thread, so
 * the revert must run on the thread that impersonated. LogonUser and ImpersonateOnThread leave a
 * Win32 code as the last error when they fail; the other functions just return their result.
 */
#include "platform/logon/Logon.h"

#include "platform/kernel/Win32Error.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace platform::logon {

namespace {

// PAM picks its policy by this service name, from its usual place or from the folder given to
// LogonUser.
constexpr char kService[] = "morvellan";

// The glibc wrappers of setgroups and its kin change every thread of the process; the system calls
// change the calling thread alone.
long ThreadSetGroups(const std::vector<gid_t>& inGroups) {
    // An empty list is valid: it leaves the thread with no supplementary group.
    return syscall(SYS_setgroups, inGroups.size(), inGroups.empty() ? nullptr : inGroups.data());
}
// The kernel returns the previous id whether or not the change was made, so success shows only
// when the id is read back.
uid_t ThreadSetFsUser(uid_t inUser) { return uid_t(syscall(SYS_setfsuid, inUser)); }
gid_t ThreadSetFsGroup(gid_t inGroup) { return gid_t(syscall(SYS_setfsgid, inGroup)); }
// An invalid id changes nothing and answers the current one.
uid_t ThreadFsUser() { return ThreadSetFsUser(uid_t(-1)); }
gid_t ThreadFsGroup() { return ThreadSetFsGroup(gid_t(-1)); }

bool ThreadGroups(std::vector<gid_t>& outGroups) {
    // A size of 0 asks for the number of groups alone, which sizes the buffer for the second call.
    const long theCount = syscall(SYS_getgroups, 0, nullptr);
    if (theCount < 0) return false;
    try {
        outGroups.resize(size_t(theCount));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return syscall(SYS_getgroups, theCount, outGroups.data()) == theCount;
}

bool Fail(int32_t inCode) {
    SetLastError(inCode);
    return false;
}

// Borrowed pointers, which must stay valid until pam_end because PAM may call Converse at any
// point before it.
struct Answers {
    const char* user;
    const char* password;
};

// Wipes each reply before freeing it, since one may hold the password. Entries not yet filled are
// null from calloc, so a half-built array can be passed too.
void FreeReplies(pam_response* ioReplies, int inCount) {
    for (int i = 0; i < inCount; ++i)
        if (char* theText = ioReplies[i].resp) {
            explicit_bzero(theText, std::strlen(theText));
            std::free(theText);
        }
    std::free(ioReplies);
}

// PAM's questions: the hidden one gets the password, the shown one the user's name; messages are
// dropped unread (a module may echo what it was given).
extern "C" int Converse(int inCount, const pam_message** inMessages, pam_response** outReplies, void* inAnswers) {
    if (inCount <= 0 || inCount > PAM_MAX_NUM_MSG || !inMessages || !outReplies || !inAnswers) return PAM_CONV_ERR;
    const auto* theAnswers = static_cast<const Answers*>(inAnswers);
    auto* theReplies = static_cast<pam_response*>(std::calloc(size_t(inCount), sizeof(pam_response)));
    if (!theReplies) return PAM_BUF_ERR;
    for (int i = 0; i < inCount; ++i) {
        const char* theAnswer = nullptr;
        switch (inMessages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF: theAnswer = theAnswers->password; break;
            case PAM_PROMPT_ECHO_ON: theAnswer = theAnswers->user; break;
            case PAM_ERROR_MSG:
            // This continues the for loop, so the message's reply keeps its null text.
            case PAM_TEXT_INFO: continue;
            default: FreeReplies(theReplies, inCount); return PAM_CONV_ERR;
        }
        // PAM releases the replies with free, so each must be a heap copy of its own.
        theReplies[i].resp = strdup(theAnswer ? theAnswer : "");
        if (!theReplies[i].resp) {
            FreeReplies(theReplies, inCount);
            return PAM_BUF_ERR;
        }
    }
    *outReplies = theReplies;
    return PAM_SUCCESS;
}

// The account's ids and supplementary groups.
bool FindAccount(const char* inUser, Identity& outIdentity) {
    passwd theEntry{};
    passwd* theFound = nullptr;
    std::string theBuffer(16384, '\0');
    if (getpwnam_r(inUser, &theEntry, theBuffer.data(), theBuffer.size(), &theFound) != 0 || !theFound) return false;
    // From here on a failure can leave outIdentity partly filled.
    outIdentity.user = theFound->pw_uid;
    outIdentity.group = theFound->pw_gid;
    int theCount = 32;
    for (;;) {
        try {
            outIdentity.groups.resize(size_t(theCount));
        } catch (const std::bad_alloc&) {
            return false;
        }
        int theFilled = theCount;
        // When the list is too small the call returns -1 and puts the needed count in theFilled.
        // With 40 groups, the first pass offers 32 and learns 40, and the second fits. The name
        // passed points into theBuffer, which must outlive this loop.
        if (getgrouplist(theFound->pw_name, theFound->pw_gid, outIdentity.groups.data(), &theFilled) >= 0) {
            outIdentity.groups.resize(size_t(theFilled));
            return true;
        }
        // A count that did not grow would repeat the same call forever.
        if (theFilled <= theCount || theFilled > NGROUPS_MAX) return false;
        theCount = theFilled;
    }
}

// Whether the calling thread may set its groups (the privilege every switch needs).
bool MaySwitch() {
    // Setting the list the thread already has tests the privilege without changing anything.
    std::vector<gid_t> theGroups;
    return ThreadGroups(theGroups) && ThreadSetGroups(theGroups) == 0;
}

}  // namespace

bool LogonUser(const char* inUser, const char* inPassword, const char* inConfigFolder, Identity& outIdentity) {
    if (!inUser || !*inUser) return Fail(ERROR_LOGON_FAILURE);
    // Checked before PAM runs, so no password is tried for a logon that could not be used to
    // impersonate.
    if (!MaySwitch()) return Fail(ERROR_PRIVILEGE_NOT_HELD);
    Answers theAnswers{inUser, inPassword ? inPassword : ""};
    const pam_conv theConversation{&Converse, &theAnswers};
    pam_handle_t* theHandle = nullptr;
    int theStatus = inConfigFolder && *inConfigFolder
                        ? pam_start_confdir(kService, inUser, &theConversation, inConfigFolder, &theHandle)
                        : pam_start(kService, inUser, &theConversation, &theHandle);
    if (theStatus != PAM_SUCCESS) return Fail(theStatus == PAM_BUF_ERR ? ERROR_NOT_ENOUGH_MEMORY : ERROR_LOGON_FAILURE);
    theStatus = pam_authenticate(theHandle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // The password being right is not enough: this step asks whether the account may be used now,
    // for example that it has not expired.
    if (theStatus == PAM_SUCCESS) theStatus = pam_acct_mgmt(theHandle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // The account a module settled on, which may differ from the name given.
    std::string theUser = inUser;
    if (const void* theItem = nullptr; theStatus == PAM_SUCCESS &&
                                       pam_get_item(theHandle, PAM_USER, &theItem) == PAM_SUCCESS && theItem)
        theUser = static_cast<const char*>(theItem);
    // The item read above belongs to the handle, so the name had to be copied before this call.
    pam_end(theHandle, theStatus);
    // Apart from a lack of memory, every refusal gives the same error, whether the name, the
    // password or the account was at fault.
    if (theStatus != PAM_SUCCESS) return Fail(theStatus == PAM_BUF_ERR ? ERROR_NOT_ENOUGH_MEMORY : ERROR_LOGON_FAILURE);
    if (!FindAccount(theUser.c_str(), outIdentity)) return Fail(ERROR_LOGON_FAILURE);
    return true;
}

bool ImpersonateOnThread(const Identity& inIdentity, ThreadIdentity& outPrevious) {
    outPrevious.fsUser = ThreadFsUser();
    outPrevious.fsGroup = ThreadFsGroup();
    if (!ThreadGroups(outPrevious.groups)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Nothing has changed yet if this fails, so there is nothing to revert.
    if (ThreadSetGroups(inIdentity.groups) != 0)
        return Fail(errno == EPERM ? ERROR_PRIVILEGE_NOT_HELD : Win32ErrorFromErrno(errno));
    ThreadSetFsGroup(inIdentity.group);
    ThreadSetFsUser(inIdentity.user);
    // The two calls above report no failure, so the ids are read back and compared.
    if (ThreadFsGroup() != inIdentity.group || ThreadFsUser() != inIdentity.user) {
        RevertOnThread(outPrevious);
        return Fail(ERROR_PRIVILEGE_NOT_HELD);
    }
    return true;
}

bool RevertOnThread(const ThreadIdentity& inPrevious) {
    // The user first: while the thread acts as another user it may lack the privilege the groups need.
    ThreadSetFsUser(inPrevious.fsUser);
    ThreadSetFsGroup(inPrevious.fsGroup);
    // A failure here does not stop the ids from being restored, as they were set first; the result
    // is true when all three are back.
    const bool theGroupsBack = ThreadSetGroups(inPrevious.groups) == 0;
    return theGroupsBack && ThreadFsUser() == inPrevious.fsUser && ThreadFsGroup() == inPrevious.fsGroup;
}

bool ReadThreadIdentity(ThreadIdentity& outIdentity) {
    outIdentity.fsUser = ThreadFsUser();
    outIdentity.fsGroup = ThreadFsGroup();
    return ThreadGroups(outIdentity.groups);
}

uid_t ThreadFileUser(bool& outImpersonating) {
    const uid_t theUser = ThreadFsUser();
    // Impersonation changes the file user and leaves the effective user alone: with effective user
    // 0 and file user 1000 this is true. Acting as the effective user itself reads as false.
    outImpersonating = theUser != geteuid();
    return theUser;
}

}  // namespace platform::logon
