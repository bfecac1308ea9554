/*
 * Fits the metafile player into the image decoder interface. Opening sets the byte source, Load
 * identifies the bytes and settles the size, and DrawInto plays the records into a bitmap's device
 * context. For callers that want rows, drawdownstream plays into a temporary bitmap and passes
 * that bitmap's rows on. Opening must come first, since loading and drawing both fail without
 * stream data.
 */
#include "ImportExport/metafile/WMFDecoder.h"

#include "Graphics/Bitmap.h"
#include "ImportExport/metafile/WMFPlayer.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Params.h"
#include "platform/kernel/Win32Error.h"

namespace {

constexpr int32_t kDefaultWidth = 200;
constexpr double kScreenResolution = 96.0;

}  // namespace

WMFDecoder::WMFDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kWMF), inInfoOnly) {
    const IntRect theDest = inParams ? inParams->GetDestRect() : IntRect{};
    int32_t w = int32_t(RectWidth(theDest)), h = int32_t(RectHeight(theDest));
    if (w <= 0) w = kDefaultWidth;
    if (h <= 0) h = w;
    SetSize(w, h);
    mKnown |= kSizeKnown;
    mFlags = kDrawsIntoBitmap;
    // Playback ends at the call's deadline, which the modules tried before this one have spent from.
    mStopAt = (inParams ? inParams->CallDeadline() : Deadline::After(Params::kDefaultTimeout)).When();
}

void WMFDecoder::SetSize(int32_t inWidth, int32_t inHeight) { mRect = mCropRect = {0, 0, inWidth, inHeight}; }

DecodeStatus WMFDecoder::OpenFile(const char* inPath) {
    auto theFile = std::make_unique<FileSource>();
    // The result is Ok whatever Open did; Load fails later if the stream has no data.
    theFile->Open(inPath);
    mStream = std::move(theFile);
    return DecodeStatus::Ok;
}

DecodeStatus WMFDecoder::OpenData(const char* inData, int32_t inLength, const char*) {
    // A null pointer or a length of zero or less gives an empty source, so a negative length
    // cannot turn into a huge unsigned one.
    mStream = std::make_unique<MemSource>(reinterpret_cast<const uint8_t*>(inData),
                                          inData && inLength > 0 ? uint64_t(inLength) : 0);
    return DecodeStatus::Ok;
}

DecodeStatus WMFDecoder::Load(int32_t) {
    if (mFlags & kLoaded) return DecodeStatus::Ok;
    mFlags |= kLoaded;
    if (!mStream || !mStream->GetData()) return DecodeStatus::Failed;
    const std::span<const uint8_t> theBytes(mStream->GetData(), size_t(mStream->GetSize()));
    if (IdentifyMetafile(theBytes) == MetafileKind::kNone) return DecodeStatus::Failed;
    const IntSize theSize = MetafileSize(theBytes);
    // A metafile that states no size keeps the destination size set in the constructor.
    if (theSize.width > 0 && theSize.height > 0) SetSize(theSize.width, theSize.height);
    mColorModel = CS_DeviceRGB;
    mPageCount = 1;
    mResX = mResY = kScreenResolution;
    mKnown |= kSizeKnown;
    return DecodeStatus::Ok;
}

DecodeStatus WMFDecoder::DrawInto(Bitmap* inTarget) {
    if (!inTarget || !mStream || !mStream->GetData() || inTarget->Focus() != 0)
        return mFailed = 1, DecodeStatus::Failed;
    const std::span<const uint8_t> theBytes(mStream->GetData(), size_t(mStream->GetSize()));
    if (!PlayMetafile(inTarget->GetHDC(), theBytes, mCropRect, mStopAt)) {
        // The player answers just true or false, so the clock is what tells a time-out from bad
        // data.
        if (mError && std::chrono::steady_clock::now() >= mStopAt)
            mError->mWinError = ERROR_TIMEOUT;
        else if (mError)
            mError->mWinError = GetLastError() ? GetLastError() : ERROR_INVALID_DATA;
        return mFailed = 1, DecodeStatus::Failed;
    }
    inTarget->FillAlpha(255);
    return DecodeStatus::Ok;
}

RowFlow WMFDecoder::drawdownstream() {
    Bitmap thePicture;
    if (thePicture.SetSize(int32_t(RectWidth(mCropRect)), int32_t(RectHeight(mCropRect)), 32, nullptr) != 0) return RowFlow::Stop;
    if (DrawInto(&thePicture) != DecodeStatus::Ok) return RowFlow::Stop;
    // Attached after playback has succeeded, so a failed one sends no rows on.
    thePicture.SetDownstream(GetDownstream());
    return thePicture.drawdownstream();
}
