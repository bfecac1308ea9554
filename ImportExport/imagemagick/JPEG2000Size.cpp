/*
 * Finds the codestream header in a bare codestream or inside a box file and computes from it how
 * many samples the picture states. ReadJPEG2000Size recognises the form by its first bytes, walks
 * the top-level boxes if needed and hands the codestream's bytes to ReadCodestream. The output is
 * written only when kRead is answered.
 */
#include "ImportExport/imagemagick/JPEG2000Size.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint8_t kBoxSignature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};  // SOC, then SIZ

// Does no bounds check of its own: callers make sure that inAt + inCount lies within the bytes.
uint64_t BigEndian(std::span<const uint8_t> inBytes, size_t inAt, size_t inCount) {
    uint64_t theValue = 0;
    for (size_t i = 0; i < inCount; ++i) theValue = theValue << 8 | inBytes[inAt + i];
    return theValue;
}

bool StartsWith(std::span<const uint8_t> inBytes, std::span<const uint8_t> inPrefix) {
    return inBytes.size() >= inPrefix.size() && std::equal(inPrefix.begin(), inPrefix.end(), inBytes.begin());
}

uint64_t CeilDiv(uint64_t inValue, uint64_t inBy) { return (inValue + inBy - 1) / inBy; }

// The SIZ segment of a codestream that starts with SOC.
JPEG2000Header ReadCodestream(std::span<const uint8_t> inBytes, JPEG2000Size& outSize) {
    constexpr size_t kFixed = 4 + 38;  // SOC and SIZ's marker, then its fields up to Csiz
    if (!StartsWith(inBytes, kCodestreamStart) || inBytes.size() < kFixed + 2) return JPEG2000Header::kDamaged;
    const uint64_t theLength = BigEndian(inBytes, 4, 2);
    const uint64_t theX = BigEndian(inBytes, 8, 4), theY = BigEndian(inBytes, 12, 4);
    const uint64_t theX0 = BigEndian(inBytes, 16, 4), theY0 = BigEndian(inBytes, 20, 4);
    const uint64_t theComponents = BigEndian(inBytes, 40, 2);
    // The length must fit the component count exactly, at three bytes each: 3 components need 47.
    // Width and height come out positive because the end must lie beyond the offset.
    if (theComponents == 0 || theLength != 38 + 3 * theComponents || inBytes.size() < kFixed + 3 * theComponents ||
        theX <= theX0 || theY <= theY0)
        return JPEG2000Header::kDamaged;
    JPEG2000Size theSize;
    theSize.width = int64_t(theX - theX0);
    theSize.height = int64_t(theY - theY0);
    theSize.components = int32_t(theComponents);
    for (uint64_t c = 0; c < theComponents; ++c) {
        const size_t theAt = kFixed + 3 * c;
        // With theX 5, theX0 1 and a step of 2, the component has 3 - 1 = 2 columns, at 2 and 4.
        const uint64_t theXStep = inBytes[theAt + 1], theYStep = inBytes[theAt + 2];
        if (theXStep == 0 || theYStep == 0) return JPEG2000Header::kDamaged;
        // The low seven bits hold the depth less one, the top bit marks signed samples: 0x07 and
        // 0x87 both mean 8 bits.
        theSize.deepest = std::max(theSize.deepest, int32_t(inBytes[theAt] & 0x7F) + 1);
        // Each side is below 2^32, so the product fits; the sum stops at the largest count.
        const uint64_t theSamples =
            (CeilDiv(theX, theXStep) - CeilDiv(theX0, theXStep)) * (CeilDiv(theY, theYStep) - CeilDiv(theY0, theYStep));
        // Both terms are at most INT64_MAX, so their unsigned sum cannot wrap before it is cut.
        theSize.samples = int64_t(std::min<uint64_t>(uint64_t(theSize.samples) + std::min<uint64_t>(theSamples, INT64_MAX),
                                                     INT64_MAX));
    }
    outSize = theSize;
    return JPEG2000Header::kRead;
}

}  // namespace

JPEG2000Header ReadJPEG2000Size(std::span<const uint8_t> inBytes, JPEG2000Size& outSize) {
    if (StartsWith(inBytes, kCodestreamStart)) return ReadCodestream(inBytes, outSize);
    if (!StartsWith(inBytes, kBoxSignature)) return JPEG2000Header::kNone;
    // The top-level boxes, up to the codestream box.
    for (uint64_t theAt = 0; theAt + 8 <= inBytes.size();) {
        uint64_t theLength = BigEndian(inBytes, theAt, 4);
        uint64_t theHeader = 8;
        // Length 1 means that the real length follows the type as eight bytes.
        if (theLength == 1) {
            if (theAt + 16 > inBytes.size()) break;
            theLength = BigEndian(inBytes, theAt + 8, 8);
            theHeader = 16;
        } else if (theLength == 0) {
            theLength = inBytes.size() - theAt;  // the last box runs to the end
        }
        // A length shorter than its own header could keep theAt from advancing; comparing with the
        // bytes left avoids a sum that might overflow.
        if (theLength < theHeader || theLength > inBytes.size() - theAt) break;
        if (std::memcmp(inBytes.data() + theAt + 4, "jp2c", 4) == 0)
            return ReadCodestream(inBytes.subspan(theAt + theHeader, theLength - theHeader), outSize);
        theAt += theLength;
    }
    return JPEG2000Header::kDamaged;
}
