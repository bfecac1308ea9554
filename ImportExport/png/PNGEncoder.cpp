// libpng's error handler must not return: every libpng call runs inside Guarded, whose setjmp (through
// png_jmpbuf) the handler's png_longjmp returns to, with only destructor-free frames in between.
#include "ImportExport/png/PNGEncoder.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapGN.h"
#include "Graphics/Color/ProfileLookup.h"
#include "ImportExport/png/StdioChannel.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Channels/FilChan.h"
#include "Utilities/Channels/MemBlockStore.h"
#include "Utilities/Params/Params.h"
#include "pssrc/pixel/ScanAl.h"

#include <png.h>

#include <ctime>
#include <string>

namespace {

// The layout picked for one write. bytesPerPixel sizes the row buffer, which 1-bit rows bypass,
// and profileKind is the colour space an embedded profile is loaded for.
struct Format {
    int colorType;
    int bitDepth;
    int bytesPerPixel;
    ClrSpace profileKind;
};

// By bitmap depth and alpha; depths other than 1 and 8 (and gray) are written as 24 or 32 bits.
Format ChooseFormat(int32_t inDepth, bool inAlpha) {
    // The alpha setting is ignored at 1 bit: PNG allows gray with alpha only at 8 and 16 bits.
    if (inDepth == 1) return {PNG_COLOR_TYPE_GRAY, 1, 1, CS_DeviceGray};
    if (inDepth == 8 || inDepth == 4 || inDepth == kGrayDepth)
        return inAlpha ? Format{PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, CS_DeviceGray} : Format{PNG_COLOR_TYPE_GRAY, 8, 1, CS_DeviceGray};
    return inAlpha ? Format{PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, CS_DeviceRGB} : Format{PNG_COLOR_TYPE_RGB, 8, 3, CS_DeviceRGB};
}

// Pixels per metre as the writer has always stored them: dpi x 39.4, rounded.
png_uint_32 PixelsPerMetre(int32_t inDPI) { return png_uint_32(inDPI * 39.4 + 0.5); }

// tEXt holds Latin-1: characters beyond it become '?'.
std::string Latin1(const std::u16string& inText) {
    std::string theText;
    for (char16_t theChar : inText) theText.push_back(theChar < 256 ? char(theChar) : '?');
    return theText;
}

// Receives libpng's fatal errors. The error pointer is the ErrorList given to
// png_create_write_struct; it may be null, and then the message is dropped but the jump still
// happens.
void OnError(png_structp inPNG, png_const_charp inMessage) {
    if (auto* theErrors = static_cast<ErrorList*>(png_get_error_ptr(inPNG))) theErrors->AddError(inMessage);
    png_longjmp(inPNG, 1);
}

// Warnings are dropped; with a null handler libpng would print them to stderr.
void OnWarning(png_structp, png_const_charp) {}

// A short write becomes a libpng error, so it leaves through OnError and makes the enclosing
// Guarded answer false.
void OnWrite(png_structp inPNG, png_bytep inData, png_size_t inCount) {
    auto* theChannel = static_cast<Channel*>(png_get_io_ptr(inPNG));
    if (theChannel->Write(inData, inCount) != inCount) png_error(inPNG, "Write Error");
}

}  // namespace

// Owns the two libpng structures for one Write. failed latches: after an error libpng's state
// cannot be continued, so later steps are refused without being run.
struct PNGEncoder::Library {
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool failed = false;

    template <class Step>
    bool Guarded(Step&& inStep) {
        if (failed) return false;
        // setjmp answers 0 when the return point is set and 1 when OnError jumps back; the
        // assignment inside the negation then records the failure and returns false.
        if (setjmp(png_jmpbuf(png))) return !(failed = true);
        inStep();
        return true;
    }
    ~Library() { png_destroy_write_struct(&png, &info); }
};

PNGEncoder::PNGEncoder(Params* inParams, ErrorList* inErrors) : mParams(inParams), mError(inErrors) {}

PNGEncoder::~PNGEncoder() {
    if (mChannel) mChannel->ReleaseBlocks();
}

