// The library's built-in ICC profiles, resources of type "ICC" named "SRGB" (an sRGB display profile),
// "CMYK" (an output profile of a coated offset press) and "GRAY" (a gray display profile). Their bytes
// are generated at build time (resources/icc) and compiled in; they are constant and may be read by any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct ICCResourceEntry {
    const char* mName;
    const uint8_t* mData;
    size_t mSize;
};

// The generated table.
extern const ICCResourceEntry kBuiltinICCProfiles[];
extern const size_t kBuiltinICCProfileCount;

extern const char kICCResourceType[];  // "ICC"

// The resource of that type and name (both compared without case, as resource names are), or null.
const ICCResourceEntry* FindICCResource(const char* inName, const char* inType = kICCResourceType);
