// The start of a PICT file: a 512-byte file header (zeros, or an application's own data), the picture's
// size (2 bytes), its frame (top, left, bottom, right) and the version opcode. A PICT is told by its
// picture header, whatever the file header holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qt {

constexpr size_t kPICTFileHeader = 512;
constexpr size_t kPICTFrameAt = kPICTFileHeader + 2;
constexpr size_t kPICTVersionAt = kPICTFrameAt + 8;

inline int32_t PICTWord(const uint8_t* inBytes) { return int16_t(uint16_t(inBytes[0] << 8 | inBytes[1])); }

// Whether the bytes look like a PICT file: a frame that is not empty, then the version opcode of a
// version 1 or 2 picture.
inline bool LooksLikePICT(std::span<const uint8_t> inBytes) {
    if (inBytes.size() < kPICTVersionAt + 4) return false;
    const uint8_t* v = inBytes.data() + kPICTVersionAt;
    const bool theVersion = (v[0] == 0x11 && v[1] == 0x01) || (v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF);
    const uint8_t* f = inBytes.data() + kPICTFrameAt;
    return theVersion && PICTWord(f + 4) > PICTWord(f) && PICTWord(f + 6) > PICTWord(f + 2);
}

}  // namespace qt
