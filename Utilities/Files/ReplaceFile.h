// Writing a whole output file so that no reader ever sees it half written: the bytes go to a new
// temporary file in the target's own folder, which is then renamed over the target. A failure at any
// step removes the temporary file and leaves the target as it was (or absent).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Writes the bytes as the file inPath. The new file takes the mode of the file it replaces, or the
// mode a newly created file gets (0666 less the umask). False on failure, with the Windows error code
// as the thread's last error (ERROR_PATH_NOT_FOUND for a missing folder, ERROR_ACCESS_DENIED for one
// that cannot be written). Any thread.
bool ReplaceFile(const std::string& inPath, const void* inData, size_t inLength);

// The same for a file another component writes by name: inWrite writes the whole file at the temporary
// path it is given (an empty file made for it) and answers true when it did; the file then replaces the
// target. False on failure, with the last error as above (the writer's own when it sets one).
bool ReplaceFileBy(const std::string& inPath, const std::function<bool(const std::string& inTempPath)>& inWrite);
