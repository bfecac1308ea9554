// libjpeg's fatal errors must not return: every libjpeg call runs inside Guarded, whose own setjmp the
// error handler jumps back to. Between that setjmp and libjpeg there are only frames without
// destructors (the step's lambda), so no C++ frame is skipped.
#include "ImportExport/jpeg/JPEGExport.h"

#include "Graphics/Bitmap.h"
#include "Graphics/Color/ColorSpace.h"
#include "Graphics/Color/ICCProfile.h"
#include "Graphics/Color/ProfileLookup.h"
#include "Graphics/Metadata/IPTCUtils.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Files/FileSource.h"
#include "pssrc/pixel/ScanAl.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

constexpr size_t kOutBufferBytes = 4096;
// The identifier, with its closing NUL, that opens each profile segment; a piece number and a
// piece count follow it.
constexpr uint8_t kICCTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// Appends the lowest inBytes bytes of the value, highest first, as the Photoshop resource needs:
// the value 1 in 2 bytes gives 00 01.
void PutBE(std::vector<uint8_t>& ioBytes, uint32_t inValue, int inBytes) {
    for (int i = inBytes - 1; i >= 0; --i) ioBytes.push_back(uint8_t(inValue >> (8 * i)));
}

}  // namespace

// Everything one compression needs, usually on the caller's stack. libjpeg holds pointers to its
// members and finds it again through client_data, so it must not move while in use.
struct JPEGExport::Compression {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr dest{};
    jmp_buf* jump = nullptr;
    bool created = false;
    bool outFailed = false;
    PDFMemStream* out = nullptr;
    JOCTET buffer[kOutBufferBytes];

    static Compression& Of(j_common_ptr inInfo) { return *static_cast<Compression*>(inInfo->client_data); }

    // libjpeg does not expect this handler to return, so it jumps back to the Guarded call now
    // running. Outside Guarded, jump is null and there is nowhere to go.
    static void ErrorExit(j_common_ptr inInfo) {
        LogEvent("IJG Fatal Error.", EventType::Error);
        longjmp(*Of(inInfo).jump, 1);
    }
    static void OutputMessage(j_common_ptr inInfo) {
        char theText[JMSG_LENGTH_MAX];
        (*inInfo->err->format_message)(inInfo, theText);
        // The text is cut at 200 characters for the log.
        LogEventFormat("IJG Error '%.200s'.", EventType::Error, theText);
    }
    static void Start(j_compress_ptr inInfo) {
        Compression& c = Of(reinterpret_cast<j_common_ptr>(inInfo));
        c.dest.next_output_byte = c.buffer;
        c.dest.free_in_buffer = kOutBufferBytes;
    }
    static boolean Full(j_compress_ptr inInfo) {
        Compression& c = Of(reinterpret_cast<j_common_ptr>(inInfo));
        // The whole buffer is written, whatever free_in_buffer says, as libjpeg requires of this
        // callback. After one failed write no more are tried.
        c.outFailed = c.outFailed || !c.out->Write(c.buffer, kOutBufferBytes);
        Start(inInfo);
        // FALSE would ask libjpeg to suspend, so a failed write is only noted in outFailed and is
        // acted on in FinishCompression.
        return TRUE;
    }
    static void End(j_compress_ptr inInfo) {
        Compression& c = Of(reinterpret_cast<j_common_ptr>(inInfo));
        // Only the used part is written: with 1000 bytes still free, that is 4096 - 1000 = 3096.
        c.outFailed = c.outFailed || !c.out->Write(c.buffer, kOutBufferBytes - c.dest.free_in_buffer);
        Start(inInfo);
    }

    // Runs one step of libjpeg calls; false when libjpeg failed inside it.
    template <class Step>
    bool Guarded(Step&& inStep) {
        // The jump buffer belongs to this stack frame, so the pointer to it is cleared on both
        // ways out. Calls must not be nested, since an inner one would replace and then clear the
        // outer target.
        jmp_buf theJump;
        jump = &theJump;
        if (setjmp(theJump)) {
            jump = nullptr;
            return false;
        }
        inStep();
        jump = nullptr;
        return true;
    }

