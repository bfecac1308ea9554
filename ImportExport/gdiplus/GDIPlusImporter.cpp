#include "ImportExport/gdiplus/GDIPlusImporter.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "ImportExport/GDIPlusAvailability.h"
#include "ImportExport/ImportTarget.h"
#include "ImportExport/StatedImages.h"
#include "ImportExport/jpeg/JPEGParser.h"
#include "ImportExport/registry/InfoAll.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Params.h"
#include "platform/ijl/IJL.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace gdiplus = platform::gdiplus;

namespace {

// The Windows code a GDI+ failure is reported with.
int32_t WinCodeOf(gdiplus::Status inStatus) {
    return inStatus == gdiplus::kOutOfMemory ? ERROR_NOT_ENOUGH_MEMORY
           : inStatus == gdiplus::kTimedOut  ? ERROR_TIMEOUT
                                             : ERROR_INVALID_DATA;
}

int64_t Area(const IntRect& inRect) { return int64_t(RectWidth(inRect)) * RectHeight(inRect); }

// The pixel limit of an importer used without a draw: the default MaxSize squared.
constexpr int64_t kDefaultPixelLimit = int64_t{2000} * 2000;

// The most working memory a trial decode of JPEG data may take.
constexpr int64_t kMaxTrialBytes = int64_t{64} << 20;

// Whether our own JPEG library decodes the data without a fatal error before the deadline. Read at an
// eighth of its size, which still decodes every entropy-coded block, with the components as stored.
bool DecodesCleanly(std::span<const uint8_t> inBytes, const Deadline& inDeadline) {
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
    theProps.deadline = inDeadline.When();
    if (theBytes <= 0 || theBytes > kMaxTrialBytes) return false;
    std::vector<uint8_t> thePixels(static_cast<size_t>(theBytes));
    theProps.pixels = thePixels.data();
    const bool theClean = ijl::Read(theProps, ijl::IOMode::kBufferReadEighth) == ijl::kOK;
    ijl::Free(theProps);
    return theClean;
}

// JPEG data GDI+ does not get: data whose marker segments do not walk to their end through a frame and a
// scan, or that our own JPEG library cannot decode (within the deadline); and four components (CMYK or
// YCCK), which it draws with the wrong colours. The next module draws those.
bool IsRefusedJPEG(std::span<const uint8_t> inBytes, const Deadline& inDeadline) {
    MemSource theSource(inBytes.data(), inBytes.size());
    JPEGParser theParser(&theSource);
    try {
        if (theParser.Parse() != 0 || !theParser.mFrameSeen || !theParser.mScanSeen || theParser.GetComponents() == 4)
            return true;
    } catch (const JPEGParser::Failure&) {
        return true;
    }
    return !DecodesCleanly(inBytes, inDeadline);
}

bool StartsWith(std::span<const uint8_t> inBytes, std::initializer_list<uint8_t> inSignature) {
    return inBytes.size() >= inSignature.size() && std::equal(inSignature.begin(), inSignature.end(), inBytes.begin());
}

// Whether the first bytes are those of a picture GDI+ is given, whatever the file is named: BMP, GIF, PNG,
// JPEG, TIFF and icons. Metafiles are drawn by our own decoder.
bool HasServedSignature(std::span<const uint8_t> inBytes) {
    return StartsWith(inBytes, {0xFF, 0xD8, 0xFF}) || StartsWith(inBytes, {'B', 'M'}) ||
           StartsWith(inBytes, {'G', 'I', 'F', '8', '7', 'a'}) || StartsWith(inBytes, {'G', 'I', 'F', '8', '9', 'a'}) ||
           StartsWith(inBytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) || StartsWith(inBytes, {'I', 'I', 42, 0}) ||
           StartsWith(inBytes, {'M', 'M', 0, 42}) || StartsWith(inBytes, {0, 0, 1, 0}) || StartsWith(inBytes, {0, 0, 2, 0});
}

// Whether the bytes are a picture GDI+ is given: of a served signature, and JPEG data only when GDI+
// reads it right.
bool IsServedPicture(std::span<const uint8_t> inBytes, const Deadline& inDeadline) {
    if (StartsWith(inBytes, {0xFF, 0xD8, 0xFF})) return !IsRefusedJPEG(inBytes, inDeadline);
    return HasServedSignature(inBytes);
}

uint32_t LittleEndianAt(std::span<const uint8_t> inBytes, size_t inAt, size_t inCount) {
    uint32_t theValue = 0;
    for (size_t i = inCount; i-- > 0;) theValue = theValue << 8 | inBytes[inAt + i];
    return theValue;
}

// The size a BMP, PNG or GIF header gives (for the pixel limit, before anything is decoded); empty for
// other data or a header cut short.
IntRect HeaderRect(std::span<const uint8_t> inBytes) {
    const auto Clamped = [](int64_t inSide) { return int32_t(std::min<int64_t>(inSide, INT32_MAX)); };
    if (StartsWith(inBytes, {'B', 'M'}) && inBytes.size() >= 26) {
        if (LittleEndianAt(inBytes, 14, 4) == 12)  // the old core header, of 16-bit sides
            return {0, 0, Clamped(LittleEndianAt(inBytes, 18, 2)), Clamped(LittleEndianAt(inBytes, 20, 2))};
        const auto theHeight = int32_t(LittleEndianAt(inBytes, 22, 4));  // negative: rows stored top-down
        return {0, 0, Clamped(int32_t(LittleEndianAt(inBytes, 18, 4))),
                Clamped(theHeight < 0 ? -int64_t(theHeight) : theHeight)};
    }
    if (StartsWith(inBytes, {0x89, 'P', 'N', 'G'}) && inBytes.size() >= 24) {
        const auto BigEndianAt = [&inBytes](size_t inAt) {
            return uint32_t(inBytes[inAt]) << 24 | uint32_t(inBytes[inAt + 1]) << 16 |
                   uint32_t(inBytes[inAt + 2]) << 8 | inBytes[inAt + 3];
        };
        return {0, 0, Clamped(BigEndianAt(16)), Clamped(BigEndianAt(20))};
    }
    if (StartsWith(inBytes, {'G', 'I', 'F', '8'}) && inBytes.size() >= 10)
        return {0, 0, Clamped(LittleEndianAt(inBytes, 6, 2)), Clamped(LittleEndianAt(inBytes, 8, 2))};
    return {};
}

// The colours of the top-left inWidth x inHeight pixels (B, G, R, A) divided by their alpha.
void DivideAlphaOut(const gdiplus::Surface& ioSurface, int32_t inWidth, int32_t inHeight) {
    for (int32_t y = 0; y < std::min(inHeight, ioSurface.height); ++y) {
        uint8_t* thePixel = ioSurface.pixels + y * ioSurface.rowBytes;
        for (int32_t x = 0; x < std::min(inWidth, ioSurface.width); ++x, thePixel += 4) {
            const uint32_t a = thePixel[3];
            if (a == 0 || a == 255) continue;
            for (int c = 0; c < 3; ++c)
                thePixel[c] = uint8_t(std::min<uint32_t>((thePixel[c] * 255u + a / 2) / a, 255));
        }
    }
}

// When the draw's work must end: the call's deadline, which the information search measuring the picture
// has spent from too; the default time-out from now for a call without one.
Deadline DrawDeadline(ImportTarget* inTarget) {
    const Deadline theDeadline = inTarget ? inTarget->DrawParams().CallDeadline() : Deadline();
    return theDeadline.IsSet() ? theDeadline : Deadline::After(Params::kDefaultTimeout);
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

// The page of a TIFF or frame of a GIF drawn, from 0.
uint32_t GDIPlusImporter::Page() const {
    return uint32_t(std::max(mTarget ? mTarget->DrawParams().mImage : 1, int32_t(1)) - 1);
}

const GDIPlusInput& GDIPlusImporter::Input() {
    if (!mInputMade) mInput = PrepareGDIPlusInput(mStream.Whole(), Page());
    mInputMade = true;
    return mInput;
}

std::span<const uint8_t> GDIPlusImporter::InputBytes() {
    return Input().bytes.empty() ? mStream.Whole() : std::span<const uint8_t>(mInput.bytes);
}

void GDIPlusImporter::LoadBitmap() {
    MV_ASSERT(mStreamMade);
    if (mBitmap.IsLoaded() || mError.HasErrors() || !mStreamMade) return;
    const Deadline theDeadline = DrawDeadline(mTarget);
    if (!IsServedPicture(mIStream, theDeadline) || Input().refusal) {
        // A trial decode the deadline ended is the call's time-out.
        mLastStatus = theDeadline.Passed() ? gdiplus::kTimedOut : gdiplus::kInvalidParameter;
        return;
    }
    // The picture is read once (a failure is the importer's error), so the helper is bounded by the
    // call's deadline, through its start and its draw too, and by the pixel limit; the page of a TIFF or
    // frame of a GIF is chosen there.
    const gdiplus::Limits theLimits{theDeadline.When(), mTarget ? mTarget->PixelLimit() : kDefaultPixelLimit};
    // The library decodes every frame of a GIF and every page of a TIFF, whichever is drawn: their areas
    // together are held to the budget before it sees them.
    if (const char* theRefusal = StatedImagesRefusal(InputBytes(), 0, theLimits.maxPixels)) {
        mInput.refusal = mRefusal = theRefusal;
        mLastStatus = gdiplus::kInvalidParameter;
        return;
    }
    mLastStatus = mBitmap.Load(InputBytes(), Input().pageAlone ? 0 : Page(), theLimits);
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
    if (mInputMade && mInput.refusal) mError.AddError(mInput.refusal);
    return false;
}

void GDIPlusImporter::Measure() {
    if (measured) return;
    measured = true;
    const Params* theParams = mTarget ? &mTarget->DrawParams() : nullptr;
    // A picture whose own header states a size GDI+ measures (small, and within the limit) is not searched:
    // the search's size would be put aside for GDI+'s.
    const IntRect theHeader = HeaderRect(InputBytes());
    const bool theSmall = Area(theHeader) > 0 && Area(theHeader) < minInfoPixels &&
                          !(mTarget && Area(theHeader) > mTarget->PixelLimit());
    // Bytes GDI+ is not given are not measured: the draw fails at once and the next module has the time.
    if (!theSmall && HasServedSignature(mStream.Whole())) {
        InfoAll theSearch;
        theSearch.Search(mStream, theParams ? theParams->mType.c_str() : "", DrawDeadline(mTarget));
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
    // A header that claims more pixels than the draw allows is refused by the drawer undecoded.
    if (mTarget && Area(theHeader) > mTarget->PixelLimit()) {
        mNatural = mBounds = theHeader;
        return;
    }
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
    // Every corner from the bounds' scale to the picture's, side by side.
    const auto Scale = [](int32_t& ioLeft, int32_t& ioRight, int32_t inBounds, int32_t inNatural) {
        if (inBounds == 0 || inBounds == inNatural) return;
        for (int32_t* theEdge : {&ioLeft, &ioRight})
            *theEdge = int32_t(std::clamp(std::floor(double(*theEdge) * inNatural / inBounds + 0.5), double(INT32_MIN),
                                          double(INT32_MAX)));
    };
    Scale(theRect.left, theRect.right, RectWidth(mBounds), RectWidth(mNatural));
    Scale(theRect.top, theRect.bottom, RectHeight(mBounds), RectHeight(mNatural));
    return theRect;
}

int GDIPlusImporter::CanTransform() {
    // A picture that may be transparent is placed by the drawer, whose placing keeps its alpha as every
    // module's; GDI+ draws opaque pictures itself.
    const bool theWhole = IsRectEmpty(sourceRect) || GetSourceRect() == mNatural;
    return theWhole && mTarget && mTarget->DrawParams().mMode == CombineMode::kCopy && OpenImage() &&
                   !mBitmap.MayHaveAlpha() && !Input().alpha
               ? 1
               : 0;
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
            if (theStatus == gdiplus::kOk && !theTransform && Input().premultiplied)
                DivideAlphaOut(theView, thePictureWidth, thePictureHeight);
        }
    }
    if (theStatus == gdiplus::kOk && theSurface != inTarget && inTarget->CopyFromDC(theCopy.GetHDC()) != 0)
        theStatus = gdiplus::kOutOfMemory;
    if (theStatus != gdiplus::kOk) Fail("Unable to draw image.", WinCodeOf(theStatus));
}
