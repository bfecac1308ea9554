// The layout of a PICT file's start, which tells a PICT by its bytes (SniffPicture) and bounds its
// frame before decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qt::engine {

constexpr size_t kPICTFileHeader = 512;
// After the file header: the picture's size (2 bytes), its frame (top, left, bottom, right), the version.
constexpr size_t kPICTFrameAt = kPICTFileHeader + 2;
constexpr size_t kPICTVersionAt = kPICTFrameAt + 8;

inline int32_t PICTWord(const uint8_t* inBytes) { return int16_t(uint16_t(inBytes[0] << 8 | inBytes[1])); }

// Whether the bytes look like a PICT file: a 512-byte header of zeros, the picture's size and a frame
// that is not empty, then the version opcode of a version 1 or 2 picture.
bool LooksLikePICT(std::span<const uint8_t> inBytes);

}  // namespace qt::engine
