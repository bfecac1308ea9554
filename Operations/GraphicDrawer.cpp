#include "Operations/GraphicDrawer.h"

#include "Graphics/Bitmap.h"
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/DrawCodec.h"
#include "ImportExport/GDIPlusAvailability.h"
#include "ImportExport/IPLWarp.h"
#include "ImportExport/Importer.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/eps/EPSFPreviewImporter.h"
#include "ImportExport/ghostscript/GSImporter.h"
#include "ImportExport/MacBinary.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <utility>
#include <string>
#include <strings.h>

namespace gdi = platform::gdi;

namespace {

using Hint = GraphicDrawer::ImporterHint;
using KeepStrings = ErrorList::KeepStrings;

enum class SourceStep { kOpen, kClose };

// One import module of the loop: when it may try, the source form it needs, and its route inside the
// drawer (null: the module is not built, so it only prepares the source and draws nothing).
struct ImportModule {
    DecoderType id;
    bool (*mayTry)(Hint inHint);
    SourceStep step;
    int (GraphicDrawer::*route)(Bitmap&, int64_t);
};

bool On(Setting inSetting) { return ReadSetting(inSetting) != 0; }

const ImportModule kImportModules[] = {
    {DecoderType::kIJL, [](Hint h) { return h == Hint::kJPEG && On(Setting::IJLImport); }, SourceStep::kOpen,
     &GraphicDrawer::DrawJPEG},
    {DecoderType::kPS, [](Hint h) { return h != Hint::kJPEG && On(Setting::PSImport); }, SourceStep::kOpen,
     &GraphicDrawer::DrawGhostscript},
    {DecoderType::kEPSF, [](Hint) { return On(Setting::EPSFImport); }, SourceStep::kClose,
     &GraphicDrawer::DrawEPSPreview},
    {DecoderType::kQTI, [](Hint) { return IsQuickTimeAvailable() && On(Setting::QTImport); }, SourceStep::kOpen,
     nullptr},
    {DecoderType::kGDI, [](Hint) { return StartGDIPlus() && On(Setting::GDIPlusImport); }, SourceStep::kOpen, nullptr},
    {DecoderType::kIM, [](Hint) { return On(Setting::IMImport); }, SourceStep::kOpen,
     &GraphicDrawer::DrawWithImageMagick},
    {DecoderType::kQTM, [](Hint) { return IsQuickTimeAvailable() && On(Setting::QTImportMovies); },
     SourceStep::kClose, nullptr},
    {DecoderType::kTXT, [](Hint) { return On(Setting::TXTImport); }, SourceStep::kOpen, &GraphicDrawer::DrawText},
};

const ImportModule* FindImportModule(int32_t inId) {
    for (const ImportModule& theModule : kImportModules)
        if (int32_t(theModule.id) == inId) return &theModule;
    return nullptr;
}

// The format the decoder found, whichever module read it: a JPEG that ImageMagick measured still lets
// the JPEG kit read it.
Hint HintOf(const ImageDecoder& inDecoder) { return Hint(inDecoder.mFormat); }

int32_t CeilDiv(int32_t inValue, int32_t inFactor) {
    const int64_t theValue = inValue;
    return int32_t(theValue >= 0 ? (theValue + inFactor - 1) / inFactor : -((-theValue) / inFactor));
}

IntRect DivideRect(const IntRect& inRect, int32_t inFactor) {
    return {CeilDiv(inRect.left, inFactor), CeilDiv(inRect.top, inFactor), CeilDiv(inRect.right, inFactor),
            CeilDiv(inRect.bottom, inFactor)};
}

// The importers' route to a picture inside their source (an EPS file's preview): a drawer of its own
// with the bytes as its data.
void DrawEmbeddedPicture(Bitmap& ioTarget, std::span<const uint8_t> inData, const Params& inParams,
                         ErrorList& ioErrors) {
    Params theParams(inParams);
    IntRect theResult;
    GraphicDrawer theDrawer;
    theDrawer.SetData(inData.data(), int32_t(std::min<size_t>(inData.size(), INT32_MAX)));
    theDrawer.SetErrorList(&ioErrors);
    theDrawer.SetParams(&theParams);
    theDrawer.SetResultRect(&theResult);
    theDrawer.DrawWithDecoder(ioTarget, nullptr);
}

[[maybe_unused]] const bool kEmbeddedDrawingInstalled =
    (Importer::SetEmbeddedDrawing(&DrawEmbeddedPicture), true);

}  // namespace

