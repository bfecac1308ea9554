/*
 * Keeps the opened source and turns its failures and bytes into the forms the derived importers
 * use. Opening from memory reports Ok even for no data; the lack shows later, when GetBytes
 * returns an empty span.
 */
#include "ImportExport/eps/EPSFImporter.h"

#include "Utilities/Files/ByteSource.h"

DecodeStatus EPSFImporter::OpenFile(const char* inPath) {
    const int32_t theError = mHolder.OpenFile(inPath);
    if (!theError) return DecodeStatus::Ok;
    mErrors.mWinError = theError;
    return DecodeStatus::Failed;
}

DecodeStatus EPSFImporter::OpenData(const void* inData, int32_t inLength) {
    // A negative length must become 0 before the cast to an unsigned 64-bit size, where it would
    // turn huge.
    mHolder.OpenData(static_cast<const uint8_t*>(inData), inData && inLength > 0 ? uint64_t(inLength) : 0);
    return DecodeStatus::Ok;
}

DecodeStatus EPSFImporter::OpenFileBytes(const void* inData, int32_t inLength, const char* inPath) {
    mHolder.OpenFileBytes(static_cast<const uint8_t*>(inData), inData && inLength > 0 ? uint64_t(inLength) : 0, inPath);
    return DecodeStatus::Ok;
}

const char* EPSFImporter::GetErrorText() { return mErrors.HasErrors() ? mErrors.GetText() : nullptr; }

std::span<const uint8_t> EPSFImporter::GetBytes() {
    ByteSource* theStream = GetStream();
    if (!theStream || !theStream->GetData()) return {};
    return {theStream->GetData(), size_t(theStream->GetSize())};
}
