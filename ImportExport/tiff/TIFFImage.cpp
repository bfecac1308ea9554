/*
 * Builds a TIFF file in a growing byte vector by giving libtiff client procedures that read, write
 * and seek in it. The settings, compression and colour map come first, because Open turns them
 * into tags and sizes mRow from them. Rows then reach libtiff by way of mRow, from the PutRow
 * methods or from WriteScanline. Close completes the file and drops the libtiff handle, while the
 * bytes stay with the Output object for Data to hand out.
 */
#include "ImportExport/tiff/TIFFImage.h"

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/ValueText.h"
#include "pssrc/pixel/ScanAl.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace {

// This handle's messages are dropped; other handles (the decoders') keep their own.
int Discard(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The file being written: its bytes and the write position, reached by libtiff's client procedures.
struct Stream {
    std::vector<uint8_t> bytes;
    // May lie beyond the end of bytes after a seek: a read there gives 0 bytes, and a write first
    // fills the gap with zeros.
    uint64_t position = 0;
};

tsize_t ReadProc(thandle_t inHandle, tdata_t outData, tsize_t inSize) {
    auto& s = *static_cast<Stream*>(inHandle);
    if (inSize <= 0 || s.position >= s.bytes.size()) return 0;
    size_t theCount = std::min<size_t>(size_t(inSize), s.bytes.size() - s.position);
    std::memcpy(outData, s.bytes.data() + s.position, theCount);
    s.position += theCount;
    return tsize_t(theCount);
}

// Overwrites existing bytes or grows the vector. No exception may pass through libtiff's C code,
// so a failed growth is answered as 0 bytes written, which libtiff takes as an error.
tsize_t WriteProc(thandle_t inHandle, tdata_t inData, tsize_t inSize) {
    auto& s = *static_cast<Stream*>(inHandle);
    if (inSize <= 0) return 0;
    try {
        if (s.position + uint64_t(inSize) > s.bytes.size()) s.bytes.resize(s.position + uint64_t(inSize));
    } catch (...) {
        return 0;
    }
    std::memcpy(s.bytes.data() + s.position, inData, size_t(inSize));
    s.position += uint64_t(inSize);
    return inSize;
}

// The offset is unsigned, so a negative one arrives as a huge value and the addition wraps round
// to the right position: from 100, an offset of -20 gives 80.
toff_t SeekProc(thandle_t inHandle, toff_t inOffset, int inWhence) {
    auto& s = *static_cast<Stream*>(inHandle);
    if (inOffset == toff_t(-1)) return toff_t(-1);
    uint64_t theBase = inWhence == SEEK_CUR ? s.position : inWhence == SEEK_END ? s.bytes.size() : 0;
    s.position = theBase + inOffset;
    return s.position;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t inHandle) { return static_cast<Stream*>(inHandle)->bytes.size(); }
// Answering 0 says that the file cannot be mapped, so libtiff goes through ReadProc.
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

struct CompressionName {
    const char* name;
    int32_t code;
};
constexpr CompressionName kCompressions[] = {
    {"none", 1},        {"ccittrle", 2},  {"ccittfax3", 3},    {"ccitt_t4", 3},         {"ccittfax4", 4},
    {"ccitt_t6", 4},    {"ccittrlew", 32771}, {"lzw", 5},      {"packbits", 32773},     {"deflate", 32946},
    {"adobe_deflate", 8},
};

}  // namespace

struct TIFFImage::Output {
    Stream stream;
    TIFF* tiff = nullptr;
    // Finds a handle only when Close has not run. TIFFCleanup frees it without completing the
    // file, and does so before the stream that the handle points to is destroyed.
    ~Output() {
        if (tiff) TIFFCleanup(tiff);
    }
};

TIFFImage::TIFFImage() = default;

TIFFImage::~TIFFImage() = default;

void TIFFImage::SetCompression(const std::string& inName) {
    for (const CompressionName& theName : kCompressions)
        if (EqualsNoCase(inName, theName.name)) mCompression = theName.code;
}

// mBitsPerSample must have its final value before this call, since it fixes the table size: 8 bits
// give 256 entries per component, stored as all reds, all greens, then all blues. The factor 257
// maps 255 to 65535 exactly. Surplus entries are ignored.
void TIFFImage::SetColorMap(const platform::gdi::RGBQUAD* inEntries, int32_t inCount) {
    const size_t theSize = size_t(1) << mBitsPerSample;
    mColorMap.assign(3 * theSize, 0);
    for (int32_t i = 0; i < inCount && size_t(i) < theSize; ++i) {
        mColorMap[i] = uint16_t(inEntries[i].rgbRed * 257);
        mColorMap[theSize + i] = uint16_t(inEntries[i].rgbGreen * 257);
        mColorMap[2 * theSize + i] = uint16_t(inEntries[i].rgbBlue * 257);
    }
}

