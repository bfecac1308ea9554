/*
 * Decodes TIFF pictures by letting libtiff read from a block of memory and turning strips or tiles
 * into separate 8-bit or 16-bit planes, one per colour channel plus one for alpha. Opening creates
 * the libtiff handle, Load selects a directory and reads its tags, and the first row request
 * allocates the buffers. One band of rows is held at a time, and its number in mBand tells whether
 * it must be read again. Rows leave in two ways: FillRowClr8 copies the plain planes on request,
 * while drawdownstream pushes them through a chain of colour filters to the sink.
 */
#include "ImportExport/tiff/TIFFDecoder.h"

#include "ImportExport/jpeg/JpegStripJoiner.h"
#include "ImportExport/ImageInfo.h"
#include "ScanFilters/ClrTableFilter16.h"
#include "ScanFilters/ClrTableFilter8.h"
#include "ScanFilters/Depth16To8Filter.h"
#include "ScanFilters/ICCFilter.h"
#include "ScanFilters/LabToRGBFilter.h"
#include "ScanFilters/LabWidenFilter.h"
#include "Utilities/Bits/BitCursor.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/ijl/IJL.h"
#include "pssrc/pixel/ScanAl.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// The most a band may need (decoded strip plus planes), and the most libtiff may allocate at once.
constexpr uint64_t kMaxBandBytes = uint64_t(1) << 30;
constexpr tmsize_t kMaxLibraryAlloc = tmsize_t(1) << 30;

// A product of sizes, or 0 when it exceeds the band limit.
uint64_t CheckedBytes(std::initializer_list<uint64_t> inFactors) {
    // Dividing the limit before multiplying keeps the product from overflowing. For 4, 1, 20000
    // and 20000 the product reaches 80000, which exceeds 1073741824 / 20000 = 53687, so the answer
    // is 0. A zero factor gives 0 as well, and callers treat both as a failure.
    uint64_t theProduct = 1;
    for (const uint64_t theFactor : inFactors) {
        if (theFactor != 0 && theProduct > kMaxBandBytes / theFactor) return 0;
        theProduct *= theFactor;
    }
    return theProduct;
}

// Sizes derive from the file's tags, so running out of memory is an expected outcome and becomes a
// false result instead of an exception.
bool Resize(std::vector<uint8_t>& ioBuffer, uint64_t inSize) {
    try {
        ioBuffer.assign(size_t(inSize), 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

// The client procedures libtiff reads the decoder's bytes through; the client data is the decoder.
struct TIFFDecoder::Client {
    static TIFFDecoder& Of(thandle_t inHandle) { return *static_cast<TIFFDecoder*>(inHandle); }

    static tmsize_t Read(thandle_t inHandle, void* outBuffer, tmsize_t inCount) {
        TIFFDecoder& d = Of(inHandle);
        // Seek may leave the position beyond the end, so this test must come before the
        // subtraction below, which would otherwise wrap around.
        if (inCount <= 0 || d.mPosition >= d.mSize) return 0;
        const uint64_t theCount = std::min<uint64_t>(uint64_t(inCount), d.mSize - d.mPosition);
        std::memcpy(outBuffer, d.mData + d.mPosition, size_t(theCount));
        d.mPosition += theCount;
        return tmsize_t(theCount);
    }
    static tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
    static toff_t Seek(thandle_t inHandle, toff_t inOffset, int inWhence) {
        TIFFDecoder& d = Of(inHandle);
        switch (inWhence) {
        case SEEK_SET: d.mPosition = inOffset; break;
        // Offsets are unsigned; a backward move arrives as a wrapped value and the addition wraps
        // back to the right place.
        case SEEK_CUR: d.mPosition += inOffset; break;
        case SEEK_END: d.mPosition = d.mSize + inOffset; break;
        default: break;
        }
        return d.mPosition;
    }
    // The handle does not own the bytes, so closing it leaves them in place for the decoder.
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t inHandle) { return Of(inHandle).mSize; }
    static int Map(thandle_t inHandle, void** outBase, toff_t* outSize) {
        TIFFDecoder& d = Of(inHandle);
        // Answering 0 makes libtiff fall back to Read and Seek. When mapping succeeds, libtiff
        // takes the bytes straight from mData.
        if (!d.mData) return 0;
        *outBase = const_cast<uint8_t*>(d.mData);
        *outSize = d.mSize;
        return 1;
    }
    static void Unmap(thandle_t, void*, toff_t) {}

    // This handle's messages: formatted without the module name into the decoder's list.
    static int Error(TIFF*, void* inDecoder, const char*, const char* inFormat, va_list inArguments) {
        // A nonzero answer tells libtiff that the message is dealt with, so its global handler is
        // not called as well. Texts longer than 499 characters are cut by vsnprintf.
        if (!inDecoder) return 1;
        char theText[500];
        std::vsnprintf(theText, sizeof theText, inFormat, inArguments);
        static_cast<TIFFDecoder*>(inDecoder)->ReportError(theText);
        return 1;
    }
    static int Warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
};

TIFFDecoder::TIFFDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kNone), inInfoOnly) {}

TIFFDecoder::~TIFFDecoder() {
    // libtiff may call the client procedures while closing, so the handle goes while the decoder's
    // members still exist.
    if (mTiff) TIFFClose(mTiff);
}

DecodeStatus TIFFDecoder::OpenFile(const char* inPath) {
    auto theFile = std::make_unique<FileSource>();
    theFile->Open(inPath);
    // Pointer and size are taken before the move, which leaves theFile null.
    const uint8_t* theData = theFile->GetData();
    const uint64_t theSize = theFile->GetSize();
    mStream = std::move(theFile);
    return OpenBytes(theData, theSize);
}

DecodeStatus TIFFDecoder::OpenData(const char* inData, int32_t inLength, const char*) {
    const auto* theData = reinterpret_cast<const uint8_t*>(inData);
    // A null pointer or a length of zero or less becomes an empty source, which OpenBytes reports
    // as not valid.
    const uint64_t theSize = inData && inLength > 0 ? uint64_t(inLength) : 0;
    if (!mStream) mStream = std::make_unique<MemSource>(theData, theSize);
    // mData will point at the caller's own bytes, so that buffer must outlive the use of this
    // decoder.
    return OpenBytes(theData, theSize);
}

DecodeStatus TIFFDecoder::OpenBytes(const uint8_t* inData, uint64_t inSize) {
    // A decoder can be opened again; the earlier handle is closed first so that it is not leaked.
    if (mTiff) TIFFClose(mTiff), mTiff = nullptr;
    mData = inData;
    mSize = inData ? inSize : 0;
    mPosition = 0;
    // A classic TIFF header takes 8 bytes, so anything shorter is refused without asking libtiff.
    if (mSize >= 8) {
        TIFFOpenOptions* theOptions = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(theOptions, &Client::Error, this);
        TIFFOpenOptionsSetWarningHandlerExtR(theOptions, &Client::Warning, this);
        // Limits a single allocation inside libtiff, whose sizes come from tags in the file.
        TIFFOpenOptionsSetMaxSingleMemAlloc(theOptions, kMaxLibraryAlloc);
        mTiff = TIFFClientOpenExt("Tiff", "r", this, &Client::Read, &Client::Write, &Client::Seek, &Client::Close,
                                  &Client::Size, &Client::Map, &Client::Unmap, theOptions);
        TIFFOpenOptionsFree(theOptions);
    }
    if (!mTiff) {
        ReportError("Tiff: Not a valid file");
        return DecodeStatus::Failed;
    }
    return DecodeStatus::Ok;
}

