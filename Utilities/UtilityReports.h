// How the file, channel and utility routines report: assertions (a broken assumption; execution always
// goes on), event-log records, and the Windows error code a failed file call leaves for GetLastError.
// Any thread.
#pragma once

#include <cstdint>
#include <string>

enum class EventKind : int32_t { Error = 1, Warning = 2, Information = 4 };

void ReportUtilityAssertion(const char* inFile, int32_t inLine, const char* inExpression);
// The text is written as it is, never used as a format.
void ReportUtilityEvent(EventKind inKind, const std::string& inText);

// The Windows error code that stands for an errno value (0 for 0).
int32_t Win32ErrorFromErrno(int inErrno);
// Records a failed call's Windows error code as the calling thread's last error.
void SetUtilityLastError(int32_t inCode);
