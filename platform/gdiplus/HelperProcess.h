// Where the GDI+ helper program (mvgdiplus, platform/gdiplus/helper) is found: beside libmvplatform.so, by an
// absolute, canonical path. It runs as every worker does (platform/kernel/WorkerProcess.h): in a process
// group of its own, unprivileged, with an environment of two variables at most (MORVELLAN_GDIPLUS, the
// library's file, and GLIBC_TUNABLES, the allocator's setting).
#pragma once

#include "platform/kernel/WorkerProcess.h"

#include <string>

namespace platform::gdiplus {

// The helper program beside the library at inLibraryPath: empty unless that path is absolute and its
// folder resolves (symbolic links, "." and "..") to a canonical one.
inline std::string HelperBeside(const char* inLibraryPath) { return kernel::ProgramBeside(inLibraryPath, "mvgdiplus"); }

}  // namespace platform::gdiplus
