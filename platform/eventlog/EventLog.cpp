#include "platform/eventlog/EventLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::eventlog {
namespace {

constexpr const char* kDefaultSyslogPath = "/dev/log";
constexpr size_t kStackText = 2048;
constexpr size_t kMaxSource = 64;
constexpr int kFacilityUser = 1 << 3;

std::atomic<const char*> gSyslogPath{nullptr};

int SyslogSeverity(EventType inType) {
    switch (inType) {
        case EventType::Error: return 3;    // err
        case EventType::Warning: return 4;  // warning
        case EventType::Information: break;
    }
    return 6;  // info
}

// A copy of the text that is one line: CR, LF and NUL become blanks.
class OneLineText {
public:
    explicit OneLineText(std::string_view inText) {
        mLength = inText.size() < kMaxEventText ? inText.size() : kMaxEventText;
        mData = mStack;
        if (mLength > kStackText) {
            mHeap.reset(new (std::nothrow) char[mLength]);
            if (mHeap) mData = mHeap.get();
            else mLength = kStackText;
        }
        for (size_t i = 0; i < mLength; ++i) {
            char c = inText[i];
            mData[i] = (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
        }
    }
    const char* data() const { return mData; }
    size_t size() const { return mLength; }

private:
    char mStack[kStackText];
    std::unique_ptr<char[]> mHeap;
    char* mData;
    size_t mLength;
};

void WriteAll(int inFd, iovec* inVec, int inCount) {
    // One writev is one append on an O_APPEND file; a short write (a full disk) is not retried.
    while (writev(inFd, inVec, inCount) < 0 && errno == EINTR) {
    }
}

void AppendToFile(const char* inPath, std::string_view inSource, EventType inType, uint16_t inCategory,
                  uint32_t inEventId, const OneLineText& inText) {
    // O_NONBLOCK keeps a FIFO without a reader from stalling the caller; it is cleared once open.
    int theFd = open(inPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (theFd < 0) return;
    int theFlags = fcntl(theFd, F_GETFL);
    if (theFlags >= 0) fcntl(theFd, F_SETFL, theFlags & ~O_NONBLOCK);
    char theHeader[kMaxSource + 64];
    int theLength = snprintf(theHeader, sizeof theHeader, "%u\t%.*s\t%u\t%u\t", static_cast<unsigned>(inType),
                             static_cast<int>(inSource.size()), inSource.data(), static_cast<unsigned>(inCategory),
                             static_cast<unsigned>(inEventId));
    char theEnd = '\n';
    iovec theVec[3] = {{theHeader, static_cast<size_t>(theLength)},
                       {const_cast<char*>(inText.data()), inText.size()},
                       {&theEnd, 1}};
    WriteAll(theFd, theVec, 3);
    close(theFd);
}

bool SendTo(const char* inPath, int inType, iovec* inVec, int inCount) {
    int theFd = socket(AF_UNIX, inType | SOCK_CLOEXEC, 0);
    if (theFd < 0) return false;
    sockaddr_un theAddress{};
    theAddress.sun_family = AF_UNIX;
    size_t thePathLength = strlen(inPath);
    bool theSent = false;
    if (thePathLength < sizeof theAddress.sun_path) {
        memcpy(theAddress.sun_path, inPath, thePathLength + 1);
        if (connect(theFd, reinterpret_cast<sockaddr*>(&theAddress), sizeof theAddress) == 0) {
            msghdr theMessage{};
            theMessage.msg_iov = inVec;
            theMessage.msg_iovlen = static_cast<size_t>(inCount);
            theSent = sendmsg(theFd, &theMessage, MSG_NOSIGNAL) >= 0;
        }
    }
    int theErrno = errno;
    close(theFd);
    errno = theErrno;
    return theSent;
}

void SendToSyslog(std::string_view inSource, EventType inType, const OneLineText& inText) {
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t theNow = time(nullptr);
    tm theTime{};
    localtime_r(&theNow, &theTime);
    char theHeader[kMaxSource + 64];
    int theLength = snprintf(theHeader, sizeof theHeader, "<%d>%s %2d %02d:%02d:%02d %.*s[%d]: ",
                             kFacilityUser | SyslogSeverity(inType), kMonths[theTime.tm_mon % 12], theTime.tm_mday,
                             theTime.tm_hour, theTime.tm_min, theTime.tm_sec, static_cast<int>(inSource.size()),
                             inSource.data(), static_cast<int>(getpid()));
    char theNul = '\0';
    iovec theVec[3] = {{theHeader, static_cast<size_t>(theLength)},
                       {const_cast<char*>(inText.data()), inText.size()},
                       {&theNul, 1}};
    const char* thePath = gSyslogPath.load();
    if (!thePath) thePath = kDefaultSyslogPath;
    // A datagram socket takes the record whole; a stream socket takes it ended by a NUL.
    if (!SendTo(thePath, SOCK_DGRAM, theVec, 2) && errno == EPROTOTYPE) SendTo(thePath, SOCK_STREAM, theVec, 3);
}

}  // namespace

int32_t ReportEvent(std::string_view inSource, EventType inType, uint16_t inCategory, uint32_t inEventId,
                    std::string_view inText) {
    int theSavedErrno = errno;
    if (inSource.size() > kMaxSource) inSource = inSource.substr(0, kMaxSource);
    OneLineText theText(inText);
    SendToSyslog(inSource, inType, theText);
    const char* theFile = getenv("MORVELLAN_EVENTLOG");
    if (theFile && *theFile) AppendToFile(theFile, inSource, inType, inCategory, inEventId, theText);
    errno = theSavedErrno;
    return 0;
}

void OutputDebugString(std::string_view inText) {
    const char* theSwitch = getenv("MORVELLAN_DEBUG");
    if (!theSwitch || !*theSwitch || strcmp(theSwitch, "0") == 0) return;
    int theSavedErrno = errno;
    OneLineText theText(inText);
    static constexpr char kPrefix[] = "Morvellan: ";
    char theEnd = '\n';
    iovec theVec[3] = {{const_cast<char*>(kPrefix), sizeof kPrefix - 1},
                       {const_cast<char*>(theText.data()), theText.size()},
                       {&theEnd, 1}};
    WriteAll(STDERR_FILENO, theVec, 3);
    errno = theSavedErrno;
}

void SetSyslogSocketPathForTesting(const char* inPath) { gSyslogPath.store(inPath); }

}  // namespace platform::eventlog
