#include "platform/quicktime/codecs/PICTReader.h"

#include "platform/quicktime/QTErrors.h"
#include "platform/quicktime/codecs/PICTOpcodes.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <time.h>

namespace qt::codecs {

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

bool PICTPastDeadline(int64_t inDeadlineMs) {
    if (inDeadlineMs <= 0) return false;
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    return int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000 >= inDeadlineMs;
}

// One decode through MagickCore over its own copy of the bytes.
struct PICTDecodeJob {
    std::vector<uint8_t> bytes;
    int64_t deadlineMs = 0;
    int64_t maxPixels = 0;
    const MagickInfo* coder = nullptr;
    DecodedPicture picture;

    // The coder reports progress only between its steps and goes on when told to stop: past the deadline
    // the rest of its bytes are overwritten, so that its next read finds damage and the decode ends there.
    static MagickBooleanType Progress(const char*, MagickOffsetType, MagickSizeType, void* inJob) {
        auto* theJob = static_cast<PICTDecodeJob*>(inJob);
        if (!PICTPastDeadline(theJob->deadlineMs)) return MagickTrue;
        std::fill(theJob->bytes.begin(), theJob->bytes.end(), uint8_t(0xFF));
        return MagickFalse;
    }

    OSErr Decode() {
        std::unique_ptr<ExceptionInfo, PICTExceptionFree> theException(AcquireExceptionInfo());
        std::unique_ptr<ImageInfo, PICTImageInfoFree> theInfo(AcquireImageInfo());
        if (!theException || !theInfo) return kMemFull;
        SetImageInfoBlob(theInfo.get(), bytes.data(), bytes.size());
        std::strcpy(theInfo->magick, "PICT");
        std::strcpy(theInfo->filename, "PICT:picture");
        theInfo->affirm = MagickTrue;
        SetImageInfoProgressMonitor(theInfo.get(), Progress, this);
        std::unique_ptr<Image, PICTImageFree> theImage(coder->decoder(theInfo.get(), theException.get()));
        if (PICTPastDeadline(deadlineMs)) return kTimedOut;
        const ExceptionType theSeverity = theException->severity;
        if (theSeverity == ResourceLimitError) return kMemFull;
        if (!theImage || theSeverity >= ErrorException) return kInvalidData;
        const int64_t theWidth = int64_t(theImage->columns), theHeight = int64_t(theImage->rows);
        if (theWidth < 1 || theHeight < 1 || theWidth > INT16_MAX || theHeight > INT16_MAX ||
            (maxPixels > 0 && theWidth * theHeight > maxPixels))
            return kMemFull;

        picture.width = int32_t(theWidth);
        picture.height = int32_t(theHeight);
        picture.bgra.resize(size_t(theWidth) * size_t(theHeight) * 4);
        if (ExportImagePixels(theImage.get(), 0, 0, theImage->columns, theImage->rows, "BGRA", CharPixel,
                              picture.bgra.data(), theException.get()) == MagickFalse)
            return kInvalidData;
        picture.hasAlpha = theImage->matte != MagickFalse;
        picture.depth = picture.hasAlpha ? 32 : 24;
        picture.hRes = PICTResolution(theImage->x_resolution, theImage->units);
        picture.vRes = PICTResolution(theImage->y_resolution, theImage->units);
        return kNoErr;
    }
};

}  // namespace

OSErr DecodePICT(std::span<const uint8_t> inBytes, DecodedPicture& outPicture) {
    const OperationLimits theLimits = Limits();
    PICTWork theWork;
    if (const OSErr theError = WalkPICT(inBytes, theLimits.maxPixels, theWork); theError != kNoErr) {
        if (theWork.why != nullptr) Refuse(theWork.why);
        return theError;
    }
    if (!StartMagickForPICT()) return kCantFindHandler;
    std::unique_ptr<ExceptionInfo, PICTExceptionFree> theException(AcquireExceptionInfo());
    if (!theException) return kMemFull;
    const MagickInfo* theCoder = GetMagickInfo("PICT", theException.get());
    if (theCoder == nullptr || theCoder->decoder == nullptr) return kCantFindHandler;

    // The decode cannot be interrupted: the worker it runs in is ended at the deadline, and a decode that
    // finishes after it is the time-out all the same.
    PICTDecodeJob theJob;
    theJob.bytes.assign(inBytes.begin(), inBytes.end());
    theJob.deadlineMs = theLimits.deadlineMs;
    theJob.maxPixels = theLimits.maxPixels;
    theJob.coder = theCoder;
    OSErr theResult = kMemFull;
    try {
        theResult = theJob.Decode();
    } catch (const std::bad_alloc&) {
    }
    if (PICTPastDeadline(theLimits.deadlineMs)) return kTimedOut;
    if (theResult == kNoErr) outPicture = std::move(theJob.picture);
    return theResult;
}

}  // namespace qt::codecs