GraphicDrawer::GraphicDrawer() = default;

GraphicDrawer::~GraphicDrawer() = default;

void GraphicDrawer::SetPath(const std::string& inPath) {
    mPath = inPath;
    mGotPath = true;
}

void GraphicDrawer::SetData(const uint8_t* inData, int32_t inLength) {
    mData = inData;
    mLength = inLength;
    mGotData = true;
}

int64_t GraphicDrawer::MaxPixels() {
    const int64_t theSide = ReadSetting(Setting::MaxSize);
    return theSide * theSide;
}

bool GraphicDrawer::UseIPLTransform(const IntRect& inSourceRect) const {
    return mParams->mMode == CombineMode::kCopy && On(Setting::IPLTransform) && inSourceRect.left == 0 &&
           inSourceRect.top == 0 && RectWidth(inSourceRect) >= 2 && RectHeight(inSourceRect) >= 2;
}

bool GraphicDrawer::InModuleList(int32_t inId) const {
    for (int32_t i = 0; i < mParams->mModuleCount; ++i)
        if (mParams->mModuleIDs[size_t(i)] == inId) return true;
    return false;
}

bool GraphicDrawer::IsWebAddress() const {
    if (!mGotPath || mGotData) return false;
    for (const char* thePrefix : {"http://", "ftp://", "rtsp://"})
        if (strncasecmp(mPath.c_str(), thePrefix, std::char_traits<char>::length(thePrefix)) == 0) return true;
    return false;
}

bool GraphicDrawer::IsMacBinarySource() const {
    if (IsWebAddress()) return false;
    if (mGotData) return MacBinary(mData, mLength).IsValid();
    FileSource theFile;
    if (theFile.Open(mPath.c_str()) != 0 || !theFile.IsOpen()) return false;
    return MacBinary(theFile.GetData(), int32_t(std::min<uint64_t>(theFile.GetSize(), INT32_MAX))).IsValid();
}

void GraphicDrawer::OpenSource() {
    if (mOpened || IsWebAddress()) return;
    mOpened = true;
    if (mError->HasErrors()) return;
    if (mGotPath && !mGotData) {
        if (mFile.Open(mPath.c_str()) != 0 || !mFile.IsOpen()) {
            mError->AddError("Unable to open file.");
            if (mFile.GetWinError()) mError->mWinError = mFile.GetWinError();
            return;
        }
        mWhole.SetData(mFile.GetData(), mFile.GetSize());
    } else {
        mWhole.SetData(mData, mData && mLength > 0 ? uint64_t(mLength) : 0);
    }
    const uint8_t* theBytes = mWhole.GetData();
    const auto theLength = int32_t(std::min<uint64_t>(mWhole.GetSize(), INT32_MAX));
    const MacBinary theMacBinary(theBytes, theLength);
    if (theMacBinary.IsValid())
        mPicture.SetData(theBytes + MacBinary::kHeaderSize, theMacBinary.DataForkLength());
    else
        mPicture.SetData(theBytes, uint64_t(theLength));
    if (mPicture.GetSize() < 4 || !mPicture.GetData()) {
        mError->AddError("Insufficient data supplied.");
        return;
    }
    mGotData = true;
    mData = mPicture.GetData();
    mLength = int32_t(mPicture.GetSize());
}

void GraphicDrawer::CloseSource() {
    if (!mOpened) return;
    if (mGotPath && !IsWebAddress()) {
        mGotData = false;
        mData = nullptr;
        mLength = 0;
    } else if (!mGotPath) {
        mData = mWhole.GetData();
        mLength = int32_t(mWhole.GetSize());
    }
    mWhole.SetData(nullptr, 0);
    mPicture.SetData(nullptr, 0);
    mFile.Close();
    mOpened = false;
}

void GraphicDrawer::ReportTooBig() {
    mError->AddError(
        "Image is bigger than the maximum we allow. This maximum can only be changed by a System Administrator.");
    mStop = true;
}

void GraphicDrawer::ReportTooSmall() {
    mError->AddError("Transformed image is too small. Either the width or the height is zero.");
    mStop = true;
}

