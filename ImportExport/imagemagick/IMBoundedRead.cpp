#include "ImportExport/imagemagick/IMBoundedRead.h"

#include "ImportExport/imagemagick/IMPixels.h"
#include "ImportExport/imagemagick/ImageMagick.h"
#include "platform/kernel/WorkerPool.h"
#include "platform/magick/MagickWorker.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace kernel = platform::kernel;
namespace magick = platform::magick;
using Clock = kernel::WorkerProcess::Clock;
using Result = kernel::WorkerProcess::Result;

// Reads running at once, and workers started ahead.
constexpr int kMostWorkers = 8;
constexpr int kWaitingWorkers = 1;
// A worker's address space: MagickCore and its coders, four times the bytes, and for each pixel allowed the
// pixel cache, a coder's working copies and the samples sent back.
constexpr uint64_t kBaseMemory = uint64_t{1} << 30;
constexpr uint64_t kBytesPerPixel = 64;
constexpr uint64_t kMostMemory = uint64_t{16} << 30;
// The most a reply without pixels may carry: the images' records and profiles.
constexpr uint64_t kMostBesidesPixels = uint64_t{256} << 20;
constexpr auto kJobEndTime = std::chrono::seconds(2);
// When the read has no deadline of its own.
constexpr auto kLongestRead = std::chrono::hours(1);

kernel::WorkerPool& ReadWorkers() {
    static kernel::WorkerPool thePool({magick::kProgram, "",
                                       [] {
                                           return std::vector<std::string>{
                                               std::string(magick::kPolicyVariable) + "=" + IMSecurityPolicy(),
                                               "OMP_NUM_THREADS=1", "MAGICK_THREAD_LIMIT=1"};
                                       },
                                       kMostWorkers, kWaitingWorkers, true});
    return thePool;
}

template <class T>
bool Take(std::span<const uint8_t>& ioBytes, T& outValue) {
    if (ioBytes.size() < sizeof outValue) return false;
    std::memcpy(&outValue, ioBytes.data(), sizeof outValue);
    ioBytes = ioBytes.subspan(sizeof outValue);
    return true;
}

// The text, cut to fit with its terminating zero.
void CopyText(char* outText, size_t inSize, const char* inFrom) {
    const size_t theLength = strnlen(inFrom, inSize - 1);
    std::memcpy(outText, inFrom, theLength);
    outText[theLength] = 0;
}

template <class E>
E EnumOf(int32_t inValue, E inLast) {
    return inValue >= 0 && inValue <= int32_t(inLast) ? E(inValue) : E(0);
}

void DestroyList(Image* inImages) {
    if (inImages) DestroyImageList(inImages);
}

// Whether an image of that colour space may come in that form: none when none are wanted, its samples as it
// has them, or, for a drawing, the rows IMExportBGRA would take of a picture it exports straight.
bool SoundForm(magick::PixelForm inForm, const Image* inImage, bool inPing, IMReadPixels inPixels) {
    using enum magick::PixelForm;
    const bool theCMYK = IMIsCMYK(inImage);
    const bool theDrawing = inPixels == IMReadPixels::kDrawing;
    if (inPing || inPixels == IMReadPixels::kNone) return inForm == kNone;
    switch (inForm) {
        case kShortRGBA: return !theCMYK;
        case kShortCMYKA: return theCMYK;
        case kCharBGRA: return theDrawing && !theCMYK && IMIsExportedStraight(inImage);
        case kCharCMYK: return theDrawing && theCMYK;
        case kNone: break;
    }
    return false;
}

