// libjpeg reports a fatal error by calling error_exit, which must not return: here it jumps back to the
// call's own setjmp. The functions that set a jump point keep only plain data in their frames, and what
// they change after setjmp and read after the jump is volatile or lives behind a pointer.
#include "platform/ijl/IJL.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace platform::ijl {
namespace {

// Progressive data can announce any number of scans, each of which walks the whole picture again.
constexpr int kMaxScans = 500;
// This is both the size of the staging buffer and the first capacity of the block behind it, so
// the block's capacity is 4096 doubled zero or more times.
constexpr size_t kStagingBytes = 4096;

// Extends libjpeg's error record. pub has to stay the first member: the callbacks get only the
// library's err pointer and cast it back to ErrorManager.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    // Points at Properties::message, so a text written just before a jump is still there for the
    // caller after the frame is gone. libjpeg's format_message may fill 200 bytes, which is the
    // length of that field, so the field must not become shorter.
    char* message;  // the record's message field
    std::chrono::steady_clock::time_point deadline;  // the record's
};

// Formats the library's text before jumping, because the error parameters it is built from belong
// to the object that the jump target destroys. The jump value 1 differs from the two values
// LimitScans uses, so ReadJpeg can tell a library error from a limit.
void ErrorExit(j_common_ptr inInfo) {
    auto* theManager = reinterpret_cast<ErrorManager*>(inInfo->err);
    (*inInfo->err->format_message)(inInfo, theManager->message);
    longjmp(theManager->jump, 1);
}

// Levels of zero and above are trace messages and are dropped; negative ones are warnings about
// damaged but still decodable data.
void EmitMessage(j_common_ptr inInfo, int inLevel) {
    if (inLevel < 0) ++inInfo->err->num_warnings;  // warnings do not stop decoding; nothing is printed
}

// Replaces the default that writes to stderr. The text of a fatal error still reaches the caller,
// since ErrorExit formats it into the record itself.
void OutputMessage(j_common_ptr) {}

// How a read ended early, through its jump: more scans than allowed, or its deadline passed.
constexpr int kJumpTooManyScans = 2, kJumpTimedOut = 3;

// Called by the library between the rows it reads and the scans it walks.
void LimitScans(j_common_ptr inInfo) {
    // The cast to j_decompress_ptr further down is valid only for a decompressor.
    if (!inInfo->is_decompressor) return;
    auto* theManager = reinterpret_cast<ErrorManager*>(inInfo->err);
    // A default-constructed time point equals the clock's epoch and switches the deadline off, so
    // the clock is not even read in that case.
    if (theManager->deadline != std::chrono::steady_clock::time_point{} &&
        std::chrono::steady_clock::now() >= theManager->deadline) {
        // The size is taken from Properties::message because theManager->message is a pointer, and
        // its sizeof would be that of the pointer.
        std::snprintf(theManager->message, sizeof(Properties::message), "The JPEG decoding ran out of time");
        inInfo->err->msg_code = 0;
        longjmp(theManager->jump, kJumpTimedOut);
    }
    // Scan numbers start at 1 once the first scan begins, so scan 500 still passes and scan 501
    // ends the read.
    if (reinterpret_cast<j_decompress_ptr>(inInfo)->input_scan_number <= kMaxScans) return;
    std::snprintf(theManager->message, sizeof(Properties::message), "More than %d scans", kMaxScans);
    inInfo->err->msg_code = 0;
    longjmp(theManager->jump, kJumpTooManyScans);
}

// jpeg_std_error fills in every callback, so the three replacements must come after it. The
// message is cleared here, which keeps a text from an earlier call on the same record from being
// taken for this call's.
jpeg_error_mgr* InitErrors(ErrorManager& outManager, Properties& ioProps) {
    jpeg_std_error(&outManager.pub);
    outManager.pub.error_exit = ErrorExit;
    outManager.pub.emit_message = EmitMessage;
    outManager.pub.output_message = OutputMessage;
    outManager.message = ioProps.message;
    outManager.deadline = ioProps.deadline;
    ioProps.message[0] = 0;
    return &outManager.pub;
}

