// PICT pictures, read by MagickCore's PICT coder over the bytes given.
#pragma once

#include "platform/quicktime/engine/PictureCodec.h"

namespace qt::engine {

// Whether the bytes look like a PICT file: a 512-byte header of zeros, the picture's size and a frame
// that is not empty, then the version opcode of a version 1 or 2 picture.
bool LooksLikePICT(std::span<const uint8_t> inBytes);

// The PICT file's picture. Its frame is held to the calling thread's bounds before anything is decoded;
// the coder is called straight (never another format's, whatever the bytes hold), reads only these bytes
// and stops at the deadline where it reports progress.
OSErr DecodePICT(std::span<const uint8_t> inBytes, DecodedPicture& outPicture);

}  // namespace qt::engine