// One image made from its record, profiles and pixels at the front of ioBytes; null when they are not sound.
// Its pixels are within the payload, which the worker's memory bounds. Rows a drawing takes are left in the
// payload, named in ioDrawing (given for a drawing), and the image is made without pixels.
Image* ImageOf(std::span<const uint8_t>& ioBytes, bool inPing, IMReadPixels inPixels, IMDrawingRows* ioDrawing,
               ExceptionInfo* ioException) {
    constexpr uint64_t kMostSide = uint64_t{1} << 31;
    magick::ImageRecord theRecord;
    if (!Take(ioBytes, theRecord) || theRecord.columns == 0 || theRecord.rows == 0 || theRecord.columns > kMostSide ||
        theRecord.rows > kMostSide)
        return nullptr;
    std::unique_ptr<Image, decltype(&DestroyImage)> theImage(AcquireImage(nullptr), DestroyImage);
    if (!theImage) return nullptr;
    Image* i = theImage.get();
    i->colorspace = EnumOf(theRecord.colorspace, LinearGRAYColorspace);
    const uint64_t theArea = theRecord.columns * theRecord.rows;
    const magick::PixelForm theForm = theRecord.pixelForm;
    if (!SoundForm(theForm, i, inPing, inPixels) ||
        (theForm != magick::PixelForm::kNone && theArea > ioBytes.size()) ||
        theRecord.pixelBytes != theArea * magick::PixelBytes(theForm))
        return nullptr;
    for (uint32_t p = 0; p < theRecord.profileCount; ++p) {
        magick::ProfileRecord theProfile;
        if (!Take(ioBytes, theProfile) || theProfile.bytes > ioBytes.size()) return nullptr;
        theProfile.name[magick::kNameBytes - 1] = 0;
        StringInfo* theInfo = AcquireStringInfo(size_t(theProfile.bytes));
        SetStringInfoDatum(theInfo, ioBytes.data());
        SetImageProfile(i, theProfile.name, theInfo);
        DestroyStringInfo(theInfo);
        ioBytes = ioBytes.subspan(size_t(theProfile.bytes));
    }
    i->columns = size_t(theRecord.columns);
    i->rows = size_t(theRecord.rows);
    if (ioBytes.size() < theRecord.pixelBytes) return nullptr;
    const std::span<const uint8_t> thePixels = ioBytes.first(size_t(theRecord.pixelBytes));
    ioBytes = ioBytes.subspan(size_t(theRecord.pixelBytes));
    switch (theForm) {
        case magick::PixelForm::kNone: i->ping = MagickTrue; break;
        case magick::PixelForm::kCharBGRA:
        case magick::PixelForm::kCharCMYK:
            // Never a pixel cache: what reads its pixels finds none.
            i->ping = MagickTrue;
            ioDrawing->images.push_back({i, thePixels});
            break;
        case magick::PixelForm::kShortRGBA:
        case magick::PixelForm::kShortCMYKA:
            if (!SetImageExtent(i, i->columns, i->rows) ||
                !ImportImagePixels(i, 0, 0, i->columns, i->rows, theForm == magick::PixelForm::kShortCMYKA ? "CMYKA" : "RGBA",
                                   ShortPixel, thePixels.data())) {
                InheritException(ioException, &i->exception);
                return nullptr;
            }
            break;
    }
    i->depth = std::clamp<size_t>(size_t(theRecord.depth), 1, 32);
    // A palette's colour count tells the depth the picture had; the pixels come without the palette.
    i->colors = size_t(std::min<uint64_t>(theRecord.colors, 1 << 16));
    i->quality = size_t(std::min<uint64_t>(theRecord.quality, 100));
    i->matte = theRecord.matte ? MagickTrue : MagickFalse;
    i->units = EnumOf(theRecord.units, PixelsPerCentimeterResolution);
    i->orientation = EnumOf(theRecord.orientation, LeftBottomOrientation);
    i->interlace = EnumOf(theRecord.interlace, PNGInterlace);
    i->compression = EnumOf(theRecord.compression, WebPCompression);
    i->x_resolution = std::isfinite(theRecord.xResolution) ? std::clamp(theRecord.xResolution, 0.0, 1e7) : 0.0;
    i->y_resolution = std::isfinite(theRecord.yResolution) ? std::clamp(theRecord.yResolution, 0.0, 1e7) : 0.0;
    constexpr int64_t kMostPage = int64_t{1} << 31;
    i->page.width = size_t(std::min<uint64_t>(theRecord.pageWidth, kMostPage));
    i->page.height = size_t(std::min<uint64_t>(theRecord.pageHeight, kMostPage));
    i->page.x = ssize_t(std::clamp<int64_t>(theRecord.pageX, -kMostPage, kMostPage));
    i->page.y = ssize_t(std::clamp<int64_t>(theRecord.pageY, -kMostPage, kMostPage));
    i->background_color.red = Quantum(theRecord.background[0]);
    i->background_color.green = Quantum(theRecord.background[1]);
    i->background_color.blue = Quantum(theRecord.background[2]);
    i->background_color.opacity = Quantum(theRecord.background[3]);
    i->delay = size_t(std::min<uint64_t>(theRecord.delay, UINT32_MAX));
    i->iterations = size_t(std::min<uint64_t>(theRecord.iterations, UINT32_MAX));
    i->dispose = EnumOf(theRecord.dispose, PreviousDispose);
    theRecord.magick[magick::kNameBytes - 1] = 0;
    CopyText(i->magick, MaxTextExtent, theRecord.magick);
    return theImage.release();
}

