// The scanner's character classes.
#pragma once

#include <cstdint>

enum CharClass : uint16_t {
    kCharWhite = 0x20,   // bytes 0-32 and 127 (PDF: 0, 9, 10, 12, 13, 32): separate tokens
    kCharDelim = 0x40,   // % ( ) / < > [ ] \ { } and, while binary tokens are on, 128-159
    kCharBinary = 0x80,  // 128-159 while binary tokens are on
};

// The two tables of 256 entries: with binary tokens (128-159 delimiters) and without (regular bytes).
const uint16_t* charClassTable(bool inBinaryTokens);
// The table of PDF syntax: white space is NUL, tab, line feed, form feed, carriage return and space
// only, the delimiters are PostScript's, and every other byte (127-255 among them) is regular, so a
// name may hold raw bytes of any text encoding.
const uint16_t* pdfCharClassTable();
