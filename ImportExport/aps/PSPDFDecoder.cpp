#include "ImportExport/aps/PSPDFDecoder.h"

#include "Graphics/Color/ProfileLookup.h"
#include "ImportExport/ImageInfo.h"
#include "ImportExport/aps/RenderDeadline.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Params/ValueText.h"
#include "Utilities/Settings/EmbeddedPSResources.h"
#include "Utilities/Settings/Settings.h"
#include "Utilities/Threads/ThreadStore.h"
#include "platform/eventlog/EventLog.h"
#include "platform/kernel/Win32Error.h"
#include "pssrc/api/QuennPSContext.h"
#include "pssrc/pixel/ScanAl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int32_t kRevision = 6116;
// Above this the interpreter renders the page in bands.
constexpr int32_t kBufferMem = 41943040;
// How long the information search lets a PostScript job run to find the page size it asks for.
constexpr std::chrono::milliseconds kInfoMeasureBudget{2000};
// mKnown bit 1, set with the size: the resolution is the document's or the request's.
constexpr int32_t kResolutionKnown = 2;

// The page boxes pdfcropbox may name; anything else is the CropBox.
struct BoxName {
    std::string_view parameter;
    const char* box;
};
constexpr BoxName kBoxNames[] = {
    {"artbox", "ArtBox"}, {"bleedbox", "BleedBox"}, {"trimbox", "TrimBox"}, {"mediabox", "MediaBox"},
};

// A pixel count from a length in inches at a resolution, kept inside what a rectangle can hold: a box
// or resolution that gives none (negative, not a number) gives 0, which no bitmap takes.
int32_t Pixels(double inInches, double inResolution) {
    const double thePixels = std::trunc(inInches * inResolution + 0.5);
    if (!(thePixels > 0)) return 0;
    return thePixels >= double(INT32_MAX) ? INT32_MAX : int32_t(thePixels);
}

// The text after the last '.', or the whole text.
std::string_view Extension(std::string_view inText) {
    const size_t theDot = inText.rfind('.');
    return theDot == std::string_view::npos ? std::string_view() : inText.substr(theDot + 1);
}

// The time left to the call's deadline: none (zero) without one, at least a millisecond with one.
std::chrono::milliseconds DeadlineTime(const Params& inParams) {
    const Deadline theDeadline = inParams.CallDeadline();
    if (!theDeadline.IsSet()) return std::chrono::milliseconds(0);
    return std::max(theDeadline.Left({}), std::chrono::milliseconds(1));
}

}  // namespace

int PSPDFDecoder::NoteMessage(void*, const char* inMessage) {
    platform::eventlog::OutputDebugString(inMessage ? inMessage : "");
    return 1;
}

bool APSDecoderEnabled(InfoOnly inInfoOnly) {
    return inInfoOnly == InfoOnly::Yes || ReadSetting(Setting::APSImport) != 0;
}

void PSPDFDecoder::ContextDeleter::operator()(QuennPSContext* inContext) const {
    const ProcessLockGuard theGuard(gProcessLock);
    delete inContext;
}

PSPDFDecoder::PSPDFDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kNone), inInfoOnly) {}

PSPDFDecoder::~PSPDFDecoder() { EndContext(); }

void PSPDFDecoder::EndContext() {
    mDeadline.reset();
    mContext.reset();
}

DecodeStatus PSPDFDecoder::OpenFile(const char* inPath) {
    const InfoOnly theInfoOnly = (mFlags & kInfoOnly) ? InfoOnly::Yes : InfoOnly::No;
    if (!APSDecoderEnabled(theInfoOnly)) return DecodeStatus::Failed;
    auto theFile = std::make_unique<FileSource>();
    theFile->Open(inPath);
    const auto* theData = reinterpret_cast<const char*>(theFile->GetData());
    const auto theLength = int32_t(std::min<uint64_t>(theFile->GetSize(), INT32_MAX));
    mStream = std::move(theFile);
    return OpenPath(theData, theLength, inPath);
}

