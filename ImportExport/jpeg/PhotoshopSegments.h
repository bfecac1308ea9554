// The Photoshop image resources of a JPEG picture. They travel in APP13 segments whose payload starts with
// "Photoshop 3.0" and its NUL; a block too large for one segment is cut into consecutive segments, each
// with that header, at any byte. Read, the resources of every such segment join into one block; written,
// a block becomes as many segments as it needs. Pure functions over memory; any thread.
#pragma once

#include "ImportExport/jpeg/JPEGParser.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The most a segment's payload holds: a 16-bit length that counts itself.
inline constexpr size_t kMaxSegmentPayload = 0xFFFF - 2;

struct PhotoshopSegments {
    std::vector<uint8_t> resources;  // the joined resources, without the headers
    struct Span {
        size_t begin = 0, end = 0;   // marker, length word and payload
    };
    std::vector<Span> segments;      // the Photoshop APP13 segments, in order
};

// The Photoshop APP13 segments the walk of inParser over inImage found, cut to the data, and their joined
// resources. Other APP13 segments are not among them.
PhotoshopSegments JoinPhotoshopSegments(std::span<const uint8_t> inImage, const JPEGParser& inParser);
// The APP13 segments (marker, length word, header and part of the block) that carry inResources.
std::vector<uint8_t> PhotoshopAPP13Segments(std::span<const uint8_t> inResources);
// The joined resources of the Photoshop APP13 segments of JPEG data; empty without such segments or when
// the data is not JPEG. Never throws.
std::vector<uint8_t> ReadJPEGPhotoshopBlock(std::span<const uint8_t> inImage);
