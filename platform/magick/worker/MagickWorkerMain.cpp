// mvmagick: the worker MagickCore's reads run in (platform/magick/MagickWorker.h). It leaves its privileges,
// starts MagickCore under the policy its environment names (no delegates, only the allowed coders, no
// pixel cache on disk, one thread), says hello and serves reads one after another
// (platform/kernel/WorkerSide.h). A read's coder is the one the server named; its progress monitor stops
// the coders that report progress at the deadline, and the server ends the worker when it passes.
//
// Its heap keeps what a read freed for the next (fresh pages cost more than the decode of a small picture):
// blocks up to kHeapBlock come from the heap and stay there, larger ones are mapped and unmapped; a worker
// whose heap has grown past kKeptHeap ends after its reply, so that what a read keeps stays within what
// every read is given before its picture counts (kStartMemory).
#include "platform/kernel/WorkerSide.h"
#include "platform/magick/MagickWorker.h"

#include <magick/MagickCore.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace magick = platform::magick;
namespace worker = platform::kernel::worker;

// The address space a worker has until its read comes: MagickCore and its coders.
constexpr uint64_t kStartMemory = uint64_t{1} << 30;
constexpr uint64_t kMostMemory = uint64_t{16} << 30;
// Reads a worker serves before it ends (the server starts another).
constexpr int kMostJobs = 256;
constexpr int kHeapBlock = 64 << 20;
constexpr size_t kKeptHeap = size_t{256} << 20;

int64_t gDeadlineMs = 0;

bool PastDeadline() {
    if (gDeadlineMs <= 0) return false;
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    return int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000 >= gDeadlineMs;
}

MagickBooleanType Progress(const char*, const MagickOffsetType, const MagickSizeType, void*) {
    return PastDeadline() ? MagickFalse : MagickTrue;
}

// The text, cut to fit with its terminating zero.
void CopyText(char* outText, size_t inSize, const char* inFrom) {
    const size_t theLength = inFrom ? strnlen(inFrom, inSize - 1) : 0;
    if (theLength > 0) std::memcpy(outText, inFrom, theLength);
    outText[theLength] = 0;
}

// Bytes that are written before they are read: growing leaves them as they are (no zeroing).
template <class T>
struct Uninitialized : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Uninitialized<U>;
    };
    Uninitialized() = default;
    template <class U>
    Uninitialized(const Uninitialized<U>&) noexcept {}
    template <class U>
    void construct(U* inAt) {
        ::new (static_cast<void*>(inAt)) U;
    }
    template <class U, class... Arguments>
    void construct(U* inAt, Arguments&&... inArguments) {
        ::new (static_cast<void*>(inAt)) U(std::forward<Arguments>(inArguments)...);
    }
};
using Bytes = std::vector<uint8_t, Uninitialized<uint8_t>>;

template <class T>
void Append(Bytes& ioPayload, const T& inValue) {
    const auto* theBytes = reinterpret_cast<const uint8_t*>(&inValue);
    ioPayload.insert(ioPayload.end(), theBytes, theBytes + sizeof inValue);
}

// The colour spaces the server exports straight to a drawing's rows, as it lists them (IMPixels.cpp): the
// rows of a picture of any other are not taken.
bool IsRGBOrGray(ColorspaceType inColorspace) {
    switch (inColorspace) {
    case RGBColorspace: case sRGBColorspace: case GRAYColorspace: case Rec601LumaColorspace:
    case Rec709LumaColorspace: case TransparentColorspace: case UndefinedColorspace:
        return true;
    default:
        return false;
    }
}

// How the image's pixels travel (MagickWorker.h): none when they are not wanted, as a drawing takes them when
// it asks and the server would export them straight, else its samples.
magick::PixelForm FormOf(const Image* inImage, const magick::Request& inRequest, bool inPinged) {
    const bool theCMYK = inImage->colorspace == CMYKColorspace;
    const bool theDrawing = inRequest.pixels == magick::kDrawing;
    if (inPinged || inRequest.pixels == magick::kNoPixels) return magick::PixelForm::kNone;
    if (theDrawing && theCMYK) return magick::PixelForm::kCharCMYK;
    if (theDrawing && IsRGBOrGray(inImage->colorspace)) return magick::PixelForm::kCharBGRA;
    return theCMYK ? magick::PixelForm::kShortCMYKA : magick::PixelForm::kShortRGBA;
}

// One image's profiles (those whose name fits a record).
std::vector<std::pair<std::string, const StringInfo*>> ProfilesOf(Image* inImage) {
    std::vector<std::pair<std::string, const StringInfo*>> theProfiles;
    ResetImageProfileIterator(inImage);
    for (const char* theName = GetNextImageProfile(inImage); theName; theName = GetNextImageProfile(inImage))
        if (std::strlen(theName) < size_t(magick::kNameBytes))
            if (const StringInfo* theProfile = GetImageProfile(inImage, theName)) theProfiles.emplace_back(theName, theProfile);
    return theProfiles;
}

