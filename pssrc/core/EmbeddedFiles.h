// The files a host builds into its program (resources, fonts, profiles) and hands to a context.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pssrc/base/PSCEExport.h"

// One entry of a host's table (the exported QPS_EmbeddedFileMap).
struct EmbeddedFile {
    const char* name;
    const uint8_t* data;
    uint32_t packedSize;  // the size as stored
    uint32_t size;        // the size after unpacking
    int32_t flags;        // kEmbeddedPacked: the data is a zlib stream
    const char* category; // resource category, or null
};
inline constexpr int32_t kEmbeddedPacked = 1;

// Ownership: the entries' texts and data are borrowed (they live as long as the host's program); a packed entry
// is unpacked once per process into storage that is never freed nor changed, shared read-only by every
// context on every thread. One context uses its list from one thread at a time.
class QPS_EXPORT EmbeddedFiles {
public:
    // Entries larger than this when unpacked are not unpacked (found as missing).
    static constexpr uint32_t kMaxUnpacked = 256u << 20;

    // Entries added later are found after those added before.
    void add(const EmbeddedFile& inFile) { mFiles.push_back(inFile); }
    // The entry of that name (and category, when one is given), names and categories compared exactly;
    // a packed entry comes back unpacked (kEmbeddedPacked clear). false when none matches, or when a
    // packed entry does not unpack to its size.
    bool find(std::string_view inName, const char* inCategory, EmbeddedFile& outFile) const;
    // The names of the entries of a category, in table order.
    std::vector<std::string_view> namesOf(std::string_view inCategory) const;

private:
    std::vector<EmbeddedFile> mFiles;
};