// The parameter counts pictures from 1 and libtiff from 0. A parameter of 0 becomes -1, which
// SelectPage refuses.
int32_t TIFFDecoder::PageParameter() const { return mParams ? mParams->mImage - 1 : 0; }

bool TIFFDecoder::SelectPage() {
    mPageCount = int32_t(std::min<tdir_t>(TIFFNumberOfDirectories(mTiff), INT32_MAX));
    const int32_t thePage = PageParameter();
    // The sign is tested before the cast, since -1 would turn into a large unsigned directory
    // number.
    if (thePage < 0 || !TIFFSetDirectory(mTiff, tdir_t(thePage))) return false;
    mFormat = int32_t(FileFormat::kTIFF);
    return true;
}

DecodeStatus TIFFDecoder::Load(int32_t) {
    if (!mTiff) return DecodeStatus::Failed;
    if (mFlags & kLoaded) return (mFlags & kLoadResult) ? DecodeStatus::Ok : DecodeStatus::Failed;
    // Set before the work, so that a failed load is remembered too: later calls answer from
    // kLoadResult and neither read the tags again nor repeat their error messages.
    mFlags |= kLoaded;
    // SelectPage is virtual and must run first, because ReadTags reads whichever directory is
    // current.
    const bool theResult = SelectPage() && ReadTags();
    if (theResult) mFlags |= kLoadResult;
    mTiffFlags |= kTagsRead;
    return theResult ? DecodeStatus::Ok : DecodeStatus::Failed;
}

int TIFFDecoder::GetInfo(ImageInfo* outInfo, int32_t inPage) {
    // The handle stays on inPage afterwards, and the fields ReadTags fills describe that page; the
    // flags alone are put back.
    if (!mTiff || inPage < 0 || !TIFFSetDirectory(mTiff, tdir_t(inPage))) return 0;
    const int32_t theFlags = mFlags;
    mFlags |= kInfoOnly;  // the tags are read again, without the checks that refuse pixels
    ReadTags();
    mFlags = theFlags;
    return ImageDecoder::GetInfo(outInfo, inPage);
}

// Photoshop resources win over a bare IPTC record when a file has both. The spans point at
// libtiff's or the source's memory, with nothing copied.
void TIFFDecoder::ReadMetadata() {
    uint32_t theCount = 0;
    void* theData = nullptr;
    if (TIFFGetField(mTiff, TIFFTAG_PHOTOSHOP, &theCount, &theData) && theData) {
        mMetadata = {static_cast<const uint8_t*>(theData), theCount};
    } else if (TIFFGetField(mTiff, TIFFTAG_RICHTIFFIPTC, &theCount, &theData) && theData) {
        // Stored as 32-bit words; libtiff has already brought them to the host's order.
        mMetadata = {static_cast<const uint8_t*>(theData), uint32_t(std::min<uint64_t>(uint64_t(theCount) * 4, UINT32_MAX))};
    }
    toff_t theExif = 0;
    // The span covers the file from its start, not just the Exif directory, because offsets inside
    // TIFF structures count from the beginning of the file.
    if (TIFFGetField(mTiff, TIFFTAG_EXIFIFD, &theExif) && theExif)
        mExif = {mData, uint32_t(std::min<uint64_t>(mSize, UINT32_MAX))};
}

