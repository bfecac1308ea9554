// mvqtcodecs: the worker the media engine's codec work runs in (platform/quicktime/engine/CodecWorker.h).
// It leaves its privileges, loads the codec library beside itself once (FFmpeg and the rest: the cost a
// worker started ahead takes off the first picture), says hello and serves jobs one after another
// (platform/kernel/WorkerSide.h): a picture's count or decode, or a movie opened and its frames until the
// engine ends the job. The job's bounds are the calling thread's, sent with the request:
// the codecs read them through the host this program gives the library. The pixels go back through a
// sealed memory file sent with the reply.
#include "platform/kernel/WorkerSide.h"
#include "platform/quicktime/QTErrors.h"
#include "platform/quicktime/engine/CodecTable.h"
#include "platform/quicktime/engine/CodecWorker.h"

#include <dlfcn.h>
#include <malloc.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using qt::kNoErr;
using qt::kNoMovieFound;
using qt::OperationLimits;
namespace engine = qt::engine;
namespace protocol = qt::engine::worker;
namespace worker = platform::kernel::worker;

constexpr char kCodecBuild[] = MV_CODEC_BUILD;
constexpr const char* kCodecLibrary = "libmvquicktimecodecs.so";
// The address space a worker has until its job comes: the codec library and what it loads.
constexpr uint64_t kStartMemory = uint64_t{2} << 30;
constexpr uint64_t kMostMemory = uint64_t{16} << 30;
// Jobs a worker serves before it ends (the engine starts another).
constexpr int kMostJobs = 256;
// The heap a worker keeps between jobs: a picture's buffers (up to the most glibc takes from the heap,
// 32 MB) come from the heap rather than mappings of their own, and up to this much freed at its top stays
// mapped, so that the next job finds them warm rather than paying a fault for every fresh page. Far below
// any job's address space (kStartMemory at the least).
constexpr int kHeapBuffers = 32 << 20;
constexpr int kHeapKept = 128 << 20;

OperationLimits gLimits;  // the job's

OperationLimits JobLimits() { return gLimits; }

bool JobPastDeadline() {
    if (gLimits.deadlineMs <= 0) return false;
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    return int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000 >= gLimits.deadlineMs;
}

const char* gRefusal = nullptr;  // why a bound of the codecs refused the job's work (a static text)

void JobRefuse(const char* inReason) { gRefusal = inReason; }

// As the engine's own check, with the same reasons.
bool JobSizeAllowed(int64_t inWidth, int64_t inHeight) {
    if (inWidth < 1 || inHeight < 1) return false;
    if (inWidth > INT16_MAX || inHeight > INT16_MAX) {
        JobRefuse("The picture is wider or taller than 32767 pixels.");
        return false;
    }
    if (gLimits.maxPixels <= 0 || inWidth * inHeight <= gLimits.maxPixels) return true;
    JobRefuse("The picture is larger than the maximum we allow (MaxSize).");
    return false;
}

constexpr engine::CodecHost kHost{sizeof(engine::CodecHost), kCodecBuild, JobLimits, JobPastDeadline, JobSizeAllowed,
                                  JobRefuse};

const engine::CodecTable* gCodecs = nullptr;

