#include "ImportExport/jpeg/IPTCEmbedding.h"

#include "ImportExport/jpeg/JPEGParser.h"
#include "Utilities/Files/MemSource.h"

#include <algorithm>

namespace {

constexpr size_t kMaxSegmentPayload = 0xFFFF - 2;

struct Span {
    size_t begin = 0, end = 0;
};

// Walks the markers; a walk that fails on damaged data keeps what it recorded before.
void Walk(std::span<const uint8_t> inImage, JPEGParser& ioParser, MemSource& ioSource) {
    ioSource.SetData(inImage.data(), inImage.size());
    ioParser.SetSource(&ioSource);
    try {
        ioParser.Parse();
    } catch (const JPEGParser::Failure&) {
    }
}

// The segment (marker, length word and payload) whose payload starts at inPosition, cut to the data.
Span Segment(uint64_t inPosition, uint64_t inLength, size_t inSize) {
    const size_t theBegin = size_t(std::min<uint64_t>(inPosition - 4, inSize));
    return {theBegin, size_t(std::min<uint64_t>(inPosition + inLength, inSize))};
}

}  // namespace

std::vector<uint8_t> BuildIPTCPayload(std::span<const IPTCItemView> inItems) {
    return BuildPhotoshopResource(kIPTCResourceId, "Caption", BuildIPTCBlock(inItems));
}

EmbedResult EmbedAPP13(std::span<const uint8_t> inImage, std::span<const uint8_t> inPayload, std::vector<uint8_t>& outImage) {
    outImage.clear();
    if (inPayload.size() > kMaxSegmentPayload) return EmbedResult::kTooLarge;
    MemSource theSource;
    JPEGParser theParser;
    Walk(inImage, theParser, theSource);
    if (!theParser.mSOISeen) return EmbedResult::kNotJPEG;

    Span theReplaced;
    if (theParser.mAPP13Position != 0) {
        theReplaced = Segment(theParser.mAPP13Position, theParser.mAPP13Length, inImage.size());
    } else if (theParser.mJFIFSeen) {
        const size_t theEnd = size_t(std::min<uint64_t>(theParser.mAPP0Position + theParser.mAPP0Length, inImage.size()));
        theReplaced = {theEnd, theEnd};
    } else {
        theReplaced = {2, 2};
    }
    const size_t theSegment = inPayload.size() + 2;
    outImage.reserve(inImage.size() + theSegment + 2);
    outImage.insert(outImage.end(), inImage.begin(), inImage.begin() + theReplaced.begin);
    outImage.insert(outImage.end(), {0xFF, 0xED, uint8_t(theSegment >> 8), uint8_t(theSegment)});
    outImage.insert(outImage.end(), inPayload.begin(), inPayload.end());
    outImage.insert(outImage.end(), inImage.begin() + theReplaced.end, inImage.end());

    if (theParser.mXMPPosition != 0) {
        JPEGParser theOutput;
        Walk(outImage, theOutput, theSource);
        if (theOutput.mXMPPosition != 0) {
            const Span theXMP = Segment(theOutput.mXMPPosition, theOutput.mXMPLength, outImage.size());
            outImage.erase(outImage.begin() + theXMP.begin, outImage.begin() + theXMP.end);
        }
    }
    return EmbedResult::kDone;
}