// The image list of a reply's payload; null when it is not sound (and ioDrawing, when given, then names no
// rows).
Image* ImagesOf(std::span<const uint8_t> inPayload, uint32_t inCount, bool inPing, IMReadPixels inPixels,
                IMDrawingRows* ioDrawing, ExceptionInfo* ioException) {
    Image* theImages = nullptr;
    const auto theUnsound = [&] {
        DestroyList(theImages);
        if (ioDrawing) ioDrawing->Clear();
        return nullptr;
    };
    for (uint32_t n = 0; n < inCount; ++n) {
        Image* theImage = ImageOf(inPayload, inPing, inPixels, ioDrawing, ioException);
        if (!theImage) return theUnsound();
        AppendImageToList(&theImages, theImage);
    }
    if (!inPayload.empty()) return theUnsound();
    return theImages;
}

}  // namespace

const uint8_t* IMDrawingRows::Of(const _Image* inImage) const {
    for (const Rows& theRows : images)
        if (theRows.image == inImage) return theRows.bytes.data();
    return nullptr;
}

IMReadEnd IMReadBounded(const _ImageInfo* inInfo, std::span<const uint8_t> inBytes, int64_t inMaxPixels,
                        const Deadline& inDeadline, _ExceptionInfo* ioException, _Image*& outImages,
                        IMReadPixels inPixels, IMDrawingRows* outDrawing, int64_t inPingFirst, bool* outPinged) {
    outImages = nullptr;
    if (outPinged) *outPinged = false;
    if (outDrawing) outDrawing->Clear();
    if (inPixels == IMReadPixels::kDrawing && !outDrawing) inPixels = IMReadPixels::kSamples;
    if (inDeadline.Passed()) return IMReadEnd::kTimedOut;
    const Clock::time_point theDeadline = inDeadline.IsSet() ? inDeadline.When() : Clock::now() + kLongestRead;
    kernel::WorkerPool& thePool = ReadWorkers();
    const auto Refuse = [&](Result inResult) {
        if (inResult == Result::kTimedOut) return IMReadEnd::kTimedOut;
        if (inResult == Result::kOutOfMemory)
            ThrowException(ioException, ResourceLimitError, "MemoryAllocationFailed", inInfo->magick);
        else
            ThrowException(ioException, CorruptImageError, "UnableToReadImage", inInfo->magick);
        return IMReadEnd::kRead;
    };
    std::unique_ptr<kernel::WorkerProcess> theWorker;
    if (const Result theTake = thePool.TakeStarted(theDeadline, theWorker); theTake != Result::kOk) return Refuse(theTake);
    const uint64_t theMostPixels = inMaxPixels > 0 ? uint64_t(inMaxPixels) : kMostMemory;
    magick::Request theRequest;
    theRequest.ping = inInfo->ping ? 1 : 0;
    theRequest.pingFirst = theRequest.ping ? 0 : std::max<int64_t>(inPingFirst, 0);
    theRequest.pixels = inPixels == IMReadPixels::kDrawing ? magick::kDrawing
                        : inPixels == IMReadPixels::kNone  ? magick::kNoPixels
                                                           : magick::kSamples;
    theRequest.scene = inInfo->scene;
    theRequest.numberScenes = inInfo->number_scenes;
    CopyText(theRequest.format, magick::kNameBytes, inInfo->magick);
    theRequest.maxPixels = int64_t(std::min<uint64_t>(theMostPixels, INT64_MAX));
    theRequest.deadlineMs = inDeadline.IsSet()
                                ? std::chrono::duration_cast<std::chrono::milliseconds>(theDeadline.time_since_epoch()).count()
                                : 0;
    const uint64_t theBounded = std::min(theMostPixels, kMostMemory / kBytesPerPixel);
    theRequest.memoryLimit =
        std::min(kBaseMemory + 4 * std::min<uint64_t>(inBytes.size(), kMostMemory) + kBytesPerPixel * theBounded, kMostMemory);
    theRequest.byteCount = inBytes.size();
    magick::Reply theReply;
    // Shared with the drawing's rows, which stay where they came.
    const auto thePayload = std::make_shared<kernel::WorkerPayload>();
    const auto thePayloadSize = [](std::span<const uint8_t> inHeader) -> int64_t {
        magick::Reply theHeader;
        std::memcpy(&theHeader, inHeader.data(), sizeof theHeader);
        return theHeader.magic == magick::kReplyMagic && theHeader.payloadBytes <= uint64_t(INT64_MAX)
                   ? int64_t(theHeader.payloadBytes)
                   : -1;
    };
    // What the worker's memory could hold (a list may hold several images); the records alone without pixels.
    const uint64_t theMostPayload =
        theRequest.ping || inPixels == IMReadPixels::kNone ? kMostBesidesPixels : theRequest.memoryLimit;
    const Result theResult = theWorker->Exchange(
        std::span(reinterpret_cast<const uint8_t*>(&theRequest), sizeof theRequest), inBytes, -1,
        std::span(reinterpret_cast<uint8_t*>(&theReply), sizeof theReply), thePayloadSize, theMostPayload, theDeadline,
        *thePayload);
    // Only a read that asked to be measured first may answer with its ping.
    const Result theAnswer =
        theResult == Result::kOk && (theReply.pinged > 1 || (theReply.pinged && theRequest.pingFirst == 0))
            ? Result::kFailed
            : theResult;
    // A worker whose read failed is not given another: the bytes may have damaged its state.
    thePool.Finish(std::move(theWorker), theAnswer == Result::kOk && theReply.severity < int32_t(ErrorException),
                   std::min(theDeadline, Clock::now() + kJobEndTime));
    if (theAnswer != Result::kOk) return Refuse(theAnswer);
    const bool thePinged = theRequest.ping != 0 || theReply.pinged != 0;
    if (outPinged) *outPinged = theReply.pinged != 0;
    theReply.reason[magick::kTextBytes - 1] = theReply.description[magick::kTextBytes - 1] = 0;
    if (theReply.severity > 0 && theReply.severity <= int32_t(FatalErrorException))
        ThrowException(ioException, ExceptionType(theReply.severity), theReply.reason,
                       theReply.description[0] ? theReply.description : nullptr);
    if (theReply.imageCount > 0) {
        outImages = ImagesOf(thePayload->Bytes(), theReply.imageCount, thePinged, inPixels, outDrawing, ioException);
        if (outDrawing && !outDrawing->images.empty()) outDrawing->reply = thePayload;
        if (!outImages && ioException->severity < ErrorException)
            ThrowException(ioException, CorruptImageError, "UnableToReadImage", inInfo->magick);
    }
    return IMReadEnd::kRead;
}
