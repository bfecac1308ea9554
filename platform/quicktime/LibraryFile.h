// Checks on a shared library's file before it is loaded: a file shorter than the segments it names (a
// copy in progress, an upgrade over a running server) would be mapped all the same and end the process
// with SIGBUS at the first touch of a page past its end.
#pragma once

#include <string>

namespace platform::quicktime {

// The path with every symbolic link resolved (absolute and canonical), or empty when it has none.
std::string CanonicalPath(const std::string& inPath);

// Whether the file is a 64-bit ELF object that holds every segment its program headers name; otherwise
// false with the reason in outWhy.
bool HoldsItsSegments(const std::string& inPath, std::string& outWhy);

}  // namespace platform::quicktime
