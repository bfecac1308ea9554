/*
 * Passes calls on a QuennPSContext to the ContextImpl it holds and turns exceptions into plain
 * return values. The constructors build the implementation through makeImpl, which leaves a null
 * pointer when that fails. Later calls mostly go through guarded, which makes the context's job
 * current, runs a lambda on the implementation and records a thrown error there, to be read back
 * with hitError and getErrText. A few small setters and the two error queries touch the
 * implementation directly. The setup and information records are also given their defaults and
 * byte-wise assignment here.
 */
#include "pssrc/api/QuennPSContext.h"

#include <cstring>
#include <new>

#include "pssrc/api/ContextImpl.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSError.h"

namespace {

// Runs a call on the implementation with the context's job current on the calling thread; nothing
// thrown inside leaves the library: the context fails.
template <typename Result, typename Call>
Result guarded(ContextImpl* inImpl, Result inFailure, Call&& inCall) {
    // A context whose implementation could not be made answers the failure value here, so the
    // callers of guarded need no null test of their own.
    if (!inImpl) return inFailure;
    // Declared before theFlush on purpose: locals are destroyed in reverse order, so the flush
    // still runs with this job current.
    const JobEnvironment::Scope theJob(inImpl->environment());
    // What the call's job wrote to %stderr and still holds reaches the console before the call returns.
    struct ErrorsFlushed {
        ContextImpl& impl;
        // Runs on both ways out, after a normal result and after a catch block. As theFlush stands
        // outside the try, a failure is already recorded by fail() when the held text goes out.
        ~ErrorsFlushed() { impl.flushErrors(); }
    } const theFlush{*inImpl};
    try {
        return inCall(*inImpl);
    } catch (const std::bad_alloc&) {
        inImpl->fail("Out of memory");
    } catch (const PSException& theError) {
        // Gives the error its name behind a slash, the form PSDocument also uses when it sets
        // "/interrupt".
        inImpl->fail(std::string("/") + psErrorName(theError.code));
    } catch (...) {
        inImpl->fail("Internal error");
    }
    // Reached only after a catch. The call itself may return the same value, so a 0 alone does not
    // tell a thrown error from a refused request; the error text does.
    return inFailure;
}

// Nothing thrown while building leaves this function: the result is then null, guarded answers
// failure from there on and getErrText says "Out of memory".
ContextImpl* makeImpl(const char* inSearch, QPS_Backchannel inConsole, const char* inConsoleFile) {
    // The range test relies on QPS_BC_None and QPS_BC_File being the lowest and highest values of
    // the enumeration; a value outside them means no console.
    if (inConsole < QPS_BC_None || inConsole > QPS_BC_File) inConsole = QPS_BC_None;
    try {
        return new ContextImpl(inSearch, inConsole, inConsoleFile);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// --- records ---------------------------------------------------------------------------------------
QPS_Pageinfo::QPS_Pageinfo()
    : thumbnailPresent(0), resolutionPresent(0), thumbnailWidth(0), thumbnailHeight(0), previewPresent(0),
      previewWidth(0), previewHeight(0), rotation(0), boxPresent(0), transparency(0), box{0.0, 0.0, 8.5, 11.0},
      xResolution(72.0), yResolution(72.0) {}

// Copies the record as raw bytes, so its fields must stay plain values: a member owning memory,
// such as a std::string, would end up shared by two records. The cast to void* tells compilers
// that the raw copy is meant.
QPS_Pageinfo& QPS_Pageinfo::operator=(const QPS_Pageinfo& inOther) {
    std::memcpy(static_cast<void*>(this), &inOther, sizeof *this);
    return *this;
}

// A pageCount of -1 and an unset colour model stand until a document supplies them; PSDocument,
// for one, writes them only when the header does. The page member gets the defaults of
// QPS_Pageinfo, an 8.5 by 11 box with boxPresent 0.
QPS_Fileinfo::QPS_Fileinfo()
    : fileType(QPS_FT_PostScript), colorModel(QPS_PT_Unset), pageCount(-1), restrictions(0), pdfVersion(0), reserved(0) {}

// Also copies the nested page record as bytes, so the rule of plain fields holds for both types.
QPS_Fileinfo& QPS_Fileinfo::operator=(const QPS_Fileinfo& inOther) {
    std::memcpy(static_cast<void*>(this), &inOther, sizeof *this);
    return *this;
}

QuennPSPageDevSetup::QuennPSPageDevSetup() { init(); }

// Can be called again on a used record to bring back the defaults.
void QuennPSPageDevSetup::init() {
    box[0] = 0.0;
    box[1] = 0.0;
    box[2] = 8.5;
    box[3] = 11.0;
    xResolution = 72.0;
    yResolution = 72.0;
    // Follows from the box and the resolution above: 8.5 times 72 is 612 and 11 times 72 is 792.
    // Change these together.
    width = 612;
    height = 792;
    orientation[0] = 1;
    orientation[1] = 0;
    orientation[2] = 0;
    orientation[3] = 1;
    minLineWidth = 1.0f;
    antiAliasSelector = 1;
    antiAliasLevel = -1;
    halftone = 0;
    pageDeviceFlag = 0;
    option = 0;
    std::memset(reserved, 0, sizeof reserved);
}

QuennPSPageDevSetup& QuennPSPageDevSetup::operator=(const QuennPSPageDevSetup& inOther) {
    std::memcpy(static_cast<void*>(this), &inOther, sizeof *this);
    return *this;
}

QuennPSDevSetup::QuennPSDevSetup() { init(); }

void QuennPSDevSetup::init() { QuennPSPageDevSetup::init(); }

// The base operator's sizeof covers the base part only, so a field declared in QuennPSDevSetup
// itself needs its own copy here.
QuennPSDevSetup& QuennPSDevSetup::operator=(const QuennPSDevSetup& inOther) {
    QuennPSPageDevSetup::operator=(inOther);
    return *this;
}

// --- the context -----------------------------------------------------------------------------------
QuennPSContext::QuennPSContext(const char* inSearch, const char* inFile, QPS_Backchannel inConsole,
                               const char* inConsoleFile)
    : mImpl(makeImpl(inSearch, inConsole, inConsoleFile)) {
    // The result is dropped, since a constructor cannot return it; a caller learns of a failed
    // file from hitError. A null inFile leaves the context without running anything.
    if (inFile) guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.execFile(inFile); });
}

QuennPSContext::QuennPSContext(const char* inSearch, const unsigned char* inData, unsigned long inLength,
                               QPS_Backchannel inConsole, const char* inConsoleFile, int inPDF)
    : mImpl(makeImpl(inSearch, inConsole, inConsoleFile)) {
    guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.openMemory(inData, inLength, inPDF != 0); });
}

