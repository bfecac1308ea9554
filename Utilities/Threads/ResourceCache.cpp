/*
 * Keeps owned objects in a map by name; Find lends a pointer that lasts until the entry is
 * replaced or cleared.
 */
#include "Utilities/Threads/ResourceCache.h"

CachedResource* ResourceCache::Find(std::string_view inName) const {
    auto theFound = mObjects.find(inName);
    return theFound == mObjects.end() ? nullptr : theFound->second.get();
}

std::unique_ptr<CachedResource> ResourceCache::Insert(std::string_view inName, std::unique_ptr<CachedResource> inObject) {
    // Creates a null slot for a new name, so a first insert returns null.
    std::unique_ptr<CachedResource>& theSlot = mObjects[std::string(inName)];
    std::unique_ptr<CachedResource> theReplaced = std::move(theSlot);
    theSlot = std::move(inObject);
    return theReplaced;
}

void ResourceCache::DeleteAll() { mObjects.clear(); }
