/*
 * Answers whether a graphics importer reads a picture, and how large it is, without drawing it.
 * Each open replaces the QTGraphicInfo with a new one and hands it the source. The result shows
 * only in Load, which needs an earlier open and measures one image into this decoder.
 */
#include "ImportExport/quicktime/QTIDecoder.h"

#include "ImportExport/quicktime/QTGraphicInfo.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"

QTIDecoder::QTIDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kNone), inInfoOnly) {}

QTIDecoder::~QTIDecoder() = default;

// The picture's work ends at the call's deadline.
std::unique_ptr<QTGraphicInfo> QTIDecoder::NewInfo() const {
    auto theInfo = std::make_unique<QTGraphicInfo>();
    theInfo->LimitWork(mParams ? mParams->CallDeadline() : Deadline::After(Params::kDefaultTimeout));
    return theInfo;
}

DecodeStatus QTIDecoder::OpenFile(const char* inPath) {
    mQTInfo = NewInfo();
    mQTInfo->OpenForDecoderFile(inPath);
    return DecodeStatus::Ok;
}

DecodeStatus QTIDecoder::OpenData(const char* inData, int32_t inLength, const char* inType) {
    mQTInfo = NewInfo();
    auto theSource = std::make_unique<MemSource>(reinterpret_cast<const uint8_t*>(inData),
                                                 inData && inLength > 0 ? uint64_t(inLength) : 0);
    mQTInfo->OpenForDecoderData(theSource->GetData(), int32_t(theSource->GetSize()), inType ? inType : "");
    // The info may still read through the pointer it was given, so the source has to live on until
    // Load.
    mStream = std::move(theSource);
    return DecodeStatus::Ok;
}

DecodeStatus QTIDecoder::Load(int32_t) {
    if (!mQTInfo) return DecodeStatus::Failed;
    // The image parameter counts from 1 and FillDecoder from 0: image 3 is asked for as 2.
    if (mQTInfo->FillDecoder(*this, (mParams ? mParams->mImage : 1) - 1)) return DecodeStatus::Ok;
    return FailedDecoderStatus(mQTInfo->GetQTErrorCode(), mError);
}
