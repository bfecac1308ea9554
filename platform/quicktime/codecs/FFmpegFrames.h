// FFmpeg objects owned by unique pointers, and frames converted to and from 32-bit BGRA rows.
#pragma once

#include "platform/quicktime/QTTypes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <vector>

namespace qt::codecs {

struct CodecContextFree {
    void operator()(AVCodecContext* inContext) const { avcodec_free_context(&inContext); }
};
struct FrameFree {
    void operator()(AVFrame* inFrame) const { av_frame_free(&inFrame); }
};
struct PacketFree {
    void operator()(AVPacket* inPacket) const { av_packet_free(&inPacket); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// The frame as rows of width x 4 bytes B, G, R, A; outHasAlpha when the frame's format carries alpha
// (a palette counts when an entry is not opaque).
OSErr FrameToBGRA(const AVFrame& inFrame, std::vector<uint8_t>& outBGRA, bool& outHasAlpha);
// A new frame of the format holding the BGRA rows.
OSErr BGRAToFrame(const uint8_t* inBGRA, int32_t inWidth, int32_t inHeight, AVPixelFormat inFormat, AVFrame& outFrame);

}  // namespace qt::codecs
