// The event log: where the libraries report errors, warnings and notices of a process without a user
// interface.
//
// Every record goes to syslog (facility user, the source name as the ident: "Morvellan") and, when the
// environment variable MORVELLAN_EVENTLOG names a file, is also appended to that file as one line:
// type, source, category, event id and text, separated by tabs and ended by a line feed. A record's text
// is never used as a format; carriage returns, line feeds and other control characters in it become
// blanks, so a record is always one line. Texts longer than kMaxEventText bytes are cut there.
//
// Nothing is kept between calls; safe on any thread at once. A crash handler reports through
// ReportCrashEvent with sinks prepared beforehand.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::eventlog {

// The record types, numbered as the event log numbers them.
enum class EventType : uint16_t { Error = 1, Warning = 2, Information = 4 };

constexpr size_t kMaxEventText = 32768;

// Writes one record to every sink that can take it; a sink that cannot be reached loses the record
// silently. Returns ERROR_SUCCESS.
int32_t ReportEvent(std::string_view inSource, EventType inType, uint16_t inCategory, uint32_t inEventId,
                    std::string_view inText);

// What a report from a signal handler needs, gathered beforehand on an ordinary path (the time zone
// and the environment cannot be read safely inside a handler).
struct CrashSinks {
    char eventFile[4096] = {};  // the MORVELLAN_EVENTLOG file when prepared; empty for none
    long utcOffset = 0;         // seconds east of UTC of the local time when prepared
};

// Fills the sinks from the environment and the time zone. Not for signal handlers.
void PrepareCrashSinks(CrashSinks& outSinks);
// ReportEvent for a signal handler: async-signal-safe calls only (clock_gettime, socket, open, writev,
// close ...), nothing allocated, no environment or time-zone look-up; texts are cut at 2 KiB.
void ReportCrashEvent(const CrashSinks& inSinks, std::string_view inSource, EventType inType, uint16_t inCategory,
                      uint32_t inEventId, std::string_view inText);

// Debug output: the text goes to standard error, one line with the prefix "Morvellan: ", when the
// environment variable MORVELLAN_DEBUG is set to anything but "" or "0"; otherwise nowhere (as debug
// output with no debugger attached).
void OutputDebugString(std::string_view inText);

// Tests point the syslog sink at their own socket (the text must outlive its use); null restores
// /dev/log. Not for production use.
void SetSyslogSocketPathForTesting(const char* inPath);

}  // namespace platform::eventlog
