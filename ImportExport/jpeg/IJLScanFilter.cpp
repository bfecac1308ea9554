/*
 * Turns JPEG bytes into rows of gray or RGB pixels and pushes them to the next filter. The steps
 * build on each other: Vet opens the library, ReadParams learns the size, LoadPixels decodes the
 * picture into one block and prepares its colour, and drawdownstream sends the block on row by row
 * through FillRow. Each later step calls the earlier one it needs, and flags make finished steps
 * return at once. Errors go to the owning decoder, whose failed flag stops the later steps.
 */
#include "ImportExport/jpeg/IJLScanFilter.h"

#include "Graphics/Color/ColorSpace.h"
#include "ImportExport/jpeg/JPEGParser.h"
#include "ImportExport/jpeg/IJLDecoder.h"
#include "ImportExport/jpeg/PixelRows.h"
#include "ScanFilters/ICCFilter.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Channels/MemAlloc.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "pssrc/pixel/ScanAl.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cstring>

namespace ijl = platform::ijl;

namespace {

constexpr char kCanary[] = "Nothing much happened";  // 22 bytes with its NUL
constexpr uint64_t kSlackBytes = 4;  // two-component rows read three bytes of their last pixel

// Computed in 64 bits, so adding the factor cannot overflow; 1001 at factor 4 gives 251.
int32_t CeilDiv(int32_t inValue, int32_t inFactor) { return int32_t((int64_t(inValue) + inFactor - 1) / inFactor); }

ijl::IOMode ReadMode(int32_t inReduction) {
    switch (inReduction) {
        case 2: return ijl::IOMode::kBufferReadHalf;
        case 4: return ijl::IOMode::kBufferReadQuarter;
        case 8: return ijl::IOMode::kBufferReadEighth;
        default: return ijl::IOMode::kBufferReadWhole;
    }
}

// The pixel count a decoded picture may have: the square of the MaxSize setting.
int64_t MaxPixels() {
    // The side is held in 64 bits before squaring. A setting of zero or less gives a limit of 0,
    // which makes LoadPixels refuse every picture.
    const int64_t theSide = ReadSetting(Setting::MaxSize);
    return theSide > 0 ? theSide * theSide : 0;
}

}  // namespace

IJLScanFilter::IJLScanFilter(IJLDecoder& inOwner, const uint8_t* inData, uint64_t inLength)
    : mData(inData), mDataLength(inLength), mOwner(inOwner) {}

IJLScanFilter::~IJLScanFilter() {
    if (mPixels) MemFree(mPixels, "IJLScanFilter pixels");
    // The library record is released only when Init succeeded, which mLibReady records.
    if (mLibReady) ijl::Free(mProps);
}

int IJLScanFilter::Fail(const char* inText) {
    mOwner.ReportError(inText);
    return 0;
}

int IJLScanFilter::FailParams(const std::string& inText) {
    mOwner.ReportParamsError(inText.c_str());
    return 0;
}

void IJLScanFilter::SetReduction(int32_t inFactor) {
    mReduction = inFactor < 2 ? 1 : inFactor <= 2 ? 2 : inFactor <= 4 ? 4 : 8;
    // Works from the full size in the record, so ReadParams must have run; its first run also sets
    // mWidth and mHeight to the full size and would undo an earlier reduction. Call this before
    // LoadPixels, because RowBytes and FillRow read the block by the current width.
    mWidth = CeilDiv(mProps.jpegWidth, mReduction);
    mHeight = CeilDiv(mProps.jpegHeight, mReduction);
}

int IJLScanFilter::Vet() {
    // An open library means the check has already passed. A failed owner also gives 1 here, which
    // is why ReadParams tests the flag again.
    if (mLibReady || mOwner.mFailed) return 1;
    bool theIsJPEG = false, theDamaged = false;
    ParseJPEGData(mData, mDataLength, theIsJPEG, theDamaged);
    // Only data that is recognised as a JPEG and found damaged is held back. Data not recognised
    // goes on to the library, which then gives the verdict.
    if (!theIsJPEG || !theDamaged) {
        const ijl::Status theStatus = ijl::Init(mProps);
        if (theStatus != ijl::kOK) return Fail(ijl::ErrorText(theStatus));
        mLibReady = true;
        return 1;
    }
    // Damaged data is refused either way; the setting decides only whether an error is reported
    // for it.
    if (ReadSetting(Setting::VetJPEGs)) Fail("JPEG image was corrupt or incomplete.");
    return 0;
}

