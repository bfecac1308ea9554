// The interpreter library's interface: a context that runs one PostScript or EPS document page by page,
// with the records through which a host describes the page device and reads document information.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/QPSPicType.h"

class ContextImpl;
class PSContext;
class QPSDeviceCB;
class ScanAlClr8;

// The result of most calls.
enum QPS_Stat : int32_t {
    QPS_Fail = 0,      // the call failed (error flag or refused argument)
    QPS_Ok = 1,
    QPS_PageDone = 2,  // getPage: a page was completed and can be read
    QPS_JobDone = 3,   // getPage: the job ended without completing the requested page
};

// The document kind of the first four bytes (fileType).
enum QPS_Filetype : int32_t {
    QPS_FT_Unknown = 0,
    QPS_FT_PostScript = 1,  // "%!PS"
    QPS_FT_EPSBinary = 2,   // EPS with a binary header
    QPS_FT_PDF = 5,         // "%PDF"
    QPS_FT_JTF = 6,         // "%JTF", handled as PDF
};

// The console behind the interpreter's standard input, output and error files.
enum QPS_Backchannel : int32_t {
    QPS_BC_None = 0,     // all three are the null stream
    QPS_BC_Console = 1,  // a console of its own (here: the controlling terminal; as None without one)
    QPS_BC_Stdio = 2,    // the process's standard input, output and error
    QPS_BC_File = 3,     // output and errors go to the named console file; as None when it cannot be opened
};

// Information on one page (88 bytes). Boxes are in inches.
struct QPS_EXPORT QPS_Pageinfo {
    int32_t thumbnailPresent;
    int32_t resolutionPresent;
    int32_t thumbnailWidth;
    int32_t thumbnailHeight;
    int32_t previewPresent;
    int32_t previewWidth;
    int32_t previewHeight;
    int32_t rotation;     // 0, 90, 180 or 270 degrees
    int32_t boxPresent;   // the box was read from the document
    int32_t transparency; // bit 0: the page uses transparency
    double box[4];        // x0, y0, x1, y1
    double xResolution;   // pixels per inch
    double yResolution;

    QPS_Pageinfo();
    QPS_Pageinfo& operator=(const QPS_Pageinfo& inOther);
};
static_assert(sizeof(QPS_Pageinfo) == 88);

// Information on the document (112 bytes): its first or only page, then the document's own.
struct QPS_EXPORT QPS_Fileinfo {
    QPS_Pageinfo page;
    int32_t fileType;      // QPS_Filetype
    int32_t colorModel;    // QPS_PicType: 1 gray, 5 CMYK, 7 not given
    int32_t pageCount;     // -1 when not given
    int32_t restrictions;  // access restriction bits of an encrypted PDF document
    int32_t pdfVersion;    // major x 10 + minor
    int32_t reserved;

    QPS_Fileinfo();
    QPS_Fileinfo& operator=(const QPS_Fileinfo& inOther);
};
static_assert(sizeof(QPS_Fileinfo) == 112);

// The page device and the raster (80 bytes). The resolutions are carried, not read: the raster size and
// the page box alone fix the geometry.
struct QPS_EXPORT QuennPSPageDevSetup {
    double box[4];           // page box x0, y0, x1, y1 in inches
    double xResolution;
    double yResolution;
    int32_t width;           // raster width and height in pixels
    int32_t height;
    int8_t orientation[4];   // orientation matrix entries a, b, c, d
    float minLineWidth;
    int32_t antiAliasSelector;  // 0 none, 1 analytic (level 7), 2 supersampled (level 8)
    int32_t antiAliasLevel;     // 0 or more: used as the level, the selector ignored
    uint8_t halftone;           // non-zero ordered dither, 0 error diffusion
    uint8_t pageDeviceFlag;     // non-zero: a PostScript job may size the page (setpagedevice PageSize)
    uint8_t option;             // copied into the interpreter context; nothing depends on it
    uint8_t reserved[5];

    QuennPSPageDevSetup();
    void init();
    QuennPSPageDevSetup& operator=(const QuennPSPageDevSetup& inOther);
};
static_assert(sizeof(QuennPSPageDevSetup) == 80);

struct QPS_EXPORT QuennPSDevSetup : QuennPSPageDevSetup {
    QuennPSDevSetup();
    void init();
    QuennPSDevSetup& operator=(const QuennPSDevSetup& inOther);
};
static_assert(sizeof(QuennPSDevSetup) == 80);

// One entry of a host table of embedded files. The host keeps its tables alive while any context may
// read them.
struct QPS_EmbeddedFileMap {
    const char* name;
    const unsigned char* data;
    uint32_t packedSize;  // the size as stored
    uint32_t size;        // the size after unpacking
    int32_t flags;        // bit 0: the data is a zlib stream
    const char* category; // resource category, or null
};

// An object handed out by querystack and querydict: its context and a copy of the object (16 bytes).
struct QPS_Object {
    PSContext* context;
    uint8_t object[16];
};

// The message callback: the user pointer given to registerNotify and the message text.
using QPS_NotifyProc = int (*)(void* inUser, const char* inMessage);