DecodeStatus PSPDFDecoder::OpenFileBytes(const char* inData, int32_t inLength, const char* inPath) {
    const InfoOnly theInfoOnly = (mFlags & kInfoOnly) ? InfoOnly::Yes : InfoOnly::No;
    if (!APSDecoderEnabled(theInfoOnly)) return DecodeStatus::Failed;
    return OpenPath(inData, inLength, inPath);
}

DecodeStatus PSPDFDecoder::OpenPath(const char* inData, int32_t inLength, const char* inPath) {
    const std::string_view thePath = inPath ? inPath : "";
    const size_t theSlash = thePath.rfind('/');
    mWorkingDir = theSlash == std::string_view::npos ? std::string() : std::string(thePath.substr(0, theSlash + 1));
    return OpenData(inData, inLength, inPath);
}

DecodeStatus PSPDFDecoder::OpenData(const char* inData, int32_t inLength, const char* inType) {
    const InfoOnly theInfoOnly = (mFlags & kInfoOnly) ? InfoOnly::Yes : InfoOnly::No;
    if (!APSDecoderEnabled(theInfoOnly)) return DecodeStatus::Failed;
    EndContext();
    const std::string_view theType = inType ? inType : "";
    bool thePDF = false;
    if (EqualsNoCase(theType, "pdf") || EqualsNoCase(theType, "application/pdf")) {
        thePDF = true;
    } else if (EqualsNoCase(theType, "ps") || EqualsNoCase(theType, "application/postscript")) {
        mPSFlags |= kTypedPostScript;
    } else if (EqualsNoCase(Extension(theType), "pdf")) {
        thePDF = true;
    } else if (EqualsNoCase(Extension(theType), "ps")) {
        mPSFlags |= kTypedPostScript;
    }
    if (mParams && !mParams->mWorkingDir.empty()) mWorkingDir = mParams->mWorkingDir;
    // The working folder is a folder the job may read and where its relative names are found: the
    // first entry of the context's search list (never the process's current folder, which every
    // thread shares). A folder whose name holds the list's separator cannot be an entry and is left out.
    std::string theSearch;
    const bool theSearchSet = !thePDF && !mWorkingDir.empty() && mWorkingDir.find(';') == std::string::npos;
    if (theSearchSet) {
        theSearch = mWorkingDir;
        if (const char* theHostList = std::getenv("QUENNPS"); theHostList && *theHostList)
            theSearch.append(";").append(theHostList);
    }
    const QPS_Backchannel theConsole = mParams && mParams->mEpsConsole ? QPS_BC_Console : QPS_BC_None;
    const unsigned long theLength = inData && inLength > 0 ? static_cast<unsigned long>(inLength) : 0;
    mContext.reset(new QuennPSContext(theSearchSet ? theSearch.c_str() : nullptr,
                                      reinterpret_cast<const unsigned char*>(inData), theLength, theConsole,
                                      nullptr, thePDF ? 1 : 0));
    // A document whose page tree is encrypted opens with its password only: until then the context
    // stands failed.
    if (mParams && !mParams->mPassword.empty()) mContext->setPassword(mParams->mPassword.c_str(), 1);
    if (!mContext->hitError()) {
        const std::string theText = mContext->getErrText();
        ReportError(theText.c_str());
        EndContext();
        return DecodeStatus::Failed;
    }
    // A document's folder may hold the document's own files, never the system's: a prolog or resource
    // map uploaded beside it must not replace the built-in ones for every document drawn from there.
    mContext->setEmbeddedFirst(1);
    return DecodeStatus::Ok;
}

DecodeStatus PSPDFDecoder::Load(int32_t) { return ReadPageInfo(mParams ? mParams->mImage : 1); }