// Works in two parts. The first fills the fields that describe the picture, and an
// information-only decoder stops after it, so an unsupported colour space still yields its size.
// The second refuses what cannot be drawn and prepares channel routing, colour map, row size and
// unpacker. Since GetInfo may run it for another page, flags from an earlier run are cleared or
// set anew.
bool TIFFDecoder::ReadTags() {
    // libtiff writes through untyped variable arguments, so the width of each variable must match
    // its tag exactly. The photometric tag has no library default; when it is missing the 0 stays,
    // which equals PHOTOMETRIC_MINISWHITE.
    uint16_t theBits = 1, thePlanar = PLANARCONFIG_CONTIG, theFormat = SAMPLEFORMAT_UINT, thePhotometric = 0;
    uint16_t theSamples = 1, theUnit = RESUNIT_INCH, theCompression = COMPRESSION_NONE, theOrientation = 1;
    uint16_t theMin = 0, theMax = 0;
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_BITSPERSAMPLE, &theBits);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_PLANARCONFIG, &thePlanar);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_MINSAMPLEVALUE, &theMin);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_MAXSAMPLEVALUE, &theMax);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_SAMPLEFORMAT, &theFormat);
    TIFFGetField(mTiff, TIFFTAG_PHOTOMETRIC, &thePhotometric);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_SAMPLESPERPIXEL, &theSamples);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_RESOLUTIONUNIT, &theUnit);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_COMPRESSION, &theCompression);
    TIFFGetFieldDefaulted(mTiff, TIFFTAG_ORIENTATION, &theOrientation);
    mBitsPerSample = theBits;
    mSamplesPerPixel = theSamples;
    mSampleFormat = theFormat;
    mPhotometric = thePhotometric;

    switch (theOrientation) {
    case 3: case 7: mRotation = 180; break;
    case 5: mRotation = 270; break;
    case 6: case 8: mRotation = 90; break;
    default: mRotation = 0; break;
    }

    // The starting values come from mRect, so a missing size tag keeps the size known so far.
    // Later arithmetic uses int32_t, hence the upper limit.
    uint32_t theWidth = uint32_t(RectWidth(mRect)), theHeight = uint32_t(RectHeight(mRect));
    TIFFGetField(mTiff, TIFFTAG_IMAGEWIDTH, &theWidth);
    TIFFGetField(mTiff, TIFFTAG_IMAGELENGTH, &theHeight);
    if (theWidth == 0 || theHeight == 0 || theWidth > INT32_MAX || theHeight > INT32_MAX) return false;
    uint32_t theTileWidth = 0, theTileLength = 0, theRowsPerStrip = theHeight;
    const bool theTiled = TIFFGetField(mTiff, TIFFTAG_TILEWIDTH, &theTileWidth) &&
                          TIFFGetField(mTiff, TIFFTAG_TILELENGTH, &theTileLength) && TIFFIsTiled(mTiff);
    if (!theTiled) {
        TIFFGetFieldDefaulted(mTiff, TIFFTAG_ROWSPERSTRIP, &theRowsPerStrip);
        // The library's default for a missing tag is 4294967295, meaning one strip for the
        // picture; for 100 rows that becomes 100. A stored 0 becomes 1, which keeps the later
        // division by mBandRows valid.
        theRowsPerStrip = std::clamp<uint32_t>(theRowsPerStrip, 1, theHeight);
    } else if (const int64_t theSide = ReadSetting(Setting::MaxSize);
               uint64_t(theTileWidth) * theTileLength > std::max(uint64_t(theWidth) * theHeight, uint64_t(theSide * theSide))) {
        // A tile is decoded whole: one larger than both the picture and the pixel limit would cost its
        // area for a picture of a few pixels.
        ReportError("Tiff: tiles larger than the picture");
        return false;
    }

    float theXRes = 0, theYRes = 0;
    if (TIFFGetField(mTiff, TIFFTAG_XRESOLUTION, &theXRes) && TIFFGetField(mTiff, TIFFTAG_YRESOLUTION, &theYRes)) {
        mResX = theXRes, mResY = theYRes;
        // Resolutions are kept per inch: 100 dots per centimetre become 254.
        if (theUnit == RESUNIT_CENTIMETER) mResX *= 2.54, mResY *= 2.54;
    }

    ReadMetadata();
    uint32_t theProfileSize = 0;
    void* theProfile = nullptr;
    if (TIFFGetField(mTiff, TIFFTAG_ICCPROFILE, &theProfileSize, &theProfile) && theProfile)
        mColorProfile = {static_cast<const uint8_t*>(theProfile), theProfileSize};
    // A profile of a single byte counts as none, here and in BuildChain.
    const bool theHasProfile = mColorProfile.size > 1;

    mTiffFlags &= ~(kJPEG | kUncompressed);
    if (theCompression == COMPRESSION_JPEG) {
        uint32_t theSize = 0;
        void* theTables = nullptr;
        mJpegTables = nullptr, mJpegTablesSize = 0;
        // These tables are shared by the strips, whose own streams may omit them; ReadJPEGStrip
        // joins the two.
        if (TIFFGetField(mTiff, TIFFTAG_JPEGTABLES, &theSize, &theTables) && theTables)
            mJpegTables = static_cast<const uint8_t*>(theTables), mJpegTablesSize = theSize;
        mTiffFlags |= kJPEG;
    } else if (theCompression == COMPRESSION_NONE) {
        mTiffFlags |= kUncompressed;
    }

    ClrSpace theModel = CS_None;
    int32_t theChannels = 1;
    // Recorded now and reported only in the part for drawing, so that asking for information does
    // not raise an error.
    mPhotometricError = nullptr;
    mD65Lab = false;
    mInvert = 0;
    bool theInverted = false;
    switch (thePhotometric) {
    case PHOTOMETRIC_MINISWHITE: theModel = CS_DeviceGray, theInverted = true; break;
    case PHOTOMETRIC_MINISBLACK: theModel = CS_DeviceGray; break;
    case PHOTOMETRIC_RGB: theModel = CS_DeviceRGB, theChannels = 3; break;
    // The model is RGB but there is one channel, because the plane holds indexes until the colour
    // table filter expands them.
    case PHOTOMETRIC_PALETTE: theModel = CS_DeviceRGB; break;
    case PHOTOMETRIC_SEPARATED:
        // With fewer than four samples the model stays CS_None with one channel, and the rows are
        // drawn as gray unless a profile says otherwise.
        if (theSamples >= 4) theModel = CS_DeviceCMYK, theChannels = 4;
        break;
    case PHOTOMETRIC_YCBCR:
        theChannels = 3;
        // JPEG data counts as RGB because the conversion happens during decoding, either in
        // ReadJPEGStrip or in libtiff through the colour mode set further down.
        if (theCompression == COMPRESSION_JPEG)
            theModel = CS_DeviceRGB;
        else if (!theHasProfile)
            mPhotometricError = "Tiff: YCBCR Colorspace not supported";
        break;
    case PHOTOMETRIC_CIELAB: {
        theModel = CS_Lab, theChannels = 3;
        // Values relative to a declared D65 white are converted with that white; the colour management
        // system's Lab is relative to D50 and would shift their colours.
        float* theWhite = nullptr;
        mD65Lab = TIFFGetField(mTiff, TIFFTAG_WHITEPOINT, &theWhite) && theWhite &&
                  std::abs(theWhite[0] - 0.3127f) < 0.002f && std::abs(theWhite[1] - 0.3290f) < 0.002f;
        break;
    }
    case PHOTOMETRIC_ICCLAB:
        theModel = CS_Lab, theChannels = 3;
        if (!theHasProfile) mPhotometricError = "Tiff: ICCLAB Colorspace not supported";
        break;
    case PHOTOMETRIC_ITULAB:
        theModel = CS_Lab, theChannels = 3;
        if (!theHasProfile) mPhotometricError = "Tiff: ITULAB Colorspace not supported";
        break;
    case PHOTOMETRIC_LOGL:
        if (!theHasProfile) mPhotometricError = "Tiff: LOGL Colorspace not supported";
        break;
    case PHOTOMETRIC_LOGLUV:
        if (!theHasProfile) mPhotometricError = "Tiff: LOGLUV Colorspace not supported";
        break;
    default: break;
    }

    mCropRect = {0, 0, int32_t(theWidth), int32_t(theHeight)};
    // Planes store samples of up to 8 bits in one byte and deeper ones in two, so 1-bit and 12-bit
    // samples are widened and 32-bit ones reduced.
    mBytesPerSample = theBits <= 8 ? 1 : 2;
    mBitsPerChannel = int16_t(theBits <= 8 ? 8 : 16);
    // The full rectangle corrects unequal resolutions; the rows keep the stored width.
    double theShownWidth = mResX > 0 ? double(theWidth) * mResY / mResX : double(theWidth);
    // Written as a negation so that a NaN from odd resolution values also ends up as 1.
    if (!(theShownWidth >= 1)) theShownWidth = 1;
    mRect = {0, 0, int32_t(std::min<double>(theShownWidth, INT32_MAX)), int32_t(theHeight)};
    mKnown |= kSizeKnown;

    // Sample scaling: MinSampleValue and MaxSampleValue up to 16 bits, the whole range above. A range
    // that is empty or reversed cannot scale anything; the full range of the depth is taken instead.
    const uint32_t theFull = theBits >= 32 ? UINT32_MAX : (uint32_t(1) << std::clamp<int>(theBits, 1, 31)) - 1;
    mMinValue = theBits <= 16 ? theMin : 0;
    mMaxValue = theBits <= 16 ? theMax : theFull;
    if (mMaxValue <= mMinValue) mMinValue = 0, mMaxValue = theFull;
    mRange = mMaxValue - mMinValue;
    const bool thePalette = thePhotometric == PHOTOMETRIC_PALETTE;
    // Palette indexes must come through unstretched, so scale and range are equal. Other samples
    // are stretched to the plane's depth: a 4-bit 7 becomes 7 * 255 / 15 = 119.
    mScale = thePalette ? mRange : (theBits <= 8 ? 255 : 65535);
    // The scale of a non-palette sample is all one bits, so an exclusive or with it mirrors the
    // value: 119 becomes 136, which is 255 - 119.
    mInvert = theInverted ? mScale : 0;
    // Marks samples that scaling would leave unchanged. UnpackSample looks at the flag for
    // whole-byte samples, where it can copy instead of calculating.
    if (mBytesPerSample == 1 && mMinValue == 0 && !theInverted && mRange == mScale)
        mTiffFlags |= kDirectCopy;
    else
        mTiffFlags &= ~kDirectCopy;
    mColorModel = theModel;
    mChannels = int16_t(theChannels);
    mBandWidth = theTiled ? int32_t(std::min<uint32_t>(theTileWidth, INT32_MAX)) : int32_t(theWidth);
    mBandRows = theTiled ? int32_t(std::min<uint32_t>(theTileLength, INT32_MAX)) : int32_t(theRowsPerStrip);
    // Planes are as wide as the picture even when tiles are narrower, so that the tiles of a band
    // can be unpacked side by side and rows read straight across.
    mPlaneWidth = int32_t(theWidth);
    if (theTiled)
        mTiffFlags |= kTiled;
    else
        mTiffFlags &= ~kTiled;

    if (mFlags & kInfoOnly) return true;

    if (mPhotometricError) {
        ReportError(mPhotometricError);
        return false;
    }
    if (theFormat != SAMPLEFORMAT_UINT) {
        char theText[64];
        std::snprintf(theText, sizeof theText, "Tiff: Unsupported sample format (%d)", int(theFormat));
        ReportError(theText);
        return false;
    }
    // At least as many samples as channels are needed to fill the colour planes, and the upper
    // bound keeps sample numbers usable as indexes into the channel map.
    if (theBits < 1 || theBits > 32 || theSamples < theChannels || theSamples > kMaxSamples || mBandWidth <= 0 ||
        mBandRows <= 0)
        return false;

    // Channel map: the colour samples to their planes, extra samples to alpha or dropped.
    mChannelMap.fill(-1);
    for (int32_t s = 0; s < theChannels; ++s) mChannelMap[size_t(s)] = int8_t(s);
    if (thePlanar == PLANARCONFIG_SEPARATE)
        mTiffFlags &= ~kContiguous;
    else
        mTiffFlags |= kContiguous;
    uint16_t theExtraCount = 0;
    uint16_t* theExtras = nullptr;
    const int32_t theAlphaPlane = theChannels;
    if (TIFFGetField(mTiff, TIFFTAG_EXTRASAMPLES, &theExtraCount, &theExtras) && theExtraCount > 0) {
        const int32_t theChosen = mParams ? mParams->mTiffAlphaChannel : 0;
        // Without a chosen channel the declared alpha samples are used. Unspecified extras that
        // come before the first declared alpha are noted in the flags but stay unrouted.
        if (theChosen < 1) {
            bool theRouting = false;
            for (int32_t i = 0; i < theExtraCount && theChannels + i < theSamples; ++i) {
                switch (theExtras[i]) {
                case EXTRASAMPLE_UNSPECIFIED: mTiffFlags |= kUnspecifiedExtra; break;
                case EXTRASAMPLE_ASSOCALPHA: mTiffFlags |= kAssociatedAlpha, theRouting = true; break;
                case EXTRASAMPLE_UNASSALPHA: mTiffFlags |= kUnassociatedAlpha, theRouting = true; break;
                default: break;
                }
                if (theRouting) mChannelMap[size_t(theChannels + i)] = int8_t(theAlphaPlane);
            }
        } else if (theChosen <= theExtraCount && theChannels + theChosen - 1 < theSamples) {
            // The choice counts extra samples from 1: for RGB with choice 2, sample 3 + 2 - 1 = 4
            // goes to plane 3, the alpha plane. It is treated as associated alpha, so FinishBand
            // divides it out of the colours.
            mChannelMap[size_t(theChannels + theChosen - 1)] = int8_t(theAlphaPlane);
            mTiffFlags |= kAssociatedAlpha;
        }
    } else if (theSamples == theChannels + 1) {
        // One surplus sample without a declaration is taken as alpha, but not marked as
        // associated, so the colours are left as stored.
        mChannelMap[size_t(theChannels)] = int8_t(theAlphaPlane);
        mTiffFlags |= kUnspecifiedExtra;
    }

    if (thePalette && !ReadColorMap()) return false;
    // Must come before the scanline size is asked for, since libtiff reports a different size once
    // it upsamples the colour. JPEG strips with interleaved samples are left out because
    // ReadJPEGStrip decodes their raw bytes.
    if (theCompression == COMPRESSION_JPEG && thePhotometric == PHOTOMETRIC_YCBCR && !(mTiffFlags & kContiguous && !theTiled))
        TIFFSetField(mTiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // tiles and planes: the library converts

    if (theTiled) {
        const uint64_t theBits64 = uint64_t(mBandWidth) * uint64_t(theBits) *
                                   ((mTiffFlags & kContiguous) ? uint64_t(theSamples) : 1);
        // Tile rows are padded to whole bytes: 100 pixels of three 1-bit samples take 300 bits,
        // hence 38 bytes.
        mRowBytes = (theBits64 + 7) / 8;
    } else {
        mRowBytes = uint64_t(std::max<tmsize_t>(TIFFScanlineSize64(mTiff), 0));
    }
    // Depends on the JPEG, contiguous and tiled flags, so it comes after they are settled.
    ChooseUnpacker();
    return true;
}

