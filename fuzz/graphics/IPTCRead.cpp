// IPTC and Photoshop resource data come from pictures and scripts: any bytes must walk to datasets that
// lie inside the data, and embedding them into the bytes (when they are JPEG) must not fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ImportExport/jpeg/IPTCEmbedding.h"
#include "Graphics/Metadata/IPTCUtils.h"
#include "Utilities/Files/MemSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> block(data, data + size);
    MemSource source(block.data(), block.size());
    MemSource resource;
    FindPhotoshopResource(source, kIPTCResourceId, resource);
    std::vector<IPTCItemView> items;
    auto keep = [&](int32_t record, int32_t dataSet, const char*, const uint8_t* value, uint32_t length) {
        if (value < block.data() || value + length > block.data() + block.size()) std::abort();
        items.push_back({record, dataSet, value, length});
    };
    EnumIPTCDataSets(resource, keep);
    source.Seek(0);
    EnumIPTCDataSets(source, keep);
    MemSource resolution;
    FindPhotoshopResource(source, kResolutionResourceId, resolution);
    double horizontal = 0, vertical = 0;
    ReadPhotoshopResolution(resolution, horizontal, vertical);
    std::vector<uint8_t> embedded;
    EmbedAPP13(block, BuildIPTCPayload(items), embedded);
    return 0;
}