DecodeStatus PSPDFDecoder::ReadPageInfo(int32_t inPage) {
    const bool theInfoOnly = (mFlags & kInfoOnly) != 0;
    const bool theRead = (mPSFlags & kPageInfoRead) != 0;
    mPSFlags |= kPageInfoRead;
    // Read once for drawing; a decoder that only measures reads each page it is asked for.
    if (theRead && !theInfoOnly) return (mFlags & kLoadResult) ? DecodeStatus::Ok : DecodeStatus::Failed;
    mFlags |= kLoaded;
    mFlags &= ~kLoadResult;
    if (!mContext) return DecodeStatus::Failed;
    mRequestedPage = inPage;
    mBitsPerChannel = 8;
    mChannels = 3;
    if (!mResourcesGiven) {
        GetEmbeddedPSResources(
            [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
                QuennPSContext::addEmbeddedFiles(inContext, inTable, inCount);
                return 1;
            },
            mContext.get());
        mResourcesGiven = true;
    }
    // A PostScript job may ask for its page size before it marks the page: unless the caller gave the
    // page, it is drawn at that size, as Ghostscript draws it, and measured at it.
    if (!(mParams && (mParams->mParamFlags & kPageRectGiven))) MeasureJobPage();

    QPS_Fileinfo theInfo;
    mContext->getFileinfo(&theInfo);
    const char* theBox = "CropBox";
    bool theChosen = false;
    if (mParams) {
        for (const BoxName& theName : kBoxNames) {
            if (EqualsNoCase(mParams->mPDFCropBox, theName.parameter)) {
                theBox = theName.box;
                theChosen = true;
            }
        }
    }
    mContext->getPageinfo(&theInfo.page, inPage, theBox);
    if (!theChosen) {
        for (const char* theFallback : {"ArtBox", "MediaBox"}) {
            if (theInfo.page.boxPresent) break;
            mContext->getPageinfo(&theInfo.page, inPage, theFallback);
        }
    }

    if (!(mPSFlags & kTypedPostScript) && theInfo.fileType == QPS_FT_Unknown) {
        ReportError("Unknown file type");
        return DecodeStatus::Failed;
    }
    mPageCount = theInfo.pageCount < 0 ? 1 : theInfo.pageCount;
    if (inPage < 1 || mPageCount < inPage) {
        char theText[64];
        std::snprintf(theText, sizeof theText, "Image %d not available\n", inPage);
        ReportError(theText);
        // A document that counts its pages has no other: no module may draw another page in its place. A
        // program that does not count them may still make the page when run.
        return inPage < 1 || theInfo.pageCount >= 0 ? DecodeStatus::Refused : DecodeStatus::Failed;
    }

    int32_t theRotation = theInfo.page.rotation;
    if (theRotation < 0) theRotation += int32_t((int64_t(-theRotation) + 359) / 360 * 360);
    MV_ASSERT(theRotation == 0 || theRotation == 90 || theRotation == 180 || theRotation == 270);
    mRotation = theRotation;

    switch (theInfo.fileType) {
        case QPS_FT_PostScript: mFormat = int32_t(FileFormat::kPS); break;
        case QPS_FT_EPSBinary: mFormat = int32_t(FileFormat::kEPS); break;
        case QPS_FT_PDF: mFormat = int32_t(FileFormat::kPDF); break;
        default: break;
    }
    if (theInfo.colorModel == QPS_PT_Gray) {
        mColorModel = CS_DeviceGray;
        mChannels = 1;
    } else if (theInfo.colorModel == QPS_PT_CMYK) {
        mColorModel = CS_DeviceCMYK;
        mChannels = 4;
    }

    if (mParams && (mParams->mParamFlags & kPageRectGiven)) {
        const PageRect& theRect = mParams->GetPageRect();
        mPageBox[0] = theRect.x0, mPageBox[1] = theRect.y0, mPageBox[2] = theRect.x1, mPageBox[3] = theRect.y1;
    } else {
        std::copy(theInfo.page.box, theInfo.page.box + 4, mPageBox);
    }
    if (mParams) {
        if (mParams->mParamFlags & kResolutionGiven) mResX = mResY = mParams->mRes;
        SetPixelSize();
        SetScale();
        SetPixelSize();
    } else {
        if (theInfo.page.resolutionPresent) {
            mResX = theInfo.page.xResolution;
            mResY = theInfo.page.yResolution;
        }
        SetPixelSize();
    }
    mFlags |= kLoadResult;
    return DecodeStatus::Ok;
}