bool IsBufferMode(IOMode inMode) { return (static_cast<int32_t>(inMode) & 1) != 0; }

// The reduction of a read mode: 0 for a parameter read, -1 for a mode that is not a read.
int ReadScale(IOMode inMode) {
    // The positive results are used directly as the denominator of libjpeg's scale. Write modes
    // fall to the default, which is how Read turns them away.
    switch (inMode) {
        case IOMode::kFileReadParams: case IOMode::kBufferReadParams: return 0;
        case IOMode::kFileReadWhole: case IOMode::kBufferReadWhole: return 1;
        case IOMode::kFileReadHalf: case IOMode::kBufferReadHalf: return 2;
        case IOMode::kFileReadQuarter: case IOMode::kBufferReadQuarter: return 4;
        case IOMode::kFileReadEighth: case IOMode::kBufferReadEighth: return 8;
        default: return -1;
    }
}

// The library's colour space for a code; kOther is the components as stored.
J_COLOR_SPACE LibrarySpace(ColorCode inCode, int inComponents) {
    switch (inCode) {
        case ColorCode::kRGB: return JCS_RGB;
        case ColorCode::kBGR: return JCS_EXT_BGR;
        case ColorCode::kYCbCr: return JCS_YCbCr;
        case ColorCode::kGray: return JCS_GRAYSCALE;
        // Stored components have no named colour space, so their count decides: 4 gives CMYK, 1
        // gives gray, and 3 gives JCS_UNKNOWN, which the library passes through without
        // conversion.
        case ColorCode::kOther: return inComponents == 4 ? JCS_CMYK : inComponents == 1 ? JCS_GRAYSCALE : JCS_UNKNOWN;
    }
    return JCS_UNKNOWN;
}

// Collects the compressed bytes through a staging buffer into a growing block.
struct Sink {
    // Must stay the first member, because the callbacks cast the library's dest pointer back to
    // Sink.
    jpeg_destination_mgr pub;
    uint8_t* data;
    size_t size;
    size_t capacity;
    bool failed;
    JOCTET staging[kStagingBytes];
};

// Grows by doubling: with 8192 bytes held and 100 more to add, the capacity goes from 8192 to
// 16384. After a failed allocation later calls do nothing, and WriteJpeg reports the failure once
// the compression has ended.
void Append(Sink& ioSink, const JOCTET* inBytes, size_t inCount) {
    if (ioSink.failed || inCount == 0) return;
    if (ioSink.size + inCount > ioSink.capacity) {
        size_t theCapacity = ioSink.capacity ? ioSink.capacity : kStagingBytes;
        while (theCapacity < ioSink.size + inCount) theCapacity *= 2;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated; ioSink.data must still point to it so that Write can free it.
        auto* theData = static_cast<uint8_t*>(std::realloc(ioSink.data, theCapacity));
        if (!theData) {
            ioSink.failed = true;
            return;
        }
        ioSink.data = theData;
        ioSink.capacity = theCapacity;
    }
    std::memcpy(ioSink.data + ioSink.size, inBytes, inCount);
    ioSink.size += inCount;
}

// Makes the whole staging buffer free again. Besides being the library's start callback, it is the
// reset step of SinkFull and SinkEnd.
void SinkStart(j_compress_ptr inInfo) {
    auto* theSink = reinterpret_cast<Sink*>(inInfo->dest);
    theSink->pub.next_output_byte = theSink->staging;
    theSink->pub.free_in_buffer = kStagingBytes;
}

boolean SinkFull(j_compress_ptr inInfo) {
    auto* theSink = reinterpret_cast<Sink*>(inInfo->dest);
    // libjpeg calls this when the buffer is completely used and does not keep free_in_buffer
    // meaningful then, so the full 4096 bytes are taken without looking at it.
    Append(*theSink, theSink->staging, kStagingBytes);
    SinkStart(inInfo);
    return TRUE;
}

void SinkEnd(j_compress_ptr inInfo) {
    auto* theSink = reinterpret_cast<Sink*>(inInfo->dest);
    // The last piece is usually partial: with 4000 bytes still free, 96 are appended. Zero bytes
    // are possible, and Append ignores them.
    Append(*theSink, theSink->staging, kStagingBytes - theSink->pub.free_in_buffer);
    SinkStart(inInfo);
}

