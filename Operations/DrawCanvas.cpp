#include "Operations/DrawCanvas.h"

#include "Graphics/Bitmap.h"
#include "Utilities/Errors/ErrorList.h"
#include "Graphics/GDIHandle.h"
#include "Utilities/Params/Params.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <cstdio>

namespace gdi = platform::gdi;

namespace {

gdi::XFORM ToXFORM(const AffineMatrix& inMatrix) {
    gdi::XFORM theForm;
    theForm.eM11 = inMatrix.a;
    theForm.eM12 = inMatrix.b;
    theForm.eM21 = inMatrix.c;
    theForm.eM22 = inMatrix.d;
    theForm.eDx = inMatrix.tx;
    theForm.eDy = inMatrix.ty;
    return theForm;
}

// The thread's last error, never 0 once a call has failed.
int32_t FailureCode() {
    int32_t theError = GetLastError();
    return theError ? theError : ERROR_INVALID_HANDLE;
}

}  // namespace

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
            if (!inCanvas.GetHDC()) theError = inCanvas.SetSize(theBounds.right, theBounds.bottom, -1, nullptr);
            if (theError == 0) {
                IntRect theDest;
                theParams.GetAlignedRect(theBounds, inCanvas.GetBounds(), theDest);
                mRect = theDest;
                const IntRect theSource = theParams.GetSourceRect(theBounds);
                const AffineMatrix theTransform = theParams.BuildTransform(theDest, theSource, Params::Inclusive::kNo);
                theSettings.dither = uint32_t(theParams.mDither);
                theSettings.mode = uint16_t(theParams.mMode);
                theSettings.opRed = theParams.mModeColor.red;
                theSettings.opGreen = theParams.mModeColor.green;
                theSettings.opBlue = theParams.mModeColor.blue;
                // Pictures are placed by the transformed copy; the interpolating warp is not built yet.
                const gdi::XFORM theForm = ToXFORM(theTransform);
                theError = inCanvas.CopyFromDCTransformed(theDC, theSource, &theForm);
            }
        }
    }
    theSettings = theSaved;
    if (theError) GetError()->mWinError = theError;
    theImage.Release();
    return theError;
}
