// The export's own JPEG route: the canvas as 24-bit rows, compressed by the JPEG library into a block
// that grows as needed (a fixed-size buffer could be too small for a picture that compresses badly).
#include "Operations/Export.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Graphics/BitmapWN.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "platform/com/Utf16.h"
#include "platform/kernel/Win32Error.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

constexpr const char* kDefaultComment = "Morvellan JPEG Export";
// The limit counts bytes of UTF-8, without the closing zero: a 600-byte comment is cut to 507 and
// goes out as 508.
constexpr size_t kMaxComment = 507;

// The library's errors leave through a jump back into CompressJPEG, whose frames hold nothing that
// needs destroying; the message is kept.
struct JumpError {
    // Has to stay the first member: the library knows only the address of this part, and ErrorExit
    // casts it back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Takes the place of the library's default handler, which ends the process. It must not return,
// because the library cannot continue after a fatal error.
void ErrorExit(j_common_ptr inInfo) {
    auto* theError = reinterpret_cast<JumpError*>(inInfo->err);
    inInfo->err->format_message(inInfo, theError->message);
    std::longjmp(theError->jump, 1);
}

void DiscardMessage(j_common_ptr, int) {}

// Compresses blue, green, red rows; the library's message on failure, with *outData freed.
bool CompressJPEG(const uint8_t* inPixels, int32_t inWidth, int32_t inHeight, int32_t inQuality,
                  const std::string& inComment, unsigned char** outData, unsigned long* outSize, char* outMessage) {
    jpeg_compress_struct theInfo;
    JumpError theError;
    theInfo.err = jpeg_std_error(&theError.manager);
    theError.manager.error_exit = &ErrorExit;
    theError.manager.emit_message = &DiscardMessage;
    theError.message[0] = 0;
    // Gives 0 when set and 1 when ErrorExit jumps here. It has to come before
    // jpeg_create_compress, since that call can already raise an error.
    if (setjmp(theError.jump)) {
        jpeg_destroy_compress(&theInfo);
        std::free(*outData);
        *outData = nullptr;
        std::snprintf(outMessage, JMSG_LENGTH_MAX, "%s", theError.message);
        return false;
    }
    jpeg_create_compress(&theInfo);
    jpeg_mem_dest(&theInfo, outData, outSize);
    theInfo.image_width = JDIMENSION(inWidth);
    theInfo.image_height = JDIMENSION(inHeight);
    theInfo.input_components = 3;
    // The library takes blue first as it stands, so the rows need no swapping. This must be set
    // before jpeg_set_defaults, which reads it.
    theInfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&theInfo);
    jpeg_set_colorspace(&theInfo, JCS_YCbCr);
    // Set after jpeg_set_colorspace, which writes sampling factors of its own. With luma at 2 x 2
    // against 1 x 1, four pixels share one sample of each chroma component.
    theInfo.comp_info[0].h_samp_factor = theInfo.comp_info[0].v_samp_factor = 2;
    theInfo.comp_info[1].h_samp_factor = theInfo.comp_info[1].v_samp_factor = 1;
    theInfo.comp_info[2].h_samp_factor = theInfo.comp_info[2].v_samp_factor = 1;
    jpeg_set_quality(&theInfo, inQuality, TRUE);
    jpeg_start_compress(&theInfo, TRUE);
    // Markers go between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&theInfo, JPEG_COM, reinterpret_cast<const JOCTET*>(inComment.c_str()),
                      unsigned(inComment.size() + 1));
    const size_t theRowBytes = size_t(inWidth) * 3;
    while (theInfo.next_scanline < theInfo.image_height) {
        // The library advances next_scanline itself. Rows are packed without padding: at width 5 a
        // row is 15 bytes and row 2 starts at byte 30.
        JSAMPROW theRow = const_cast<JSAMPROW>(inPixels + theInfo.next_scanline * theRowBytes);
        jpeg_write_scanlines(&theInfo, &theRow, 1);
    }
    // Flushes the last data and stores the block's final address and size in *outData and
    // *outSize, which hold the result only from here on.
    jpeg_finish_compress(&theInfo);
    jpeg_destroy_compress(&theInfo);
    return true;
}

}  // namespace