Status ReadJpeg(Properties& ioProps, IOMode inMode, int inScale) {
    jpeg_decompress_struct theInfo;
    ErrorManager theErrors;
    jpeg_progress_mgr theProgress;
    std::FILE* volatile theFile = nullptr;
    // What a library error means depends on how far the read has come: a bad header until
    // jpeg_read_header has returned, bad data after that.
    volatile Status theFailure = kBadHeader;

    theInfo.err = InitErrors(theErrors, ioProps);
    // setjmp returns 0 on the direct call and the longjmp value when a callback ends the read. The
    // error handler and this jump point must be in place before jpeg_create_decompress, which can
    // already report an error.
    if (const int theJump = setjmp(theErrors.jump)) {
        jpeg_destroy_decompress(&theInfo);
        if (theFile) std::fclose(theFile);
        return theJump == kJumpTooManyScans ? kTooManyScans : theJump == kJumpTimedOut ? kTimedOut : theFailure;
    }
    jpeg_create_decompress(&theInfo);
    // Has to be attached after jpeg_create_decompress, which clears the structure apart from its
    // err pointer.
    theProgress.progress_monitor = LimitScans;
    theInfo.progress = &theProgress;
    if (IsBufferMode(inMode)) {
        jpeg_mem_src(&theInfo, ioProps.jpegBytes, static_cast<unsigned long>(ioProps.jpegSize));
    } else {
        theFile = std::fopen(ioProps.fileName, "rb");
        if (!theFile) {
            jpeg_destroy_decompress(&theInfo);
            return kFileError;
        }
        jpeg_stdio_src(&theInfo, theFile);
    }
    jpeg_read_header(&theInfo, TRUE);
    // These fields are filled before any size check, so a caller whose read ends with kTooLarge or
    // kBadPixelBuffer still learns the picture's full size.
    ioProps.jpegWidth = static_cast<int32_t>(theInfo.image_width);
    ioProps.jpegHeight = static_cast<int32_t>(theInfo.image_height);
    ioProps.jpegChannels = theInfo.num_components;
    ioProps.adobeMarker = theInfo.saw_Adobe_marker != 0;
    ioProps.adobeTransform = theInfo.Adobe_transform;

    Status theResult = kOK;
    if (inScale > 0) {
        theFailure = kBadData;
        // The limit applies to the full size, even for a reduced read. The product is taken in 64
        // bits, since 65500 x 65500 is about 4.29 billion and does not fit an int32_t.
        if (ioProps.maxPixels > 0 &&
            static_cast<int64_t>(theInfo.image_width) * theInfo.image_height > ioProps.maxPixels) {
            theResult = kTooLarge;
        } else {
            theInfo.scale_num = 1;
            theInfo.scale_denom = static_cast<unsigned>(inScale);
            // Replaces the colour space the library guessed from the header. Both spaces must be
            // set before jpeg_calc_output_dimensions, which derives out_color_components from the
            // output space.
            theInfo.jpeg_color_space = LibrarySpace(ioProps.jpegColor, theInfo.num_components);
            theInfo.out_color_space = ioProps.pixelColor == ColorCode::kOther
                                          ? theInfo.jpeg_color_space
                                          : LibrarySpace(ioProps.pixelColor, ioProps.pixelChannels);
            // Must precede jpeg_start_decompress, which allocates the large working arrays.
            if (ioProps.maxMemory > 0) theInfo.mem->max_memory_to_use = static_cast<long>(ioProps.maxMemory);
            jpeg_calc_output_dimensions(&theInfo);
            // Guards the row writes below: the caller's buffer must have exactly the reduced size.
            // A 100 x 60 picture read at 1/8 needs 13 x 8 pixels, as the library rounds up.
            if (static_cast<int32_t>(theInfo.output_width) != ioProps.pixelWidth ||
                static_cast<int32_t>(theInfo.output_height) != ioProps.pixelHeight ||
                theInfo.out_color_components != ioProps.pixelChannels || !ioProps.pixels || ioProps.pixelPadBytes < 0) {
                theResult = kBadPixelBuffer;
            } else {
                // Distance between row starts in bytes: 13 pixels of 3 channels with 1 pad byte
                // give 40. The pad bytes are not written.
                const size_t theStride = static_cast<size_t>(ioProps.pixelWidth) * ioProps.pixelChannels +
                                         static_cast<size_t>(ioProps.pixelPadBytes);
                jpeg_start_decompress(&theInfo);
                while (theInfo.output_scanline < theInfo.output_height) {
                    JSAMPROW theRow = ioProps.pixels + theInfo.output_scanline * theStride;
                    jpeg_read_scanlines(&theInfo, &theRow, 1);
                }
                // An error while the remaining data is read still jumps, so the result can be
                // kBadData although the rows are already in the buffer.
                jpeg_finish_decompress(&theInfo);
            }
        }
    }
    jpeg_destroy_decompress(&theInfo);
    if (theFile) std::fclose(theFile);
    return theResult;
}