    // Releases libjpeg's memory on every path, including after a failed step, but only if creation
    // got through.
    ~Compression() {
        if (created) jpeg_destroy_compress(&info);
    }
};

JPEGExport::JPEGExport()
    : mError(std::make_unique<ErrorList>()),
      mBM(std::make_unique<Bitmap>(AllowQuickTime::Yes)),
      mProfileSource(std::make_unique<FileSource>()),
      mOutStream(std::make_unique<PDFMemStream>()) {}

JPEGExport::~JPEGExport() = default;

void JPEGExport::SetBitmap(Bitmap& inCanvas) {
    const IntRect theBounds = inCanvas.GetBounds();
    mWidth = theBounds.right - theBounds.left;
    mHeight = theBounds.bottom - theBounds.top;
    int32_t theCode = mBM->SetSize(mWidth, mHeight, 32, nullptr);
    // The canvas is copied into the exporter's own bitmap, so it is not needed once this returns.
    // The copy is tried only when the size could be set.
    if (theCode == 0) theCode = mBM->CopyFromDC(inCanvas.GetHDC());
    if (theCode != 0) {
        mError->AddError("Unable to set bitmap.");
        mError->mWinError = theCode;
    }
}

// A null name becomes an empty one, and a long name is cut to kMaxNameLength characters.
void JPEGExport::SetUseProfile(const char* inName) { mUseProfile.assign(inName ? inName : "", 0, kMaxNameLength); }
void JPEGExport::SetEmbedProfile(const char* inName) { mEmbedProfile.assign(inName ? inName : "", 0, kMaxNameLength); }

std::vector<uint8_t> JPEGExport::ResolutionSegment(int32_t inResolution) {
    std::vector<uint8_t> theInfo;
    for (int theAxis = 0; theAxis < 2; ++theAxis) {
        // The whole number goes in the upper 16 bits: 72 becomes 0x00480000. Each axis takes 4 + 2
        // + 2 bytes, so the data is 16 bytes long.
        PutBE(theInfo, uint32_t(inResolution) << 16, 4);  // 16.16 fixed point
        PutBE(theInfo, 1, 2);                            // pixels per inch
        PutBE(theInfo, 1, 2);                            // shown in inches
    }
    return BuildPhotoshopResource(0x03ED, "Resolution", theInfo);
}

std::vector<std::vector<uint8_t>> JPEGExport::ICCSegments(const uint8_t* inData, size_t inSize) {
    MV_ASSERT((inData) && (inSize));
    if (!inData || inSize == 0) return {};
    // Rounded up, so a last, shorter piece gets a segment of its own.
    const size_t theCount = (inSize + kICCPieceBytes - 1) / kICCPieceBytes;
    // Piece number and count are single bytes, so a profile needing more than 255 pieces cannot be
    // told. The empty result makes StartCompression report it as too large.
    if (theCount > 255) return {};
    std::vector<std::vector<uint8_t>> theSegments;
    for (size_t i = 0; i < theCount; ++i) {
        const size_t theStart = i * kICCPieceBytes;
        const size_t thePiece = std::min(kICCPieceBytes, inSize - theStart);
        std::vector<uint8_t>& theSegment = theSegments.emplace_back(kICCTag, kICCTag + sizeof kICCTag);
        // Pieces are numbered from 1, and each carries the total, so a reader can put them
        // together again in order.
        theSegment.push_back(uint8_t(i + 1));
        theSegment.push_back(uint8_t(theCount));
        theSegment.insert(theSegment.end(), inData + theStart, inData + theStart + thePiece);
    }
    return theSegments;
}

