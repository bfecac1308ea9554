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
