/*
 * Draws one picture through a graphics importer that is opened late. OpenFile and OpenData only
 * check and keep the source; OpenImporter then picks the pointer record, the handle copy or the
 * file, selects the page and keeps the description and both rectangles. The size queries and Draw
 * go through OpenImporter, so whichever comes first does the opening, and type and page have to be
 * set before it. Draw then takes the RGB or the CMYK path. The error codes are shared: a step that
 * finds one set does no work.
 */
#include "ImportExport/quicktime/QTImporter.h"

#include "Graphics/Bitmap.h"
#include "Graphics/Color/ColorSpace.h"
#include "Graphics/LockedPixels.h"
#include "ImportExport/ImportTarget.h"
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/quicktime/QTLookup.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/PathUtilities.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/kernel/Win32Error.h"
#include "platform/quicktime/QTErrors.h"

#include <cstring>
#include <utility>

namespace {

// Draw compares this with the answer of GetDescColorSpace, so it must stay equal to the CMYK value
// returned there.
constexpr int32_t kQTCMYKSpace = 11;

qt::RGB16 QTModeColor(const Params& inParams) {
    return {inParams.mModeColor.red, inParams.mModeColor.green, inParams.mModeColor.blue};
}

}  // namespace

// Fixed for the object's life, because opening the source and opening the importer must agree on
// whether mStream or an engine handle holds the bytes.
QTImporter::QTImporter() : mMemoryInput(IsQuickTime5OrLater() && ReadSetting(Setting::QTMemoryIP) != 0) {}

QTImporter::~QTImporter() {
    if (!HasEngine()) return;
    // The importer goes first, since it may still refer to the data and record handles disposed
    // after it.
    CloseComponentRef(&mGIC);
    for (qt::Handle theHandle : {mDesc, mDataHand, mRecordHand})
        if (theHandle) QT().disposeHandle(theHandle);
}

DecodeStatus QTImporter::OpenFile(const char* inPath) {
    mFilePath = inPath ? inPath : "";
    if (HasError()) return DecodeStatus::Failed;
    if (mMemoryInput) {
        MV_ASSERT(!mStream);
        auto theFile = std::make_unique<FileSource>();
        if (theFile->Open(mFilePath.c_str()) != 0) {
            // An open that fails without a Windows code is reported as 2, ERROR_FILE_NOT_FOUND, so
            // the failure does not go out as zero.
            winErr = theFile->GetWinError() ? theFile->GetWinError() : 2;
            return DecodeStatus::Failed;
        }
        mStream = std::move(theFile);
        return DecodeStatus::Ok;
    }
    // The reference only tests whether the engine can resolve the path. It is released at once,
    // and OpenImporter starts again from mFilePath.
    qt::FileRef theFile = nullptr;
    osErr = QT().fileRefFromPath(mFilePath.c_str(), &theFile);
    if (theFile) QT().disposeFileRef(theFile);
    return HasError() ? DecodeStatus::Failed : DecodeStatus::Ok;
}

DecodeStatus QTImporter::OpenData(const void* inData, int32_t inLength) {
    MV_ASSERT((inData) && (inLength >= 0));
    if (HasError()) return DecodeStatus::Failed;
    if (!inData || inLength < 0) {
        osErr = qt::kParamErr;
        return DecodeStatus::Failed;
    }
    mData = static_cast<const uint8_t*>(inData), mLength = inLength;
    if (mMemoryInput) {
        MV_ASSERT(!mStream);
        mStream = std::make_unique<MemSource>(mData, uint64_t(inLength));
        return DecodeStatus::Ok;
    }
    MV_ASSERT(!mDataHand);
    mDataHand = QT().newHandle(inLength);
    if (!mDataHand) {
        osErr = QT().memError() ? QT().memError() : qt::kMemFull;
        return DecodeStatus::Failed;
    }
    // An engine handle's block may move while unlocked, so its address is used only between lock
    // and unlock.
    std::memcpy(QT().lockHandle(mDataHand), inData, size_t(inLength));
    QT().unlockHandle(mDataHand);
    return DecodeStatus::Ok;
}