// Compresses into inSink, which the caller allocates and frees on success and failure alike. No
// progress monitor is attached, so the record's deadline does not apply to writes.
Status WriteJpeg(Properties& ioProps, Sink* inSink) {
    jpeg_compress_struct theInfo;
    ErrorManager theErrors;
    theInfo.err = InitErrors(theErrors, ioProps);
    if (setjmp(theErrors.jump)) {
        jpeg_destroy_compress(&theInfo);
        return kEncodeFailed;
    }
    jpeg_create_compress(&theInfo);
    inSink->pub.init_destination = SinkStart;
    inSink->pub.empty_output_buffer = SinkFull;
    inSink->pub.term_destination = SinkEnd;
    theInfo.dest = &inSink->pub;
    theInfo.image_width = static_cast<JDIMENSION>(ioProps.pixelWidth);
    theInfo.image_height = static_cast<JDIMENSION>(ioProps.pixelHeight);
    theInfo.input_components = ioProps.pixelChannels;
    theInfo.in_color_space = LibrarySpace(ioProps.pixelColor, ioProps.pixelChannels);
    // Needs input_components and in_color_space to be set, and resets the other parameters, so the
    // adjustments below must follow it.
    jpeg_set_defaults(&theInfo);
    const J_COLOR_SPACE theTarget = ioProps.jpegColor == ColorCode::kOther
                                        ? theInfo.jpeg_color_space
                                        : LibrarySpace(ioProps.jpegColor, ioProps.jpegChannels);
    // Also sets the sampling factors, 2 x 2 for the luma of YCbCr, which is why the subsampling
    // choice comes after it.
    jpeg_set_colorspace(&theInfo, theTarget);
    if (ioProps.jpegSubsampling == 0) theInfo.comp_info[0].h_samp_factor = theInfo.comp_info[0].v_samp_factor = 1;
    jpeg_set_quality(&theInfo, ioProps.quality, TRUE);
    jpeg_start_compress(&theInfo, TRUE);
    // A marker can be written only between jpeg_start_compress and the first row.
    if (ioProps.comment)
        jpeg_write_marker(&theInfo, JPEG_COM, ioProps.comment, static_cast<unsigned>(ioProps.commentSize));
    const size_t theStride = static_cast<size_t>(ioProps.pixelWidth) * ioProps.pixelChannels +
                             static_cast<size_t>(ioProps.pixelPadBytes);
    while (theInfo.next_scanline < theInfo.image_height) {
        JSAMPROW theRow = ioProps.pixels + theInfo.next_scanline * theStride;
        jpeg_write_scanlines(&theInfo, &theRow, 1);
    }
    jpeg_finish_compress(&theInfo);
    jpeg_destroy_compress(&theInfo);
    return inSink->failed ? kNoMemory : kOK;
}

}  // namespace

// Resets pointers as well and releases nothing they point to, so the caller must keep its own hold
// on the buffers.
Status Init(Properties& ioProps) {
    ioProps = Properties{};
    return kOK;
}

Status Free(Properties& ioProps) {
    ioProps.message[0] = 0;
    return kOK;
}

