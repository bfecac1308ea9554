/*
 * Searches a host's table in order and hands out copies of its entries. A plain entry is copied as
 * it is, while a packed one goes through a process-wide store that inflates each block at its
 * first request. Later requests, from other contexts too, get the same bytes.
 */
#include "pssrc/core/EmbeddedFiles.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "pssrc/base/InflateBuffer.h"

namespace {

// The unpacked data of each packed block, by the block's address and both sizes; an empty entry
// records a block that does not unpack. Filled under the lock, never changed afterwards.
struct UnpackedStore {
    std::mutex lock;
    std::map<std::tuple<const uint8_t*, uint32_t, uint32_t>, std::unique_ptr<uint8_t[]>> blocks;
};

UnpackedStore& unpackedStore() {
    static UnpackedStore theStore;
    return theStore;
}

const uint8_t* unpacked(const EmbeddedFile& inFile) {
    UnpackedStore& theStore = unpackedStore();
    // Held while inflating too, so a second thread asking for the same block waits and then finds
    // the finished result.
    const std::lock_guard theGuard(theStore.lock);
    auto [theEntry, theNew] = theStore.blocks.try_emplace(std::make_tuple(inFile.data, inFile.packedSize, inFile.size));
    // The new entry starts out null and is filled only on success, so a block that is empty, too
    // large or damaged is not tried again.
    if (theNew && inFile.size > 0 && inFile.size <= EmbeddedFiles::kMaxUnpacked) {
        auto theData = std::make_unique<uint8_t[]>(inFile.size);
        if (inflateBuffer(inFile.data, inFile.packedSize, theData.get(), inFile.size)) theEntry->second = std::move(theData);
    }
    return theEntry->second.get();
}

}  // namespace

bool EmbeddedFiles::find(std::string_view inName, const char* inCategory, EmbeddedFile& outFile) const {
    for (const EmbeddedFile& theFile : mFiles) {
        if (!theFile.name || inName != theFile.name) continue;
        if (inCategory && (!theFile.category || std::strcmp(inCategory, theFile.category) != 0)) continue;
        outFile = theFile;
        if (!(theFile.flags & kEmbeddedPacked)) return true;
        outFile.data = unpacked(theFile);
        outFile.packedSize = theFile.size;
        outFile.flags &= ~kEmbeddedPacked;
        // The first match decides: when it does not unpack, later entries of the same name are not
        // tried.
        return outFile.data != nullptr;
    }
    return false;
}

std::vector<std::string_view> EmbeddedFiles::namesOf(std::string_view inCategory) const {
    std::vector<std::string_view> theNames;
    for (const EmbeddedFile& theFile : mFiles) {
        if (theFile.name && theFile.category && inCategory == theFile.category) theNames.emplace_back(theFile.name);
    }
    return theNames;
}
