/*
 * Turns a picture file's bytes into straight BGRA rows with their resolution, depth and colour
 * profile, and BGRA rows back into a file's bytes. DecodePicture chooses the route: TIFF pages go
 * through libtiff, PICT through DecodePICT, 16-bit BMPs with an alpha mask through a reader
 * written out here, and other formats through FFmpeg as a single packet, after which libjpeg reads
 * a JPEG again for its four inks. Stated sizes are held to SizeAllowed before pixel buffers of
 * that size are made, and the longer loops look at PastDeadline between strips, tiles or groups of
 * rows. The helpers may throw std::bad_alloc, which DecodePicture turns into kMemFull.
 * EncodePicture is the way back, with the pixel layout taken from EncoderOf.
 */
#include "platform/quicktime/codecs/CodecHost.h"

#include "platform/quicktime/QTErrors.h"
#include "platform/quicktime/engine/EngineObjects.h"
#include "platform/quicktime/codecs/FFmpegFrames.h"
#include "platform/quicktime/codecs/PICTReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}
#include <jpeglib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace qt::codecs {

namespace {

// The value is built from the first byte down, so 00 48 gives 72. At most 4 bytes fit the result,
// and the caller must have checked that they exist.
uint32_t ReadBE(const uint8_t* inBytes, int inCount) {
    uint32_t theValue = 0;
    for (int i = 0; i < inCount; ++i) theValue = (theValue << 8) | inBytes[i];
    return theValue;
}

// Starts at the last byte so that the first one ends lowest: 13 0B 00 00 gives 0x0B13, which is
// 2835. The bounds are the caller's duty, as in ReadBE.
uint32_t ReadLE(const uint8_t* inBytes, int inCount) {
    uint32_t theValue = 0;
    for (int i = inCount - 1; i >= 0; --i) theValue = (theValue << 8) | inBytes[i];
    return theValue;
}

// The decoder of each format read through FFmpeg (TIFF goes through libtiff).
AVCodecID DecoderOf(PictureFormat inFormat) {
    switch (inFormat) {
        case PictureFormat::BMP: return AV_CODEC_ID_BMP;
        case PictureFormat::GIF: return AV_CODEC_ID_GIF;
        case PictureFormat::JPEG: return AV_CODEC_ID_MJPEG;
        case PictureFormat::PNG: return AV_CODEC_ID_PNG;
        case PictureFormat::Targa: return AV_CODEC_ID_TARGA;
        case PictureFormat::SGI: return AV_CODEC_ID_SGI;
        case PictureFormat::JPEG2000: return AV_CODEC_ID_JPEG2000;
        case PictureFormat::PSD: return AV_CODEC_ID_PSD;
        // No decoder is found for this id, so DecodeWithFFmpeg answers kCantFindHandler for such a
        // format.
        default: return AV_CODEC_ID_NONE;
    }
}

// --- resolutions the decoders do not report ---

void ReadResolution(PictureFormat inFormat, std::span<const uint8_t> inBytes, DecodedPicture& ioPicture) {
    // A format or header that matches none of the branches leaves ioPicture's resolution as it
    // was.
    const uint8_t* p = inBytes.data();
    const size_t n = inBytes.size();
    // The two fields are pixels per metre at 38 and 42, so the second ends at byte 46. With 0.0254
    // metres to the inch, 2835 becomes 72.009; a field of 0 becomes 72 in FixedDotsPerInch.
    if (inFormat == PictureFormat::BMP && n >= 46) {
        ioPicture.hRes = FixedDotsPerInch(ReadLE(p + 38, 4) * 0.0254);
        ioPicture.vRes = FixedDotsPerInch(ReadLE(p + 42, 4) * 0.0254);
    } else if (inFormat == PictureFormat::JPEG && n >= 18 && p[2] == 0xFF && p[3] == 0xE0 &&
               std::memcmp(p + 6, "JFIF", 5) == 0) {
        // Unit 1 is dots per inch and 2 dots per centimetre. Any other unit gives merely the shape
        // of a pixel, so its scale of 0 makes FixedDotsPerInch fall back to 72.
        const double theScale = p[13] == 1 ? 1.0 : p[13] == 2 ? 2.54 : 0.0;
        ioPicture.hRes = FixedDotsPerInch(ReadBE(p + 14, 2) * theScale);
        ioPicture.vRes = FixedDotsPerInch(ReadBE(p + 16, 2) * theScale);
    } else if (inFormat == PictureFormat::PNG) {
        // Chunks follow the 8-byte signature, each with 12 bytes around its data: length, type and
        // checksum. Testing n against 12 first keeps n - 12 from wrapping on a short file.
        for (size_t at = 8; n >= 12 && at <= n - 12;) {
            const uint32_t theLength = ReadBE(p + at, 4);
            // The loop's condition keeps n - at - 12 from going below zero, so a length that runs
            // past the end is caught here before it is added to anything.
            if (theLength > n - at - 12) break;
            // The unit is the ninth data byte, at + 16; 1 means pixels per metre. Another unit
            // states a ratio alone and is passed over.
            if (std::memcmp(p + at + 4, "pHYs", 4) == 0 && theLength == 9 && p[at + 16] == 1) {
                ioPicture.hRes = FixedDotsPerInch(ReadBE(p + at + 8, 4) * 0.0254);
                ioPicture.vRes = FixedDotsPerInch(ReadBE(p + at + 12, 4) * 0.0254);
                break;
            }
            // A pHYs chunk has to come before the image data, so the search ends at the first
            // IDAT.
            if (std::memcmp(p + at + 4, "IDAT", 4) == 0) break;
            at += 12 + theLength;
        }
    }
}

// The order of the tests matters: one-bit and palette formats also have few components and would
// otherwise be taken for gray, which is reported as 40, with or without alpha. An unknown format
// counts as 24.
int16_t DepthOf(AVPixelFormat inFormat) {
    const AVPixFmtDescriptor* theDescriptor = av_pix_fmt_desc_get(inFormat);
    if (theDescriptor == nullptr) return 24;
    if (inFormat == AV_PIX_FMT_MONOBLACK || inFormat == AV_PIX_FMT_MONOWHITE) return 1;
    if (theDescriptor->flags & AV_PIX_FMT_FLAG_PAL) return 8;
    if (theDescriptor->nb_components <= 2 && !(theDescriptor->flags & AV_PIX_FMT_FLAG_RGB)) return 40;
    return (theDescriptor->flags & AV_PIX_FMT_FLAG_ALPHA) ? 32 : 24;
}

// --- the samples of a four-component JPEG, through libjpeg ---

// libjpeg's fatal errors jump back to the setjmp of ReadJPEGInks: only libjpeg's own frames lie between.
struct JPEGErrors {
    // Must stay the first member: libjpeg keeps a pointer to it in err, and JPEGFail casts that
    // pointer back to the whole JPEGErrors.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// libjpeg expects error_exit not to return. The 1 makes setjmp in ReadJPEGInks answer non-zero,
// which sends it to its cleanup.
[[noreturn]] void JPEGFail(j_common_ptr inInfo) { std::longjmp(reinterpret_cast<JPEGErrors*>(inInfo->err)->back, 1); }
// Warnings are dropped, so data that libjpeg can patch up is still read to the end and nothing is
// printed.
void JPEGSilent(j_common_ptr, int) {}
void JPEGNoOutput(j_common_ptr) {}

// The C, M, Y, K samples (0: no ink) of a JPEG of four components whose size is the one FFmpeg decoded;
// false, and nothing in outInks, for any other JPEG or when libjpeg fails or the deadline passes.
bool ReadJPEGInks(std::span<const uint8_t> inBytes, int32_t inWidth, int32_t inHeight, std::vector<uint8_t>& outInks) {
    // Zeroed so that jpeg_destroy_decompress finds nothing to free if the creation itself fails.
    jpeg_decompress_struct theInfo{};
    JPEGErrors theErrors{};
    theInfo.err = jpeg_std_error(&theErrors.manager);
    theErrors.manager.error_exit = JPEGFail;
    theErrors.manager.emit_message = JPEGSilent;
    theErrors.manager.output_message = JPEGNoOutput;
    // Must be set before the first libjpeg call that can fail. A jump may come when outInks
    // already has its size and some rows; DecodeWithFFmpeg clears it whenever the answer is false.
    if (setjmp(theErrors.back) != 0) {
        jpeg_destroy_decompress(&theInfo);
        return false;
    }
    jpeg_create_decompress(&theInfo);
    jpeg_mem_src(&theInfo, inBytes.data(), static_cast<unsigned long>(inBytes.size()));
    bool theRead = false;
    // The size must equal FFmpeg's, because the inks are kept beside the BGRA rows of the same
    // picture and have to match them pixel for pixel.
    if (jpeg_read_header(&theInfo, TRUE) == JPEG_HEADER_OK && theInfo.num_components == 4 &&
        (theInfo.jpeg_color_space == JCS_CMYK || theInfo.jpeg_color_space == JCS_YCCK) &&
        int64_t(theInfo.image_width) == inWidth && int64_t(theInfo.image_height) == inHeight) {
        // libjpeg turns YCCK into CMYK itself, so both kinds come out as 4 bytes a pixel, the row
        // size used below.
        theInfo.out_color_space = JCS_CMYK;
        jpeg_start_decompress(&theInfo);
        const size_t theRowBytes = size_t(inWidth) * 4;
        // The decompressor is a C structure without a destructor, so it is destroyed by hand
        // before the exception travels on to DecodeWithFFmpeg.
        try {
            outInks.resize(theRowBytes * size_t(inHeight));
        } catch (const std::bad_alloc&) {
            jpeg_destroy_decompress(&theInfo);
            throw;
        }
        theRead = true;
        while (theInfo.output_scanline < theInfo.output_height) {
            // The clock is read at rows 0, 64, 128 and so on, which keeps its cost small beside
            // the decoding.
            if ((theInfo.output_scanline & 63) == 0 && PastDeadline()) {
                theRead = false;
                break;
            }
            // Rows go straight to their final place; jpeg_read_scanlines moves output_scanline on,
            // which ends the loop.
            JSAMPROW theRow = outInks.data() + theRowBytes * theInfo.output_scanline;
            jpeg_read_scanlines(&theInfo, &theRow, 1);
        }
        // Writers that mark their file with an Adobe segment store the samples inverted (255: no ink).
        if (theRead && theInfo.saw_Adobe_marker)
            for (uint8_t& theSample : outInks) theSample = uint8_t(255 - theSample);
    }
    // Destroying, unlike jpeg_finish_decompress, is allowed at any stage, so it also serves when
    // the header did not match or the deadline cut the rows short.
    jpeg_destroy_decompress(&theInfo);
    return theRead;
}

// One packet decoded into the frame. The decode cannot be interrupted: the worker it runs in is ended at the
// deadline, and a decode that finishes after it is the time-out all the same.
OSErr DecodePacket(AVCodecContext* inContext, const AVPacket* inPacket, AVFrame* outFrame) {
    int theResult = avcodec_send_packet(inContext, inPacket);
    if (theResult >= 0) theResult = avcodec_receive_frame(inContext, outFrame);
    // EAGAIN means that the decoder took the packet but wants more before it gives a frame. The
    // null packet tells it that no more will come, so it hands out what it holds.
    if (theResult == AVERROR(EAGAIN)) {
        avcodec_send_packet(inContext, nullptr);
        theResult = avcodec_receive_frame(inContext, outFrame);
    }
    // Tested before the error codes, so a failure that comes too late is reported as the time-out
    // as well.
    if (PastDeadline()) return kTimedOut;
    if (theResult == AVERROR(ENOMEM)) return kMemFull;
    return theResult < 0 ? kInvalidData : kNoErr;
}

// The size a Targa, SGI, BMP, PNG or GIF header states; false for another format or a header cut short.
// The decoder holds the size to the pixel limit itself, but says only that it failed.
bool StatedSize(PictureFormat inFormat, std::span<const uint8_t> inBytes, int64_t& outWidth, int64_t& outHeight) {
    // Both lambdas read without a bounds check; each case below tests the size for the highest
    // offset it uses.
    const auto Little = [&](size_t inAt) { return int64_t(inBytes[inAt]) | int64_t(inBytes[inAt + 1]) << 8; };
    const auto Big = [&](size_t inAt, int inCount) {
        int64_t theValue = 0;
        for (int i = 0; i < inCount; ++i) theValue = theValue << 8 | inBytes[inAt + size_t(i)];
        return theValue;
    };
    switch (inFormat) {
        case PictureFormat::Targa:
            if (inBytes.size() < 18) return false;
            outWidth = Little(12), outHeight = Little(14);
            return true;
        case PictureFormat::SGI:
            if (inBytes.size() < 10) return false;
            outWidth = Big(6, 2), outHeight = Big(8, 2);
            return true;
        case PictureFormat::PNG:
            if (inBytes.size() < 24) return false;
            // The sides open the IHDR data: 8 bytes of signature, 4 of length and 4 of type come
            // before them.
            outWidth = Big(16, 4), outHeight = Big(20, 4);
            return true;
        case PictureFormat::GIF:
            if (inBytes.size() < 10) return false;
            outWidth = Little(6), outHeight = Little(8);
            return true;
        case PictureFormat::BMP: {
            if (inBytes.size() < 26) return false;
            // Bytes 14 to 17 hold the header's size, low byte first. A header of 12 bytes has
            // 16-bit sides at 18 and 20; the larger ones have 32-bit sides at 18 and 22.
            const bool theCore = Big(14, 1) == 12 && Big(15, 3) == 0;
            outWidth = theCore ? Little(18) : Little(18) | Little(20) << 16;
            outHeight = theCore ? Little(20) : Little(22) | Little(24) << 16;
            if (!theCore) {
                // The sides are signed. A height of 9C FF FF FF is -100, rows top first, and is
                // stated as 100; taking the absolute value in 64 bits also holds for the lowest
                // 32-bit number. A negative width stays negative, and DecodeWithFFmpeg then leaves
                // the file to the decoder.
                outWidth = int32_t(uint32_t(outWidth));
                outHeight = std::abs(int64_t(int32_t(uint32_t(outHeight))));
            }
            return true;
        }
        default: return false;
    }
}

// Takes the one frame the file's packet yields, so an animated GIF gives its first picture. Fields
// of outPicture are filled along the way, and only kNoErr makes them valid together.
OSErr DecodeWithFFmpeg(PictureFormat inFormat, std::span<const uint8_t> inBytes, DecodedPicture& outPicture) {
    const AVCodec* theCodec = avcodec_find_decoder(DecoderOf(inFormat));
    if (theCodec == nullptr) return kCantFindHandler;
    // A size beyond the limit is refused with its reason before the decoder sees it.
    if (int64_t theWidth = 0, theHeight = 0; StatedSize(inFormat, inBytes, theWidth, theHeight) && theWidth > 0 &&
                                             theHeight > 0 && !SizeAllowed(theWidth, theHeight))
        return kMemFull;
    const CodecContextPtr theContextHeld(avcodec_alloc_context3(theCodec));
    AVCodecContext* theContext = theContextHeld.get();
    if (theContext == nullptr) return kMemFull;
    // With one thread there is no frame threading, which would hold the frame back for packets
    // that never come.
    theContext->thread_count = 1;
    const int64_t theMax = Limits().maxPixels;
    // A limit of 0 means none, and FFmpeg's default then stays. For JPEG, JPEG 2000 and PSD, whose
    // sizes StatedSize does not read, this is the check that comes before the decoder makes its
    // frame.
    if (theMax > 0) theContext->max_pixels = theMax;
    // Makes the decoder fail on errors it would otherwise conceal, so damage is more likely to end
    // in kInvalidData than in a patched picture.
    theContext->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(theContext, theCodec, nullptr) < 0) return kCodecErr;

