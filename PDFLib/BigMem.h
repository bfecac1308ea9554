// Variable-sized byte blocks of the PDF document library. Each block records its usable size in a
// header in front of the bytes; blocks over 16 MB live in a mapped temporary file instead of the heap.
// A block belongs to whoever holds it; nothing here is shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kBigMemFileThreshold = size_t(16) << 20;

// A new block of inSize bytes (contents undefined), or null when no memory is left.
void* BigMemAlloc(size_t inSize);
// Frees a block from BigMemAlloc; null is ignored.
void BigMemFree(void* inBlock);
// A block of inSize bytes holding the old contents (as many as fit). A shrinking resize keeps the block
// and lowers its recorded size. Otherwise the old block is freed, also when the new allocation failed:
// a null result means the old block is lost.
void* BigMemRealloc(void* inBlock, size_t inSize);
// The recorded size of a block, 0 for null.
size_t BigMemSize(const void* inBlock);
