/*
 * Runs documents for a host: it opens them, makes a raster device, runs the job up to a page and
 * hands back rows of pixels. openDocument makes the document handler, setDelivery and
 * setDeviceInfo record format and geometry, and getPage makes the device from these when needed
 * before it runs the job. A new set-up just raises kCtxRebuildDevice, so the raster changes at the
 * next getPage. Failures are kept in mError and mErrorText, and a failed context gives no more
 * pages. For a job that sizes its own page, measureJobPage can learn the size beforehand from a
 * second, short-lived ContextImpl.
 */
#include "pssrc/api/ContextImpl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/api/Options.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/api/PDFDocument.h"
#include "pssrc/api/PSDocument.h"
#include "pssrc/colour/CMSColor.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/device/CBDev.h"
#include "pssrc/device/DeviceFactory.h"
#include "pssrc/device/FirstMarkDevice.h"
#include "pssrc/font/FontFinder.h"
#include "pssrc/font/FontState.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/OperatorGroups.h"

namespace {

// A document larger than this is refused rather than read into memory.
constexpr int64_t kMaxDocumentBytes = int64_t{1} << 30;
// Each call that runs PostScript ends within this time, as a Ghostscript run does by default.
constexpr int64_t kDefaultTimeLimitMs = 600'000;
// The longest side, in pixels, of a page a job sizes itself.
constexpr double kMaxJobPageSide = 100000;

// The job's environment while the host reads the rows of a page. A page of bands paints them as they
// are read, after its job has ended: a stop request the host makes meanwhile ends that painting
// (PSException{interrupt}) as it ends a job, and the deadline ends it as the job's poll does. The
// painting gives back what it takes before the row is returned, so nothing is charged here.
class RowEnvironment final : public JobEnvironment {
public:
    // The tolerance is a plain field, not a call that could be passed on, so it is copied;
    // otherwise the rows would be painted with this object's default instead of the job's.
    RowEnvironment(JobEnvironment& ioJob, const std::atomic<bool>& inStop) : mJob(ioJob), mStop(inStop) {
        deviceTolerance = ioJob.deviceTolerance;
    }
    void poll() override {
        if (mStop.load(std::memory_order_relaxed)) throw PSException{PSError::interrupt};
        mJob.poll();
    }
    void report(const char* inText) override { mJob.report(inText); }

private:
    JobEnvironment& mJob;
    const std::atomic<bool>& mStop;
};

}  // namespace

// A null inSearch falls back to the QUENNPS variable, while an empty string counts as given.
// PSException and bad_alloc do not leave the constructor: they end with mContext null and the
// error set, which is why the other methods test mContext before they use it.
ContextImpl::ContextImpl(const char* inSearch, QPS_Backchannel inConsole, const char* inConsoleFile,
                         const PSJobLimits* inLimits)
    : mConsole(inConsole) {
    if (inSearch) mSearch = inSearch;
    else if (const char* theSearch = std::getenv("QUENNPS")) mSearch = theSearch;
    try {
        installOperators();
        PSJobLimits theLimits;
        theLimits.timeLimit = std::chrono::milliseconds(kDefaultTimeLimitMs);
        // Limits from the caller replace the default set as a whole, its time limit included.
        mLimits = inLimits ? *inLimits : theLimits;
        mContext = std::make_unique<PSContext>(mLimits);
        mPageDevice = std::make_unique<PageDevice>(mContext.get());
        // The page device reaches back through this pair when a job asks for a page size, and the
        // call ends in sizePageForJob. It holds a bare pointer to this object, so the object must
        // stay where it is while the page device lives.
        mPageDevice->pageSizeOwner = this;
        mPageDevice->pageSizeRequest = [](void* inOwner, const double inSize[2]) {
            return static_cast<ContextImpl*>(inOwner)->sizePageForJob(inSize);
        };
        mContext->setPageDevice(mPageDevice.get());
        PlatformServices& thePlatform = mContext->platform();
        thePlatform.setConsole(makeConsole(static_cast<ConsoleMode>(mConsole), inConsoleFile));
        // Read back from the console that was really made, so mConsole tells its kind and not
        // merely the one asked for.
        mConsole = static_cast<QPS_Backchannel>(thePlatform.console().kind());
        // What the job prints reaches the console as it comes, not when the call ends.
        mContext->setOutputDrain([this](const char* inText, size_t inLength) {
            mContext->platform().console().deliver(inText, inLength);
        });
        applyHostOptions(*mContext, mSearch);
        // mNotify is read when a message arrives, not now, so registerNotify may set or replace
        // the procedure later.
        mContext->setNotify([this](const std::string& inText) {
            if (mNotify) mNotify(mNotifyUser, inText.c_str());
        });
        applyIdentity();
        applyFileRights(*mContext, mSearch);
    } catch (const PSException&) {
        // The page device was given a pointer to the context, so it goes first here as in the
        // destructor.
        mPageDevice.reset();
        mContext.reset();
        fail("Out of memory");
    } catch (const std::bad_alloc&) {
        mPageDevice.reset();
        mContext.reset();
        fail("Out of memory");
    }
}

// Path and name are each kept and always handed on together, so the host may set them in either
// order.
void ContextImpl::setCachePath(const char* inPath) {
    mCachePath = inPath ? inPath : "";
    if (mContext) FontState::of(*mContext).finder().setCacheFile(mCachePath, mCacheName);
}

