/*
 * Moves pixels between ImageMagick images and Bitmaps, reaching the bitmap's memory through a
 * BitmapLock both ways. Going out, IMExportBGRA writes straight into the locked rows. Coming in,
 * the locked rows are packed into one gapless buffer, from a 32-bit copy when the depth differs,
 * and IMImportBGRA makes the image from that.
 */
#include "ImportExport/imagemagick/IMBitmap.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Graphics/LockedPixels.h"
#include "ImportExport/imagemagick/IMPixels.h"
#include "ImportExport/imagemagick/IMReader.h"
#include "Utilities/Geometry/IntRect.h"

#include <cstring>
#include <vector>

int32_t IMImageToBitmap(_Image* inImage, Bitmap& ioBitmap, const char* inRGBProfile, const char* inCMYKProfile,
                        int32_t inIntent, _ExceptionInfo* ioException, const uint8_t* inDrawingRows) {
    const IntRect theRect = IMImageRect(inImage);
    // Sizing comes before the fill, which takes its width, rows and stride from the locked bitmap
    // and not from the picture.
    if (int32_t theError = ioBitmap.SetSize(RectWidth(theRect), RectHeight(theRect), 32, nullptr)) return theError;
    IMImageIntoBitmap(inImage, ioBitmap, inRGBProfile, inCMYKProfile, inIntent, ioException, inDrawingRows);
    return 0;
}

bool IMImageIntoBitmap(_Image* inImage, Bitmap& ioBitmap, const char* inRGBProfile, const char* inCMYKProfile,
                       int32_t inIntent, _ExceptionInfo* ioException, const uint8_t* inDrawingRows) {
    BitmapLock theLock(ioBitmap);
    LockedPixels thePixels;
    if (!theLock.Lock(thePixels) || thePixels.pixelSize != 32) return false;
    IMExportBGRA(inImage, thePixels.base, thePixels.rowBytes, thePixels.width, thePixels.rows, inRGBProfile,
                 inCMYKProfile, inIntent, ioException, inDrawingRows);
    return true;
}

_Image* BitmapToIMImage(Bitmap& inBitmap, _ExceptionInfo* ioException) {
    // Declared ahead of theLock, so it is destroyed after it: theSource may point here until the
    // return.
    Bitmap theCopy(AllowQuickTime::Yes);
    Bitmap* theSource = &inBitmap;
    if (inBitmap.mDepth != 32) {
        theCopy.mDepth = 32;
        if (theCopy.SetSize(inBitmap.mWidth, inBitmap.mHeight, 32, nullptr) != 0 ||
            theCopy.CopyFromDC(inBitmap.GetHDC()) != 0)
            return nullptr;
        theSource = &theCopy;
    }
    BitmapLock theLock(*theSource);
    LockedPixels thePixels;
    if (!theLock.Lock(thePixels) || thePixels.width <= 0 || thePixels.rows <= 0) return nullptr;
    // Four bytes a pixel without padding: 3 by 2 pixels give 12 bytes a row and 24 in all.
    const size_t theRowBytes = size_t(thePixels.width) * 4;
    std::vector<uint8_t> theBytes(theRowBytes * size_t(thePixels.rows));
    // Copied row by row because the bitmap's rowBytes need not equal the packed width.
    for (int32_t y = 0; y < thePixels.rows; ++y)
        std::memcpy(theBytes.data() + size_t(y) * theRowBytes, thePixels.base + ptrdiff_t(y) * thePixels.rowBytes,
                    theRowBytes);
    return IMImportBGRA(theBytes.data(), thePixels.width, thePixels.rows, ioException);
}
