/*
 * Draws one decoder's picture into a 32-bit bitmap, shrunk by powers of two and turned when
 * auto-rotation asks for it. Measure loads the codec once and takes its size; SetTargetSize then
 * splits the reduction between the codec and a SubsampleFilter, and DecodeToBitmap does the
 * drawing. The flags record which of these steps have run, so a target size has to be set before
 * the bitmap is made.
 */
#include "ImportExport/DrawCodec.h"

#include "ImportExport/ImageDecoder.h"
#include "ScanFilters/SubsampleFilter.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"

namespace {

// Rounds up, so 1001 over 4 gives 251. The sum is made in 64 bits so that it cannot overflow.
int32_t CeilDiv(int32_t inValue, int32_t inFactor) { return int32_t((int64_t(inValue) + inFactor - 1) / inFactor); }
int32_t Width(const IntRect& inRect) { return inRect.right - inRect.left; }
int32_t Height(const IntRect& inRect) { return inRect.bottom - inRect.top; }

}  // namespace

DrawCodec::DrawCodec(ImageDecoder* inCodec, ErrorList* inErrors, Params* inParams)
    : mError(inErrors), mParams(inParams), codec(inCodec) {
    MV_ASSERT(codec);
    // Without mAutoRotate the codec's rotation is not copied. A turn of 180 keeps width and height
    // in place, so only 90 and 270 set the flag.
    if (codec && mParams && mParams->mAutoRotate) {
        rotation = codec->mRotation;
        if (rotation == 90 || rotation == 270) flags |= kAxesSwapped;
    }
}

DrawCodec::~DrawCodec() = default;

DecodeStatus DrawCodec::OpenFile(const char* inPath) { return codec->OpenFile(inPath); }

DecodeStatus DrawCodec::OpenData(const char* inData, int32_t inLength) {
    return codec->OpenData(inData, inLength, mParams ? mParams->mType.c_str() : "");
}

// Sizes are kept as seen after turning: a 3000 x 2000 crop turned by 90 gives width 2000 and
// height 3000. The flag is set first, so the codec is loaded here only once, whatever Load
// answers.
void DrawCodec::Measure() {
    if (flags & kMeasured) return;
    flags |= kMeasured;
    codec->Load(1);
    const int32_t w = Width(codec->mCropRect), h = Height(codec->mCropRect);
    if (flags & kAxesSwapped) {
        width = reducedWidth = h;
        height = reducedHeight = w;
    } else {
        width = reducedWidth = w;
        height = reducedHeight = h;
    }
}

// Picks the largest factor up to 16 that leaves both sides strictly larger than the target. For
// 1000 x 800 and a target of 200 x 150, factor 4 gives 250 x 200 and is kept; factor 8 gives a
// width of 125 and stops the loop.
void DrawCodec::ChooseReduction(int32_t inWidth, int32_t inHeight) {
    factor = 1;
    reducedWidth = width;
    reducedHeight = height;
    for (int32_t f = 2; f <= 16; f *= 2) {
        const int32_t rw = CeilDiv(width, f), rh = CeilDiv(height, f);
        if (inWidth >= rw || inHeight >= rh) break;
        factor = f;
        reducedWidth = rw;
        reducedHeight = rh;
    }
}

bool DrawCodec::SetTargetSize(int32_t inWidth, int32_t inHeight) {
    Measure();
    // Once the bitmap is made its size is fixed, and a call only reports the reduction in force.
    if (!(flags & kBitmapMade)) {
        ChooseReduction(inWidth, inHeight);
        // After the codec accepts, its crop is read again and the factor chosen afresh, or the
        // same reduction would be applied twice. If 4 was wanted and the codec's crop went from
        // 1000 x 800 to 500 x 400, the second choice gives 2 for the filter.
        if (codec->SetReduction(factor)) {
            const int32_t w = Width(codec->mCropRect), h = Height(codec->mCropRect);
            width = (flags & kAxesSwapped) ? h : w;
            height = (flags & kAxesSwapped) ? w : h;
            ChooseReduction(inWidth, inHeight);
        }
    }
    return GetTotalReduction() > 1;
}

