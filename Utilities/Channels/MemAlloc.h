// The heap wrappers through which the block store and channel take memory. The tag names the
// allocation for the caller's benefit and is otherwise ignored.
#pragma once

#include <cstddef>

void* MemAlloc(size_t inBytes, const char* inTag);  // null when the heap is exhausted
void* MemRealloc(void* inBlock, size_t inBytes, const char* inTag);  // null on failure; inBlock stays valid
void MemFree(void* inBlock, const char* inTag);  // a null block is ignored
