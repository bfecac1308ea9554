/*
 * Finds the preview inside an EPS file and passes it to the import target, which draws it as an
 * embedded picture. The measuring and drawing calls share one lazily parsed stream, so a source
 * must be opened before the first of them. Draw takes its rectangle from the same bounds that
 * GetBounds reports, and failures end up as text in the inherited error list.
 */
#include "ImportExport/eps/EPSFPreviewImporter.h"

#include "Graphics/Bitmap.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/ImportTarget.h"
#include "ImportExport/eps/EPSFStream.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Params/Params.h"

#include <vector>

EPSFPreviewImporter::EPSFPreviewImporter() = default;

// Defined here, where EPSFStream is a complete type, because the unique_ptr member needs that to
// delete it.
EPSFPreviewImporter::~EPSFPreviewImporter() = default;

// Parses once and keeps the result for the life of the importer. Without a source the stream is
// built over an empty span, and IsEPSF then answers false, so callers get a reference in every
// case.
EPSFStream& EPSFPreviewImporter::Stream() {
    if (!mStream) {
        mStream = std::make_unique<EPSFStream>(GetBytes());
        FileSource* theFork = mHolder.OpenResourceFork();
        if (theFork && theFork->GetData() && theFork->GetSize() > 0)
            mStream->SetResourceFork({theFork->GetData(), size_t(theFork->GetSize())});
    }
    return *mStream;
}

IntRect EPSFPreviewImporter::GetBounds() {
    EPSFStream& theStream = Stream();
    const char* theError = nullptr;
    if (!theStream.IsEPSF()) {
        theError = "Not a valid image.";
    } else {
        // Set before the preview is looked for, so an EPS file without one still counts as
        // recognized.
        recognized = 1;
        if (theStream.Sections().HasPreview()) return theStream.GetBoundingBox();
        theError = "EPSF does not contain preview.";
    }
    // Draw reaches this method twice, directly and through GetNaturalRect, so the list is reset
    // before the message goes in.
    mErrors.Reset(ErrorList::KeepStrings::Yes);
    mErrors.AddError(theError);
    return {};
}

IntRect EPSFPreviewImporter::GetNaturalRect() {
    const IntRect theBounds = GetBounds();
    return {0, 0, int32_t(RectWidth(theBounds)), int32_t(RectHeight(theBounds))};
}

void EPSFPreviewImporter::Draw(Bitmap* inTarget, Params* inParams) {
    EPSFStream& theStream = Stream();
    if (!theStream.IsEPSF()) return mErrors.AddError("Not a valid image.");
    recognized = 1;
    const IntRect theRect = GetNaturalRect();
    // An EPS file without a preview also leaves here: GetBounds has answered the empty rectangle
    // and put its message in the list.
    if (IsRectEmpty(GetBounds()) || IsRectEmpty(theRect) || !inTarget) return;
    const Params theDefaults;
    const Params& theParams = inParams ? *inParams : theDefaults;
    const EPSSections& theSections = theStream.Sections();
    if (!theSections.metafile.empty())
        DrawPreviewData(*inTarget, theSections.metafile, theRect, ".wmf", theParams);
    else if (!theSections.tiff.empty())
        DrawPreviewData(*inTarget, theSections.tiff, theRect, ".tif", theParams);
    else if (!theSections.resourceFork.empty())
        DrawPICT(*inTarget, theSections.resourceFork, theRect, theParams);
    else
        mErrors.AddError("EPSF does not contain preview.");
}

void EPSFPreviewImporter::DrawPICT(Bitmap& ioTarget, std::span<const uint8_t> inFork, const IntRect& inRect,
                                   const Params& inParams) {
    // The copy lives until the draw call inside the switch has returned, which is as long as the
    // span made from it is used.
    std::vector<uint8_t> thePicture;
    switch (TakePICTPreview(inFork, thePicture)) {
        case PICTPreview::kInvalidFork: return mErrors.AddError("EPSF resource invalid.");
        case PICTPreview::kMissing: return mErrors.AddError("EPSF resource does not contain preview.");
        case PICTPreview::kNoMemory: return mErrors.AddError("Insufficient memory to draw preview.");
        case PICTPreview::kFound: return DrawPreviewData(ioTarget, thePicture, inRect, ".pct", inParams);
    }
}

void EPSFPreviewImporter::DrawPreviewData(Bitmap& ioTarget, std::span<const uint8_t> inData, const IntRect& inRect,
                                          const char* inType, const Params& inParams) {
    if (!mTarget) return mErrors.AddError("Unable to draw the embedded picture.");
    // The preview's drawer takes the placement alone: the caller's size, position, turn and source keys
    // place the picture this importer draws, and were they handed on they would be applied twice.
    Params theParams(inParams);
    const Params theDefaults;
    theParams.mPosition = theDefaults.mPosition;
    theParams.mSize = theDefaults.mSize;
    theParams.mInset = theDefaults.mInset;
    theParams.mMove = theDefaults.mMove;
    theParams.mTransform = theDefaults.mTransform;
    theParams.mPostTransform = theDefaults.mPostTransform;
    theParams.mHasPin = 0, theParams.mRotatedAboutOrigin = 0;
    theParams.mHasLimitWidth = 0, theParams.mHasLimitHeight = 0;
    theParams.mHasSourceRect = 0, theParams.mFit = 0;
    // The rectangle is now the only placement: a box of 200 by 100 points stretches the preview
    // over (0, 0, 200, 100), whatever its own pixel size.
    theParams.mRect = inRect;
    theParams.mSizeFlags = kRectGiven;
    theParams.mType = inType;
    mTarget->DrawEmbedded(ioTarget, inData, theParams, mErrors);
}
