/*
 * Reads what an engine importer tells about a picture: its format name and, per image, bounds,
 * depth, resolution, colour space and profile. The SetFile and SetData calls open an importer, let
 * Fill make one record per image and close it again. The OpenForDecoder calls leave the importer
 * open for a following FillDecoder, which describes one image to a decoder and then clears
 * everything. With memory input the importer reads the caller's or mStream's bytes in place, so
 * these must stay alive until it is closed.
 */
#include "ImportExport/quicktime/QTGraphicInfo.h"

#include "ImportExport/ImageDecoder.h"
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/quicktime/QTLookup.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/quicktime/QTErrors.h"

#include <cstring>
#include <strings.h>

namespace {

// The file-format code of an importer's format name.
FileFormat QTFormatOfName(const char* inName) {
    static constexpr struct {
        const char* name;
        FileFormat format;
    } kFormats[] = {{"png", FileFormat::kPNG}, {"bmp", FileFormat::kBMP}, {"jp2", FileFormat::kJP2},
                    {"psd", FileFormat::kPSD}};
    // The comparison ignores case, so "PNG" and "png" both match; a name outside the table gives
    // kNone.
    for (const auto& theFormat : kFormats)
        if (strcasecmp(inName, theFormat.name) == 0) return theFormat.format;
    return FileFormat::kNone;
}

}  // namespace

// An information call has no time-out of its own: the drawing default bounds it, unless the search is part
// of a call with a deadline (SetDeadline).
QTGraphicInfo::QTGraphicInfo() : mMemoryInput(IsQuickTime5OrLater() && ReadSetting(Setting::QTMemoryIP) != 0) {
    LimitWork(Deadline::After(Params::kDefaultTimeout));
}

void QTGraphicInfo::SetDeadline(const Deadline& inDeadline) { LimitWork(inDeadline); }

QTGraphicInfo::~QTGraphicInfo() { CloseImporter(); }

bool QTGraphicInfo::Took(qt::ComponentResult inResult) {
    if (inResult == 0) return true;
    osErr = inResult >= INT16_MIN && inResult <= INT16_MAX ? inResult : qt::kParamErr;
    return false;
}

void QTGraphicInfo::CloseImporter() {
    if (!HasEngine()) return;
    // The importer goes first because it reads through mDataHand, which is freed only afterwards.
    CloseComponentRef(&mGIC);
    if (mDataHand) QT().disposeHandle(mDataHand);
    mDataHand = nullptr;
}

void QTGraphicInfo::Clear() {
    GraphicInfo::Clear();
    CloseImporter();
}

void QTGraphicInfo::SetFile(const char* inPath) {
    if (mMemoryInput) {
        auto theFile = std::make_unique<FileSource>();
        if (theFile->Open(inPath) != 0) return;
        // Held in a member because the importer gets a pointer to these bytes, not a copy.
        mStream = std::move(theFile);
        // Lengths are int32_t from here on: a file of 3 GiB is passed as its first 2147483647
        // bytes.
        SetData(mStream->GetData(), int32_t(std::min<uint64_t>(mStream->GetSize(), INT32_MAX)), inPath);
        return;
    }
    Clear();
    if (HasError()) return;
    osErr = OpenGraphicsImporterForFile(inPath, &mGIC);
    if (!HasError()) Fill();
    CloseImporter();
}

void QTGraphicInfo::SetFileBytes(const void* inData, int32_t inLength, const char* inPath) {
    // Without memory input the given bytes are ignored and the engine opens the path itself.
    if (mMemoryInput)
        SetData(inData, inLength, inPath);
    else
        SetFile(inPath);
}

void QTGraphicInfo::OpenData(const void* inData, int32_t inLength, const char* inType) {
    Clear();
    if (HasError() || !inData || inLength < 0) return;
    // With memory input the handle holds just a small record of address and length; otherwise it
    // holds a full copy of the data, and the caller's bytes are no longer needed after this call.
    mDataHand = QT().newHandle(mMemoryInput ? int64_t(sizeof(qt::PointerRecord)) : inLength);
    if (!mDataHand) {
        osErr = QT().memError() ? QT().memError() : qt::kMemFull;
        return;
    }
    void* theBytes = QT().lockHandle(mDataHand);
    if (mMemoryInput) {
        const qt::PointerRecord theRecord{inData, uint64_t(inLength)};
        std::memcpy(theBytes, &theRecord, sizeof theRecord);
    } else {
        std::memcpy(theBytes, inData, size_t(inLength));
    }
    QT().unlockHandle(mDataHand);
    osErr = OpenGraphicsImporterForData(mDataHand, mMemoryInput ? qt::kPointerDataRef : 0, inType ? inType : "", &mGIC);
}