Importer::Placement QTImporter::DrawOnto(ImportTarget& ioTarget) {
    const Params& theParams = ioTarget.DrawParams();
    const std::string& thePath = ioTarget.SourcePath();
    // The type the importer is found by: the "type" value, else the file's name.
    mType = !theParams.mType.empty() ? theParams.mType : std::string(GetPathFileName(thePath.c_str()));
    mPage = theParams.mImage;
    // Set before the base class runs, because its first size query may already open the importer.
    LimitWork(theParams.CallDeadline());
    return Importer::DrawOnto(ioTarget);
}

bool QTImporter::Took(qt::ComponentResult inResult) {
    if (inResult == 0) return true;
    // Results outside the 16-bit range are replaced: -50 is kept as it is, while 40000 becomes
    // kParamErr.
    osErr = inResult >= INT16_MIN && inResult <= INT16_MAX ? inResult : qt::kParamErr;
    return false;
}

void QTImporter::OpenImporter() {
    // Makes the call repeatable: an open importer is reused, and after a failure no second attempt
    // is made.
    if (HasError() || mGIC) return;
    if (mMemoryInput) {
        MV_ASSERT(mStream);
        if (!mStream) {
            osErr = qt::kParamErr;
            return;
        }
        // The record holds just the address and size of the bytes. Both the handle and mStream
        // therefore have to last as long as the importer.
        mRecordHand = QT().newHandle(sizeof(qt::PointerRecord));
        if (!mRecordHand) {
            osErr = QT().memError() ? QT().memError() : qt::kMemFull;
            return;
        }
        const qt::PointerRecord theRecord{mStream->GetData(), mStream->GetSize()};
        std::memcpy(QT().lockHandle(mRecordHand), &theRecord, sizeof theRecord);
        QT().unlockHandle(mRecordHand);
        const std::string& theName = !mType.empty() ? mType : mFilePath;
        osErr = OpenGraphicsImporterForData(mRecordHand, qt::kPointerDataRef, theName.c_str(), &mGIC);
    } else if (mDataHand) {
        // With an empty type the search by name finds nothing, and the importer is chosen from the
        // first bytes instead.
        osErr = OpenGraphicsImporterForData(mDataHand, 0, mType.c_str(), &mGIC);
    } else {
        osErr = OpenGraphicsImporterForFile(mFilePath.c_str(), &mGIC);
    }
    if (HasError()) return;
    MV_ASSERT(mGIC);
    qt::QDRect theNatural;
    // The page is selected before anything is measured, so that bounds, matrix and description
    // belong to that page. Numbers below 1 select the first.
    if (!Took(QT().importerSetImageIndex(mGIC, uint32_t(mPage < 1 ? 1 : mPage)))) return;
    if (!Took(QT().importerNaturalBounds(mGIC, &theNatural))) return;
    qt::QDRect theDisplay = theNatural;
    qt::Matrix theDefault;
    uint8_t theHas = 0;
    // A picture without a default matrix, or a failing query, is no error: the display rectangle
    // then equals the natural one. With a quarter turn, a natural 640 by 480 becomes a display
    // size of 480 by 640.
    if (QT().importerDefaultMatrix(mGIC, &theDefault, &theHas) == 0 && theHas) {
        QT().transformRect(&theDefault, &theDisplay);
        // Callers give source rectangles in display coordinates while the importer wants the
        // picture's own, hence the inverse.
        mHasDefaultMatrix = QT().invertMatrix(&theDefault, &mInverseDefault);
    }
    if (!Took(QT().importerImageDescription(mGIC, &mDesc))) return;
    // The rectangles are stored only after the engine calls that must succeed, so a failed opening
    // leaves them as they were.
    mNatRect = FromQDRect(theNatural);
    mDisplayRect = FromQDRect(theDisplay);
    MV_ASSERT((mNatRect.top == 0) && (mNatRect.left == 0));
}

IntRect QTImporter::GetNaturalRect() {
    OpenImporter();
    return mNatRect;
}

IntRect QTImporter::GetBounds() {
    OpenImporter();
    return mDisplayRect;
}

IntRect QTImporter::GetSourceRect() {
    OpenImporter();
    if (!mHasDefaultMatrix || HasError()) return sourceRect;
    qt::QDRect theRect = ToQDRect(sourceRect);
    QT().transformRect(&mInverseDefault, &theRect);
    return FromQDRect(theRect);
}

int16_t QTImporter::GetDepth() {
    OpenImporter();
    MV_ASSERT(mDesc || HasError());
    // Without a description, after a failed opening, the depth is given as 32.
    if (!mDesc) return 32;
    qt::ImageDescription theDesc;
    std::memcpy(&theDesc, QT().lockHandle(mDesc), sizeof theDesc);
    QT().unlockHandle(mDesc);
    return theDesc.depth;
}