void ContextImpl::setCacheName(const char* inName) {
    mCacheName = inName ? inName : "";
    if (mContext) FontState::of(*mContext).finder().setCacheFile(mCachePath, mCacheName);
}

void ContextImpl::setMemoryCap(int64_t inBytes) {
    if (mContext) mContext->memory().setCap(std::max<int64_t>(inBytes, 0));
}

JobEnvironment& ContextImpl::environment() { return mContext ? mContext->environment() : JobEnvironment::current(); }

// The order matters. The document refers to the context and goes first; the context then drops its
// pointers to both devices before these are released; the context itself goes last because the
// devices were made with a pointer to it.
ContextImpl::~ContextImpl() {
    mDocument.reset();
    if (mContext) {
        mContext->setDevice(nullptr);
        mContext->setPageDevice(nullptr);
    }
    mDevice.reset();
    mPageDevice.reset();
    mContext.reset();
}

// The latest text replaces an earlier one. Callers with just a general message therefore test
// mError first, so as not to cover a more exact report.
void ContextImpl::fail(const std::string& inText) {
    mError = true;
    mErrorText = inText;
}

void ContextImpl::setSearch(const char* inSearch) {
    mSearch = inSearch ? inSearch : "";
    if (!mContext) return;
    applyFileRights(*mContext, mSearch);
    // The platform gets the search text cut to its limit, while applyFileRights above works from
    // the full text.
    mContext->platform().setSearchText(mSearch.substr(0, PlatformServices::kMaxSearchText));
}

void ContextImpl::applyIdentity() {
    // /product, /revision and /serialnumber in systemdict and statusdict.
    Interpreter& theInterp = mContext->interpreter();
    // The allocation mode is switched to that of each dictionary, so the product string is made in
    // the same kind of VM as the dictionary that will hold it. The caller's mode is put back after
    // the loop.
    const bool theGlobal = mContext->globalAllocation();
    for (WellKnown theWhich : {WellKnown::SystemDict, WellKnown::StatusDict}) {
        PSObject theDict = theInterp.wellKnown(theWhich);
        mContext->setGlobalAllocation(theDict.isGlobal());
        theDict.dictPutByName(*mContext, "product", PSObject::newStringFrom(*mContext, mProductName.data(),
                                                                             static_cast<int32_t>(mProductName.size())), true);
        theDict.dictPutByName(*mContext, "revision", PSObject::makeInt(mRevision), true);
        theDict.dictPutByName(*mContext, "serialnumber", PSObject::makeInt(mSerial), true);
    }
    mContext->setGlobalAllocation(theGlobal);
    // Values were replaced behind the interpreter's back, so a cached lookup of these names could
    // still give the old ones.
    theInterp.clearNameCache();
}

int ContextImpl::execFile(const char* inPath) {
    if (!mContext || !inPath) return 0;
    std::ifstream theFile(inPath, std::ios::binary);
    if (!theFile) {
        fail(std::string("Cannot open ") + inPath + " for read");
        return 0;
    }
    theFile.seekg(0, std::ios::end);
    const std::streamoff theSize = theFile.tellg();
    theFile.seekg(0, std::ios::beg);
    std::vector<uint8_t> theData;
    if (theSize > 0 && theSize <= kMaxDocumentBytes) {
        theData.resize(static_cast<size_t>(theSize));
        theFile.read(reinterpret_cast<char*>(theData.data()), theSize);
        // A short read is treated like an empty or oversized file: theData stays empty and the
        // call ends with "Cannot read" below.
        if (!theFile) theData.clear();
    }
    // The old document goes before its bytes do.
    mDocument.reset();
    // The document reads from these bytes without owning them, so mFileData must stay unchanged
    // for as long as the document lives.
    mFileData = std::move(theData);
    if (mFileData.empty() || !openDocument(mFileData.data(), mFileData.size(), false)) {
        if (!mError) fail(std::string("Cannot read ") + inPath);
        return 0;
    }
    return 1;
}

int ContextImpl::execCode(const uint8_t* inData, int32_t inLength) {
    if (!mContext) return 0;
    mDocument.reset();
    // Copied, so the caller may release its bytes after the call. Null data or a length of zero or
    // less gives an empty range and ends as "Cannot read code".
    mFileData.assign(inData, inData + (inData && inLength > 0 ? inLength : 0));
    if (mFileData.empty() || !openDocument(mFileData.data(), mFileData.size(), false)) {
        if (!mError) fail("Cannot read code");
        return 0;
    }
    return 1;
}

// Unlike execCode this takes no copy: the caller's bytes must outlive the document, and
// measureJobPage reads them again through mDocumentData.
int ContextImpl::openMemory(const uint8_t* inData, size_t inLength, bool inPDF) {
    if (!mContext) return 0;
    if (!inData || !openDocument(inData, inLength, inPDF)) {
        if (!mError) fail("Cannot read mapped file");
        return 0;
    }
    return 1;
}