void QTGraphicInfo::SetData(const void* inData, int32_t inLength, const char* inType) {
    OpenData(inData, inLength, inType);
    if (mGIC && !HasError()) Fill();
    CloseImporter();
}

int32_t QTGraphicInfo::Fill() {
    int16_t theDepth = 0;
    int32_t theResolution = 0;
    uint32_t theCount = 0;
    // The assignments inside the conditions are meant: a nonzero code is kept in osErr and ends
    // the chain, so later calls do not run on a failed importer.
    if ((osErr = GetImageDescInfo(mGIC, &theDepth, &theResolution, mName)) || !Took(QT().importerImageCount(mGIC, &theCount))) {
        Clear();
        return 0;
    }
    // The engine counts images from 1. Selecting an image comes first, since the description and
    // bounds are then read from the same importer for that image.
    for (uint32_t i = 1; i <= theCount; ++i) {
        qt::QDRect theBounds;
        qt::Handle theProfile = nullptr;
        if (!Took(QT().importerSetImageIndex(mGIC, i)) || (osErr = GetImageDescInfo(mGIC, &theDepth, &theResolution, mName)) ||
            (osErr = GetImporterBounds(mGIC, &theBounds))) {
            // All or nothing: a failure at the third image also drops the first two records. Only
            // the records and the name are reset here; the callers close the importer.
            GraphicInfo::Clear();
            mName[0] = 0;
            return 0;
        }
        ImageInfo theInfo;
        theInfo.time = 0.0;
        theInfo.resolution = theResolution;
        theInfo.rect = FromQDRect(theBounds);
        theInfo.colorSpace = GetImporterColorSpace(mGIC);
        // Asked without Took, so a picture without a profile just gets 0 and does not set osErr. A
        // handle that was returned is freed at once, as only its presence matters.
        theInfo.hasICC = QT().importerColorProfile(mGIC, &theProfile) == 0 && theProfile ? 1 : 0;
        if (theProfile) QT().disposeHandle(theProfile);
        theInfo.depth = theDepth;
        theInfo.rotation = 0;
        mRecords.push_back(theInfo);
    }
    if (mRecords.empty()) mName[0] = 0;
    return int32_t(mRecords.size());
}

void QTGraphicInfo::OpenForDecoderFile(const char* inPath) {
    if (mMemoryInput) {
        auto theFile = std::make_unique<FileSource>();
        if (theFile->Open(inPath) != 0) return;
        mStream = std::move(theFile);
        OpenForDecoderData(mStream->GetData(), int32_t(std::min<uint64_t>(mStream->GetSize(), INT32_MAX)), inPath);
        return;
    }
    Clear();
    if (!HasError()) osErr = OpenGraphicsImporterForFile(inPath, &mGIC);
}

void QTGraphicInfo::OpenForDecoderData(const void* inData, int32_t inLength, const char* inType) {
    OpenData(inData, inLength, inType);
}

bool QTGraphicInfo::FillDecoder(ImageDecoder& ioDecoder, int32_t inIndex) {
    bool theFilled = false;
    int16_t theDepth = 0;
    int32_t theResolution = 0;
    uint32_t theCount = 0;
    qt::QDRect theBounds;
    // inIndex counts from 0 and the engine from 1: with 3 images, index 2 selects image 3, and
    // index 3 fails the range test, returning false without setting an error.
    if (mGIC && !HasError() && !(osErr = GetImageDescInfo(mGIC, &theDepth, &theResolution, mName)) &&
        Took(QT().importerImageCount(mGIC, &theCount)) && inIndex >= 0 && uint32_t(inIndex) < theCount &&
        Took(QT().importerSetImageIndex(mGIC, uint32_t(inIndex) + 1)) && !(osErr = GetImporterBounds(mGIC, &theBounds))) {
        ioDecoder.mCropRect = ioDecoder.mRect = FromQDRect(theBounds);
        // The decoder is described as 8-bit RGB whatever depth the importer reported; theDepth is
        // read but not passed on.
        ioDecoder.mChannels = 3;
        ioDecoder.mBitsPerChannel = 8;
        ioDecoder.mResX = ioDecoder.mResY = theResolution;
        ioDecoder.mColorModel = CS_DeviceRGB;
        ioDecoder.mFormat = int32_t(QTFormatOfName(mName));
        ioDecoder.mKnown = 99;
        theFilled = true;
    }
    // Runs on success and failure alike, so one open serves one call. It must follow the use of
    // mName and mGIC above.
    Clear();
    return theFilled;
}
