// ImageMagick (MagickCore 6, 16-bit quantum) for the whole library: started once per process by the
// first user, shut down when the library unloads, and confined to the raster coders of the allow-list.
//
// At start the library installs its error and warning handlers (they write "Morvellan(IM) ..." events)
// and a security policy that refuses every coder but the allowed raster ones, every delegate and every
// indirect path ("@file"), so no script-named type or file content can reach a coder that reads other
// files, runs programs or fetches URLs. Any thread.
#pragma once

#include <string>
#include <string_view>

// Starts MagickCore once; later calls do nothing.
void StartImageMagick();
// At library unload: shuts MagickCore down when this library started it.
void ShutDownImageMagick();
bool IsImageMagickStarted();
// The security policy MagickCore runs under, here and in the read workers (IMBoundedRead.h).
std::string IMSecurityPolicy();

// The event texts of the handlers: "Morvellan(IM) Exception Error - %s" (or "Warning"), or
// "Morvellan(IM) Undefined Error" without a reason or with one of 128 characters or more.
std::string IMHandlerText(bool inWarning, const char* inReason);

// Formats the library's own modules read and ImageMagick must leave to them (and to Ghostscript).
bool IsIMExcludedFormat(std::string_view inName);
