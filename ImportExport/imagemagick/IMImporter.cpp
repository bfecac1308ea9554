#include "ImportExport/imagemagick/IMImporter.h"

#include "Graphics/Bitmap.h"
#include "Graphics/Color/ColorSpace.h"
#include "ImportExport/imagemagick/IMBitmap.h"
#include "ImportExport/imagemagick/IMPixels.h"
#include "ImportExport/imagemagick/IMReader.h"
#include "ImportExport/ImportTarget.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The name ImageMagick's errors give the data: the "type" value, else the path's file name.
std::string NameHint(const Params& inParams, const std::string& inPath) {
    if (!inParams.mType.empty()) return inParams.mType;
    const size_t theSlash = inPath.find_last_of('/');
    return theSlash == std::string::npos ? inPath : inPath.substr(theSlash + 1);
}

}  // namespace

DecodeStatus IMImporter::OpenFile(const char* inPath) {
    mGotData = false;
    mPath = inPath ? inPath : "";
    return DecodeStatus::Ok;
}

DecodeStatus IMImporter::OpenData(const void* inData, int32_t inLength) {
    mData = static_cast<const uint8_t*>(inData);
    mLength = inLength;
    mGotData = true;
    return DecodeStatus::Ok;
}

Importer::Placement IMImporter::DrawOnto(ImportTarget& ioTarget) {
    ErrorList& theErrors = ioTarget.Errors();
    Params& theParams = ioTarget.DrawParams();
    const std::string theHint = NameHint(theParams, ioTarget.SourcePath());
    IMReader theReader;
    theReader.SetPixelLimit(ioTarget.PixelLimit());
    theReader.SetDeadline(theParams.CallDeadline());
    theReader.SetWantedImage(std::max(theParams.mImage, int32_t(1)));
    theReader.SetPixels(IMReadPixels::kDrawing);
    auto theRead = [&] {
        theReader.Clear();
        if (mGotData)
            theReader.ReadData(mData, mLength, theHint.c_str());
        else
            theReader.ReadFile(mPath.c_str(), theHint.c_str());
    };
    Placement thePlacement = Placement::kNotDrawn;
    // The pictures' headers first: the first picture within the pixel limit before any is decoded. The
    // worker measures them so before it reads them whole, in the one read; a read that went no further is
    // judged as the headers' read, and followed, when they allow it, by a whole read of its own.
    theReader.SetPingFirst(std::max<int64_t>(ioTarget.PixelLimit(), 1));
    theRead();
    if (theReader.Pinged() && !theReader.GetErrorText()) {
        const int64_t theCount = theReader.GetPixelCount();
        if (theCount > ioTarget.PixelLimit()) {
            ioTarget.ReportTooBig();
        } else if (theCount > 0) {
            theReader.SetPingFirst(0);
            theRead();
        }
    }
    if (!theReader.Pinged() && !theReader.GetErrorText()) {
        if (_Image* theImage = theReader.GetImage(theParams.mImage))
            thePlacement = DrawImage(ioTarget, theImage, theReader);
        else
            theErrors.AddError("Morvellan(IM) Error - unable to find requested image.");
    }
    if (const char* theText = theReader.GetErrorText())
        theErrors.AddError((std::string("Morvellan(IM) Error - ") + theText).c_str());
    if (const char* theRefusal = theReader.GetRefusalText()) mRefusal = theRefusal;
    if (theReader.TimedOut()) theErrors.mWinError = ERROR_TIMEOUT;
    return thePlacement;
}

Importer::Placement IMImporter::DrawImage(ImportTarget& ioTarget, _Image* inImage, IMReader& ioReader) {
    ErrorList& theErrors = ioTarget.Errors();
    Params& theParams = ioTarget.DrawParams();
    const auto theTooBig = [&](const IntRect& inRect) { return RectWidth(inRect) * RectHeight(inRect) > ioTarget.PixelLimit(); };
    if (theTooBig(IMImageBounds(inImage)) || theTooBig(IMImageRect(inImage))) {
        ioTarget.ReportTooBig();
        return Placement::kNotDrawn;
    }
    // A GIF frame is drawn as its whole logical screen.
    std::unique_ptr<_Image, decltype(&IMDestroyImage)> theScreen(nullptr, IMDestroyImage);
    if (IMIsPartOfScreen(inImage)) {
        // Laid out on its screen by MagickCore, from its drawing rows.
        if (const uint8_t* theRows = ioReader.DrawingRows(inImage);
            theRows && !IMImportDrawingRows(inImage, theRows, ioReader.Exception()))
            return Placement::kNotDrawn;
        theScreen.reset(IMFrameOnScreen(inImage, ioReader.Exception()));
        if (!theScreen) return Placement::kNotDrawn;
        inImage = theScreen.get();
    }
    // The picture shows as its page (IMImageBounds), as wide as its resolutions make it; placement and the
    // source rectangle are in the page's coordinates, and IMMapRect gives the pixels under them.
    const IntRect thePage = IMImageBounds(inImage);
    ioTarget.SizeCanvas(int32_t(RectWidth(thePage)), int32_t(RectHeight(thePage)), -1);
    if (theErrors.HasErrors()) return Placement::kNotDrawn;
    IntRect theDest;
    theParams.GetAlignedRect(thePage, ioTarget.Canvas().GetBounds(), theDest);
    const IntRect theSource = IMMapRect(inImage, theParams.GetSourceRect(thePage));
    const IntRect thePicture = IMMapRect(inImage, thePage);
    // A profile the call names that cannot be used fails the drawing, naming it.
    if (IMIsCMYK(inImage))
        if (const std::string theProblem = NamedTransformProblem(theParams.mICCRgb.c_str(), theParams.mICCCMYK.c_str());
            !theProblem.empty()) {
            theErrors.AddError(theProblem.c_str());
            return Placement::kNotDrawn;
        }
    const char* const theRGBProfile = theParams.mICCRgb.c_str();
    const char* const theCMYKProfile = theParams.mICCCMYK.c_str();
    const uint8_t* const theRows = ioReader.DrawingRows(inImage);
    // Where placing would copy the pixels as they are, the worker's rows are written straight onto the canvas,
    // which was sized for them in this draw: rows that came for a drawing are copied (and CMYK ones converted)
    // without a step that can fail once the canvas is written.
    if (theRows && ioTarget.PlacesUnchanged(theSource, theDest, thePicture) &&
        IMImageIntoBitmap(inImage, ioTarget.Canvas(), theRGBProfile, theCMYKProfile, theParams.mRenderingIntent,
                          ioReader.Exception(), theRows)) {
        if (ioReader.GetErrorText()) return Placement::kNotDrawn;
        ioTarget.SetPlacedRect(theDest);
        return Placement::kDrawn;
    }
    Bitmap theScratch;
    const int32_t theError = IMImageToBitmap(inImage, theScratch, theRGBProfile, theCMYKProfile,
                                             theParams.mRenderingIntent, ioReader.Exception(), theRows);
    if (theError != 0) {
        theErrors.mWinError = theError;
        return Placement::kNotDrawn;
    }
    if (ioReader.GetErrorText()) return Placement::kNotDrawn;
    ioTarget.SetPlacedRect(theDest);
    return ioTarget.Place(theScratch, theSource, theDest, thePicture) ? Placement::kDrawn : Placement::kNotDrawn;
}