QuennPSContext::~QuennPSContext() {
    try {
        // Deleting null does nothing, so a context without an implementation needs no test.
        delete mImpl;
    } catch (...) {
    }
}

QuennPSContext& QuennPSContext::operator=(const QuennPSContext& inOther) {
    mImpl = inOther.mImpl;
    return *this;
}

void QuennPSContext::memInit() {}
void QuennPSContext::memTerm() {}
int QuennPSContext::scanForPDF() { return 1; }

// Needs at least four readable bytes at inHead. The signature must be the very first bytes: a PDF
// with other bytes before "%PDF" is unknown here, although PDFDocument::findHeader searches
// further in.
QPS_Filetype QuennPSContext::fileType(const unsigned char* const inHead) {
    if (!inHead) return QPS_FT_Unknown;
    // The binary headers of an EPS file: the DOS one and the two other byte orders it is met in.
    static constexpr unsigned char kBinaryHeaders[3][4] = {
        {0xC5, 0xD0, 0xD3, 0xC6}, {0x89, 0xAD, 0xB2, 0x90}, {0xCA, 0xCF, 0xD4, 0xCB}};
    for (const auto& theMagic : kBinaryHeaders) {
        if (std::memcmp(inHead, theMagic, 4) == 0) return QPS_FT_EPSBinary;
    }
    if (std::memcmp(inHead, "%PDF", 4) == 0) return QPS_FT_PDF;
    if (std::memcmp(inHead, "%JTF", 4) == 0) return QPS_FT_JTF;
    if (std::memcmp(inHead, "%!PS", 4) == 0) return QPS_FT_PostScript;
    return QPS_FT_Unknown;
}