bool JPEGExport::StartCompression(Compression& c, int inComponents, int inColorSpace, const uint8_t* inProfile,
                                  size_t inProfileSize) {
    std::vector<std::vector<uint8_t>> theICC;
    if (inProfile) {
        // The segments are built before the guarded step. A vector created inside it would be
        // jumped over by a libjpeg error and never destroyed.
        theICC = ICCSegments(inProfile, inProfileSize);
        if (theICC.empty()) {
            mError->AddError("Profile is too large to embed.");
            return false;
        }
    }
    const std::vector<uint8_t> theResolution = mResolution ? ResolutionSegment(mResolution) : std::vector<uint8_t>{};
    c.out = mOutStream.get();
    // The error handler and the link back to this object must be in place before creation, because
    // jpeg_create_compress can itself fail and call the handler.
    c.info.err = jpeg_std_error(&c.errors);
    c.errors.error_exit = Compression::ErrorExit;
    c.errors.output_message = Compression::OutputMessage;
    c.info.client_data = &c;
    return c.Guarded([&] {
        jpeg_create_compress(&c.info);
        c.created = true;
        // Creation resets most of info, so the link is set again for the destination callbacks.
        c.info.client_data = &c;
        c.dest.init_destination = Compression::Start;
        c.dest.empty_output_buffer = Compression::Full;
        c.dest.term_destination = Compression::End;
        c.info.dest = &c.dest;
        c.info.image_width = JDIMENSION(mWidth);
        c.info.image_height = JDIMENSION(mHeight);
        c.info.input_components = inComponents;
        c.info.in_color_space = J_COLOR_SPACE(inColorSpace);
        // The defaults depend on the input colour space, so that is set first. Quality comes
        // after, as the defaults would overwrite it.
        jpeg_set_defaults(&c.info);
        jpeg_set_quality(&c.info, mQuality, TRUE);
        jpeg_start_compress(&c.info, TRUE);
        // libjpeg takes extra markers only after the start call and before the first row, so
        // resolution and profile are written here.
        if (!theResolution.empty())
            jpeg_write_marker(&c.info, JPEG_APP0 + 13, theResolution.data(), unsigned(theResolution.size()));
        for (const std::vector<uint8_t>& theSegment : theICC)
            jpeg_write_marker(&c.info, JPEG_APP0 + 2, theSegment.data(), unsigned(theSegment.size()));
    });
}

bool JPEGExport::FinishCompression(Compression& c) {
    const bool theFinished = c.Guarded([&] { jpeg_finish_compress(&c.info); });
    // Write failures surface here, because the destination callbacks only note them.
    if (theFinished && !c.outFailed) return true;
    mOutStream = std::make_unique<PDFMemStream>();  // nothing of a broken file is kept
    return false;
}

int JPEGExport::WriteIJG(const char* inEmbedProfile) {
    MV_ASSERT(mBM != nullptr);
    if (!mBM || mWidth <= 0 || mHeight <= 0) return 0;
    std::unique_ptr<ByteSource> theProfile;
    if (inEmbedProfile && *inEmbedProfile) theProfile = LoadProfile(inEmbedProfile, CS_DeviceRGB, *mError);
    // Stops on an error from loading the profile, but also on one left by SetBitmap, so a failed
    // canvas copy is not compressed.
    if (mError->HasErrors()) return 0;
    Compression c;
    if (!StartCompression(c, ClrDef::numcomp(CS_DeviceRGB), JCS_RGB, theProfile ? theProfile->GetData() : nullptr,
                          theProfile ? size_t(theProfile->GetSize()) : 0))
        return 0;
    mRowBuffer.assign(size_t(mWidth) * 3, 0);
    mCInfo = &c;
    // The exporter acts as the bitmap's receiver for this one run: drawdownstream pushes each row
    // into PutRowClr8, which compresses it at once. mCInfo is set only for this time, and rows
    // arriving outside it are refused.
    mBM->SetDownstream(this);
    const RowFlow theRows = mBM->drawdownstream();
    mBM->SetDownstream(nullptr);
    mCInfo = nullptr;
    // The file is finished only when every row got through; otherwise the local Compression just
    // releases its memory.
    return theRows == RowFlow::Continue && FinishCompression(c) ? 1 : 0;
}

