#include "Operations/GraphicDrawer.h"

#include "Graphics/Bitmap.h"
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/DrawCodec.h"
#include "ImportExport/IPLWarp.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/ImportTarget.h"
#include "ImportExport/Importer.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/registry/DecoderModules.h"
#include "Operations/TextImporter.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Errors/QuickTimeErrors.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <utility>

namespace gdi = platform::gdi;

namespace {

using Hint = ImporterHint;
using KeepStrings = ErrorList::KeepStrings;

bool On(Setting inSetting) { return ReadSetting(inSetting) != 0; }

// The module's importer; the text module's is the drawer's own (it draws through the text operation).
std::unique_ptr<Importer> MakeModuleImporter(const DecoderModule& inModule) {
    if (inModule.type == DecoderType::kTXT) return std::make_unique<TextImporter>();
    return inModule.importer ? inModule.importer() : nullptr;
}

// The format the decoder found, whichever module read it: a JPEG that ImageMagick measured still lets
// the JPEG kit read it.
Hint HintOf(const ImageDecoder& inDecoder) { return Hint(inDecoder.mFormat); }

int32_t CeilDiv(int32_t inValue, int32_t inFactor) {
    const int64_t theValue = inValue;
    return int32_t(theValue >= 0 ? (theValue + inFactor - 1) / inFactor : -((-theValue) / inFactor));
}

// Decoders and modules take at most 2 GB.
int32_t ClampedLength(std::span<const uint8_t> inBytes) { return int32_t(std::min<size_t>(inBytes.size(), INT32_MAX)); }

const char* Chars(std::span<const uint8_t> inBytes) { return reinterpret_cast<const char*>(inBytes.data()); }

IntRect DivideRect(const IntRect& inRect, int32_t inFactor) {
    return {CeilDiv(inRect.left, inFactor), CeilDiv(inRect.top, inFactor), CeilDiv(inRect.right, inFactor),
            CeilDiv(inRect.bottom, inFactor)};
}

}  // namespace

GraphicDrawer::GraphicDrawer(PictureSource& inSource, ErrorList& inErrors, Params& inParams, IntRect& outResultRect)
    : mSource(inSource), mError(&inErrors), mParams(&inParams), mResultRect(&outResultRect) {}

GraphicDrawer::~GraphicDrawer() = default;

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

bool GraphicDrawer::HasBytes() const { return !mSource.IsPath() || mPictureShown; }

std::span<const uint8_t> GraphicDrawer::Bytes() const {
    return mPictureShown ? mSource.Picture() : mSource.Whole();
}

void GraphicDrawer::ShowPicture() {
    if (mShowingPicture || mSource.IsWebAddress()) return;
    mShowingPicture = true;
    if (mError->HasErrors()) return;
    if (!mSource.Read()) {
        mError->AddError("Unable to open file.");
        if (const int32_t theError = mSource.ReadWinError()) mError->mWinError = theError;
        return;
    }
    if (mSource.Picture().size() < 4) {
        mError->AddError("Insufficient data supplied.");
        return;
    }
    mPictureShown = true;
}

void GraphicDrawer::ShowWholeSource() {
    mShowingPicture = false;
    mPictureShown = false;
}

void GraphicDrawer::ReportTooBig() {
    mError->AddError(TooBigText().c_str());
    mStop = true;
}

void GraphicDrawer::ReportTimedOut() {
    if (mError->mWinError == 0 && mError->mQTError == 0) mError->mWinError = ERROR_TIMEOUT;
    mStop = true;
}

void GraphicDrawer::ReportTooSmall() {
    mError->AddError("Transformed image is too small. Either the width or the height is zero.");
    mStop = true;
}

void GraphicDrawer::DrawWithDecoder(Bitmap& ioCanvas, std::unique_ptr<ImageDecoder> inDecoder) {
    // The call's time runs from here, through every decoder and module it tries; a drawer inside the call
    // (an embedded picture) keeps the call's deadline.
    const bool theOwnDeadline = !mParams->mDeadline.IsSet();
    if (theOwnDeadline) mParams->mDeadline = Deadline::After(mParams->mTimeout);
    const int64_t theMaxPixels = MaxPixels();
    const bool theHadPixels = bool(ioCanvas.GetHDC());
    mCanvasHadPixels = theHadPixels;
    const int32_t theWidth = ioCanvas.mWidth, theHeight = ioCanvas.mHeight, theDepth = ioCanvas.mDepth;
    Draw(ioCanvas, std::move(inDecoder), theMaxPixels);
    ShowWholeSource();
    if (!theHadPixels && mError->HasErrors() && ioCanvas.GetHDC()) {
        // Nothing was drawn on a canvas that had no pixels: it stays as it was.
        ioCanvas.Free();
        ioCanvas.mWidth = theWidth, ioCanvas.mHeight = theHeight, ioCanvas.mDepth = theDepth;
    }
    if (theOwnDeadline) mParams->mDeadline = {};
}

