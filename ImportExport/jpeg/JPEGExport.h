// JPEGExport: turns a canvas into the bytes of a JPEG file through libjpeg.
//
// The RGB path (WriteIJG) compresses the rows that a private copy of the canvas pushes into it, as a
// sink of the scan-filter chain. The CMYK path (WriteFile) converts the locked pixels of that copy in
// place to CMYK and then to YCCK and writes a four-component Adobe JPEG. Both can embed the resolution
// as a Photoshop resource (APP13) and an ICC profile in APP2 chunks. The bytes collect in a growable
// memory stream that the caller reads after a successful write.
//
// Use: construct, SetBitmap, the setters, exactly one WriteIJG or WriteFile, then GetOutput, destroy.
// The writer owns its copy, its error list and its output; the canvas is only read during SetBitmap.
// A failure inside libjpeg is reported to the event log and ends that write with nothing usable. One
// thread.
#pragma once

#include "Utilities/Rows/ScanFilter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Bitmap;
class ErrorList;
class FileSource;
class PDFMemStream;
struct jpeg_compress_struct;

class JPEGExport : public ScanFilter {
public:
    static constexpr size_t kICCPieceBytes = 65519;  // profile bytes per APP2 segment
    static constexpr int32_t kMaxNameLength = 259;

    JPEGExport();
    ~JPEGExport() override;

    // Copies the canvas into the private bitmap; "Unable to set bitmap." with the code on failure.
    void SetBitmap(Bitmap& inCanvas);
    void SetUseProfile(const char* inName);    // the profile the RGB-to-CMYK conversion uses
    void SetEmbedProfile(const char* inName);  // the profile embedded by the CMYK path
    void SetQuality(int32_t inQuality) { mQuality = inQuality; }           // 0..100
    void SetResolution(int32_t inResolution) { mResolution = inResolution; } // pixels per inch, 0: none

    // The RGB path: 1 when the whole picture was compressed into the output, else 0. An embed profile
    // name that cannot be loaded leaves its error in the list and writes nothing.
    int WriteIJG(const char* inEmbedProfile);
    // The CMYK path; failures go to the error list. 1 when the output is complete.
    int WriteFile(const char* inRGBName, const char* inCMYKName, int32_t inIntent);

    // Compresses one row of the RGB path (red, green and blue planes; alpha is dropped).
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;

    const PDFMemStream& GetOutput() const { return *mOutStream; }
    ErrorList& GetErrors() { return *mError; }

    // The APP13 Photoshop resolution resource (52 bytes) and the APP2 ICC segments, as written.
    static std::vector<uint8_t> ResolutionSegment(int32_t inResolution);
    // Empty (nothing to write) when the profile needs more than 255 pieces.
    static std::vector<std::vector<uint8_t>> ICCSegments(const uint8_t* inData, size_t inSize);

private:
    struct Compression;

    // Common set-up and markers; false when libjpeg failed.
    bool StartCompression(Compression& ioCompression, int inComponents, int inColorSpace, const uint8_t* inProfile,
                          size_t inProfileSize);
    bool FinishCompression(Compression& ioCompression);
    void ConvertToYCCK(const char* inRGBName, const char* inCMYKName, int32_t inIntent);
    int CompressPixels();

    std::unique_ptr<ErrorList> mError;
    std::unique_ptr<Bitmap> mBM;
    std::unique_ptr<FileSource> mProfileSource;
    std::string mUseProfile;
    std::string mEmbedProfile;
    int32_t mQuality = 75;
    int32_t mResolution = 0;
    uint8_t* mPixels = nullptr;
    int32_t mWidth = 0, mHeight = 0;
    ptrdiff_t mRowBytes = 0;
    std::unique_ptr<PDFMemStream> mOutStream;
    std::vector<uint8_t> mRowBuffer;
    Compression* mCInfo = nullptr;  // while rows arrive
};
