#include "ImportExport/gdiplus/GDIPlusImporter.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "ImportExport/GDIPlusAvailability.h"
#include "ImportExport/ImportTarget.h"
#include "ImportExport/jpeg/JPEGParser.h"
#include "ImportExport/registry/InfoAll.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Params.h"
#include "platform/ijl/IJL.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace gdiplus = platform::gdiplus;

namespace {

// The Windows code a GDI+ failure is reported with.
int32_t WinCodeOf(gdiplus::Status inStatus) {
    return inStatus == gdiplus::kOutOfMemory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA;
}

int64_t Area(const IntRect& inRect) { return int64_t(RectWidth(inRect)) * RectHeight(inRect); }

// The most working memory a trial decode of JPEG data may take.
constexpr int64_t kMaxTrialBytes = int64_t{64} << 20;

// Whether our own JPEG library decodes the data without a fatal error. Read at an eighth of its size,
// which still decodes every entropy-coded block, with the components as stored.
bool DecodesCleanly(std::span<const uint8_t> inBytes) {
    namespace ijl = platform::ijl;
    ijl::Properties theProps;
    ijl::Init(theProps);
    theProps.jpegBytes = const_cast<uint8_t*>(inBytes.data());
    theProps.jpegSize = inBytes.size();
    theProps.jpegColor = ijl::ColorCode::kOther;
    if (ijl::Read(theProps, ijl::IOMode::kBufferReadParams) != ijl::kOK) return false;
    theProps.pixelWidth = (theProps.jpegWidth + 7) / 8;
    theProps.pixelHeight = (theProps.jpegHeight + 7) / 8;
    theProps.pixelChannels = theProps.jpegChannels;
    theProps.pixelColor = ijl::ColorCode::kOther;
    const int64_t theBytes = int64_t{theProps.pixelWidth} * theProps.pixelHeight * theProps.pixelChannels;
    theProps.maxMemory = kMaxTrialBytes;
    if (theBytes <= 0 || theBytes > kMaxTrialBytes) return false;
    std::vector<uint8_t> thePixels(static_cast<size_t>(theBytes));
    theProps.pixels = thePixels.data();
    const bool theClean = ijl::Read(theProps, ijl::IOMode::kBufferReadEighth) == ijl::kOK;
    ijl::Free(theProps);
    return theClean;
}

// GDI+ keeps what its JPEG decoder allocated when JPEG data fails inside it, so JPEG data whose marker
// segments do not walk to their end through a frame and a scan, or that our own JPEG library cannot
// decode, is not handed over.
bool IsDamagedJPEG(std::span<const uint8_t> inBytes) {
    if (inBytes.size() < 2 || inBytes[0] != 0xFF || inBytes[1] != 0xD8) return false;
    MemSource theSource(inBytes.data(), inBytes.size());
    JPEGParser theParser(&theSource);
    try {
        if (theParser.Parse() != 0 || !theParser.mFrameSeen || !theParser.mScanSeen) return true;
    } catch (const JPEGParser::Failure&) {
        return true;
    }
    return !DecodesCleanly(inBytes);
}

}  // namespace

GDIPlusImporter::GDIPlusImporter() { StartGDIPlus(); }

void GDIPlusImporter::Fail(const char* inText, int32_t inCode) {
    mError.AddError(inText);
    if (inCode != 0) mError.mWinError = inCode;
}

DecodeStatus GDIPlusImporter::OpenFile(const char* inPath) {
    if (mError.HasErrors()) return DecodeStatus::Failed;
    MV_ASSERT(!mHasSource);
    mPath = inPath ? inPath : "";
    mStream = PictureSource::FromPath(mPath);
    mHasSource = true;
    if (mStream.IsWebAddress() || !mStream.Read()) {
        Fail("Unable to open file.", mStream.IsWebAddress() ? ERROR_FILE_NOT_FOUND : mStream.ReadWinError());
        return DecodeStatus::Failed;
    }
    return DecodeStatus::Ok;
}

