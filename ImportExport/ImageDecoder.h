// ImageDecoder: the base of the library's own picture decoders.
//
// A decoder opens a file or a block of memory (OpenFile / OpenData), reads the picture's header (Load),
// reports size, resolution, colour model, rotation, page count and embedded metadata, and then delivers
// the pixels once: as rows pushed into its downstream ScanFilter chain (drawdownstream), or, when bit
// kDrawsIntoBitmap of mFlags is set, by painting a Bitmap itself (DrawInto). Decoders whose CanDraw
// answers 0 only identify and measure.
//
// Life: built, opened once, loaded, optionally reduced, drawn once, deleted by its owner (the draw
// operation, an information module, DrawCodec's user). It owns the source it opened (mStream) and what
// the subclass allocates; the ErrorList and Params are borrowed and may be null. Every report goes to
// mError when there is one and sets mFailed in any case. One thread at a time.
#pragma once

#include "ImportExport/DecodeStatus.h"
#include "ImportExport/DecoderType.h"
#include "Utilities/Rows/ScanFilter.h"
#include "Utilities/Geometry/IntRect.h"
#include "pssrc/pixel/ClrDef.h"

#include <cstdint>
#include <memory>

class Bitmap;
class ByteSource;
class Deadline;
class ErrorList;
class Params;
struct ImageInfo;

// Bytes the decoder found in the file, held by the decoder (or the library it reads with) for its
// lifetime.
struct DecoderBytes {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

class ImageDecoder : public ScanFilter {
public:
    // mFlags bits.
    static constexpr int32_t kInfoOnly = 1;         // read the header, never the pixels
    static constexpr int32_t kDrawsIntoBitmap = 2;  // the user calls DrawInto, not drawdownstream
    static constexpr int32_t kLoaded = 8;           // Load has run
    static constexpr int32_t kLoadResult = 16;      // the result of that first Load
    static constexpr int32_t kRefusedParams = 32;   // failed on the call's own parameters (ReportParamsError)
    // mKnown bits.
    static constexpr int32_t kSizeKnown = 1;

    ImageDecoder(ErrorList* inErrors, Params* inParams, int32_t inFormat, InfoOnly inInfoOnly);
    ~ImageDecoder() override;  // deletes mStream

    // Before the open: the work ends at the deadline of the call an information search serves (a
    // decoder with Params takes the call's from them). Decoders whose work is bounded otherwise ignore it.
    virtual void SetDeadline(const Deadline&) {}
    virtual DecodeStatus OpenFile(const char* inPath) = 0;
    // The caller keeps the block alive for the decoder's lifetime; inType is the extension or type
    // text the caller has (the factory passes the extension without its dot).
    virtual DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) = 0;
    // The bytes of the named file, read by the caller, who keeps them alive for the decoder's lifetime:
    // as OpenFile would read them. The base opens them as data without a type.
    virtual DecodeStatus OpenFileBytes(const char* inData, int32_t inLength, const char* inPath);
    // A wish for the delivered size; only renderers of page descriptions use it. Default 0.
    virtual int SetTargetSize(IntSize inSize);
    // Decode at 1/inFactor in each direction; default 0 (not supported).
    virtual int SetReduction(int32_t inFactor);
    virtual DecodeStatus Load(int32_t inArgument) = 0;
    // Paints the picture into a 32-bit bitmap of the decoder's size; default Failed.
    virtual DecodeStatus DrawInto(Bitmap* inTarget);
    virtual int CanDraw();  // default 0
    virtual int32_t GetReduction();  // default 1
    // 1 when mCropRect differs from mRect.
    virtual int IsCropped();
    virtual DecoderType GetType();  // default DecoderType::kBase
    // Fills the record from the decoder's fields; the base ignores the page and answers 1.
    virtual int GetInfo(ImageInfo* outInfo, int32_t inPage);

    // The pull loop for decoders that fill rows (FillRowClr8): one colour row of mRect's width, Begin,
    // then for each y FillRowClr8 and the downstream PutRowClr8; the first Stop ends the run.
    RowFlow drawdownstream() override;

    // Adds inText to mError when there is one; sets mFailed.
    void ReportError(const char* inText);
    // The same for a failure the call's parameters cause (a profile they name that cannot be used): the
    // error stands for the call, no other module draws the picture in its place (kRefusedParams).
    void ReportParamsError(const char* inText);
    ErrorList* GetErrors() const { return mError; }
    Params* GetParams() const { return mParams; }
    void SetErrors(ErrorList* inErrors) { mError = inErrors; }

    double mResX = 72.0, mResY = 72.0;  // pixels per inch
    DecoderBytes mColorProfile;  // a size above 1 counts as a profile
    DecoderBytes mMetadata;      // Photoshop image resources or IPTC block
    DecoderBytes mExif;          // the TIFF-structured Exif data
    IntRect mCropRect;           // the part of the picture delivered
    IntRect mRect;               // the whole picture
    int32_t mPageCount = 0;
    int32_t mKnown = 0;
    int32_t mFlags = 0;
    int32_t mAlphaFlags = 0;     // bit 0: the file supplies a transparency channel
    int32_t mRotation = 0;       // 0, 90, 180 or 270
    ClrSpace mColorModel = CS_None;
    int32_t mFormat;             // the file-format code (FileFormat)
    int16_t mChannels = 0;
    int16_t mBitsPerChannel = 0;
    int32_t mFailed = 0;

protected:
    ErrorList* mError;                    // not owned, may be null
    Params* mParams;                      // not owned, may be null
    std::unique_ptr<ByteSource> mStream;  // the source OpenFile or OpenData opened
};