RowFlow JPEGExport::PutRowClr8(ScanAlClr8* inRow) {
    if (!mCInfo || inRow->mDef.mCount != 3) return RowFlow::Stop;
    // Clips the row's span to the picture, which keeps the writes inside mRowBuffer's three bytes
    // per pixel.
    const int32_t theFirst = std::max(inRow->mFirst, 0);
    const int32_t theLast = std::min(inRow->mLast, mWidth - 1);
    uint8_t* theOut = mRowBuffer.data();
    for (int32_t x = theFirst; x <= theLast; ++x) {
        *theOut++ = inRow->mPlane[0][x];
        *theOut++ = inRow->mPlane[1][x];
        *theOut++ = inRow->mPlane[2][x];
    }
    Compression& c = *mCInfo;
    JSAMPROW theRow = mRowBuffer.data();
    JDIMENSION theWritten = 0;
    // The lambda holds only references, so a jump out of libjpeg skips no destructor. A row that
    // libjpeg did not take also stops the flow.
    if (!c.Guarded([&] { theWritten = jpeg_write_scanlines(&c.info, &theRow, 1); })) return RowFlow::Stop;
    return ContinueIf(theWritten != 0);
}

void JPEGExport::ConvertToYCCK(const char* inRGBName, const char* inCMYKName, int32_t inIntent) {
    mProfileSource->Open(mUseProfile.c_str());
    // With a usable profile the separation goes through it; without one, or with an empty file,
    // the plain formula is used. The source stays open afterwards, as CompressPixels may embed the
    // same profile.
    if (mProfileSource->IsOpen() && mProfileSource->GetSize() > 0)
        ConvertRGBToCMYK(mPixels, mWidth, mHeight, mRowBytes, mProfileSource->GetData(),
                         size_t(mProfileSource->GetSize()), inRGBName, inCMYKName, inIntent);
    else
        NaiveRGBToCMYK(mPixels, mWidth, mHeight, mRowBytes);
    // Works on the pixels already separated above, in place, so the two conversions cannot change
    // places.
    ConvertRGBToYCbCr(mPixels, mWidth, mHeight, mRowBytes);
}

int JPEGExport::CompressPixels() {
    // Only an ICC profile is embedded: the file named is never copied into the output otherwise.
    const uint8_t* theProfile = mProfileSource->IsOpen() ? mProfileSource->GetData() : nullptr;
    const size_t theProfileSize = theProfile ? size_t(mProfileSource->GetSize()) : 0;
    const bool theEmbeds = theProfile && IsICCProfileData(theProfile, theProfileSize);
    Compression c;
    if (!StartCompression(c, 4, JCS_YCCK, theEmbeds ? theProfile : nullptr, theEmbeds ? theProfileSize : 0)) return 0;
    const bool theRows = c.Guarded([&] {
        // libjpeg advances next_scanline itself as it takes rows, so the loop needs no counter of
        // its own.
        while (c.info.next_scanline < c.info.image_height) {
            JSAMPROW theRow = mPixels + ptrdiff_t(c.info.next_scanline) * mRowBytes;
            jpeg_write_scanlines(&c.info, &theRow, 1);
        }
    });
    return theRows && FinishCompression(c) ? 1 : 0;
}

int JPEGExport::WriteFile(const char* inRGBName, const char* inCMYKName, int32_t inIntent) {
    if (mWidth <= 0 || mHeight <= 0) return 0;
    // The channel order is changed before locking and restored on both ways out. The conversion
    // works in the locked pixels, so they no longer hold the RGB picture afterwards, and another
    // write needs SetBitmap first.
    mBM->SetChannelOrder(ChannelOrder::RGBA);
    LockedPixels thePixels;
    if (!mBM->Lock(thePixels)) {
        mError->AddError("Unable to lock bitmap.");
        mBM->RestoreChannelOrder();
        return 0;
    }
    MV_ASSERT(thePixels.pixelSize == 32);
    int theResult = 0;
    if (thePixels.pixelSize == 32) {
        mPixels = thePixels.base;
        mRowBytes = thePixels.rowBytes;
        ConvertToYCCK(inRGBName, inCMYKName, inIntent);
        // Done only after the conversion, which reads the other profile through the same source.
        // With equal names the file already open is used again.
        if (mEmbedProfile != mUseProfile) mProfileSource->Open(mEmbedProfile.c_str());
        theResult = CompressPixels();
    }
    mBM->Unlock();
    mBM->RestoreChannelOrder();
    // The pointer is good only while the bitmap is locked, so it is dropped here.
    mPixels = nullptr;
    return theResult;
}
