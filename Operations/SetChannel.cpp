/*
 * Replaces one channel of the canvas with the grey of another picture. Do brings the canvas to 32
 * bits, inspects the picture and chooses between a direct read of its bits and a scaled 8-bit
 * copy. Both ways clear the channel's bits with the inverted mask and put the shifted grey in
 * their place. They return a Windows error or 0, which Do records in the ErrorList and passes on.
 */
#include "Operations/SetChannel.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Graphics/GDIHandle.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"
#include "Utilities/Params/Params.h"

#include <string>

SetChannel::SetChannel(std::unique_ptr<Params> inParams) : DrawCanvas("Set Channel:", std::move(inParams)) {}

namespace gdi = platform::gdi;

// A name that cannot be parsed adds an error but is still logged. The log needs a terminated
// string, which a string_view does not promise, hence the copy.
void SetChannel::SetChannelName(std::string_view inName) {
    if (!ParseChannel(inName, mChannel)) GetError()->AddError("Unable to understand channel.");
    LogParameter("Channel", std::string(inName).c_str());
}

// There is a single exit, so the error is recorded and the image handle released on each path.
// Without a picture bitmap or a canvas device context the result is 0 and the canvas stays as it
// is.
int32_t SetChannel::Do(Bitmap& inCanvas) {
    GDIHandle theImage{gdi::HGDIOBJ(mImage)};
    gdi::HBITMAP theBM = theImage.GetHBM();
    int32_t theError = 0;
    if (theBM && inCanvas.GetHDC()) {
        inCanvas.mDepth = 32;
        theError = inCanvas.SetSize(inCanvas.mWidth, inCanvas.mHeight, 32, nullptr);
        gdi::DIBSECTION thePicture;
        if (theError == 0 && gdi::GetObject(theBM, thePicture) == 0) {
            // Falls back to ERROR_INVALID_HANDLE when no last error is set, so that the failure is
            // not returned as 0.
            theError = GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
        } else if (theError == 0) {
            const gdi::BITMAP& theRecord = thePicture.dsBm;
            // The direct way uses the canvas's row and column counts on the picture's memory, so
            // the sizes must match. The bits pointer is null for a bitmap that is no DIB section,
            // which then takes the way through a device context.
            if (theRecord.bmWidth == inCanvas.mWidth && theRecord.bmHeight == inCanvas.mHeight &&
                theRecord.bmBitsPixel == 32 && theRecord.bmBits) {
                theError = SetChannelFromDIB(inCanvas, thePicture);
            } else {
                gdi::HDC theDC = theImage.GetHDC();
                theError = theDC ? SetChannelFromImage(inCanvas, theDC, {0, 0, theRecord.bmWidth, theRecord.bmHeight})
                                 : (GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE);
            }
        }
    }
    if (theError) GetError()->mWinError = theError;
    theImage.Release();
    return theError;
}

