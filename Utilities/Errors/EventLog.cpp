/*
 * Writes texts to the Application event log under a named source and answers Win32 error codes.
 * LogEventFormat builds a text and hands it to LogEvent, which goes through WriteEventLog; there a
 * missing source is registered before the record is reported. The routines share no mutable state
 * of their own: whether a source is registered is looked up in the registry at each write.
 */
#include "Utilities/Errors/EventLog.h"

#include "Utilities/Settings/Settings.h"
#include "Utilities/Text/CLocaleFormat.h"
#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace reg = platform::registry;

// A const at namespace scope is normally private to its file; the extern declarations in the
// included header are what let other files link to these two.
const char kEventSource[] = "Morvellan";
const char kEventSourceKeyPrefix[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

namespace {

// Counts characters without the terminator, so buffers need one byte more.
constexpr size_t kMaxFormatted = 1023;

bool IsLocalMachine(const char* inMachine) {
    if (!inMachine || !*inMachine || strcmp(inMachine, "localhost") == 0) return true;
    // Zero-filled and passed as one byte shorter, so the name stays terminated even when
    // gethostname cuts it. If gethostname fails, a non-empty name other than "localhost" counts as
    // another machine.
    char theHost[256] = {};
    return gethostname(theHost, sizeof theHost - 1) == 0 && strcasecmp(theHost, inMachine) == 0;
}

std::string SourceKey(const char* inSource) { return std::string(kEventSourceKeyPrefix) + inSource; }

// A name of exactly 64 characters is still accepted; 65 is too long.
bool SourceNameTooLong(const char* inSource) { return strlen(inSource) > kMaxEventSourceName; }

}  // namespace

int32_t EventSourceExists(const char* inMachine, const char* inSource) {
    if (!inSource || !*inSource) return ERROR_INVALID_PARAMETER;
    if (SourceNameTooLong(inSource)) return ERROR_INVALID_DATA;
    if (!IsLocalMachine(inMachine)) return ERROR_BAD_NETPATH;
    return reg::KeyExists(reg::Root::LocalMachine, SourceKey(inSource)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

int32_t InstallEventSource(const char* inMachine, const char* inSource) {
    if (!inSource || !*inSource) return ERROR_INVALID_PARAMETER;
    if (SourceNameTooLong(inSource)) return ERROR_INVALID_DATA;
    std::string theModulePath;
    // Read before the first write, so a failure here leaves the registry untouched.
    if (int32_t theError = ReadModulePath(inMachine, theModulePath); theError != ERROR_SUCCESS) return theError;
    const std::string theKey = SourceKey(inSource);
    const uint32_t kCategoryCount = 1;
    const uint32_t kTypesSupported = 7;
    int32_t theError = reg::SetValue(reg::Root::LocalMachine, theKey, "CategoryCount", reg::REG_DWORD, &kCategoryCount,
                                     sizeof kCategoryCount);
    // Each later write runs only while theError is still 0, so the first failure is the one
    // returned; values already written stay.
    if (theError == ERROR_SUCCESS)
        theError = reg::SetString(reg::Root::LocalMachine, theKey, "CategoryMessageFile", theModulePath);
    if (theError == ERROR_SUCCESS)
        theError = reg::SetString(reg::Root::LocalMachine, theKey, "EventMessageFile", theModulePath);
    if (theError == ERROR_SUCCESS)
        theError = reg::SetValue(reg::Root::LocalMachine, theKey, "TypesSupported", reg::REG_DWORD, &kTypesSupported,
                                 sizeof kTypesSupported);
    return theError;
}

int32_t WriteEventLog(const char* inMachine, const char* inSource, std::string_view inText, EventType inType) {
    try {
        if (!inSource || !*inSource) return ERROR_INVALID_PARAMETER;
        // The result of registering is ignored on purpose of control flow: the record is still
        // attempted when the key could not be written, and the next call tries to register again.
        if (EventSourceExists(inMachine, inSource) != ERROR_SUCCESS) InstallEventSource(inMachine, inSource);
        if (!IsLocalMachine(inMachine)) return ERROR_BAD_NETPATH;
        return platform::eventlog::ReportEvent(inSource, inType, kEventCategory, kEventID, inText);
    } catch (...) {
        // Building the key strings can throw; any exception ends here as an error code, so callers
        // need no handler.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

int32_t LogEvent(std::string_view inText, EventType inType) { return WriteEventLog(nullptr, kEventSource, inText, inType); }

int32_t LogEventFormat(const char* inFormat, EventType inType, ...) {
    if (!inFormat) return ERROR_INVALID_PARAMETER;
    char theText[kMaxFormatted + 1];
    va_list theArguments;
    va_start(theArguments, inType);
    int theLength = FormatCLocale(theText, sizeof theText, inFormat, theArguments);
    va_end(theArguments);
    // Only the sign of the length matters: a negative one means nothing usable was formatted, and
    // no record is written.
    if (theLength < 0) return ERROR_INVALID_PARAMETER;
    return LogEvent(theText, inType);
}