// The facade of one interpreter context. Holds a single pointer to its implementation; the copy
// assignment copies that pointer, so that both facades name the same context (destroy only one).
// Threads: a context is used by one thread at a time, except that stopProcessing may be called from
// any thread while another runs the context; different contexts run at once.
// Failures: no exception leaves a method; a failed context answers 0 (hitError) with its text in
// getErrText, and renders nothing more.
// Texts returned by getErrText and rows returned by the one-argument getScanLine stay valid until the
// next call on the same context. Text arguments are copied; a memory block given to the constructor
// must outlive the context.
class QPS_EXPORT QuennPSContext {
public:
    QuennPSContext(const char* inSearch, const char* inFile, QPS_Backchannel inConsole, const char* inConsoleFile);
    QuennPSContext(const char* inSearch, const unsigned char* inData, unsigned long inLength, QPS_Backchannel inConsole,
                   const char* inConsoleFile, int inPDF);
    ~QuennPSContext();
    QuennPSContext(const QuennPSContext&) = delete;
    QuennPSContext& operator=(const QuennPSContext& inOther);

    static void memInit();
    static void memTerm();
    int scanForPDF();
    static QPS_Filetype fileType(const unsigned char* const inHead);
    // inContext is a QuennPSContext*: the table is linked into its interpreter context (not copied).
    static void addEmbeddedFiles(void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount);
    // inFirst non-zero: the embedded prolog, resource map and resources are found before any file of
    // the same name on the search path (a host drawing documents it does not trust); zero (the start):
    // after them.
    void setEmbeddedFirst(int inFirst);

    int hitError();
    const char* getErrText();
    int registerNotify(void* inUser, QPS_NotifyProc inProc);
    int setDebugFH(FILE* inFile);
    void setSearch(const char* inSearch);
    int setProductName(const char* inName);
    int setRevision(int32_t inRevision);
    int setSerialNumber(int32_t inSerial);
    // Each 0, the setting unchanged, when inPath names a file that cannot be read or holds no profile of
    // its kind (RGB, CMYK, gray); device, standard and an empty text name none.
    int setRGBProfile(const char* inPath);
    int setCMYKProfile(const char* inPath);
    int setGRAYProfile(const char* inPath);
    void setCacheFilePath(const char* inPath);
    void setCacheFileName(const char* inName);
    int setBufferMem(int32_t inBytes);
    // The job's memory cap in bytes (0: none; 512 MB unless set): a job that needs more ends in VMerror.
    int setMemoryCap(int64_t inBytes);
    int setDelivery(QPS_PicType inType, int inAlpha, int inBits);
    int setInitialBackdrop(double inOpacity, double* const inComponents);
    int setComposite(double* const inComponents);
    int setDeviceInfo(const QuennPSDevSetup& inSetup);
    int setPageDeviceInfo(const QuennPSPageDevSetup& inSetup);
    int setCBdev(QPSDeviceCB* inDevice);
    int execfile(const char* inPath);
    int execcode(const unsigned char* inCode, int inLength);
    int setPassword(const char* inPassword, int inMask);
    int setUserPassword(const char* inPassword);
    int setOwnerPassword(const char* inPassword);
    int getFileinfo(QPS_Fileinfo* outInfo);
    int getPageinfo(QPS_Pageinfo* outInfo, int32_t inPage, const char* inBox);
    // For a host that fixed no page size before the job runs: the page size a PostScript job (not an
    // EPS) asks for with setpagedevice before it marks its first page. The job runs in a context of its
    // own, on a device that paints nothing, up to its first mark, its first page or its end, under this
    // context's search list, resources, memory cap and time limit (stopProcessing ends it too). When
    // it asked, getFileinfo and getPageinfo give that size as the page box from now on: 1. Otherwise 0
    // and nothing changes; a failure of the job there is not this context's. The job runs once a
    // document: later calls answer as the first.
    int measureJobPage();
    int getPage(int32_t inPage);
    // Null while every piece of encrypted data the document has read decrypted whole; else the reason
    // the first did not (cut short, or its padding broken): a page drawn since may show data that is not
    // the document's (the reader keeps what it read, so the damage stays with the document). Valid until
    // the next call.
    const char* getDataDamage();
    int getScanLine(int inY, int inX0, int inX1, unsigned char* outPixels);
    const ScanAlClr8* getScanLine(int inY);
    int getAlphaScanLine(int inY, int inX0, int inX1, unsigned char* outAlpha);
    int getRenderLimits(int32_t* const outLow, int32_t* const outHigh) const;
    int getThumbnail(unsigned char* outPixels, int32_t inLength);
    int getPreview(unsigned char* outPixels, int32_t inLength);
    int querystack(int inIndex, QPS_Object* outObject) const;
    int querydict(const unsigned char* inName, QPS_Object* outObject) const;
    int loadprocset(const unsigned char* inName);
    // Ends the running job at its next poll, however deeply it runs (procedures run for glyphs, forms,
    // page procedures); the job does not go on at the next call. 1.
    int stopProcessing() const;

private:
    ContextImpl* mImpl;
};
