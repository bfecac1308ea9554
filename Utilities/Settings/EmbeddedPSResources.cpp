/*
 * Lends the built-in table to a callback; a null callback gives 0.
 */
#include "Utilities/Settings/EmbeddedPSResources.h"

int GetEmbeddedPSResources(EmbeddedPSResourcesProc inProc, void* inUser) {
    return inProc ? inProc(inUser, kEmbeddedPSResources, kEmbeddedPSResourceCount) : 0;
}
