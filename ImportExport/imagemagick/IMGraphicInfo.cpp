/*
 * Collects what is known of the pictures in a file or memory block, using an IMReader. Each setter
 * clears, reads and then fills the records, in that order. Reading starts with a quick pass and is
 * repeated in full only when that was asked for and the pictures are small enough. The IPTC and
 * Exif getters keep asking the reader for its first image, so they depend on what it currently
 * holds.
 */
#include "ImportExport/imagemagick/IMGraphicInfo.h"

#include "ImportExport/imagemagick/IMPixels.h"
#include "ImportExport/imagemagick/IMReader.h"
#include "Utilities/Geometry/IntRect.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"

// An information call has no time-out of its own: the drawing default bounds it, unless the search is part
// of a call with a deadline (SetDeadline).
IMGraphicInfo::IMGraphicInfo(bool inQuickRead) : mReader(std::make_unique<IMReader>()), mQuickRead(inQuickRead) {
    mReader->SetDeadline(Deadline::After(Params::kDefaultTimeout));
}

void IMGraphicInfo::SetDeadline(const Deadline& inDeadline) { mReader->SetDeadline(inDeadline); }

IMGraphicInfo::~IMGraphicInfo() = default;

void IMGraphicInfo::Clear() {
    GraphicInfo::Clear();
    mReader->Clear();
    // Fill returns early when there is no picture, so without this the previous format would
    // remain.
    mFormat.clear();
}

void IMGraphicInfo::SetFile(const char* inPath) {
    Clear();
    ReadPictures([&] { mReader->ReadFile(inPath, nullptr); });
    Fill();
}

void IMGraphicInfo::SetData(const void* inData, int32_t inLength, const char* inType) {
    Clear();
    ReadPictures([&] { mReader->ReadData(inData, inLength, inType); });
    Fill();
}

void IMGraphicInfo::SetFileBytes(const void* inData, int32_t inLength, const char* inPath) {
    Clear();
    ReadPictures([&] { mReader->ReadData(inData, inLength, inPath); });
    Fill();
}

// inRead may run twice, so it must be repeatable. The quick pass stands as the result when no more
// was asked for, when it left an error text or when the pictures exceed the limit. Quick mode is
// set anew each time because an earlier call may have left it off.
void IMGraphicInfo::ReadPictures(const std::function<void()>& inRead) {
    mReader->SetQuickRead(1);
    inRead();
    if (mQuickRead || mReader->GetErrorText() || !WithinPixelLimit()) return;
    mReader->Clear();
    mReader->SetQuickRead(0);
    mReader->SetPixels(IMReadPixels::kNone);  // what is reported of the pictures needs none
    inRead();
}

// After a setter this tells that the second pass was begun, not that it succeeded.
bool IMGraphicInfo::ReadWhole() const { return mReader->GetQuickRead() == 0; }

// Adds up the pixels of all images and compares them with the square of the setting. With 5000 the
// limit is 25,000,000: two images of 4000 by 3000 pass with 24,000,000, a third makes 36,000,000
// and fails. A sum equal to the limit passes. The products are 64-bit.
bool IMGraphicInfo::WithinPixelLimit() const {
    const int64_t theSide = ReadSetting(Setting::MaxSize);
    const int64_t theLimit = theSide * theSide;
    int64_t thePixels = 0;
    for (int32_t i = 1; i <= mReader->GetImageCount(); ++i) {
        const IntRect theRect = IMImageRect(mReader->GetImage(i));
        thePixels += int64_t(RectWidth(theRect)) * RectHeight(theRect);
        if (thePixels > theLimit) return false;
    }
    return true;
}

// Appends a record for each image in the reader's order, which counts from 1. The format comes
// from the first image alone; without one, nothing is filled in.
void IMGraphicInfo::Fill() {
    const _Image* theFirst = mReader->GetImage(1);
    if (!theFirst) return;
    mFormat = IMImageFormat(theFirst);
    for (int32_t n = 1; n <= mReader->GetImageCount(); ++n) {
        const _Image* theImage = mReader->GetImage(n);
        ImageInfo theInfo;
        theInfo.resolution = IMImageResolution(theImage);
        theInfo.rect = IMImageBounds(theImage);
        theInfo.colorSpace = IMColorSpaceCode(theImage);
        theInfo.hasICC = IMImageICC(theImage) ? 1 : 0;
        theInfo.depth = int16_t(IMImageDepth(theImage));
        mRecords.push_back(theInfo);
    }
}

const uint8_t* IMGraphicInfo::GetIPTCData() { return IMImageProfile(mReader->GetImage(1), "iptc", nullptr); }
uint32_t IMGraphicInfo::GetIPTCSize() {
    // Zero is the answer when IMImageProfile leaves the size untouched.
    uint32_t theSize = 0;
    IMImageProfile(mReader->GetImage(1), "iptc", &theSize);
    return theSize;
}
const uint8_t* IMGraphicInfo::GetExifData() { return IMImageProfile(mReader->GetImage(1), "exif", nullptr); }
uint32_t IMGraphicInfo::GetExifSize() {
    uint32_t theSize = 0;
    IMImageProfile(mReader->GetImage(1), "exif", &theSize);
    return theSize;
}
