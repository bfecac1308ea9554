// Event-log records of the graphics library: Application log, source "Morvellan", category 1, event id
// 4096, one text per record with its carriage returns and line feeds turned into blanks.
//
// The source is registered in the machine registry on first use when missing. Every routine swallows its
// own failures (an event that cannot be written is lost) and may run on any thread at once.
#pragma once

#include "platform/eventlog/EventLog.h"

#include <cstdint>
#include <string_view>

using EventType = platform::eventlog::EventType;

extern const char kEventSource[];                // "Morvellan"
extern const char kEventSourceKeyPrefix[];       // "SYSTEM\CurrentControlSet\Services\EventLog\Application\"
constexpr uint16_t kEventCategory = 1;
constexpr uint32_t kEventID = 4096;
constexpr size_t kMaxEventSourceName = 64;

// Machine names: null, empty, "localhost" or this host's name mean this machine; any other name gives
// ERROR_BAD_NETPATH, as no other machine can be reached.

// 0 when the source's key exists, else ERROR_FILE_NOT_FOUND; a source name above 64 characters gives
// ERROR_INVALID_DATA (13).
int32_t EventSourceExists(const char* inMachine, const char* inSource);
// Creates the source's key with CategoryCount = 1, CategoryMessageFile and EventMessageFile = the
// ModulePath setting, TypesSupported = 7. Returns ReadModulePath's error when that fails, else the first
// failing write's error, else 0. A source name above 64 characters gives 13 and writes nothing.
int32_t InstallEventSource(const char* inMachine, const char* inSource);
// Writes one record holding inText as it is (never used as a format), registering the source first when
// it is missing. Returns 0, or the error of reaching the machine.
int32_t WriteEventLog(const char* inMachine, const char* inSource, std::string_view inText, EventType inType);

// A finished message (an error list's text, an exception description, a sentence already built) written
// unchanged to this machine's log under "Morvellan".
int32_t LogEvent(std::string_view inText, EventType inType);
// A message formatted from a printf format and its arguments, in the C locale, cut at 1023 characters,
// then written as LogEvent does. Pass texts from outside as arguments, never as the format.
int32_t LogEventFormat(const char* inFormat, EventType inType, ...) __attribute__((format(printf, 1, 3)));
