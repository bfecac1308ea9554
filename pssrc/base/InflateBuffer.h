// One-shot inflate of a zlib stream from one memory block into another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"

// True when the whole zlib stream of inPacked inflated into outData and filled exactly inSize bytes;
// false for a damaged stream, one that does not fit, or one that ends short of inSize.
QPS_EXPORT bool inflateBuffer(const uint8_t* inPacked, size_t inPackedSize, uint8_t* outData, size_t inSize);
