// The code tables of CCITT fax coding (white and black run lengths, two-dimensional modes): the code
// lists, from which the encoder writes, and lookup tables built from them, indexed by the next bits of
// the data, from which the decoder reads. Shared by every fax coder.
#pragma once

#include <cstdint>
#include <span>

struct FaxCode {
    int16_t value;   // a run length, a FaxMode, or kFaxZeros
    uint8_t length;  // bits of the code; 0 = no code starts with these bits
};

enum FaxMode : int16_t { kFaxPass = 0, kFaxHorizontal, kFaxV0, kFaxVR1, kFaxVR2, kFaxVR3, kFaxVL1, kFaxVL2,
                         kFaxVL3, kFaxUncompressed };

// Eight or more zero bits: an EOL (at least eleven zeros, then a 1) or no code at all. Its length is 0;
// the decoder tells the two apart by counting the zeros.
constexpr int16_t kFaxZeros = -1;

constexpr int kFaxRunLookupBits = 13;  // the longest run code
constexpr int kFaxModeLookupBits = 12; // the EOL, the longest mode code

// The run tables have 2^13 entries, the mode table 2^12.
const FaxCode* FaxWhiteCodes();
const FaxCode* FaxBlackCodes();
const FaxCode* FaxModeCodes();

// One code of a list: its value and its bits, most significant first, as text ("0111").
struct FaxCodeText {
    int16_t value;
    const char* bits;
};

// Terminating codes (0 .. 63) and make-up codes (64 .. 1728) of one colour, then the make-up codes
// both colours share (1792 .. 2560); the modes.
std::span<const FaxCodeText> FaxRunCodeList(int inColour);  // 0 white, 1 black
std::span<const FaxCodeText> FaxSharedMakeUpList();
std::span<const FaxCodeText> FaxModeList();
