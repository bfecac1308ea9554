// Inside the codec library: the picture codecs and the movie decoder it serves through its table
// (platform/quicktime/engine/CodecTable.h), and the calling thread's bounds as the engine hands them over.
#pragma once

#include "platform/quicktime/engine/CodecTable.h"

#include <memory>

namespace qt::codecs {

using engine::DecodedPicture;
using engine::EncodeOptions;
using engine::MovieFrame;
using engine::PictureFormat;

// The calling thread's bounds, its deadline passed, a picture size allowed: the engine's answers.
OperationLimits Limits();
bool PastDeadline();
bool SizeAllowed(int64_t inWidth, int64_t inHeight);
// Records why a bound refused the picture or movie (a static text), for the caller's message.
void Refuse(const char* inReason);

// A resolution in dots per inch as 16.16 fixed point; 72 when it is unknown, not positive or too large.
Fixed FixedDotsPerInch(double inValue);

OSErr CountPictures(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t& outCount);
OSErr DecodePicture(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t inIndex,
                    DecodedPicture& outPicture);
OSErr EncodePicture(PictureFormat inFormat, const uint8_t* inBGRA, int32_t inWidth, int32_t inHeight,
                    const EncodeOptions& inOptions, std::vector<uint8_t>& outBytes);

// A movie's frames (the engine's MovieReader forwards here).
class MovieDecoder {
public:
    // Takes the descriptor (closed with the decoder, or at once when opening fails).
    static OSErr OpenFile(int inFile, std::unique_ptr<MovieDecoder>& outDecoder);
    // An http, https or ftp URL's bytes fetched whole (256 MB at most, within the deadline), then read as
    // OpenBytes reads.
    static OSErr OpenURL(const std::string& inURL, std::unique_ptr<MovieDecoder>& outDecoder);
    static OSErr OpenBytes(const uint8_t* inData, size_t inSize, std::unique_ptr<MovieDecoder>& outDecoder);
    ~MovieDecoder();

    int32_t Width() const;
    int32_t Height() const;
    double Duration() const;
    int32_t TimeScale() const;
    int32_t StreamCount() const;
    bool IsVideoStream(int32_t inIndex) const;
    OSErr FrameAt(double inSeconds, MovieFrame& outFrame);

    struct Context;

private:
    explicit MovieDecoder(std::unique_ptr<Context> inContext);
    std::unique_ptr<Context> mContext;
};

}  // namespace qt::codecs
