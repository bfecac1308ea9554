// Path texts and bounded text copies. Both '/' and '\' separate folders in a path; a drive ("C:") at the
// start of a path written the Windows way is recognised as well.
#pragma once

#include <cstddef>
#include <string>

// The text after the last '.' anywhere in the path, or the empty end of the path when it has none.
const char* GetPathExtension(const char* inPath);
// The text after the last separator, or the whole path.
const char* GetPathFileName(const char* inPath);
// The path up to and including its last separator; a path whose last separator is its drive's colon
// gets a '\' after the colon. False (and an empty folder) when the path has neither.
bool GetPathFolder(const char* inPath, std::string& outFolder);
// The text begins with "http://", "ftp://" or "rtsp://", without regard to case.
bool IsURL(const char* inText);

// Copy or append into a buffer of inCapacity bytes, cutting the result to inCapacity - 1 characters
// (reported as an assertion) when it does not fit. True when it fit.
bool CopyBounded(char* outDestination, const char* inText, size_t inCapacity);
bool ConcatBounded(char* ioDestination, const char* inText, size_t inCapacity);
