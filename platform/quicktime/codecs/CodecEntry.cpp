// The codec library's entry and table, and the engine's answers about the calling thread.
#include "platform/quicktime/codecs/CodecHost.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstring>

namespace qt::codecs {

namespace {

// MVQuickTimeCodecs compares this with the host's build string, so different MV_CODEC_BUILD values
// are refused even when the interface versions agree.
constexpr char kCodecBuild[] = MV_CODEC_BUILD;

// Set by the entry before the table is handed out; the engine calls the entry once per process.
std::atomic<const engine::CodecHost*> gCodecHost{nullptr};

// release() passes ownership through the table as a raw pointer, to be given back to the table's
// delete entry. outDecoder is written on failure too: null if OpenFile left theDecoder untouched.
OSErr OpenMovieFileEntry(int inFile, MovieDecoder** outDecoder) {
    std::unique_ptr<MovieDecoder> theDecoder;
    const OSErr theError = MovieDecoder::OpenFile(inFile, theDecoder);
    *outDecoder = theDecoder.release();
    return theError;
}

OSErr OpenMovieURLEntry(const std::string& inURL, MovieDecoder** outDecoder) {
    std::unique_ptr<MovieDecoder> theDecoder;
    const OSErr theError = MovieDecoder::OpenURL(inURL, theDecoder);
    *outDecoder = theDecoder.release();
    return theError;
}

OSErr OpenMovieBytesEntry(const uint8_t* inData, size_t inSize, MovieDecoder** outDecoder) {
    std::unique_ptr<MovieDecoder> theDecoder;
    const OSErr theError = MovieDecoder::OpenBytes(inData, inSize, theDecoder);
    *outDecoder = theDecoder.release();
    return theError;
}

// The initialisers are positional and must follow the field order of CodecTable: Width and Height
// have the same signature, so swapping them would still compile. Apart from the delete entry, the
// lambdas need a non-null decoder.
constexpr engine::CodecTable kCodecTable{
    sizeof(engine::CodecTable),
    engine::kCodecInterfaceVersion,
    kCodecBuild,
    CountPictures,
    DecodePicture,
    EncodePicture,
    OpenMovieFileEntry,
    OpenMovieURLEntry,
    OpenMovieBytesEntry,
    [](MovieDecoder* inDecoder) { delete inDecoder; },
    [](const MovieDecoder* inDecoder) { return inDecoder->Width(); },
    [](const MovieDecoder* inDecoder) { return inDecoder->Height(); },
    [](const MovieDecoder* inDecoder) { return inDecoder->Duration(); },
    [](const MovieDecoder* inDecoder) { return inDecoder->StreamCount(); },
    [](const MovieDecoder* inDecoder, int32_t inIndex) { return inDecoder->IsVideoStream(inIndex); },
    [](MovieDecoder* inDecoder, double inSeconds, MovieFrame& outFrame) { return inDecoder->FrameAt(inSeconds, outFrame); },
    [](const MovieDecoder* inDecoder) { return inDecoder->TimeScale(); },
};

}  // namespace

// These four forwarders use the host pointer unchecked, so no codec may run before
// MVQuickTimeCodecs has accepted a host.
OperationLimits Limits() { return gCodecHost.load(std::memory_order_acquire)->limits(); }
bool PastDeadline() { return gCodecHost.load(std::memory_order_acquire)->pastDeadline(); }
void Refuse(const char* inReason) { gCodecHost.load(std::memory_order_acquire)->refuse(inReason); }
bool SizeAllowed(int64_t inWidth, int64_t inHeight) {
    return gCodecHost.load(std::memory_order_acquire)->sizeAllowed(inWidth, inHeight);
}

}  // namespace qt::codecs

extern "C" __attribute__((visibility("default"))) const qt::engine::CodecTable* MVQuickTimeCodecs(
    uint32_t inVersion, const qt::engine::CodecHost* inHost) {
    // The order matters: null is ruled out before size is read, and size before build, which a
    // shorter host might not hold. A larger host passes.
    if (inVersion != qt::engine::kCodecInterfaceVersion || inHost == nullptr || inHost->size < sizeof(qt::engine::CodecHost) ||
        inHost->build == nullptr || std::strcmp(inHost->build, qt::codecs::kCodecBuild) != 0)
        return nullptr;
    // Damaged input is answered with errors; FFmpeg's own messages would only reach standard error.
    av_log_set_level(AV_LOG_QUIET);
    // Only the pointer is kept, so the host must outlive every codec call. The release store pairs
    // with the forwarders' acquire loads, making the host's fields visible to other threads.
    qt::codecs::gCodecHost.store(inHost, std::memory_order_release);
    return &qt::codecs::kCodecTable;
}
