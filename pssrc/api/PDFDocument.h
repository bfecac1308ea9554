// The document handler of PDF files: finds the header, reads the cross-reference chain (rebuilding it
// from a scan of the file when it is damaged), opens the page tree and the security handler, answers
// page information, and renders one page at a time by running its content streams with the PDF
// operators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "pssrc/api/DocHandler.h"
#include "pssrc/core/PSObject.h"

class PDFPageTree;
class PDFSecurityHandler;
class PDFState;
class PSContext;
class StringDataSource;
class XRefTable;

// Ownership: reads the document block in place (its owner keeps it alive as long as the handler) and
// owns the stream over it, the cross-reference table, the page tree, the PDF state installed in the
// context and the security handler. Failures store "Invalid PDF file" as the interpreter's error text;
// the handler then answers no pages.
class PDFDocument : public DocHandler {
public:
    // The offset of "%PDF" within the first 2000 bytes (starting below 1996), or -1.
    static int64_t findHeader(const uint8_t* inData, size_t inSize);
    // The page tree is walked, and resources looked up, this many levels deep at most.
    static constexpr int kMaxLevels = 100;
    // A page's UserUnit is taken up to this (larger values are not a page's).
    static constexpr double kMaxUserUnit = 75000;

    PDFDocument(PSContext& ioContext, const uint8_t* inData, size_t inSize, QPS_Fileinfo& ioInfo);
    ~PDFDocument() override;

    // The document opened: a page tree was read.
    bool opened() const { return mPages != nullptr; }
    // Not opened for want of a password: the page tree stands in encrypted objects and the empty user
    // password is not the file's. A password accepted later reads it.
    bool awaitsPassword() const;

    int pageInfo(QPS_Fileinfo& outInfo, int32_t inPage, const char* inBox) override;
    QPS_Stat runToPage(Ref<DeviceOutput> inDevice, int32_t inPage) override;
    int thumbnail(uint8_t* outPixels, int32_t inLength) override;
    bool ownerPassword(const char* inPassword) override;
    bool userPassword(const char* inPassword) override;
    bool usesTransparency(int32_t inPage) override;

private:
    // The number at the end of the file: the offset of the newest cross-reference section, or -1.
    int64_t findStartXRef() const;
    // A startxref a few bytes off (a writer that miscounted line ends): where the nearest section
    // ("xref", or a cross-reference stream's "n g obj") starts within a few bytes of inOffset, or -1.
    int64_t sectionNear(int64_t inOffset) const;
    // Reads the section chain from the offset (Prev and XRefStm both followed, each offset once);
    // true when a trailer with a Root was read.
    bool readXRef(int64_t inOffset);
    // Reads the page tree from mRootReference once a password gave the key to its objects.
    void openWithKey();
    // Fills the table from a scan of the file's objects and its newest trailer.
    bool rebuildXRef();
    // Whether an object the file holds is missing from the table, or one of the table's offsets lacks
    // its "n g obj".
    bool xrefDamaged();
    bool readPageTree();
    void takeTrailer(const PSObject& inTrailer, bool inOverride);
    void openSecurity();
    void invalid();
    // Whether the page tree leads to a page of the number.
    bool pageFound(int32_t inPage);
    // The size of the page's unit in points (UserUnit): boxes and drawing are scaled by it.
    double userUnit(int32_t inPage);
    // The value of a page's key (inherited), resolved: false when absent.
    bool pageValue(int32_t inPage, const char* inKey, PSObject& outValue);
    // A page box (inherited) as four numbers in default user space: false when absent or not numbers.
    bool pageBox(int32_t inPage, const char* inKey, double outBox[4]);
    bool scanTransparency(int32_t inPage);
    // Runs the page's contents and annotations and shows it: false when the job failed.
    bool renderPage(int32_t inPage);
    // A page drawn larger than its CropBox (a raster sized by the MediaBox) shows only what lies
    // inside the CropBox, as the peers show it; a page drawn within it is left unclipped.
    void clipToCropBox(int32_t inPage);
    // Runs the page's content: its streams as one (a line end between each two). An operator's error
    // passes over the operator; the deadline, a stop request or the memory cap fails the page.
    // inFresh: the contents (a stream) were read for this page alone.
    void runContents(const PSObject& inContents, bool inFresh);
    // Draws a printed annotation's appearance placed by its Rect.
    void drawAnnotation(const PSObject& inAnnotation);

    PSContext& mContext;
    QPS_Fileinfo& mInfo;
    const uint8_t* mData = nullptr;  // from the header on
    size_t mSize = 0;
    std::unique_ptr<StringDataSource> mSource;
    std::unique_ptr<XRefTable> mXRef;
    std::unique_ptr<PDFState> mState;
    std::unique_ptr<PDFPageTree> mPages;
    std::unique_ptr<PDFSecurityHandler> mSecurity;
    // The trailer's objects, kept only while the document opens (references, not resolved).
    PSObject mTrailerObjects[3];  // Root, Encrypt, ID
    // Root while it is a reference (into the table, no VM object): the page tree is read from it when a
    // password opens the document after all.
    PSObject mRootReference;
    std::map<int32_t, bool> mTransparency;  // pages scanned so far
    int32_t mPageCount = 0;
    int32_t mNextPage = 1;
    int32_t mThumbnailPage = 1;
    bool mPrologRun = false;
};
