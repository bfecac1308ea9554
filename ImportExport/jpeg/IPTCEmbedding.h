// Putting IPTC data into a JPEG picture: the IPTC block becomes the Photoshop resource 0x0404 named
// "Caption" in the picture's Photoshop resource block. Every other resource of that block is kept byte for
// byte and in its order (the new resource replaces the first 0x0404 one and comes first when there was
// none); the block, joined from all the picture's Photoshop APP13 segments, goes back in as many
// consecutive APP13 segments as it needs, where the first of them was, or else after the JFIF APP0
// segment, or else right after the start-of-image marker. Every XMP APP1 segment (the packet and its
// extensions) is cut out, as it would contradict the new IPTC data. Every other byte is kept, so the pixels are unchanged. Pure functions over
// memory; any thread.
#pragma once

#include "Graphics/Metadata/IPTCUtils.h"

#include <cstdint>
#include <span>
#include <vector>

enum class EmbedResult {
    kDone,
    kNotJPEG,   // the data does not start with a start-of-image marker: nothing is made
    kTooLarge,  // the IPTC block is 2 GiB or more, more than a resource's size field can tell
};

// The picture with the IPTC block (BuildIPTCBlock) embedded as described above, in outImage (left empty
// unless kDone).
EmbedResult EmbedIPTC(std::span<const uint8_t> inImage, std::span<const uint8_t> inIPTCBlock, std::vector<uint8_t>& outImage);