int QTImporter::DrawsAllPixels() {
    OpenImporter();
    if (HasError()) return 0;
    int16_t theAnswer = qt::kDrawsAllPixelsUnknown;
    // A failing query and the answer "unknown" both count as no. The code is not kept in osErr, so
    // drawing can still go on.
    return QT().importerDrawsAllPixels(mGIC, &theAnswer) == 0 && theAnswer == qt::kDrawsAllPixels ? 1 : 0;
}

void QTImporter::Draw(Bitmap* inTarget, Params* inParams) {
    if (HasError()) return;
    OpenImporter();
    if (HasError()) return;
    MV_ASSERT(mGIC);
    MV_ASSERT(inTarget && inParams);
    if (!inTarget || !inParams) {
        osErr = qt::kParamErr;
        return;
    }
    const bool theCMYK = GetDescColorSpace(mDesc) == kQTCMYKSpace;
    // A profile the call names that cannot be used fails the drawing of a CMYK picture, naming it; no
    // other module draws the picture in its place.
    if (theCMYK) {
        mProfileProblem = NamedTransformProblem(inParams->mICCRgb.c_str(), inParams->mICCCMYK.c_str());
        if (!mProfileProblem.empty()) {
            recognized = 1;
            return;
        }
    }
    if (!inTarget->GetHDC()) {
        if (const int32_t theError = inTarget->SetSize(int32_t(RectWidth(mNatRect)), int32_t(RectHeight(mNatRect)), 32, nullptr)) {
            winErr = theError;
            return;
        }
    }
    // An empty source rectangle stands for the whole picture. Either choice is in display
    // coordinates and is turned back below before the importer sees it.
    qt::QDRect theSource = ToQDRect(IsRectEmpty(sourceRect) ? mDisplayRect : sourceRect);
    if (mHasDefaultMatrix) QT().transformRect(&mInverseDefault, &theSource);
    // The dither choice travels inside the mode as a flag. DrawRGB passes the sum to the engine;
    // DrawCMYK takes it apart again.
    const int32_t theMode = int32_t(inParams->mMode) + (inParams->mDither ? 0 : kQTModeNoDither);
    if (theCMYK) {
        DrawCMYK(*inTarget, theSource, theMode, *inParams);
        return;
    }
    if (inTarget->mDepth == 32) inTarget->FillAlpha(255);
    DrawRGB(*inTarget, theSource, theMode, *inParams);
}

void QTImporter::DrawRGB(Bitmap& ioTarget, const qt::QDRect& inSource, int32_t inMode, const Params& inParams) {
    qt::GWorld theWorld = nullptr;
    // The drawing world is laid over the target's own bitmap, so the importer writes there without
    // a copy in between.
    osErr = QT().newGWorldFromBitmap(&theWorld, ioTarget.GetHBITMAP(), ioTarget.GetHDC(), nullptr, nullptr, 0);
    if (HasError()) return;
    const qt::RGB16 theColor = QTModeColor(inParams);
    if (Took(QT().importerSetGWorld(mGIC, theWorld, nullptr))) {
        // A plain shift is drawn as one: the engine copies its pixels unresampled.
        const qt::Matrix theMatrix = ToQTMatrix(matrix);
        if (hasMatrix) Took(QT().importerSetMatrix(mGIC, &theMatrix));
        // Normal quality is asked for only up to the set depth: with a setting of 8 a 24-bit
        // picture keeps the importer's own quality, with 32 it is changed.
        if (!HasError() && GetPointSampleDepth() >= GetDepth() && IsQuickTime60())
            Took(QT().importerSetQuality(mGIC, qt::kQualityNormal));
        if (!HasError() && Took(QT().importerSetSourceRect(mGIC, &inSource)) &&
            Took(QT().importerSetGraphicsMode(mGIC, inMode, &theColor)))
            Took(QT().importerDraw(mGIC));
        // Detached before the world is disposed, also after a failed step, so that the importer,
        // which lives on, does not keep a dead world.
        QT().importerSetGWorld(mGIC, nullptr, nullptr);
    }
    QT().disposeGWorld(theWorld);
}