bool TIFFDecoder::ReadColorMap() {
    uint16_t *theRed = nullptr, *theGreen = nullptr, *theBlue = nullptr;
    if (!TIFFGetField(mTiff, TIFFTAG_COLORMAP, &theRed, &theGreen, &theBlue) || !theRed || !theGreen || !theBlue) {
        ReportError("Tiff: No colormap (not a valid tiff palette image)");
        return false;
    }
    const uint32_t theEntries = uint32_t(1) << std::min(mBitsPerSample, 16);
    if (mBitsPerSample > 8) {
        // Deeper palettes borrow libtiff's arrays, which last as long as this directory stays
        // loaded; the 8-bit tables below are copies.
        mColorMap16[0] = theRed, mColorMap16[1] = theGreen, mColorMap16[2] = theBlue;
        return true;
    }
    bool theWide = false;
    // Some files store palette values in 0 to 255 instead of the 16-bit range the format asks for.
    // One entry above 256 is enough to treat the whole map as 16-bit.
    for (uint32_t i = 0; i < theEntries; ++i) theWide = theWide || theRed[i] > 256 || theGreen[i] > 256 || theBlue[i] > 256;
    const uint16_t* theMaps[3] = {theRed, theGreen, theBlue};
    for (int c = 0; c < 3; ++c) {
        // Tables have 256 entries whatever the depth, so an 8-bit index stays inside them; unused
        // entries are black.
        mColorMap8[size_t(c)].assign(256, 0);
        // The 16-bit conversion rounds: 32768 gives (32768 * 255 + 32767) / 65535 = 128, and 65535
        // gives 255.
        for (uint32_t i = 0; i < theEntries; ++i)
            mColorMap8[size_t(c)][i] = theWide ? uint8_t((uint32_t(theMaps[c][i]) * 255 + 32767) / 65535) : uint8_t(theMaps[c][i]);
    }
    return true;
}

void TIFFDecoder::ChooseUnpacker() {
    const int32_t b = mBitsPerSample;
    if ((mTiffFlags & kJPEG) && (mTiffFlags & kContiguous) && !(mTiffFlags & kTiled))
        mUnpack = Unpack::kNone;  // the JPEG kit scatters its rows itself
    else if (b == 8)
        mUnpack = Unpack::kBytes;
    else if (b == 16)
        mUnpack = Unpack::kWords;
    else if (b == 32)
        mUnpack = Unpack::kLongs;
    else
        mUnpack = Unpack::kBits;
}

// Planes lie one after another in mPlanes, each mPlaneWidth by mBandRows samples: the colour
// channels from 0, then alpha at index mChannels.
uint8_t* TIFFDecoder::Plane(int32_t inPlane) const {
    return const_cast<uint8_t*>(mPlanes.data()) +
           uint64_t(inPlane) * uint64_t(mBytesPerSample) * uint64_t(mPlaneWidth) * uint64_t(mBandRows);
}

