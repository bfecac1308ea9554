// Between the engine and its codec library (libmvquicktimecodecs.so): the library's one entry hands the
// engine a table of the decoders and encoders, and takes the engine's answers about the calling thread
// (its bounds and deadline), which the codecs read while they work.
//
// Both libraries are built together; the version tells a stale codec library from a current one.
#pragma once

#include "platform/quicktime/QTEngine.h"
#include "platform/quicktime/engine/MovieReader.h"
#include "platform/quicktime/engine/PictureCodec.h"

namespace qt::codecs {
class MovieDecoder;
}

namespace qt::engine {

constexpr uint32_t kCodecInterfaceVersion = 1;
constexpr const char* kCodecEntryName = "MVQuickTimeCodecs";

struct CodecHost {
    uint32_t size;
    OperationLimits (*limits)();
    bool (*pastDeadline)();
    bool (*sizeAllowed)(int64_t inWidth, int64_t inHeight);
};

// The functions of PictureCodec.h and of MovieReader over an opaque decoder.
struct CodecTable {
    uint32_t size;
    uint32_t version;
    OSErr (*countPictures)(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t& outCount);
    OSErr (*decodePicture)(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t inIndex,
                           DecodedPicture& outPicture);
    OSErr (*encodePicture)(PictureFormat inFormat, const uint8_t* inBGRA, int32_t inWidth, int32_t inHeight,
                           const EncodeOptions& inOptions, std::vector<uint8_t>& outBytes);
    OSErr (*openMovieFile)(int inFile, codecs::MovieDecoder** outDecoder);  // takes the descriptor
    OSErr (*openMovieURL)(const std::string& inURL, codecs::MovieDecoder** outDecoder);
    OSErr (*openMovieBytes)(const uint8_t* inData, size_t inSize, codecs::MovieDecoder** outDecoder);
    void (*closeMovie)(codecs::MovieDecoder* inDecoder);
    int32_t (*movieWidth)(const codecs::MovieDecoder* inDecoder);
    int32_t (*movieHeight)(const codecs::MovieDecoder* inDecoder);
    double (*movieDuration)(const codecs::MovieDecoder* inDecoder);
    int32_t (*movieStreamCount)(const codecs::MovieDecoder* inDecoder);
    bool (*movieIsVideoStream)(const codecs::MovieDecoder* inDecoder, int32_t inIndex);
    OSErr (*movieFrameAt)(codecs::MovieDecoder* inDecoder, double inSeconds, MovieFrame& outFrame);
};

// The entry's type: the table for this version and host, else null.
using CodecEntry = const CodecTable* (*)(uint32_t inVersion, const CodecHost* inHost);

}  // namespace qt::engine