void QTImporter::DrawCMYK(Bitmap& ioTarget, const qt::QDRect& inSource, int32_t inMode, const Params& inParams) {
    // The picture at its natural size as CMYK bytes in the pixels of a bitmap of ours, converted there to
    // RGB and copied into the target through the drawing mode.
    const int32_t theWidth = int32_t(RectWidth(mNatRect)), theHeight = int32_t(RectHeight(mNatRect));
    Bitmap theRGB(AllowQuickTime::No);
    LockedPixels thePixels;
    if (const int32_t theError = theRGB.SetSize(theWidth, theHeight, 32, nullptr)) {
        winErr = theError;
        return;
    }
    // The pixels are read as red, green, blue, alpha bytes from here on: what the conversion writes.
    theRGB.SetChannelOrder(ChannelOrder::RGBA);
    // The profile the picture carries, if any.
    qt::Handle theICC = nullptr;
    // The result is ignored on purpose of the null test below: a picture without a profile gives
    // the conversion a null pointer and size 0.
    QT().importerColorProfile(mGIC, &theICC);
    // The handle stays locked until the conversion is over, because theICCPtr points into it.
    const uint8_t* theICCPtr = theICC ? static_cast<const uint8_t*>(QT().lockHandle(theICC)) : nullptr;
    const size_t theICCSize = theICC ? size_t(QT().handleSize(theICC)) : 0;
    if (!theRGB.Lock(thePixels)) {
        winErr = ERROR_NOT_ENOUGH_MEMORY;
    } else {
        const qt::QDRect theBounds = ToQDRect(mNatRect);
        qt::GWorld theCMYKWorld = nullptr;
        // One CMYK pixel takes four bytes, as does one of the 32-bit bitmap, so the engine can
        // draw into the same memory that the conversion then rewrites in place.
        osErr = QT().newGWorldFromPixels(&theCMYKWorld, qt::MakeFourCC("cmyk"), &theBounds, nullptr, nullptr, 0,
                                         thePixels.base, int32_t(thePixels.rowBytes));
        MV_ASSERT(theCMYKWorld || HasError());
        if (!HasError() && Took(QT().importerSetGWorld(mGIC, theCMYKWorld, nullptr)) &&
            Took(QT().importerSetSourceRect(mGIC, &theBounds)))
            Took(QT().importerDraw(mGIC));
        if (theCMYKWorld) {
            QT().importerSetGWorld(mGIC, nullptr, nullptr);
            QT().disposeGWorld(theCMYKWorld);
        }
        if (!HasError())
            ConvertCMYKToRGB(thePixels.base, theWidth, theHeight, thePixels.rowBytes, theICCPtr, theICCSize,
                             inParams.mICCRgb.c_str(), inParams.mICCCMYK.c_str(), inParams.mRenderingIntent);
        theRGB.Unlock();
    }
    theRGB.RestoreChannelOrder();
    if (theICC) {
        QT().unlockHandle(theICC);
        QT().disposeHandle(theICC);
    }
    // Leaves before the target or its settings are touched, so a failed decode or conversion does
    // not alter them.
    if (HasError()) return;

    DrawingSettings& theSettings = ioTarget.Settings();
    // The settings belong to the target and are only borrowed for this copy; they are put back
    // whether or not it succeeds.
    const DrawingSettings theSaved = theSettings;
    // Undoes the packing done in Draw: the flag is masked out of the mode and becomes dither 0,
    // its absence dither 1.
    theSettings.mode = uint16_t(inMode & ~kQTModeNoDither);
    theSettings.dither = (inMode & kQTModeNoDither) ? 0 : 1;
    theSettings.opRed = inParams.mModeColor.red, theSettings.opGreen = inParams.mModeColor.green;
    theSettings.opBlue = inParams.mModeColor.blue;
    const IntRect theSource = FromQDRect(inSource);
    int32_t theError = 0;
    if (hasMatrix) {
        const platform::gdi::XFORM theForm = matrix.ToXForm();
        theError = ioTarget.CopyFromDCTransformed(theRGB.GetHDC(), theSource, &theForm);
    } else {
        // Without a matrix the same rectangle serves as source and destination, so a pixel at 10,
        // 20 lands at 10, 20.
        theError = ioTarget.CopyFromDCRect(theRGB.GetHDC(), theSource, theSource);
    }
    theSettings = theSaved;
    if (theError) winErr = theError;
}
