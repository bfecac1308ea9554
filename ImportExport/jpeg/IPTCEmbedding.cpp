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
    if (!theParser.mSOISeen) return EmbedResult::kNotJPEG;

    const PhotoshopSegments theOld = JoinPhotoshopSegments(inImage, theParser);
    const std::vector<uint8_t> theNew =
        PhotoshopAPP13Segments(ReplacePhotoshopResource(theOld.resources, kIPTCResourceId, "Caption", inIPTCBlock));
    std::vector<PhotoshopSegments::Span> theReplaced = theOld.segments;  // the first gives way to the new ones
    if (theReplaced.empty()) {
        const size_t theAfter =
            theParser.mJFIFSeen ? size_t(std::min<uint64_t>(theParser.mAPP0Position + theParser.mAPP0Length, inImage.size()))
                                : 2;
        theReplaced.push_back({theAfter, theAfter});
    }
    outImage.reserve(inImage.size() + theNew.size());
    size_t theCopied = 0;
    for (const PhotoshopSegments::Span& theSpan : theReplaced) {
        outImage.insert(outImage.end(), inImage.begin() + theCopied, inImage.begin() + theSpan.begin);
        if (&theSpan == &theReplaced.front()) outImage.insert(outImage.end(), theNew.begin(), theNew.end());
        theCopied = theSpan.end;
    }
    outImage.insert(outImage.end(), inImage.begin() + theCopied, inImage.end());

    if (theParser.mXMPPosition != 0) {
        MemSource theOutputSource(outImage.data(), outImage.size());
        JPEGParser theOutput;
        WalkJPEGMarkers(theOutputSource, theOutput);
        if (theOutput.mXMPPosition >= 4 && theOutput.mXMPPosition <= outImage.size()) {
            const size_t theBegin = size_t(theOutput.mXMPPosition - 4);
            const size_t theEnd = size_t(std::min<uint64_t>(theOutput.mXMPPosition + theOutput.mXMPLength, outImage.size()));
            outImage.erase(outImage.begin() + theBegin, outImage.begin() + theEnd);
        }
    }
    return EmbedResult::kDone;
}
