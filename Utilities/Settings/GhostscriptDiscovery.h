// Finding the Ghostscript program that renders PostScript, EPS and PDF on the external route.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The renderer's path, or an empty text when none is found. A path once found is kept while it stays
// an executable file; while none is kept, every call searches again:
//   1. the GS_DLL value of the highest-enumerated numeric subkey of "SOFTWARE\AFPL Ghostscript", then of
//      "SOFTWARE\GNU Ghostscript", with its file name replaced by "gs";
//   2. "gs" in the absolute folders of PATH;
//   3. /usr/bin/gs.
// A candidate is taken when it is an executable regular file. A relative path (the current folder) is
// never searched, and a path of more than 227 characters is never taken. Safe on any thread.
std::string FindPSRenderer();
// Forgets the path found, so the next call searches again (tests only).
void ForgetPSRendererForTesting();

// Reads the named value of every subkey of the HKLM key whose name reads as a number above 0; the value
// of the last such subkey in enumeration order is kept in outValue (empty when none). Returns 0, or the
// registry error when the key cannot be read.
int32_t ReadVersionedRegValue(const char* inKeyPath, const char* inValueName, std::string& outValue);