// Opens the output, writes the chunks that precede the pixels, lets the bitmap push its rows into
// the PutRow methods, then ends the image. The result starts as 1 and becomes 0 only after
// png_write_end has succeeded, so leaving at an earlier stage reports failure.
int32_t PNGEncoder::Write() {
    if (!bitmap) return 1;
    std::FILE* theFile = nullptr;
    if (path[0]) {
        theFile = std::fopen(path, "wb");
        if (theFile) mChannel = std::make_unique<StdioChannel>(theFile);
    } else {
        mStore = std::make_unique<MemBlockStore>();
        mChannel = NewFilChan(mStore.get());
    }
    if (!mChannel) {
        if (theFile) std::fclose(theFile);
        return 1;
    }
    int32_t theResult = 1;
    {
        Library theLibrary;
        theLibrary.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, mError, OnError, OnWarning);
        if (theLibrary.png) theLibrary.info = png_create_info_struct(theLibrary.png);
        mPNG = &theLibrary;
        Format theFormat = ChooseFormat(bitmap->mDepth, alpha != 0);
        Bitmap::RGBQUAD theTable[256];
        const int32_t theEntries = bitmap->GetColorTable(theTable);
        MV_ASSERT(theEntries <= PNG_MAX_PALETTE_LENGTH);
        png_color thePalette[PNG_MAX_PALETTE_LENGTH];
        // A colour table turns an 8-bit format into palette indexes and clears the alpha setting;
        // a 1-bit bitmap stays gray even with a table. mWritesAlpha has to be worked out after
        // this replacement, as PutRowClr8 lays out its pixels by it.
        const bool thePaletted = theEntries > 0 && theFormat.bitDepth == 8;
        if (thePaletted) theFormat = {PNG_COLOR_TYPE_PALETTE, 8, 1, CS_DeviceRGB};
        mWritesAlpha = theFormat.colorType == PNG_COLOR_TYPE_GRAY_ALPHA || theFormat.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
        if (thePaletted) alpha = 0;
        // A missing resolution becomes 96 dpi, stored as 3782 pixels per metre (96 x 39.4 + 0.5,
        // cut).
        if (hres < 1) hres = 96;
        if (vres < 1) vres = 96;
        std::unique_ptr<ByteSource> theProfile;
        const std::string theProfileName = mParams ? mParams->mEmbedColorProfile : std::string();
        ErrorList theProfileErrors;
        if (!theProfileName.empty()) {
            theProfile = LoadProfile(theProfileName.c_str(), theFormat.profileKind, mError ? *mError : theProfileErrors);
            // Marking the library failed makes the first Guarded step refuse, so no byte is
            // written and Write answers 1; a file opened above is left empty.
            if (!theProfile) theLibrary.failed = true;
        }
        // These strings, like the profile, live outside the guarded step because a longjmp out of
        // it would skip their destructors.
        std::string theTexts[3];
        if (mParams) theTexts[0] = Latin1(mParams->mTitle), theTexts[1] = Latin1(mParams->mAuthor), theTexts[2] = Latin1(mParams->mComment);
        const char* const kKeywords[3] = {"Title", "Author", "Description"};
        const bool theStarted = theLibrary.info && theLibrary.Guarded([&] {
            png_set_write_fn(theLibrary.png, mChannel.get(), OnWrite, nullptr);
            png_set_IHDR(theLibrary.png, theLibrary.info, png_uint_32(bitmap->GetBounds().right),
                         png_uint_32(bitmap->GetBounds().bottom), theFormat.bitDepth, theFormat.colorType,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            if (thePaletted) {
                for (int32_t i = 0; i < theEntries && i < PNG_MAX_PALETTE_LENGTH; ++i)
                    thePalette[i] = {theTable[i].rgbRed, theTable[i].rgbGreen, theTable[i].rgbBlue};
                png_set_PLTE(theLibrary.png, theLibrary.info, thePalette, std::min(theEntries, PNG_MAX_PALETTE_LENGTH));
            }
            png_set_pHYs(theLibrary.png, theLibrary.info, PixelsPerMetre(hres), PixelsPerMetre(vres), PNG_RESOLUTION_METER);
            for (int i = 0; i < 3; ++i) {
                if (theTexts[i].empty()) continue;
                png_text theText{};
                theText.compression = PNG_TEXT_COMPRESSION_NONE;
                theText.key = const_cast<char*>(kKeywords[i]);
                theText.text = theTexts[i].data();
                theText.text_length = theTexts[i].size();
                png_set_text(theLibrary.png, theLibrary.info, &theText, 1);
            }
            // gmtime_r: libpng's own conversion calls gmtime, whose result is shared by every thread.
            const std::time_t theNow = std::time(nullptr);
            std::tm theUTC{};
            gmtime_r(&theNow, &theUTC);
            png_time theTime;
            png_convert_from_struct_tm(&theTime, &theUTC);
            png_set_tIME(theLibrary.png, theLibrary.info, &theTime);
            if (theProfile)
                png_set_iCCP(theLibrary.png, theLibrary.info, theProfileName.c_str(), PNG_COMPRESSION_TYPE_BASE,
                             theProfile->GetData(), png_uint_32(theProfile->GetSize()));
            png_write_info(theLibrary.png, theLibrary.info);
            // PNG gray has 0 as black, so libpng flips the 1-bit rows on their way out: a row byte
            // 0xF0 is stored as 0x0F.
            if (theFormat.bitDepth == 1) png_set_invert_mono(theLibrary.png);
        });
        if (theStarted) {
            mRowBuffer.assign(size_t(bitmap->GetBounds().right) * size_t(theFormat.bytesPerPixel), 0);
            ScanFilter* const theSelf = this;
            // The bitmap has this encoder as its sink only while it draws. Any result but Continue
            // skips png_write_end and leaves Write's answer at 1.
            bitmap->SetDownstream(theSelf);
            const RowFlow theRows = bitmap->drawdownstream();
            bitmap->SetDownstream(nullptr);
            if (theRows == RowFlow::Continue && theLibrary.Guarded([&] { png_write_end(theLibrary.png, nullptr); })) theResult = 0;
        }
        mPNG = nullptr;
    }
    if (theFile) mChannel->Close();
    return theResult;
}