void GraphicDrawer::Draw(Bitmap& ioCanvas, std::unique_ptr<ImageDecoder> inDecoder, int64_t inMaxPixels) {
    SetLastError(0);
    if (int32_t theError = ioCanvas.Focus()) {
        mError->mWinError = theError;
        return;
    }
    std::unique_ptr<ImageDecoder> theDecoder = inDecoder ? std::move(inDecoder) : ChooseDecoder();
    if (!theDecoder) {
        if (!mStop) DrawWithImporters(ioCanvas, inMaxPixels, Hint::kNone);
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

std::unique_ptr<ImageDecoder> GraphicDrawer::ChooseDecoder() {
    std::unique_ptr<ImageDecoder> theDecoder;
    if (mSource.IsMacBinary()) {
        ShowPicture();  // the decoders read the data fork, as the modules do
        if (mError->HasErrors()) return nullptr;
        theDecoder = CreateDecoderFromData(Chars(Bytes()), ClampedLength(Bytes()), 1, mError, mParams);
    } else if (mSource.IsPath()) {
        if (!mSource.Read()) return nullptr;
        theDecoder = CreateDecoderFromFileBytes(mSource.Path().c_str(), Chars(mSource.Whole()),
                                                ClampedLength(mSource.Whole()), 1, mError, mParams);
    } else {
        theDecoder = CreateDecoderFromData(Chars(Bytes()), ClampedLength(Bytes()), 1, mError, mParams);
    }
    // While the factory chooses, only a decoder that refuses the source speaks.
    if (!theDecoder && mError->HasErrors()) mStop = true;
    if (theDecoder && !InModuleList(int32_t(theDecoder->GetType()))) theDecoder.reset();
    return theDecoder;
}

void GraphicDrawer::DrawWithImporters(Bitmap& ioCanvas, int64_t inMaxPixels, ImporterHint inHint) {
    if (inHint == Hint::kTIFF && !On(Setting::GenImportTiff)) return;
    // An engine that starts on first need is waited for within the call's deadline (the default time-out
    // for a call without one).
    const Deadline theStartDeadline =
        mParams->mDeadline.IsSet() ? mParams->mDeadline : Deadline::After(Params::kDefaultTimeout);
    for (int32_t i = 0; i < mParams->mModuleCount; ++i) {
        // No module starts past the call's deadline: the call ends with what the last one said.
        if (mParams->mDeadline.Passed()) {
            ReportTimedOut();
            return;
        }
        mError->Reset(KeepStrings::Yes);
        const DecoderModule* theModule = FindDecoderModule(mParams->mModuleIDs[size_t(i)]);
        if (!theModule || !MayImport(*theModule, inHint, theStartDeadline.When())) continue;
        if (theModule->importSource == ImportSource::kPicture)
            ShowPicture();
        else
            ShowWholeSource();
        // A module that is not built only prepares the source.
        if (std::unique_ptr<Importer> theImporter = MakeModuleImporter(*theModule);
            theImporter && DrawImported(*theImporter, ioCanvas, inMaxPixels))
            return;
        if (mStop) break;
    }
    mError->AddError("Not a valid image");
    if (!mRefusal.empty() && std::string(mError->GetText()).find(mRefusal) == std::string::npos)
        mError->AddError(mRefusal.c_str());
}

// What a module that places its own picture sees of the draw.
class GraphicDrawer::Target final : public ImportTarget {
public:
    Target(GraphicDrawer& inDrawer, Bitmap& ioCanvas, int64_t inMaxPixels)
        : mDrawer(inDrawer), mCanvas(ioCanvas), mMaxPixels(inMaxPixels) {}

    Bitmap& Canvas() override { return mCanvas; }
    Params& DrawParams() override { return *mDrawer.mParams; }
    ErrorList& Errors() override { return *mDrawer.mError; }
    int64_t PixelLimit() const override { return mMaxPixels; }
    void SizeCanvas(int32_t inWidth, int32_t inHeight, int32_t inDepth) override {
        mDrawer.TransformMatrix(mCanvas, inWidth, inHeight, mMaxPixels, inDepth);
    }
    bool Place(Bitmap& inPicture, const IntRect& inSourceRect, const IntRect& inDestRect,
               const IntRect& inPictureRect) override {
        return mDrawer.Transform(mCanvas, inPicture, inSourceRect, inDestRect, inPictureRect);
    }
    bool PlacesUnchanged(const IntRect& inSourceRect, const IntRect& inDestRect, const IntRect& inPictureRect) override {
        return mDrawer.PlacesUnchanged(mCanvas, inSourceRect, inDestRect, inPictureRect);
    }
    void SetPlacedRect(const IntRect& inRect) override { *mDrawer.mResultRect = inRect; }
    void ReportTooBig() override { mDrawer.ReportTooBig(); }
    const std::string& SourcePath() const override { return mDrawer.mSource.Path(); }
    // A drawer of its own, with the bytes as its data.
    void DrawEmbedded(Bitmap& ioTarget, std::span<const uint8_t> inData, const Params& inParams,
                      ErrorList& ioErrors) override {
        Params theParams(inParams);
        IntRect theResult;
        PictureSource theSource = PictureSource::FromBytes(inData.data(), ClampedLength(inData));
        GraphicDrawer theDrawer(theSource, ioErrors, theParams, theResult);
        theDrawer.DrawWithDecoder(ioTarget, nullptr);
    }

private:
    GraphicDrawer& mDrawer;
    Bitmap& mCanvas;
    int64_t mMaxPixels;
};

void GraphicDrawer::TakeImporterErrors(Importer& inImporter) {
    if (const int32_t theCode = inImporter.GetQTError()) mError->mQTError = theCode;
    if (const int32_t theCode = inImporter.GetWinError()) mError->mWinError = theCode;
    if (const char* theText = inImporter.GetErrorText()) mError->AddError(theText);
}

int GraphicDrawer::DrawImported(Importer& ioImporter, Bitmap& ioCanvas, int64_t inMaxPixels) {
    const std::string& thePath = mSource.Path();
    if (HasBytes())
        ioImporter.OpenData(Bytes().data(), ClampedLength(Bytes()));
    else if (!mShowingPicture && mSource.Read())  // the file as a whole, as it was read for the decoders
        ioImporter.OpenFileBytes(mSource.Whole().data(), ClampedLength(mSource.Whole()), thePath.c_str());
    else
        ioImporter.OpenFile(thePath.c_str());  // a web address, or a file whose picture could not be shown
    int theDrawn = 0;
    Target theTarget(*this, ioCanvas, inMaxPixels);
    switch (ioImporter.DrawOnto(theTarget)) {
        case Importer::Placement::kDrawn: theDrawn = 1; break;
        case Importer::Placement::kNotDrawn: break;
        case Importer::Placement::kByDrawer: theDrawn = PlaceImported(ioImporter, ioCanvas, inMaxPixels); break;
    }
    if (const char* theRefusal = theDrawn ? nullptr : ioImporter.GetRefusalText(); theRefusal && mRefusal.empty())
        mRefusal = theRefusal;
    // A module past the call's time-out ends the call with that error: no other module starts.
    if (ioImporter.IsRecognized() || ioImporter.GetQTError() == kQTTimedOutError) mStop = true;
    if (!theDrawn && mParams->mDeadline.Passed()) ReportTimedOut();
    return theDrawn;
}

int GraphicDrawer::PlaceImported(Importer& ioImporter, Bitmap& ioCanvas, int64_t inMaxPixels) {
    TakeImporterErrors(ioImporter);
    if (mError->HasErrors()) return 0;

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
    // The source rectangle in the drawn picture's pixels, which the bounds need not match.
    return Transform(ioCanvas, thePicture, ioImporter.GetSourceRect(), theDest, theNatural) ? 1 : 0;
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
        // import module would only run the same engine again, so the errors stand as they are. A page
        // the interpreter took and could not render (an error in the job, its time-out or memory cap) is
        // not run a second time by Ghostscript either: only a document the interpreter refuses goes there.
        // A decoder that refused the call's own parameters (a profile they name) speaks for every module.
        if ((inDecoder.mFlags & (ImageDecoder::kDrawsIntoBitmap | ImageDecoder::kRefusedParams)) ||
            inDecoder.GetType() == DecoderType::kAPS)
            mStop = true;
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

bool GraphicDrawer::PlacesUnchanged(const Bitmap& inCanvas, const IntRect& inSourceRect, const IntRect& inDestRect,
                                    const IntRect& inPictureRect) const {
    // Transform's IPL road (the condition it tests) through the identity: the warp resizes the picture to its
    // own size at the canvas's corner, which copies every byte of a pixel unless the filter is cubic.
    if (mCanvasHadPixels || inCanvas.mDepth != 32 || !mParams->mIPL || !UseIPLTransform(inSourceRect) ||
        mParams->mInterpolation == Interpolation::kCubic || inSourceRect != inPictureRect)
        return false;
    const AffineMatrix theMatrix = PlacementTransform(inDestRect, inPictureRect, true);
    return theMatrix.a == 1 && theMatrix.b == 0 && theMatrix.c == 0 && theMatrix.d == 1 && theMatrix.tx == 0 &&
           theMatrix.ty == 0;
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