    // The packet holds a padded copy: decoders read a little beyond the data they are given.
    if (inBytes.size() > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return kMemFull;
    const PacketPtr thePacket(av_packet_alloc());
    // av_new_packet adds the padding to the size itself and zeroes it, so just the file's bytes
    // are copied below.
    if (!thePacket || av_new_packet(thePacket.get(), int(inBytes.size())) < 0) return kMemFull;
    std::memcpy(thePacket->data, inBytes.data(), inBytes.size());
    const FramePtr theFrame(av_frame_alloc());
    if (!theFrame) return kMemFull;
    if (const OSErr theDecoded = DecodePacket(theContext, thePacket.get(), theFrame.get()); theDecoded != kNoErr)
        return theDecoded;
    // The decoded size is what counts for the BGRA buffer, and it may come from a format
    // StatedSize does not know, so it is tested before FrameToBGRA makes that buffer.
    if (!SizeAllowed(theFrame->width, theFrame->height)) return kMemFull;

    // Read from the decoder's own pixel format, since after the change to BGRA a gray or palette
    // picture could no longer be told apart.
    outPicture.depth = DepthOf(AVPixelFormat(theFrame->format));
    const OSErr theError = FrameToBGRA(*theFrame, outPicture.bgra, outPicture.hasAlpha);
    if (theError != kNoErr) return theError;
    outPicture.width = theFrame->width;
    outPicture.height = theFrame->height;
    if (const AVFrameSideData* theICC = av_frame_get_side_data(theFrame.get(), AV_FRAME_DATA_ICC_PROFILE))
        outPicture.iccProfile.assign(theICC->data, theICC->data + theICC->size);
    ReadResolution(inFormat, inBytes, outPicture);
    if (inFormat == PictureFormat::JPEG) {
        // The inks are an addition to the BGRA rows: when they cannot be read, the picture is
        // still returned without them. Running out of memory is the exception and fails the
        // decode.
        try {
            if (!ReadJPEGInks(inBytes, outPicture.width, outPicture.height, outPicture.cmyk)) outPicture.cmyk.clear();
        } catch (const std::bad_alloc&) {
            return kMemFull;
        }
        // Inks are present only for a JPEG of four components, so the depth is 32 although
        // hasAlpha is not touched here.
        if (!outPicture.cmyk.empty()) outPicture.depth = 32;
    }
    return kNoErr;
}

// --- 16-bit BMPs whose masks include alpha (ARGB4444, ARGB1555), whose alpha FFmpeg leaves out ---

// A field of a pixel: its mask, where it starts and its largest value (0: the field is absent).
struct BMPField {
    // For mask 0x0F00 the shift is 8 and max 15. Pixel 0x0A00 then holds 10, and Of gives (10 *
    // 255 + 7) / 15 = 170.
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // A pixel has 16 bits, so higher mask bits are dropped. The early return for an empty mask is
    // needed: the loop that looks for the lowest set bit would not end.
    explicit BMPField(uint32_t inMask) : mask(inMask & 0xFFFF) {
        if (mask == 0) return;
        while (!(mask >> shift & 1)) ++shift;
        max = mask >> shift;
    }
    // True when max is a solid run of ones: 0x1F & 0x20 is 0, while mask 0x0A gives max 5, and 5 &
    // 6 is 4. An absent field passes too.
    bool Contiguous() const { return (max & (max + 1)) == 0; }
    // The field of a pixel scaled to 8 bits, rounded.
    uint8_t Of(uint32_t inPixel) const { return max == 0 ? 0 : uint8_t((((inPixel & mask) >> shift) * 255 + max / 2) / max); }
};

// The header of a 16-bit BMP of colour masks (BI_BITFIELDS, or BI_ALPHABITFIELDS) with an alpha mask.
struct MaskedBMP {
    // Counted from the start of the file, to the first stored row.
    uint32_t offset = 0;
    int32_t width = 0;
    int32_t height = 0;  // negative: rows top first
    BMPField red{0}, green{0}, blue{0}, alpha{0};
};

// The masks sit after the 40-byte header, inside a larger header or after it: red, green and blue at
// offsets 54, 58 and 62 and alpha at 66 of the file, where a header of 56 bytes or more or
// BI_ALPHABITFIELDS gives one.
bool ReadMaskedBMP(std::span<const uint8_t> inBytes, MaskedBMP& outHeader) {
    // False is not an error: DecodePicture then hands the file to FFmpeg. The size is tested
    // first, so the header reads below stay inside the 70 bytes that end with the alpha mask.
    const uint8_t* p = inBytes.data();
    if (inBytes.size() < 70 || p[0] != 'B' || p[1] != 'M' || ReadLE(p + 28, 2) != 16) return false;
    const uint32_t theHeaderSize = ReadLE(p + 14, 4);
    const uint32_t theCompression = ReadLE(p + 30, 4);
    constexpr uint32_t kBitFields = 3, kAlphaBitFields = 6;
    // With BI_BITFIELDS a header of 40 or 52 bytes has no alpha mask, and what stands at offset 66
    // is something else, so at least 56 are asked for.
    const bool theAlphaMask = theCompression == kAlphaBitFields ? theHeaderSize >= 40 : theCompression == kBitFields && theHeaderSize >= 56;
    if (!theAlphaMask) return false;
    outHeader.offset = ReadLE(p + 10, 4);
    outHeader.width = int32_t(ReadLE(p + 18, 4));
    outHeader.height = int32_t(ReadLE(p + 22, 4));
    outHeader.red = BMPField(ReadLE(p + 54, 4));
    outHeader.green = BMPField(ReadLE(p + 58, 4));
    outHeader.blue = BMPField(ReadLE(p + 62, 4));
    outHeader.alpha = BMPField(ReadLE(p + 66, 4));
    // An alpha mask of 0, or one with no bits among the low 16, means there is no alpha to save,
    // and FFmpeg takes the file.
    return outHeader.alpha.max != 0;
}

// Needs a header that ReadMaskedBMP accepted. The sides and the space the rows take are checked in
// full before the first pixel is read, so the loops need no bounds tests.
OSErr DecodeMaskedBMP(std::span<const uint8_t> inBytes, const MaskedBMP& inHeader, DecodedPicture& outPicture) {
    // BMPField::Of scales by dividing by max, which makes sense only for a field whose bits lie
    // side by side.
    for (const BMPField* theField : {&inHeader.red, &inHeader.green, &inHeader.blue, &inHeader.alpha})
        if (!theField->Contiguous()) return kInvalidData;
    const int64_t theWidth = inHeader.width;
    // Negated in 64 bits, because the lowest 32-bit height has no positive counterpart in 32 bits.
    const int64_t theHeight = inHeader.height < 0 ? -int64_t(inHeader.height) : int64_t(inHeader.height);
    if (theWidth < 1 || theHeight < 1) return kInvalidData;
    if (!SizeAllowed(theWidth, theHeight)) return kMemFull;
    // Stored rows are padded to a multiple of 4 bytes: 3 pixels take 6 bytes, and (6 + 3) & ~3
    // gives 8.
    const uint64_t theRowBytes = (uint64_t(theWidth) * 2 + 3) & ~uint64_t(3);
    // The offset is compared first so that the subtraction cannot wrap. The last row must be there
    // with its padding.
    if (inHeader.offset > inBytes.size() || theRowBytes * uint64_t(theHeight) > inBytes.size() - inHeader.offset)
        return kInvalidData;
    outPicture.bgra.resize(size_t(theWidth) * size_t(theHeight) * 4);
    uint8_t* theOut = outPicture.bgra.data();
    for (int64_t y = 0; y < theHeight; ++y) {
        // A positive height stores the bottom row first: of 4 rows, output row 0 is read from
        // stored row 3.
        const int64_t theRow = inHeader.height < 0 ? y : theHeight - 1 - y;
        const uint8_t* theIn = inBytes.data() + inHeader.offset + size_t(theRow) * theRowBytes;
        for (int64_t x = 0; x < theWidth; ++x, theIn += 2) {
            const uint32_t thePixel = ReadLE(theIn, 2);
            *theOut++ = inHeader.blue.Of(thePixel);
            *theOut++ = inHeader.green.Of(thePixel);
            *theOut++ = inHeader.red.Of(thePixel);
            *theOut++ = inHeader.alpha.Of(thePixel);
        }
    }
    outPicture.width = int32_t(theWidth);
    outPicture.height = int32_t(theHeight);
    outPicture.hasAlpha = true;
    outPicture.depth = 32;
    ReadResolution(PictureFormat::BMP, inBytes, outPicture);
    return kNoErr;
}

// --- TIFF through libtiff, over the bytes given ---

struct TIFFBytes {
    // A view of the caller's bytes: they, and this object, must outlive the TIFF handle that reads
    // through it. Both users declare it before their TIFFPtr, so it is destroyed after the handle
    // is closed.
    std::span<const uint8_t> bytes;
    // May lie beyond the end after a seek; TIFFBytesRead then gives nothing.
    uint64_t at = 0;
};

// A read that crosses the end gives the bytes that are left, and one at or past the end gives 0.
// libtiff sees the short count and treats it as a failed read.
tmsize_t TIFFBytesRead(thandle_t inHandle, void* outData, tmsize_t inSize) {
    auto* theSource = static_cast<TIFFBytes*>(inHandle);
    if (inSize <= 0 || theSource->at >= theSource->bytes.size()) return 0;
    const size_t theCount = std::min<size_t>(size_t(inSize), theSource->bytes.size() - theSource->at);
    std::memcpy(outData, theSource->bytes.data() + theSource->at, theCount);
    theSource->at += theCount;
    return tmsize_t(theCount);
}

// The handle is opened for reading, so a write is answered as a failure.
tmsize_t TIFFBytesWrite(thandle_t, void*, tmsize_t) { return -1; }

// Offsets are unsigned, so one that would wrap past 64 bits is refused and the position stays. A
// seek past the end is accepted, as with a file.
toff_t TIFFBytesSeek(thandle_t inHandle, toff_t inOffset, int inWhence) {
    auto* theSource = static_cast<TIFFBytes*>(inHandle);
    uint64_t theBase = inWhence == SEEK_CUR ? theSource->at : inWhence == SEEK_END ? theSource->bytes.size() : 0;
    if (inOffset > UINT64_MAX - theBase) return toff_t(-1);
    theSource->at = theBase + inOffset;
    return theSource->at;
}

// Nothing to release: the bytes belong to the caller.
int TIFFBytesClose(thandle_t) { return 0; }
toff_t TIFFBytesSize(thandle_t inHandle) { return static_cast<TIFFBytes*>(inHandle)->bytes.size(); }

// The 1 tells libtiff that the message has been dealt with, so its process-wide handlers are not
// called and nothing is printed.
int TIFFQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TIFFCloser {
    void operator()(TIFF* inTIFF) const { TIFFClose(inTIFF); }
};
using TIFFPtr = std::unique_ptr<TIFF, TIFFCloser>;

// Gives an empty pointer when the options or the handle cannot be made. The handlers are set on
// this handle alone, so other users of libtiff in the process keep theirs.
TIFFPtr OpenTIFF(TIFFBytes& inSource) {
    TIFFOpenOptions* theOptions = TIFFOpenOptionsAlloc();
    if (theOptions == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(theOptions, TIFFQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(theOptions, TIFFQuiet, nullptr);
    // Caps a single allocation inside libtiff, so a damaged count in a directory makes that read
    // fail instead of taking the memory it asks for.
    TIFFOpenOptionsSetMaxSingleMemAlloc(theOptions, engine::kMaxHandleBytes);
    // The m in the mode turns memory mapping off, which is why the two mapping callbacks may be
    // null.
    TIFF* theTIFF = TIFFClientOpenExt("bytes", "rm", &inSource, TIFFBytesRead, TIFFBytesWrite, TIFFBytesSeek,
                                      TIFFBytesClose, TIFFBytesSize, nullptr, nullptr, theOptions);
    // libtiff has copied the options by now, so they are freed whether or not the open succeeded.
    TIFFOpenOptionsFree(theOptions);
    return TIFFPtr(theTIFF);
}

// The page as libtiff's RGBA rows, top first, and whether their colour came premultiplied by alpha. Its
// RGBA reading premultiplies unassociated alpha through a table: made the identity here, so that colour
// stays straight; associated alpha arrives as the file holds it, premultiplied.
bool ReadTIFFRaster(TIFF* inTIFF, uint32_t inWidth, uint32_t inHeight, std::vector<uint32_t>& outRaster, bool& outPremultiplied) {
    // outRaster must already hold width times height pixels. The 0 passed to TIFFRGBAImageBegin
    // asks libtiff to go on after a damaged strip or tile instead of stopping.
    char theMessage[1024];
    TIFFRGBAImage theImage{};
    if (TIFFRGBAImageBegin(&theImage, inTIFF, 0, theMessage) != 1) return false;
    if (theImage.alpha == EXTRASAMPLE_UNASSALPHA && theImage.UaToAa != nullptr)
        for (size_t theAlpha = 0; theAlpha < 256; ++theAlpha)
            for (size_t theValue = 0; theValue < 256; ++theValue) theImage.UaToAa[theAlpha * 256 + theValue] = uint8_t(theValue);
    outPremultiplied = theImage.alpha == EXTRASAMPLE_ASSOCALPHA;
    // libtiff gives the bottom row first unless told otherwise. This has to be set between Begin
    // and Get.
    theImage.req_orientation = ORIENTATION_TOPLEFT;
    const bool theRead = TIFFRGBAImageGet(&theImage, outRaster.data(), inWidth, inHeight) == 1;
    // Frees the tables Begin made, so it runs whether or not the pixels could be read.
    TIFFRGBAImageEnd(&theImage);
    return theRead;
}

// A colour premultiplied by alpha made straight again (rounded; no colour under no alpha).
uint8_t Unpremultiplied(uint32_t inValue, uint32_t inAlpha) {
    // A value of 64 under alpha 128 gives (64 * 255 + 64) / 128 = 128. Damaged data may have a
    // colour above its alpha, such as 200 under 100, which would give 510; the minimum holds it to
    // 255.
    return inAlpha == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (inValue * 255 + inAlpha / 2) / inAlpha));
}

// --- gray TIFF pages of 8 or 16 bits, with or without alpha, read by their samples ---
// (libtiff's RGBA reading drops the alpha of 16-bit gray.)

struct GrayPage {
    // The sides, bits, samples and planes are set by DecodeTIFF, the two buffers are sized by
    // DecodeGrayTIFF, and Store fills them; it relies on that order.
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 8;
    uint16_t samples = 1;   // 2: gray and its extra sample
    bool planes = false;    // each sample in a plane of its own
    // One entry a pixel, row after row from the top, holding 8-bit samples unscaled. The buffer
    // for the extra sample has the same layout and is empty when there is one sample.
    std::vector<uint16_t> gray;
    std::vector<uint16_t> extra;

