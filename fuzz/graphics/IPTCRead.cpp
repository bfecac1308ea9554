// IPTC and Photoshop resource data come from pictures and scripts: any bytes must walk to datasets that
// lie inside the data, the resources of a JPEG's APP13 segments must join, and replacing the IPTC resource
// of the bytes as a resource block and embedding the datasets into the bytes (when they are JPEG) must not
// fail. Any character set declaration reads as one of its kinds, with a code page only for a single-byte set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ImportExport/jpeg/IPTCEmbedding.h"
#include "ImportExport/jpeg/PhotoshopSegments.h"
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
        if (record == kIPTCCharsetRecord && dataSet == kIPTCCharsetDataSet) {
            const IPTCCharset charset = ReadIPTCCharset({value, length});
            if ((charset.kind == IPTCCharset::kSingleByte) != (charset.codePage != 0)) std::abort();
        }
    };
    ReadIPTCCharset(block);
    EnumIPTCDataSets(resource, keep);
    source.Seek(0);
    EnumIPTCDataSets(source, keep);
    MemSource resolution;
    FindPhotoshopResource(source, kResolutionResourceId, resolution);
    double horizontal = 0, vertical = 0;
    ReadPhotoshopResolution(resolution, horizontal, vertical);
    const std::vector<uint8_t> joined = ReadJPEGPhotoshopBlock(block);
    MemSource joinedSource(joined.data(), joined.size());
    MemSource joinedIPTC;
    FindPhotoshopResource(joinedSource, kIPTCResourceId, joinedIPTC);
    EnumIPTCDataSets(joinedIPTC, [&](int32_t, int32_t, const char*, const uint8_t* value, uint32_t length) {
        if (value < joined.data() || value + length > joined.data() + joined.size()) std::abort();
    });
    const std::vector<uint8_t> iptc = BuildIPTCBlock(items);
    const std::vector<uint8_t> replaced = ReplacePhotoshopResource(block, kIPTCResourceId, "Caption", iptc);
    if (replaced.size() < iptc.size()) std::abort();
    std::vector<uint8_t> embedded;
    EmbedIPTC(block, iptc, embedded);
    return 0;
}
