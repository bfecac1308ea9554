// Length-prefixed (Pascal) texts as found in Macintosh resources and old file headers.
#pragma once

#include <cstdint>

// Copies a length-prefixed text (at most 255 characters) into a NUL-terminated one of at least 256 bytes.
void PascalToCString(char* outText, const uint8_t* inPascal);
