#include "ImportExport/imagemagick/IMReader.h"

#include "Graphics/Metadata/IPTCUtils.h"
#include "Utilities/Geometry/IntRect.h"
#include "ImportExport/imagemagick/IMBoundedRead.h"
#include "ImportExport/imagemagick/IMFormatList.h"
#include "ImportExport/imagemagick/ImageMagick.h"
#include "ImportExport/imagemagick/JPEG2000Size.h"
#include "ImportExport/StatedImages.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Settings/Settings.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace {

constexpr int kNoData = 335;  // ImageMagick's "corrupt image" error severity

// A JPEG 2000 decoder keeps four bytes a sample for every component, whatever its depth: a picture's
// samples may take the bytes of twice a picture of the largest size allowed at four components (colour and
// alpha), as many components as it has, each at its own subsampling; its samples at most 16 bits deep
// (the depth MagickCore keeps).
constexpr int64_t kBytesPerJPEG2000Sample = 4;
constexpr int64_t kJPEG2000BudgetBytesPerPixel = kStatedImagesWorkPictures * 4 * kBytesPerJPEG2000Sample;
constexpr int32_t kDeepestSample = 16;

// Why a JPEG 2000 picture is refused before its decoder sees it; null when it may be read.
const char* JPEG2000Refusal(std::span<const uint8_t> inBytes, int64_t inMaxPixels) {
    JPEG2000Size theSize;
    switch (ReadJPEG2000Size(inBytes, theSize)) {
        case JPEG2000Header::kNone: return nullptr;
        case JPEG2000Header::kDamaged: return "Damaged JPEG 2000 header";
        case JPEG2000Header::kRead: break;
    }
    if (theSize.width > inMaxPixels / theSize.height ||
        theSize.samples > inMaxPixels * (kJPEG2000BudgetBytesPerPixel / kBytesPerJPEG2000Sample))
        return "Image samples exceed the limit";
    return theSize.deepest > kDeepestSample ? "Image samples deeper than 16 bits" : nullptr;
}

// MagickCore's limits are process-wide: every read sets the same ones, from MaxSize. No side beyond the
// pixel limit, and no pixel cache on disk.
void LimitMagickCore(int64_t inMaxPixels) {
    SetMagickResourceLimit(WidthResource, MagickSizeType(inMaxPixels));
    SetMagickResourceLimit(HeightResource, MagickSizeType(inMaxPixels));
    SetMagickResourceLimit(DiskResource, 0);
}

int64_t DefaultPixelLimit() {
    const int64_t theSide = ReadSetting(Setting::MaxSize);
    return theSide * theSide;
}

uint32_t BigEndian32(const uint8_t* inBytes) {
    return uint32_t(inBytes[0]) << 24 | uint32_t(inBytes[1]) << 16 | uint32_t(inBytes[2]) << 8 | inBytes[3];
}

// The resolution resource (1005) of a Photoshop document; false when it has none.
bool PSDResolution(const uint8_t* inData, uint64_t inLength, double& outX, double& outY) {
    constexpr uint64_t kHeader = 26;
    if (inLength < kHeader + 4) return false;
    const uint64_t theResources = kHeader + 4 + BigEndian32(inData + kHeader);  // after the colour-mode data
    if (theResources + 4 > inLength) return false;
    const uint64_t theSize = std::min<uint64_t>(BigEndian32(inData + theResources), inLength - theResources - 4);
    MemSource theBlock(inData + theResources + 4, theSize);
    MemSource theResource;
    FindPhotoshopResource(theBlock, 1005, theResource);
    if (!theResource.GetData()) return false;
    ReadPhotoshopResolution(theResource, outX, outY);
    return true;
}

}  // namespace

IMReader::IMReader() : mMaxPixels(DefaultPixelLimit()) {
    StartImageMagick();
    mException = AcquireExceptionInfo();
}

IMReader::~IMReader() {
    if (mImages) DestroyImageList(mImages);
    DestroyExceptionInfo(mException);
}

void IMReader::Clear() {
    if (mImages) mImages = DestroyImageList(mImages);
    mImages = nullptr;
    mDrawing.Clear();
    mPinged = false;
    mFormat.clear();
    mTimedOut = false;
    DestroyExceptionInfo(mException);
    mException = AcquireExceptionInfo();
}