int ContextImpl::openDocument(const uint8_t* inData, size_t inLength, bool inPDF) {
    // fileType is passed no length, so this minimum is what assures it of bytes to read.
    if (inLength < 4) return 0;
    mDocument.reset();
    mAwaitsPassword = false;
    // What was learned of the page size belongs to the former document, and the new one may be
    // measured afresh.
    mJobSizedPage = false;
    mJobPageMeasured = false;
    mDocumentData = inData;
    mDocumentSize = inLength;
    mInfo = QPS_Fileinfo();
    mInfo.fileType = QuennPSContext::fileType(inData);
    mTransparency = false;
    // PDF: by its signature, or by a header after some junk in a file that is not PostScript.
    const bool theNotPS = mInfo.fileType != QPS_FT_PostScript && mInfo.fileType != QPS_FT_EPSBinary;
    const bool thePDF = inPDF || mInfo.fileType == QPS_FT_PDF || mInfo.fileType == QPS_FT_JTF ||
                        (theNotPS && PDFDocument::findHeader(inData, inLength) >= 0);
    try {
        if (thePDF) {
            const JobEnvironment::Scope theJob(mContext->environment());
            // Reading the file runs the scanner over its objects: each call has its own time.
            mContext->restartDeadline();
            auto theDocument = std::make_unique<PDFDocument>(*mContext, inData, inLength, mInfo);
            if (!theDocument->opened()) {
                const std::string& theReport = mContext->interpreter().errorText();
                // Only a file with the PDF signature is reported here. For one taken as PDF on
                // other grounds no text is set, and the caller supplies its own message.
                if (mInfo.fileType == QPS_FT_PDF) fail(theReport.empty() ? std::string("Invalid PDF file") : theReport);
                // Kept for the password that opens it (the context stays failed until then).
                if (theDocument->awaitsPassword()) {
                    mDocument = std::move(theDocument);
                    mAwaitsPassword = true;
                }
                return 0;
            }
            mDocument = std::move(theDocument);
            return 1;
        }
        mDocument = std::make_unique<PSDocument>(*mContext, inData, inLength, mInfo);
    } catch (const PSException&) {
        // No text is set here either; mDocument is still null, and execFile, execCode or
        // openMemory reports the failure.
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int ContextImpl::registerNotify(void* inUser, QPS_NotifyProc inProc) {
    if (!mContext) return 0;
    mNotify = inProc;
    mNotifyUser = inUser;
    return 1;
}

int ContextImpl::setProductName(const char* inName) {
    if (!mContext) return 0;
    mProductName = inName ? inName : "";
    applyIdentity();
    return 1;
}

int ContextImpl::setRevision(int32_t inRevision) {
    if (!mContext) return 0;
    mRevision = inRevision;
    applyIdentity();
    return 1;
}

int ContextImpl::setSerialNumber(int32_t inSerial) {
    if (!mContext) return 0;
    mSerial = inSerial;
    applyIdentity();
    return 1;
}

bool ContextImpl::setProfile(int inWhich, const char* inPath) {
    // Index 0 is RGB, 1 is CMYK and 2 is gray, as in the table below. The setting is tested before
    // it is stored, so a refused one leaves the former profile in force.
    std::string theSetting = inPath ? inPath : "";
    // A profile file that cannot stand is refused, never passed over for the built-in profile.
    static constexpr ClrSpace kSpaceOf[3] = {CS_DeviceRGB, CS_DeviceCMYK, CS_DeviceGray};
    if (inWhich < 0 || inWhich > 2) return false;
    if (mContext && !CMSProfile::settingUsable(*mContext, kSpaceOf[inWhich], theSetting)) return false;
    mProfiles[inWhich] = std::move(theSetting);
    if (mContext) mContext->platform().setProfileSetting(inWhich, mProfiles[inWhich]);
    return true;
}

// Entry 0 of each array is the opacity, and entries 1 to 4 are the colour components.
void ContextImpl::resetColors() {
    mBackdrop[0] = 0.0;
    mComposite[0] = 0.0;
    for (int i = 1; i < 5; ++i) mBackdrop[i] = mComposite[i] = 0.0;
}

// Clears the backdrop and composite colours, whose components have a meaning only in the chosen
// colour space. setInitialBackdrop and setComposite must therefore be called after this, not
// before. Mono overrides inBits with one bit.
int ContextImpl::setDelivery(QPS_PicType inType, int inAlpha, int inBits) {
    mBits = static_cast<uint16_t>(inBits);
    mDelivery = inType;
    switch (inType) {
    case QPS_PT_Mono:
        mBits = 1;
        mComponents = 1;
        break;
    case QPS_PT_Gray: mComponents = 1; break;
    case QPS_PT_BGR:
        mComponents = 3;
        mOrder[0] = 2;
        mOrder[1] = 1;
        mOrder[2] = 0;
        break;
    case QPS_PT_CMYK: mComponents = 4; break;
    case QPS_PT_Lab:
    case QPS_PT_RGB:
    case QPS_PT_RGB4: mComponents = 3; break;
    default: break;
    }
    mAlpha = inAlpha;
    mFlags |= kCtxDeliverySet;
    resetColors();
    return 1;
}

int ContextImpl::setInitialBackdrop(double inOpacity, const double* inComponents) {
    mBackdrop[0] = inOpacity;
    for (int i = 0; i < mComponents && inComponents; ++i) mBackdrop[1 + i] = inComponents[i];
    // Lab values are brought to the range 0 to 1, replacing the raw copies made by the loop: L 50
    // becomes 0.5, a of -128 becomes 0, and b of 0 becomes 0.5.
    if (mDelivery == QPS_PT_Lab && inComponents) {
        mBackdrop[1] = inComponents[0] * 0.01;
        mBackdrop[2] = (inComponents[1] + 128.0) / 256.0;
        mBackdrop[3] = (inComponents[2] + 128.0) / 256.0;
    }
    mFlags |= kCtxBackdropSet;
    return 1;
}

int ContextImpl::setComposite(const double* inComponents) {
    // The opacity stays 0 because it is not used: compositePage passes on the components alone and
    // lays the colour down as opaque.
    mComposite[0] = 0.0;
    for (int i = 0; i < mComponents && inComponents; ++i) mComposite[1 + i] = inComponents[i];
    if (mDelivery == QPS_PT_Lab && inComponents) {
        mComposite[1] = inComponents[0] * 0.01;
        mComposite[2] = (inComponents[1] + 128.0) / 256.0;
        mComposite[3] = (inComponents[2] + 128.0) / 256.0;
    }
    mFlags |= kCtxCompositeSet;
    return 1;
}

int ContextImpl::setDeviceInfo(const QuennPSPageDevSetup& inSetup) {
    // The comparisons are written as negations so that a NaN in the box or the line width is
    // refused too. Nothing has been changed when 0 is returned.
    if (inSetup.width <= 0 || inSetup.height <= 0 || !(inSetup.box[2] > inSetup.box[0]) ||
        !(inSetup.box[3] > inSetup.box[1]) || !(inSetup.minLineWidth > 0.0f)) {
        return 0;
    }
    mSetup = inSetup;
    mWidth = inSetup.width;
    mHeight = inSetup.height;
    if (mPageDevice) {
        // The geometry comes from the raster size over the page box, on the set-up's axes.
        PageDevice& thePage = *mPageDevice;
        thePage.geometrySource = PageDevice::GeometrySource::PageSize;
        thePage.pageDevSize = {inSetup.width, inSetup.height};
        thePage.pageDevXAxis = {inSetup.orientation[0], inSetup.orientation[1]};
        thePage.pageDevYAxis = {inSetup.orientation[2], inSetup.orientation[3]};
        // The set-up lists its box as left, bottom, right, top, whereas the page device wants both
        // x values first and then both y values; hence the crossed indexes.
        thePage.userPageBox[0] = inSetup.box[0];
        thePage.userPageBox[1] = inSetup.box[2];
        thePage.userPageBox[2] = inSetup.box[1];
        thePage.userPageBox[3] = inSetup.box[3];
        thePage.minLineWidth = inSetup.minLineWidth;
        thePage.setHalftoneMode(inSetup.halftone);
    }
    // An explicit level wins. Otherwise selector 0, 1 or 2 gives level 0, 7 or 8, and with neither
    // in range the earlier level stays.
    if (inSetup.antiAliasLevel >= 0) {
        mAALevel = inSetup.antiAliasLevel;
    } else if (inSetup.antiAliasSelector >= 0 && inSetup.antiAliasSelector <= 2) {
        static constexpr int kLevels[3] = {0, 7, 8};
        mAALevel = kLevels[inSetup.antiAliasSelector];
    }
    mFlags |= kCtxSetupApplied | kCtxRebuildDevice;
    return 1;
}

// A device already made is replaced at once, since it was built for the former callbacks. Without
// one there is nothing to do until getPage makes it.
int ContextImpl::setCallbackDevice(QPSDeviceCB* inDevice) {
    mCallbacks = inDevice;
    return mDevice ? createDevice() : 1;
}

void ContextImpl::addEmbeddedFiles(const QPS_EmbeddedFileMap* inTable, int inCount) {
    if (!mContext || !inTable) return;
    for (int i = 0; i < inCount; ++i) {
        const QPS_EmbeddedFileMap& theEntry = inTable[i];
        mContext->embeddedFiles().add(
            {theEntry.name, theEntry.data, theEntry.packedSize, theEntry.size, theEntry.flags, theEntry.category});
    }
}

void ContextImpl::setEmbeddedFirst(bool inFirst) {
    if (mContext)
        ResourceManager::of(*mContext).setPrecedence(inFirst ? ResourceManager::Precedence::EmbeddedFirst
                                                             : ResourceManager::Precedence::SearchPathFirst);
}

// Makes the device from the recorded settings, with 8-bit gray and the default set-up where the
// host gave none. mDevice is set only after the page device has accepted the new one, so after a
// failure it is null and a later call can try again.
int ContextImpl::createDevice(bool inFreshState) {
    if (!(mFlags & kCtxDeliverySet)) {
        setDelivery(QPS_PT_Gray, 1, 8);
    }
    if (!(mFlags & kCtxSetupApplied) && !setDeviceInfo(QuennPSPageDevSetup())) return 0;
    if (!mContext || !mPageDevice) return 0;
    // The old device goes now, its page memory with it: graphics states that painted on it come back
    // to the page device of their moment (StateDevice).
    if (mDevice) mContext->setDevice(nullptr);
    mDevice.reset();
    DeviceRequest theRequest;
    theRequest.width = mWidth;
    theRequest.height = mHeight;
    theRequest.components = mComponents;
    theRequest.bitsPerComponent = mBits;
    theRequest.antiAliasLevel = mAALevel;
    theRequest.hostCallbacks = mCallbacks != nullptr;
    theRequest.memoryLimit = mBufferMem;
    theRequest.transparency = mTransparency;
    const ClrDef theDef(ClrDef::fromPicType(mDelivery), mComponents);
    const DeviceChoice theChoice = chooseDevice(theRequest);
    // Sample depths other than 1, 8 and 16 have no device, nor one-bit Lab.
    const bool theDeliverable = mBits == 8 || mBits == 16 || (mBits == 1 && theDef.space() != CS_Lab);
    const int theSize[2] = {mWidth, mHeight};
    Ref<DeviceOutput> theDevice;
    // The order of the cases matters. A measuring run takes FirstMarkDevice whatever was set for
    // delivery, and a host with callbacks gets CBDev even for sample depths that have no raster
    // device.
    if (mMeasuring) {
        theDevice = makeRef<DeviceOutput, FirstMarkDevice>(mContext.get(), *mPageDevice);
    } else if (mCallbacks) {
        theDevice = makeRef<DeviceOutput, CBDev>(mContext.get(), theDef, mCallbacks);
    } else if (theDeliverable) {
        theDevice = makeDevice(theChoice, mContext.get(), theDef, theSize, mOrder);
    }
    if (!theDevice) {
        // Only the text is set, not mError: a failed attempt here does not condemn the context,
        // and sizePageForJob goes back to the former page after one.
        mErrorText = std::string("/VMerror: no device ") + deviceName(theChoice.kind) + " for this page";
        return 0;
    }
    theDevice->setAlphaPlane(mAlpha);
    ClrComp theBackdrop;
    ClrBlend theBlend;
    theBlend.mOpacity = mBackdrop[0];
    theBackdrop.set(mBackdrop + 1, theDef, theBlend);
    theDevice->setBackdrop(theBackdrop);
    // The page's tolerance belongs to this context's job, whoever calls.
    const JobEnvironment::Scope theJob(mContext->environment());
    PageDevice& thePage = *mPageDevice;
    thePage.mode = static_cast<uint32_t>(mAALevel);
    thePage.outputColorModel = theDef.space();
    thePage.componentCount = mComponents;
    thePage.bitsPerComponent = mBits;
    if (thePage.installDevice(theDevice) != PSError::noerror) {
        mErrorText = std::string("/VMerror: cannot open ") + theDevice->name;
        return 0;
    }
    mDevice = theDevice;
    mContext->setDevice(mDevice.get());
    // Skipped when a job's own size request makes the device, because the requester sets up the
    // graphics state itself.
    if (inFreshState) GStateStack::of(*mContext).current().refreshDevice();
    return 1;
}

bool ContextImpl::sizePageForJob(const double inSize[2]) {
    // Refused once the page carries marks, as a new raster would lose them, and with callbacks,
    // where the host is the one that paints. False leaves the page as it is.
    if (!mSetup.pageDeviceFlag || !mDocument || !mDocument->jobSizesPage() || !mDevice || mCallbacks ||
        (mDevice->flags & DeviceOutput::kMarked))
        return false;
    const double theXRes = mSetup.xResolution, theYRes = mSetup.yResolution;
    // Points to inches, then to whole pixels. A page of 595 by 842 points at 300 dpi gives 2479 by
    // 3508 pixels; turned, the raster is 3508 by 2479.
    const double theWidthIn = inSize[0] / 72, theHeightIn = inSize[1] / 72;
    const double theWidth = std::round(theWidthIn * theXRes), theHeight = std::round(theHeightIn * theYRes);
    // Written so that a NaN fails the test as well, before any conversion to int32_t below.
    if (!(theWidth >= 1 && theHeight >= 1 && theWidth <= kMaxJobPageSide && theHeight <= kMaxJobPageSide)) return false;
    // The raster keeps the set-up's orientation; its box spans the raster's columns and rows before it
    // is turned, at the set-up's resolution.
    const bool theTurned = mSetup.orientation[0] == 0;
    QuennPSPageDevSetup theSetup;
    theSetup = mSetup;
    theSetup.box[0] = theSetup.box[1] = 0;
    theSetup.box[2] = (theTurned ? theHeight : theWidth) / theXRes;
    theSetup.box[3] = (theTurned ? theWidth : theHeight) / theYRes;
    theSetup.width = static_cast<int32_t>(theTurned ? theHeight : theWidth);
    theSetup.height = static_cast<int32_t>(theTurned ? theWidth : theHeight);
    // A header that named the medium the job asks for has the page at that size already.
    if (theSetup.width != mSetup.width || theSetup.height != mSetup.height || !std::equal(theSetup.box, theSetup.box + 4, mSetup.box)) {
        QuennPSPageDevSetup theFormer;
        theFormer = mSetup;
        // The pages shown so far stay counted (BeginPage and EndPage see the job's count).
        const uint16_t theShown = mDevice->pagesShown;
        if (!setDeviceInfo(theSetup)) return false;
        // The graphics state is the requester's to set on the new page.
        const bool theMade = createDevice(false) == 1;
        // Else the page stays as it was, made again: the state follows it as onto a page of another size.
        if (!theMade && setDeviceInfo(theFormer) && createDevice(false) == 1) GStateStack::of(*mContext).current().followPageDevice();
        // setDeviceInfo raised the flag, but the device has been made already. Left set, it would
        // make the next getPage build another and lose what the job has painted.
        mFlags &= ~kCtxRebuildDevice;
        if (mDevice) mDevice->pagesShown = theShown;
        if (!theMade) return false;
        mDevice->erasepage();
    }
    QPS_Pageinfo& thePage = mInfo.page;
    thePage.box[0] = thePage.box[1] = 0;
    // The host is told the size as the job asked for it, not the box above, which was rounded to
    // whole pixels.
    thePage.box[2] = theWidthIn;
    thePage.box[3] = theHeightIn;
    thePage.boxPresent = 1;
    mJobSizedPage = true;
    return true;
}

int ContextImpl::measureJobPage() {
    if (!mContext || mError || !mDocument || !mDocument->jobSizesPage() || !mDocumentData) return 0;
    // The job runs once a document: a second call answers as the first.
    if (mJobSizedPage || mJobPageMeasured) return mJobSizedPage ? 1 : 0;
    // Set before the run, so a run that fails or finds no size is not repeated either.
    mJobPageMeasured = true;
    // The run is made and ended outside any job, as a host makes and ends a context, and runs as its
    // own job: nothing of it is charged to this one.
    JobEnvironment theOutside;
    const JobEnvironment::Scope theNoJob(theOutside);
    std::unique_ptr<ContextImpl> theRun;
    bool theSized = false;
    try {
        PSJobLimits theLimits = mLimits;
        // The cap is taken from the live context because setMemoryCap may have changed it since
        // mLimits was stored.
        theLimits.memoryCap = mContext->memory().cap();
        theRun = std::make_unique<ContextImpl>(mSearch.c_str(), QPS_BC_None, nullptr, &theLimits);
        if (!theRun->failed()) {
            const JobEnvironment::Scope theJob(theRun->environment());
            theSized = theRun->measureAsRunFor(*this);
        }
    } catch (const PSException&) {
    } catch (const std::bad_alloc&) {
    }
    theRun.reset();
    return theSized ? 1 : 0;
}

// Called on the short-lived run with the real context as ioHost. It copies the host's settings so
// that the job sees the same identity, resources and font cache, runs to page 1 and writes back
// the page box if the job set one.
bool ContextImpl::measureAsRunFor(ContextImpl& ioHost) {
    mMeasuring = true;
    mProductName = ioHost.mProductName;
    mRevision = ioHost.mRevision;
    mSerial = ioHost.mSerial;
    applyIdentity();
    mContext->embeddedFiles() = ioHost.mContext->embeddedFiles();
    ResourceManager::of(*mContext).setPrecedence(ResourceManager::of(*ioHost.mContext).precedence());
    mCachePath = ioHost.mCachePath;
    setCacheName(ioHost.mCacheName.c_str());
    // The run reads the host's bytes in place, which holds because measureJobPage destroys it
    // before returning.
    if (!openMemory(ioHost.mDocumentData, ioHost.mDocumentSize, false)) return false;
    // The page as a host makes it before the job runs: the document's box (else Letter), in points.
    const QPS_Pageinfo& theBox = ioHost.mInfo.page;
    const double theWidthIn = theBox.boxPresent ? theBox.box[2] - theBox.box[0] : 8.5;
    const double theHeightIn = theBox.boxPresent ? theBox.box[3] - theBox.box[1] : 11;
    QuennPSPageDevSetup theSetup;
    theSetup.box[0] = theSetup.box[1] = 0;
    // Held between one pixel and the longest side allowed. At 72 dpi a pixel is a point, so the
    // Letter width of 8.5 inches becomes 612.
    theSetup.box[2] = std::clamp(theWidthIn, 1 / 72.0, kMaxJobPageSide / 72);
    theSetup.box[3] = std::clamp(theHeightIn, 1 / 72.0, kMaxJobPageSide / 72);
    theSetup.xResolution = theSetup.yResolution = 72;
    theSetup.width = static_cast<int32_t>(std::lround(theSetup.box[2] * 72));
    theSetup.height = static_cast<int32_t>(std::lround(theSetup.box[3] * 72));
    // Without this flag sizePageForJob refuses the request, and nothing would be measured.
    theSetup.pageDeviceFlag = 1;
    if (!setDeviceInfo(theSetup)) return false;
    // The host's stopProcessing reaches this run while it runs.
    struct Lent {
        ContextImpl& host;
        Lent(ContextImpl& ioHost, ContextImpl* inRun) : host(ioHost) { lend(inRun); }
        ~Lent() { lend(nullptr); }
        void lend(ContextImpl* inRun) {
            const std::lock_guard<std::mutex> theGuard(host.mMeasureLock);
            host.mMeasureRun = inRun;
        }
    };
    {
        const Lent theLent(ioHost, this);
        // The result is not looked at. What counts is whether the job asked for a size on the way,
        // which mJobSizedPage tells.
        getPage(1);
    }
    if (!mJobSizedPage) return false;
    std::copy(mInfo.page.box, mInfo.page.box + 4, ioHost.mInfo.page.box);
    ioHost.mInfo.page.boxPresent = 1;
    ioHost.mJobSizedPage = true;
    return true;
}

void ContextImpl::flushConsole() {
    if (!mContext) return;
    const std::string theText = mContext->takeOutput();
    if (!theText.empty()) mContext->platform().console().deliver(theText.data(), theText.size());
    flushErrors();
}

int ContextImpl::tryPassword(bool (DocHandler::*inCheck)(const char*), const char* inPassword) {
    if (!mDocument) return 0;
    // Reading the page tree the password opens has a deadline of its own; what was read with the wrong
    // key before is no damage of the document.
    if (mAwaitsPassword) {
        mContext->restartDeadline();
        mContext->clearDataDamage();
    }
    const bool theAccepted = ((*mDocument).*inCheck)(inPassword ? inPassword : "");
    if (theAccepted && mAwaitsPassword) {
        // The cast holds because openDocument sets mAwaitsPassword only when it keeps a
        // PDFDocument. If the password is accepted but the document still does not open, the flag
        // stays set and another can be tried.
        if (!static_cast<PDFDocument&>(*mDocument).opened()) {
            const std::string& theReport = mContext->interpreter().errorText();
            if (!theReport.empty()) fail(theReport);
            return 0;
        }
        mAwaitsPassword = false;
        // Lifts the failure that openDocument recorded, so that getPage and the other calls work
        // from here on.
        mError = false;
        mErrorText.clear();
    }
    return theAccepted ? 1 : 0;
}

// The owner password is tried first and gives full access. A user password succeeds only if no bit
// of inMask is among the restrictions: mask 6 against restrictions 4 gives 0. The document may be
// open by then even so, since tryPassword has already accepted the password.
int ContextImpl::setPassword(const char* inPassword, int inMask) {
    if (tryPassword(&DocHandler::ownerPassword, inPassword)) return 1;
    return tryPassword(&DocHandler::userPassword, inPassword) && (inMask & mInfo.restrictions) == 0 ? 1 : 0;
}

int ContextImpl::setUserPassword(const char* inPassword) { return tryPassword(&DocHandler::userPassword, inPassword); }

int ContextImpl::setOwnerPassword(const char* inPassword) { return tryPassword(&DocHandler::ownerPassword, inPassword); }

int ContextImpl::getFileinfo(QPS_Fileinfo& outInfo) const {
    outInfo = mInfo;
    return 1;
}

int ContextImpl::getPageinfo(QPS_Pageinfo& outInfo, int32_t inPage, const char* inBox) {
    if (!mDocument || mError) return 0;
    mContext->restartDeadline();
    const int theResult = mDocument->pageInfo(mInfo, inPage, inBox ? inBox : "MediaBox");
    outInfo = mInfo.page;
    // A 0 without an interpreter failure leaves the context usable, so asking for a page that
    // gives no information does not spoil later calls.
    if (!theResult && mContext->interpreter().failed()) fail(mContext->interpreter().errorText());
    return theResult;
}

int ContextImpl::getPage(int32_t inPage) {
    if (!mDocument) return QPS_Fail;
    // A stop asked for before this page ended the page it was asked in.
    mStopRows.store(false, std::memory_order_relaxed);
    // A page that paints transparency needs a device with transparency groups.
    if (mContext) mContext->restartDeadline();
    const bool theTransparency = mContext && !mError && mDocument->usesTransparency(inPage);
    if (theTransparency != mTransparency) {
        // A change in either direction rebuilds the device, so a page without transparency does
        // not keep the device made for one with it.
        mTransparency = theTransparency;
        mFlags |= kCtxRebuildDevice;
    }
    if (!mDevice || (mFlags & kCtxRebuildDevice)) {
        if (createDevice() != 1) return QPS_Fail;
        mFlags &= ~kCtxRebuildDevice;
    }
    if (!mContext || mError) return QPS_Fail;
    QPS_Stat theResult = QPS_Fail;
    try {
        // Restarted so that looking for transparency and making the device do not use up the job's
        // own time.
        mContext->restartDeadline();
        theResult = mDocument->runToPage(mDevice, inPage);
        if (theResult != QPS_Fail) compositePage();
        if (theResult == QPS_Fail) {
            const std::string& theReport = mContext->interpreter().errorText();
            fail(theReport.empty() ? std::string("The job failed") : theReport);
        }
    } catch (const PSException& theError) {
        fail(std::string("/") + psErrorName(theError.code));
        theResult = QPS_Fail;
    } catch (const std::bad_alloc&) {
        fail("Out of memory");
        theResult = QPS_Fail;
    }
    // Placed after the handlers, so what the job printed and reported reaches the console whether
    // the page succeeded or not.
    flushConsole();
    return theResult;
}

const char* ContextImpl::dataDamage() const {
    return mContext && !mContext->dataDamage().empty() ? mContext->dataDamage().c_str() : nullptr;
}

void ContextImpl::compositePage() {
    // A page neither marked nor shown is left alone.
    if (!(mFlags & kCtxCompositeSet) || !mDevice || !mDevice->markedOrShown()) return;
    // The page goes over the colour: the colour itself is opaque (of no opacity it would show nowhere).
    ClrComp theColour;
    theColour.set(mComposite + 1, ClrDef(ClrDef::fromPicType(mDelivery), mComponents), ClrBlend());
    const int32_t theSize[2] = {mWidth, mHeight};
    mDevice->compositeBackdrop(theColour, theSize);
}

bool ContextImpl::rowInRange(int inY, int inX0, int inX1) const {
    // Both column bounds are inclusive: a raster 100 wide allows 0 to 99, and inX0 == inX1 asks
    // for a single pixel.
    return mDevice && inY >= 0 && inY < mHeight && inX0 >= 0 && inX0 <= inX1 && inX1 < mWidth;
}

int ContextImpl::getScanLine(int inY, int inX0, int inX1, uint8_t* outPixels) const {
    if (!rowInRange(inY, inX0, inX1) || !mContext) return 0;
    // The row may be painted only now, so it runs under the job's environment with the stop flag
    // added. theRows is declared before the scope that refers to it and so outlives it.
    RowEnvironment theRows(mContext->environment(), mStopRows);
    const JobEnvironment::Scope theScope(theRows);
    const int32_t theColumns[2] = {inX0, inX1};
    const int theOrder[4] = {mOrder[0], mOrder[1], mOrder[2], mOrder[3]};
    return mDevice->getScanLine(inY, theColumns, theOrder, outPixels) ? 1 : 0;
}

int ContextImpl::getAlphaScanLine(int inY, int inX0, int inX1, uint8_t* outAlpha) const {
    if (!rowInRange(inY, inX0, inX1) || !mContext) return 0;
    RowEnvironment theRows(mContext->environment(), mStopRows);
    const JobEnvironment::Scope theScope(theRows);
    const int32_t theColumns[2] = {inX0, inX1};
    return mDevice->getAlphaScanLine(inY, theColumns, outAlpha) ? 1 : 0;
}

const ScanAlClr8* ContextImpl::getScanLine(int inY) const {
    if (!mDevice || inY < 0 || inY >= mHeight || !mContext) return nullptr;
    RowEnvironment theRows(mContext->environment(), mStopRows);
    const JobEnvironment::Scope theScope(theRows);
    return mDevice->getScanLine(inY);
}

int ContextImpl::getRenderLimits(int32_t* outX, int32_t* outY) const {
    return mDevice && outX && outY ? mDevice->getRenderLimits(outX, outY) : 0;
}

int ContextImpl::getThumbnail(uint8_t* outPixels, int32_t inLength) {
    if (!mDocument || mError) return 0;
    mContext->restartDeadline();
    return mDocument->thumbnail(outPixels, inLength);
}

int ContextImpl::getPreview(uint8_t* outPixels, int32_t inLength) {
    if (!mDocument || mError) return 0;
    return mDocument->preview(outPixels, inLength);
}

int ContextImpl::queryStack(int inIndex, QPS_Object& outObject) const {
    if (!mContext || inIndex < 0 || inIndex >= mContext->operands().depth()) return 0;
    outObject.context = mContext.get();
    // Hands out the raw bytes of the object. Index 0 is the top of the operand stack, and the
    // stack itself is left as it was.
    std::memcpy(outObject.object, &mContext->operands().top(inIndex), sizeof outObject.object);
    return 1;
}

int ContextImpl::queryDict(const char* inName, QPS_Object& outObject) const {
    if (!mContext || !inName) return 0;
    PSObject theKey;
    if (!theKey.makeName(*mContext, inName, TextStorage::Copy)) return 0;
    const ObjStack& theDicts = mContext->dictionaries();
    // From the top through the topmost permanent dictionary.
    const int32_t theCount = theDicts.depth() - mContext->interpreter().permanentDicts() + 1;
    for (int32_t i = 0; i < theCount && i < theDicts.depth(); ++i) {
        PSObject theValue;
        if (theDicts.top(i).dictGet(theKey, theValue) != PSError::noerror) continue;
        outObject.context = mContext.get();
        std::memcpy(outObject.object, &theValue, sizeof outObject.object);
        return 1;
    }
    return 0;
}

int ContextImpl::loadProcSet(const char* inName) {
    if (!mContext || !inName) return 0;
    // The name is looked up as a name object: a name is never made into program text.
    const JobEnvironment::Scope theJob(mContext->environment());
    PSObject theName;
    if (!theName.makeName(*mContext, inName, TextStorage::Copy)) return 0;
    ResourceManager& theResources = ResourceManager::of(*mContext);
    PSObject theProcSet;
    if (theResources.findCategoryResource(theName, theResources.name("ProcSet"), theProcSet) != PSError::noerror ||
        theProcSet.type() != OT_DICT)
        return 0;
    return mContext->interpreter().begin(theProcSet) == PSError::noerror ? 1 : 0;
}

int ContextImpl::stopProcessing() const {
    // Called from any thread: only the context pointer, fixed since construction, the request itself
    // and, under its lock, the run measuring the page are touched.
    if (mContext) mContext->interpreter().requestStop();
    // Ends the painting of rows after the job itself is over; getPage clears it for the next page.
    mStopRows.store(true, std::memory_order_relaxed);
    // Held during the nested call, so the run cannot be taken back and destroyed while it is being
    // stopped. The nested call locks the mutex of the run, a different one, and so does not wait
    // on this.
    const std::lock_guard<std::mutex> theGuard(mMeasureLock);
    if (mMeasureRun) mMeasureRun->stopProcessing();
    return 1;
}
