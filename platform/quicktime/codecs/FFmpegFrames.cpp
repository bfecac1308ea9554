#include "platform/quicktime/codecs/FFmpegFrames.h"

#include "platform/quicktime/QTErrors.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace qt::codecs {

namespace {

// Luma and chroma of video (the YUV formats), whose range is limited unless the frame or the format says
// otherwise; gray, RGB and palette formats hold full-range values, whatever a decoder left unstated.
bool IsVideoYUV(AVPixelFormat inFormat) {
    const AVPixFmtDescriptor* theDescriptor = av_pix_fmt_desc_get(inFormat);
    return theDescriptor != nullptr && theDescriptor->nb_components >= 3 &&
           !(theDescriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER)) &&
           inFormat != AV_PIX_FMT_XYZ12LE && inFormat != AV_PIX_FMT_XYZ12BE;
}

struct ScaleFree {
    void operator()(SwsContext* inContext) const { sws_freeContext(inContext); }
};
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

// The format the scaler is given and whether its values are full range (when not, the frame's own range
// may still say so): the full-range YUV formats become their plain kin marked full, so that the
// conversion does not squeeze them; formats other than YUV are full range as they stand.
AVPixelFormat PlainFormat(AVPixelFormat inFormat, bool& outFullRange) {
    outFullRange = true;
    if (!IsVideoYUV(inFormat)) return inFormat;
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

// Gray of 8 to 16 bits, with or without alpha, in any byte order or layout: read sample by sample and
// rounded to 8 bits. (The scaler turns gray of more than 8 bits into colour through video arithmetic,
// up to 2 away from the rounded value.)
bool IsSampleGray(const AVPixFmtDescriptor& inDescriptor) {
    constexpr uint64_t kOther = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_FLOAT |
                                AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER;
    if (inDescriptor.nb_components < 1 || inDescriptor.nb_components > 2 || (inDescriptor.flags & kOther)) return false;
    for (int c = 0; c < inDescriptor.nb_components; ++c)
        if (inDescriptor.comp[c].depth < 8 || inDescriptor.comp[c].depth > 16) return false;
    return true;
}

void GrayToBGRA(const AVFrame& inFrame, const AVPixFmtDescriptor& inDescriptor, uint8_t* outBGRA) {
    const uint8_t* const thePlanes[4] = {inFrame.data[0], inFrame.data[1], inFrame.data[2], inFrame.data[3]};
    const int theStrides[4] = {inFrame.linesize[0], inFrame.linesize[1], inFrame.linesize[2], inFrame.linesize[3]};
    const bool theAlpha = inDescriptor.nb_components == 2;
    const uint32_t theGrayMax = (1u << inDescriptor.comp[0].depth) - 1;
    const uint32_t theAlphaMax = theAlpha ? (1u << inDescriptor.comp[1].depth) - 1 : 1;
    const auto To8 = [](uint32_t inValue, uint32_t inMax) { return uint8_t((std::min(inValue, inMax) * 255 + inMax / 2) / inMax); };
    std::vector<uint16_t> theGray(size_t(inFrame.width)), theOpacity(size_t(inFrame.width));
    for (int y = 0; y < inFrame.height; ++y) {
        av_read_image_line2(theGray.data(), const_cast<const uint8_t**>(thePlanes), theStrides, &inDescriptor, 0, y, 0,
                            inFrame.width, 0, 2);
        if (theAlpha)
            av_read_image_line2(theOpacity.data(), const_cast<const uint8_t**>(thePlanes), theStrides, &inDescriptor, 0, y,
                                1, inFrame.width, 0, 2);
        for (int x = 0; x < inFrame.width; ++x, outBGRA += 4) {
            outBGRA[0] = outBGRA[1] = outBGRA[2] = To8(theGray[size_t(x)], theGrayMax);
            outBGRA[3] = theAlpha ? To8(theOpacity[size_t(x)], theAlphaMax) : 0xFF;
        }
    }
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
    if (IsSampleGray(*theDescriptor)) {
        try {
            outBGRA.resize(size_t(inFrame.width) * size_t(inFrame.height) * 4);
        } catch (const std::bad_alloc&) {
            return kMemFull;
        }
        GrayToBGRA(inFrame, *theDescriptor, outBGRA.data());
        return kNoErr;
    }
    // A frame already of BGRA rows (GIF's) is taken as it is; any other goes through the scaler.
    FramePtr theTarget;
    const uint8_t* theRows = inFrame.data[0];
    int theStride = inFrame.linesize[0];
    if (theFormat != AV_PIX_FMT_BGRA) {
        theTarget = PaddedFrame(inFrame.width, inFrame.height, AV_PIX_FMT_BGRA);
        if (!theTarget) return kMemFull;
        bool theFull = false;
        const AVPixelFormat thePlain = PlainFormat(theFormat, theFull);
        theFull = theFull || inFrame.color_range == AVCOL_RANGE_JPEG;
        const OSErr theError = Convert(inFrame.data, inFrame.linesize, thePlain, theFull, theTarget->data,
                                       theTarget->linesize, AV_PIX_FMT_BGRA, true, inFrame.width, inFrame.height);
        if (theError != kNoErr) return theError;
        theRows = theTarget->data[0], theStride = theTarget->linesize[0];
    }
    const size_t theRowBytes = size_t(inFrame.width) * 4;
    try {
        outBGRA.resize(theRowBytes * size_t(inFrame.height));
    } catch (const std::bad_alloc&) {
        return kMemFull;
    }
    // Row by row, each made opaque while it is at hand when the format has no alpha.
    for (int y = 0; y < inFrame.height; ++y) {
        uint8_t* theRow = outBGRA.data() + theRowBytes * size_t(y);
        std::memcpy(theRow, theRows + ptrdiff_t(y) * theStride, theRowBytes);
        if (!outHasAlpha)
            for (size_t i = 3; i < theRowBytes; i += 4) theRow[i] = 0xFF;
    }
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
