// Opening a file or folder beneath a folder one holds open, without following a symbolic link at any
// step: what a job names inside one of its roots cannot lead out of it, however the folders under the
// root are renamed or swapped for links while it is opened.
#pragma once

#include <string_view>
#include <sys/types.h>

// How the steps are resolved: by the kernel in one call where it can (openat2), else one step at a time
// from the folder, each folder opened without following a link.
enum class BeneathWalk : uint8_t { Kernel, Steps };

// Opens inRelative (steps separated by '/', none of them "." or ".."; empty names inFolder itself) beneath
// the open folder inFolder with the open flags inFlags (O_CLOEXEC and O_NOFOLLOW are added) and inMode for
// a created file. Returns the descriptor, or -1 with errno set: ELOOP when a step is a link, ENOENT or
// ENOTDIR when a step is missing. Kernel falls back to Steps where the kernel lacks openat2.
int openBeneath(int inFolder, std::string_view inRelative, int inFlags, mode_t inMode = 0,
                BeneathWalk inWalk = BeneathWalk::Kernel);