bool TIFFDecoder::MakeBuffers() {
    // Both drawing paths call this, the pull path for each row, so planes that already exist end
    // the work here.
    if (!mPlanes.empty()) return true;
    // The extra plane is alpha, present even when the file has none. An 8-bit RGB picture 1000
    // wide with 16-row strips needs 4 * 1000 * 16 = 64000 bytes here and 48000 for the strip.
    const uint64_t thePlanes = CheckedBytes({uint64_t(mChannels + 1), uint64_t(mBytesPerSample), uint64_t(mPlaneWidth),
                                             uint64_t(mBandRows)});
    const uint64_t theBitsPerSample = uint64_t(std::max<int32_t>(mBitsPerSample, mBitsPerChannel));
    const uint64_t theStripBits = CheckedBytes({uint64_t(mSamplesPerPixel), theBitsPerSample, uint64_t(mBandWidth),
                                                uint64_t(mBandRows)});
    // libtiff's own row size can exceed the computed one, so the larger of the two is allocated.
    const uint64_t theStripBytes = std::max<uint64_t>((theStripBits + 7) / 8, mRowBytes * uint64_t(mBandRows));
    if (thePlanes == 0 || theStripBits == 0 || thePlanes + theStripBytes > kMaxBandBytes || !Resize(mPlanes, thePlanes)) {
        ReportError("Tiff: Cannot allocate stripe");
        return false;
    }
    if ((mTiffFlags & kJPEG) && mUnpack == Unpack::kNone) {
        uint64_t theLargest = 0;
        const uint32_t theStrips = TIFFNumberOfStrips(mTiff);
        for (uint32_t s = 0; s < theStrips; ++s) theLargest = std::max(theLargest, TIFFGetStrileByteCount(mTiff, s));
        // The byte counts come from the file, and a strip cannot hold more than the file does, so
        // an exaggerated count does not lead to a huge buffer.
        theLargest = std::min(theLargest, mSize);
        if (theLargest == 0 || !Resize(mJpegBuf, theLargest)) {
            ReportError("Tiff: Cannot allocate jpeg decoding strip");
            return false;
        }
    }
    if (!Resize(mStripBuf, theStripBytes)) {
        ReportError("Tiff: Cannot allocate decoding strip");
        return false;
    }
    return true;
}

// Copies one sample of each pixel from a decoded strip or tile into its plane, scaled to the
// plane's depth. The buffer may hold interleaved pixels (inSamples above 1) or a single sample;
// inColumn is where a tile starts in the picture. The caller repeats it for each sample.
void TIFFDecoder::UnpackSample(const uint8_t* inBuffer, uint64_t inSize, int32_t inSample, int32_t inSamples,
                               int32_t inColumn, int32_t inColumns, int32_t inRows, uint64_t inRowBytes) {
    const int32_t thePlane = mChannelMap[size_t(inSample)];
    if (thePlane < 0) return;
    // A buffer with one sample per pixel starts at that sample, whatever its number in the
    // picture.
    const int32_t thePosition = inSamples == 1 ? 0 : inSample;  // within a pixel of the buffer
    // Tiles at the right edge extend beyond the picture: with a width of 100, a 64-wide tile at
    // column 64 contributes 36 columns.
    const int32_t theColumns = std::min(inColumns, mPlaneWidth - inColumn);
    if (theColumns <= 0) return;
    const uint64_t theArea = uint64_t(mPlaneWidth) * uint64_t(mBandRows);
    const uint32_t theMin = mMinValue, theScale = mScale, theInvert = mInvert;
    const uint64_t theRange = mRange;
    const bool theDirect = (mTiffFlags & kDirectCopy) != 0;
    // Values below the minimum become 0 and those above the maximum full scale. The product is
    // formed in 64 bits before the division to keep precision, and the range cannot be 0 because
    // ReadTags replaces an empty one.
    auto theScaled = [&](uint32_t v) -> uint32_t {
        const uint64_t theOffset = v > theMin ? uint64_t(v - theMin) : 0;
        return uint32_t(std::min<uint64_t>(theOffset * theScale / theRange, theScale)) ^ theInvert;
    };
    const int32_t b = mBitsPerSample;
    // Samples of b bits, most significant first, this sample's field of every pixel in the row.
    auto UnpackBits = [&](const uint8_t* inRow, auto* outDest) {
        using Sample = std::remove_pointer_t<decltype(outDest)>;
        // The bits of the other samples between two pixels: 8 for 4-bit RGB, and 0 for a buffer
        // with a single sample.
        const uint64_t theGap = uint64_t(inSamples - 1) * uint64_t(b);
        BitCursor theBits(inRow, inRowBytes);
        try {
            theBits.SkipBitsMSB(uint64_t(thePosition) * uint64_t(b));
            for (int32_t x = 0; x < theColumns; ++x) {
                // The gap is skipped before each pixel but the first, so the cursor does not move
                // past the row after its last pixel.
                if (x > 0) theBits.SkipBitsMSB(theGap);
                outDest[x] = Sample(theScaled(theBits.GetUnsignedMSB(b)));
            }
        } catch (const BitRangeError&) {
            // a row shorter than its samples keeps what it has
        }
    };
    for (int32_t r = 0; r < inRows; ++r) {
        const uint64_t theRowStart = uint64_t(r) * inRowBytes;
        if (theRowStart + inRowBytes > inSize) break;  // a short band keeps what it has
        const uint8_t* theRow = inBuffer + theRowStart;
        // Counted in samples, not bytes. The 16-bit branch therefore casts the plane pointer first
        // and adds this afterwards.
        const uint64_t theOut = uint64_t(thePlane) * theArea + uint64_t(r) * uint64_t(mPlaneWidth) + uint64_t(inColumn);
        if (mBytesPerSample == 1) {
            uint8_t* theDest = mPlanes.data() + theOut;
            if (mUnpack == Unpack::kBytes) {
                const uint8_t* p = theRow + thePosition;
                if (theDirect)
                    for (int32_t x = 0; x < theColumns; ++x, p += inSamples) theDest[x] = *p;
                else
                    for (int32_t x = 0; x < theColumns; ++x, p += inSamples) theDest[x] = uint8_t(theScaled(*p));
            } else {
                UnpackBits(theRow, theDest);
            }
        } else {
            auto* theDest = reinterpret_cast<uint16_t*>(mPlanes.data()) + theOut;
            if (mUnpack == Unpack::kWords) {
                for (int32_t x = 0; x < theColumns; ++x) {
                    uint16_t v;
                    // Copied bytewise because the row need not be aligned for 16-bit access.
                    // libtiff has already put the samples into the host's byte order.
                    std::memcpy(&v, theRow + 2 * (uint64_t(x) * uint64_t(inSamples) + uint64_t(thePosition)), 2);
                    theDest[x] = uint16_t(theScaled(v));
                }
            } else if (mUnpack == Unpack::kLongs) {
                for (int32_t x = 0; x < theColumns; ++x) {
                    uint32_t v;
                    std::memcpy(&v, theRow + 4 * (uint64_t(x) * uint64_t(inSamples) + uint64_t(thePosition)), 4);
                    // The scale is 65535 here, so a 32-bit sample is reduced to 16 bits over its
                    // whole range.
                    theDest[x] = uint16_t(theScaled(v));
                }
            } else {
                UnpackBits(theRow, theDest);
            }
        }
    }
}

