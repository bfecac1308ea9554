// Putting IPTC data into a JPEG picture: the items become an IPTC block wrapped as the Photoshop
// resource 0x0404 named "Caption", carried by one APP13 segment. The segment replaces the picture's last
// APP13 segment, or goes after its JFIF APP0 segment, or right after the start-of-image marker; an XMP
// APP1 segment is cut out, as it would contradict the new IPTC data. Every other byte is kept, so the
// pixels are unchanged. Pure functions over memory; any thread.
#pragma once

#include "Graphics/Metadata/IPTCUtils.h"

#include <cstdint>
#include <span>
#include <vector>

enum class EmbedResult {
    kDone,
    kNotJPEG,   // the data does not start with a start-of-image marker: nothing is made
    kTooLarge,  // the IPTC data does not fit one APP13 segment (65533 bytes of payload)
};

// The APP13 payload for the items: "Photoshop 3.0", then the resource 0x0404 "Caption" holding the
// block BuildIPTCBlock makes.
std::vector<uint8_t> BuildIPTCPayload(std::span<const IPTCItemView> inItems);

// The picture with the payload embedded as described above, in outImage (left empty unless kDone).
EmbedResult EmbedAPP13(std::span<const uint8_t> inImage, std::span<const uint8_t> inPayload, std::vector<uint8_t>& outImage);
