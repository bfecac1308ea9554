// One ImageMagick read held to a call's deadline. Some coders (JPEG 2000 through openjpeg among them)
// decode in one long call that nothing can interrupt, so the read runs in a MagickCore worker process
// (platform/magick/MagickWorker.h), pre-started, unprivileged and capped in memory from the pixel limit,
// which the call ends when its deadline passes: nothing is left running after its caller. The worker's
// images come back as records, profiles and 16-bit pixels and are made into an image list here; every number
// in them is checked before it is used.
#pragma once

#include "Utilities/Threads/Deadline.h"

#include <cstdint>
#include <span>

struct _ExceptionInfo;
struct _Image;
struct _ImageInfo;

enum class IMReadEnd { kRead, kTimedOut };

// The image list read from the bytes with the record's format and ping, or null with the reason in
// ioException. The record is the caller's and stays so; the list is the caller's. The pixel limit (0: none)
// bounds MagickCore's width and height and the worker's memory.
IMReadEnd IMReadBounded(const _ImageInfo* inInfo, std::span<const uint8_t> inBytes, int64_t inMaxPixels,
                        const Deadline& inDeadline, _ExceptionInfo* ioException, _Image*& outImages);
