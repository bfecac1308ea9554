/*
 * Feeds a file or a memory block to JB2Document and delivers the chosen page as 8-bit rows.
 * Opening sets up a byte source and a JB2ByteReader on it; Load then decodes everything, and
 * FillRowClr8 and GetInfo read the finished bitmaps through Page. The document borrows the reader
 * and the reader borrows the source, so both must stay alive while Load decodes.
 */
#include "ImportExport/jbig2/JB2Decoder.h"

#include "ImportExport/ImageInfo.h"
#include "ImportExport/jbig2/JB2Document.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "pssrc/pixel/ScanAl8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The JBIG2 reader over the decoder's byte source; reading past the end throws kJBIG2EndOfData.
class JB2ByteReader : public JBIG2ByteReader {
public:
    explicit JB2ByteReader(ByteSource& inSource) : mSource(inSource) {}
    int ReadByte() override {
        const int32_t theByte = mSource.ReadByte();
        if (theByte < 0) JBIG2Fail(kJBIG2EndOfData);
        return theByte;
    }
    void Read(uint8_t* outBuffer, uint32_t inCount) override {
        // Checked before copying, so a short source throws without a partial read.
        if (Left() < inCount) JBIG2Fail(kJBIG2EndOfData);
        std::memcpy(outBuffer, mSource.GetCurrent(), inCount);
        mSource.Skip(inCount);
    }
    // Skipping too far stops at the end without a fault; the next read that needs a byte throws.
    void Skip(uint32_t inCount) override { mSource.Skip(std::min<uint64_t>(inCount, Left())); }

private:
    uint64_t Left() { return mSource.GetSize() - mSource.Tell(); }

    ByteSource& mSource;
};

JB2Decoder::JB2Decoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kJBIG2), inInfoOnly) {
    mChannels = 1;
    mBitsPerChannel = 1;
}

JB2Decoder::~JB2Decoder() = default;

DecodeStatus JB2Decoder::OpenFile(const char* inPath) {
    auto theSource = std::make_unique<FileSource>();
    theSource->Open(inPath);
    // The reader refers to the source object itself, which keeps its address when mStream takes
    // over the pointer.
    mReader = std::make_unique<JB2ByteReader>(*theSource);
    mStream = std::move(theSource);
    return DecodeStatus::Ok;
}

DecodeStatus JB2Decoder::OpenData(const char* inData, int32_t inLength, const char*) {
    // Null data or a length of 0 or less becomes an empty source.
    auto theSource = std::make_unique<MemSource>(reinterpret_cast<const uint8_t*>(inData),
                                                 inData && inLength > 0 ? uint64_t(inLength) : 0);
    mReader = std::make_unique<JB2ByteReader>(*theSource);
    mStream = std::move(theSource);
    return DecodeStatus::Ok;
}

DecodeStatus JB2Decoder::Load(int32_t) {
    if (mHeaderRead) return DecodeStatus::Ok;
    if (!mReader) return DecodeStatus::Failed;
    mDocument = std::make_unique<JB2Document>(mReader.get());
    // The limit has to be set before decoding, since bitmaps are checked as they are allocated. A
    // MaxSize of 1000 allows 1,000,000 pixels; a negative one counts as 0.
    const uint64_t theSide = uint64_t(std::max(ReadSetting(Setting::MaxSize), 0));
    mDocument->SetMaxPixels(theSide * theSide);
    const int theFault = mDocument->DecodeFile();
    if (theFault == JB2Document::kNotJBIG2) return DecodeStatus::Failed;
    // Set once the data has proved to be JBIG2, so that a later call does not decode again.
    mHeaderRead = true;
    if (theFault != 0) {
        char theText[64];
        std::snprintf(theText, sizeof theText, "Error %d while decoding JBIG2\n", theFault);
        ReportError(theText);
        return DecodeStatus::Failed;
    }
    mPageCount = int32_t(mDocument->Pages().size());
    // Turns the 1-based parameter into an index; 0 becomes -1, for which Page answers null and
    // Load fails.
    mChosenPage = mParams ? mParams->mImage - 1 : 0;
    const JBIG2Bitmap* thePage = Page(mChosenPage);
    if (!thePage) return DecodeStatus::Failed;
    mRect = mCropRect = IntRect{0, 0, int32_t(thePage->Width()), int32_t(thePage->Height())};
    mKnown |= kSizeKnown;
    return DecodeStatus::Ok;
}

// The bitmap stays the document's; null stands for no document or an index out of range.
const JBIG2Bitmap* JB2Decoder::Page(int32_t inIndex) const {
    if (!mDocument || inIndex < 0 || size_t(inIndex) >= mDocument->Pages().size()) return nullptr;
    return mDocument->Pages()[size_t(inIndex)].get();
}

RowFlow JB2Decoder::FillRowClr8(ScanAlClr8& ioRow) {
    const JBIG2Bitmap* thePage = Page(mChosenPage);
    if (!thePage) return RowFlow::Continue;
    const int32_t y = ioRow.mY;
    if (y < 0 || y >= int32_t(thePage->Height())) return RowFlow::Stop;
    const uint8_t* theBits = thePage->Row(uint32_t(y));
    const int32_t theChannels = ioRow.mDef.mSpace == CS_DeviceRGB ? 3 : ioRow.mDef.mCount;
    // Clips the span to the page; pixels outside it are left as they are.
    const int32_t theFirst = std::max(ioRow.mFirst, 0);
    const int32_t theLast = std::min<int32_t>(ioRow.mLast, int32_t(thePage->Width()) - 1);
    if (theFirst > theLast) return RowFlow::Continue;
    std::memset(ioRow.mData + theFirst, 128, size_t(theLast - theFirst + 1));
    uint8_t* thePlane = ioRow.mPlane[0];
    // A set bit is black: the byte 0xA0 gives 0, 255, 0 and then 255 five times.
    for (int32_t x = theFirst; x <= theLast; ++x) thePlane[x] = (theBits[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
    for (int32_t c = 1; c < theChannels; ++c)
        std::memcpy(ioRow.mPlane[c] + theFirst, thePlane + theFirst, size_t(theLast - theFirst + 1));
    return RowFlow::Continue;
}

// inPage counts from 0, unlike the image parameter; for a page that does not exist outInfo->rect
// is left untouched.
int JB2Decoder::GetInfo(ImageInfo* outInfo, int32_t inPage) {
    outInfo->rotation = int16_t(mRotation);
    outInfo->time = 0.0;
    outInfo->colorSpace = ColorModelToSpace(0);
    outInfo->depth = 1;
    outInfo->resolution = mResX;
    outInfo->hasICC = 0;
    if (const JBIG2Bitmap* thePage = Page(inPage))
        outInfo->rect = IntRect{0, 0, int32_t(thePage->Width()), int32_t(thePage->Height())};
    return 1;
}
