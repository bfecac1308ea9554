/*
 * Converts a 32-bit bitmap in place to CMYK and back under one lock, with its channels switched to
 * RGBA for the two conversions and restored afterwards.
 */
#include "ImportExport/ghostscript/SimulateCMYK.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Graphics/Color/ColorSpace.h"
#include "Utilities/Params/Params.h"

void SimulateCMYK(Bitmap& ioBitmap, const Params& inParams) {
    if (!ioBitmap.GetHDC() || ioBitmap.mDepth != 32) return;
    ioBitmap.SetChannelOrder(ChannelOrder::RGBA);
    {
        // The inner block ends the lock's life before the channel order is restored.
        LockedPixels thePixels;
        BitmapLock theLock(ioBitmap);
        if (theLock.Lock(thePixels) && thePixels.pixelSize == 32) {
            NaiveRGBToCMYK(thePixels.base, thePixels.width, thePixels.rows, thePixels.rowBytes);
            ConvertCMYKToRGB(thePixels.base, thePixels.width, thePixels.rows, thePixels.rowBytes, nullptr, 0,
                             inParams.mICCRgb.c_str(), inParams.mICCCMYK.c_str(), inParams.mRenderingIntent);
        }
    }
    ioBitmap.RestoreChannelOrder();
}