void PSPDFDecoder::SetPixelSize() {
    const int32_t theWidth = Pixels(mPageBox[2] - mPageBox[0], mResX);
    const int32_t theHeight = Pixels(mPageBox[3] - mPageBox[1], mResY);
    mRect = mCropRect = {0, 0, theWidth, theHeight};
    mKnown |= kSizeKnown | kResolutionKnown;
}

void PSPDFDecoder::SetScale() {
    const double dx = mPageBox[2] - mPageBox[0], dy = mPageBox[3] - mPageBox[1];
    MV_ASSERT(dx != 0.0 && dy != 0.0);
    // A page is not a picture to fit: a page already as large as ">" asks keeps its resolution, and width
    // and height given together are both taken, changing the aspect if they ask so.
    static constexpr SizeRules kPageRules{.keepLargerPicture = true, .takeCompleteSize = true};
    using Side = SizeRequest::Side;
    const SizeRequest theRequest = mParams->RequestSize(mRect.right - mRect.left, mRect.bottom - mRect.top, kPageRules);
    if (theRequest.width == Side::kSet) mResX = theRequest.widthAsked / dx;
    if (theRequest.height == Side::kSet) mResY = theRequest.heightAsked / dy;
    if (theRequest.height == Side::kFollows && theRequest.width == Side::kSet) mResY = mResX;
    if (theRequest.width == Side::kFollows && theRequest.height == Side::kSet) mResX = mResY;
}

int PSPDFDecoder::SetTargetSize(IntSize inSize) {
    if (inSize.width == 0 && inSize.height == 0) return 0;
    const double dx = mPageBox[2] - mPageBox[0], dy = mPageBox[3] - mPageBox[1];
    if (inSize.width != 0) mResX = inSize.width / dx;
    if (inSize.height != 0) mResY = inSize.height / dy;
    if (inSize.width == 0) mResX = mResY;
    if (inSize.height == 0) mResY = mResX;
    SetPixelSize();
    return 1;
}