// Checks what can be judged without the data; the match between picture and pixel buffer is left
// to ReadJpeg, which knows it only after the header.
Status Read(Properties& ioProps, IOMode inMode) {
    const int theScale = ReadScale(inMode);
    if (theScale < 0) return kBadMode;
    if (IsBufferMode(inMode) ? (!ioProps.jpegBytes || ioProps.jpegSize == 0) : !ioProps.fileName) return kNoData;
    if (theScale > 0 && (ioProps.pixelWidth <= 0 || ioProps.pixelHeight <= 0)) return kBadPixelBuffer;
    return ReadJpeg(ioProps, inMode, theScale);
}

Status Write(Properties& ioProps, IOMode inMode) {
    if (inMode != IOMode::kFileWriteWhole && inMode != IOMode::kBufferWriteWhole) return kBadMode;
    if (!ioProps.pixels || ioProps.pixelWidth <= 0 || ioProps.pixelHeight <= 0 || ioProps.pixelWidth > JPEG_MAX_DIMENSION ||
        ioProps.pixelHeight > JPEG_MAX_DIMENSION || ioProps.pixelPadBytes < 0)
        return kBadPixelBuffer;
    // A marker segment stores its length in 16 bits, and that length counts its own two bytes:
    // 65535 - 2 = 65533.
    if (ioProps.comment && ioProps.commentSize > 65533) return kBadArgument;
    if (inMode == IOMode::kFileWriteWhole ? !ioProps.fileName : !ioProps.jpegBytes) return kNoData;
    // The zeroed record starts with no block, no size and failed false, as Append expects. It
    // lives on the heap, so what the callbacks change in it survives a jump out of WriteJpeg.
    auto* theSink = static_cast<Sink*>(std::calloc(1, sizeof(Sink)));
    if (!theSink) return kNoMemory;
    Status theResult = WriteJpeg(ioProps, theSink);
    // The target is touched only after the whole picture has been encoded, so a failed encoding
    // leaves an existing file or the caller's buffer as it was.
    if (theResult == kOK) {
        if (inMode == IOMode::kBufferWriteWhole) {
            // jpegSize is the buffer's capacity on entry. When the data does not fit, it stays
            // unchanged and does not tell the size needed.
            if (theSink->size > ioProps.jpegSize) {
                theResult = kBufferTooSmall;
            } else {
                std::memcpy(ioProps.jpegBytes, theSink->data, theSink->size);
                ioProps.jpegSize = theSink->size;
            }
        } else if (std::FILE* theFile = std::fopen(ioProps.fileName, "wb")) {
            const bool theWritten = std::fwrite(theSink->data, 1, theSink->size, theFile) == theSink->size;
            // fclose comes first in the condition so that it runs even after a short write; it can
            // also report buffered bytes that did not reach the file.
            if (std::fclose(theFile) != 0 || !theWritten) theResult = kFileError;
        } else {
            theResult = kFileError;
        }
    }
    std::free(theSink->data);
    std::free(theSink);
    return theResult;
}

const char* ErrorText(Status inStatus) {
    switch (inStatus) {
        case kOK: return "No error.";
        case kBadArgument: return "Invalid argument to the JPEG library.";
        case kNoData: return "No JPEG data or file was given.";
        case kBadMode: return "Unsupported JPEG read or write mode.";
        case kBadHeader: return "Unable to read the JPEG header.";
        case kBadData: return "Unable to decode the JPEG data.";
        case kEncodeFailed: return "Unable to encode the JPEG data.";
        case kTooLarge: return "The JPEG image is too large.";
        case kBadPixelBuffer: return "The pixel buffer does not match the JPEG image.";
        case kFileError: return "Unable to open or write the JPEG file.";
        case kNoMemory: return "Not enough memory for the JPEG library.";
        case kBufferTooSmall: return "The JPEG output buffer is too small.";
        case kTooManyScans: return "The JPEG image has too many scans.";
        case kTimedOut: return "The JPEG decoding ran out of time.";
    }
    // Reached for a value outside the enumerators, so the result is never null.
    return "Unknown JPEG library error.";
}

}  // namespace platform::ijl