int IJLScanFilter::ReadParams() {
    if (!Vet() || mOwner.mFailed) return 0;
    if (mParamsRead) return 1;
    mProps.fileName = mPath.c_str();
    mProps.jpegBytes = const_cast<uint8_t*>(mData);  // the library only reads it
    mProps.jpegSize = size_t(mDataLength);
    const ijl::Status theStatus = ijl::Read(mProps, mData ? ijl::IOMode::kBufferReadParams : ijl::IOMode::kFileReadParams);
    if (theStatus != ijl::kOK) return Fail(ijl::ErrorText(theStatus));
    mWidth = mProps.jpegWidth;
    mHeight = mProps.jpegHeight;
    mOwner.mKnown |= ImageDecoder::kSizeKnown;
    // Four components are announced as three, because LoadPixels turns CMYK into RGB before any
    // row is sent.
    mOwner.mChannels = int16_t(mProps.jpegChannels == 4 ? 3 : mProps.jpegChannels);
    mParamsRead = true;
    return 1;
}

uint64_t IJLScanFilter::RowBytes() const {
    // Rounded up to four bytes: 5 pixels of 3 components take 15 bytes and get a row of 16. It
    // uses the current width, so a reduced picture has shorter rows.
    return (uint64_t(mWidth) * uint64_t(mProps.jpegChannels) + 3) & ~uint64_t(3);
}

int IJLScanFilter::LoadPixels(const Params* inParams) {
    if (mOwner.mFailed) return 0;
    if (mPixelsRead) return 1;
    if (!ReadParams()) return 0;
    const int32_t c = mProps.jpegChannels;
    const int64_t theMaxPixels = MaxPixels();
    // Tested before anything is allocated, with a 64-bit product, so a huge size in the header
    // cannot wrap round to a small one.
    if (mWidth <= 0 || mHeight <= 0 || c <= 0 || int64_t(mWidth) * mHeight > theMaxPixels)
        return Fail(TooBigText().c_str());
    const uint64_t theRowBytes = RowBytes();
    const uint64_t theSize = theRowBytes * uint64_t(mHeight) + kSlackBytes;
    // A load without params returns before mPixelsRead is set, so a later call with params decodes
    // again and must release the earlier block first.
    if (mPixels) MemFree(mPixels, "IJLScanFilter pixels");
    mPixels = static_cast<uint8_t*>(MemAlloc(size_t(theSize), "IJLScanFilter pixels"));
    mPixelsSize = mPixels ? theSize : 0;
    if (!mPixels) return 0;
    // FillRow reads three bytes for each pixel. With 2 components and a width of 2, a row is 4
    // bytes and its last pixel reads bytes 2, 3 and 4; on the last row byte 4 falls into this
    // zeroed slack.
    std::memset(mPixels + theSize - kSlackBytes, 0, kSlackBytes);
    // A known text is planted where the first pixels go. If it survives a read that reported
    // success, nothing was decoded.
    if (theSize > sizeof kCanary) std::memcpy(mPixels, kCanary, sizeof kCanary);

    mProps.pixels = mPixels;
    mProps.pixelWidth = mWidth;
    mProps.pixelHeight = mHeight;
    mProps.pixelChannels = c;
    mProps.pixelPadBytes = int32_t(theRowBytes - uint64_t(mWidth) * uint64_t(c));
    // Colour is requested in red, green, blue order, because FillRow copies the bytes to planes 0,
    // 1 and 2 in that order.
    mProps.pixelColor = c == 1 ? ijl::ColorCode::kGray : c == 3 ? ijl::ColorCode::kRGB : ijl::ColorCode::kOther;
    mProps.jpegColor = c == 1   ? ijl::ColorCode::kGray
                       : c == 3 ? (mProps.adobeMarker && mProps.adobeTransform == 0 ? ijl::ColorCode::kRGB
                                                                                      : ijl::ColorCode::kYCbCr)
                                : ijl::ColorCode::kOther;
    // Reduced decoding reads the whole picture: at most 64 times the allowed output. Progressive
    // pictures keep every coefficient of the full-size picture while they decode.
    mProps.maxPixels = theMaxPixels * 64;
    // The floor is 64 MiB. With a MaxSize of 1000 the product is 64,000,000 bytes, just below it,
    // so the floor applies.
    mProps.maxMemory = std::max<int64_t>(int64_t(64) << 20, theMaxPixels * 64);
    // The scans and rows end at the call's deadline.
    if (inParams) mProps.deadline = inParams->CallDeadline().When();
    const ijl::Status theStatus = ijl::Read(mProps, ReadMode(mReduction));
    if (theStatus == ijl::kTimedOut && mOwner.GetErrors()) mOwner.GetErrors()->mWinError = ERROR_TIMEOUT;
    if (theStatus != ijl::kOK) return Fail(ijl::ErrorText(theStatus));
    if (theSize > sizeof kCanary && std::memcmp(mPixels, kCanary, sizeof kCanary) == 0)
        return Fail("Cannot render file");
    // Without params there is no profile or intent to work with, so the pixels stay as decoded and
    // mPixelsRead stays false.
    if (!inParams) return 1;

    uint32_t theProfileSize = 0;
    std::unique_ptr<uint8_t[]> theProfile = ReadColorProfile(theProfileSize);
    const ptrdiff_t theStride = ptrdiff_t(theRowBytes);
    // A profile the call names that cannot be used fails the drawing, naming it; a stage that cannot be
    // made otherwise is left out.
    if (c == 4) {
        // Converts in place and keeps four bytes per pixel, so the stride and FillRow's step of c
        // bytes still hold afterwards.
        const std::string theProblem = ConvertCMYKJPEGRows(mPixels, mWidth, mHeight, theStride, mProps.adobeTransform,
                                                           theProfile.get(), theProfileSize, *inParams);
        if (!theProblem.empty()) return FailParams(theProblem);
    } else if (theProfile && theProfileSize > 1) {
        mColorStage = std::make_unique<ICCFilter>();
        if (!mColorStage->InitEmbedded(theProfile.get(), theProfileSize, c >= 3 ? CS_DeviceRGB : CS_DeviceGray,
                                       inParams->mICCRgb.c_str(), inParams->mRenderingIntent, 8)) {
            // An error text marks a named profile that cannot be used and ends the load. Without a
            // text the stage is merely dropped and drawing goes on.
            if (!mColorStage->GetErrorText().empty()) return FailParams(mColorStage->GetErrorText());
            mColorStage.reset();
        }
    }
    // Reached by gray pictures with no embedded profile, or with one whose stage was dropped; they
    // get a stage built from the call's gamma instead.
    if (!mColorStage && c == 1) {
        mColorStage = std::make_unique<ICCFilter>();
        if (!mColorStage->InitGray(inParams->mICCRgb.c_str(), inParams->mRenderingIntent, inParams->mGamma, 8)) {
            if (!mColorStage->GetErrorText().empty()) return FailParams(mColorStage->GetErrorText());
            mColorStage.reset();
        }
    }
    mPixelsRead = true;
    return 1;
}

