// PICT pictures, read by MagickCore's PICT coder over the bytes given.
#pragma once

#include "platform/quicktime/codecs/CodecHost.h"

namespace qt::codecs {

// The PICT file's picture. Its frame is held to the calling thread's bounds before anything is decoded;
// the coder is called straight (never another format's, whatever the bytes hold), reads only these bytes
// and stops at the deadline where it reports progress.
OSErr DecodePICT(std::span<const uint8_t> inBytes, DecodedPicture& outPicture);

}  // namespace qt::codecs