// Decodes a strip of interleaved JPEG data without libtiff's codec. It takes the raw bytes, joins
// them with the shared tables, decodes the result to interleaved pixels and spreads these over the
// planes. False means the bytes could not be read; a strip that cannot be decoded answers true and
// keeps the blank colours ReadBand prepared.
bool TIFFDecoder::ReadJPEGStrip(uint32_t inStrip, int32_t inRows) {
    namespace ijl = platform::ijl;
    const tmsize_t theRead = TIFFReadRawStrip(mTiff, inStrip, mJpegBuf.data(), tmsize_t(mJpegBuf.size()));
    if (theRead <= 0) return false;
    MemSource theStrip(mJpegBuf.data(), uint64_t(theRead));
    MemSource theTables(mJpegTables, mJpegTables ? mJpegTablesSize : 0);
    // The strip buffer is free to serve the joiner, since this path does not decode through
    // libtiff.
    JpegStripJoiner theJoiner(mStripBuf.data(), mStripBuf.size());
    ByteSource* theStream = nullptr;
    std::unique_ptr<ByteSource> theJoined;
    if (!theJoiner.Join(mError, theStrip, theTables, theStream, theJoined) || !theStream) return true;

    ijl::Properties theProps;
    ijl::Init(theProps);
    theProps.jpegBytes = const_cast<uint8_t*>(theStream->GetData());
    theProps.jpegSize = size_t(theStream->GetSize());
    theProps.maxPixels = int64_t(kMaxBandBytes);
    // The first read obtains the dimensions and channels, from which the pixel buffer is sized;
    // the second, further down, decodes into it.
    ijl::Status theStatus = ijl::Read(theProps, ijl::IOMode::kBufferReadParams);
    const int32_t c = mChannels;
    std::vector<uint8_t> thePixels;
    // The spreading loop steps by mChannels, so a stream with another channel count would be
    // misread.
    if (theStatus == ijl::kOK && (theProps.jpegChannels != c || theProps.jpegWidth <= 0 || theProps.jpegHeight <= 0))
        theStatus = ijl::kBadHeader;
    if (theStatus == ijl::kOK) {
        theProps.jpegColor = c == 1 ? ijl::ColorCode::kGray
                             : mPhotometric == PHOTOMETRIC_YCBCR ? ijl::ColorCode::kYCbCr : ijl::ColorCode::kOther;
        // YCbCr with three channels is converted to RGB. Other colour data, such as CMYK, passes
        // through unchanged because source and target both say kOther.
        theProps.pixelColor = c == 1 ? ijl::ColorCode::kGray : c == 3 && mPhotometric == PHOTOMETRIC_YCBCR ? ijl::ColorCode::kRGB : ijl::ColorCode::kOther;
        theProps.pixelWidth = theProps.jpegWidth;
        theProps.pixelHeight = theProps.jpegHeight;
        theProps.pixelChannels = c;
        const uint64_t theBytes = CheckedBytes({uint64_t(theProps.jpegWidth), uint64_t(theProps.jpegHeight), uint64_t(c)});
        if (theBytes == 0 || !Resize(thePixels, theBytes)) theStatus = ijl::kNoMemory;
    }
    if (theStatus == ijl::kOK) {
        theProps.pixels = thePixels.data();
        if (mParams) theProps.deadline = mParams->CallDeadline().When();  // a strip's scans end there
        theStatus = ijl::Read(theProps, ijl::IOMode::kBufferReadWhole);
    }
    if (theStatus != ijl::kOK) {
        const std::string theText = std::string("TIFF: ") + (theProps.message[0] ? theProps.message : ijl::ErrorText(theStatus));
        if (mError) mError->AddError(theText.c_str());
        // Once Init has run, both ways out must release the decoder state.
        ijl::Free(theProps);
        return true;  // the band counts as read
    }
    // The stream's own size may differ from what the tags promise; only the part that lies in both
    // is copied.
    const int32_t theRows = std::min(inRows, theProps.jpegHeight);
    const int32_t theColumns = std::min(mPlaneWidth, theProps.jpegWidth);
    const uint64_t theArea = uint64_t(mPlaneWidth) * uint64_t(mBandRows);
    for (int32_t r = 0; r < theRows; ++r) {
        const uint8_t* theSource = thePixels.data() + uint64_t(r) * uint64_t(theProps.jpegWidth) * uint64_t(c);
        for (int32_t k = 0; k < c; ++k) {
            uint8_t* theDest = mPlanes.data() + uint64_t(k) * theArea + uint64_t(r) * uint64_t(mPlaneWidth);
            // Interleaved to planar: with three channels, the second channel of pixel 2 is byte 2
            // * 3 + 1 = 7 of the row.
            for (int32_t x = 0; x < theColumns; ++x) theDest[x] = theSource[uint64_t(x) * uint64_t(c) + uint64_t(k)];
        }
    }
    ijl::Free(theProps);
    return true;
}

bool TIFFDecoder::ReadBand(int64_t inBand) {
    const uint32_t theFirstRow = uint32_t(inBand * mBandRows);
    // The last band may be shorter: 100 rows in strips of 16 leave 4 rows for band 6, which starts
    // at row 96.
    const int32_t theRows = int32_t(std::min<int64_t>(mBandRows, int64_t(RectHeight(mCropRect)) - theFirstRow));
    // Alpha starts opaque (full scale) and colour planes empty, so a short band stays well defined.
    std::fill(mPlanes.begin(), mPlanes.end(), 0);
    const uint64_t theArea = uint64_t(mPlaneWidth) * uint64_t(mBandRows);
    if (mBytesPerSample == 1)
        std::fill_n(Plane(mChannels), theArea, 0xFF);
    else
        std::fill_n(reinterpret_cast<uint16_t*>(Plane(mChannels)), theArea, 0xFFFF);

    const int32_t theSamples = (mTiffFlags & kContiguous) ? mSamplesPerPixel : 1;
    if (!(mTiffFlags & kTiled)) {
        if ((mTiffFlags & kContiguous)) {
            const uint32_t theStrip = TIFFComputeStrip(mTiff, theFirstRow, 0);
            if (mUnpack == Unpack::kNone) {
                if (!ReadJPEGStrip(theStrip, theRows)) return false;
            } else {
                // The answer is the number of bytes decoded. It is passed on as the size, so
                // UnpackSample stops at the last complete row.
                const tmsize_t theRead = TIFFReadEncodedStrip(mTiff, theStrip, mStripBuf.data(), tmsize_t(mStripBuf.size()));
                if (theRead < 0) return false;
                for (int32_t s = 0; s < mSamplesPerPixel; ++s)
                    UnpackSample(mStripBuf.data(), uint64_t(theRead), s, theSamples, 0, mBandWidth, theRows, mRowBytes);
            }
        } else {
            for (int32_t s = 0; s < mSamplesPerPixel; ++s) {
                // With separate planes a dropped sample has a strip of its own, which need not be
                // read or decoded.
                if (mChannelMap[size_t(s)] < 0) continue;
                const uint32_t theStrip = TIFFComputeStrip(mTiff, theFirstRow, uint16_t(s));
                const tmsize_t theRead = TIFFReadEncodedStrip(mTiff, theStrip, mStripBuf.data(), tmsize_t(mStripBuf.size()));
                if (theRead < 0) return false;
                UnpackSample(mStripBuf.data(), uint64_t(theRead), s, 1, 0, mBandWidth, theRows, mRowBytes);
            }
        }
    } else {
        // A band of tiles is as wide as the picture.
        const int32_t theWidth = RectWidth(mCropRect);
        for (int32_t x = 0; x < theWidth; x += mBandWidth) {
            for (int32_t s = 0; s < mSamplesPerPixel; ++s) {
                // An interleaved tile holds the samples together, so it is read once and unpacked
                // for each of them below.
                if ((mTiffFlags & kContiguous) && s > 0) break;
                if (!(mTiffFlags & kContiguous) && mChannelMap[size_t(s)] < 0) continue;
                const uint32_t theTile = TIFFComputeTile(mTiff, uint32_t(x), theFirstRow, 0, uint16_t(s));
                const tmsize_t theRead = TIFFReadEncodedTile(mTiff, theTile, mStripBuf.data(), tmsize_t(mStripBuf.size()));
                if (theRead < 0) return false;
                if (mTiffFlags & kContiguous) {
                    for (int32_t k = 0; k < mSamplesPerPixel; ++k)
                        UnpackSample(mStripBuf.data(), uint64_t(theRead), k, theSamples, x, mBandWidth, theRows, mRowBytes);
                } else {
                    UnpackSample(mStripBuf.data(), uint64_t(theRead), s, 1, x, mBandWidth, theRows, mRowBytes);
                }
            }
        }
    }
    // Set after the reads succeeded, so a failed band is not taken for the current one. FinishBand
    // changes the planes in place and therefore must run once per read.
    mBand = inBand;
    FinishBand();
    return true;
}

