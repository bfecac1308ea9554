/*
 * Converts between one block of Photoshop resources and the APP13 segments that carry it. Reading
 * walks the markers, keeps the segments with the right header and appends what follows it; writing
 * cuts the block into parts and puts marker, length and header before each.
 */
#include "ImportExport/jpeg/PhotoshopSegments.h"

#include "Utilities/Files/MemSource.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr char kPhotoshopSegmentHeader[] = "Photoshop 3.0";  // with its NUL
constexpr size_t kSegmentHeaderSize = sizeof kPhotoshopSegmentHeader;

}  // namespace

PhotoshopSegments JoinPhotoshopSegments(std::span<const uint8_t> inImage, const JPEGParser& inParser) {
    PhotoshopSegments theJoined;
    for (const JPEGParser::Payload& theSegment : inParser.mAPP13Segments) {
        // The recorded span starts 4 bytes before the payload, so a smaller position would wrap
        // below zero.
        if (theSegment.position < 4 || theSegment.position > inImage.size()) continue;
        const size_t theBegin = size_t(theSegment.position);
        const size_t theEnd = size_t(std::min<uint64_t>(theSegment.position + theSegment.length, inImage.size()));
        if (theEnd - theBegin < kSegmentHeaderSize ||
            std::memcmp(inImage.data() + theBegin, kPhotoshopSegmentHeader, kSegmentHeaderSize) != 0)
            continue;
        theJoined.resources.insert(theJoined.resources.end(), inImage.begin() + theBegin + kSegmentHeaderSize,
                                   inImage.begin() + theEnd);
        theJoined.segments.push_back({theBegin - 4, theEnd});
    }
    return theJoined;
}

std::vector<uint8_t> PhotoshopAPP13Segments(std::span<const uint8_t> inResources) {
    // 65533 - 14 leaves 65519 resource bytes per segment.
    constexpr size_t kPart = kMaxSegmentPayload - kSegmentHeaderSize;
    std::vector<uint8_t> theSegments;
    theSegments.reserve(inResources.size() + (inResources.size() / kPart + 1) * (4 + kSegmentHeaderSize));
    size_t theDone = 0;
    // Testing at the end makes an empty block yield one segment holding just the header.
    do {
        const size_t thePart = std::min(kPart, inResources.size() - theDone);
        // The length counts its own 2 bytes: 70000 resource bytes become parts of 65519 and 4481,
        // with lengths 65535 and 4497.
        const size_t theLength = 2 + kSegmentHeaderSize + thePart;
        theSegments.insert(theSegments.end(), {0xFF, 0xED, uint8_t(theLength >> 8), uint8_t(theLength)});
        theSegments.insert(theSegments.end(), std::begin(kPhotoshopSegmentHeader), std::end(kPhotoshopSegmentHeader));
        theSegments.insert(theSegments.end(), inResources.begin() + theDone, inResources.begin() + theDone + thePart);
        theDone += thePart;
    } while (theDone < inResources.size());
    return theSegments;
}

std::vector<uint8_t> ReadJPEGPhotoshopBlock(std::span<const uint8_t> inImage) {
    MemSource theSource(inImage.data(), inImage.size());
    JPEGParser theParser;
    WalkJPEGMarkers(theSource, theParser);
    if (!theParser.mSOISeen) return {};
    return JoinPhotoshopSegments(inImage, theParser).resources;
}
