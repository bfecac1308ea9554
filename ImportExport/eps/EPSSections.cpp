/*
 * Cuts a file into views without copying: an outer MacBinary wrapper is taken off first, then a
 * DOS EPS header is looked for in what remains. The split rule decides whether the wrapper counts
 * and whether Ctrl-D bytes are removed. Only the PICT preview is copied, because it needs a header
 * in front of it.
 */
#include "ImportExport/eps/EPSSections.h"

#include "ImportExport/MacBinary.h"
#include "Utilities/Files/MacResFork.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

namespace {

constexpr size_t kMinimumSize = 32;
constexpr size_t kMaxHeaderLine = 256;
constexpr uint8_t kCtrlD = 4;
constexpr uint32_t kPICTType = 0x50494354;  // 'PICT'
constexpr int16_t kPreviewID = 256;
constexpr size_t kPICTHeaderSize = 512;

uint32_t ReadLittleEndian32(const uint8_t* inBytes) {
    return uint32_t(inBytes[0]) | uint32_t(inBytes[1]) << 8 | uint32_t(inBytes[2]) << 16 | uint32_t(inBytes[3]) << 24;
}

std::span<const uint8_t> Section(std::span<const uint8_t> inData, size_t inHeaderOffset) {
    // Held in 64 bits so that the sum of two 32-bit numbers cannot wrap: offset 0xFFFFFFFF with
    // length 2 would come out as 1 in 32 bits and pass the test.
    const uint64_t theOffset = ReadLittleEndian32(inData.data() + inHeaderOffset);
    const uint64_t theLength = ReadLittleEndian32(inData.data() + inHeaderOffset + 4);
    if (theOffset + theLength > inData.size()) return {};
    return inData.subspan(size_t(theOffset), size_t(theLength));
}

EPSSections SplitData(std::span<const uint8_t> inData, EPSSplitRule inRule) {
    EPSSections theSections;
    // The header fields read below end at byte 28, so this minimum also keeps those reads inside
    // the data.
    if (inData.size() < kMinimumSize) return theSections;
    if (ReadLittleEndian32(inData.data()) != kDOSEPSKey) {
        theSections.postScript = inData;
    } else {
        theSections.postScript = Section(inData, 4);
        theSections.metafile = Section(inData, 12);
        theSections.tiff = Section(inData, 20);
        // A leading Ctrl-D is dropped only from a DOS EPS section; the trailing one further down
        // is dropped from either form.
        if (inRule == EPSSplitRule::kRenderer && theSections.postScript.size() > 1 &&
            theSections.postScript.front() == kCtrlD)
            theSections.postScript = theSections.postScript.subspan(1);
    }
    if (inRule == EPSSplitRule::kRenderer && !theSections.postScript.empty() && theSections.postScript.back() == kCtrlD)
        theSections.postScript = theSections.postScript.first(theSections.postScript.size() - 1);
    return theSections;
}

}  // namespace

bool HasEPSFHeader(std::span<const uint8_t> inPostScript) {
    const std::string_view theText(reinterpret_cast<const char*>(inPostScript.data()), inPostScript.size());
    const size_t theEnd = std::min(theText.find_first_of("\r\n"), theText.size());
    // When no line end is found, theEnd is the whole size, so a long text without line breaks is
    // refused too.
    if (theEnd >= kMaxHeaderLine) return false;
    const std::string_view theLine = theText.substr(0, theEnd);
    return theLine.starts_with("%!PS-Adobe") && theLine.find("EPSF") != std::string_view::npos;
}

EPSSections SplitEPSSections(std::span<const uint8_t> inData, EPSSplitRule inRule) {
    // The wrapper's reader takes a signed 32-bit length, so larger files are presented as
    // INT32_MAX bytes.
    const auto theLength = int32_t(std::min<size_t>(inData.size(), INT32_MAX));
    const MacBinary theMacBinary(inData.data(), theLength);
    if (theMacBinary.IsValid()) {
        EPSSections theSections =
            SplitData(inData.subspan(MacBinary::kHeaderSize, theMacBinary.DataForkLength()), inRule);
        // When the preview rule finds no EPS header in the data fork, the fork is given up and the
        // whole input is split as a plain file, with no resource fork.
        if (inRule == EPSSplitRule::kRenderer || HasEPSFHeader(theSections.postScript)) {
            const uint8_t* theFork = FindMacBinaryResFork(inData.data(), inData.size());
            theSections.resourceFork = {theFork, theMacBinary.ResourceForkLength()};
            return theSections;
        }
    }
    return SplitData(inData, inRule);
}

PICTPreview TakePICTPreview(std::span<const uint8_t> inFork, std::vector<uint8_t>& outPicture) {
    const MacResFork theFork(inFork.data(), inFork.size());
    if (!theFork.IsValid()) return PICTPreview::kInvalidFork;
    const uint8_t* theData = nullptr;
    uint32_t theLength = 0;
    if (!theFork.Lookup(kPICTType, kPreviewID, theData, theLength)) return PICTPreview::kMissing;
    try {
        // Zero filling makes the header, and the copy below overwrites everything after it. A
        // resource of 1000 bytes gives 1512.
        outPicture.assign(kPICTHeaderSize + theLength, 0);  // the resource lies inside the fork
    } catch (const std::bad_alloc&) {
        return PICTPreview::kNoMemory;
    }
    std::memcpy(outPicture.data() + kPICTHeaderSize, theData, theLength);
    return PICTPreview::kFound;
}
