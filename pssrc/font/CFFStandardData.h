// The fixed tables of CFF data: the standard strings (SIDs 0-390), the standard encoding as a SID per
// code, and the SIDs of the predefined Expert and ExpertSubset charsets (glyph 0, .notdef, included).
// The ISOAdobe charset needs no table: glyph i has SID i up to 228.
#pragma once

#include <cstdint>

inline constexpr int kCFFStandardStringCount = 391;
inline constexpr int kCFFISOAdobeLast = 228;
extern const char* const kCFFStandardStrings[kCFFStandardStringCount];
extern const uint16_t kCFFStandardEncoding[256];
extern const uint16_t kCFFExpertCharset[166];
extern const uint16_t kCFFExpertSubsetCharset[87];