int32_t SetChannel::SetChannelFromDIB(Bitmap& inCanvas, const gdi::DIBSECTION& inPicture) {
    // GDI may batch drawing calls; they must be finished before the picture's memory is read
    // directly.
    gdi::GdiFlush();
    const gdi::BITMAP& thePicture = inPicture.dsBm;
    BitmapLock theLock(inCanvas);
    LockedPixels theCanvas;
    if (!theLock.Lock(theCanvas) || theCanvas.pixelSize != 32) {
        MV_ASSERT(theCanvas.pixelSize == 32);
        return ERROR_INVALID_PARAMETER;
    }
    const uint32_t* theMasks;
    const int32_t* theShifts;
    inCanvas.GetMasks(theMasks, theShifts);
    // The channel's enum value indexes the masks and shifts, so its order must stay red, green,
    // blue, alpha.
    const int c = int(mChannel);
    const uint32_t theKeep = ~theMasks[c];
    // A shift by a negative count is undefined, so a channel without a position uses 0 and the
    // mask alone decides which bits are written.
    const int32_t theShift = theShifts[c] < 0 ? 0 : theShifts[c];
    // The picture's rows from the top, whichever way they lie in memory.
    const bool theBottomUp = inPicture.dsBmih.biHeight > 0;
    const auto* theBits = static_cast<const uint8_t*>(thePicture.bmBits);
    const ptrdiff_t theStride = theBottomUp ? -ptrdiff_t(thePicture.bmWidthBytes) : thePicture.bmWidthBytes;
    // In a bottom-up picture the top row lies last in memory, so reading starts there and steps
    // backwards. With 3 rows of 400 bytes the offsets are 800, 400 and 0.
    const uint8_t* theRow = theBottomUp ? theBits + ptrdiff_t(thePicture.bmHeight - 1) * thePicture.bmWidthBytes : theBits;
    for (int32_t y = 0; y < theCanvas.rows; ++y, theRow += theStride) {
        auto* theOut = reinterpret_cast<uint32_t*>(theCanvas.base + y * theCanvas.rowBytes);
        for (int32_t x = 0; x < theCanvas.width; ++x) {
            const uint8_t* p = theRow + 4 * x;  // blue, green, red, unused
            uint32_t theGrey = (uint32_t(p[0]) + p[1] + p[2]) / 3;
            // With the red mask 0x00FF0000 and grey 60 (0x3C), 0xFF112233 becomes 0xFF3C2233.
            theOut[x] = (theOut[x] & theKeep) | (theGrey << theShift & theMasks[c]);
        }
    }
    return 0;
}

// Copying the picture into an 8-bit scratch bitmap of the canvas's size does the scaling and
// leaves at most 256 different colours to convert.
int32_t SetChannel::SetChannelFromImage(Bitmap& inCanvas, gdi::HDC inPicture, const IntRect& inSource) {
    Bitmap theScratch(AllowQuickTime::Yes);
    if (int32_t theError = theScratch.SetSize(inCanvas.mWidth, inCanvas.mHeight, 8, nullptr)) return theError;
    if (int32_t theError = theScratch.CopyFromDCRect(inPicture, inSource, theScratch.GetBounds())) return theError;
    gdi::RGBQUAD theTable[256];
    const int32_t theCount = theScratch.GetColorTable(theTable);
    BitmapLock theScratchLock(theScratch), theCanvasLock(inCanvas);
    LockedPixels theGreys, theCanvas;
    // The row counts are compared because the loop below walks both bitmaps with the same y.
    if (!theScratchLock.Lock(theGreys) || !theCanvasLock.Lock(theCanvas) || theGreys.pixelSize != 8 ||
        theCanvas.pixelSize != 32 || theGreys.rows != theCanvas.rows) {
        MV_ASSERT(theGreys.pixelSize == 8 && theCanvas.pixelSize == 32);
        return ERROR_INVALID_PARAMETER;
    }
    const uint32_t* theMasks;
    const int32_t* theShifts;
    inCanvas.GetMasks(theMasks, theShifts);
    const int c = int(mChannel);
    const int32_t theShift = theShifts[c] < 0 ? 0 : theShifts[c];
    // Each table entry is turned into ready-placed channel bits once, so the pixel loop needs only
    // a lookup. Entries past theCount stay 0.
    uint32_t theValues[256] = {};
    for (int32_t i = 0; i < theCount; ++i)
        theValues[i] = ((uint32_t(theTable[i].rgbBlue) + theTable[i].rgbGreen + theTable[i].rgbRed) / 3) << theShift & theMasks[c];
    const uint32_t theKeep = ~theMasks[c];
    for (int32_t y = 0; y < theCanvas.rows; ++y) {
        const uint8_t* theIn = theGreys.base + y * theGreys.rowBytes;
        auto* theOut = reinterpret_cast<uint32_t*>(theCanvas.base + y * theCanvas.rowBytes);
        for (int32_t x = 0; x < theCanvas.width; ++x) theOut[x] = (theOut[x] & theKeep) | theValues[theIn[x]];
    }
    return 0;
}
