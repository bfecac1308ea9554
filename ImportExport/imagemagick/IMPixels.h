// Pixels of ImageMagick pictures as 32-bit rows, and what the information module reports of a picture
// (depth, colour space, profile). These touch MagickCore; IMBitmap.h moves the rows in and out of a
// Bitmap. One thread at a time per picture.
#pragma once

#include <cstddef>
#include <cstdint>

struct _ExceptionInfo;
struct _Image;

// Writes the picture's rows into inRows rows of inWidth pixels (blue, green, red, alpha bytes) from
// ioBase, inRowBytes apart: RGB and gray pictures as they are, CMYK ones through the colour management
// of the profile names and intent, any other colour space transformed to sRGB first. With inDrawingRows
// (IMDrawingRows), a picture exported straight takes its rows from there: blue, green, red and alpha bytes,
// or cyan, magenta, yellow and black ones when it is CMYK, 4 a pixel, its columns wide. False when
// ImageMagick fails, with the reason in the exception record.
bool IMExportBGRA(_Image* inImage, uint8_t* ioBase, ptrdiff_t inRowBytes, int32_t inWidth, int32_t inRows,
                  const char* inRGBProfile, const char* inCMYKProfile, int32_t inIntent, _ExceptionInfo* ioException,
                  const uint8_t* inDrawingRows = nullptr);
// Whether IMExportBGRA converts the picture through the profiles (its colour space is CMYK).
bool IMIsCMYK(const _Image* inImage);
// Whether IMExportBGRA exports the picture's samples straight, with no transform of its colour space
// (RGB, gray and CMYK pictures).
bool IMIsExportedStraight(const _Image* inImage);
// Gives a picture made without pixels the drawing rows it came with (as IMExportBGRA takes them); false
// when ImageMagick fails, with the reason in the exception record.
bool IMImportDrawingRows(_Image* ioImage, const uint8_t* inDrawingRows, _ExceptionInfo* ioException);
// A new picture of inWidth x inRows pixels from contiguous blue, green, red, alpha rows, the top row
// first (its orientation top-left); null on failure. The caller destroys it.
_Image* IMImportBGRA(const uint8_t* inPixels, int32_t inWidth, int32_t inRows, _ExceptionInfo* ioException);
void IMDestroyImage(_Image* inImage);
// A new picture of the frame's page (a GIF's logical screen) with the frame copied in at its offset, as
// ImageMagick lays out a first frame: where the frame does not reach, the screen is transparent when the
// frame has transparency, else of the frame's background colour. Null on failure, with the reason in the
// exception record. The caller destroys it.
_Image* IMFrameOnScreen(const _Image* inFrame, _ExceptionInfo* ioException);

// Bits per pixel: from the colour count when known; else 32 for gray, OHTA and CMYK pictures, 32 with
// alpha and 24 without; a JPEG picture 32.
int32_t IMImageDepth(const _Image* inImage);
// The library's colour-space code of the picture's (0 for one it has no code for).
int32_t IMColorSpaceCode(const _Image* inImage);
// The picture's ICC profile or null.
const uint8_t* IMImageICC(const _Image* inImage, uint32_t* outSize = nullptr);
// The picture's profile of that name ("iptc", "exif") or null.
const uint8_t* IMImageProfile(const _Image* inImage, const char* inName, uint32_t* outSize);
// ImageMagick's name of the picture's format ("PNG").
const char* IMImageFormat(const _Image* inImage);
// Dots per inch as the information module reports them: pixels per inch taken whole, pixels per
// centimetre x 2.54 rounded, other units 72, and 72 whenever the result is 0.
int32_t IMImageResolution(const _Image* inImage);