// The bytes an image takes in the payload.
uint64_t PayloadBytes(Image* inImage, magick::PixelForm inForm) {
    uint64_t theBytes = sizeof(magick::ImageRecord) + inImage->columns * inImage->rows * magick::PixelBytes(inForm);
    for (const auto& [theName, theProfile] : ProfilesOf(inImage))
        theBytes += sizeof(magick::ProfileRecord) + GetStringInfoLength(theProfile);
    return theBytes;
}

// One image's record, profiles and pixels of that form onto the payload; false when its pixels cannot be
// had.
bool AppendImage(Image* inImage, magick::PixelForm inForm, Bytes& ioPayload, ExceptionInfo* ioException) {
    magick::ImageRecord theRecord;
    theRecord.columns = inImage->columns;
    theRecord.rows = inImage->rows;
    theRecord.depth = inImage->depth;
    theRecord.colors = inImage->colors;
    theRecord.quality = inImage->quality;
    theRecord.colorspace = int32_t(inImage->colorspace);
    theRecord.matte = inImage->matte != MagickFalse;
    theRecord.units = int32_t(inImage->units);
    theRecord.orientation = int32_t(inImage->orientation);
    theRecord.interlace = int32_t(inImage->interlace);
    theRecord.compression = int32_t(inImage->compression);
    theRecord.xResolution = inImage->x_resolution;
    theRecord.yResolution = inImage->y_resolution;
    theRecord.pageWidth = inImage->page.width;
    theRecord.pageHeight = inImage->page.height;
    theRecord.pageX = inImage->page.x;
    theRecord.pageY = inImage->page.y;
    theRecord.background[0] = uint16_t(ClampToQuantum(inImage->background_color.red));
    theRecord.background[1] = uint16_t(ClampToQuantum(inImage->background_color.green));
    theRecord.background[2] = uint16_t(ClampToQuantum(inImage->background_color.blue));
    theRecord.background[3] = uint16_t(ClampToQuantum(inImage->background_color.opacity));
    theRecord.delay = inImage->delay;
    theRecord.iterations = inImage->iterations;
    theRecord.dispose = int32_t(inImage->dispose);
    CopyText(theRecord.magick, sizeof theRecord.magick, inImage->magick);
    const auto theProfiles = ProfilesOf(inImage);
    theRecord.profileCount = uint32_t(theProfiles.size());
    theRecord.pixelForm = inForm;
    theRecord.pixelBytes = inImage->columns * inImage->rows * magick::PixelBytes(inForm);
    Append(ioPayload, theRecord);
    for (const auto& [theName, theProfile] : theProfiles) {
        magick::ProfileRecord theProfileRecord;
        CopyText(theProfileRecord.name, sizeof theProfileRecord.name, theName.c_str());
        theProfileRecord.bytes = GetStringInfoLength(theProfile);
        Append(ioPayload, theProfileRecord);
        const uint8_t* theDatum = GetStringInfoDatum(theProfile);
        ioPayload.insert(ioPayload.end(), theDatum, theDatum + theProfileRecord.bytes);
    }
    if (inForm == magick::PixelForm::kNone) return true;
    const size_t theAt = ioPayload.size();
    ioPayload.resize(theAt + size_t(theRecord.pixelBytes));
    const char* theMap = "RGBA";
    StorageType theStorage = ShortPixel;
    switch (inForm) {
        case magick::PixelForm::kShortCMYKA: theMap = "CMYKA"; break;
        case magick::PixelForm::kCharBGRA: theMap = "BGRA", theStorage = CharPixel; break;
        case magick::PixelForm::kCharCMYK: theMap = "CMYK", theStorage = CharPixel; break;
        default: break;
    }
    return ExportImagePixels(inImage, 0, 0, inImage->columns, inImage->rows, theMap, theStorage,
                             ioPayload.data() + theAt, ioException) != MagickFalse;
}

