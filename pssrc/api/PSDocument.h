// The document handler of PostScript and EPS documents: reads the DOS EPS header and the DSC header,
// fills the file information, and runs the job page by page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pssrc/api/DocHandler.h"

class DSCInfo;
class PSContext;
class StringDataSource;

// Ownership: reads the document block in place (its owner keeps it alive as long as the handler) and
// owns the stream the job reads. A suspended job (between pages) lives on the interpreter's execution
// stack; the handler's destruction abandons it.
class PSDocument : public DocHandler {
public:
    // Over a document block; inInfo is the context's file information, filled from the header here.
    PSDocument(PSContext& ioContext, const uint8_t* inData, size_t inSize, QPS_Fileinfo& ioInfo);
    // Without a document: a handler for procedure-set loading only.
    PSDocument(PSContext& ioContext, QPS_Fileinfo& ioInfo);
    ~PSDocument() override;

    int pageInfo(QPS_Fileinfo& outInfo, int32_t inPage, const char* inBox) override;
    QPS_Stat runToPage(Ref<DeviceOutput> inDevice, int32_t inPage) override;
    int thumbnail(uint8_t* outPixels, int32_t inLength) override;
    int preview(uint8_t* outPixels, int32_t inLength) override;
    bool jobSizesPage() const override { return mData && !mEncapsulated; }

private:
    PSContext& mContext;
    QPS_Fileinfo& mInfo;
    const uint8_t* mData = nullptr;  // the PostScript section of the document
    size_t mSize = 0;
    std::unique_ptr<StringDataSource> mSource;
    std::unique_ptr<DSCInfo> mDSC;  // the header's comments, until the first page runs
    int mState = QPS_JobDone;
    int32_t mPagesShown = 0;
    bool mPrologRun = false;  // prolog.ps has run (once per document)
    bool mStarted = false;
    bool mEncapsulated = false;  // EPS: a binary header, or "EPSF" on the first line
};
