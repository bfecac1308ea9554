/*
 * Hands each call straight to malloc, realloc or free, whose rules for zero sizes apply.
 */
#include "Utilities/Channels/MemAlloc.h"

#include <cstdlib>

void* MemAlloc(size_t inBytes, const char*) { return std::malloc(inBytes); }

void* MemRealloc(void* inBlock, size_t inBytes, const char*) { return std::realloc(inBlock, inBytes); }

void MemFree(void* inBlock, const char*) { std::free(inBlock); }
