// JPEG data comes from scripts and files: any bytes must give a marker walk that ends, a decoder that
// refuses them with an error, or rows within the picture's size; never a crash, a hang or an allocation
// beyond the MaxSize setting. The first byte picks the reduction.
#include <cstddef>
#include <cstdint>

#include "ImportExport/jpeg/JPEGParser.h"
#include "ImportExport/DecoderFactory.h"
#include "ImportExport/ImageDecoder.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Errors/ErrorList.h"
#include "fuzz/graphics/DecodedRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    MemSource theSource(data, size);
    JPEGParser theParser(&theSource);
    try {
        theParser.ParseWithMetadata();
    } catch (const JPEGParser::Failure&) {
    }
    theParser.TakeICCProfile();
    bool theIsJPEG = false, theDamaged = false;
    ParseJPEGData(data, size, theIsJPEG, theDamaged);

    ErrorList theErrors;
    auto theDecoder = CreateModuleDecoderFromData(DecoderType::kIJL, reinterpret_cast<const char*>(data),
                                                  int32_t(size > INT32_MAX ? INT32_MAX : size), "jpg", 0xFFFF,
                                                  &theErrors, nullptr);
    if (!theDecoder) return 0;
    theDecoder->SetReduction(1 << (data[0] & 3));
    DecodedRows theRows;
    theDecoder->SetDownstream(&theRows);
    theDecoder->drawdownstream();
    theErrors.GetText();
    return 0;
}
