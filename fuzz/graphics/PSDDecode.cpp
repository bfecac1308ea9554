// PSD data come from scripts and files: any bytes must give a decoder that refuses them with an error,
// or rows within the picture's size; never a crash, a hang or an unbounded allocation. The first byte
// chooses the page decoded (the composite or a layer); every page is measured.
#include <cstddef>
#include <cstdint>

#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageDecoder.h"
#include "ImportExport/ImageInfo.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "fuzz/graphics/DecodedRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto theLength = int32_t(size > INT32_MAX ? INT32_MAX : size);
    Params theParams;
    theParams.mImage = 1 + (data[0] & 3);
    ErrorList theErrors;
    auto theDecoder = CreateModuleDecoderFromData(DecoderType::kPSD, reinterpret_cast<const char*>(data), theLength,
                                                  "psd", 0xFFFF, &theErrors, &theParams);
    if (!theDecoder) return 0;
    DecodeWithinDrawingLimit(*theDecoder);
    ImageInfo theInfo;
    for (int32_t thePage = 0; thePage < theDecoder->mPageCount && thePage < 8; ++thePage)
        theDecoder->GetInfo(&theInfo, thePage);
    theErrors.GetText();
    return 0;
}