void QuennPSContext::addEmbeddedFiles(void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
    if (!inContext) return;
    // The cast from void* checks nothing, so inContext must have been made from a QuennPSContext
    // pointer. The lambda returns 1 only because guarded needs a result to hand back.
    guarded(static_cast<QuennPSContext*>(inContext)->mImpl, 0, [&](ContextImpl& ioImpl) {
        ioImpl.addEmbeddedFiles(inTable, inCount);
        return 1;
    });
}

void QuennPSContext::setEmbeddedFirst(int inFirst) {
    guarded(mImpl, 0, [&](ContextImpl& ioImpl) {
        ioImpl.setEmbeddedFirst(inFirst != 0);
        return 1;
    });
}

// Mind the sense of the result: 1 while the context exists and has not failed, 0 after a failure
// or without an implementation.
int QuennPSContext::hitError() { return mImpl && !mImpl->failed() ? 1 : 0; }

const char* QuennPSContext::getErrText() { return mImpl ? mImpl->errorText() : "Out of memory"; }

int QuennPSContext::registerNotify(void* inUser, QPS_NotifyProc inProc) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.registerNotify(inUser, inProc); });
}

// Bypasses guarded, as setBufferMem and setMemoryCap do: no job is made current, no exception is
// caught, and the answer is 1 even when there is no implementation to take the value.
int QuennPSContext::setDebugFH(FILE* inFile) {
    if (mImpl) mImpl->setDebugFile(inFile);
    return 1;
}

// Returns nothing, so a failure inside shows only through hitError and getErrText.
void QuennPSContext::setSearch(const char* inSearch) {
    guarded(mImpl, 0, [&](ContextImpl& ioImpl) {
        ioImpl.setSearch(inSearch);
        return 1;
    });
}

int QuennPSContext::setProductName(const char* inName) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setProductName(inName); });
}

int QuennPSContext::setRevision(int32_t inRevision) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setRevision(inRevision); });
}

int QuennPSContext::setSerialNumber(int32_t inSerial) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setSerialNumber(inSerial); });
}

int QuennPSContext::setRGBProfile(const char* inPath) {
    // The first argument picks the profile slot: 0 for RGB, 1 for CMYK and 2 for gray in the two
    // methods below.
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setProfile(0, inPath) ? 1 : 0; });
}

int QuennPSContext::setCMYKProfile(const char* inPath) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setProfile(1, inPath) ? 1 : 0; });
}

int QuennPSContext::setGRAYProfile(const char* inPath) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setProfile(2, inPath) ? 1 : 0; });
}

void QuennPSContext::setCacheFilePath(const char* inPath) {
    guarded(mImpl, 0, [&](ContextImpl& ioImpl) {
        ioImpl.setCachePath(inPath);
        return 1;
    });
}

void QuennPSContext::setCacheFileName(const char* inName) {
    guarded(mImpl, 0, [&](ContextImpl& ioImpl) {
        ioImpl.setCacheName(inName);
        return 1;
    });
}

int QuennPSContext::setBufferMem(int32_t inBytes) {
    if (mImpl) mImpl->setBufferMem(inBytes);
    return 1;
}

int QuennPSContext::setMemoryCap(int64_t inBytes) {
    if (mImpl) mImpl->setMemoryCap(inBytes);
    return 1;
}

int QuennPSContext::setDelivery(QPS_PicType inType, int inAlpha, int inBits) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setDelivery(inType, inAlpha, inBits); });
}

int QuennPSContext::setInitialBackdrop(double inOpacity, double* const inComponents) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setInitialBackdrop(inOpacity, inComponents); });
}

int QuennPSContext::setComposite(double* const inComponents) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setComposite(inComponents); });
}

int QuennPSContext::setDeviceInfo(const QuennPSDevSetup& inSetup) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setDeviceInfo(inSetup); });
}

int QuennPSContext::setPageDeviceInfo(const QuennPSPageDevSetup& inSetup) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setDeviceInfo(inSetup); });
}

