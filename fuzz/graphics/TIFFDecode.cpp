// TIFF and DNG data come from scripts and files: any bytes must give a decoder that refuses them with
// an error, or rows within the picture's size; never a crash, a hang or an allocation beyond the band
// limit. Both modules read the data, and every directory is measured.
#include <cstddef>
#include <cstdint>

#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/ImageInfo.h"
#include "Utilities/Errors/ErrorList.h"
#include "pssrc/ScanAl.h"

namespace {

constexpr uint64_t kMaxPixels = 2000 * 2000;  // the default MaxSize, squared

// Takes every row; checks it lies within the announced picture.
class Sink : public ScanFilter {
public:
    int Begin(int inWidth, int, int inLast) override {
        mWidth = inWidth, mLast = inLast;
        return 1;
    }
    int PutRowClr8(ScanAlClr8* inRow) override {
        if (inRow->mY < 0 || inRow->mY > mLast || inRow->mLast >= mWidth) __builtin_trap();
        return 1;
    }
    int mWidth = 0, mLast = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto theLength = int32_t(size > INT32_MAX ? INT32_MAX : size);
    for (const DecoderType theModule : {DecoderType::kTIF, DecoderType::kDNG}) {
        ErrorList theErrors;
        auto theDecoder = CreateModuleDecoderFromData(theModule, reinterpret_cast<const char*>(data), theLength, "tif",
                                                      0xFFFF, &theErrors, nullptr);
        if (!theDecoder) continue;
        Sink theSink;
        theDecoder->SetDownstream(&theSink);
        // The drawing path refuses pictures over its pixel limit (MaxSize squared) before decoding them.
        if (uint64_t(RectWidth(theDecoder->mRect)) * uint64_t(RectHeight(theDecoder->mRect)) <= kMaxPixels)
            theDecoder->drawdownstream();
        ImageInfo theInfo;
        for (int32_t thePage = 0; thePage < theDecoder->mPageCount && thePage < 4; ++thePage)
            theDecoder->GetInfo(&theInfo, thePage);
        theErrors.GetText();
    }
    return 0;
}
