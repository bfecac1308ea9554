// DrawCodec: turns an opened decoder into a finished 32-bit Bitmap for the drawer to place.
//
// It decides the picture's size in display orientation (a rotation of 90 or 270 exchanges width and
// height when "autorotate" is on), a power-of-two reduction towards the target size (asking the decoder
// to reduce while decoding first, then subsampling what remains), and how the pixels arrive (the
// decoder paints the bitmap itself, or rows travel through a SubsampleFilter into it).
// Calling order: construct; GetPictureRect; GetReducedRect; IsCropped; SetTargetSize when the picture
// is larger than the target; GetTotalReduction; DecodeToBitmap; then the drawer uses the bitmap, which
// lives until the DrawCodec ends. The decoder, ErrorList and Params are borrowed. One thread.
#pragma once

#include "Graphics/Bitmap.h"
#include "Utilities/Geometry/IntRect.h"

#include <cstdint>
#include <memory>

class ErrorList;
class ImageDecoder;
enum class DecodeStatus;
class Params;

class DrawCodec {
public:
    // Flags bits.
    static constexpr int32_t kMeasured = 0x02;
    static constexpr int32_t kBitmapMade = 0x04;
    static constexpr int32_t kAxesSwapped = 0x10;

    DrawCodec(ImageDecoder* inCodec, ErrorList* inErrors, Params* inParams);
    ~DrawCodec();
    DrawCodec(const DrawCodec&) = delete;
    DrawCodec& operator=(const DrawCodec&) = delete;

    DecodeStatus OpenFile(const char* inPath);
    // The decoder's OpenData with the "type" parameter.
    DecodeStatus OpenData(const char* inData, int32_t inLength);
    // Chooses the reduction for a target of inWidth x inHeight; true when the total reduction is above 1.
    bool SetTargetSize(int32_t inWidth, int32_t inHeight);
    int32_t GetTotalReduction();  // the decoder's reduction times this object's own
    int32_t GetReducedWidth();
    int32_t GetReducedHeight();
    int64_t GetReducedPixelCount();
    IntRect GetReducedRect();
    int32_t GetWidth();
    int32_t GetHeight();
    int64_t GetPixelCount();
    IntRect GetRect();         // the delivered rectangle, turned when the axes are swapped
    IntRect GetPictureRect();  // the same of the whole picture
    Bitmap::HBITMAP GetHBITMAP();
    void Measure();
    // Once: makes the bitmap and decodes into it. False, with "Unable to create bitmap" when it cannot
    // be sized, or when the decoder fails.
    bool DecodeToBitmap();
    void GetICCProfile(const void** outData, int32_t* outSize);
    int IsCropped();
    Bitmap* GetBitmap() const { return mBitmap.get(); }
    int32_t GetFactor() const { return factor; }

    // Sets factor and the reduced size: the largest of 2, 4, 8, 16 whose reduced picture is still larger
    // than the target in both directions, else 1.
    void ChooseReduction(int32_t inWidth, int32_t inHeight);

private:
    int DecodeRows();
    IntRect Turned(const IntRect& inRect) const;

    ErrorList* mError;
    Params* mParams;
    int32_t width = 0, height = 0;
    int32_t reducedWidth = 0, reducedHeight = 0;
    int32_t factor = 1;
    int32_t rotation = 0;
    int32_t flags = 0;
    std::unique_ptr<Bitmap> mBitmap;
    ImageDecoder* codec;
};
