/*
 * Finds a built-in profile by a linear, case-insensitive search of the generated table; the first
 * match wins and null names find nothing.
 */
#include "Graphics/Color/ICCResources.h"

#include <strings.h>

const char kICCResourceType[] = "ICC";

const ICCResourceEntry* FindICCResource(const char* inName, const char* inType) {
    if (!inName || !inType || strcasecmp(inType, kICCResourceType) != 0) return nullptr;
    for (size_t i = 0; i < kBuiltinICCProfileCount; ++i)
        if (strcasecmp(kBuiltinICCProfiles[i].mName, inName) == 0) return &kBuiltinICCProfiles[i];
    return nullptr;
}