void IMReader::Raise(int inSeverity, const char* inReason, const char* inDescription) {
    ThrowException(mException, ExceptionType(inSeverity), inReason, inDescription);
}

void IMReader::ReadFile(const char* inPath, const char* inType) {
    FileSource theFile;
    if (!inPath || theFile.Open(inPath) != 0 || !theFile.IsOpen()) {
        Raise(kNoData, "No image data provided", inType && *inType ? inType : inPath);
        return;
    }
    ReadData(theFile.GetData(), int64_t(std::min<uint64_t>(theFile.GetSize(), INT64_MAX)), inType && *inType ? inType : inPath);
}

void IMReader::ReadData(const void* inData, int64_t inLength, const char* inType) {
    mPinged = mQuickRead != 0;
    if (!inData || inLength <= 0) {
        Raise(kNoData, "No image data provided", inType);
        return;
    }
    ImageInfo* theInfo = CloneImageInfo(nullptr);
    theInfo->ping = mQuickRead ? MagickTrue : MagickFalse;
    // The format comes from the bytes alone; the caller's type names nothing ImageMagick sees.
    SetImageInfoBlob(theInfo, inData, size_t(inLength));
    SetImageInfo(theInfo, 0, mException);
    mFormat = theInfo->magick;
    const std::span<const uint8_t> theBytes(static_cast<const uint8_t*>(inData), size_t(inLength));
    if (!mFormat.empty() && IsAllowedIMFormat(mFormat) && !IsIMExcludedFormat(mFormat)) {
        const char* theRefusal = JPEG2000Refusal(theBytes, mMaxPixels);
        if (const char* theStated = !theRefusal && !mQuickRead ? StatedImagesRefusal(theBytes, mWanted, mMaxPixels) : nullptr) {
            // A read measured first that its stated images refuse is a quick read (SetPingFirst).
            if (mPingFirst > 0) {
                theInfo->ping = MagickTrue;
                mPinged = true;
            } else {
                theRefusal = theStated;
            }
        }
        if (theRefusal) {
            Raise(ResourceLimitError, theRefusal, inType);
        } else {
            const bool theWhole = theInfo->ping == MagickFalse;
            theInfo->affirm = MagickTrue;
            if (mWanted > 0 && theWhole) {
                theInfo->scene = size_t(mWanted - 1);
                theInfo->number_scenes = 1;
            }
            LimitMagickCore(mMaxPixels);
            Image* theImages = nullptr;
            IMDrawingRows theDrawing;
            bool thePinged = false;
            const IMReadEnd theEnd = IMReadBounded(theInfo, theBytes, mMaxPixels, mDeadline, mException, theImages, mPixels,
                                                   &theDrawing, theWhole ? mPingFirst : 0, &thePinged);
            mPinged = mPinged || thePinged;
            if (theEnd == IMReadEnd::kTimedOut) {
                mTimedOut = true;
                Raise(ResourceLimitError, "Time limit exceeded", inType);
            }
            if (theImages) {
                if (mImages) DestroyImageList(mImages);
                mImages = theImages;
                mDrawing = std::move(theDrawing);
            }
        }
    } else if (!mFormat.empty() && !IsIMExcludedFormat(mFormat)) {
        Raise(kNoData, "Image format not allowed", mFormat.c_str());
    }
    DestroyImageInfo(theInfo);
    if (mImages && mFormat == "PSD") {
        // A Photoshop document's resolution comes from its resolution resource.
        double theX = 0, theY = 0;
        if (PSDResolution(static_cast<const uint8_t*>(inData), uint64_t(inLength), theX, theY))
            for (Image* i = mImages; i; i = GetNextImageInList(i))
                i->units = PixelsPerInchResolution, i->x_resolution = theX, i->y_resolution = theY;
    }
    if (!mImages && mException->severity == UndefinedException) Raise(kNoData, "Unable to detect image type", inType);
}

int32_t IMReader::GetImageCount() const {
    return mImages ? int32_t(std::min<size_t>(GetImageListLength(mImages), INT32_MAX)) : 0;
}

_Image* IMReader::GetImage(int32_t inNumber) const {
    if (!mImages || inNumber < 1) return nullptr;
    return GetImageFromList(mImages, inNumber - 1);
}

