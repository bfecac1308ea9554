/*
 * Rebuilds a JPEG with a new IPTC block by copying the bytes around a sorted list of cuts and
 * putting the new Photoshop segments in at one point. The marker walk supplies the positions, and
 * the pixels are never decoded.
 */
#include "ImportExport/jpeg/IPTCEmbedding.h"

#include "ImportExport/jpeg/JPEGParser.h"
#include "ImportExport/jpeg/PhotoshopSegments.h"
#include "Utilities/Files/MemSource.h"

#include <algorithm>

namespace {

constexpr size_t kMaxResourceData = 0x7FFFFFFF;

}  // namespace

EmbedResult EmbedIPTC(std::span<const uint8_t> inImage, std::span<const uint8_t> inIPTCBlock, std::vector<uint8_t>& outImage) {
    outImage.clear();
    if (inIPTCBlock.size() > kMaxResourceData) return EmbedResult::kTooLarge;
    MemSource theSource(inImage.data(), inImage.size());
    JPEGParser theParser;
    WalkJPEGMarkers(theSource, theParser);
    // Without a start-of-image marker no positions can be relied on, so nothing is built.
    if (!theParser.mSOISeen) return EmbedResult::kNotJPEG;

    const PhotoshopSegments theOld = JoinPhotoshopSegments(inImage, theParser);
    const std::vector<uint8_t> theNew =
        PhotoshopAPP13Segments(ReplacePhotoshopResource(theOld.resources, kIPTCResourceId, "Caption", inIPTCBlock));
    // The new segments go where the first Photoshop segment was, else after the JFIF segment, else after
    // the start-of-image marker; the old Photoshop segments and every XMP segment are cut out.
    size_t theInsert = 2;
    if (!theOld.segments.empty()) theInsert = theOld.segments.front().begin;
    else if (theParser.mJFIFSeen) theInsert = size_t(std::min<uint64_t>(theParser.mAPP0Position + theParser.mAPP0Length, inImage.size()));
    std::vector<PhotoshopSegments::Span> theCuts = theOld.segments;
    for (const JPEGParser::Payload& theXMP : theParser.mXMPSegments) {
        // A payload position lies after the two marker bytes and two length bytes, so the cut
        // starts 4 earlier: a payload at 24 of length 100 cuts 20 to 124. A position below 4 would
        // wrap round.
        if (theXMP.position < 4 || theXMP.position > inImage.size()) continue;
        theCuts.push_back({size_t(theXMP.position - 4), size_t(std::min<uint64_t>(theXMP.position + theXMP.length, inImage.size()))});
    }
    std::ranges::sort(theCuts, {}, &PhotoshopSegments::Span::begin);

    outImage.reserve(inImage.size() + theNew.size());
    size_t theCopied = 0;
    bool theInserted = false;
    auto theCopyTo = [&](size_t inEnd) {
        // Copies up to inEnd and adds the new segments on the way, once, when the insertion point
        // lies in this stretch. An insertion point equal to a cut's start is included, so replaced
        // segments give way to the new ones there.
        if (!theInserted && theInsert >= theCopied && theInsert <= inEnd) {
            outImage.insert(outImage.end(), inImage.begin() + theCopied, inImage.begin() + theInsert);
            outImage.insert(outImage.end(), theNew.begin(), theNew.end());
            theCopied = theInsert;
            theInserted = true;
        }
        outImage.insert(outImage.end(), inImage.begin() + theCopied, inImage.begin() + inEnd);
        theCopied = inEnd;
    };
    for (const PhotoshopSegments::Span& theCut : theCuts) {
        // A cut starting inside one already made is skipped, or bytes would be copied twice.
        if (theCut.begin < theCopied) continue;
        theCopyTo(theCut.begin);
        theCopied = theCut.end;
    }
    theCopyTo(inImage.size());
    return EmbedResult::kDone;
}
