// A per-thread cache of named resources (the colour code keeps its built-in ICC profiles here), kept in
// the calling thread's ThreadBlock. Used by that thread only; no lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

// Base of every object a ResourceCache can own.
class CachedResource {
public:
    virtual ~CachedResource() = default;
};

class ResourceCache {
public:
    ResourceCache() = default;
    ~ResourceCache() { DeleteAll(); }
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    // The object stored under the name (names compare as bytes), or null. Owned by the cache.
    CachedResource* Find(std::string_view inName) const;
    // Stores the object under the name. An object already stored there is not deleted by the cache: it is
    // handed back to the caller, who may still be using it.
    std::unique_ptr<CachedResource> Insert(std::string_view inName, std::unique_ptr<CachedResource> inObject);
    // Deletes every stored object and empties the cache.
    void DeleteAll();

private:
    std::map<std::string, std::unique_ptr<CachedResource>, std::less<>> mObjects;
};