bool Export::CopyBitmapRGB(Bitmap& inCanvas, std::vector<uint8_t>& outPixels) {
    Bitmap theCopy(AllowQuickTime::Yes);
    Bitmap* theSource = &inCanvas;
    if (BitsPerPixel(inCanvas.mDepth) != 32) {
        theCopy.mDepth = 32;
        int32_t theError = theCopy.SetSize(inCanvas.mWidth, inCanvas.mHeight, 32, nullptr);
        if (theError == 0) theError = theCopy.CopyFromDC(inCanvas.GetHDC());
        if (theError) {
            GetError()->AddError("Unable to copy bitmap");
            GetError()->mWinError = theError;
            return false;
        }
        theSource = &theCopy;
    }
    BitmapLock theLock(*theSource);
    LockedPixels thePixels;
    // The loop below reads each pixel as one 32-bit word, so another pixel size is refused.
    if (!theLock.Lock(thePixels) || thePixels.pixelSize != 32) {
        GetError()->mWinError = ERROR_INVALID_PARAMETER;
        return false;
    }
    const uint32_t* theMasks;
    const int32_t* theShifts;
    theSource->GetMasks(theMasks, theShifts);
    try {
        // Widened before multiplying: 30000 x 30000 x 3 is 2,700,000,000, too much for a signed
        // 32-bit integer.
        outPixels.resize(size_t(thePixels.width) * size_t(thePixels.rows) * 3);
    } catch (...) {
        GetError()->mWinError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    uint8_t* theOut = outPixels.data();
    for (int32_t y = 0; y < thePixels.rows; ++y) {
        // Steps by the bitmap's own row length, while the output is packed. The masks run red,
        // green, blue, so taking 2, 1, 0 writes blue first; alpha is left out.
        const auto* theRow = reinterpret_cast<const uint32_t*>(thePixels.base + y * thePixels.rowBytes);
        for (int32_t x = 0; x < thePixels.width; ++x) {
            const uint32_t p = theRow[x];
            *theOut++ = uint8_t((p & theMasks[2]) >> theShifts[2]);
            *theOut++ = uint8_t((p & theMasks[1]) >> theShifts[1]);
            *theOut++ = uint8_t((p & theMasks[0]) >> theShifts[0]);
        }
    }
    return true;
}

std::string Export::CompressIJL(std::vector<uint8_t>& outJPEG, int32_t inWidth, int32_t inHeight,
                                const std::vector<uint8_t>& inPixels, int32_t inQuality) {
    std::string theComment = platform::com::Utf16ToUtf8(GetParams()->mComment);
    if (theComment.empty()) theComment = kDefaultComment;
    if (theComment.size() > kMaxComment) theComment.resize(kMaxComment);
    // A null pointer makes jpeg_mem_dest allocate the block itself with malloc, hence std::free
    // below.
    unsigned char* theData = nullptr;
    unsigned long theSize = 0;
    char theMessage[JMSG_LENGTH_MAX] = {};
    // An empty return means success to CompressCanvas, so a failure without a message needs a text
    // of its own.
    if (!CompressJPEG(inPixels.data(), inWidth, inHeight, inQuality, theComment, &theData, &theSize, theMessage))
        return theMessage[0] ? theMessage : "Unable to compress";
    try {
        outJPEG.assign(theData, theData + theSize);
    } catch (...) {
        std::free(theData);
        return "Out of memory";
    }
    std::free(theData);
    return {};
}

bool Export::CompressCanvas(Bitmap& inCanvas, std::vector<uint8_t>& outJPEG) {
    std::vector<uint8_t> thePixels;
    if (!CopyBitmapRGB(inCanvas, thePixels)) return false;
    // The compressor reads height x width x 3 bytes without checking the block's length, so the
    // canvas's size has to equal that of the rows just copied.
    const std::string theMessage = CompressIJL(outJPEG, inCanvas.mWidth, inCanvas.mHeight, thePixels,
                                               GetJPEGQuality(GetParams()->mQuality));
    if (theMessage.empty()) return true;
    GetError()->AddError("JPEG Error Message - ");
    GetError()->AddError(theMessage.c_str());
    return false;
}

bool Export::WriteJPEGIJL(Bitmap& inCanvas) {
    std::vector<uint8_t> theJPEG;
    return CompressCanvas(inCanvas, theJPEG) && Deliver(std::move(theJPEG), nullptr);
}
