/*
 * Draws the picture behind a GDI handle onto a canvas. SetImage keeps the handle number and logs
 * what kind of object it names. Do later resolves it to a device context and a bitmap, sizes an
 * empty canvas, derives destination and transform from the parameters, and draws through the warp
 * or the transformed copy. Win32 failures are returned and stored in mWinError, whereas a failure
 * of the warp goes to the error list only and leaves the returned code at 0.
 */
#include "Operations/DrawCanvas.h"

#include "Graphics/Bitmap.h"
#include "Graphics/GDIHandle.h"
#include "ImportExport/IPLWarp.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <cstdio>
#include <string>

DrawCanvas::DrawCanvas(std::unique_ptr<Params> inParams) : DrawCanvas("Draw Canvas:", std::move(inParams)) {}

DrawCanvas::DrawCanvas(const char* inName, std::unique_ptr<Params> inParams) : Operation(inName, std::move(inParams)) {}

namespace gdi = platform::gdi;

namespace {

// The thread's last error, never 0 once a call has failed.
int32_t FailureCode() {
    // Do clears the last error before it starts, so a value found here does not stem from an
    // earlier operation.
    int32_t theError = GetLastError();
    return theError ? theError : ERROR_INVALID_HANDLE;
}

// The warp resamples only a 32-bit picture copied as it is, larger than a pixel each way, that the
// transform actually moves or resizes; everything else is the plain transformed copy.
bool UseWarp(const Params& inParams, const gdi::BITMAP& inPicture, const AffineMatrix& inTransform) {
    const IntRect theBounds{0, 0, inPicture.bmWidth, inPicture.bmHeight};
    return inParams.mIPL && inParams.mMode == CombineMode::kCopy && inPicture.bmBitsPixel == 32 &&
           ReadSetting(Setting::IPLTransform) != 0 && !inTransform.PreservesRect(theBounds) &&
           inPicture.bmWidth > 1 && inPicture.bmHeight > 1;
}

// Resamples the picture held by the device context onto the canvas through the warp; a failure adds
// "IPL Error - " and the warp's text.
void Warp(Bitmap& ioCanvas, gdi::HDC inPicture, const Params& inParams, const AffineMatrix& inTransform,
          const IntRect& inSource, ErrorList& ioError) {
    Bitmap thePicture;
    thePicture.AttachDC(inPicture);  // wrapped, not owned: the handle stays the script's
    IPLWarp theWarp;
    theWarp.SetInterpolation(int32_t(inParams.mInterpolation));
    theWarp.SetEdgeSmoothing(inParams.mEdgeSmoothing != 0);
    theWarp.SetSource(&thePicture);
    theWarp.SetDestination(&ioCanvas);
    theWarp.SetMatrix(inTransform);
    theWarp.SetSourceRect(inSource);
    if (theWarp.Execute() != 0) ioError.AddError((std::string("IPL Error - ") + theWarp.GetErrorText()).c_str());
}

}  // namespace

// A refused handle is still kept in mImage; the entry in the error list is what marks it as bad.
void DrawCanvas::SetImage(uint32_t inImage) {
    mImage = inImage;
    char theText[16];
    std::snprintf(theText, sizeof theText, "0x%08x", inImage);
    switch (gdi::GetObjectType(gdi::HGDIOBJ(inImage))) {
    case gdi::OBJ_BITMAP: LogParameter("Image(HBITMAP)", theText); break;
    case gdi::OBJ_MEMDC: LogParameter("Image(Memory HDC)", theText); break;
    default:
        LogParameter("Image", theText);
        GetError()->AddError("Unable to understand image provided");
        break;
    }
}

// There is a single exit: a failure sets theError and falls through to the end, so the settings
// are restored and the handle is released on those paths too.
int32_t DrawCanvas::Do(Bitmap& inCanvas) {
    const Params& theParams = *GetParams();
    DrawingSettings& theSettings = inCanvas.Settings();
    const DrawingSettings theSaved = theSettings;

    GDIHandle theImage{gdi::HGDIOBJ(mImage)};
    SetLastError(0);
    int32_t theError = inCanvas.Focus();
    if (theError == 0) {
        gdi::HDC theDC = theImage.GetHDC();
        gdi::HBITMAP theBM = theImage.GetHBM();
        gdi::BITMAP theRecord;
        if (!theDC || !theBM || gdi::GetObject(theBM, theRecord) == 0) {
            theError = FailureCode();
        } else {
            const IntRect theBounds{0, 0, theRecord.bmWidth, theRecord.bmHeight};
            // Must come before GetBounds below: an empty canvas given a 200 x 100 picture is to
            // have that size by the time the placement is aligned to it.
            if (!inCanvas.GetHDC()) theError = inCanvas.SetSize(theBounds.right, theBounds.bottom, -1, nullptr);
            if (theError == 0) {
                IntRect theDest;
                theParams.GetAlignedRect(theBounds, inCanvas.GetBounds(), theDest);
                mRect = theDest;
                const IntRect theSource = theParams.GetSourceRect(theBounds);
                // This kNo transform serves the plain copy and the decision in UseWarp; the warp
                // gets its own, built with kYes from the same rectangles.
                const AffineMatrix theTransform = theParams.BuildTransform(theDest, theSource, Params::Inclusive::kNo);
                theSettings.dither = uint32_t(theParams.mDither);
                theSettings.mode = uint16_t(theParams.mMode);
                theSettings.opRed = theParams.mModeColor.red;
                theSettings.opGreen = theParams.mModeColor.green;
                theSettings.opBlue = theParams.mModeColor.blue;
                if (UseWarp(theParams, theRecord, theTransform)) {
                    Warp(inCanvas, theDC, theParams, theParams.BuildTransform(theDest, theSource, Params::Inclusive::kYes),
                         theSource, *GetError());
                } else {
                    const gdi::XFORM theForm = theTransform.ToXForm();
                    theError = inCanvas.CopyFromDCTransformed(theDC, theSource, &theForm);
                }
            }
        }
    }
    // theSettings refers to the canvas's own settings, so this undoes the dither, mode and colour
    // set above before the next operation uses the canvas.
    theSettings = theSaved;
    // Written only on failure, so that a success does not overwrite a code already there.
    if (theError) GetError()->mWinError = theError;
    theImage.Release();
    return theError;
}
