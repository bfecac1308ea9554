// The engine's side of its codec library: picture decodes and counts and movies go to the codec workers
// (CodecWorker.h), which load the library in a process of their own; an export loads it here at its first
// call. The calls of PictureCodec.h and MovieReader.h go through the library's table.
#include "platform/quicktime/engine/CodecTable.h"
#include "platform/quicktime/engine/CodecWorker.h"
#include "platform/quicktime/engine/EngineObjects.h"

#include "platform/eventlog/EventLog.h"
#include "platform/kernel/WorkerPool.h"
#include "platform/quicktime/LibraryFile.h"
#include "platform/quicktime/QTErrors.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <unistd.h>

// Defined when a program links the codec library's objects with the engine's (the fuzz targets): then
// the table is taken from there, and no library is loaded.
extern "C" __attribute__((weak, visibility("hidden"))) const qt::engine::CodecTable* MVQuickTimeCodecs(
    uint32_t inVersion, const qt::engine::CodecHost* inHost);

namespace qt::engine {

namespace {

constexpr const char* kCodecLibrary = "libmvquicktimecodecs.so";

OperationLimits CodecThreadLimits() { return State().limits; }

constexpr char kCodecBuild[] = MV_CODEC_BUILD;
constexpr CodecHost kCodecHost{sizeof(CodecHost), kCodecBuild, CodecThreadLimits, PastDeadline, SizeAllowed, Refuse};

const CodecTable* CodecTableFrom(CodecEntry inEntry) {
    const CodecTable* theTable = inEntry != nullptr ? inEntry(kCodecInterfaceVersion, &kCodecHost) : nullptr;
    return theTable != nullptr && theTable->version == kCodecInterfaceVersion && theTable->size >= sizeof(CodecTable) &&
                   theTable->build != nullptr && std::strcmp(theTable->build, kCodecBuild) == 0
               ? theTable
               : nullptr;
}

// The folder of this library's file (a link to the engine resolved), with its final '/'; empty when unknown.
std::string EngineFolder() {
    Dl_info theInfo{};
    std::string thePath;
    if (dladdr(reinterpret_cast<const void*>(&kCodecHost), &theInfo) != 0 && theInfo.dli_fname != nullptr &&
        theInfo.dli_fname[0] == '/')
        thePath = platform::quicktime::CanonicalPath(theInfo.dli_fname);
    const size_t theSlash = thePath.rfind('/');
    return theSlash == std::string::npos ? std::string() : thePath.substr(0, theSlash + 1);
}

// The codec library beside this one's file, never one the library path or the working folder would find; a
// file cut short is not loaded.
const CodecTable* LoadCodecTable(std::string& outWhy) {
    if (MVQuickTimeCodecs != nullptr) return CodecTableFrom(MVQuickTimeCodecs);
    std::string thePath = EngineFolder();
    if (thePath.empty()) {
        outWhy = "the engine's folder is unknown";
        return nullptr;
    }
    thePath += kCodecLibrary;
    if (!platform::quicktime::HoldsItsSegments(thePath, outWhy)) return nullptr;
    // Like the engine, the codecs stay mapped: the libraries under them keep process-wide state.
    void* theLibrary = dlopen(thePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (theLibrary == nullptr) {
        const char* theError = dlerror();
        outWhy = theError != nullptr ? theError : thePath;
        return nullptr;
    }
    const CodecTable* theTable = CodecTableFrom(reinterpret_cast<CodecEntry>(dlsym(theLibrary, kCodecEntryName)));
    if (theTable == nullptr) {
        outWhy = thePath + " has no codec table of this version and build";
        dlclose(theLibrary);
    }
    return theTable;
}

// The table, loading the library on the first call; null (reported once) when it cannot be had.
const CodecTable* Codecs() {
    static std::once_flag theOnce;
    static const CodecTable* theTable = nullptr;
    std::call_once(theOnce, [] {
        std::string theWhy;
        theTable = LoadCodecTable(theWhy);
        if (theTable == nullptr)
            platform::eventlog::ReportEvent("Morvellan", platform::eventlog::EventType::Warning, 0, 0,
                                            "Unable to load the media engine's codecs: " + theWhy);
    });
    return theTable;
}

}  // namespace

namespace {

namespace kernel = platform::kernel;
using Clock = kernel::WorkerProcess::Clock;
using Result = kernel::WorkerProcess::Result;

// Workers running at once (each with its job's process), and started ahead.
constexpr int kMostWorkers = 8;
constexpr int kWaitingWorkers = 1;
// A worker's address space: the codec library and what it loads, four times the bytes, and for each pixel
// allowed the decoders' working memory (MagickCore's PICT coder holds some hundred bytes a pixel).
constexpr uint64_t kWorkerBaseMemory = uint64_t{2} << 30;
constexpr uint64_t kWorkerBytesPerPixel = 160;
constexpr uint64_t kWorkerMostMemory = uint64_t{16} << 30;
// How long a job's process may take to end once its reply came.
constexpr auto kJobEndTime = std::chrono::seconds(2);

// The codec work runs in workers unless the codecs are linked into this program (the fuzz targets).
bool InWorkers() { return MVQuickTimeCodecs == nullptr; }

kernel::WorkerPool& CodecWorkers() {
    // The codecs run one thread each; MagickCore's PICT coder is told so too.
    static kernel::WorkerPool thePool({worker::kProgram, EngineFolder(),
                                       [] { return std::vector<std::string>{"OMP_NUM_THREADS=1", "MAGICK_THREAD_LIMIT=1"}; },
                                       kMostWorkers, kWaitingWorkers, true});
    return thePool;
}

OSErr ErrorOf(Result inResult) {
    switch (inResult) {
        case Result::kOk: return kNoErr;
        case Result::kTimedOut: return kTimedOut;
        case Result::kOutOfMemory: return kMemFull;
        case Result::kNotStarted: return kCantFindHandler;
        default: return kInvalidData;  // the worker ended: its bytes broke the decoder
    }
}

// The calling thread's deadline; an hour when it has none.
Clock::time_point ThreadDeadline() {
    const int64_t theMs = State().limits.deadlineMs;
    return theMs > 0 ? Clock::time_point(std::chrono::milliseconds(theMs)) : Clock::now() + std::chrono::hours(1);
}

uint64_t WorkerMemory(uint64_t inBytes) {
    const int64_t thePixels = State().limits.maxPixels;
    if (thePixels <= 0) return kWorkerMostMemory;
    const uint64_t theMost = kWorkerMostMemory / kWorkerBytesPerPixel;
    return std::min(kWorkerBaseMemory + 4 * std::min(inBytes, theMost) + kWorkerBytesPerPixel * std::min(uint64_t(thePixels), theMost),
                    kWorkerMostMemory);
}

worker::Request RequestOf(worker::Command inCommand, uint64_t inBytes) {
    worker::Request theRequest;
    theRequest.command = inCommand;
    theRequest.maxPixels = State().limits.maxPixels;
    theRequest.deadlineMs = State().limits.deadlineMs;
    theRequest.memoryLimit = WorkerMemory(inBytes);
    theRequest.byteCount = inBytes;
    return theRequest;
}

// The reason a worker gave for its last refusal on this thread.
thread_local std::string tWorkerReason;

// A worker of its own for the calling thread's job, within its deadline.
OSErr TakeWorker(Clock::time_point inDeadline, std::unique_ptr<kernel::WorkerProcess>& outWorker) {
    const Result theTake = CodecWorkers().TakeStarted(inDeadline, outWorker);
    // A worker that cannot start (its program or the codec library missing, cut short or of another build)
    // is said once.
    static std::once_flag theOnce;
    if (theTake == Result::kNotStarted)
        std::call_once(theOnce, [] {
            platform::eventlog::ReportEvent("Morvellan", platform::eventlog::EventType::Warning, 0, 0,
                                            "Unable to start the media engine's codecs in " + EngineFolder() +
                                                worker::kProgram);
        });
    return ErrorOf(theTake);
}

// The worker's job is over: it serves the next one when its job's process ended cleanly, else it is ended.
void FinishJob(std::unique_ptr<kernel::WorkerProcess> inWorker, bool inClean) {
    CodecWorkers().Finish(std::move(inWorker), inClean, Clock::now() + kJobEndTime);
}

// One exchange of a job: the request (its bytes, a descriptor) and the reply with its payload, which is at
// most inMostPayload bytes; the reply's reason kept for the thread.
OSErr Exchange(kernel::WorkerProcess& inWorker, const worker::Request& inRequest, std::span<const uint8_t> inBytes,
               int inDescriptor, uint64_t inMostPayload, worker::Reply& outReply, kernel::WorkerPayload& outPayload) {
    const auto thePayload = [](std::span<const uint8_t> inHeader) -> int64_t {
        worker::Reply theReply;
        std::memcpy(&theReply, inHeader.data(), sizeof theReply);
        const uint64_t theMost = uint64_t{1} << 40;
        if (theReply.magic != worker::kReplyMagic || theReply.bgraBytes > theMost || theReply.iccBytes > theMost ||
            theReply.cmykBytes > theMost)
            return -1;
        const uint64_t theTotal = theReply.bgraBytes + theReply.iccBytes + theReply.cmykBytes;
        return theReply.error != kNoErr && theTotal != 0 ? -1 : int64_t(theTotal);
    };
    const std::span theHeader(reinterpret_cast<const uint8_t*>(&inRequest), sizeof inRequest);
    const std::span theReply(reinterpret_cast<uint8_t*>(&outReply), sizeof outReply);
    const Result theResult = inWorker.Exchange(theHeader, inBytes, inDescriptor, theReply, thePayload, inMostPayload,
                                               ThreadDeadline(), outPayload);
    if (theResult != Result::kOk) return ErrorOf(theResult);
    outReply.reason[worker::kReasonBytes - 1] = 0;
    tWorkerReason = outReply.reason;
    return kNoErr;
}

// A picture's count or decode in a worker.
OSErr PictureInWorker(worker::Command inCommand, PictureFormat inFormat, std::span<const uint8_t> inBytes,
                      uint32_t inIndex, worker::Reply& outReply, kernel::WorkerPayload& outPayload) {
    tWorkerReason.clear();
    if (PastDeadline()) return kTimedOut;
    std::unique_ptr<kernel::WorkerProcess> theWorker;
    if (const OSErr theError = TakeWorker(ThreadDeadline(), theWorker)) return theError;
    worker::Request theRequest = RequestOf(inCommand, inBytes.size());
    theRequest.format = uint32_t(inFormat);
    theRequest.index = inIndex;
    const int64_t thePixels = State().limits.maxPixels;
    // The pixels and a four-component JPEG's samples within the limit, the profile within the bytes.
    const uint64_t theMost = (thePixels > 0 ? 8 * uint64_t(thePixels) : uint64_t{1} << 40) + inBytes.size();
    const OSErr theError = Exchange(*theWorker, theRequest, inBytes, -1, theMost, outReply, outPayload);
    // A worker that refused a picture is not given another: the bytes may have damaged its state.
    FinishJob(std::move(theWorker), theError == kNoErr && outReply.error == kNoErr);
    return theError;
}

// The pictures a worker last decoded of one file's bytes on this thread, kept for one more decode each of
// the same bytes: the library measures a picture through one importer and draws it through another, and
// each decodes the first picture (to validate it) and the one drawn. Only the bytes and at most two of their
// pictures, kMostKeptBytes together, are kept; each picture is given out once, and all is forgotten when
// other bytes are decoded.
constexpr size_t kMostKeptBytes = size_t{64} << 20;
constexpr size_t kMostKeptPictures = 2;

struct KeptPictures {
    PictureFormat format = PictureFormat::None;
    int64_t maxPixels = 0;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint32_t, DecodedPicture>> pictures;  // by their index, the oldest first
};
thread_local std::optional<KeptPictures> tKept;

size_t SizeOf(const DecodedPicture& inPicture) { return inPicture.BGRA().size() + inPicture.CMYK().size(); }

// Whether what is kept is of these bytes, read under the same limit; what is kept of others is forgotten.
bool KeptOf(PictureFormat inFormat, std::span<const uint8_t> inBytes) {
    if (!tKept) return false;
    if (tKept->format == inFormat && tKept->maxPixels == State().limits.maxPixels && tKept->bytes.size() == inBytes.size() &&
        std::equal(inBytes.begin(), inBytes.end(), tKept->bytes.begin()))
        return true;
    tKept.reset();
    return false;
}

bool TakeKept(uint32_t inIndex, DecodedPicture& outPicture) {
    auto& thePictures = tKept->pictures;
    const auto theKept = std::find_if(thePictures.begin(), thePictures.end(), [&](const auto& p) { return p.first == inIndex; });
    if (theKept == thePictures.end()) return false;
    outPicture = std::move(theKept->second);
    thePictures.erase(theKept);
    if (thePictures.empty()) tKept.reset();
    return true;
}

// Keeps the picture beside those of the same bytes (inSameBytes: what is kept is of them), the oldest given
// up for it when they would be too many or too large.
void Keep(bool inSameBytes, PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t inIndex,
          const DecodedPicture& inPicture) {
    const size_t theSize = SizeOf(inPicture);
    if (inBytes.size() + theSize > kMostKeptBytes) return;
    try {
        if (!inSameBytes || !tKept)
            tKept = KeptPictures{inFormat, State().limits.maxPixels, std::vector<uint8_t>(inBytes.begin(), inBytes.end()), {}};
        auto& thePictures = tKept->pictures;
        size_t theTotal = inBytes.size() + theSize;
        for (const auto& p : thePictures) theTotal += SizeOf(p.second);
        while (!thePictures.empty() && (thePictures.size() >= kMostKeptPictures || theTotal > kMostKeptBytes)) {
            theTotal -= SizeOf(thePictures.front().second);
            thePictures.erase(thePictures.begin());
        }
        thePictures.emplace_back(inIndex, inPicture);
    } catch (const std::bad_alloc&) {
        tKept.reset();
    }
}

}  // namespace

OSErr CountPictures(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t& outCount) {
    outCount = 0;
    // Only a TIFF's pages are counted by reading it; every other picture is one.
    if (inFormat == PictureFormat::None) return kCantFindHandler;
    if (inFormat != PictureFormat::TIFF) {
        outCount = 1;
        return kNoErr;
    }
    if (InWorkers()) {
        worker::Reply theReply;
        kernel::WorkerPayload theNone;
        const OSErr theError = PictureInWorker(worker::Command::kCountPictures, inFormat, inBytes, 0, theReply, theNone);
        if (theError != kNoErr) return theError;
        outCount = theReply.error == kNoErr ? theReply.count : 0;
        return theReply.error;
    }
    const CodecTable* theCodecs = Codecs();
    return theCodecs != nullptr ? theCodecs->countPictures(inFormat, inBytes, outCount) : kCantFindHandler;
}

OSErr DecodePicture(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t inIndex,
                    DecodedPicture& outPicture) {
    outPicture = DecodedPicture{};
    if (InWorkers()) {
        if (PastDeadline()) return kTimedOut;
        const bool theSameBytes = KeptOf(inFormat, inBytes);
        if (theSameBytes && TakeKept(inIndex, outPicture)) return kNoErr;
        worker::Reply theReply;
        auto thePayload = std::make_shared<kernel::WorkerPayload>();
        const OSErr theError = PictureInWorker(worker::Command::kDecodePicture, inFormat, inBytes, inIndex, theReply, *thePayload);
        if (theError != kNoErr) return theError;
        if (theReply.error != kNoErr) return theReply.error;
        // Nothing the worker says is trusted: a picture within the bounds, its pixels as many as it has.
        if (!SizeAllowed(theReply.width, theReply.height) ||
            theReply.bgraBytes != uint64_t(theReply.width) * uint64_t(theReply.height) * 4 ||
            (theReply.cmykBytes != 0 && theReply.cmykBytes != theReply.bgraBytes))
            return kInvalidData;
        outPicture.width = theReply.width;
        outPicture.height = theReply.height;
        outPicture.hasAlpha = theReply.hasAlpha != 0;
        outPicture.depth = int16_t(theReply.depth);
        outPicture.hRes = theReply.hRes;
        outPicture.vRes = theReply.vRes;
        // A count that could not hold the picture decoded is none.
        outPicture.count = theReply.count > inIndex ? theReply.count : 0;
        // The pixels stay where the worker sent them; the profile is copied out.
        const std::span<const uint8_t> theSent = thePayload->Bytes();
        const std::span<const uint8_t> theICC = theSent.subspan(size_t(theReply.bgraBytes), size_t(theReply.iccBytes));
        outPicture.iccProfile.assign(theICC.begin(), theICC.end());
        outPicture.sentBGRA = theSent.first(size_t(theReply.bgraBytes));
        outPicture.sentCMYK = theSent.subspan(size_t(theReply.bgraBytes + theReply.iccBytes));
        outPicture.sent = std::move(thePayload);
        Keep(theSameBytes, inFormat, inBytes, inIndex, outPicture);
        return kNoErr;
    }
    const CodecTable* theCodecs = Codecs();
    return theCodecs != nullptr ? theCodecs->decodePicture(inFormat, inBytes, inIndex, outPicture) : kCantFindHandler;
}

void StartCodecWorkers() {
    if (InWorkers()) CodecWorkers().StartAhead();
}

const std::string& CodecWorkerReason() { return tWorkerReason; }
void ForgetCodecWorkerReason() { tWorkerReason.clear(); }

OSErr EncodePicture(PictureFormat inFormat, const uint8_t* inBGRA, int32_t inWidth, int32_t inHeight,
                    const EncodeOptions& inOptions, std::vector<uint8_t>& outBytes) {
    const CodecTable* theCodecs = Codecs();
    return theCodecs != nullptr ? theCodecs->encodePicture(inFormat, inBGRA, inWidth, inHeight, inOptions, outBytes)
                                : kCantFindHandler;
}

struct MovieReader::Context {
    const CodecTable* codecs = nullptr;
    codecs::MovieDecoder* decoder = nullptr;
    // A movie in a worker: the worker holding it, and what it said of it.
    std::unique_ptr<platform::kernel::WorkerProcess> process;
    bool workerSound = true;
    worker::Reply movie;