void TIFFDecoder::FinishBand() {
    // Alpha to the rows' scale; associated alpha is divided back out of the colour first.
    const uint64_t theArea = uint64_t(mPlaneWidth) * uint64_t(mBandRows);
    if (mD65Lab) {
        // Signed a* and b* to the offset form the arithmetic conversion takes.
        for (int32_t c = 1; c <= 2; ++c) {
            // Flipping the top bit adds half the range: a stored 0 becomes 128, and -1 (0xFF)
            // becomes 127.
            if (mBytesPerSample == 1)
                for (uint8_t *p = Plane(c), *e = p + theArea; p < e; ++p) *p ^= 0x80;
            else
                for (auto *p = reinterpret_cast<uint16_t*>(Plane(c)), *e = p + theArea; p < e; ++p) *p ^= 0x8000;
        }
    }
    const bool theAssociated = (mTiffFlags & kAssociatedAlpha) != 0;
    if (mBytesPerSample == 1) {
        uint8_t* theAlpha = Plane(mChannels);
        if (theAssociated) {
            for (int32_t c = 0; c < mChannels; ++c) {
                uint8_t* theColor = Plane(c);
                for (uint64_t i = 0; i < theArea; ++i) {
                    const uint32_t a = theAlpha[i];
                    // With alpha 128 a colour of 64 becomes (64 * 255 + 64) / 128 = 128. Zero
                    // alpha has nothing to divide by and full alpha changes nothing, so both are
                    // skipped; the minimum catches colours larger than their alpha.
                    if (a != 0 && a != 255) theColor[i] = uint8_t(std::min<uint32_t>((theColor[i] * 255u + a / 2) / a, 255));
                }
            }
        }
        // Rows use 0 to 128 for alpha: 255 becomes 128 and 0 stays 0. This follows the division
        // above, which needs the 0 to 255 scale.
        for (uint64_t i = 0; i < theArea; ++i) theAlpha[i] = uint8_t((theAlpha[i] + 1) >> 1);
    } else {
        auto* theAlpha = reinterpret_cast<uint16_t*>(Plane(mChannels));
        if (theAssociated) {
            for (int32_t c = 0; c < mChannels; ++c) {
                auto* theColor = reinterpret_cast<uint16_t*>(Plane(c));
                for (uint64_t i = 0; i < theArea; ++i) {
                    const uint32_t a = theAlpha[i];
                    if (a != 0 && a != 65535)
                        theColor[i] = uint16_t(std::min<uint64_t>((uint64_t(theColor[i]) * 65535u + a / 2) / a, 65535));
                }
            }
        }
        // The 16-bit scale ends at 32768, which is what 65535 becomes.
        for (uint64_t i = 0; i < theArea; ++i) theAlpha[i] = uint16_t((uint32_t(theAlpha[i]) + 1) >> 1);
    }
}

// The pull path: fills the requested span of one row with the picture's own colours, without the
// filters BuildChain sets up. Rows may be asked for in any order, but moving between bands decodes
// a band each time.
RowFlow TIFFDecoder::FillRowClr8(ScanAlClr8& ioRow) {
    if (!mTiff || (mFlags & kInfoOnly) || !(mFlags & kLoadResult) || !MakeBuffers()) return RowFlow::Stop;
    const int32_t y = ioRow.mY;
    if (y < 0 || y >= RectHeight(mCropRect)) return RowFlow::Stop;
    const int64_t theBand = y / mBandRows;
    if (theBand != mBand && !ReadBand(theBand)) return RowFlow::Stop;
    // The span is clipped to the picture, and the part of the row outside it is left untouched. A
    // span wholly outside is not an error.
    const int32_t theFirst = std::max(ioRow.mFirst, 0), theLast = std::min(ioRow.mLast, mPlaneWidth - 1);
    if (theFirst > theLast) return RowFlow::Continue;
    const uint64_t theOffset = uint64_t(y % mBandRows) * uint64_t(mPlaneWidth);
    // Row plane c takes picture plane c (the last colour plane when the row has more); 16-bit planes
    // are brought to 8 bits as the depth stage does.
    auto theCopy = [&](uint8_t* outPlane, int32_t inPlane) {
        if (mBytesPerSample == 1) {
            std::memcpy(outPlane + theFirst, Plane(inPlane) + theOffset + uint64_t(theFirst), size_t(theLast - theFirst + 1));
            return;
        }
        const auto* theSource = reinterpret_cast<const uint16_t*>(Plane(inPlane)) + theOffset;
        // 65535 becomes 255, 32768 becomes 128 and 0 stays 0.
        for (int32_t x = theFirst; x <= theLast; ++x) outPlane[x] = uint8_t((uint32_t(theSource[x]) * 255 + 65025) >> 16);
    };
    // A gray picture asked for as RGB has plane 0 copied three times, as the index stops at the
    // last colour plane.
    for (int32_t c = 0; c < ioRow.mDef.ncomp(); ++c) theCopy(ioRow.mPlane[c], std::min<int32_t>(c, mChannels - 1));
    if (mBytesPerSample == 1) {
        theCopy(ioRow.mData, mChannels);
    } else {
        const auto* theAlpha = reinterpret_cast<const uint16_t*>(Plane(mChannels)) + theOffset;
        for (int32_t x = theFirst; x <= theLast; ++x) ioRow.mData[x] = Depth16To8Filter::Alpha8(theAlpha[x]);
    }
    return RowFlow::Continue;
}

