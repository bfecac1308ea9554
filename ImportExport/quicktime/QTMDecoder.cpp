/*
 * Opens and measures a QuickTime movie on behalf of the image decoder. OpenFile and OpenData only
 * build a QTMovieSource and hand it the path or the bytes; Load then makes that source open the
 * movie and write its size, colour and format into the decoder through mDecoder. One of the open
 * calls must therefore come first, or Load answers Failed.
 */
#include "ImportExport/quicktime/QTMDecoder.h"

#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"

bool QTMovieSource::Load(int32_t inFlag) {
    const Params* theParams = mDecoder.GetParams();
    if (inFlag == 0 || !LoadMovie(theParams ? theParams->mTime : 0.0f)) return false;
    if (QT().movieTimeScale(GetMovie()) == 0) return false;
    // The duration itself is not used; it is asked for so that MovieStepTook catches an error it
    // raises.
    QT().movieDuration(GetMovie());
    if (!MovieStepTook()) return false;
    mDecoder.mBitsPerChannel = 8;
    mDecoder.mResX = mDecoder.mResY = 72.0;
    mDecoder.mRect = mDecoder.mCropRect = GetMovieRect();
    mDecoder.mChannels = 3;
    mDecoder.mColorModel = CS_DeviceRGB;
    mDecoder.mFormat = int32_t(FileFormat::kMovie);
    mDecoder.mKnown |= ImageDecoder::kSizeKnown;
    return true;
}

QTMDecoder::QTMDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kNone), inInfoOnly) {}

QTMDecoder::~QTMDecoder() = default;

QTMovieSource::QTMovieSource(QTMDecoder& inDecoder) : mDecoder(inDecoder) {
    LimitWork(inDecoder.GetParams() ? inDecoder.GetParams()->CallDeadline() : Deadline::After(Params::kDefaultTimeout));
}

DecodeStatus QTMDecoder::OpenFile(const char* inPath) {
    mQTMovie = std::make_unique<QTMovieSource>(*this);
    if (!mQTMovie->HasError()) mQTMovie->SetPath(inPath);
    return mQTMovie->HasError() ? DecodeStatus::Failed : DecodeStatus::Ok;
}

DecodeStatus QTMDecoder::OpenData(const char* inData, int32_t inLength, const char* inType) {
    mQTMovie = std::make_unique<QTMovieSource>(*this);
    // SetBytes keeps just the pointer, and LoadMovie writes the temporary file later, so the
    // stream has to stay in mStream until then.
    mStream = std::make_unique<MemSource>(reinterpret_cast<const uint8_t*>(inData),
                                          inData && inLength > 0 ? uint64_t(inLength) : 0);
    mQTMovie->SetBytes(mStream->GetData(), int32_t(mStream->GetSize()), inType);
    return DecodeStatus::Ok;
}

DecodeStatus QTMDecoder::Load(int32_t inArgument) {
    if (mFlags & kLoaded) return (mFlags & kLoadResult) ? DecodeStatus::Ok : DecodeStatus::Failed;
    // Marked before the attempt, so a failure is settled too: after Load(0), Load(1) answers
    // Failed without trying the movie.
    mFlags |= kLoaded;
    if (!mQTMovie) return DecodeStatus::Failed;
    if (!mQTMovie->Load(inArgument)) return FailedDecoderStatus(mQTMovie->GetQTErrorCode(), mError);
    mFlags |= kLoadResult;
    return DecodeStatus::Ok;
}
