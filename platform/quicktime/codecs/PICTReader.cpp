#include "platform/quicktime/codecs/PICTReader.h"

#include "platform/quicktime/QTErrors.h"
#include "platform/quicktime/engine/PictureSniff.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>

namespace qt::codecs {

using engine::kPICTFrameAt;
using engine::kPICTVersionAt;
using engine::PICTWord;

namespace {

std::mutex gPICTMagickLock;

// MagickCore started for the engine when the process has not started it yet. The library stays loaded
// when the engine is unloaded: its state (and its threads) outlive the engine.
bool StartMagickForPICT() {
    std::lock_guard theLock(gPICTMagickLock);
    if (IsMagickCoreInstantiated()) return true;
    Dl_info theInfo{};
    if (dladdr(reinterpret_cast<void*>(&MagickCoreGenesis), &theInfo) != 0 && theInfo.dli_fname != nullptr)
        dlopen(theInfo.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    MagickCoreGenesis(nullptr, MagickFalse);
    return IsMagickCoreInstantiated();
}

MagickBooleanType PICTProgress(const char*, MagickOffsetType, MagickSizeType, void*) {
    return PastDeadline() ? MagickFalse : MagickTrue;
}

struct PICTExceptionFree {
    void operator()(ExceptionInfo* inInfo) const { DestroyExceptionInfo(inInfo); }
};
struct PICTImageInfoFree {
    void operator()(ImageInfo* inInfo) const { DestroyImageInfo(inInfo); }
};
struct PICTImageFree {
    void operator()(Image* inImage) const { DestroyImageList(inImage); }
};

Fixed PICTResolution(double inValue, ResolutionType inUnits) {
    const double theInch = inUnits == PixelsPerCentimeterResolution ? inValue * 2.54 : inValue;
    return FixedDotsPerInch(theInch);
}

}  // namespace

OSErr DecodePICT(std::span<const uint8_t> inBytes, DecodedPicture& outPicture) {
    if (inBytes.size() < kPICTVersionAt + 2) return kNotEnoughData;
    const uint8_t* f = inBytes.data() + kPICTFrameAt;
    const int64_t theWidth = PICTWord(f + 6) - PICTWord(f + 2);
    const int64_t theHeight = PICTWord(f + 4) - PICTWord(f);
    if (theWidth <= 0 || theHeight <= 0) return kInvalidData;
    if (!SizeAllowed(theWidth, theHeight)) return kMemFull;
    if (!StartMagickForPICT()) return kCantFindHandler;

    std::unique_ptr<ExceptionInfo, PICTExceptionFree> theException(AcquireExceptionInfo());
    std::unique_ptr<ImageInfo, PICTImageInfoFree> theInfo(AcquireImageInfo());
    if (!theException || !theInfo) return kMemFull;
    const MagickInfo* theCoder = GetMagickInfo("PICT", theException.get());
    if (theCoder == nullptr || theCoder->decoder == nullptr) return kCantFindHandler;
    SetImageInfoBlob(theInfo.get(), inBytes.data(), inBytes.size());
    std::strcpy(theInfo->magick, "PICT");
    std::strcpy(theInfo->filename, "PICT:picture");
    theInfo->affirm = MagickTrue;
    SetImageInfoProgressMonitor(theInfo.get(), PICTProgress, nullptr);
    std::unique_ptr<Image, PICTImageFree> theImage(theCoder->decoder(theInfo.get(), theException.get()));
    if (PastDeadline()) return kTimedOut;
    const ExceptionType theSeverity = theException->severity;
    if (theSeverity == ResourceLimitError) return kMemFull;
    if (!theImage || theSeverity >= ErrorException) return kInvalidData;
    if (!SizeAllowed(int64_t(theImage->columns), int64_t(theImage->rows))) return kMemFull;

    outPicture.width = int32_t(theImage->columns);
    outPicture.height = int32_t(theImage->rows);
    outPicture.bgra.resize(size_t(outPicture.width) * size_t(outPicture.height) * 4);
    if (ExportImagePixels(theImage.get(), 0, 0, theImage->columns, theImage->rows, "BGRA", CharPixel,
                          outPicture.bgra.data(), theException.get()) == MagickFalse)
        return kInvalidData;
    outPicture.hasAlpha = theImage->matte != MagickFalse;
    outPicture.depth = outPicture.hasAlpha ? 32 : 24;
    outPicture.hRes = PICTResolution(theImage->x_resolution, theImage->units);
    outPicture.vRes = PICTResolution(theImage->y_resolution, theImage->units);
    return kNoErr;
}

}  // namespace qt::codecs