// Creates the filters that the colour model and depth call for and links them between decoder and
// sink. It ends by replacing the decoder's downstream, so the caller must remember the sink to
// restore it.
bool TIFFDecoder::BuildChain() {
    const int32_t w = RectWidth(mCropRect);
    const Params* p = mParams;
    const char* theRGB = p ? p->mICCRgb.c_str() : "standard";
    const char* theCMYK = p ? p->mICCCMYK.c_str() : "standard";
    const int32_t theIntent = p ? p->mRenderingIntent : 0;
    const bool theProfile = mColorProfile.size > 1;
    const int theBits = mBytesPerSample == 1 ? 8 : 16;
    const bool theLab = mColorModel == CS_Lab;
    // A filter that could not be made is dropped (the picture's own colours are drawn), unless a
    // profile the call names could not be used: that fails the drawing, naming it.
    std::string theColorError;
    auto theDropFilter = [&] {
        // The text is copied out before the filter that holds it is destroyed.
        theColorError = mColorFilter->GetErrorText();
        mColorFilter.reset();
    };
    // The colour filter of the model (Lab always goes through 16 bits).
    if (mColorModel == CS_DeviceCMYK) {
        mColorFilter = std::make_unique<ICCFilter>();
        // CMYK has no fallback: without a conversion the drawing fails.
        if (!mColorFilter->InitCMYK(mColorProfile.data, mColorProfile.size, theRGB, theCMYK, theIntent, theBits)) {
            if (!mColorFilter->GetErrorText().empty()) ReportParamsError(mColorFilter->GetErrorText().c_str());
            return false;
        }
    } else if (mColorModel == CS_DeviceRGB && mPhotometric != PHOTOMETRIC_PALETTE && theProfile && p) {
        mColorFilter = std::make_unique<ICCFilter>();
        if (!mColorFilter->InitEmbedded(mColorProfile.data, mColorProfile.size, CS_DeviceRGB, theRGB, theIntent, theBits))
            theDropFilter();
    } else if (mColorModel == CS_DeviceGray && p) {
        mColorFilter = std::make_unique<ICCFilter>();
        const bool theMade = theProfile ? mColorFilter->InitEmbedded(mColorProfile.data, mColorProfile.size,
                                                                     CS_DeviceGray, theRGB, theIntent, theBits)
                                        : mColorFilter->InitGray(theRGB, theIntent, p->mGamma, theBits);
        if (!theMade) theDropFilter();
    } else if (theLab && mD65Lab) {
        // This conversion replaces the colour management filter, so it works at the planes' own
        // depth and needs no widening.
        mLabToRGB = std::make_unique<LabToRGBFilter>();
        if (!(theBits == 16 ? mLabToRGB->SetWidth16(w) : mLabToRGB->SetWidth8(w))) return false;
    } else if (theLab) {
        mColorFilter = std::make_unique<ICCFilter>();
        // An embedded profile is used for the ICC and ITU forms of Lab; CIELAB is converted as
        // plain Lab even when the file carries a profile.
        const bool theMade = mPhotometric == PHOTOMETRIC_CIELAB || !theProfile
                                 ? mColorFilter->InitLab(theRGB, theIntent)
                                 : mColorFilter->InitEmbedded(mColorProfile.data, mColorProfile.size, CS_None, theRGB,
                                                              theIntent, 16);
        if (!theMade) {
            if (!mColorFilter->GetErrorText().empty()) ReportParamsError(mColorFilter->GetErrorText().c_str());
            return false;
        }
        mLabWiden = std::make_unique<LabWidenFilter>();
        if (!mLabWiden->SetWidth(w)) return false;
    } else if (mColorModel == CS_None && theProfile) {
        mColorFilter = std::make_unique<ICCFilter>();
        if (!mColorFilter->InitEmbedded(mColorProfile.data, mColorProfile.size, CS_None, theRGB, theIntent, theBits))
            theDropFilter();
    }
    // An empty text means the filter was dropped quietly and drawing goes on without it.
    if (!theColorError.empty()) {
        ReportParamsError(theColorError.c_str());
        return false;
    }
    // Lab through colour management leaves the filter with 16 bits even for 8-bit planes, so it
    // needs the reduction to 8 bits too.
    const bool theSixteen = mBytesPerSample == 2 || (theLab && !mD65Lab);
    if (mColorFilter && !(theSixteen ? mColorFilter->SetWidth16(w) : mColorFilter->SetWidth8(w))) return false;

    // Link from the sink back to the decoder: 16 to 8, colour filter, Lab widening, palette.
    ScanFilter* theNext = GetDownstream();
    if (theSixteen) {
        mTo8 = std::make_unique<Depth16To8Filter>(theNext);
        // Unfiltered gray stays a single component; the other cases reach this stage as three RGB
        // components.
        const bool theGray = mColorModel == CS_DeviceGray && !mColorFilter;
        if (!mTo8->SetOutput(theGray ? ClrDef(CS_DeviceGray, 1) : ClrDef(CS_DeviceRGB, 3), w)) return false;
        theNext = mTo8.get();
    }
    if (mColorFilter) mColorFilter->SetDownstream(theNext), theNext = mColorFilter.get();
    if (mLabToRGB) mLabToRGB->SetDownstream(theNext), theNext = mLabToRGB.get();
    if (mLabWiden) mLabWiden->SetDownstream(theNext), theNext = mLabWiden.get();
    if (mPhotometric == PHOTOMETRIC_PALETTE) {
        if (mBytesPerSample == 1) {
            mPalette8 = std::make_unique<ClrTableFilter8>(theNext);
            if (!mPalette8->SetOutput(ClrDef(CS_DeviceRGB, 3), w)) return false;
            for (int c = 0; c < 3; ++c) mPalette8->SetTable(c, mColorMap8[size_t(c)].data());
            theNext = mPalette8.get();
        } else {
            mPalette16 = std::make_unique<ClrTableFilter16>(theNext);
            if (!mPalette16->SetOutput(ClrDef(CS_DeviceRGB, 3), w)) return false;
            // The table borrows libtiff's colour map, so the directory must stay loaded while rows
            // are drawn.
            const int32_t theEntries = int32_t(1) << std::min(mBitsPerSample, 16);
            for (int c = 0; c < 3; ++c)
                if (!mPalette16->SetTable(c, mColorMap16[c], TableUse::Borrow, theEntries)) return false;
            theNext = mPalette16.get();
        }
    }
    SetDownstream(theNext);
    return true;
}

// The push path: sends the picture from top to bottom through the filter chain until it ends or a
// receiver stops it. The answer is the last one received, or Stop when a band cannot be read.
RowFlow TIFFDecoder::drawdownstream() {
    if (!mTiff || !(mFlags & kLoadResult) || (mFlags & kInfoOnly)) return RowFlow::Stop;
    if (!MakeBuffers()) return RowFlow::Stop;
    // Kept because BuildChain puts the first filter in its place; it is restored after a failed
    // build and after the last row, so the decoder is linked to its sink again.
    ScanFilter* const theSink = GetDownstream();
    if (!theSink) return RowFlow::Stop;
    if (!BuildChain()) {
        SetDownstream(theSink);
        return RowFlow::Stop;
    }
    const int32_t w = RectWidth(mCropRect), h = RectHeight(mCropRect);
    const bool theOnePlane = mPhotometric == PHOTOMETRIC_PALETTE;
    const int32_t theCount = theOnePlane ? 1 : mChannels;
    // Pictures without a known model are presented as gray with their own number of channels.
    const ClrDef theDef(mColorModel == CS_None ? CS_DeviceGray : mColorModel, theCount);
    ScanAlClr8 theRow8(theDef, w);
    ScanAlClr16 theRow16(theDef, w);
    // Read after BuildChain, so this is the first filter, or the sink itself when no filter was
    // needed.
    ScanFilter* theHead = GetDownstream();
    RowFlow theResult = Begin(w, 0, h - 1);
    for (int32_t y = 0; theResult == RowFlow::Continue && y < h; ++y) {
        const int64_t theBand = y / mBandRows;
        // The band test is the same as in FillRowClr8, so a band left by either path is reused by
        // the other.
        if (theBand != mBand && !ReadBand(theBand)) {
            theResult = RowFlow::Stop;
            break;
        }
        // In bytes, unlike the offset in FillRowClr8, because it is added to byte pointers before
        // the cast to 16 bits.
        const uint64_t theOffset = uint64_t(y % mBandRows) * uint64_t(mPlaneWidth) * uint64_t(mBytesPerSample);
        if (mBytesPerSample == 1) {
            theRow8.setcover(0, w - 1, y);
            theRow8.mData = Plane(mChannels) + theOffset;
            // Rows point straight into the planes instead of copying, so they are valid until the
            // next band is read.
            for (int32_t c = 0; c < theCount; ++c) theRow8.mPlane[c] = Plane(c) + theOffset;
            theResult = theHead->PutRowClr8(&theRow8);
        } else {
            theRow16.setcover(0, w - 1, y);
            auto* theAlpha = reinterpret_cast<uint16_t*>(Plane(mChannels) + theOffset);
            // The file has one alpha plane, and the three coverage pointers of a 16-bit row share
            // it.
            theRow16.mShape = theRow16.mAlpha1 = theRow16.mAlpha2 = theAlpha;
            for (int32_t c = 0; c < theCount; ++c) theRow16.mPlane[c] = reinterpret_cast<uint16_t*>(Plane(c) + theOffset);
            theResult = theHead->PutRowClr16(&theRow16);
        }
    }
    // The rows borrowed the planes; they must not free them.
    theRow8.mData = nullptr;
    theRow16.mShape = theRow16.mAlpha1 = theRow16.mAlpha2 = nullptr;
    SetDownstream(theSink);
    return theResult;
}