bool PSPDFDecoder::RenderPage() {
    if (ReadSetting(Setting::APSImport) == 0) return false;
    if (mRequestedPage == mRenderedPage) return mRendered;
    mRenderedPage = mRequestedPage;
    mRendered = false;
    if (!mContext || !mParams) return false;

    QuennPSDevSetup theSetup;
    std::copy(mPageBox, mPageBox + 4, theSetup.box);
    theSetup.width = mRect.right - mRect.left;
    theSetup.height = mRect.bottom - mRect.top;
    // The box spans the raster at exactly the resolution: the page's top and right edges may lose or
    // gain a fraction of a pixel, as whole pixels make them (a page fitted to a size fills it).
    if (mResX > 0 && mResY > 0) {
        theSetup.box[2] = theSetup.box[0] + theSetup.width / mResX;
        theSetup.box[3] = theSetup.box[1] + theSetup.height / mResY;
    }
    // A width of 0 or less stands for the thinnest line the settings allow.
    theSetup.minLineWidth = mParams->mEpsMinLineWidth > 0.0f ? mParams->mEpsMinLineWidth : 0.001f;
    theSetup.antiAliasSelector = 2;
    if (mParams->mAntialias == 0) {
        theSetup.antiAliasSelector = 0;
    } else {
        theSetup.antiAliasLevel = (mParams->mAntialias & kAntialiasOn)
                                      ? 8
                                      : mParams->mAntialias & (kAntialiasText | kAntialiasPolygons | kAntialiasImages);
    }

    QuennPSContext& theContext = *mContext;
    theContext.setBufferMem(kBufferMem);
    theContext.setProductName("Morvellan");
    char theCacheName[32];
    std::snprintf(theCacheName, sizeof theCacheName, "MV_fontinfo%d%s", kRevision, ".dat");
    theContext.setCacheFileName(theCacheName);
    theContext.setRevision(kRevision);
    theContext.setDelivery(QPS_PT_RGB, 1, 8);
    double theWhite[4] = {1.0, 1.0, 1.0, 1.0};
    theContext.setInitialBackdrop(mParams->mMode == CombineMode::kTransparent ? 0.0 : 1.0, theWhite);
    // The profiles the settings name, found as for every other picture; one the interpreter cannot take
    // fails the draw, never passed over for the built-in profile.
    struct NamedProfile {
        const std::string& name;
        ClrSpace kind;
        int (QuennPSContext::*set)(const char*);
    };
    const NamedProfile kProfiles[] = {{mParams->mICCRgb, CS_DeviceRGB, &QuennPSContext::setRGBProfile},
                                      {mParams->mICCCMYK, CS_DeviceCMYK, &QuennPSContext::setCMYKProfile},
                                      {mParams->mICCGray, CS_DeviceGray, &QuennPSContext::setGRAYProfile}};
    for (const NamedProfile& theProfile : kProfiles) {
        if (!(theContext.*theProfile.set)(ResolveProfileName(theProfile.name.c_str()).c_str())) {
            ReportError(UnusableProfileText(theProfile.name.c_str(), theProfile.kind).c_str());
            return false;
        }
    }
    const int theSetUp = theContext.setDeviceInfo(theSetup);
    theContext.registerNotify(this, &PSPDFDecoder::NoteMessage);
    if (!theSetUp) {
        ReportError("Could not render PostScript or PDF file.");
        return false;
    }

    StartDeadline();
    const int theResult = theContext.getPage(mParams->mImage);
    // A page cut at the time-out is no page, whatever the interpreter made of it. A PDF page without
    // contents shows nothing: it draws blank, as the peers draw it.
    const bool theExpired = mDeadline->Expired();
    const bool theCame = theResult == QPS_PageDone || (theResult == QPS_Ok && mFormat == int32_t(FileFormat::kPDF));
    // A page drawn from encrypted data that did not decrypt whole is not the document's page.
    const char* theDamage = theContext.getDataDamage();
    if (!theExpired && theCame && !theDamage) {
        mRendered = true;
        return true;
    }
    // A page that did not come, or came from damaged encrypted data, is a failure the caller must see,
    // with the interpreter's reason.
    ReportError("Could not render PostScript or PDF file.");
    if (theExpired) {
        ReportTimeout();
    } else if (theDamage) {
        ReportError(theDamage);
    } else if (const char* theText = theContext.getErrText(); theText && *theText) {
        ReportError(theText);
    } else if (theResult == QPS_JobDone) {
        char theText[64];
        std::snprintf(theText, sizeof theText, "Image %d not available\n", int(mParams->mImage));
        ReportError(theText);
    }
    return false;
}

RowFlow PSPDFDecoder::Begin(int, int, int) { return ContinueIf(RenderPage()); }

RowFlow PSPDFDecoder::FillRowClr8(ScanAlClr8& ioRow) {
    const int32_t theHeight = mCropRect.bottom - mCropRect.top;
    const ScanAlClr8* theRow = mContext ? mContext->getScanLine(theHeight - ioRow.mY - 1) : nullptr;
    if (!theRow) return RowFailed();
    const int32_t theY = ioRow.mY;
    ioRow.copy(*theRow);
    ioRow.mY = theY;
    return theY == theHeight - 1 ? LastRowRead() : RowFlow::Continue;
}

