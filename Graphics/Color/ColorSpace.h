// Pixel conversions between RGB, CMYK and YCbCr on 4-byte pixels, each row converted in place.
//
// A picture is given as its first row's first pixel, the pixels per row, the number of rows and the
// distance in bytes from one row to the next (negative for a picture stored bottom-up). CMYK and RGB
// convert through LittleCMS when the setting LittleCMS is on, under the cross-process mutex
// "LittleCMSMutex", and by plain arithmetic otherwise or when no transform can be made. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// (Y, Cb, Cr, K) to (R, G, B, 255 - K) through the JPEG YCbCr tables, clamped to 0..255.
void ConvertYCbCrToRGB(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride);
// (R, G, B, K) to (Y, Cb, Cr, 255 - K).
void ConvertRGBToYCbCr(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride);
// With a = 255 - K: R, G, B = max(a - C, 0), max(a - M, 0), max(a - Y, 0); the fourth byte 255.
void NaiveCMYKToRGB(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride);
// C, M, Y = 255 - R, G, B; K = 0.
void NaiveRGBToCMYK(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride);

// TransformCMYKToRGB when the setting LittleCMS (default 1) is on; NaiveCMYKToRGB when it is off or no
// transform was made. The embedded profile bytes may be null; the names are profile names as
// GetRGBProfile and GetCMYKProfile take them; the intent is LittleCMS's (0 perceptual .. 3 absolute).
void ConvertCMYKToRGB(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride,
                      const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName,
                      const char* inCMYKName, int32_t inIntent);
// TransformRGBToCMYK, else NaiveRGBToCMYK.
void ConvertRGBToCMYK(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride,
                      const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName,
                      const char* inCMYKName, int32_t inIntent);

// 1 when a LittleCMS transform was made and applied, else 0 with the pixels untouched. The input
// profile is the embedded bytes when they hold a CMYK profile, else GetCMYKProfile (CMYK name); the
// output is GetRGBProfile (RGB name). The fourth byte of each pixel becomes 255.
int32_t TransformCMYKToRGB(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride,
                           const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName,
                           const char* inCMYKName, int32_t inIntent);
// The same from GetRGBProfile (the RGB name of this call) to the CMYK profile; the fourth byte is K.
int32_t TransformRGBToCMYK(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride,
                           const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName,
                           const char* inCMYKName, int32_t inIntent);

// Empty when the CMYK and RGB conversions above can take the profiles the names give (the setting
// LittleCMS off looks up none); otherwise the message naming the first that cannot be read or is not of
// its kind (NamedProfileProblem). A caller checks first and fails its call: the conversions themselves
// fall back to the arithmetic.
std::string NamedTransformProblem(const char* inRGBName, const char* inCMYKName);

// The mutex every colour transform of the library is made and run under, and its time-out.
extern const char kLittleCMSMutexName[];  // "LittleCMSMutex"
constexpr uint32_t kLittleCMSMutexTimeout = 600000;