void GraphicDrawer::DrawWithDecoder(Bitmap& ioCanvas, std::unique_ptr<ImageDecoder> inDecoder) {
    MV_ASSERT(mError && mParams && mResultRect);
    MV_ASSERT(mGotPath || mGotData);
    const int64_t theMaxPixels = MaxPixels();
    const bool theHadPixels = bool(ioCanvas.GetHDC());
    mCanvasHadPixels = theHadPixels;
    const int32_t theWidth = ioCanvas.mWidth, theHeight = ioCanvas.mHeight, theDepth = ioCanvas.mDepth;
    Draw(ioCanvas, std::move(inDecoder), theMaxPixels);
    CloseSource();
    if (!theHadPixels && mError->HasErrors() && ioCanvas.GetHDC()) {
        // Nothing was drawn on a canvas that had no pixels: it stays as it was.
        ioCanvas.Free();
        ioCanvas.mWidth = theWidth, ioCanvas.mHeight = theHeight, ioCanvas.mDepth = theDepth;
    }
}

void GraphicDrawer::Draw(Bitmap& ioCanvas, std::unique_ptr<ImageDecoder> inDecoder, int64_t inMaxPixels) {
    SetLastError(0);
    if (int32_t theError = ioCanvas.Focus()) {
        mError->mWinError = theError;
        return;
    }
    std::unique_ptr<ImageDecoder> theDecoder = std::move(inDecoder);
    if (!theDecoder) {
        if (IsMacBinarySource()) {
            OpenSource();  // the decoders read the data fork, as the modules do
            if (!mError->HasErrors())
                theDecoder = CreateDecoderFromData(reinterpret_cast<const char*>(mData), mLength, 1, nullptr, mParams);
        } else if (mGotPath)
            theDecoder = CreateDecoderFromFile(mPath.c_str(), 1, nullptr, mParams);
        else if (mGotData)
            theDecoder = CreateDecoderFromData(reinterpret_cast<const char*>(mData), mLength, 1, nullptr, mParams);
        if (theDecoder && !InModuleList(int32_t(theDecoder->GetType()))) theDecoder.reset();
    }
    if (!theDecoder) {
        DrawWithImporters(ioCanvas, inMaxPixels, Hint::kNone);
        return;
    }
    theDecoder->SetErrors(mError);
    if (theDecoder->mKnown & ImageDecoder::kSizeKnown) {
        int32_t theWidth = int32_t(RectWidth(theDecoder->mRect)), theHeight = int32_t(RectHeight(theDecoder->mRect));
        if ((theDecoder->mRotation == 90 || theDecoder->mRotation == 270) && mParams->mAutoRotate)
            std::swap(theWidth, theHeight);
        mParams->ResolveSize(theWidth, theHeight);
    }
    mError->Reset(KeepStrings::No);
    if (theDecoder->CanDraw()) {
        mError->Reset(KeepStrings::Yes);
        if (!DrawWithCodec(*theDecoder, ioCanvas, inMaxPixels) && !mStop)
            DrawWithImporters(ioCanvas, inMaxPixels, HintOf(*theDecoder));
    } else {
        DrawWithImporters(ioCanvas, inMaxPixels, HintOf(*theDecoder));
    }
}

void GraphicDrawer::DrawWithImporters(Bitmap& ioCanvas, int64_t inMaxPixels, ImporterHint inHint) {
    if (inHint == Hint::kTIFF && !On(Setting::GenImportTiff)) return;
    for (int32_t i = 0; i < mParams->mModuleCount; ++i) {
        mError->Reset(KeepStrings::Yes);
        const ImportModule* theModule = FindImportModule(mParams->mModuleIDs[size_t(i)]);
        if (!theModule || !theModule->mayTry(inHint)) continue;
        if (theModule->step == SourceStep::kOpen)
            OpenSource();
        else
            CloseSource();
        if (theModule->route && (this->*theModule->route)(ioCanvas, inMaxPixels)) return;
        if (mStop) break;
    }
    mError->AddError("Not a valid image");
}

int GraphicDrawer::DrawGhostscript(Bitmap& ioCanvas, int64_t inMaxPixels) {
    GSImporter theImporter;
    const int theDrawn = DrawImported(theImporter, ioCanvas, inMaxPixels);
    if (theImporter.IsRecognized()) mStop = true;
    return theDrawn;
}