    ~Context() {
        if (decoder != nullptr) codecs->closeMovie(decoder);
        if (process) {
            // The job ends: the worker serves the next one once its job's process has ended.
            worker::Request theEnd;
            theEnd.command = worker::Command::kEnd;
            kernel::WorkerPayload theNone;
            const bool theSent =
                workerSound && process->Exchange(std::span(reinterpret_cast<const uint8_t*>(&theEnd), sizeof theEnd), {}, -1,
                                                {}, {}, 0, Clock::now() + kJobEndTime, theNone) == Result::kOk;
            FinishJob(std::move(process), theSent);
        }
    }
};

namespace {

// A movie opened in a worker (the file's descriptor, taken and sent, or the URL's bytes).
OSErr OpenMovieInWorker(worker::Command inCommand, int inFile, const std::string& inURL,
                        std::unique_ptr<MovieReader::Context>& outContext) {
    tWorkerReason.clear();
    auto theContext = std::make_unique<MovieReader::Context>();
    OSErr theError = PastDeadline() ? kTimedOut : TakeWorker(ThreadDeadline(), theContext->process);
    if (theError == kNoErr) {
        const std::span<const uint8_t> theURL(reinterpret_cast<const uint8_t*>(inURL.data()), inURL.size());
        const worker::Request theRequest = RequestOf(inCommand, theURL.size());
        kernel::WorkerPayload theNone;
        theError = Exchange(*theContext->process, theRequest, theURL, inFile, 0, theContext->movie, theNone);
        if (theError == kNoErr) theError = theContext->movie.error;
        if (theError == kNoErr && (!SizeAllowed(theContext->movie.width, theContext->movie.height) ||
                                   theContext->movie.streamCount < 1 || theContext->movie.streamCount > worker::kReplyTracks))
            theError = kInvalidData;
        theContext->workerSound = theError == kNoErr || theContext->movie.magic == worker::kReplyMagic;
    }
    if (inFile >= 0) close(inFile);
    if (theError == kNoErr) outContext = std::move(theContext);
    else if (theContext->process) FinishJob(std::move(theContext->process), false);
    return theError;
}

}  // namespace

namespace {

// The reader's context over the decoder the table's opener makes from the arguments, or its error.
template <typename OpenCall, typename... Args>
OSErr OpenMovieThroughCodecs(OpenCall CodecTable::*inOpen, std::unique_ptr<MovieReader::Context>& outContext,
                             const Args&... inArgs) {
    const CodecTable* theCodecs = Codecs();
    if (theCodecs == nullptr) return kCantFindHandler;
    auto theContext = std::make_unique<MovieReader::Context>();
    theContext->codecs = theCodecs;
    const OSErr theError = (theCodecs->*inOpen)(inArgs..., &theContext->decoder);
    if (theError != kNoErr) return theError;
    if (theContext->decoder == nullptr) return kNoMovieFound;
    outContext = std::move(theContext);
    return kNoErr;
}

}  // namespace

MovieReader::MovieReader(std::unique_ptr<Context> inContext) : mContext(std::move(inContext)) {}
MovieReader::~MovieReader() = default;

OSErr MovieReader::OpenFile(int inFile, std::unique_ptr<MovieReader>& outReader) {
    if (InWorkers()) {
        std::unique_ptr<Context> theContext;
        const OSErr theError = OpenMovieInWorker(worker::Command::kOpenMovieFile, inFile, {}, theContext);
        if (theError == kNoErr) outReader.reset(new MovieReader(std::move(theContext)));
        return theError;
    }
    // The codecs take the descriptor; without them it is closed here.
    if (Codecs() == nullptr) {
        close(inFile);
        return kCantFindHandler;
    }
    std::unique_ptr<Context> theContext;
    const OSErr theError = OpenMovieThroughCodecs(&CodecTable::openMovieFile, theContext, inFile);
    if (theError == kNoErr) outReader.reset(new MovieReader(std::move(theContext)));
    return theError;
}

OSErr MovieReader::OpenURL(const std::string& inURL, std::unique_ptr<MovieReader>& outReader) {
    if (InWorkers()) {
        if (inURL.size() > 4096) return kCouldNotGetData;
        std::unique_ptr<Context> theContext;
        const OSErr theError = OpenMovieInWorker(worker::Command::kOpenMovieURL, -1, inURL, theContext);
        if (theError == kNoErr) outReader.reset(new MovieReader(std::move(theContext)));
        return theError;
    }
    std::unique_ptr<Context> theContext;
    const OSErr theError = OpenMovieThroughCodecs(&CodecTable::openMovieURL, theContext, inURL);
    if (theError == kNoErr) outReader.reset(new MovieReader(std::move(theContext)));
    return theError;
}

OSErr MovieReader::OpenBytes(const uint8_t* inData, size_t inSize, std::unique_ptr<MovieReader>& outReader) {
    std::unique_ptr<Context> theContext;
    const OSErr theError = OpenMovieThroughCodecs(&CodecTable::openMovieBytes, theContext, inData, inSize);
    if (theError == kNoErr) outReader.reset(new MovieReader(std::move(theContext)));
    return theError;
}

int32_t MovieReader::Width() const {
    return mContext->process ? mContext->movie.width : mContext->codecs->movieWidth(mContext->decoder);
}
int32_t MovieReader::Height() const {
    return mContext->process ? mContext->movie.height : mContext->codecs->movieHeight(mContext->decoder);
}
double MovieReader::Duration() const {
    return mContext->process ? mContext->movie.duration : mContext->codecs->movieDuration(mContext->decoder);
}
int32_t MovieReader::TimeScale() const {
    return mContext->process ? mContext->movie.timeScale : mContext->codecs->movieTimeScale(mContext->decoder);
}
int32_t MovieReader::StreamCount() const {
    return mContext->process ? mContext->movie.streamCount : mContext->codecs->movieStreamCount(mContext->decoder);
}
bool MovieReader::IsVideoStream(int32_t inIndex) const {
    if (mContext->process)
        return inIndex >= 0 && inIndex < mContext->movie.streamCount && inIndex < worker::kReplyTracks &&
               (mContext->movie.videoStreams >> inIndex & 1) != 0;
    return mContext->codecs->movieIsVideoStream(mContext->decoder, inIndex);
}
OSErr MovieReader::FrameAt(double inSeconds, MovieFrame& outFrame) {
    if (!mContext->process) return mContext->codecs->movieFrameAt(mContext->decoder, inSeconds, outFrame);
    // A worker ended at a deadline (or that said what it may not) holds the movie no more.
    if (!mContext->workerSound) return kTimedOut;
    if (PastDeadline()) return kTimedOut;
    worker::Request theRequest = RequestOf(worker::Command::kMovieFrame, 0);
    theRequest.seconds = inSeconds;
    const int64_t thePixels = State().limits.maxPixels;
    worker::Reply theReply;
    kernel::WorkerPayload thePixelBytes;
    const OSErr theError = Exchange(*mContext->process, theRequest, {}, -1,
                                    thePixels > 0 ? 4 * uint64_t(thePixels) : uint64_t{1} << 40, theReply, thePixelBytes);
    if (theError != kNoErr) {
        mContext->workerSound = false;
        return theError;
    }
    if (theReply.error != kNoErr) {
        mContext->workerSound = false;  // ended with the movie, as after any refusal
        return theReply.error;
    }
    if (!SizeAllowed(theReply.width, theReply.height) || theReply.iccBytes != 0 || theReply.cmykBytes != 0 ||
        theReply.bgraBytes != uint64_t(theReply.width) * uint64_t(theReply.height) * 4) {
        mContext->workerSound = false;
        return kInvalidData;
    }
    outFrame.width = theReply.width;
    outFrame.height = theReply.height;
    outFrame.hasAlpha = theReply.hasAlpha != 0;
    outFrame.bgra = thePixelBytes.TakeBytes();
    return kNoErr;
}

}  // namespace qt::engine
