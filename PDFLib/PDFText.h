// Text conversions of the PDF document library: byte strings are Windows-1252, wide texts UTF-16, and
// the narrow texts of the host (and names set from wide text) UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Windows-1252 bytes of a wide text; outAllFit is false when some character has no such byte (it is
// then written as '?').
std::string WideToCP1252(const char16_t* inText, size_t inCount, bool& outAllFit);
std::u16string CP1252ToWide(const uint8_t* inBytes, size_t inCount);
std::string WideToUTF8(const char16_t* inText, size_t inCount);
std::u16string UTF8ToWide(const char* inText);
size_t WideLength(const char16_t* inText);