int GraphicDrawer::DrawEPSPreview(Bitmap& ioCanvas, int64_t inMaxPixels) {
    EPSFPreviewImporter theImporter;
    const int theDrawn = DrawImported(theImporter, ioCanvas, inMaxPixels);
    if (theImporter.IsRecognized()) mStop = true;
    return theDrawn;
}

void GraphicDrawer::TakeImporterErrors(Importer& inImporter) {
    if (const int32_t theCode = inImporter.GetQTError()) mError->mQTError = theCode;
    if (const int32_t theCode = inImporter.GetWinError()) mError->mWinError = theCode;
    if (const char* theText = inImporter.GetErrorText()) mError->AddError(theText);
}

int GraphicDrawer::DrawImported(Importer& ioImporter, Bitmap& ioCanvas, int64_t inMaxPixels) {
    ioImporter.SetResolution(mParams->mRes);
    if (mGotData)
        ioImporter.OpenData(mData, mLength);
    else
        ioImporter.OpenFile(mPath.c_str());
    TakeImporterErrors(ioImporter);
    if (mError->HasErrors()) return 0;

    ioImporter.SetPath(std::make_shared<const std::string>(mPath));
    const size_t theSlash = mPath.find_last_of('/');
    ioImporter.SetType(mPath.c_str() + (theSlash == std::string::npos ? 0 : theSlash + 1));
    ioImporter.SetType(mParams->mType.c_str());
    ioImporter.SetPage(mParams->mImage);
    ioImporter.SetTime(mParams->mTime);
    ioImporter.SetTimeout(int32_t(std::min(double(mParams->mTimeout) * 1000.0, double(INT32_MAX))));
    ioImporter.SetAntialias(mParams->mAntialias);
    ioImporter.SetColorSpace(int32_t(mParams->mColorSpace));
    ioImporter.SetGraphicsMode(uint16_t(mParams->mMode), mParams->mModeColor.red, mParams->mModeColor.green,
                               mParams->mModeColor.blue);
    ioImporter.SetDither(mParams->mDither);
    ioImporter.SetMaxPixels(inMaxPixels);
    const IntRect theBounds = ioImporter.GetBounds();
    const IntRect theNatural = ioImporter.GetNaturalRect();
    if (RectWidth(theBounds) != 0 && RectHeight(theBounds) != 0) {
        mParams->ResolveSize(int32_t(RectWidth(theBounds)), int32_t(RectHeight(theBounds)));
        TakeImporterErrors(ioImporter);
    } else if (!mError->HasErrors()) {
        TakeImporterErrors(ioImporter);
        if (!mError->HasErrors()) mError->AddError("Image width or height is zero");
    }
    if (mError->HasErrors()) return 0;

    const IntRect theSource = mParams->GetSourceRect(theBounds);
    const int64_t thePixels = std::max(int64_t(theBounds.right) * theBounds.bottom,
                                       int64_t(RectWidth(theNatural)) * RectHeight(theNatural));
    if (thePixels > inMaxPixels) {
        ReportTooBig();
        return 0;
    }
    TransformMatrix(ioCanvas, theBounds.right, theBounds.bottom, inMaxPixels, TargetDepth(ioImporter, ioCanvas));
    if (mError->HasErrors()) return 0;
    IntRect theDest;
    mParams->GetAlignedRect(theBounds, ioCanvas.GetBounds(), theDest);
    ioImporter.SetSourceRect(theSource);

    if (ioImporter.CanTransform() && !WarpsImported(ioImporter, theSource, theDest, theNatural)) {
        // Straight onto the canvas through the placement: a 1-bit picture stays sharp on a 1-bit canvas.
        ioImporter.SetMatrix(mParams->BuildTransform(theDest, theNatural, Params::Inclusive::kNo));
        ioImporter.Draw(&ioCanvas, mParams);
        TakeImporterErrors(ioImporter);
        if (mError->HasErrors()) return 0;
        *mResultRect = theDest;
        return 1;
    }
    Bitmap thePicture;
    ioImporter.Draw(&thePicture, mParams);
    TakeImporterErrors(ioImporter);
    if (mError->HasErrors() || !thePicture.GetHDC()) return 0;
    *mResultRect = theDest;  // only a picture that was drawn has a place
    return Transform(ioCanvas, thePicture, theSource, theDest, theNatural) ? 1 : 0;
}

