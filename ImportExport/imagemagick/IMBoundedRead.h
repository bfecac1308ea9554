// One ImageMagick read held to a call's deadline. Some coders (JPEG 2000 through openjpeg among them)
// decode in one long call that nothing can interrupt, so the read runs on a thread of its own, over a
// copy of the bytes, while the caller waits until the deadline at most. A read still running then is left
// to finish alone: its progress monitor stops every coder that reports progress, and what it read is
// thrown away. At most kMaxLeftRunning reads run on after their deadline, process-wide; a read that
// finds them all running waits for one to end, within its own deadline, and starts no decode when none
// ends in time.
#pragma once

#include "Utilities/Threads/Deadline.h"

#include <cstdint>
#include <span>

struct _ExceptionInfo;
struct _Image;
struct _ImageInfo;

constexpr int kMaxLeftRunning = 4;

enum class IMReadEnd { kRead, kTimedOut };

// The image list read from the bytes with the record's options (ping among them), or null with the
// reason in ioException. The record is the caller's and stays so; the list is the caller's.
IMReadEnd IMReadBounded(const _ImageInfo* inInfo, std::span<const uint8_t> inBytes, const Deadline& inDeadline,
                        _ExceptionInfo* ioException, _Image*& outImages);

// Before MagickCore shuts down (the library unloads): waits, a minute at most, until no read runs on past
// its deadline, since those run MagickCore's code and this library's.
void IMAwaitLeftReads();