int32_t IMReader::GetWidth() const { return mImages ? int32_t(std::min<size_t>(mImages->columns, INT32_MAX)) : 0; }
int32_t IMReader::GetHeight() const { return mImages ? int32_t(std::min<size_t>(mImages->rows, INT32_MAX)) : 0; }
int64_t IMReader::GetPixelCount() const { return mImages ? int64_t(mImages->columns) * int64_t(mImages->rows) : 0; }

const char* IMReader::GetErrorText() const {
    if (mException->severity == UndefinedException || mException->severity == DelegateWarning) return nullptr;
    return mException->reason ? mException->reason : "";
}

const char* IMReader::GetRefusalText() const {
    if (mTimedOut || mException->severity != ResourceLimitError) return nullptr;
    return mException->reason ? mException->reason : nullptr;
}

IntRect IMImageRect(const _Image* inImage) {
    if (!inImage) return {};
    return {0, 0, int32_t(std::min<size_t>(inImage->columns, INT32_MAX)), int32_t(std::min<size_t>(inImage->rows, INT32_MAX))};
}

namespace {

// The page offset, when the picture has a page size (the bounds then start there).
bool PageOffset(const _Image& inImage, int64_t& outX, int64_t& outY) {
    const RectangleInfo& thePage = inImage.page;
    if (thePage.width == 0 || thePage.height == 0) return false;
    outX = std::clamp<int64_t>(thePage.x, -INT32_MAX / 2, INT32_MAX / 2);
    outY = std::clamp<int64_t>(thePage.y, -INT32_MAX / 2, INT32_MAX / 2);
    return true;
}

// A GIF's page is its logical screen, on which the frame lies at the page offset.
bool IsGIFFrame(const _Image& inImage) {
    return std::strcmp(inImage.magick, "GIF") == 0 && inImage.page.width != 0 && inImage.page.height != 0;
}

// How much wider than its pixel count the picture shows: vertical / horizontal resolution, 1 when they
// agree or the horizontal one is unknown.
double WidthRatio(const _Image& inImage) {
    const double theX = inImage.x_resolution, theY = inImage.y_resolution;
    return theX != 0 && theX != theY && theY > 0 ? theY / theX : 1.0;
}

}  // namespace

IntRect IMImageBounds(const _Image* inImage) {
    IntRect theRect = IMImageRect(inImage);
    if (!inImage) return theRect;
    int64_t theLeft = 0, theTop = 0;
    if (PageOffset(*inImage, theLeft, theTop)) {
        const RectangleInfo& thePage = inImage->page;
        if (IsGIFFrame(*inImage)) theLeft = theTop = 0;
        theRect = {int32_t(theLeft), int32_t(theTop),
                   int32_t(std::min<int64_t>(theLeft + int64_t(std::min<size_t>(thePage.width, INT32_MAX / 2)), INT32_MAX)),
                   int32_t(std::min<int64_t>(theTop + int64_t(std::min<size_t>(thePage.height, INT32_MAX / 2)), INT32_MAX))};
    }
    if (const double theRatio = WidthRatio(*inImage); theRatio != 1.0) {
        const double theWidth = double(theRect.right - theRect.left) * theRatio;
        theRect.right = theRect.left + int32_t(std::clamp(theWidth, 0.0, double(INT32_MAX / 2)));
    }
    return theRect;
}

bool IMIsPartOfScreen(const _Image* inImage) {
    if (!inImage || !IsGIFFrame(*inImage)) return false;
    const RectangleInfo& thePage = inImage->page;
    return thePage.x != 0 || thePage.y != 0 || thePage.width != inImage->columns || thePage.height != inImage->rows;
}

IntRect IMMapRect(const _Image* inImage, const IntRect& inRect) {
    if (!inImage) return inRect;
    int64_t theX = 0, theY = 0;
    PageOffset(*inImage, theX, theY);
    const double theRatio = WidthRatio(*inImage);
    // Rounded, so that the right side of the bounds maps back onto the picture's last column.
    const auto theColumn = [&](int32_t inX) { return ClampToInt32(std::round(double(inX - theX) / theRatio)); };
    return {theColumn(inRect.left), ClampToInt32(int64_t(inRect.top) - theY), theColumn(inRect.right),
            ClampToInt32(int64_t(inRect.bottom) - theY)};
}
