/*
 * Turns one JPEG source into at most one picture record plus private copies of its Photoshop and
 * Exif blocks. SetFile and SetData clear the old state, open a source that lives only for the call
 * and hand it to Parse. Parse runs the marker walk, then cuts blocks out of the source by the
 * recorded positions, so nothing kept here points into the source afterwards.
 */
#include "ImportExport/jpeg/JPEGGraphicInfo.h"

#include "Graphics/Metadata/IPTCUtils.h"
#include "ImportExport/jpeg/JPEGParser.h"
#include "ImportExport/jpeg/PhotoshopSegments.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Settings/Settings.h"

namespace {

// The colour-space code of a component count: gray, RGB, CMYK, else undefined.
int32_t ColorSpaceOf(int32_t inComponents) {
    switch (inComponents) {
    case 1: return 2;
    case 3: return 1;
    case 4: return 11;
    default: return 0;
    }
}

// Compares the length with the room left instead of adding it to the position, which could wrap.
// With 100 bytes, position 90 and length 20, 20 exceeds the 10 left and the result is empty.
std::vector<uint8_t> CopyBlock(ByteSource& inSource, uint64_t inPosition, uint64_t inLength) {
    const uint64_t theSize = inSource.GetSize();
    if (inLength == 0 || inPosition > theSize || inLength > theSize - inPosition) return {};
    const uint8_t* theStart = inSource.GetData() + inPosition;
    return {theStart, theStart + inLength};
}

constexpr int32_t kResolutionResource = 0x03ED;

// The horizontal resolution of the Photoshop resolution resource in the APP13 block, when it holds one.
bool PhotoshopResolution(const std::vector<uint8_t>& inAPP13, double& outResolution) {
    if (inAPP13.empty()) return false;
    MemSource theBlock(inAPP13.data(), inAPP13.size());
    MemSource theResource;
    FindPhotoshopResource(theBlock, kResolutionResource, theResource);
    if (!theResource.IsOpen()) return false;
    double theVertical = 0.0;
    ReadPhotoshopResolution(theResource, outResolution, theVertical);
    return true;
}

}  // namespace

void JPEGGraphicInfo::Clear() {
    GraphicInfo::Clear();
    mAPP13.clear();
    mExif.clear();
    mResolution = 72.0;
    mName = "";
}

void JPEGGraphicInfo::SetFile(const char* inPath) {
    Clear();
    FileSource theSource;
    if (inPath && theSource.Open(inPath) == 0 && theSource.IsOpen()) Parse(theSource);
}

void JPEGGraphicInfo::SetData(const void* inData, int32_t inLength, const char*) {
    Clear();
    if (!inData || inLength <= 0) return;
    MemSource theSource(static_cast<const uint8_t*>(inData), uint64_t(inLength));
    Parse(theSource);
}

// The name is set before vetting, so damaged data that starts as JPEG still reports its format
// although it gives no record.
void JPEGGraphicInfo::Parse(ByteSource& inSource) {
    JPEGParser theParser(&inSource);
    theParser.SetCollectICC(true);
    int theResult = 1;
    try {
        theResult = theParser.Parse();
    } catch (...) {
        theResult = 1;  // damaged: what the walk recorded before still counts when not vetting
    }
    if (theParser.mSOISeen) mName = "JPEG";
    if (ReadSetting(Setting::VetJPEGs) != 0 && theResult != 0) return;
    // The joined resources of the Photoshop APP13 segments, else the last APP13 segment as it stands.
    mAPP13 = JoinPhotoshopSegments({inSource.GetData(), size_t(inSource.GetSize())}, theParser).resources;
    // Without an APP13 segment the recorded length is 0 and CopyBlock returns an empty block.
    if (mAPP13.empty()) mAPP13 = CopyBlock(inSource, theParser.mAPP13Position, theParser.mAPP13Length);
    mExif = CopyBlock(inSource, theParser.mExifPosition, theParser.mExifLength);
    ImageInfo theInfo;
    theInfo.rect = {0, 0, theParser.GetWidth(), theParser.GetHeight()};
    // Three components give a depth of 24.
    theInfo.depth = int16_t(8 * theParser.GetComponents());
    theInfo.colorSpace = ColorSpaceOf(theParser.GetComponents());
    theInfo.hasICC = theParser.GetICCProfileSize() > 0 ? 1 : 0;
    double thePhotoshop = 0.0;
    // mResolution is still the 72 set by Clear here, so it serves as the default when the JFIF
    // header gives no unit.
    theInfo.resolution =
        PhotoshopResolution(mAPP13, thePhotoshop) ? thePhotoshop : theParser.GetJFIFResolution(mResolution);
    mRecords.push_back(theInfo);
}
