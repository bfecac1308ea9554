// TIFFDecoder: reads TIFF files and data with libtiff ("TIF") and delivers 8-bit rows.
//
// Load selects the directory of the "image" parameter (1-based) and reads its tags: size, resolution,
// orientation, colour model, the ICC profile, the Photoshop/IPTC block and the Exif data. The pixels
// come a band (a strip, or a row of tiles) at a time: libtiff decodes the band, the decoder unpacks
// every integer depth from 1 to 32 bits per sample, contiguous or planar, into one 8-bit or 16-bit plane
// per channel plus an alpha plane (associated alpha is divided back out), and the rows travel through
// the colour stages (palette, CMYK, Lab, gray and profiled RGB to RGB; 16 to 8 bits) downstream.
// JPEG-compressed strips are joined with the file's JPEG tables and decoded by the JPEG kit.
//
// Errors of libtiff go to this decoder's ErrorList only (each handle has its own handlers). Buffer
// sizes are computed in 64 bits and bounded, so a hostile header cannot make it allocate without limit.
// Ownership and threads as ImageDecoder says; the data handed to OpenData must outlive the decoder.
#pragma once

#include "ImportExport/ImageDecoder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct tiff;
class ClrTableFilter8;
class ClrTableFilter16;
class Depth16To8Filter;
class ICCFilter;
class LabToRGBFilter;
class LabWidenFilter;

class TIFFDecoder : public ImageDecoder {
public:
    // mTiffFlags bits.
    static constexpr uint32_t kAssociatedAlpha = 0x2;
    static constexpr uint32_t kUnassociatedAlpha = 0x4;
    static constexpr uint32_t kUnspecifiedExtra = 0x8;
    static constexpr uint32_t kContiguous = 0x80;
    static constexpr uint32_t kTiled = 0x100;
    static constexpr uint32_t kTagsRead = 0x200;
    static constexpr uint32_t kJPEG = 0x1000;
    static constexpr uint32_t kUncompressed = 0x2000;
    static constexpr uint32_t kDirectCopy = 0x4000;
    static constexpr int kMaxSamples = 50;

    TIFFDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    ~TIFFDecoder() override;

    // Opens the file's bytes; "Tiff: Not a valid file" and Failed when libtiff cannot read the header.
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    // Once: selects the directory and reads its tags; later calls answer the first result.
    DecodeStatus Load(int32_t inArgument) override;
    // Makes directory inPage (from 0) current and reports it.
    int GetInfo(ImageInfo* outInfo, int32_t inPage) override;
    // Row y of the picture from the planes, without the colour stages.
    RowFlow FillRowClr8(ScanAlClr8& ioRow) override;
    RowFlow drawdownstream() override;
    int CanDraw() override { return 1; }
    DecoderType GetType() override { return DecoderType::kTIF; }

    uint32_t TiffFlags() const { return mTiffFlags; }

protected:
    // Chooses the directory for Load; the TIFF decoder takes the "image" parameter's directory.
    virtual bool SelectPage();
    // Reads the current directory's tags into the decoder's fields; false when the directory cannot
    // be decoded (an information-only decoder stops before the checks that refuse pixels).
    bool ReadTags();
    void ReadMetadata();
    int32_t PageParameter() const;

    tiff* mTiff = nullptr;

private:
    struct Client;
    enum class Unpack { kNone, kBits, kBytes, kWords, kLongs };

    DecodeStatus OpenBytes(const uint8_t* inData, uint64_t inSize);
    bool ReadColorMap();
    void ChooseUnpacker();
    bool MakeBuffers();
    bool ReadBand(int64_t inBand);
    bool ReadJPEGStrip(uint32_t inStrip, int32_t inRows);
    void UnpackSample(const uint8_t* inBuffer, uint64_t inSize, int32_t inSample, int32_t inSamples, int32_t inColumn,
                      int32_t inColumns, int32_t inRows, uint64_t inRowBytes);
    void FinishBand();
    bool BuildChain();
    uint8_t* Plane(int32_t inPlane) const;

    // The colour stages, made on first need.
    std::unique_ptr<ClrTableFilter8> mPalette8;
    std::unique_ptr<ClrTableFilter16> mPalette16;
    std::unique_ptr<ICCFilter> mColorFilter;
    std::unique_ptr<LabWidenFilter> mLabWiden;
    std::unique_ptr<Depth16To8Filter> mTo8;
    std::unique_ptr<LabToRGBFilter> mLabToRGB;  // CIELab relative to a declared D65 white

    std::vector<uint8_t> mStripBuf;  // one band as the file stores it
    std::vector<uint8_t> mJpegBuf;   // one compressed JPEG strip
    std::vector<uint8_t> mPlanes;    // mChannels colour planes and one alpha plane of one band
    std::array<std::vector<uint8_t>, 3> mColorMap8;  // the palette's red, green and blue tables
    const uint16_t* mColorMap16[3] = {};             // libtiff's colour map, for more than 8 bits
    const uint8_t* mJpegTables = nullptr;
    uint32_t mJpegTablesSize = 0;

    const uint8_t* mData = nullptr;  // the bytes libtiff reads
    uint64_t mSize = 0;
    uint64_t mPosition = 0;
    int32_t mBandWidth = 0, mBandRows = 0, mBytesPerSample = 1;
    int32_t mPlaneWidth = 0;  // the planes hold whole picture rows (a band of tiles is as wide as the picture)
    uint64_t mRowBytes = 0;
    uint32_t mMinValue = 0, mMaxValue = 255, mRange = 255, mScale = 255, mInvert = 0;
    int64_t mBand = -1;
    std::array<int8_t, kMaxSamples> mChannelMap{};
    int32_t mBitsPerSample = 1, mSamplesPerPixel = 1, mPhotometric = 1, mSampleFormat = 1;
    uint32_t mTiffFlags = 0;
    Unpack mUnpack = Unpack::kNone;
    const char* mPhotometricError = nullptr;
    bool mD65Lab = false;  // CIELab whose WhitePoint is D65: converted with that white, a* and b* offset
};
