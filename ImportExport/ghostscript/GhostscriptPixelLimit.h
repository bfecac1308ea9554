// How many pixels Ghostscript may be asked to write for one picture.
#pragma once

#include <cstdint>

// The drawing limit (the setting MaxSize squared), four times that when the page is rendered at double
// resolution to be averaged down.
int64_t GhostscriptPixelLimit(bool inDoubled);
