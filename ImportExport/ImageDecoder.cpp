/*
 * Supplies the behaviour decoders share: default answers for those that neither reduce nor paint a
 * bitmap themselves, picture facts taken from the member fields, error recording, and the loop
 * that sends rows to the next filter. That loop announces the size with Begin, then has
 * FillRowClr8 fill each row and passes it on, until the rows end or one side stops.
 */
#include "ImportExport/ImageDecoder.h"

#include "ImportExport/ImageInfo.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Channels/MemAlloc.h"
#include "pssrc/pixel/ScanAl.h"

ImageDecoder::ImageDecoder(ErrorList* inErrors, Params* inParams, int32_t inFormat, InfoOnly inInfoOnly)
    : mFlags(inInfoOnly == InfoOnly::Yes ? kInfoOnly : 0), mFormat(inFormat), mError(inErrors), mParams(inParams) {}

ImageDecoder::~ImageDecoder() = default;

DecodeStatus ImageDecoder::OpenFileBytes(const char* inData, int32_t inLength, const char*) {
    return OpenData(inData, inLength, "");
}

int ImageDecoder::SetTargetSize(IntSize) { return 0; }
int ImageDecoder::SetReduction(int32_t) { return 0; }
DecodeStatus ImageDecoder::DrawInto(Bitmap*) { return DecodeStatus::Failed; }
int ImageDecoder::CanDraw() { return 0; }
int32_t ImageDecoder::GetReduction() { return 1; }
int ImageDecoder::IsCropped() { return mCropRect == mRect ? 0 : 1; }
DecoderType ImageDecoder::GetType() { return DecoderType::kBase; }

// The index is ignored, so every page gets the same facts, and a preset resolution or depth is
// replaced. Four channels of 8 bits give depth 32.
int ImageDecoder::GetInfo(ImageInfo* outInfo, int32_t) {
    outInfo->time = 0.0;
    outInfo->resolution = mResX;
    outInfo->rect = mRect;
    outInfo->colorSpace = ColorModelToSpace(mColorModel);
    outInfo->hasICC = mColorProfile.size > 1 ? 1 : 0;
    outInfo->depth = static_cast<int16_t>(mBitsPerChannel * mChannels);
    outInfo->rotation = static_cast<int16_t>(mRotation);
    return 1;
}

// The failure is marked even when there is no error list to take the text.
void ImageDecoder::ReportError(const char* inText) {
    if (mError) mError->AddError(inText);
    mFailed = 1;
}

// The extra flag lets a refusal over parameters be told from other failures.
void ImageDecoder::ReportParamsError(const char* inText) {
    ReportError(inText);
    mFlags |= kRefusedParams;
}

RowFlow ImageDecoder::drawdownstream() {
    const int32_t theWidth = mRect.right - mRect.left;
    const int32_t theHeight = mRect.bottom - mRect.top;
    if (theWidth <= 0 || theHeight <= 0) return RowFlow::Stop;
    // Pictures of one or two channels travel as three-channel RGB, so FillRowClr8 has to fill
    // three values per pixel for them.
    const ClrDef theDef = mChannels == 4  ? ClrDef(CS_DeviceCMYK, 4)
                          : mChannels <= 2 ? ClrDef(CS_DeviceRGB, 3)
                                           : ClrDef(CS_DeviceRGB, mChannels);
    ScanAlClr8 theRow(theDef, theWidth);
    const size_t theBytes = theRow.reqbytes();
    auto* theBlock = static_cast<uint8_t*>(MemAlloc(theBytes, "ImageDecoder row"));
    if (!theBlock) return RowFlow::Stop;
    theRow.distmem(theBlock);
    // Rows are counted from 0 with an inclusive end, whatever mRect.top is: top 10 and bottom 60
    // announce rows 0 to 49.
    RowFlow theResult = Begin(theWidth, 0, theHeight - 1);
    ScanFilter* theNext = GetDownstream();
    for (int32_t y = 0; theResult == RowFlow::Continue && y < theHeight; ++y) {
        // Every row reuses the same block, so the next filter must take what it needs before
        // PutRowClr8 returns.
        theRow.setcover(0, theWidth - 1, y);
        theResult = ContinueIf(FillRowClr8(theRow) == RowFlow::Continue && theNext &&
                               theNext->PutRowClr8(&theRow) == RowFlow::Continue);
    }
    // An early stop also ends here, so the row block is released on each path that allocated it.
    MemFree(theBlock, "ImageDecoder row");
    return theResult;
}
