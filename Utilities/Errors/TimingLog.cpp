/*
 * Times a piece of work and appends the result as one line to a log file. The constructor takes
 * the start readings; Finish formats the line, which reads the stop count, and passes it to
 * Append. Append asks the virtual GetPath, GetMaxFileSize and GetHeader, so a derived record can
 * change the file and columns without touching the writing. The clocks and the random generator
 * are shared by the process and held in atomics.
 */
#include "Utilities/Errors/TimingLog.h"

#include "Utilities/Settings/Settings.h"
#include "platform/kernel/PerformanceCounter.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxPath = 255;
constexpr const char kLineEnd[] = "\r\n";
constexpr const char kBaseHeader[] = "Version\tID\tStartTime\tDuration(ms)";

int64_t SystemCalendar() { return static_cast<int64_t>(time(nullptr)); }

constexpr TimingLog::Clocks kSystemClocks{platform::kernel::QueryPerformanceCounter, SystemCalendar};
std::atomic<const TimingLog::Clocks*> gClocks{&kSystemClocks};

// The generator shared by the whole process: the classic linear congruential one, 15 bits a draw.
std::atomic<uint32_t> gRandomState{0};

uint32_t Draw15() {
    // Initialisation of a function-local static runs once even when threads arrive together, so
    // the seed is stored before the first draw.
    static const bool sSeeded = [] {
        gRandomState.store(static_cast<uint32_t>(time(nullptr)));
        return true;
    }();
    (void)sSeeded;
    uint32_t theState = gRandomState.load(std::memory_order_relaxed);
    uint32_t theNext;
    // A failed exchange reloads theState, so the step is recomputed and two threads never consume
    // the same step. From state 1 the next state is 2745024, and the draw is 41.
    do {
        theNext = theState * 214013u + 2531011u;
    } while (!gRandomState.compare_exchange_weak(theState, theNext, std::memory_order_relaxed));
    return (theNext >> 16) & 0x7FFF;
}

// Retries only when interrupted before writing anything. A short write is not continued, because
// the rest could land behind another writer's line.
bool WriteWhole(int inFd, const std::string& inText) {
    ssize_t theWritten;
    do {
        theWritten = write(inFd, inText.data(), inText.size());
    } while (theWritten < 0 && errno == EINTR);
    return theWritten == static_cast<ssize_t>(inText.size());
}

}  // namespace

TimingLog::TimingLog() : mID(NewTimingLogID()), mStartTime(gClocks.load()->calendar()) {
    // The counter is read last, so making the ID is not timed; equal readings give a duration of 0
    // until the stop count is read.
    mInterval.mStart = mInterval.mStop = gClocks.load()->counter();
}

void TimingLog::SetClocksForTesting(const Clocks* inClocks) { gClocks.store(inClocks ? inClocks : &kSystemClocks); }

void TimingLog::ReadStopCount() { mInterval.mStop = gClocks.load()->counter(); }

void TimingLog::Finish() {
    try {
        Append(FormatLine());
    } catch (...) {
    }
}

std::string TimingLog::GetHeader() const { return kBaseHeader; }

std::string TimingLog::FormatLine() {
    ReadStopCount();
    char theFields[96];
    snprintf(theFields, sizeof theFields, "%" PRId32 "\t%" PRIx32 "\t%s\t%" PRId32, mVersion, mID,
             FormatLogTime(mStartTime).c_str(), GetDuration());
    return theFields;
}

std::string TimingLog::GetFileName() const { return "default.log"; }

int32_t TimingLog::GetMaxFileSize() const { return ReadSetting(Setting::LogMaxFileSize); }

std::string TimingLog::GetPath() const {
    std::string theFolder = GetLogDirectory();
    std::string theName = GetFileName();
    // Joined without a separator, so the folder text must bring its own trailing slash.
    if (theFolder.size() + theName.size() <= kMaxPath) return theFolder + theName;
    return theFolder;
}

int32_t TimingLog::Append(const std::string& inLine) {
    const std::string thePath = GetPath();
    if (thePath.empty()) return 0;
    // O_NONBLOCK: a FIFO planted under the name must not stall the caller; regular files ignore it.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool theNew = true;
    // O_EXCL makes creation succeed for one writer only, and that one writes the header; the
    // others get EEXIST and open the existing file.
    int theFd = open(thePath.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    if (theFd < 0 && errno == EEXIST) {
        theNew = false;
        theFd = open(thePath.c_str(), kFlags);
    }
    if (theFd < 0) return 0;
    struct stat theInfo {};
    // Checks the opened descriptor, not the path, so the file tested is the file written.
    if (fstat(theFd, &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) {
        close(theFd);
        return 0;
    }
    // With a limit of 1000, a file of 1000 bytes still grows and one of 1001 is emptied. If
    // emptying fails, the line is appended without a header.
    if (!theNew && static_cast<int64_t>(theInfo.st_size) > GetMaxFileSize() && ftruncate(theFd, 0) == 0) theNew = true;
    std::string theText;
    if (theNew) theText = GetHeader() + kLineEnd;
    theText += inLine;
    theText += kLineEnd;
    WriteWhole(theFd, theText);
    close(theFd);
    return 1;
}

std::string FormatLogTime(int64_t inCalendarTime) {
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t theTime = static_cast<time_t>(inCalendarTime);
    tm theParts{};
    if (!localtime_r(&theTime, &theParts)) return {};
    char theText[64];
    snprintf(theText, sizeof theText, "%s %02d %02d:%02d:%02d %04d", kMonths[theParts.tm_mon % 12], theParts.tm_mday,
             theParts.tm_hour, theParts.tm_min, theParts.tm_sec, theParts.tm_year + 1900);
    // "Jan 05 09:07:03 2024" is exactly 20 characters; a longer year is cut.
    return std::string(theText).substr(0, 20);
}

uint32_t NewTimingLogID() {
    // Drawn in its own statement to fix the order. Draws 0x1234 and 0x0056 give 0x12340056; bits
    // 15 and 31 stay 0.
    uint32_t theHigh = Draw15();
    return (theHigh << 16) | Draw15();
}

std::string LogFieldText(const char* inText, size_t inMaxBytes) {
    std::string theText = inText ? inText : "";
    if (theText.size() > inMaxBytes) {
        // theCut indexes the first byte dropped; while that is a continuation byte, the cut moves
        // back. Bytes 61 C3 A9 with a limit of 2 leave only 61.
        size_t theCut = inMaxBytes;
        while (theCut > 0 && (static_cast<unsigned char>(theText[theCut]) & 0xC0) == 0x80) --theCut;
        theText.resize(theCut);
    }
    for (char& c : theText) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return theText;
}
