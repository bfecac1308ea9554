/*
 * Serves picture facts from two places: the base class copies out of its stored records, while
 * DecoderInfo puts each question to the decoder it owns. That decoder is loaded once, in the
 * constructor, and the getters afterwards read its fields, giving null or 0 when there is no
 * decoder.
 */
#include "ImportExport/GraphicInfo.h"

#include "ImportExport/ImageDecoder.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Params/Keywords.h"

void GraphicInfo::SetFileBytes(const void* inData, int32_t inLength, const char*) { SetData(inData, inLength, ""); }

bool GraphicInfo::GetImageInfo(ImageInfo* outInfo, int32_t inIndex) {
    if (inIndex < 0 || size_t(inIndex) >= mRecords.size()) return false;
    *outInfo = mRecords[size_t(inIndex)];
    return true;
}

DecoderInfo::DecoderInfo(std::unique_ptr<ImageDecoder> inDecoder) : mCodec(std::move(inDecoder)) {
    if (mCodec && mCodec->Load(0xFFFF) == DecodeStatus::Ok) GetFormatTypeName(mCodec->mFormat, mName);
}

// Defined here, where ImageDecoder is a complete type, as the unique_ptr needs that to delete it.
DecoderInfo::~DecoderInfo() = default;

const uint8_t* DecoderInfo::GetIPTCData() { return mCodec ? mCodec->mMetadata.data : nullptr; }
uint32_t DecoderInfo::GetIPTCSize() { return mCodec ? mCodec->mMetadata.size : 0; }
const uint8_t* DecoderInfo::GetExifData() { return mCodec ? mCodec->mExif.data : nullptr; }
uint32_t DecoderInfo::GetExifSize() { return mCodec ? mCodec->mExif.size : 0; }
int32_t DecoderInfo::GetCount() { return mCodec ? mCodec->mPageCount : 0; }

bool DecoderInfo::GetImageInfo(ImageInfo* outInfo, int32_t inIndex) {
    MV_ASSERT(mCodec);
    if (!mCodec || inIndex < 0 || inIndex >= GetCount()) return false;
    // The presets go into a local record, so a refused index leaves the caller's untouched; the
    // decoder may overwrite them.
    ImageInfo theInfo;
    theInfo.resolution = 72.0;
    theInfo.depth = 32;
    mCodec->GetInfo(&theInfo, inIndex);
    *outInfo = theInfo;
    return true;
}