DecodeStatus GDIPlusImporter::OpenData(const void* inData, int32_t inLength) {
    MV_ASSERT((inData) && (inLength >= 0));
    MV_ASSERT(!mHasSource);
    mStream = PictureSource::FromBytes(static_cast<const uint8_t*>(inData), inLength);
    mHasSource = true;
    return DecodeStatus::Ok;
}

const char* GDIPlusImporter::GetErrorText() { return mError.HasErrors() ? mError.GetText() : nullptr; }

void GDIPlusImporter::MakeStream() {
    MV_ASSERT(mHasSource);
    if (mStreamMade || mError.HasErrors() || !mHasSource) return;
    const std::span<const uint8_t> theBytes = mStream.Whole();
    if (theBytes.empty()) return;
    mIStream = theBytes;
    mStreamMade = true;
}

void GDIPlusImporter::LoadBitmap() {
    MV_ASSERT(mStreamMade);
    if (mBitmap.IsLoaded() || mError.HasErrors() || !mStreamMade) return;
    if (IsDamagedJPEG(mIStream)) {
        mLastStatus = gdiplus::kInvalidParameter;
        return;
    }
    mLastStatus = mBitmap.Load(mIStream);
    if (mLastStatus != gdiplus::kOk) return;
    const int32_t thePage = mTarget ? mTarget->DrawParams().mImage : 1;
    if (thePage <= 1) return;
    switch (mBitmap.Format()) {
        case gdiplus::RawFormat::kTIFF:
            mLastStatus = mBitmap.SelectFrame(gdiplus::FrameDimension::kPage, uint32_t(thePage - 1));
            break;
        case gdiplus::RawFormat::kGIF:
            mLastStatus = mBitmap.SelectFrame(gdiplus::FrameDimension::kTime, uint32_t(thePage - 1));
            break;
        case gdiplus::RawFormat::kOther: mLastStatus = gdiplus::kInvalidParameter; break;
    }
    if (mLastStatus != gdiplus::kOk) mBitmap.Clear();
}

bool GDIPlusImporter::OpenImage() {
    if (mBitmap.IsLoaded()) return true;
    if (mError.HasErrors()) return false;
    MakeStream();
    if (mStreamMade) LoadBitmap();
    if (mBitmap.IsLoaded()) return true;
    if (!mStreamMade)
        Fail("Unable to create stream.", ERROR_INVALID_DATA);
    else
        Fail("Unable to draw image.", WinCodeOf(mLastStatus));
    return false;
}

void GDIPlusImporter::Measure() {
    if (measured) return;
    measured = true;
    const Params* theParams = mTarget ? &mTarget->DrawParams() : nullptr;
    {
        InfoAll theSearch;
        theSearch.Search(mStream, theParams ? theParams->mType.c_str() : "");
        GraphicInfo* theModule = theSearch.Found();
        ImageInfo theInfo;
        // The record of the page drawn, where the module has one.
        const int32_t thePage = theParams ? std::max(theParams->mImage, int32_t(1)) : 1;
        if (theModule && (theModule->GetImageInfo(&theInfo, thePage - 1) || theModule->GetImageInfo(&theInfo, 0))) {
            mNatural = mBounds = theInfo.rect;
            // A picture too large to draw is not decoded to be measured: the drawer refuses it.
            if (Area(mNatural) < minInfoPixels && !(mTarget && Area(mNatural) > mTarget->PixelLimit()))
                mNatural = mBounds = {};
        }
    }
    if (Area(mNatural) > 0) return;
    if (!OpenImage()) return;
    const auto theWidth = int32_t(std::min<uint32_t>(mBitmap.Width(), INT32_MAX));
    const auto theHeight = int32_t(std::min<uint32_t>(mBitmap.Height(), INT32_MAX));
    mNatural = mBounds = {0, 0, theWidth, theHeight};
    // A TIFF of unequal resolutions is shown at the lower one.
    const float theX = mBitmap.HorizontalResolution(), theY = mBitmap.VerticalResolution();
    if (mBitmap.Format() == gdiplus::RawFormat::kTIFF && theX > 1 && theY > 1 && theX != theY) {
        if (theX > theY)
            mBounds.right = int32_t(double(theY) / theX * mBounds.right + 0.5);
        else
            mBounds.bottom = int32_t(double(theX) / theY * mBounds.bottom + 0.5);
    }
}

