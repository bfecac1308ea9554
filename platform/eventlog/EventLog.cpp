/*
 * Turns a report into a one-line record and hands it to a syslog socket and, if one is named, to a
 * file. The ordinary and the crash entry points share one path: the source is cut, the text is
 * flattened into a OneLineText, SendToSyslog runs first and AppendToFile second. They differ in
 * where time, file name and memory come from: the crash path takes the file name and UTC offset
 * from CrashSinks, which must be filled beforehand, and stays off the heap. Sink failures are not
 * reported, and errno is put back for the caller.
 */
#include "platform/eventlog/EventLog.h"

#include "platform/kernel/SignalSafeText.h"

#include <atomic>
#include <cerrno>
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
// The facility sits above the three severity bits, so OR joins them: an error is 8 | 3 = 11 and
// goes out as "<11>".
constexpr int kFacilityUser = 1 << 3;

// Null stands for kDefaultSyslogPath. Only the pointer is kept here, so the string behind it must
// stay alive while reports can run.
std::atomic<const char*> gSyslogPath{nullptr};

int SyslogSeverity(EventType inType) {
    switch (inType) {
        case EventType::Error: return 3;    // err
        case EventType::Warning: return 4;  // warning
        case EventType::Information: break;
    }
    return 6;  // info
}

// Whether a text longer than the stack buffer may be copied to the heap (never in a signal handler).
enum class HeapUse { Allowed, Never };

