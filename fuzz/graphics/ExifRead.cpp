// Exif blocks come from pictures: any bytes must read to records whose data lies inside the block, with
// the work bounded by the block's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Graphics/Metadata/ExifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> block(data, data + size);  // exactly the input, so reads past it are seen
    std::string errors;
    ExifReader reader(errors);
    reader.Parse(block.data(), uint32_t(block.size()));
    ExifRecordMap records;
    reader.CopyRecords(records);
    for (const auto& [key, record] : records)
        if (record.length && (record.data < block.data() || record.data + record.length > block.data() + block.size()))
            std::abort();
    if (reader.GetThumbnail() && reader.GetThumbnail() + reader.GetThumbnailSize() > block.data() + block.size())
        std::abort();
    return 0;
}
