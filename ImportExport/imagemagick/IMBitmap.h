// Pictures of ImageMagick in and out of a 32-bit Bitmap (the DIB byte order). One thread at a time.
#pragma once

#include <cstdint>

struct _ExceptionInfo;
struct _Image;
class Bitmap;

// Sizes the bitmap to the picture at 32 bits and fills it (see IMExportBGRA, which takes the drawing rows
// given). 0, or the bitmap's error code; ImageMagick's failures go into the exception record.
int32_t IMImageToBitmap(_Image* inImage, Bitmap& ioBitmap, const char* inRGBProfile, const char* inCMYKProfile,
                        int32_t inIntent, _ExceptionInfo* ioException, const uint8_t* inDrawingRows = nullptr);
// Writes the picture's pixels as IMImageToBitmap does into the pixels a 32-bit bitmap has, from its top-left
// corner, as many as it holds. False, with nothing written, when it has none or another depth; ImageMagick's
// failures go into the exception record.
bool IMImageIntoBitmap(_Image* inImage, Bitmap& ioBitmap, const char* inRGBProfile, const char* inCMYKProfile,
                       int32_t inIntent, _ExceptionInfo* ioException, const uint8_t* inDrawingRows = nullptr);
// A new picture of the bitmap's pixels (a bitmap of another depth is copied to 32 bits first); null on
// failure. The caller destroys it.
_Image* BitmapToIMImage(Bitmap& inBitmap, _ExceptionInfo* ioException);
