// PICT pictures, read by MagickCore's PICT coder over the bytes given.
#pragma once

#include "platform/quicktime/codecs/CodecHost.h"

namespace qt::codecs {

// The PICT file's picture. Its opcodes are walked first (PICTOpcodes.h): every size they state is held to
// the calling thread's pixel limit and their pixels together to a budget before anything is decoded. The
// coder is called straight (never another format's, whatever the bytes hold) over a copy of these bytes, in
// the codec worker the call ends at its deadline (engine/CodecWorker.h); past the deadline it is told to stop.
OSErr DecodePICT(std::span<const uint8_t> inBytes, DecodedPicture& outPicture);

}  // namespace qt::codecs