RowFlow PNGEncoder::PutRowClrBW(ScanAlClrBW* inRow) {
    if (!mPNG || inRow->mDef.mCount != 1) return RowFlow::Stop;
    return ContinueIf(mPNG->Guarded([&] { png_write_row(mPNG->png, inRow->mPlane[0]); }));
}

// Sends one row of 8-bit samples. Gray values or palette indexes without alpha go out directly
// from the plane; other rows are first interleaved in mRowBuffer, for example as R, G, B, A per
// pixel. A component count other than 1 or 3 stops the drawing.
RowFlow PNGEncoder::PutRowClr8(ScanAlClr8* inRow) {
    if (!mPNG) return RowFlow::Stop;
    const int c = inRow->mDef.mCount;
    const int32_t theFirst = std::max(inRow->mFirst, 0);
    const int32_t theLast = std::min(inRow->mLast, int32_t(mRowBuffer.size()) - 1);
    png_bytep theRow = mRowBuffer.data();
    uint8_t* theOut = mRowBuffer.data();
    if (c == 1 && !mWritesAlpha) {
        theRow = inRow->mPlane[0] + theFirst;
    } else if (c == 1) {
        // Alpha runs from 0 to 128 in the row and is stretched to 0..255: 128 x 255 >> 7 is 255,
        // and 64 gives 127.
        for (int32_t x = theFirst; x <= theLast; ++x) *theOut++ = inRow->mPlane[0][x], *theOut++ = uint8_t(inRow->mData[x] * 255 >> 7);
    } else if (c == 3) {
        for (int32_t x = theFirst; x <= theLast; ++x) {
            *theOut++ = inRow->mPlane[0][x], *theOut++ = inRow->mPlane[1][x], *theOut++ = inRow->mPlane[2][x];
            if (mWritesAlpha) *theOut++ = uint8_t(inRow->mData[x] * 255 >> 7);
        }
    } else {
        return RowFlow::Stop;
    }
    return ContinueIf(mPNG->Guarded([&] { png_write_row(mPNG->png, theRow); }));
}

// Fetches the in-memory output once. The flag is set before the checks, so the getters belong
// after Write: an earlier call is not repeated. A file write has no store and leaves data as it
// was; sizes above INT32_MAX are refused because dataSize is 32-bit.
void PNGEncoder::ReadBack() {
    if (mReadBack) return;
    mReadBack = true;
    if (!mStore || !mChannel) return;
    const int64_t theSize = mChannel->GetSize();
    if (theSize <= 0 || theSize > INT32_MAX) return;
    mData.resize(size_t(theSize));
    mChannel->Rewind();
    // The second resize trims to the bytes actually read; data is taken after it so that pointer
    // and size match the final buffer.
    mData.resize(mChannel->Read(mData.data(), mData.size()));
    data = mData.data();
    dataSize = int32_t(mData.size());
}

const uint8_t* PNGEncoder::GetData() { return ReadBack(), data; }
int32_t PNGEncoder::GetDataSize() { return ReadBack(), dataSize; }
