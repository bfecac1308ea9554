/*
 * Splits the file by the preview rule and measures its box once, at construction; later calls only
 * hand out the results.
 */
#include "ImportExport/eps/EPSFStream.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kBoxComment = "%%BoundingBox:";
constexpr size_t kMaxLine = 256;

IntRect ReadBoundingBox(std::span<const uint8_t> inPostScript) {
    const std::string_view theText(reinterpret_cast<const char*>(inPostScript.data()), inPostScript.size());
    const size_t theStart = theText.find(kBoxComment);
    if (theStart == std::string_view::npos) return {};
    std::string_view theRest = theText.substr(theStart + kBoxComment.size());
    // Without a line end the search gives npos, the largest size, so the smaller limits decide.
    theRest = theRest.substr(0, std::min({theRest.find_first_of("\r\n"), theRest.size(), kMaxLine}));
    const std::string theLine(theRest);
    int32_t theValues[4] = {0, 0, 0, 0};
    std::sscanf(theLine.c_str(), "%d %d %d %d", &theValues[0], &theValues[1], &theValues[2], &theValues[3]);
    // Subtracted in 64 bits, since two 32-bit corners can lie further apart than 32 bits hold. "10
    // 20 110 220" gives (0, 0, 100, 200).
    const auto theWidth = int64_t(theValues[2]) - theValues[0], theHeight = int64_t(theValues[3]) - theValues[1];
    if (theWidth < INT32_MIN || theWidth > INT32_MAX || theHeight < INT32_MIN || theHeight > INT32_MAX) return {};
    return {0, 0, int32_t(theWidth), int32_t(theHeight)};
}

}  // namespace

// The box is read from mSections, so that member must stay declared before mBox.
EPSFStream::EPSFStream(std::span<const uint8_t> inData)
    : mSections(SplitEPSSections(inData, EPSSplitRule::kPreview)), mBox(ReadBoundingBox(mSections.postScript)) {}
