// Line-oriented text tools of the interpreter (resource map, font lists and similar files). Buffers
// are split in place: the words point into the caller's buffer, which must outlive them.
#pragma once

#include <cstdint>

// Splits inBuf (up to inLen bytes or a zero byte) into at most inMax words at the separators of the
// character-class table (entries with bit 0x20); a double-quoted word keeps its blanks. A quote left
// open takes the buffer's last byte as its end. Answers the number of words.
int splitTokens(const uint16_t* inClassTable, char* ioBuf, int inLen, char** outWords, int inMax);
// Collects the contents of the double-quoted strings of inBuf (at most inMax); an empty string is a
// pointer to its terminating zero. Answers their number.
int splitQuoted(char* ioBuf, int inLen, char** outStrings, int inMax);
// Lower-cases in place (C locale).
void strLower(char* ioText);
