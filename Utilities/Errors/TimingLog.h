// A timing record: version, a random ID, the calendar time it started and the performance-counter
// readings around what it times, written as one tab-separated line to a log file in the LogDirectory
// folder. The settings program reads these files: lines end in CR LF, and a file that has grown beyond
// LogMaxFileSize is emptied and starts again with its header line.
//
// A record belongs to one thread. Several threads and processes may append to one file at once: each
// line (with the header of a new file) is one write to a file opened for appending.
#pragma once

#include "Utilities/Errors/PerfInterval.h"

#include <cstdint>
#include <string>

class TimingLog {
public:
    TimingLog();
    virtual ~TimingLog() = default;

    // Formats the line and appends it to the file.
    virtual void Finish();
    virtual uint32_t GetID() const { return mID; }
    virtual std::string GetHeader() const;
    // Reads the stop count, then formats "%ld\t%lx\t%s\t%ld": version, ID, start time, duration.
    virtual std::string FormatLine();
    virtual std::string GetFileName() const;
    // The LogMaxFileSize setting.
    virtual int32_t GetMaxFileSize() const;
    // The LogDirectory folder followed by the file name when the whole fits in 255 characters, else the
    // folder alone (where no line can be written).
    virtual std::string GetPath() const;
    // Appends the line, preceded by the header when the file is new or was emptied for its size; 0 when the
    // file cannot be opened (the line is lost), else 1. Only a regular file is written, never through a
    // symbolic link.
    virtual int32_t Append(const std::string& inLine);

    // Tests fix the clocks: the performance counter (counts of 1 ns) and the calendar time (seconds).
    // Null restores the system's.
    struct Clocks {
        int64_t (*counter)();
        int64_t (*calendar)();
    };
    static void SetClocksForTesting(const Clocks* inClocks);

protected:
    void ReadStopCount();
    int32_t GetDuration() const { return mInterval.GetMilliseconds(); }

private:
    int32_t mVersion = 1;
    uint32_t mID;
    int64_t mStartTime;
    PerfInterval mInterval;
};

// A calendar time as the logs show it, in local time: "Mmm dd hh:mm:ss yyyy" (English month, day with
// two digits), at most 20 characters.
std::string FormatLogTime(int64_t inCalendarTime);

// A new record ID: two draws of a 15-bit generator seeded with the time once per process, the first
// shifted left by 16. Safe on any thread.
uint32_t NewTimingLogID();

// Texts placed in a log field: tabs, carriage returns and line feeds become blanks, so a field never
// splits a line; cut to at most inMaxBytes bytes without splitting a UTF-8 sequence.
std::string LogFieldText(const char* inText, size_t inMaxBytes);