// The codec library beside this program (its canonical folder).
const engine::CodecTable* LoadCodecs() {
    char thePath[4096];
    const ssize_t theLength = readlink("/proc/self/exe", thePath, sizeof thePath - 1);
    if (theLength <= 0) return nullptr;
    thePath[theLength] = 0;
    std::string theLibrary = thePath;
    theLibrary = theLibrary.substr(0, theLibrary.rfind('/') + 1) + kCodecLibrary;
    void* theHandle = dlopen(theLibrary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (theHandle == nullptr) return nullptr;
    const auto theEntry = reinterpret_cast<engine::CodecEntry>(dlsym(theHandle, engine::kCodecEntryName));
    const engine::CodecTable* theTable = theEntry ? theEntry(engine::kCodecInterfaceVersion, &kHost) : nullptr;
    return theTable != nullptr && theTable->version == engine::kCodecInterfaceVersion &&
                   theTable->size >= sizeof(engine::CodecTable) && theTable->build != nullptr &&
                   std::strcmp(theTable->build, kCodecBuild) == 0
               ? theTable
               : nullptr;
}

bool ReadRequest(protocol::Request& outRequest, int& outDescriptor) {
    return worker::ReadHeader(&outRequest, sizeof outRequest, outDescriptor) && outRequest.magic == protocol::kRequestMagic;
}

// A failed job's reply carries the codecs' reason for it, when a bound gave one.
bool SendReply(protocol::Reply inReply, std::initializer_list<const std::vector<uint8_t>*> inPayload) {
    if (inReply.error != kNoErr && gRefusal != nullptr)
        std::snprintf(inReply.reason, sizeof inReply.reason, "%s", gRefusal);
    gRefusal = nullptr;
    std::span<const uint8_t> theParts[3];
    size_t theCount = 0;
    for (const std::vector<uint8_t>* thePart : inPayload) theParts[theCount++] = *thePart;
    return worker::SendReply(&inReply, sizeof inReply, {theParts[0], theParts[1], theParts[2]});
}

void TakeBounds(const protocol::Request& inRequest) {
    gRefusal = nullptr;
    gLimits.maxPixels = inRequest.maxPixels;
    gLimits.deadlineMs = inRequest.deadlineMs;
    if (!worker::kSanitized) worker::LimitMemory(inRequest.memoryLimit, kMostMemory);
}

int PictureJob(const protocol::Request& inRequest) {
    if (inRequest.byteCount > uint64_t(INT32_MAX)) return 2;
    std::vector<uint8_t> theBytes(size_t(inRequest.byteCount));
    if (!worker::ReadAll(theBytes.data(), theBytes.size())) return 2;
    protocol::Reply theReply;
    const auto theFormat = engine::PictureFormat(inRequest.format);
    if (inRequest.command == protocol::Command::kCountPictures) {
        theReply.error = gCodecs->countPictures(theFormat, theBytes, theReply.count);
        return SendReply(theReply, {}) ? 0 : 2;
    }
    engine::DecodedPicture thePicture;
    theReply.error = gCodecs->decodePicture(theFormat, theBytes, inRequest.index, thePicture);
    if (theReply.error != kNoErr) return SendReply(theReply, {}) ? 0 : 2;
    theReply.width = thePicture.width;
    theReply.height = thePicture.height;
    theReply.hasAlpha = thePicture.hasAlpha ? 1 : 0;
    theReply.depth = thePicture.depth;
    theReply.hRes = thePicture.hRes;
    theReply.vRes = thePicture.vRes;
    theReply.count = thePicture.count;
    theReply.bgraBytes = thePicture.bgra.size();
    theReply.iccBytes = thePicture.iccProfile.size();
    theReply.cmykBytes = thePicture.cmyk.size();
    return SendReply(theReply, {&thePicture.bgra, &thePicture.iccProfile, &thePicture.cmyk}) ? 0 : 2;
}

struct MovieClose {
    void operator()(qt::codecs::MovieDecoder* inMovie) const { gCodecs->closeMovie(inMovie); }
};

// A movie: opened, then its frames until the engine ends the job.
int MovieJob(const protocol::Request& inRequest, int inDescriptor) {
    qt::codecs::MovieDecoder* theMovie = nullptr;
    protocol::Reply theReply;
    if (inRequest.command == protocol::Command::kOpenMovieFile) {
        if (inDescriptor < 0) return 2;
        theReply.error = gCodecs->openMovieFile(inDescriptor, &theMovie);
    } else {
        if (inRequest.byteCount > 4096) return 2;
        std::string theURL(size_t(inRequest.byteCount), '\0');
        if (!worker::ReadAll(theURL.data(), theURL.size())) return 2;
        theReply.error = gCodecs->openMovieURL(theURL, &theMovie);
    }
    if (theReply.error == kNoErr && theMovie == nullptr) theReply.error = kNoMovieFound;
    const std::unique_ptr<qt::codecs::MovieDecoder, MovieClose> theHeld(theMovie);
    if (theReply.error == kNoErr) {
        theReply.width = gCodecs->movieWidth(theMovie);
        theReply.height = gCodecs->movieHeight(theMovie);
        theReply.duration = gCodecs->movieDuration(theMovie);
        theReply.timeScale = gCodecs->movieTimeScale(theMovie);
        theReply.streamCount = gCodecs->movieStreamCount(theMovie);
        for (int32_t i = 0; i < theReply.streamCount && i < protocol::kReplyTracks; ++i)
            if (gCodecs->movieIsVideoStream(theMovie, i)) theReply.videoStreams |= uint64_t{1} << i;
    }
    if (!SendReply(theReply, {})) return 2;
    if (theReply.error != kNoErr) return 0;
    for (;;) {
        protocol::Request theRequest;
        int theNone = -1;
        if (!ReadRequest(theRequest, theNone) || theNone >= 0) return 2;
        if (theRequest.command == protocol::Command::kEnd) return 0;
        if (theRequest.command != protocol::Command::kMovieFrame) return 2;
        TakeBounds(theRequest);
        engine::MovieFrame theFrame;
        protocol::Reply theFrameReply;
        theFrameReply.error = gCodecs->movieFrameAt(theMovie, theRequest.seconds, theFrame);
        if (theFrameReply.error == kNoErr) {
            theFrameReply.width = theFrame.width;
            theFrameReply.height = theFrame.height;
            theFrameReply.hasAlpha = theFrame.hasAlpha ? 1 : 0;
            theFrameReply.bgraBytes = theFrame.bgra.size();
        }
        if (!SendReply(theFrameReply, {&theFrame.bgra})) return 2;
    }
}

int Job() {
    protocol::Request theRequest;
    int theDescriptor = -1;
    if (!ReadRequest(theRequest, theDescriptor)) return 2;
    TakeBounds(theRequest);
    try {
        switch (theRequest.command) {
            case protocol::Command::kCountPictures:
            case protocol::Command::kDecodePicture: return PictureJob(theRequest);
            case protocol::Command::kOpenMovieFile:
            case protocol::Command::kOpenMovieURL: return MovieJob(theRequest, theDescriptor);
            default: return 2;
        }
    } catch (...) {
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!worker::BecomeWorker(argc, argv)) return 3;
    if (!worker::kSanitized) worker::LimitMemory(kStartMemory, kMostMemory);
    mallopt(M_MMAP_THRESHOLD, kHeapBuffers);
    mallopt(M_TRIM_THRESHOLD, kHeapKept);
    gCodecs = LoadCodecs();
    if (!worker::SayHello(gCodecs != nullptr) || gCodecs == nullptr) return 2;
    worker::ServeJobs(Job, kMostJobs);
}
