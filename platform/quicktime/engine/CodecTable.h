// Between the engine and its codec library (libmvquicktimecodecs.so): the library's one entry hands the
// engine a table of the decoders and encoders, and takes the engine's answers about the calling thread
// (its bounds and deadline), which the codecs read while they work.
//
// Both libraries are built together, and std::span, std::vector and the engine's own structures cross
// between them: the entry's version tells its calling convention, and each side hands the other the build
// of the boundary it was compiled against (a hash of its headers, compiler and configuration, made by the
// build), so that a codec library from another build is refused rather than called.
#pragma once

#include "platform/quicktime/QTEngine.h"
#include "platform/quicktime/engine/MovieReader.h"
#include "platform/quicktime/engine/PictureCodec.h"

namespace qt::codecs {
class MovieDecoder;
}

namespace qt::engine {

constexpr uint32_t kCodecInterfaceVersion = 2;
constexpr const char* kCodecEntryName = "MVQuickTimeCodecs";

struct CodecHost {
    uint32_t size;
    const char* build;
    OperationLimits (*limits)();
    bool (*pastDeadline)();
    bool (*sizeAllowed)(int64_t inWidth, int64_t inHeight);
    void (*refuse)(const char* inReason);  // a static text: why a bound refused the picture or movie
};

// The functions of PictureCodec.h and of MovieReader over an opaque decoder.
struct CodecTable {
    uint32_t size;
    uint32_t version;
    const char* build;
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
    int32_t (*movieTimeScale)(const codecs::MovieDecoder* inDecoder);
};

// The entry's type: the table for this version and a host of the same build, else null.
using CodecEntry = const CodecTable* (*)(uint32_t inVersion, const CodecHost* inHost);

}  // namespace qt::engine
