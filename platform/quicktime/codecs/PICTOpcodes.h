// A PICT picture's opcodes walked before any of its pixels are decoded: every size the picture states
// (its frame, each pixel map, pattern and compressed picture) is held to the pixel limit, and the pixels
// of all its opcodes together to a budget, so that no opcode repeated or grown past the frame costs more
// than a picture of the largest size allowed.
#pragma once

#include "platform/quicktime/QTTypes.h"

#include <cstdint>
#include <span>

namespace qt::codecs {

// A picture may decode, over all its opcodes, the pixels of this many pictures of the largest size allowed.
constexpr int64_t kPICTWorkPictures = 2;

struct PICTWork {
    int64_t frameWidth = 0;
    int64_t frameHeight = 0;
    int64_t pixels = 0;  // decoded by all its opcodes together
    const char* why = nullptr;  // the refusal's reason, a sentence
};

// kNoErr when every size lies within inMaxPixels (0: no limit) and the sides a world can have, and the
// pixels of all opcodes within kPICTWorkPictures pictures of inMaxPixels (of the largest sides without a
// limit);
// kMemFull when one does not; kInvalidData for a frame or pixel map that is empty or damaged, and for a
// compressed picture whose size the walk cannot find as the decoder would (its JPEG frame header, found
// by libjpeg's marker rules). The walk reads each opcode's data as the decoder reads it (comments
// included). A file that ends before its end opcode is left to the decoder, which reports it.
OSErr WalkPICT(std::span<const uint8_t> inBytes, int64_t inMaxPixels, PICTWork& outWork);

}  // namespace qt::codecs