    // The index counts samples, not bytes. The copy through memcpy is there because a row need not
    // be aligned for 16-bit access.
    uint32_t Sample(const uint8_t* inRow, size_t inIndex) const {
        if (bits == 8) return inRow[inIndex];
        uint16_t theValue;
        std::memcpy(&theValue, inRow + 2 * inIndex, 2);  // libtiff gives 16-bit samples in the machine's order
        return theValue;
    }
    // Columns [inX, inX + inCount) of row inY from decoded bytes: plane inPlane's samples, or every sample.
    void Store(const uint8_t* inRow, uint32_t inPlane, uint32_t inY, uint32_t inX, uint32_t inCount) {
        const size_t theAt = size_t(inY) * width + inX;
        for (uint32_t x = 0; x < inCount; ++x) {
            // In separate planes each pass fills one buffer. In a single plane with two samples,
            // pixel 3 finds its gray at index 6 and its extra sample at 7.
            if (planes) {
                (inPlane == 0 ? gray : extra)[theAt + x] = uint16_t(Sample(inRow, x));
            } else {
                gray[theAt + x] = uint16_t(Sample(inRow, size_t(x) * samples));
                if (samples == 2) extra[theAt + x] = uint16_t(Sample(inRow, size_t(x) * samples + 1));
            }
        }
    }
};

// Whether the page is gray of 8 or 16 unsigned bits, alone or with one extra sample.
bool IsGrayPage(TIFF* inTIFF, uint16_t inPhotometric, uint16_t inBits, uint16_t inSamples) {
    // An absent tag comes back as its default, unsigned integers. Gray of fewer bits fails the
    // test and goes through libtiff's RGBA reading.
    uint16_t theFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(inTIFF, TIFFTAG_SAMPLEFORMAT, &theFormat);
    return (inPhotometric == PHOTOMETRIC_MINISBLACK || inPhotometric == PHOTOMETRIC_MINISWHITE) &&
           (inBits == 8 || inBits == 16) && (inSamples == 1 || inSamples == 2) && theFormat == SAMPLEFORMAT_UINT;
}

// The page's samples, strip by strip or tile by tile. A strip or tile that cannot be decoded leaves its
// pixels black and opaque, as the RGBA reading leaves them; false when the deadline passes.
bool ReadGraySamples(TIFF* inTIFF, GrayPage& ioPage) {
    const uint32_t w = ioPage.width, h = ioPage.height;
    const uint32_t thePlanes = ioPage.planes ? ioPage.samples : 1;
    const size_t theBytes = ioPage.bits / 8;
    // The bytes one pixel takes in a decoded row: 16-bit gray with an extra sample is 4 in a
    // single plane and 2 in separate ones.
    const size_t thePixelBytes = theBytes * (ioPage.planes ? 1 : ioPage.samples);
    std::vector<uint8_t> theBuffer;
    if (TIFFIsTiled(inTIFF)) {
        uint32_t theTileWidth = 0, theTileLength = 0;
        TIFFGetField(inTIFF, TIFFTAG_TILEWIDTH, &theTileWidth);
        TIFFGetField(inTIFF, TIFFTAG_TILELENGTH, &theTileLength);
        const tmsize_t theTileSize = TIFFTileSize(inTIFF);
        // True, although nothing was read: the buffers keep the values DecodeGrayTIFF filled them
        // with. False is kept for the deadline.
        if (theTileWidth == 0 || theTileLength == 0 || theTileSize <= 0) return true;
        theBuffer.resize(size_t(theTileSize));
        const size_t theRowBytes = theTileWidth * thePixelBytes;
        for (uint32_t p = 0; p < thePlanes; ++p)
            for (uint32_t y = 0; y < h; y += theTileLength)
                for (uint32_t x = 0; x < w; x += theTileWidth) {
                    if (PastDeadline()) return false;
                    const tmsize_t theRead = TIFFReadTile(inTIFF, theBuffer.data(), x, y, 0, uint16_t(p));
                    // A failed read gives -1, so theRead > 0 has to be tested before the cast to
                    // size_t, which would make it huge. Rows decoded whole are kept and the rest
                    // skipped. Tiles at the edges reach past the page: with a height of 100 and
                    // tiles of 64, the tile at 64 gives 36 rows.
                    for (uint32_t r = 0; theRead > 0 && r < std::min(theTileLength, h - y) &&
                                         (r + 1) * theRowBytes <= size_t(theRead); ++r)
                        ioPage.Store(theBuffer.data() + r * theRowBytes, p, y + r, x, std::min(theTileWidth, w - x));
                }
        return true;
    }
    uint32_t theRowsPerStrip = h;
    TIFFGetFieldDefaulted(inTIFF, TIFFTAG_ROWSPERSTRIP, &theRowsPerStrip);
    // Without the tag libtiff answers the largest 32-bit number, meaning one strip for the whole
    // page. The clamp to the height keeps the buffer to the page's size and needs a height of at
    // least 1.
    theRowsPerStrip = std::clamp<uint32_t>(theRowsPerStrip, 1, h);
    // Rounded up without overflow: 100 rows in strips of 32 give 99 / 32 + 1 = 4.
    const uint32_t theStrips = (h - 1) / theRowsPerStrip + 1;
    const size_t theRowBytes = w * thePixelBytes;
    theBuffer.resize(theRowBytes * theRowsPerStrip);
    for (uint32_t p = 0; p < thePlanes; ++p)
        for (uint32_t s = 0; s < theStrips; ++s) {
            if (PastDeadline()) return false;
            // Strips are numbered through the first plane, then the second: with 4 strips a plane,
            // the extra sample's plane starts at strip 4.
            const tmsize_t theRead =
                TIFFReadEncodedStrip(inTIFF, p * theStrips + s, theBuffer.data(), tmsize_t(theBuffer.size()));
            const uint32_t y = s * theRowsPerStrip;
            // The same guard as for tiles: only rows decoded whole are stored, and the last strip
            // ends with the page.
            for (uint32_t r = 0; theRead > 0 && r < std::min(theRowsPerStrip, h - y) &&
                                 (r + 1) * theRowBytes <= size_t(theRead); ++r)
                ioPage.Store(theBuffer.data() + r * theRowBytes, p, y + r, 0, w);
        }
    return true;
}

// A gray page as straight BGRA: white-is-zero turned, associated (premultiplied) gray made straight at
// the samples' own precision, 16 bits rounded to 8. An extra sample other than alpha is left out.
OSErr DecodeGrayTIFF(TIFF* inTIFF, uint16_t inPhotometric, GrayPage& ioPage, DecodedPicture& outPicture) {
    uint16_t theExtraCount = 0;
    uint16_t* theExtraKinds = nullptr;
    uint16_t theAlpha = EXTRASAMPLE_UNSPECIFIED;
    // The array of kinds belongs to libtiff and is only read here. Without the tag the second
    // sample stays unspecified and is not used as alpha.
    if (ioPage.samples == 2 && TIFFGetField(inTIFF, TIFFTAG_EXTRASAMPLES, &theExtraCount, &theExtraKinds) == 1 &&
        theExtraCount >= 1 && theExtraKinds != nullptr)
        theAlpha = theExtraKinds[0];
    const bool theHasAlpha = theAlpha == EXTRASAMPLE_ASSOCALPHA || theAlpha == EXTRASAMPLE_UNASSALPHA;
    const uint32_t theMax = ioPage.bits == 8 ? 255 : 65535;
    const size_t thePixels = size_t(ioPage.width) * ioPage.height;
    // Filled before reading, because ReadGraySamples leaves out what it cannot decode: such pixels
    // keep sample 0 and full opacity.
    ioPage.gray.assign(thePixels, 0);
    ioPage.extra.assign(ioPage.samples == 2 ? thePixels : 0, uint16_t(theMax));
    if (!ReadGraySamples(inTIFF, ioPage)) return kTimedOut;
    outPicture.bgra.resize(thePixels * 4);
    uint8_t* theOut = outPicture.bgra.data();
    for (size_t i = 0; i < thePixels; ++i) {
        uint32_t theGray = ioPage.gray[i];
        const uint32_t theOpacity = theHasAlpha ? ioPage.extra[i] : theMax;
        if (inPhotometric == PHOTOMETRIC_MINISWHITE) theGray = theMax - std::min(theGray, theMax);
        // At 16 bits the largest product with its rounding, 65535 * 65535 + 32767 = 4294868992,
        // still fits 32 bits. Opacity 0 is taken apart to avoid dividing by it, and the minimum
        // holds a gray above its own alpha.
        if (theAlpha == EXTRASAMPLE_ASSOCALPHA && theOpacity < theMax)
            theGray = theOpacity == 0 ? 0 : std::min(theMax, (theGray * theMax + theOpacity / 2) / theOpacity);
        // 8-bit samples pass unchanged. At 16 bits, 32768 gives (32768 * 255 + 32767) / 65535 =
        // 128.
        const auto To8 = [&](uint32_t inValue) { return uint8_t(theMax == 255 ? inValue : (inValue * 255 + 32767) / 65535); };
        theOut[0] = theOut[1] = theOut[2] = To8(theGray);
        theOut[3] = To8(theOpacity);
        theOut += 4;
    }
    outPicture.hasAlpha = theHasAlpha;
    return kNoErr;
}

// --- RGB TIFF pages of 8 or 16 bits in strips of one plane, read by their samples ---
// What libtiff's RGBA reading makes of them (16 bits to 8 by its rule, (v + 128) / 257; opaque), without
// the raster it goes through: each strip's samples straight into the BGRA rows.

bool IsPlainRGBPage(TIFF* inTIFF, uint16_t inPhotometric, uint16_t inBits, uint16_t inSamples, uint32_t inWidth) {
    uint16_t theFormat = SAMPLEFORMAT_UINT, thePlanar = PLANARCONFIG_CONTIG, theOrientation = ORIENTATION_TOPLEFT;
    uint16_t theCompression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(inTIFF, TIFFTAG_SAMPLEFORMAT, &theFormat);
    TIFFGetFieldDefaulted(inTIFF, TIFFTAG_PLANARCONFIG, &thePlanar);
    TIFFGetFieldDefaulted(inTIFF, TIFFTAG_ORIENTATION, &theOrientation);
    TIFFGetFieldDefaulted(inTIFF, TIFFTAG_COMPRESSION, &theCompression);
    // Each condition is something ReadPlainRGB takes for granted. A compression this libtiff was
    // built without is left to the general route, and the scanline size confirms that libtiff's
    // rows are as long as those ReadPlainRGB steps by.
    return inPhotometric == PHOTOMETRIC_RGB && inSamples == 3 && (inBits == 8 || inBits == 16) &&
           theFormat == SAMPLEFORMAT_UINT && thePlanar == PLANARCONFIG_CONTIG && theOrientation == ORIENTATION_TOPLEFT &&
           !TIFFIsTiled(inTIFF) && TIFFIsCODECConfigured(theCompression) &&
           TIFFScanlineSize64(inTIFF) == uint64_t(inWidth) * 3 * (inBits / 8);
}

// kNotRead is no error: DecodeTIFF then takes the page through libtiff's RGBA reading.
enum class PlainRead { kRead, kNotRead, kTimedOut };

// The page's rows as BGRA; kNotRead when a strip cannot be read whole (the RGBA reading then takes the
// page, as it takes any damaged one).
PlainRead ReadPlainRGB(TIFF* inTIFF, uint32_t inWidth, uint32_t inHeight, uint16_t inBits, std::vector<uint8_t>& outBGRA) {
    uint32_t theRowsPerStrip = inHeight;
    TIFFGetFieldDefaulted(inTIFF, TIFFTAG_ROWSPERSTRIP, &theRowsPerStrip);
    // As in ReadGraySamples, an absent tag means one strip for the whole page, so the value is
    // brought down to the height.
    theRowsPerStrip = std::clamp<uint32_t>(theRowsPerStrip, 1, inHeight);
    const size_t theRowBytes = size_t(inWidth) * 3 * (inBits / 8);
    std::vector<uint8_t> theStrip(theRowBytes * theRowsPerStrip);
    outBGRA.resize(size_t(inWidth) * inHeight * 4);
    // The strip number runs along with the row. A height of 100 with strips of 32 reads 32, 32, 32
    // and then 4 rows.
    for (uint32_t y = 0, s = 0; y < inHeight; y += theRowsPerStrip, ++s) {
        if (PastDeadline()) return PlainRead::kTimedOut;
        const uint32_t theRows = std::min(theRowsPerStrip, inHeight - y);
        // The comparison is signed, so a failure's -1 counts as too short. Rows already written do
        // no harm: the RGBA route sizes the same buffer and overwrites all of it.
        if (TIFFReadEncodedStrip(inTIFF, s, theStrip.data(), tmsize_t(theStrip.size())) < tmsize_t(theRows * theRowBytes))
            return PlainRead::kNotRead;
        uint8_t* theOut = outBGRA.data() + size_t(y) * inWidth * 4;
        const size_t thePixels = size_t(theRows) * inWidth;
        if (inBits == 8) {
            for (size_t i = 0; i < thePixels; ++i, theOut += 4) {
                const uint8_t* p = theStrip.data() + i * 3;
                theOut[0] = p[2], theOut[1] = p[1], theOut[2] = p[0], theOut[3] = 255;
            }
        } else {
            for (size_t i = 0; i < thePixels; ++i, theOut += 4) {
                uint16_t p[3];
                std::memcpy(p, theStrip.data() + i * 6, 6);  // libtiff gives 16-bit samples in the machine's order
                // Divides by 257 with rounding, since 255 * 257 is 65535: 32768 gives 32896 / 257
                // = 128, and 65535 gives 255.
                theOut[0] = uint8_t((p[2] + 128u) / 257), theOut[1] = uint8_t((p[1] + 128u) / 257);
                theOut[2] = uint8_t((p[0] + 128u) / 257), theOut[3] = 255;
            }
        }
    }
    return PlainRead::kRead;
}

// More pages than this are not counted (a directory chain may be long or endless).
constexpr uint32_t kMaxTIFFPages = 4096;

OSErr CountTIFFPages(std::span<const uint8_t> inBytes, uint32_t& outCount) {
    TIFFBytes theSource{inBytes};
    TIFFPtr theTIFF = OpenTIFF(theSource);
    if (!theTIFF) return kInvalidData;
    // Opening has already read the first directory, hence the start at 1. A directory that cannot
    // be read ends the count just as the last one does, so the pages before the damage are still
    // counted.
    outCount = 1;
    while (outCount < kMaxTIFFPages && TIFFReadDirectory(theTIFF.get()) == 1) ++outCount;
    return kNoErr;
}

// Tries the narrow readers first, gray by samples and then plain RGB by strips, and falls back on
// libtiff's RGBA raster. The three leave the pixels and hasAlpha; the size, depth, resolution and
// profile are set after them for whichever ran.
OSErr DecodeTIFF(std::span<const uint8_t> inBytes, uint32_t inIndex, DecodedPicture& outPicture) {
    TIFFBytes theSource{inBytes};
    TIFFPtr theTIFF = OpenTIFF(theSource);
    // The index counts from 0 and is held to the same bound as the count, so a page that
    // CountTIFFPages would not count is not decoded either.
    if (!theTIFF || inIndex >= kMaxTIFFPages || TIFFSetDirectory(theTIFF.get(), tdir_t(inIndex)) != 1)
        return kInvalidData;
    uint32_t theWidth = 0, theHeight = 0;
    // These values stand when a tag is absent and TIFFGetField leaves its variable alone; a page
    // without a photometric tag is thus taken as RGB.
    uint16_t theBits = 1, theSamples = 1, thePhotometric = PHOTOMETRIC_RGB, theUnit = RESUNIT_INCH;
    float theXRes = 72, theYRes = 72;
    TIFFGetField(theTIFF.get(), TIFFTAG_IMAGEWIDTH, &theWidth);
    TIFFGetField(theTIFF.get(), TIFFTAG_IMAGELENGTH, &theHeight);
    TIFFGetFieldDefaulted(theTIFF.get(), TIFFTAG_BITSPERSAMPLE, &theBits);
    TIFFGetFieldDefaulted(theTIFF.get(), TIFFTAG_SAMPLESPERPIXEL, &theSamples);
    TIFFGetField(theTIFF.get(), TIFFTAG_PHOTOMETRIC, &thePhotometric);
    // Comes before anything is allocated by the page's sides, including the sample buffers and the
    // raster.
    if (!SizeAllowed(theWidth, theHeight)) return kMemFull;
    // A tile is decoded whole: one larger than both the picture and the pixel limit would cost its size,
    // whatever the picture's.
    uint32_t theTileWidth = 0, theTileLength = 0;
    if (TIFFIsTiled(theTIFF.get()) && TIFFGetField(theTIFF.get(), TIFFTAG_TILEWIDTH, &theTileWidth) == 1 &&
        TIFFGetField(theTIFF.get(), TIFFTAG_TILELENGTH, &theTileLength) == 1 &&
        uint64_t(theTileWidth) * theTileLength > uint64_t(theWidth) * theHeight && !SizeAllowed(theTileWidth, theTileLength)) {
        Refuse("A TIFF tile is larger than both its picture and the maximum we allow (MaxSize).");
        return kMemFull;
    }
    // Wider than IsGrayPage: it also covers gray of 1, 2 or 4 bits, which goes through the raster
    // but still needs its alpha and depth judged as gray.
    const bool theGray = thePhotometric == PHOTOMETRIC_MINISBLACK || thePhotometric == PHOTOMETRIC_MINISWHITE;
    if (IsGrayPage(theTIFF.get(), thePhotometric, theBits, theSamples)) {
        uint16_t thePlanar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(theTIFF.get(), TIFFTAG_PLANARCONFIG, &thePlanar);
        GrayPage thePage;
        thePage.width = theWidth;
        thePage.height = theHeight;
        thePage.bits = theBits;
        thePage.samples = theSamples;
        // With one sample both layouts hold the same bytes, so the page is read as a single plane.
        thePage.planes = thePlanar == PLANARCONFIG_SEPARATE && theSamples > 1;
        if (const OSErr theError = DecodeGrayTIFF(theTIFF.get(), thePhotometric, thePage, outPicture)) return theError;
    } else if (const PlainRead theRead = IsPlainRGBPage(theTIFF.get(), thePhotometric, theBits, theSamples, theWidth)
                                             ? ReadPlainRGB(theTIFF.get(), theWidth, theHeight, theBits, outPicture.bgra)
                                             : PlainRead::kNotRead;
               theRead != PlainRead::kNotRead) {
        if (theRead == PlainRead::kTimedOut) return kTimedOut;
        outPicture.hasAlpha = false;
    } else {
        char theMessage[1024];
        // A layout libtiff has no conversion for is reported as unsupported, apart from damaged
        // data, which gives kInvalidData below.
        if (!TIFFRGBAImageOK(theTIFF.get(), theMessage)) return kCantFindHandler;
        std::vector<uint32_t> theRaster;
        try {
            theRaster.resize(size_t(theWidth) * theHeight);
        } catch (const std::bad_alloc&) {
            return kMemFull;
        }
        bool thePremultiplied = false;
        // A failure after the deadline counts as the time-out, so the caller does not take the
        // file for damaged.
        if (!ReadTIFFRaster(theTIFF.get(), theWidth, theHeight, theRaster, thePremultiplied))
            return PastDeadline() ? kTimedOut : kInvalidData;
        outPicture.bgra.resize(theRaster.size() * 4);
        uint8_t* theOut = outPicture.bgra.data();
        // Each pixel is one 32-bit word, and the TIFFGet macros take its parts by shifting, so the
        // result does not depend on the machine's byte order. A pixel of alpha 255 needs no
        // division.
        for (uint32_t thePixel : theRaster) {
            const uint32_t theAlpha = TIFFGetA(thePixel);
            for (const uint32_t theValue : {TIFFGetB(thePixel), TIFFGetG(thePixel), TIFFGetR(thePixel)})
                *theOut++ = thePremultiplied && theAlpha != 255 ? Unpremultiplied(theValue, theAlpha) : uint8_t(theValue);
            *theOut++ = uint8_t(theAlpha);
        }
        // Alpha is assumed where there are more samples than the colour needs: a second beside
        // gray, a fourth beside RGB. In a separated page the fourth sample is an ink, so it is
        // left out.
        outPicture.hasAlpha = (theGray && theSamples > 1) || (!theGray && theSamples > 3 && thePhotometric != PHOTOMETRIC_SEPARATED);
    }
    if (PastDeadline()) return kTimedOut;
    outPicture.width = int32_t(theWidth);
    outPicture.height = int32_t(theHeight);
    // One-bit gray is 1 and other gray 40. A palette page keeps its own bits, such as 4 or 8, and
    // the rest depends on alpha.
    outPicture.depth = theGray ? (theBits == 1 ? 1 : 40)
                       : thePhotometric == PHOTOMETRIC_PALETTE ? int16_t(theBits)
                       : outPicture.hasAlpha ? 32 : 24;
    // Both tags must be there, or outPicture keeps the resolution it came with.
    if (TIFFGetField(theTIFF.get(), TIFFTAG_XRESOLUTION, &theXRes) == 1 &&
        TIFFGetField(theTIFF.get(), TIFFTAG_YRESOLUTION, &theYRes) == 1) {
        TIFFGetFieldDefaulted(theTIFF.get(), TIFFTAG_RESOLUTIONUNIT, &theUnit);
        // 28.35 dots per centimetre become 72.009 per inch. A page whose unit is none is read as
        // inches.
        const double theScale = theUnit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        outPicture.hRes = FixedDotsPerInch(theXRes * theScale);
        outPicture.vRes = FixedDotsPerInch(theYRes * theScale);
    }
    uint32_t theICCSize = 0;
    void* theICC = nullptr;
    // The profile's memory belongs to libtiff and goes when the handle is closed, so it is copied.
    if (TIFFGetField(theTIFF.get(), TIFFTAG_ICCPROFILE, &theICCSize, &theICC) == 1 && theICC != nullptr)
        outPicture.iccProfile.assign(static_cast<uint8_t*>(theICC), static_cast<uint8_t*>(theICC) + theICCSize);
    return kNoErr;
}

// --- encoding ---

struct EncoderChoice {
    // Read by EncodePicture, which starts from the colour form and changes to one of the others
    // when the depth asks for it and the format has it.
    AVCodecID codec;
    AVPixelFormat withAlpha;  // AV_PIX_FMT_NONE: the format keeps no alpha
    AVPixelFormat colour;
    AVPixelFormat gray;       // AV_PIX_FMT_NONE: no gray form
};

// The channel order is the one each encoder takes: BGR for BMP and Targa, RGB for most others.
// JPEG gets full-range YUV with colour at full resolution. A format not listed has no encoder, and
// EncodePicture answers kCantFindHandler.
EncoderChoice EncoderOf(PictureFormat inFormat) {
    switch (inFormat) {
        case PictureFormat::BMP: return {AV_CODEC_ID_BMP, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR24, AV_PIX_FMT_GRAY8};
        case PictureFormat::JPEG: return {AV_CODEC_ID_MJPEG, AV_PIX_FMT_NONE, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE};
        case PictureFormat::PNG: return {AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, AV_PIX_FMT_RGB24, AV_PIX_FMT_GRAY8};
        case PictureFormat::TIFF: return {AV_CODEC_ID_TIFF, AV_PIX_FMT_RGBA, AV_PIX_FMT_RGB24, AV_PIX_FMT_GRAY8};
        case PictureFormat::Targa: return {AV_CODEC_ID_TARGA, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR24, AV_PIX_FMT_GRAY8};
        case PictureFormat::SGI: return {AV_CODEC_ID_SGI, AV_PIX_FMT_RGBA, AV_PIX_FMT_RGB24, AV_PIX_FMT_GRAY8};
        case PictureFormat::JPEG2000: return {AV_CODEC_ID_JPEG2000, AV_PIX_FMT_RGBA, AV_PIX_FMT_RGB24, AV_PIX_FMT_GRAY8};
        default: return {AV_CODEC_ID_NONE, AV_PIX_FMT_NONE, AV_PIX_FMT_NONE, AV_PIX_FMT_NONE};
    }
}

}  // namespace

// 300 becomes 300 * 65536 = 19660800. Zero, a negative value or a NaN fails the comparison and
// gives 72, which ReadResolution relies on for fields that are empty or have no unit.
Fixed FixedDotsPerInch(double inValue) {
    // 16.16 holds less than 32768; a larger value (or a damaged one) reads as unknown.
    return inValue > 0 && inValue < 32768 ? Fixed(inValue * 65536.0) : 72 << 16;
}

// Only TIFF is opened and counted. For other formats the bytes are not looked at, so a damaged
// file or an animated GIF also counts as 1.
OSErr CountPictures(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t& outCount) {
    outCount = 0;
    if (inFormat == PictureFormat::TIFF) return CountTIFFPages(inBytes, outCount);
    if (inFormat == PictureFormat::None) return kCantFindHandler;
    outCount = 1;
    return kNoErr;
}

OSErr DecodePicture(PictureFormat inFormat, std::span<const uint8_t> inBytes, uint32_t inIndex,
                    DecodedPicture& outPicture) {
    // Reset first, so that nothing of an earlier picture stays in fields the chosen route does not
    // set. After a failure the picture may be partly filled, so go by the result.
    outPicture = DecodedPicture{};
    if (PastDeadline()) return kTimedOut;
    if (inBytes.empty()) return kNotEnoughData;
    try {
        if (inFormat == PictureFormat::TIFF) {
            // The pages are counted as well, as CountPictures counts them: an importer asks for the count of the
            // picture it decoded, and a worker answers both in one job. A count that cannot be had is unknown.
            const OSErr theError = DecodeTIFF(inBytes, inIndex, outPicture);
            if (theError == kNoErr && CountTIFFPages(inBytes, outPicture.count) != kNoErr) outPicture.count = 0;
            return theError;
        }
        // Pages beyond the first exist only for TIFF, which has returned above.
        if (inIndex != 0) return kParamErr;
        if (inFormat == PictureFormat::PICT) return DecodePICT(inBytes, outPicture);
        // The header is tried for BMP alone; when it states no alpha mask, the file falls through
        // to FFmpeg.
        if (MaskedBMP theHeader; inFormat == PictureFormat::BMP && ReadMaskedBMP(inBytes, theHeader))
            return DecodeMaskedBMP(inBytes, theHeader, outPicture);
        return DecodeWithFFmpeg(inFormat, inBytes, outPicture);
    } catch (const std::bad_alloc&) {
        // Drops whatever was already filled in, so its memory is given back and no half-made
        // picture remains.
        outPicture = DecodedPicture{};
        return kMemFull;
    }
}

OSErr EncodePicture(PictureFormat inFormat, const uint8_t* inBGRA, int32_t inWidth, int32_t inHeight,
                    const EncodeOptions& inOptions, std::vector<uint8_t>& outBytes) {
    const EncoderChoice theChoice = EncoderOf(inFormat);
    const AVCodec* theCodec = avcodec_find_encoder(theChoice.codec);
    if (theCodec == nullptr) return kCantFindHandler;
    if (!SizeAllowed(inWidth, inHeight)) return kMemFull;
    // Depth 32 takes the alpha form and 8 or 40 the gray one, where the format has it. A JPEG has
    // neither, so it is written in colour at any depth.
    AVPixelFormat theFormat = theChoice.colour;
    if (inOptions.depth == 32 && theChoice.withAlpha != AV_PIX_FMT_NONE) theFormat = theChoice.withAlpha;
    if ((inOptions.depth == 8 || inOptions.depth == 40) && theChoice.gray != AV_PIX_FMT_NONE) theFormat = theChoice.gray;

    CodecContextPtr theContext(avcodec_alloc_context3(theCodec));
    if (!theContext) return kMemFull;
    theContext->width = inWidth;
    theContext->height = inHeight;
    theContext->pix_fmt = theFormat;
    // FFmpeg refuses to open a video encoder without a time base, even for one still picture.
    theContext->time_base = AVRational{1, 25};
    theContext->thread_count = 1;
    theContext->color_range = AVCOL_RANGE_JPEG;
    const int theQuality = std::clamp(inOptions.quality, 0, 1024);
    if (inFormat == PictureFormat::JPEG) {
        // Quality 1024 is the best scale (1), 0 the coarsest (31).
        theContext->flags |= AV_CODEC_FLAG_QSCALE;
        // The division drops the fraction: quality 512 gives 1 + 512 * 30 / 1024 = 16.
        // FF_QP2LAMBDA turns the scale into the unit that global_quality is held in.
        theContext->global_quality = FF_QP2LAMBDA * (1 + (1024 - theQuality) * 30 / 1024);
        theContext->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    }
    if (inFormat == PictureFormat::JPEG2000) {
        theContext->flags |= AV_CODEC_FLAG_QSCALE;
        theContext->global_quality = FF_QP2LAMBDA * (1 + (1024 - theQuality) * 30 / 1024);
    }
    // Rounds 16.16 to whole dots, so 72.5 becomes 73. The sum is made in 64 bits because adding
    // the half could overflow near the top, and an unset resolution of 0 becomes 1.
    const int theDPI = std::clamp(int((int64_t(inOptions.hRes) + 0x8000) >> 16), 1, 65535);
    if (inFormat == PictureFormat::TIFF || inFormat == PictureFormat::PNG)
        av_opt_set_int(theContext->priv_data, "dpi", theDPI, 0);
    // The options above must be set by now, since the encoder reads them as it opens.
    if (avcodec_open2(theContext.get(), theCodec, nullptr) < 0) return kCodecErr;

    FramePtr theFrame(av_frame_alloc());
    if (!theFrame) return kMemFull;
    const OSErr theError = BGRAToFrame(inBGRA, inWidth, inHeight, theFormat, *theFrame);
    if (theError != kNoErr) return theError;
    theFrame->pts = 0;
    PacketPtr thePacket(av_packet_alloc());
    if (!thePacket) return kMemFull;
    outBytes.clear();
    if (avcodec_send_frame(theContext.get(), theFrame.get()) < 0) return kCodecErr;
    // The null frame says that no more will come, so the encoder gives out whatever it still
    // holds; without it one that delays its output could end with no packet.
    avcodec_send_frame(theContext.get(), nullptr);
    // Ends at the end of the stream or at an error. The packets are joined in order, as the file
    // may come in more than one.
    while (avcodec_receive_packet(theContext.get(), thePacket.get()) >= 0) {
        outBytes.insert(outBytes.end(), thePacket->data, thePacket->data + thePacket->size);
        av_packet_unref(thePacket.get());
    }
    // An encoder that failed midway without giving anything is noticed here, by the empty result.
    return outBytes.empty() ? kCodecErr : kNoErr;
}

}  // namespace qt::codecs
