// Obtaining the planes of a buffer from the pool, all or none usable.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills outPlanes[0..inCount) with blocks of inBytes each; true when all were obtained. When the
// heap has nothing left the rest stay null and false is answered (the caller frees what it got with
// freePlanes). Any other failure (the job's memory cap) frees them all before it goes on.
bool allocPlanes(uint8_t** outPlanes, int inCount, size_t inBytes);
// Frees and nulls outPlanes[0..inCount).
void freePlanes(uint8_t** ioPlanes, int inCount);

// A count for the 32-bit fields of a buffer (row sizes), kept at the largest int when it is more.
inline int32_t saturate32(int64_t inCount) { return inCount > INT32_MAX ? INT32_MAX : static_cast<int32_t>(inCount); }

// A page plane of inBytes, not cleared; throws as MemoryPool::allocMem. A plane of 2 MB or more starts
// on a 2 MB boundary, with huge pages asked for over its whole 2 MB blocks, so that painting it row by
// row faults once per 2 MB rather than once per 4 kB (faults on fresh memory are slow on virtual
// machines); its block then holds 2 MB more than the plane, never touched.
uint8_t* allocPagePlane(size_t inBytes);
// Frees a plane of allocPagePlane of that size; null is ignored.
void freePagePlane(uint8_t* inPlane, size_t inBytes);
