// The engine's codec work (picture decodes and counts, movie frames) runs in worker processes
// (mvqtcodecs, platform/quicktime/worker/, started as platform/kernel/WorkerProcess.h says): FFmpeg,
// libtiff and MagickCore's PICT coder cannot be interrupted, so they run where the call ends them at its
// deadline, with an address space bounded from the call's pixel limit. A worker loads the codec library once
// and serves jobs one after another, making no process or thread; one whose job was refused or passed its
// deadline is ended (with its process group), so bytes that damaged a decoder's state meet no other job,
// and each ends after a few hundred jobs. The pixels come back through shared memory. This is what the
// server and the worker say to each other.
#pragma once

#include "platform/quicktime/QTTypes.h"

#include <cstdint>
#include <string>

namespace qt::engine::worker {

constexpr uint32_t kRequestMagic = 0x4D565152;  // "RQVM"
constexpr uint32_t kReplyMagic = 0x4D565141;    // "AQVM"
// The worker program, beside the codec library, and the variable naming the library's folder.
constexpr const char* kProgram = "mvqtcodecs";

enum class Command : uint32_t {
    kCountPictures = 1,  // the bytes follow; the reply's count
    kDecodePicture,      // the bytes follow; the reply's picture, its pixels and the count (0: unknown)
    kOpenMovieFile,      // the file's descriptor comes with the request; the reply's movie
    kOpenMovieURL,       // the URL's bytes follow; the reply's movie
    kMovieFrame,         // of the movie opened; the reply's frame and its pixels
    kEnd,                // the movie's job is over
};

struct Request {
    uint32_t magic = kRequestMagic;
    Command command = Command::kDecodePicture;
    uint32_t format = 0;  // PictureFormat
    uint32_t index = 0;
    double seconds = 0;   // kMovieFrame
    int64_t maxPixels = 0;
    int64_t deadlineMs = 0;  // CLOCK_MONOTONIC milliseconds, as the calling thread's
    uint64_t memoryLimit = 0;  // the job's address space (0: unchanged)
    uint64_t byteCount = 0;
};

// The most tracks a reply describes; a movie with more is refused before (kMaxMovieTracks).
constexpr int kReplyTracks = 64;
constexpr int kReasonBytes = 160;

struct Reply {
    uint32_t magic = kReplyMagic;
    int32_t error = 0;  // OSErr
    uint32_t count = 0;
    int32_t width = 0, height = 0;
    uint32_t hasAlpha = 0;
    int32_t depth = 24;
    Fixed hRes = 72 << 16, vRes = 72 << 16;
    double duration = 0;
    int32_t timeScale = 0;  // the movie's time units a second
    int32_t streamCount = 0;
    uint64_t videoStreams = 0;  // bit i: track i is a video stream
    // The payload, in shared memory sent with the reply: the BGRA rows, the ICC profile, the CMYK samples.
    uint64_t bgraBytes = 0, iccBytes = 0, cmykBytes = 0;
    char reason[kReasonBytes] = {};  // a short text of why the work was refused, or empty
};

}  // namespace qt::engine::worker

namespace qt::engine {

// Starts the first codec worker ahead of need (when the engine is first given a picture), without waiting
// for it: a script that never gives the engine a picture starts none.
void StartCodecWorkers();
// The reason the last worker's refusal on the calling thread gave, or empty.
const std::string& CodecWorkerReason();
// Forgets that reason (a new call begins).
void ForgetCodecWorkerReason();

}  // namespace qt::engine
