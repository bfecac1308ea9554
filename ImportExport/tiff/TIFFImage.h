// TIFFImage: writes one picture as a TIFF file through libtiff, into memory. The caller fills the
// public settings, opens it, lets a bitmap push its rows into it (it is a ScanFilter sink) or fills
// the row buffer and writes rows itself, closes it and takes the file's bytes.
//
// libtiff's messages are discarded (its handlers are process-wide; this writer installs discarding
// ones when it is made). One thread.
#pragma once

#include "Utilities/Rows/ScanFilter.h"
#include "platform/gdi/GdiRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ErrorList;

class TIFFImage final : public ScanFilter {
public:
    TIFFImage();
    ~TIFFImage() override;

    // By name, ignoring case: "none", "ccittrle", "ccittfax3"/"ccitt_t4", "ccittfax4"/"ccitt_t6",
    // "ccittrlew", "lzw", "packbits", "deflate", "adobe_deflate"; any other name keeps the compression.
    void SetCompression(const std::string& inName);
    // The palette (blue, green, red, reserved entries), written as the ColorMap with each component
    // widened as v x 257; entries beyond it are 0.
    void SetColorMap(const platform::gdi::RGBQUAD* inEntries, int32_t inCount);
    void SetICCProfile(const uint8_t* inData, size_t inSize) { mICC.assign(inData, inData + inSize); }

    // Starts the file and writes its tags; false (with "Unable to write image to file." in the list)
    // when libtiff refuses.
    bool Open();
    // Writes the row buffer as that row; "Unable to write scanline to TIFF." once when libtiff fails.
    bool WriteScanline(int32_t inRow);
    // Ends the file (the directory is written); false when it could not be completed.
    bool Close();
    // The file's bytes after Close.
    std::vector<uint8_t>& Data();

    RowFlow PutRowClrBW(ScanAlClrBW* inRow) override;
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;

    double mXResolution = 72.0, mYResolution = 72.0;
    int32_t mWidth = 0, mHeight = 0;
    int32_t mPhotometric = 2;      // RGB
    int32_t mCompression = 32773;  // PackBits
    int32_t mStrips = 0;           // 0: strips of about 8192 bytes
    std::string mDocumentName, mDescription, mArtist;
    ErrorList* mError = nullptr;   // not owned
    uint8_t mSamplesPerPixel = 3;  // colour samples, without alpha
    uint8_t mBitsPerSample = 8;
    bool mAlpha = false;           // an unassociated alpha sample follows the colour samples
    std::vector<uint8_t> mRow;     // one row in file layout, made by Open

private:
    struct Output;
    std::unique_ptr<Output> mOutput;
    std::vector<uint16_t> mColorMap;
    std::vector<uint8_t> mICC;
    bool mReportedRow = false;
};
