// Assertions, fatal reports and debug output.
//
// An assertion reports a broken assumption to the event log as an error (when the setting LogAsserts is
// on) and execution always continues. A fatal report writes its text to the event log and ends the
// process with exit code 1 unless it is recoverable and AutoRecover allows it. Any thread.
#pragma once

#include "Utilities/Errors/EventLog.h"

#include <cstdint>

// Writes "Assertion Failed in %s line %ld (%s)" (cut at 255 characters) as an error when LogAsserts
// (default 1) is on. Returns 0.
int32_t ReportAssertion(const char* inFile, int32_t inLine, const char* inExpression);

// Reports the assertion named by the condition's own text when the condition is false, and goes on.
#define MV_ASSERT(inCondition) \
    ((inCondition) ? static_cast<void>(0) : static_cast<void>(ReportAssertion(__FILE_NAME__, __LINE__, #inCondition)))

enum class Recoverable { No, Yes };
// Writes the finished text with the given type; returns 0 when recoverable and the setting AutoRecover
// (default 1) is on, otherwise ends the process at once with exit code 1.
int32_t ReportFatal(const char* inText, EventType inType, Recoverable inRecoverable);

// Debug output (see platform::eventlog::OutputDebugString): the format and arguments formatted in the C
// locale into at most 511 characters; a format of 257 characters or more is passed on unformatted.
void DebugPrintf(const char* inFormat, ...) __attribute__((format(printf, 1, 2)));
