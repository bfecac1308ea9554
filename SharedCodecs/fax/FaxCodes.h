// The code tables of CCITT fax coding (white and black run lengths, two-dimensional modes) as lookup
// tables indexed by the next 13 bits of the data. Shared by every fax decoder.
#pragma once

#include <cstdint>

struct FaxCode {
    int16_t value;   // a run length, or a FaxMode
    uint8_t length;  // bits of the code; 0 = no code starts with these bits
};

enum FaxMode : int16_t { kFaxPass = 0, kFaxHorizontal, kFaxV0, kFaxVR1, kFaxVR2, kFaxVR3, kFaxVL1, kFaxVL2,
                         kFaxVL3, kFaxExtension, kFaxEOL };

constexpr int kFaxLookupBits = 13;

// Each table has 2^13 entries.
const FaxCode* FaxWhiteCodes();
const FaxCode* FaxBlackCodes();
const FaxCode* FaxModeCodes();
