// Small text and number routines shared across the library.
#pragma once

#include <cstdint>

// Copies a length-prefixed text (at most 255 characters) into a NUL-terminated one of at least 256 bytes.
void PascalToCString(char* outText, const uint8_t* inPascal);
// The first position at or after inStart where the whole of inText occurs with its last character before
// inLimit; null when there is none; inStart itself for an empty text.
const char* FindTextBounded(const char* inStart, const char* inText, const char* inLimit);
// Replaces every inFrom in the text by inTo.
void ReplaceChar(char* ioText, char inFrom, char inTo);
uint64_t MakeLong64(uint32_t inLow, uint32_t inHigh);
// The index (0..31) of the lowest bit set, or -1 for 0.
int32_t LowestSetBit(uint32_t inMask);
// The text begins with "http://", "ftp://" or "rtsp://", without regard to case.
bool IsURL(const char* inText);
// Splits an interval given in 100-nanosecond units into whole days, hours, minutes and seconds.
void SplitDuration(uint64_t inInterval, int32_t& outDays, int32_t& outHours, int32_t& outMinutes, int32_t& outSeconds);
// A Windows 2000-class system or later: always, on this platform.
bool IsNT5OrLater();