RowFlow PSPDFDecoder::drawdownstream() {
    if (!RenderPage()) return RowFlow::Stop;
    ScanFilter* theNext = GetDownstream();
    if (!theNext) return RowFlow::Stop;
    const int32_t theHeight = mCropRect.bottom - mCropRect.top;
    // The interpreter's row, borrowed: the view shares its planes and carries the picture's y.
    ScanAlClr8 theView;
    for (int32_t i = 0; i < theHeight; ++i) {
        const ScanAlClr8* theRow = mContext->getScanLine(theHeight - 1 - i);
        if (!theRow) return RowFailed();
        theView = *theRow;
        theView.mY = i;
        if (theNext->PutRowClr8(&theView) == RowFlow::Stop) return RowFlow::Stop;
    }
    return LastRowRead();
}

RowFlow PSPDFDecoder::LastRowRead() {
    mDeadline.reset();  // the page is read: no time-out runs on
    const char* theDamage = mContext ? mContext->getDataDamage() : nullptr;
    if (!theDamage) return RowFlow::Continue;
    ReportError("Could not render PostScript or PDF file.");
    ReportError(theDamage);
    return RowFlow::Stop;
}

void PSPDFDecoder::MeasureJobPage() {
    if (mPSFlags & kJobPageMeasured) return;
    mPSFlags |= kJobPageMeasured;
    // For drawing, the run that finds the size counts against the call's time-out with the rendering.
    if (!(mFlags & kInfoOnly) && mParams) {
        StartDeadline();
        mContext->measureJobPage();
        return;
    }
    // For the size alone, the run has a short budget of its own (within the call's time-out, when there
    // is a call or a search for one): a job that loops or works long before it asks keeps the size its
    // header gives. A PDF file's pages have their boxes.
    QPS_Fileinfo theInfo;
    mContext->getFileinfo(&theInfo);
    if (theInfo.fileType == QPS_FT_PDF || theInfo.fileType == QPS_FT_JTF) return;
    std::chrono::milliseconds theBudget = kInfoMeasureBudget;
    if (mParams && DeadlineTime(*mParams).count() > 0) theBudget = std::min(theBudget, DeadlineTime(*mParams));
    if (mSearchDeadline.IsSet())
        theBudget = std::min(theBudget, std::max(mSearchDeadline.Left({}), std::chrono::milliseconds(1)));
    const RenderDeadline theDeadline(*mContext, theBudget);
    mContext->measureJobPage();
}

void PSPDFDecoder::StartDeadline() {
    if (mDeadline || !mContext || !mParams) return;
    // The job ends at the call's time-out, as a Ghostscript rendering does; the time covers the rows
    // too, which a page of bands paints as they are read.
    mDeadline = std::make_unique<RenderDeadline>(*mContext, DeadlineTime(*mParams));
}

void PSPDFDecoder::ReportTimeout() {
    if (mError) mError->mWinError = ERROR_TIMEOUT;
}

RowFlow PSPDFDecoder::RowFailed() {
    // A row the interpreter cannot give (its band cut at the time-out, or its painting failed) leaves
    // the picture unfinished: the call fails, never drawing part of the page.
    ReportError("Could not render PostScript or PDF file.");
    if (mDeadline && mDeadline->Expired()) {
        ReportTimeout();
    } else if (const char* theText = mContext ? mContext->getErrText() : nullptr; theText && *theText) {
        ReportError(theText);
    }
    return RowFlow::Stop;
}

int PSPDFDecoder::GetInfo(ImageInfo* outInfo, int32_t inPage) {
    mFlags |= kInfoOnly;
    ReadPageInfo(inPage + 1);
    outInfo->time = 0.0;
    outInfo->resolution = mResX;
    outInfo->rect = {0, 0, mRect.right - mRect.left, mRect.bottom - mRect.top};
    outInfo->colorSpace = ColorModelToSpace(mColorModel);
    outInfo->depth = int16_t(mBitsPerChannel * mChannels);
    outInfo->rotation = int16_t(mRotation);
    return 1;
}
