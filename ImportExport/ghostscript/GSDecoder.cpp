/*
 * Measures a page first and paints it later, both through one renderer. The open calls only set up
 * mStream; Load parses its bytes, hands the renderer the resolution, deadline and pixel limit, and
 * fixes the rectangle. DrawInto has the page rendered to a BMP, reads that into the caller's
 * bitmap and, for CMYK, runs the simulation over it. Load has to come before DrawInto, because the
 * renderer holds no document until then.
 */
#include "ImportExport/ghostscript/GSDecoder.h"

#include "Graphics/Color/ColorSpace.h"
#include "ImportExport/ghostscript/ReadBMPResult.h"
#include "ImportExport/ghostscript/SimulateCMYK.h"
#include "ImportExport/ghostscript/GhostscriptCommand.h"
#include "ImportExport/ghostscript/GhostscriptPixelLimit.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"

GSDecoder::GSDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kNone), inInfoOnly) {
    mFlags |= kDrawsIntoBitmap;
}

GSDecoder::~GSDecoder() = default;

DecodeStatus GSDecoder::OpenFile(const char* inPath) {
    auto theFile = std::make_unique<FileSource>();
    theFile->Open(inPath);
    mStream = std::move(theFile);
    return DecodeStatus::Ok;
}

DecodeStatus GSDecoder::OpenData(const char* inData, int32_t inLength, const char*) {
    // Null data or a length of zero or less becomes an empty stream; cast directly, a length of -1
    // would turn into 18446744073709551615.
    mStream = std::make_unique<MemSource>(reinterpret_cast<const uint8_t*>(inData),
                                          inData && inLength > 0 ? uint64_t(inLength) : 0);
    return DecodeStatus::Ok;
}

DecodeStatus GSDecoder::Load(int32_t) {
    if (mFlags & kLoaded) return DecodeStatus::Ok;
    mFlags |= kLoaded;
    const Params theDefaults;
    const Params& theParams = mParams ? *mParams : theDefaults;
    const double theResolution = theParams.mRes;
    if (!mStream) return DecodeStatus::Failed;
    // Open clamps and measures the page set here, so the number must be in place first. No path
    // goes with the bytes, so RenderSource will work from a temporary input file.
    mRenderer.SetPage(theParams.mImage);
    if (!mRenderer.Open({mStream->GetData(), size_t(mStream->GetSize())}, {})) {
        if (mError) mError->Reset(ErrorList::KeepStrings::Yes);
        ReportError("Not a valid image.");
        return DecodeStatus::Failed;
    }
    // Smoothing comes from rendering at twice the resolution and halving the BMP in DrawInto, with
    // the renderer's own anti-aliasing off: 72 dpi is rendered at 144, four times the pixels. The
    // rectangle below keeps to the undoubled resolution, the size after halving.
    const bool theDoubled = theParams.mAntialias != 0;
    mRenderer.SetDeadline(theParams.CallDeadline());
    mRenderer.SetResolution(float(theResolution * (theDoubled ? 2 : 1)));
    mRenderer.SetAntialias(false);
    mRenderer.SetMaxPixels(GhostscriptPixelLimit(theDoubled));
    const int64_t theWidth = GhostscriptPixels(theResolution, uint32_t(mRenderer.GetWidth()));
    const int64_t theHeight = GhostscriptPixels(theResolution, uint32_t(mRenderer.GetHeight()));
    // Each side is tested before the product is formed, so the multiplication stays within 64 bits
    // and the casts to int32_t below lose nothing.
    if (theWidth > INT32_MAX || theHeight > INT32_MAX || theWidth * theHeight > GhostscriptPixelLimit(false)) {
        // Left to the import module, which refuses it before anything is made.
        ReportError(TooBigText().c_str());
        return DecodeStatus::Failed;
    }
    mRect = mCropRect = {0, 0, int32_t(theWidth), int32_t(theHeight)};
    mKnown |= kSizeKnown;
    mPageCount = 1;
    mColorModel = CS_DeviceRGB;
    const bool theServed = mRenderer.IsPDF() || (mRenderer.IsPostScript() && !mRenderer.IsEPS());
    return theServed ? DecodeStatus::Ok : DecodeStatus::Failed;
}

DecodeStatus GSDecoder::DrawInto(Bitmap* inTarget) {
    ErrorList& theErrors = mError ? *mError : mOwnErrors;
    // An error already in the list stops the drawing here; the check after ReadBMPResult could not
    // tell it from a new one.
    if (theErrors.HasErrors() || !inTarget) return DecodeStatus::Failed;
    const Params theDefaults;
    const Params& theParams = mParams ? *mParams : theDefaults;
    mRenderer.SetErrorList(&theErrors);
    std::string theOutput;
    if (!mRenderer.RenderSource(theOutput)) return mFailed = 1, DecodeStatus::Failed;
    ReadBMPResult(theErrors, theParams.mAntialias ? HalveBMP::Yes : HalveBMP::No, theOutput, *inTarget);
    if (theErrors.HasErrors()) return mFailed = 1, DecodeStatus::Failed;
    ColorSpaceCode theSpace = theParams.mColorSpace;
    if (theSpace == ColorSpaceCode::kUndefined)
        theSpace = mRenderer.IsPostScript() ? ColorSpaceCode::kCMYK : ColorSpaceCode::kRGB;
    if (theSpace == ColorSpaceCode::kCMYK) {
        // A profile the call names that cannot be used fails the drawing, naming it.
        if (const std::string theProblem = NamedTransformProblem(theParams.mICCRgb.c_str(), theParams.mICCCMYK.c_str());
            !theProblem.empty()) {
            theErrors.AddError(theProblem.c_str());
            return mFailed = 1, DecodeStatus::Failed;
        }
        SimulateCMYK(*inTarget, theParams);
    }
    return DecodeStatus::Ok;
}
