// Plain functions over rows of 32-bit pixels for the JPEG modules: inRows rows of inCount
// pixels, inStride bytes from one row start to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Params;

// Every byte of every pixel becomes 255 - value (CMYK data stored inverted).
void InvertPixelRows(uint8_t* ioBytes, int32_t inCount, int32_t inRows, ptrdiff_t inStride);
// Every pixel, as a 32-bit word, is shifted left by 8 bits.
void ShiftPixelRows(uint32_t* ioWords, int32_t inCount, int32_t inRows, ptrdiff_t inStride);
// Four-component rows as the JPEG kit gives them, in place, to red, green, blue: inverted when stored
// inverted (no YCCK transform and the setting InvertCMYKJPEG on), else from YCCK, then CMYK to RGB
// through the embedded profile (null when none), or the call's CMYK profile, into the call's RGB profile.
// Empty when converted; otherwise the message naming a profile the call names that cannot be used, and
// nothing is converted.
std::string ConvertCMYKJPEGRows(uint8_t* ioBytes, int32_t inCount, int32_t inRows, ptrdiff_t inStride,
                         int32_t inAdobeTransform, const uint8_t* inProfile, uint32_t inProfileSize,
                         const Params& inParams);