int32_t GraphicDrawer::TargetDepth(Importer& inImporter, const Bitmap& inCanvas) const {
    if (inImporter.GetDepth() != 1 || !inImporter.CanTransform() || !On(Setting::ReduceDepth)) return -1;
    const int64_t theLargest = ReadSetting(Setting::ReduceDepthSize);
    // A canvas that is only partly sized (a thumbnail's width) keeps its depth unless it is large.
    const bool theNew = inCanvas.mWidth == 0 && inCanvas.mHeight == 0;
    return theNew || theLargest < inCanvas.mWidth || theLargest < inCanvas.mHeight ? 1 : -1;
}

bool GraphicDrawer::WarpsImported(Importer& inImporter, const IntRect& inSourceRect, const IntRect& inDestRect,
                                  const IntRect& inNaturalRect) const {
    if (!mParams->mIPL || !UseIPLTransform(inSourceRect) || inImporter.GetDepth() < 24) return false;
    return mParams->BuildTransform(inDestRect, inNaturalRect, Params::Inclusive::kNo).TransformRect(inNaturalRect) !=
           inNaturalRect;
}

int GraphicDrawer::DrawWithCodec(ImageDecoder& inDecoder, Bitmap& ioCanvas, int64_t inMaxPixels) {
    inDecoder.SetTargetSize({ioCanvas.mWidth, ioCanvas.mHeight});
    DrawCodec theCodec(&inDecoder, mError, mParams);
    const IntRect thePicture = theCodec.GetPictureRect();
    TransformMatrix(ioCanvas, int32_t(RectWidth(thePicture)), int32_t(RectHeight(thePicture)), inMaxPixels, -1);
    if (mError->HasErrors()) return 0;

    IntRect theReduced = theCodec.GetReducedRect();
    IntRect theSource = theReduced;
    IntRect theDest;
    mParams->GetAlignedRect(thePicture, ioCanvas.GetBounds(), theDest);
    if (mParams->mHasSourceRect) {
        theSource = mParams->GetSourceRect(thePicture);
        if (theCodec.IsCropped()) {
            const FloatPoint theFrom[3] = {{float(thePicture.left), float(thePicture.top)},
                                           {float(thePicture.right), float(thePicture.top)},
                                           {float(thePicture.right), float(thePicture.bottom)}};
            const FloatPoint theTo[3] = {{float(theReduced.left), float(theReduced.top)},
                                         {float(theReduced.right), float(theReduced.top)},
                                         {float(theReduced.right), float(theReduced.bottom)}};
            AffineMatrix theMap;
            theMap.MapTriangle(theFrom, theTo);
            theSource = theMap.TransformRect(theSource);
        }
    }
    const bool theIPL = ioCanvas.mDepth == 32 && mParams->mIPL && UseIPLTransform(theSource);
    const AffineMatrix theTransform =
        mParams->BuildTransform(theDest, thePicture, theIPL ? Params::Inclusive::kYes : Params::Inclusive::kNo);
    const IntRect theTarget = theTransform.TransformRect(thePicture);
    if (theCodec.SetTargetSize(int32_t(RectWidth(theTarget)), int32_t(RectHeight(theTarget))))
        theReduced = theCodec.GetReducedRect();

    if (!theCodec.DecodeToBitmap() || !theCodec.GetBitmap()) {
        // A decoder that renders by itself (an engine such as Ghostscript) failed at the rendering: its
        // import module would only run the same engine again, so the errors stand as they are.
        if (inDecoder.mFlags & ImageDecoder::kDrawsIntoBitmap) mStop = true;
        return 0;
    }
    if (const int32_t theFactor = theCodec.GetTotalReduction(); theFactor > 1) theSource = DivideRect(theSource, theFactor);
    if (theCodec.GetReducedPixelCount() > inMaxPixels) {
        mError->Reset(KeepStrings::No);
        char theText[96];
        std::snprintf(theText, sizeof theText, "Image to large, maximum number pixels allowed = %lld",
                      static_cast<long long>(inMaxPixels));
        mError->AddError(theText);
        return 0;
    }
    *mResultRect = theDest;
    return Transform(ioCanvas, *theCodec.GetBitmap(), theSource, theDest, theReduced) ? 1 : 0;
}

