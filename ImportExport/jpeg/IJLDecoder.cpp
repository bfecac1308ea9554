/*
 * Connects the decoder interface to an IJLScanFilter, which does the JPEG work. Opening creates
 * the filter on the file's or the caller's bytes, Load has it read the parameters, an optional
 * SetReduction changes the size, and drawdownstream passes the rows on. Without a filter these
 * calls fail, stop or answer a neutral value.
 */
#include "ImportExport/jpeg/IJLDecoder.h"

#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Params/Keywords.h"

IJLDecoder::IJLDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kJPEG), inInfoOnly) {}

IJLDecoder::~IJLDecoder() = default;

DecodeStatus IJLDecoder::OpenFile(const char* inPath) {
    // Dropped first, so that a failed open leaves no filter behind and none outlives the source
    // that mStream replaces below.
    mReader.reset();
    auto theSource = std::make_unique<FileSource>();
    theSource->Open(inPath);
    if (*theSource->GetErrorText()) {
        ReportError(theSource->GetErrorText());
        return DecodeStatus::Failed;
    }
    if (!theSource->IsOpen()) return DecodeStatus::Failed;
    mReader = std::make_unique<IJLScanFilter>(*this, theSource->GetData(), theSource->GetSize());
    mStream = std::move(theSource);
    return DecodeStatus::Ok;
}

DecodeStatus IJLDecoder::OpenData(const char* inData, int32_t inLength, const char*) {
    mReader.reset();
    if (!inData || inLength <= 0) return DecodeStatus::Failed;
    mReader = std::make_unique<IJLScanFilter>(*this, reinterpret_cast<const uint8_t*>(inData), uint64_t(inLength));
    return DecodeStatus::Ok;
}

DecodeStatus IJLDecoder::Load(int32_t) {
    if (!mReader || !mReader->ReadParams()) return DecodeStatus::Failed;
    mRect = mCropRect = {0, 0, mReader->mWidth, mReader->mHeight};
    return DecodeStatus::Ok;
}

int IJLDecoder::SetReduction(int32_t inFactor) {
    if (!mReader) return 0;
    mReader->SetReduction(inFactor);
    // Read back after the change, because the filter's width and height are then the reduced ones.
    mRect = mCropRect = {0, 0, mReader->mWidth, mReader->mHeight};
    return 1;
}

int32_t IJLDecoder::GetReduction() { return mReader ? mReader->mReduction : 1; }

RowFlow IJLDecoder::drawdownstream() {
    if (!mReader) return RowFlow::Stop;
    // Handed over at each draw, so the filter has the current receiver before it sends rows.
    mReader->SetDownstream(GetDownstream());
    return mReader->drawdownstream();
}
