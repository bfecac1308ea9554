// The object behind each exported context: owns the interpreter context, the document handler and the
// output device, keeps the host's settings, and turns interpreter failures into the error flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pssrc/api/QuennPSContext.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/device/PageDevice.h"

class DocHandler;
class JobEnvironment;
class PSContext;

// Bits of ContextImpl's flags.
enum ContextFlag : uint32_t {
    kCtxSetupApplied = 0x1,
    kCtxDeliverySet = 0x2,
    kCtxBackdropSet = 0x4,
    kCtxCompositeSet = 0x8,
    kCtxRebuildDevice = 0x10,
};

// Ownership: owned by its QuennPSContext facade (deleted by its destructor). Borrowed: the memory block
// of the memory constructor, the embedded-file tables, the host callback device. One thread at a time,
// except stopProcessing, which any thread may call while a job runs.
class ContextImpl {
public:
    // inLimits: the job's memory cap and the time each call that runs PostScript may take (null: the
    // defaults, 512 MB and the 600 s the Ghostscript route allows).
    ContextImpl(const char* inSearch, QPS_Backchannel inConsole, const char* inConsoleFile,
                const PSJobLimits* inLimits = nullptr);
    ~ContextImpl();
    ContextImpl(const ContextImpl&) = delete;
    ContextImpl& operator=(const ContextImpl&) = delete;

    // The two ways a document comes in; failures set the error flag with the Part's texts.
    int execFile(const char* inPath);
    int execCode(const uint8_t* inData, int32_t inLength);
    int openMemory(const uint8_t* inData, size_t inLength, bool inPDF);

    // The job's environment, made current on the calling thread for each call of the host (the
    // calling thread's current one when the context could not be made).
    JobEnvironment& environment();
    // The interpreter context (null when it could not be made).
    PSContext* context() { return mContext.get(); }

    // Hands what %stderr holds to the console.
    void flushErrors() {
        if (mContext) mContext->stderrStream().flush();
    }
    bool failed() const { return mError; }
    const char* errorText() const { return mErrorText.c_str(); }
    // The first damage to encrypted data the document read, or null (QuennPSContext::getDataDamage).
    const char* dataDamage() const;
    void fail(const std::string& inText);

    int registerNotify(void* inUser, QPS_NotifyProc inProc);
    void setDebugFile(FILE* inFile) { mDebug = inFile; }
    // The search list, which also names the folders the job may read.
    void setSearch(const char* inSearch);
    int setProductName(const char* inName);
    int setRevision(int32_t inRevision);
    int setSerialNumber(int32_t inSerial);
    // The profile setting inWhich (PlatformServices::ProfileKind); false, the setting unchanged, for a
    // CMYK profile file that cannot be read or does not hold a CMYK profile.
    bool setProfile(int inWhich, const char* inPath);
    // The font information cache file's folder (empty: the user's cache folder) and name.
    void setCachePath(const char* inPath);
    void setCacheName(const char* inName);
    void setBufferMem(int32_t inBytes) { mBufferMem = inBytes; }
    void setMemoryCap(int64_t inBytes);
    int setDelivery(QPS_PicType inType, int inAlpha, int inBits);
    int setInitialBackdrop(double inOpacity, const double* inComponents);
    int setComposite(const double* inComponents);
    int setDeviceInfo(const QuennPSPageDevSetup& inSetup);
    int setCallbackDevice(QPSDeviceCB* inDevice);
    void addEmbeddedFiles(const QPS_EmbeddedFileMap* inTable, int inCount);
    void setEmbeddedFirst(bool inFirst);

    int setPassword(const char* inPassword, int inMask);
    int setUserPassword(const char* inPassword);
    int setOwnerPassword(const char* inPassword);
    int getFileinfo(QPS_Fileinfo& outInfo) const;
    int getPageinfo(QPS_Pageinfo& outInfo, int32_t inPage, const char* inBox);
    // The page a PostScript job (not an EPS) asks for: the job runs in a context of its own (this one's
    // search list, embedded files, identity, memory cap and time limit, no console) on a device that
    // paints nothing, until it marks its first page, shows it or ends; when it asked for a page size
    // with setpagedevice before that, the size becomes the document's page box. 1 when it did; 0
    // otherwise, nothing changed (a failure of that run is not this context's). stopProcessing ends
    // that run too. The job runs once a document: later calls give the first call's answer.
    int measureJobPage();
    int getPage(int32_t inPage);
    // Rows of the page last rendered: 0 (nothing written) unless 0 <= y < height and
    // 0 <= x0 <= x1 < width.
    int getScanLine(int inY, int inX0, int inX1, uint8_t* outPixels) const;
    int getAlphaScanLine(int inY, int inX0, int inX1, uint8_t* outAlpha) const;
    const ScanAlClr8* getScanLine(int inY) const;
    int getRenderLimits(int32_t* outX, int32_t* outY) const;
    int getThumbnail(uint8_t* outPixels, int32_t inLength);
    int getPreview(uint8_t* outPixels, int32_t inLength);
    int queryStack(int inIndex, QPS_Object& outObject) const;
    int queryDict(const char* inName, QPS_Object& outObject) const;
    int loadProcSet(const char* inName);
    int stopProcessing() const;