// A copy of the text that is one line: CR, LF and NUL become blanks.
class OneLineText {
public:
    OneLineText(std::string_view inText, HeapUse inHeap) {
        mLength = inText.size() < kMaxEventText ? inText.size() : kMaxEventText;
        mData = mStack;
        // A text of 5000 bytes is cut to 2048 with HeapUse::Never; with Allowed it is kept whole
        // on the heap, or cut to 2048 if the allocation fails. The nothrow form makes that failure
        // a null pointer instead of an exception.
        if (mLength > kStackText && inHeap == HeapUse::Never) {
            mLength = kStackText;
        } else if (mLength > kStackText) {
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

// Repeats only when a signal interrupted the call before it wrote anything, so starting again from
// the first piece cannot double part of a record.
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
    // With the flag left on, a full FIFO would make the write fail with EAGAIN and the record
    // would be lost.
    int theFlags = fcntl(theFd, F_GETFL);
    if (theFlags >= 0) fcntl(theFd, F_SETFL, theFlags & ~O_NONBLOCK);
    // Both callers cut the source to 64 bytes; the numbers (at most 5, 5 and 10 digits) and four
    // tabs add 24, so the header needs at most 88 of the 128 bytes.
    platform::kernel::SignalSafeText<kMaxSource + 64> theHeader;
    theHeader.AppendUnsigned(static_cast<unsigned>(inType)).Append("\t").Append(inSource).Append("\t");
    theHeader.AppendUnsigned(inCategory).Append("\t").AppendUnsigned(inEventId).Append("\t");
    char theEnd = '\n';
    iovec theVec[3] = {{const_cast<char*>(theHeader.c_str()), theHeader.size()},
                       {const_cast<char*>(inText.data()), inText.size()},
                       {&theEnd, 1}};
    WriteAll(theFd, theVec, 3);
    close(theFd);
}

// Opens a fresh socket for one record and closes it again. False means nothing was sent, with
// errno describing a failed socket, connect or send.
bool SendTo(const char* inPath, int inType, iovec* inVec, int inCount) {
    int theFd = socket(AF_UNIX, inType | SOCK_CLOEXEC, 0);
    if (theFd < 0) return false;
    sockaddr_un theAddress{};
    theAddress.sun_family = AF_UNIX;
    size_t thePathLength = strlen(inPath);
    bool theSent = false;
    // The strict comparison leaves room for the path's NUL, which is copied along with it.
    if (thePathLength < sizeof theAddress.sun_path) {
        memcpy(theAddress.sun_path, inPath, thePathLength + 1);
        if (connect(theFd, reinterpret_cast<sockaddr*>(&theAddress), sizeof theAddress) == 0) {
            msghdr theMessage{};
            theMessage.msg_iov = inVec;
            theMessage.msg_iovlen = static_cast<size_t>(inCount);
            // MSG_NOSIGNAL turns a peer that has hung up into an EPIPE error; without it, a stream
            // socket would raise SIGPIPE, which ends the process by default.
            theSent = sendmsg(theFd, &theMessage, MSG_NOSIGNAL) >= 0;
        }
    }
    // close may change errno, and SendToSyslog decides on it whether to try a stream socket.
    int theErrno = errno;
    close(theFd);
    errno = theErrno;
    return theSent;
}

// The calendar fields of a syslog time stamp.
struct StampTime {
    int month;  // 0..11
    int day, hour, minute, second;
};

// The fields of inSeconds since the epoch, already shifted into local time, by the civil calendar: plain
// arithmetic, so a crash report can stamp its record without the time-zone code.
StampTime StampFromLocalSeconds(int64_t inSeconds) {
    // Rounds towards the earlier day, so times before 1970 work: -1 gives day -1 and second 86399,
    // which is 23:59:59.
    int64_t theDays = inSeconds >= 0 ? inSeconds / 86400 : -((-inSeconds + 86399) / 86400);
    const int64_t theSecondOfDay = inSeconds - theDays * 86400;
    theDays += 719468;  // days from 0000-03-01 to 1970-01-01
    // The calendar repeats every 400 years, or 146097 days. Years are counted from March, which
    // puts the leap day at the end of a year and out of the month arithmetic.
    const int64_t theEra = (theDays >= 0 ? theDays : theDays - 146096) / 146097;
    const int64_t theDayOfEra = theDays - theEra * 146097;
    const int64_t theYearOfEra = (theDayOfEra - theDayOfEra / 1460 + theDayOfEra / 36524 - theDayOfEra / 146096) / 365;
    const int64_t theDayOfYear = theDayOfEra - (365 * theYearOfEra + theYearOfEra / 4 - theYearOfEra / 100);
    // For 1970-01-01 the day of the era is 135080, the year of the era 369 and the day of the year
    // 306; that gives month 10 from March, so month 0 (January) and day 306 - 306 + 1 = 1.
    const int64_t theMonthFromMarch = (5 * theDayOfYear + 2) / 153;
    StampTime theStamp;
    theStamp.day = static_cast<int>(theDayOfYear - (153 * theMonthFromMarch + 2) / 5 + 1);
    theStamp.month = static_cast<int>(theMonthFromMarch < 10 ? theMonthFromMarch + 2 : theMonthFromMarch - 10);
    theStamp.hour = static_cast<int>(theSecondOfDay / 3600);
    theStamp.minute = static_cast<int>(theSecondOfDay / 60 % 60);
    theStamp.second = static_cast<int>(theSecondOfDay % 60);
    return theStamp;
}

// The time stamp for ordinary reports. localtime_r is not async-signal-safe, so the crash path
// uses StampFromLocalSeconds instead.
StampTime StampNow() {
    time_t theNow = time(nullptr);
    tm theTime{};
    localtime_r(&theNow, &theTime);
    return {theTime.tm_mon % 12, theTime.tm_mday, theTime.tm_hour, theTime.tm_min, theTime.tm_sec};
}

void AppendTwoDigits(platform::kernel::SignalSafeText<kMaxSource + 64>& ioText, int inValue) {
    ioText.AppendUnsigned(static_cast<uint64_t>(inValue), 10, 2);
}

void SendToSyslog(std::string_view inSource, EventType inType, const StampTime& inTime, const OneLineText& inText) {
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "<priority>Mmm dd hh:mm:ss source[pid]: ", the day padded with a blank.
    platform::kernel::SignalSafeText<kMaxSource + 64> theHeader;
    theHeader.Append("<").AppendUnsigned(static_cast<unsigned>(kFacilityUser | SyslogSeverity(inType))).Append(">");
    theHeader.Append(kMonths[inTime.month]).Append(inTime.day < 10 ? "  " : " ").AppendUnsigned(static_cast<unsigned>(inTime.day));
    theHeader.Append(" ");
    AppendTwoDigits(theHeader, inTime.hour);
    theHeader.Append(":");
    AppendTwoDigits(theHeader, inTime.minute);
    theHeader.Append(":");
    AppendTwoDigits(theHeader, inTime.second);
    theHeader.Append(" ").Append(inSource).Append("[").AppendUnsigned(static_cast<uint64_t>(getpid())).Append("]: ");
    char theNul = '\0';
    iovec theVec[3] = {{const_cast<char*>(theHeader.c_str()), theHeader.size()},
                       {const_cast<char*>(inText.data()), inText.size()},
                       {&theNul, 1}};
    // Loaded once, so both attempts below go to the same socket even if the path is changed
    // meanwhile.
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
    OneLineText theText(inText, HeapUse::Allowed);
    SendToSyslog(inSource, inType, StampNow(), theText);
    // Read on every report, so a change to the variable takes effect with the next record; an
    // empty value means no file.
    const char* theFile = getenv("MORVELLAN_EVENTLOG");
    if (theFile && *theFile) AppendToFile(theFile, inSource, inType, inCategory, inEventId, theText);
    errno = theSavedErrno;
    return 0;
}

void PrepareCrashSinks(CrashSinks& outSinks) {
    outSinks.eventFile[0] = '\0';
    const char* theFile = getenv("MORVELLAN_EVENTLOG");
    // A name that does not fit with its NUL is dropped rather than cut, since a cut name would be
    // another file; eventFile then stays empty.
    if (theFile && strlen(theFile) < sizeof outSinks.eventFile) strcpy(outSinks.eventFile, theFile);
    time_t theNow = time(nullptr);
    tm theTime{};
    // The offset is frozen here: a later change to or from daylight saving time shows in crash
    // stamps only after the sinks are prepared again.
    outSinks.utcOffset = localtime_r(&theNow, &theTime) ? theTime.tm_gmtoff : 0;
}

void ReportCrashEvent(const CrashSinks& inSinks, std::string_view inSource, EventType inType, uint16_t inCategory,
                      uint32_t inEventId, std::string_view inText) {
    int theSavedErrno = errno;
    if (inSource.size() > kMaxSource) inSource = inSource.substr(0, kMaxSource);
    OneLineText theText(inText, HeapUse::Never);
    timespec theNow{};
    clock_gettime(CLOCK_REALTIME, &theNow);
    // The offset is added before the split into fields: 0 seconds with an offset of 3600 is
    // stamped 01:00:00.
    SendToSyslog(inSource, inType, StampFromLocalSeconds(int64_t(theNow.tv_sec) + inSinks.utcOffset), theText);
    if (inSinks.eventFile[0]) AppendToFile(inSinks.eventFile, inSource, inType, inCategory, inEventId, theText);
    errno = theSavedErrno;
}

void OutputDebugString(std::string_view inText) {
    const char* theSwitch = getenv("MORVELLAN_DEBUG");
    // Unset, empty and exactly "0" mean off; "00" or "no" switches the output on.
    if (!theSwitch || !*theSwitch || strcmp(theSwitch, "0") == 0) return;
    int theSavedErrno = errno;
    OneLineText theText(inText, HeapUse::Allowed);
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
