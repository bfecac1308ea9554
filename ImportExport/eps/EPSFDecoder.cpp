/*
 * Opening hands the bytes to the holder, and nothing is parsed until Stream is first asked for the
 * sections. Load then sets the picture's rectangles from the bounding box. The drawing step, which
 * needs those rectangles, picks one preview, builds a decoder for it and lets that decoder push
 * its rows on. The parsed stream borrows the holder's bytes, so each open call drops it before the
 * holder takes a new source.
 */
#include "ImportExport/eps/EPSFDecoder.h"

#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/eps/EPSFStream.h"
#include "ImportExport/metafile/WMFDecoder.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Params/Params.h"


EPSFDecoder::EPSFDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kEPS), inInfoOnly) {}

EPSFDecoder::~EPSFDecoder() = default;

DecodeStatus EPSFDecoder::OpenFile(const char* inPath) {
    mStream.reset();
    if (const int32_t theError = mHolder.OpenFile(inPath)) {
        // The list may be absent, so the system's code is kept only when there is one; mFailed
        // records the failure either way.
        if (mError) mError->mWinError = theError;
        mFailed = 1;
        return DecodeStatus::Failed;
    }
    return mFailed ? DecodeStatus::Failed : DecodeStatus::Ok;
}

DecodeStatus EPSFDecoder::OpenData(const char* inData, int32_t inLength, const char*) {
    mStream.reset();
    // Null data or a length of zero or less opens as zero bytes. Cast without this test, a length
    // of -1 would become 2^64 - 1.
    mHolder.OpenData(reinterpret_cast<const uint8_t*>(inData), inData && inLength > 0 ? uint64_t(inLength) : 0);
    return DecodeStatus::Ok;
}

DecodeStatus EPSFDecoder::OpenFileBytes(const char* inData, int32_t inLength, const char* inPath) {
    mStream.reset();
    mHolder.OpenFileBytes(reinterpret_cast<const uint8_t*>(inData), inData && inLength > 0 ? uint64_t(inLength) : 0,
                          inPath);
    return mFailed ? DecodeStatus::Failed : DecodeStatus::Ok;
}

// Null without a source. The first call parses and later calls return the same object, so the
// pointer holds only until the next open call.
EPSFStream* EPSFDecoder::Stream() {
    ByteSource* theSource = mHolder.GetStream();
    if (!theSource) return nullptr;
    if (!mStream) {
        mStream = std::make_unique<EPSFStream>(
            std::span<const uint8_t>(theSource->GetData(), theSource->GetData() ? size_t(theSource->GetSize()) : 0));
        // A fork that belongs to the file itself replaces one found inside a MacBinary wrapper; a
        // missing or empty one leaves the sections as they were split.
        FileSource* theFork = mHolder.OpenResourceFork();
        if (theFork && theFork->GetData() && theFork->GetSize() > 0)
            mStream->SetResourceFork({theFork->GetData(), size_t(theFork->GetSize())});
    }
    return mStream.get();
}

DecodeStatus EPSFDecoder::Load(int32_t) {
    if (mFlags & kLoaded) return DecodeStatus::Ok;
    // Set before the work, so the box is measured at most once.
    mFlags |= kLoaded;
    EPSFStream* theStream = Stream();
    const char* theError = "Not a valid image.";
    if (theStream && theStream->IsEPSF()) {
        if (theStream->Sections().HasPreview()) {
            mRect = mCropRect = theStream->GetBoundingBox();
            // The preview is drawn at the bounding box, one pixel a point: the drawer resolves the
            // caller's size keys from it, as it does for every picture of a known size.
            mKnown |= kSizeKnown;
            mPageCount = 1;
            return DecodeStatus::Ok;
        }
        theError = "EPSF does not contain preview.";
    }
    if (mError) mError->Reset(ErrorList::KeepStrings::Yes);
    ReportError(theError);
    return DecodeStatus::Failed;
}

RowFlow EPSFDecoder::drawdownstream() {
    EPSFStream* theStream = Stream();
    if (!theStream || !theStream->IsEPSF()) {
        ReportError("Not a valid image.");
        return RowFlow::Stop;
    }
    // Both rectangles come from Load, and a box without area, such as one whose numbers are
    // "(atend)", ends here with no row pushed.
    if (IsRectEmpty(mCropRect) || IsRectEmpty(mRect)) return RowFlow::Stop;
    Params theParams;
    const EPSSections& theSections = theStream->Sections();
    DecoderType theType = DecoderType::kTIF;
    std::span<const uint8_t> theData;
    const char* theExtension = "";
    // The first section present wins, in the order metafile, TIFF, resource fork; a file with both
    // a metafile and a TIFF shows the metafile.
    if (!theSections.metafile.empty()) {
        theType = DecoderType::kWMF, theData = theSections.metafile, theExtension = "wmf";
    } else if (!theSections.tiff.empty()) {
        theType = DecoderType::kTIF, theData = theSections.tiff, theExtension = "tif";
    } else if (!theSections.resourceFork.empty()) {
        // The PICT is copied into a member, so the bytes the inner decoder is given last beyond
        // this call.
        if (TakePICTPreview(theSections.resourceFork, mPICT) != PICTPreview::kFound) {
            ReportError("EPSF does not contain preview.");
            return RowFlow::Stop;
        }
        theType = DecoderType::kQTI, theData = mPICT, theExtension = "pct";
    } else {
        ReportError("EPSF does not contain preview.");
        return RowFlow::Stop;
    }
    std::unique_ptr<ImageDecoder> theInner =
        CreateModuleDecoderFromData(theType, reinterpret_cast<const char*>(theData.data()),
                                    int32_t(std::min<size_t>(theData.size(), INT32_MAX)), theExtension, 1, mError,
                                    &theParams);
    if (!theInner) {
        mFailed = 1;
        return RowFlow::Stop;
    }
    // A metafile is a list of drawing commands with no pixel grid of its own, so it is told the
    // size to draw at: a box of 200 by 100 points gives 200 by 100 pixels.
    if (theType == DecoderType::kWMF)
        static_cast<WMFDecoder&>(*theInner).SetSize(int32_t(RectWidth(mCropRect)), int32_t(RectHeight(mCropRect)));
    theInner->SetDownstream(GetDownstream());
    const RowFlow theResult = theInner->drawdownstream();
    theInner->SetDownstream(nullptr);
    return theResult;
}