// The codec's own reduction and the filter's factor multiply: 2 and 2 make 4.
int32_t DrawCodec::GetTotalReduction() { return codec->GetReduction() * factor; }

int32_t DrawCodec::GetReducedWidth() { return Measure(), reducedWidth; }
int32_t DrawCodec::GetReducedHeight() { return Measure(), reducedHeight; }
int64_t DrawCodec::GetReducedPixelCount() { return Measure(), int64_t(reducedWidth) * reducedHeight; }

IntRect DrawCodec::GetReducedRect() {
    Measure();
    return {0, 0, CeilDiv(width, factor), CeilDiv(height, factor)};
}

int32_t DrawCodec::GetWidth() { return Measure(), width; }
int32_t DrawCodec::GetHeight() { return Measure(), height; }
int64_t DrawCodec::GetPixelCount() { return Measure(), int64_t(width) * height; }

IntRect DrawCodec::Turned(const IntRect& inRect) const {
    return (flags & kAxesSwapped) ? RotateRect90(inRect) : inRect;
}

IntRect DrawCodec::GetRect() { return Measure(), Turned(codec->mCropRect); }
IntRect DrawCodec::GetPictureRect() { return Measure(), Turned(codec->mRect); }

Bitmap::HBITMAP DrawCodec::GetHBITMAP() {
    DecodeToBitmap();
    return mBitmap ? mBitmap->GetHBITMAP() : Bitmap::HBITMAP{};
}

bool DrawCodec::DecodeToBitmap() {
    if (flags & kBitmapMade) return true;
    // Marks the attempt rather than its success: decoding runs once, and the call that runs it is
    // the one that reports a failure.
    flags |= kBitmapMade;
    Measure();
    mBitmap = std::make_unique<Bitmap>();
    if (mBitmap->SetSize(reducedWidth, reducedHeight, 32, nullptr) != 0) {
        if (mError) mError->AddError("Unable to create bitmap");
        return false;
    }
    // This way bypasses SetRotation and the SubsampleFilter, so such a codec gets a bitmap of the
    // reduced, turned size to fill by itself.
    if (codec->mFlags & ImageDecoder::kDrawsIntoBitmap) return codec->DrawInto(mBitmap.get()) == DecodeStatus::Ok;
    return DecodeRows() != 0;
}

// Builds the chain from its end: the bitmap receives the rows, with a SubsampleFilter in front of
// it when a factor remains, and the codec pushes into whichever is the head.
int DrawCodec::DecodeRows() {
    const int32_t w = Width(codec->mCropRect), h = Height(codec->mCropRect);
    mBitmap->SetRotation(rotation);
    ScanFilter* theHead = mBitmap.get();
    std::unique_ptr<SubsampleFilter> theSubsampler;
    if (factor > 1) {
        theSubsampler = std::make_unique<SubsampleFilter>(mBitmap.get());
        // The filter sits before the bitmap's rotation and works in the codec's own axes, so the
        // turned sizes are swapped back. A 3000 x 2000 crop turned by 90 at factor 2 has a reduced
        // size of 1000 x 1500, and the filter puts out 1500 x 1000.
        const bool theSwapped = (flags & kAxesSwapped) != 0;
        const int32_t theOutWidth = theSwapped ? reducedHeight : reducedWidth;
        const int32_t theOutHeight = theSwapped ? reducedWidth : reducedHeight;
        if (!theSubsampler->Init(ClrDef(CS_DeviceRGB, 3), w, h, theOutWidth, theOutHeight, factor)) return 0;
        theHead = theSubsampler.get();
    }
    codec->SetDownstream(theHead);
    const RowFlow theResult = codec->drawdownstream();
    // theSubsampler is destroyed on return, so the codec must not keep pointing at it.
    codec->SetDownstream(nullptr);
    return theResult == RowFlow::Continue ? 1 : 0;
}

void DrawCodec::GetICCProfile(const void** outData, int32_t* outSize) {
    *outData = codec->mColorProfile.data;
    *outSize = int32_t(codec->mColorProfile.size);
}

int DrawCodec::IsCropped() { return codec->IsCropped(); }