int QuennPSContext::setCBdev(QPSDeviceCB* inDevice) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setCallbackDevice(inDevice); });
}

int QuennPSContext::execfile(const char* inPath) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.execFile(inPath); });
}

int QuennPSContext::execcode(const unsigned char* inCode, int inLength) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.execCode(inCode, inLength); });
}

int QuennPSContext::setPassword(const char* inPassword, int inMask) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setPassword(inPassword, inMask); });
}

int QuennPSContext::setUserPassword(const char* inPassword) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setUserPassword(inPassword); });
}

int QuennPSContext::setOwnerPassword(const char* inPassword) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.setOwnerPassword(inPassword); });
}

int QuennPSContext::getFileinfo(QPS_Fileinfo* outInfo) {
    // Refused before guarded is entered, so a null record neither touches the job nor marks the
    // context as failed.
    if (!outInfo) return 0;
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.getFileinfo(*outInfo); });
}

int QuennPSContext::getPageinfo(QPS_Pageinfo* outInfo, int32_t inPage, const char* inBox) {
    if (!outInfo) return 0;
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.getPageinfo(*outInfo, inPage, inBox); });
}

int QuennPSContext::measureJobPage() {
    return guarded(mImpl, 0, [](ContextImpl& ioImpl) { return ioImpl.measureJobPage(); });
}

const char* QuennPSContext::getDataDamage() {
    // The cast fixes the result type of guarded, which is deduced from the failure value; a bare
    // nullptr would deduce std::nullptr_t and the lambda's pointer could not be returned. Null
    // also comes back when the call threw.
    return guarded(mImpl, static_cast<const char*>(nullptr), [](ContextImpl& ioImpl) { return ioImpl.dataDamage(); });
}

int QuennPSContext::getPage(int32_t inPage) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.getPage(inPage); });
}

int QuennPSContext::getScanLine(int inY, int inX0, int inX1, unsigned char* outPixels) {
    if (!outPixels) return 0;
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.getScanLine(inY, inX0, inX1, outPixels); });
}

const ScanAlClr8* QuennPSContext::getScanLine(int inY) {
    return guarded(mImpl, static_cast<const ScanAlClr8*>(nullptr), [&](ContextImpl& ioImpl) { return ioImpl.getScanLine(inY); });
}

int QuennPSContext::getAlphaScanLine(int inY, int inX0, int inX1, unsigned char* outAlpha) {
    if (!outAlpha) return 0;
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.getAlphaScanLine(inY, inX0, inX1, outAlpha); });
}

// Const covers the pointer only: guarded still gets a modifiable ContextImpl and may mark it
// failed. The same goes for querystack, querydict and stopProcessing.
int QuennPSContext::getRenderLimits(int32_t* const outLow, int32_t* const outHigh) const {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.getRenderLimits(outLow, outHigh); });
}

// Ask before the first page is run: PSDocument::runToPage drops the header data, after which its
// thumbnail and preview answer 0.
int QuennPSContext::getThumbnail(unsigned char* outPixels, int32_t inLength) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.getThumbnail(outPixels, inLength); });
}

int QuennPSContext::getPreview(unsigned char* outPixels, int32_t inLength) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.getPreview(outPixels, inLength); });
}

int QuennPSContext::querystack(int inIndex, QPS_Object* outObject) const {
    if (!outObject) return 0;
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.queryStack(inIndex, *outObject); });
}

int QuennPSContext::querydict(const unsigned char* inName, QPS_Object* outObject) const {
    if (!outObject) return 0;
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) {
        // The cast changes only the pointer type. No length goes along, so the name must end in a
        // zero byte, as in loadprocset.
        return ioImpl.queryDict(reinterpret_cast<const char*>(inName), *outObject);
    });
}

int QuennPSContext::loadprocset(const unsigned char* inName) {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.loadProcSet(reinterpret_cast<const char*>(inName)); });
}

int QuennPSContext::stopProcessing() const {
    return guarded(mImpl, 0, [&](ContextImpl& ioImpl) { return ioImpl.stopProcessing(); });
}