int ReadAndReply() {
    magick::Request theRequest;
    int theNone = -1;
    if (!worker::ReadHeader(&theRequest, sizeof theRequest, theNone) || theNone >= 0 ||
        theRequest.magic != magick::kRequestMagic || theRequest.byteCount > uint64_t(INT32_MAX))
        return 2;
    gDeadlineMs = theRequest.deadlineMs;
    if (!worker::kSanitized) worker::LimitMemory(theRequest.memoryLimit, kMostMemory);
    Bytes theBytes(size_t(theRequest.byteCount));
    if (!worker::ReadAll(theBytes.data(), theBytes.size())) return 2;
    theRequest.format[magick::kNameBytes - 1] = 0;
    if (theRequest.maxPixels > 0) {
        SetMagickResourceLimit(WidthResource, MagickSizeType(theRequest.maxPixels));
        SetMagickResourceLimit(HeightResource, MagickSizeType(theRequest.maxPixels));
    }
    const auto InfoOf = [&](bool inPing, size_t inScene, size_t inNumberScenes) {
        ImageInfo* theInfo = AcquireImageInfo();
        theInfo->ping = inPing ? MagickTrue : MagickFalse;
        CopyText(theInfo->magick, MaxTextExtent, theRequest.format);
        theInfo->affirm = MagickTrue;
        theInfo->scene = inScene;
        theInfo->number_scenes = inNumberScenes;
        SetImageInfoProgressMonitor(theInfo, Progress, nullptr);
        return theInfo;
    };
    ExceptionInfo* theException = AcquireExceptionInfo();
    ImageInfo* theInfo = InfoOf(theRequest.ping != 0, size_t(theRequest.scene), size_t(theRequest.numberScenes));
    magick::Reply theReply;
    Image* theImages = nullptr;
    if (!theRequest.ping && theRequest.pingFirst > 0) {
        // The ping's images and exception answer when its pictures may not be read whole.
        ImageInfo* thePingInfo = InfoOf(true, 0, 0);
        ExceptionInfo* thePingException = AcquireExceptionInfo();
        Image* thePing = BlobToImage(thePingInfo, theBytes.data(), theBytes.size(), thePingException);
        DestroyImageInfo(thePingInfo);
        const ExceptionType theSeverity = thePingException->severity;
        if (thePing && (theSeverity == UndefinedException || theSeverity == DelegateWarning) &&
            thePing->columns > 0 && thePing->rows > 0 &&
            thePing->columns <= uint64_t(theRequest.pingFirst) / thePing->rows) {
            DestroyImageList(thePing);
            DestroyExceptionInfo(thePingException);
        } else {
            theImages = thePing;
            DestroyExceptionInfo(theException);
            theException = thePingException;
            theReply.pinged = 1;
        }
    }
    if (!theReply.pinged) theImages = BlobToImage(theInfo, theBytes.data(), theBytes.size(), theException);
    Bytes thePayload;
    const struct ImagesFree {
        Image* images;
        ExceptionInfo* exception;
        ImageInfo* info;
        ~ImagesFree() {
            if (images) DestroyImageList(images);
            DestroyImageInfo(info);
            DestroyExceptionInfo(exception);
        }
    } theFree{theImages, theException, theInfo};
    uint64_t theBytesOut = 0;
    for (Image* i = theImages; i; i = GetNextImageInList(i))
        theBytesOut += PayloadBytes(i, FormOf(i, theRequest, theReply.pinged || theRequest.ping));
    thePayload.reserve(size_t(theBytesOut));
    for (Image* i = theImages; i; i = GetNextImageInList(i)) {
        if (!AppendImage(i, FormOf(i, theRequest, theReply.pinged || theRequest.ping), thePayload, theException)) {
            thePayload.clear();
            theReply.imageCount = 0;
            break;
        }
        ++theReply.imageCount;
    }
    theReply.severity = int32_t(theException->severity);
    CopyText(theReply.reason, sizeof theReply.reason, theException->reason);
    CopyText(theReply.description, sizeof theReply.description, theException->description);
    theReply.payloadBytes = thePayload.size();
    return worker::SendReply(&theReply, sizeof theReply, {std::span<const uint8_t>(thePayload)}) ? 0 : 2;
}

// A heap grown past what is kept ends the worker once the read has replied and freed what it had: the next
// read starts in a new one.
int Read() {
    const int theResult = ReadAndReply();
    return theResult == 0 && mallinfo2().arena > kKeptHeap ? 2 : theResult;
}

}  // namespace

int main(int argc, char** argv) {
    if (!worker::BecomeWorker(argc, argv)) return 3;
    if (!worker::kSanitized) worker::LimitMemory(kStartMemory, kMostMemory);
    mallopt(M_MMAP_THRESHOLD, kHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kHeapBlock);
    MagickCoreGenesis(nullptr, MagickFalse);
    const char* thePolicy = std::getenv(magick::kPolicyVariable);
    ExceptionInfo* theException = AcquireExceptionInfo();
    const bool theStarted = IsMagickCoreInstantiated() != MagickFalse && thePolicy != nullptr &&
                            SetMagickSecurityPolicy(thePolicy, theException) != MagickFalse;
    DestroyExceptionInfo(theException);
    SetMagickResourceLimit(ThreadResource, 1);
    SetMagickResourceLimit(DiskResource, 0);
    if (!worker::SayHello(theStarted) || !theStarted) return 2;
    worker::ServeJobs(Read, kMostJobs);
}