int32_t GraphicDrawer::TransformMatrix(Bitmap& ioCanvas, int32_t inWidth, int32_t inHeight, int64_t inMaxPixels,
                                       int32_t inDepth) {
    if (ioCanvas.GetHDC()) return 0;
    if (inWidth <= 0 || inHeight <= 0) {
        ReportTooSmall();
        return 0;
    }
    AffineMatrix theMatrix = mParams->BuildTransformForSize(inWidth, inHeight);
    IntRect thePicture{0, 0, inWidth, inHeight};
    if (UseIPLTransform(thePicture)) thePicture.right -= 1, thePicture.bottom -= 1;
    const IntRect theMapped = theMatrix.TransformRect(thePicture);
    if (theMapped.left != 0 || theMapped.top != 0) {
        mParams->mPostTransform.SetIdentity();
        mParams->mPostTransform.Translate(-float(theMapped.left), -float(theMapped.top));
        theMatrix = mParams->BuildTransformForSize(inWidth, inHeight);
    }
    const IntSize theSize = ioCanvas.ComputeSize(inWidth, inHeight, &theMatrix);
    if (int64_t(theSize.width) * theSize.height > inMaxPixels) {
        ReportTooBig();
        return 0;
    }
    const int32_t theError = ioCanvas.SetSize(inWidth, inHeight, inDepth, &theMatrix);
    if (theError) mError->mWinError = theError;
    return theError;
}

AffineMatrix GraphicDrawer::PlacementTransform(const IntRect& inDestRect, const IntRect& inPictureRect,
                                               bool inInclusive) const {
    AffineMatrix theMatrix =
        mParams->BuildTransform(inDestRect, inPictureRect, inInclusive ? Params::Inclusive::kYes : Params::Inclusive::kNo);
    // About the origin, a turn would carry the picture off a canvas whose destination lies right of and
    // below it. An empty canvas was sized to the turned picture at its origin; on a canvas with pixels
    // the turned picture starts at the destination's top-left corner instead, as a pin would place it.
    if (!mCanvasHadPixels || !mParams->mRotatedAboutOrigin || mParams->mHasPin) return theMatrix;
    IntRect thePicture = inPictureRect;
    if (inInclusive) thePicture.right -= 1, thePicture.bottom -= 1;
    const IntRect theMapped = theMatrix.TransformRect(thePicture);
    theMatrix.Translate(float(int64_t(inDestRect.left) - theMapped.left), float(int64_t(inDestRect.top) - theMapped.top));
    return theMatrix;
}

bool GraphicDrawer::Transform(Bitmap& ioDest, Bitmap& inSource, const IntRect& inSourceRect, const IntRect& inDestRect,
                              const IntRect& inPictureRect) {
    DrawingSettings& theSettings = ioDest.Settings();
    const DrawingSettings theSaved = theSettings;
    theSettings.dither = uint32_t(mParams->mDither);
    theSettings.mode = uint16_t(mParams->mMode);
    theSettings.opRed = mParams->mModeColor.red;
    theSettings.opGreen = mParams->mModeColor.green;
    theSettings.opBlue = mParams->mModeColor.blue;
    bool theDone = true;
    if (ioDest.mDepth == 32 && mParams->mIPL && UseIPLTransform(inSourceRect)) {
        IPLWarp theWarp;
        theWarp.SetInterpolation(int32_t(mParams->mInterpolation));
        theWarp.SetEdgeSmoothing(mParams->mEdgeSmoothing != 0);
        theWarp.SetSource(&inSource);
        theWarp.SetDestination(&ioDest);
        theWarp.SetMatrix(PlacementTransform(inDestRect, inPictureRect, true));
        theWarp.SetSourceRect(inSourceRect);
        if (theWarp.Execute() != 0) {
            mError->AddError((std::string("IPL Error - ") + theWarp.GetErrorText()).c_str());
            theDone = false;
        }
    } else {
        const gdi::XFORM theForm = PlacementTransform(inDestRect, inPictureRect, false).ToXForm();
        if (int32_t theError = ioDest.CopyFromDCTransformed(inSource.GetHDC(), inSourceRect, &theForm)) {
            mError->mWinError = theError;
            theDone = false;
        }
    }
    theSettings = theSaved;
    return theDone;
}