std::unique_ptr<uint8_t[]> IJLScanFilter::ReadColorProfile(uint32_t& outSize) {
    outSize = 0;
    if (!mData) return nullptr;
    MemSource theSource(mData, mDataLength);
    return ReadJPEGICCProfile(theSource, outSize);
}

int IJLScanFilter::FillRow(ScanAlClr8& ioRow) {
    const int32_t y = ioRow.mY;
    if (y < 0 || y >= mHeight || !mPixels) return 0;
    const int32_t c = mProps.jpegChannels;
    const uint8_t* theSource = mPixels + uint64_t(y) * RowBytes();
    // The row's span is clipped to the picture, so columns outside it are neither read nor
    // written.
    const int32_t theFirst = std::max(ioRow.mFirst, 0), theLast = std::min(ioRow.mLast, mWidth - 1);
    if (c == 1) {
        std::memcpy(ioRow.mPlane[0] + theFirst, theSource + theFirst, size_t(theLast - theFirst + 1));
    } else {
        uint8_t* theR = ioRow.mPlane[0];
        uint8_t* theG = ioRow.mPlane[1];
        uint8_t* theB = ioRow.mPlane[2];
        for (int32_t x = theFirst; x <= theLast; ++x) {
            const uint8_t* thePixel = theSource + size_t(x) * size_t(c);
            theR[x] = thePixel[0], theG[x] = thePixel[1], theB[x] = thePixel[2];
        }
    }
    std::memset(ioRow.mData + theFirst, 128, size_t(theLast - theFirst + 1));
    return 1;
}

RowFlow IJLScanFilter::drawdownstream() {
    if (!mPixelsRead && !LoadPixels(mOwner.GetParams())) return RowFlow::Stop;
    const int32_t c = mProps.jpegChannels;
    ScanAlClr8 theRow;
    theRow.init(c == 1 ? ClrDef(CS_DeviceGray, 1) : ClrDef(CS_DeviceRGB, 3), mWidth, RowAlloc::Yes);
    ScanFilter* theNext = GetDownstream();
    // Splices the colour stage in between this filter and the receiver, so rows run from here to
    // the stage and on to the old next filter. This comes before Begin, so that the chain is
    // complete when it starts.
    if (mColorStage) {
        if (!mColorStage->SetWidth8(mWidth)) return RowFlow::Stop;
        mColorStage->SetDownstream(theNext);
        SetDownstream(mColorStage.get());
        theNext = mColorStage.get();
    }
    if (!theNext || Begin(mWidth, 0, mHeight - 1) == RowFlow::Stop) return RowFlow::Stop;
    for (int32_t y = 0; y < mHeight; ++y) {
        theRow.setcover(0, mWidth - 1, y);
        // A row that cannot be filled, or a receiver that has had enough, ends the run early.
        if (!FillRow(theRow) || theNext->PutRowClr8(&theRow) == RowFlow::Stop) return RowFlow::Stop;
    }
    return RowFlow::Continue;
}
