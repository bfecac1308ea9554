/*
 * Sends assertion, fatal and debug messages to the event log or the debug output. Settings decide
 * whether an assertion is logged and whether a recoverable fatal report returns to its caller.
 */
#include "Utilities/Errors/Assertions.h"

#include "Utilities/Settings/Settings.h"
#include "Utilities/Text/CLocaleFormat.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t kMaxAssertion = 255;
constexpr size_t kMaxDebugText = 511;
constexpr size_t kMaxDebugFormat = 256;

}  // namespace

int32_t ReportAssertion(const char* inFile, int32_t inLine, const char* inExpression) {
    if (ReadSetting(Setting::LogAsserts) == 0) return 0;
    char theText[kMaxAssertion + 1];
    // Null texts become empty ones because %s must not be given a null pointer. A long message is
    // cut and still terminated.
    snprintf(theText, sizeof theText, "Assertion Failed in %s line %" PRId32 " (%s)", inFile ? inFile : "", inLine,
             inExpression ? inExpression : "");
    WriteEventLog(nullptr, kEventSource, theText, EventType::Error);
    return 0;
}

int32_t ReportFatal(const char* inText, EventType inType, Recoverable inRecoverable) {
    // Written before the decision below, so the report is logged whether or not the process goes
    // on.
    WriteEventLog(nullptr, kEventSource, inText ? inText : "", inType);
    if (inRecoverable == Recoverable::Yes && ReadSetting(Setting::AutoRecover) != 0) return 0;
    // Ends the process without running exit handlers or static destructors and without flushing
    // stdio buffers.
    _exit(1);
}

void DebugPrintf(const char* inFormat, ...) {
    if (!inFormat) return;
    if (strlen(inFormat) > kMaxDebugFormat) {
        platform::eventlog::OutputDebugString(inFormat);
        return;
    }
    char theText[kMaxDebugText + 1];
    va_list theArguments;
    va_start(theArguments, inFormat);
    int theLength = FormatCLocale(theText, sizeof theText, inFormat, theArguments);
    va_end(theArguments);
    if (theLength >= 0) platform::eventlog::OutputDebugString(theText);
}
