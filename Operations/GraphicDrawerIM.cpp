// The ImageMagick import route of the drawer: a header-only read to check the size against the limit,
// then the whole read, the picture of the "image" parameter converted into a 32-bit bitmap and placed.
#include "Operations/GraphicDrawer.h"

#include "Graphics/Bitmap.h"
#include "ImportExport/imagemagick/IMBitmap.h"
#include "ImportExport/imagemagick/IMReader.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"

#include <string>

namespace {

// The name ImageMagick's errors give the data: the "type" value, else the path's file name.
std::string NameHint(const Params& inParams, const std::string& inPath) {
    // A type given by the caller wins over the file name.
    if (!inParams.mType.empty()) return inParams.mType;
    // "/scans/a.psd" gives "a.psd"; a path without a slash is used whole.
    const size_t theSlash = inPath.find_last_of('/');
    return theSlash == std::string::npos ? inPath : inPath.substr(theSlash + 1);
}

}  // namespace

// Answers 1 only when the picture was placed. The first pass reads just enough to learn the pixel
// count, so a picture over the limit is refused before its pixels are decoded. A count of 0
// without error text ends with 0 and no message.
int GraphicDrawer::DrawWithImageMagick(Bitmap& ioCanvas, int64_t inMaxPixels) {
    const std::string theHint = NameHint(*mParams, mPath);
    IMReader theReader;
    auto theRead = [&](int inQuick) {
        theReader.Clear();
        theReader.SetQuickRead(inQuick);
        if (mGotData)
            theReader.ReadData(mData, mLength, theHint.c_str());
        else
            theReader.ReadFile(mPath.c_str(), theHint.c_str());
    };
    int theDrawn = 0;
    theRead(1);
    if (!theReader.GetErrorText()) {
        const int64_t theCount = theReader.GetPixelCount();
        if (theCount > inMaxPixels) {
            ReportTooBig();
        } else if (theCount > 0) {
            theRead(0);
            if (!theReader.GetErrorText()) {
                if (_Image* theImage = theReader.GetImage(mParams->mImage))
                    theDrawn = DrawIMImage(ioCanvas, theImage, inMaxPixels, theReader);
                else
                    mError->AddError("Morvellan(IM) Error - unable to find requested image.");
            }
        }
    }
    // The reader's text from either pass is added here once, including text raised by the
    // conversion in DrawIMImage, which returns 0 without adding it.
    if (const char* theText = theReader.GetErrorText())
        mError->AddError((std::string("Morvellan(IM) Error - ") + theText).c_str());
    return theDrawn;
}

int GraphicDrawer::DrawIMImage(Bitmap& ioCanvas, _Image* inImage, int64_t inMaxPixels, IMReader& ioReader) {
    const IntRect thePicture = IMImageRect(inImage);
    const int32_t theWidth = RectWidth(thePicture), theHeight = RectHeight(thePicture);
    // Checked again for the picked image alone. The product is taken in 64 bits: 70000 x 70000 is
    // 4,900,000,000, which would overflow 32.
    if (int64_t(theWidth) * theHeight > inMaxPixels) {
        ReportTooBig();
        return 0;
    }
    // The canvas must have its size before GetAlignedRect uses its bounds. The check that follows
    // also stops on errors that were in the list earlier.
    TransformMatrix(ioCanvas, theWidth, theHeight, inMaxPixels, -1);
    if (mError->HasErrors()) return 0;
    IntRect theDest;
    mParams->GetAlignedRect(thePicture, ioCanvas.GetBounds(), theDest);
    const IntRect theSource = mParams->GetSourceRect(thePicture);
    Bitmap theScratch;
    const int32_t theError = IMImageToBitmap(inImage, theScratch, mParams->mICCRgb.c_str(), mParams->mICCCMYK.c_str(),
                                             mParams->mRenderingIntent, ioReader.Exception());
    // The conversion can fail in two ways: a returned code, stored here, or text in the reader,
    // tested next.
    if (theError != 0) {
        mError->mWinError = theError;
        return 0;
    }
    if (ioReader.GetErrorText()) return 0;
    *mResultRect = theDest;
    // The result rectangle is already set at this point, so it stays set even when Transform
    // fails.
    return Transform(ioCanvas, theScratch, theSource, theDest, thePicture) ? 1 : 0;
}
