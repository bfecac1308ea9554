/*
 * Narrows the TIFF decoder to DNG files by checking a setting before each open and by replacing
 * the page choice that TIFFDecoder::Load makes. SelectPage collects the directory offsets, and
 * GetInfo later uses them to reach a page, so a page can be described only after a load has filled
 * them.
 */
#include "ImportExport/tiff/DNGDecoder.h"

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Settings/Settings.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>

DNGDecoder::DNGDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : TIFFDecoder(inErrors, inParams, inInfoOnly) {}

bool DNGDecoder::Enabled() const {
    return ReadSetting((mFlags & kInfoOnly) ? Setting::DNGInfo : Setting::DNGImport) != 0;
}

DecodeStatus DNGDecoder::OpenFile(const char* inPath) {
    return Enabled() ? TIFFDecoder::OpenFile(inPath) : DecodeStatus::Failed;
}

DecodeStatus DNGDecoder::OpenData(const char* inData, int32_t inLength, const char* inType) {
    return Enabled() ? TIFFDecoder::OpenData(inData, inLength, inType) : DecodeStatus::Failed;
}

bool DNGDecoder::SelectPage() {
    void* theVersion = nullptr;
    if (!TIFFGetField(mTiff, TIFFTAG_DNGVERSION, &theVersion) && !TIFFGetField(mTiff, TIFFTAG_DNGBACKWARDVERSION, &theVersion))
        return false;
    // The format and metadata are set before the remaining tests, so they stay set even when the
    // file is refused below.
    mFormat = int32_t(FileFormat::kDNG);
    ReadMetadata();
    // Offset 8 is the first byte after a classic TIFF header.
    if (TIFFCurrentDirOffset(mTiff) != 8) return false;
    uint16_t theCount = 0;
    uint64_t* theOffsets = nullptr;
    if (!TIFFGetField(mTiff, TIFFTAG_SUBIFD, &theCount, &theOffsets) || !theOffsets || theCount == 0) return false;
    MV_ASSERT(theCount <= kMaxSubDirectories);
    const int32_t theUsed = std::min<int32_t>(theCount, kMaxSubDirectories);
    mPageCount = theUsed;
    mDirOffsets[0] = 8;
    for (int32_t i = 1; i < theUsed; ++i) mDirOffsets[size_t(i)] = theOffsets[i];
    const int32_t thePage = PageParameter();
    if (thePage < 0 || thePage >= theUsed) {
        char theText[64];
        std::snprintf(theText, sizeof theText, "DNG: SubIFD Image %d not available", thePage);
        ReportError(theText);
        return false;
    }
    // Page 0 is the directory already current, as the offset test above showed, so no move is
    // needed.
    return thePage == 0 || TIFFSetSubDirectory(mTiff, mDirOffsets[size_t(thePage)]);
}

int DNGDecoder::GetInfo(ImageInfo* outInfo, int32_t inPage) {
    if (!mTiff || inPage < 0 || inPage >= std::min(mPageCount, int32_t(kMaxSubDirectories)) ||
        !TIFFSetSubDirectory(mTiff, mDirOffsets[size_t(inPage)]))
        return 0;
    const int32_t theFlags = mFlags;
    // With this flag ReadTags returns before the checks that only drawing needs.
    mFlags |= kInfoOnly;
    ReadTags();
    mFlags = theFlags;
    return ImageDecoder::GetInfo(outInfo, inPage);
}
