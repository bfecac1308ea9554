/*
 * Encodes a bitmap in memory through ImageMagick and hands out the block as data and dataSize.
 * Write settles on a format name, checks that it is allowed and has an encoder, copies the bitmap
 * into an image, sets the options and calls ImageToBlob. Failures on the way gather in the one
 * exception record the constructor acquires, which GetErrorText reads.
 */
#include "ImportExport/imagemagick/IMExporter.h"

#include "ImportExport/imagemagick/IMFormatList.h"
#include "ImportExport/imagemagick/IMBitmap.h"
#include "ImportExport/imagemagick/ImageMagick.h"
#include "Utilities/Text/CLocaleFormat.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr int kNoEncoder = 415;  // ImageMagick's "missing delegate" error severity

// What follows the last dot: "a.b.png" gives "png". Null, a name without a dot and one ending in a
// dot give an empty string.
std::string Extension(const char* inName) {
    const std::string theName = inName ? inName : "";
    const size_t theDot = theName.rfind('.');
    return theDot == std::string::npos ? std::string() : theName.substr(theDot + 1);
}

}  // namespace

IMExporter::IMExporter() {
    StartImageMagick();
    mException = AcquireExceptionInfo();
}

IMExporter::~IMExporter() {
    // data points into this block, so it must not be used once the writer is gone.
    if (mBlob) RelinquishMagickMemory(mBlob);
    DestroyExceptionInfo(mException);
}

const char* IMExporter::GetErrorText() const {
    // A delegate warning counts as no error. Any other severity, warnings included, gives a text,
    // if need be an empty one, so null alone means nothing to report.
    if (mException->severity == UndefinedException || mException->severity == DelegateWarning) return nullptr;
    return mException->reason ? mException->reason : "";
}

int32_t IMExporter::Write() {
    if (!bitmap) return 1;
    // The format: the type's extension, else the type, else the path's extension.
    std::string theFormat = Extension(type);
    if (theFormat.empty()) theFormat = type ? type : "";
    if (theFormat.empty() && toFile) theFormat = Extension(path);
    // The unsigned char matters: toupper is undefined for negative char values.
    std::transform(theFormat.begin(), theFormat.end(), theFormat.begin(), [](unsigned char c) { return std::toupper(c); });
    // The allow-list is asked first, so a name that is not on it never reaches MagickCore's
    // look-up.
    const MagickInfo* theInfo = IsAllowedIMFormat(theFormat) ? GetMagickInfo(theFormat.c_str(), mException) : nullptr;
    if (!theInfo || !GetImageEncoder(theInfo)) {
        ThrowException(mException, ExceptionType(kNoEncoder), "No image encoder available", theFormat.c_str());
        return 1;
    }
    Image* theImage = BitmapToIMImage(*bitmap, mException);
    if (!theImage) {
        // A bitmap that cannot be locked or copied gives null without raising anything, so a
        // reason is supplied here.
        if (!GetErrorText()) ThrowException(mException, ResourceLimitError, "Unable to copy bitmap", theFormat.c_str());
        return 1;
    }
    ImageInfo* theRecord = CloneImageInfo(nullptr);
    // 1024 is full quality: 768 becomes 75, and larger values stop at 100. The product is taken in
    // 64 bits so it cannot overflow.
    theRecord->quality = size_t(std::min<int64_t>(int64_t(quality) * 100 / 1024, 100));
    theRecord->interlace = interlace ? LineInterlace : NoInterlace;
    if (hres && vres) {
        theImage->units = PixelsPerInchResolution;
        theImage->x_resolution = hres, theImage->y_resolution = vres;
        CloneString(&theRecord->density, FormatCLocaleText("%fx%f", double(hres), double(vres)).c_str());
    }
    theImage->matte = alpha ? MagickTrue : MagickFalse;
    CopyMagickString(theImage->magick, theFormat.c_str(), MaxTextExtent);
    CopyMagickString(theRecord->magick, theFormat.c_str(), MaxTextExtent);
    // A prefix with no path behind it, such as "PNG:", names the coder.
    CopyMagickString(theRecord->filename, (theFormat + ":").c_str(), MaxTextExtent);
    CopyMagickString(theImage->filename, (theFormat + ":").c_str(), MaxTextExtent);
    theRecord->affirm = MagickTrue;
    size_t theSize = 0;
    mBlob = ImageToBlob(theRecord, theImage, &theSize, mException);
    // dataSize has 32 bits, so a larger block is not handed out; mBlob still holds it for the
    // destructor.
    if (mBlob && theSize > 0 && theSize <= size_t(INT32_MAX)) {
        data = static_cast<const uint8_t*>(mBlob);
        dataSize = int32_t(theSize);
    } else if (!GetErrorText()) {
        ThrowException(mException, ExceptionType(kNoEncoder), "No output written", theFormat.c_str());
    }
    DestroyImageInfo(theRecord);
    DestroyImage(theImage);
    // The block decides, not the exception: a warning raised while encoding still returns 0.
    return data ? 0 : 1;
}
