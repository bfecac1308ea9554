#include "platform/quicktime/codecs/FFmpegFrames.h"

#include "platform/quicktime/QTErrors.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace qt::codecs {

namespace {

struct ScaleFree {
    void operator()(SwsContext* inContext) const { sws_freeContext(inContext); }
};
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

// Full-range YUV formats are marked as such, so the conversion does not squeeze them.
AVPixelFormat PlainFormat(AVPixelFormat inFormat, bool& outFullRange) {
    outFullRange = true;
    switch (inFormat) {
        case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
        default: outFullRange = false; return inFormat;
    }
}

OSErr Convert(const uint8_t* const inPlanes[4], const int inStrides[4], AVPixelFormat inFrom, bool inFromFull,
              uint8_t* const outPlanes[4], const int outStrides[4], AVPixelFormat inTo, bool inToFull,
              int inWidth, int inHeight) {
    ScalePtr theScale(sws_getContext(inWidth, inHeight, inFrom, inWidth, inHeight, inTo, SWS_POINT, nullptr,
                                     nullptr, nullptr));
    if (!theScale) return kCodecErr;
    const int* theCoefficients = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(theScale.get(), theCoefficients, inFromFull ? 1 : 0, theCoefficients,
                             inToFull ? 1 : 0, 0, 1 << 16, 1 << 16);
    if (sws_scale(theScale.get(), inPlanes, inStrides, 0, inHeight, outPlanes, outStrides) != inHeight)
        return kCodecErr;
    return kNoErr;
}

// A frame of the size and format with the library's own row alignment and padding: the scaler's vector
// loads and stores (assembly, unseen by the sanitizers) run past a row's end.
FramePtr PaddedFrame(int inWidth, int inHeight, AVPixelFormat inFormat) {
    FramePtr theFrame(av_frame_alloc());
    if (!theFrame) return nullptr;
    theFrame->width = inWidth;
    theFrame->height = inHeight;
    theFrame->format = inFormat;
    if (av_frame_get_buffer(theFrame.get(), 0) < 0) return nullptr;
    return theFrame;
}

}  // namespace

OSErr FrameToBGRA(const AVFrame& inFrame, std::vector<uint8_t>& outBGRA, bool& outHasAlpha) {
    if (inFrame.width < 1 || inFrame.height < 1) return kInvalidData;
    const auto theFormat = AVPixelFormat(inFrame.format);
    const AVPixFmtDescriptor* theDescriptor = av_pix_fmt_desc_get(theFormat);
    if (theDescriptor == nullptr) return kCodecErr;
    outHasAlpha = (theDescriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    if ((theDescriptor->flags & AV_PIX_FMT_FLAG_PAL) && inFrame.data[1] != nullptr) {
        const uint32_t* thePalette = reinterpret_cast<const uint32_t*>(inFrame.data[1]);
        for (int i = 0; i < 256 && !outHasAlpha; ++i) outHasAlpha = (thePalette[i] >> 24) != 0xFF;
    }
    const FramePtr theTarget = PaddedFrame(inFrame.width, inFrame.height, AV_PIX_FMT_BGRA);
    if (!theTarget) return kMemFull;
    bool theFull = false;
    const AVPixelFormat thePlain = PlainFormat(theFormat, theFull);
    theFull = theFull || inFrame.color_range == AVCOL_RANGE_JPEG;
    const OSErr theError = Convert(inFrame.data, inFrame.linesize, thePlain, theFull, theTarget->data,
                                   theTarget->linesize, AV_PIX_FMT_BGRA, true, inFrame.width, inFrame.height);
    if (theError != kNoErr) return theError;
    try {
        outBGRA.resize(size_t(inFrame.width) * size_t(inFrame.height) * 4);
    } catch (const std::bad_alloc&) {
        return kMemFull;
    }
    av_image_copy_plane(outBGRA.data(), inFrame.width * 4, theTarget->data[0], theTarget->linesize[0],
                        inFrame.width * 4, inFrame.height);
    if (!outHasAlpha)
        for (size_t i = 3; i < outBGRA.size(); i += 4) outBGRA[i] = 0xFF;
    return kNoErr;
}

OSErr BGRAToFrame(const uint8_t* inBGRA, int32_t inWidth, int32_t inHeight, AVPixelFormat inFormat, AVFrame& outFrame) {
    outFrame.width = inWidth;
    outFrame.height = inHeight;
    outFrame.format = inFormat;
    if (av_frame_get_buffer(&outFrame, 0) < 0) return kMemFull;
    const FramePtr theSource = PaddedFrame(inWidth, inHeight, AV_PIX_FMT_BGRA);
    if (!theSource) return kMemFull;
    av_image_copy_plane(theSource->data[0], theSource->linesize[0], inBGRA, inWidth * 4, inWidth * 4, inHeight);
    bool theFull = false;
    const AVPixelFormat thePlain = PlainFormat(inFormat, theFull);
    return Convert(theSource->data, theSource->linesize, AV_PIX_FMT_BGRA, true, outFrame.data, outFrame.linesize,
                   thePlain, true, inWidth, inHeight);
}

}  // namespace qt::codecs