IntRect GDIPlusImporter::GetNaturalRect() {
    Measure();
    return mNatural;
}

IntRect GDIPlusImporter::GetBounds() {
    Measure();
    return mBounds;
}

IntRect GDIPlusImporter::GetSourceRect() {
    IntRect theRect = sourceRect;
    const int32_t theBoundsWidth = RectWidth(mBounds), theBoundsHeight = RectHeight(mBounds);
    if (theBoundsWidth != 0 && theBoundsWidth != RectWidth(mNatural))
        theRect.right = int32_t(double(theRect.right) * RectWidth(mNatural) / theBoundsWidth + 0.5);
    if (theBoundsHeight != 0 && theBoundsHeight != RectHeight(mNatural))
        theRect.bottom = int32_t(double(theRect.bottom) * RectHeight(mNatural) / theBoundsHeight + 0.5);
    return theRect;
}

int GDIPlusImporter::CanTransform() {
    const bool theWhole = IsRectEmpty(sourceRect) || sourceRect == mNatural;
    return theWhole && mTarget && mTarget->DrawParams().mMode == CombineMode::kCopy ? 1 : 0;
}

void GDIPlusImporter::Draw(Bitmap* inTarget, Params*) {
    if (mError.HasErrors() || !OpenImage()) return;
    MV_ASSERT(inTarget);
    if (!inTarget) return;
    const int32_t theWidth = RectWidth(mNatural), theHeight = RectHeight(mNatural);
    const auto thePictureWidth = int32_t(std::min<uint32_t>(mBitmap.Width(), INT32_MAX));
    const auto thePictureHeight = int32_t(std::min<uint32_t>(mBitmap.Height(), INT32_MAX));
    if (const int32_t theError = inTarget->SetSize(thePictureWidth, thePictureHeight, 32, nullptr); theError != 0) {
        Fail("Unable to draw image.", theError);
        return;
    }
    // Pixels of another depth are drawn through a 32-bit copy.
    Bitmap theCopy;
    Bitmap* theSurface = inTarget;
    if (inTarget->mDepth != 32) {
        if (theCopy.SetSize(inTarget->mWidth, inTarget->mHeight, 32, nullptr) != 0 ||
            theCopy.CopyFromDC(inTarget->GetHDC()) != 0) {
            Fail("Unable to draw image.", ERROR_NOT_ENOUGH_MEMORY);
            return;
        }
        theSurface = &theCopy;
    }
    gdiplus::Status theStatus = gdiplus::kInvalidParameter;
    {
        BitmapLock theLock(*theSurface);
        LockedPixels thePixels;
        if (theLock.Lock(thePixels) && thePixels.pixelSize == 32) {
            const gdiplus::Surface theView{thePixels.base, thePixels.rowBytes, thePixels.width, thePixels.rows};
            const gdiplus::Matrix theMatrix{matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty};
            const bool theTransform = CanTransform() && hasMatrix;
            theStatus = mBitmap.DrawInto(theView, theTransform ? &theMatrix : nullptr, theWidth, theHeight);
        }
    }
    if (theStatus == gdiplus::kOk && theSurface != inTarget && inTarget->CopyFromDC(theCopy.GetHDC()) != 0)
        theStatus = gdiplus::kOutOfMemory;
    if (theStatus != gdiplus::kOk) Fail("Unable to draw image.", WinCodeOf(theStatus));
}
