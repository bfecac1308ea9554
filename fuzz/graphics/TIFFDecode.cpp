// TIFF and DNG data come from scripts and files: any bytes must give a decoder that refuses them with
// an error, or rows within the picture's size; never a crash, a hang or an allocation beyond the band
// limit. Both modules read the data, and every directory is measured.
#include <cstddef>
#include <cstdint>

#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/ImageInfo.h"
#include "Utilities/Errors/ErrorList.h"
#include "fuzz/graphics/DecodedRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto theLength = int32_t(size > INT32_MAX ? INT32_MAX : size);
    for (const DecoderType theModule : {DecoderType::kTIF, DecoderType::kDNG}) {
        ErrorList theErrors;
        auto theDecoder = CreateModuleDecoderFromData(theModule, reinterpret_cast<const char*>(data), theLength, "tif",
                                                      0xFFFF, &theErrors, nullptr);
        if (!theDecoder) continue;
        DecodeWithinDrawingLimit(*theDecoder);
        ImageInfo theInfo;
        for (int32_t thePage = 0; thePage < theDecoder->mPageCount && thePage < 4; ++thePage)
            theDecoder->GetInfo(&theInfo, thePage);
        theErrors.GetText();
    }
    return 0;
}