bool TIFFImage::Open() {
    MV_ASSERT(mBitsPerSample == 1 || mBitsPerSample == 8 || mBitsPerSample == 16);
    MV_ASSERT(mSamplesPerPixel == 1 || mSamplesPerPixel == 3 || mSamplesPerPixel == 4);
    mOutput = std::make_unique<Output>();
    TIFFOpenOptions* theOptions = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(theOptions, &Discard, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(theOptions, &Discard, nullptr);
    mOutput->tiff = TIFFClientOpenExt("fake.tif", "w", &mOutput->stream, &ReadProc, &WriteProc, &SeekProc,
                                      &CloseProc, &SizeProc, &MapProc, &UnmapProc, theOptions);
    TIFFOpenOptionsFree(theOptions);
    if (!mOutput->tiff) {
        if (mError) mError->AddError("Unable to write image to file.");
        return false;
    }
    TIFF* t = mOutput->tiff;
    const int theSamples = mSamplesPerPixel + (mAlpha ? 1 : 0);
    // Rounded up with spare bytes: 10 pixels of one 1-bit sample need 2 bytes and get (10 + 31) /
    // 8 = 5.
    mRow.assign((size_t(mBitsPerSample) * size_t(mWidth) * size_t(theSamples) + 31) / 8, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(mWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(mHeight));
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(theSamples));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(mBitsPerSample));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(mPhotometric));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(mCompression));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(mXResolution));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(mYResolution));
    if (!mDocumentName.empty()) TIFFSetField(t, TIFFTAG_DOCUMENTNAME, mDocumentName.c_str());
    if (!mDescription.empty()) TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, mDescription.c_str());
    if (!mArtist.empty()) TIFFSetField(t, TIFFTAG_ARTIST, mArtist.c_str());
    if (mAlpha) {
        // The rows hold straight colour beside their alpha: the sample is unassociated, so a reader
        // does not divide the colour by it.
        const uint16_t theExtra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), theExtra);
    }
    // The scanline size follows from the width, sample and depth tags, so those must be set
    // before. An 8-bit RGB row of 100 pixels has 300 bytes, giving 8192 / 300 = 27 rows; a row
    // over 8192 bytes gives 0, which the next line raises to 1.
    int64_t theRowsPerStrip = mStrips > 0 ? mHeight / mStrips : 8192 / std::max<int64_t>(1, TIFFScanlineSize64(t));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(std::max<int64_t>(1, theRowsPerStrip)));
    if (!mColorMap.empty()) {
        const size_t theSize = mColorMap.size() / 3;
        TIFFSetField(t, TIFFTAG_COLORMAP, mColorMap.data(), mColorMap.data() + theSize, mColorMap.data() + 2 * theSize);
    }
    if (!mICC.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(mICC.size()), mICC.data());
    return true;
}

bool TIFFImage::WriteScanline(int32_t inRow) {
    if (mOutput && mOutput->tiff && TIFFWriteScanline(mOutput->tiff, mRow.data(), uint32_t(inRow), 0) == 1) return true;
    // Stays silent when the list already holds an error, so that the first cause remains the one
    // reported.
    if (mError && !mError->HasErrors() && !mReportedRow) mError->AddError("Unable to write scanline to TIFF.");
    mReportedRow = true;
    return false;
}

bool TIFFImage::Close() {
    if (!mOutput || !mOutput->tiff) return false;
    // TIFFClose returns nothing, so the flush before it supplies the result. The handle is then
    // cleared to keep ~Output from freeing it again.
    bool ok = TIFFFlush(mOutput->tiff) == 1;
    TIFFClose(mOutput->tiff);
    mOutput->tiff = nullptr;
    return ok;
}

std::vector<uint8_t>& TIFFImage::Data() {
    static std::vector<uint8_t> theNone;
    return mOutput ? mOutput->stream.bytes : theNone;
}

// The bits are copied as they are packed, and no further than mRow reaches, so a wider row cannot
// overrun it.
RowFlow TIFFImage::PutRowClrBW(ScanAlClrBW* inRow) {
    std::memcpy(mRow.data(), inRow->mPlane[0], std::min(mRow.size(), size_t(inRow->bytew())));
    return ContinueIf(mOutput && mOutput->tiff && TIFFWriteScanline(mOutput->tiff, mRow.data(), uint32_t(inRow->mY), 0) == 1);
}

// Interleaves the planes into mRow. The row's component count must match mSamplesPerPixel, from
// which Open sized the buffer; counts other than 1 and 3 stop the flow. Full alpha is 128 in the
// row and 255 in the file: 128 gives 255 and 64 gives 127.
RowFlow TIFFImage::PutRowClr8(ScanAlClr8* inRow) {
    const int theComponents = inRow->mDef.ncomp();
    uint8_t* theOut = mRow.data();
    const int32_t theFirst = std::max(0, inRow->mFirst), theLast = std::min(inRow->mLast, mWidth - 1);
    if (theComponents == 1) {
        if (mAlpha) {
            for (int32_t x = theFirst; x <= theLast; ++x) {
                *theOut++ = inRow->mPlane[0][x];
                *theOut++ = uint8_t(inRow->mData[x] * 255 >> 7);
            }
        } else {
            std::memcpy(theOut, inRow->mPlane[0], size_t(mWidth));
        }
    } else if (theComponents == 3) {
        for (int32_t x = theFirst; x <= theLast; ++x) {
            *theOut++ = inRow->mPlane[0][x];
            *theOut++ = inRow->mPlane[1][x];
            *theOut++ = inRow->mPlane[2][x];
            if (mAlpha) *theOut++ = uint8_t(std::min(255, inRow->mData[x] * 255 >> 7));
        }
    } else {
        return RowFlow::Stop;
    }
    return ContinueIf(mOutput && mOutput->tiff && TIFFWriteScanline(mOutput->tiff, mRow.data(), uint32_t(inRow->mY), 0) == 1);
}