    // The anti-alias level, the delivery and the raster as the device will be made.
    int antiAliasLevel() const { return mAALevel; }
    int components() const { return mComponents; }
    int bitsPerComponent() const { return mBits; }
    const uint8_t* componentOrder() const { return mOrder; }

private:
    int openDocument(const uint8_t* inData, size_t inLength, bool inPDF);
    // Makes the device of the set-up and installs it as the page device. With inFreshState the current
    // graphics state becomes a fresh page's on it (a new page, a new set-up); without, the state is
    // left to the caller (a job's page-size request: setpagedevice starts a fresh page's state itself,
    // while a state brought back by grestore, setgstate or restore keeps its own and only follows the
    // new page in matrix, clip and soft mask).
    int createDevice(bool inFreshState = true);
    // A job's PageSize request (points): taken when the host's set-up lets the job size the page (its
    // page-device flag) and the page in hand is not marked yet (each page may ask its own size); the
    // device is made again at that size and the document's page box becomes it. False when declined.
    bool sizePageForJob(const double inSize[2]);
    // As the measuring run of ioHost's job (a fresh context): runs it to its first mark and gives
    // ioHost the page size it asked for; true when it asked.
    bool measureAsRunFor(ContextImpl& ioHost);
    void resetColors();
    bool rowInRange(int inY, int inX0, int inX1) const;
    // A page marked or shown goes over the composite colour, when one is set.
    void compositePage();
    // What the job wrote goes to the console chosen at construction.
    void flushConsole();
    void applyIdentity();
    // 1 when the document's check (its owner or user password call) accepts the password; a PDF
    // document that waited for it to open takes back the failure of its opening when it now opens.
    int tryPassword(bool (DocHandler::*inCheck)(const char*), const char* inPassword);

    std::unique_ptr<PSContext> mContext;
    std::unique_ptr<PageDevice> mPageDevice;  // lent to the context
    PSJobLimits mLimits;
    std::unique_ptr<DocHandler> mDocument;
    // The document is a PDFDocument that could not open without a password.
    bool mAwaitsPassword = false;
    // The host asked to stop since the last page began: the rows of a page of bands are painted no
    // further (any thread sets it).
    mutable std::atomic<bool> mStopRows{false};
    Ref<DeviceOutput> mDevice;
    std::vector<uint8_t> mFileData;  // a document read from a file or a code block, owned here
    // The document's bytes (mFileData's, or the memory block's), for a run that measures its page.
    const uint8_t* mDocumentData = nullptr;
    size_t mDocumentSize = 0;
    // This context only measures the page its job asks for (its device a FirstMarkDevice), and whether
    // its job sized the page.
    bool mMeasuring = false;
    bool mJobSizedPage = false;
    bool mJobPageMeasured = false;  // measureJobPage ran for this document
    // The context measuring this one's page while measureJobPage runs, for stopProcessing.
    mutable std::mutex mMeasureLock;
    ContextImpl* mMeasureRun = nullptr;  // guarded by mMeasureLock
    int mAALevel = 7;
    QPS_PicType mDelivery = QPS_PT_Unset;
    int32_t mBufferMem = 25165824;
    int32_t mWidth = 612;
    int32_t mHeight = 792;
    uint16_t mComponents = 1;
    uint16_t mBits = 8;
    int mAlpha = 0;
    uint8_t mOrder[4] = {0, 1, 2, 3};
    QPS_Backchannel mConsole;
    std::string mSearch;
    QPS_Fileinfo mInfo;
    QuennPSPageDevSetup mSetup;
    QPSDeviceCB* mCallbacks = nullptr;
    double mBackdrop[5] = {1.0, 0, 0, 0, 0};   // opacity, components
    double mComposite[5] = {0.0, 0, 0, 0, 0};
    uint32_t mFlags = 0;
    std::string mProductName = "Morvellan";
    int32_t mRevision = 25;
    int32_t mSerial = 0;
    std::string mProfiles[3];
    std::string mCachePath;
    std::string mCacheName = "QPS_fontinfo.dat";
    QPS_NotifyProc mNotify = nullptr;
    void* mNotifyUser = nullptr;
    FILE* mDebug = nullptr;
    bool mError = false;
    bool mTransparency = false;  // the device made has transparency groups
    std::string mErrorText;
};
