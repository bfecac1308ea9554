#include "pssrc/api/PSDocument.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "pssrc/api/DSCInfo.h"
#include "pssrc/api/JobRunner.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/base/TextLines.h"

namespace {

constexpr size_t kBinaryHeaderMagic = 4;
// The header scan allows the gray, RGB and CMYK models (bits 2, 8 and 16).
constexpr int32_t kHeaderModels = 26;

uint32_t littleEndian32(const uint8_t* inBytes) {
    return uint32_t{inBytes[0]} | uint32_t{inBytes[1]} << 8 | uint32_t{inBytes[2]} << 16 | uint32_t{inBytes[3]} << 24;
}

}  // namespace

PSDocument::PSDocument(PSContext& ioContext, const uint8_t* inData, size_t inSize, QPS_Fileinfo& ioInfo)
    : mContext(ioContext), mInfo(ioInfo), mData(inData), mSize(inSize) {
    if (mInfo.fileType == QPS_FT_EPSBinary && inSize > kBinaryHeaderMagic) {
        // After the magic: the PostScript section's offset and length (little-endian). An offset at or
        // past the last byte leaves the section from just after the magic to the end.
        const size_t theLast = inSize - 1;
        size_t theStart = kBinaryHeaderMagic;
        size_t theEnd = theLast;
        if (inSize >= kBinaryHeaderMagic + 4) {
            const size_t theOffset = littleEndian32(inData + kBinaryHeaderMagic);
            if (theOffset < theLast && inSize >= kBinaryHeaderMagic + 8) {
                const uint64_t theLength = littleEndian32(inData + kBinaryHeaderMagic + 4);
                theStart = theOffset;
                theEnd = theLength == 0 ? theOffset : static_cast<size_t>(std::min<uint64_t>(theOffset + theLength - 1, theLast));
            }
        }
        mData = inData + theStart;
        mSize = theEnd >= theStart ? theEnd - theStart + 1 : 0;
    }
    // "%!PS-Adobe-3.0 EPSF-3.0": the first line (of at most 256 bytes) names the kind.
    const uint8_t* theLineEnd = std::find_if(mData, mData + std::min<size_t>(mSize, 256), [](uint8_t c) { return c == '\n' || c == '\r'; });
    const std::string_view theFirstLine(reinterpret_cast<const char*>(mData), static_cast<size_t>(theLineEnd - mData));
    mEncapsulated = mInfo.fileType == QPS_FT_EPSBinary || theFirstLine.find("EPSF") != std::string_view::npos;
    mSource = std::make_unique<StringDataSource>(mContext, mData, mSize, StreamMode::Read, ExtLink::No);
    mDSC = std::make_unique<DSCInfo>(kHeaderModels, kDSCGray);
    TextLines theLines(mData, mSize);
    mDSC->scanHeader(theLines);
    QPS_Pageinfo& thePage = mInfo.page;
    const int32_t theFlags = mDSC->flags();
    // A document's page is the medium its header names (as groff's A4 output asks), else its bounding
    // box; an EPS figure is its bounding box, else the medium.
    const bool theMedium = (theFlags & kDSCMedia) && (!mEncapsulated || !(theFlags & kDSCBoundingBox));
    if (theMedium) {
        thePage.box[0] = thePage.box[1] = 0;
        thePage.box[2] = mDSC->mediaWidth() / 72.0;
        thePage.box[3] = mDSC->mediaHeight() / 72.0;
        thePage.boxPresent = 1;
    } else if (theFlags & kDSCBoundingBox) {
        thePage.box[0] = mDSC->llx() / 72.0;
        thePage.box[1] = mDSC->lly() / 72.0;
        thePage.box[2] = mDSC->urx() / 72.0;
        thePage.box[3] = mDSC->ury() / 72.0;
        thePage.boxPresent = 1;
    }
    if (theFlags & kDSCImageData) {
        thePage.xResolution = 72.0 * mDSC->pixelsPerPointX();
        thePage.yResolution = 72.0 * mDSC->pixelsPerPointY();
        thePage.resolutionPresent = 1;
    }
    if (theFlags & kDSCProcessColors) {
        if (mDSC->colorModel() == kDSCGray) mInfo.colorModel = QPS_PT_Gray;
        else if (mDSC->colorModel() == kDSCCMYK) mInfo.colorModel = QPS_PT_CMYK;
    }
    if (theFlags & kDSCPageCount) mInfo.pageCount = mDSC->pageCount();
    thePage.previewPresent = theFlags & kDSCOneBitPreview;
    thePage.previewWidth = mDSC->previewWidth();
    thePage.previewHeight = mDSC->previewHeight();
    int32_t theWidth = 0, theHeight = 0;
    thePage.thumbnailPresent = mDSC->thumbnail().getSize(theWidth, theHeight) ? 1 : 0;
    thePage.thumbnailWidth = theWidth;
    thePage.thumbnailHeight = theHeight;
}

PSDocument::PSDocument(PSContext& ioContext, QPS_Fileinfo& ioInfo) : mContext(ioContext), mInfo(ioInfo) {}

PSDocument::~PSDocument() {
    // A job suspended between pages reads the stream that goes with this handler.
    if (mStarted) mContext.interpreter().execStack().clear();
}

int PSDocument::pageInfo(QPS_Fileinfo& outInfo, int32_t, const char*) {
    // Every page of a PostScript document reports the header's information.
    outInfo.page = mInfo.page;
    return 1;
}

QPS_Stat PSDocument::runToPage(Ref<DeviceOutput> inDevice, int32_t inPage) {
    mDSC.reset();  // thumbnails and previews are no longer available
    if (!mSource) return QPS_Fail;
    Interpreter& theInterp = mContext.interpreter();
    if (!mPrologRun) {
        theInterp.beginJob();
        if (!runPrologFile(mContext, "prolog.ps")) return QPS_Fail;
        mPrologRun = true;
    }
    if (!mStarted) {
        mSource->setPosition(0);
        theInterp.beginJob();
        if (!startJob(mContext, *mSource)) return QPS_Fail;
        mStarted = true;
    }
    Ref<DeviceOutput> theDevice = inDevice;
    for (;;) {
        mState = QPS_JobDone;
        theDevice->erasepage();
        theInterp.execLoop(0);
        // A job its host stopped (at its deadline) with marks on its page delivers no page: what it
        // drew was cut short. Stopped with nothing drawn, the job just ends.
        if (theInterp.jobEnded() && !theInterp.failed() && inDevice->markedOrShown()) theInterp.setErrorText("/interrupt");
        if (theInterp.failed()) {
            mState = QPS_Fail;
            return QPS_Fail;
        }
        // A job that sized its page (setpagedevice) painted it on the device made for that size.
        if (const PageDevice* thePage = mContext.pageDevice(); thePage && thePage->device() && thePage->device() != theDevice.get())
            theDevice = Ref<DeviceOutput>(thePage->device());
        if (!theDevice->markedOrShown()) return QPS_JobDone;
        ++mPagesShown;
        mState = QPS_PageDone;
        if (mPagesShown == inPage || inPage <= 0) return QPS_PageDone;
    }
}

int PSDocument::thumbnail(uint8_t* outPixels, int32_t inLength) {
    if (!mDSC || !outPixels || inLength <= 0) return 0;
    TextLines theLines(mData, mSize);
    return mDSC->thumbnail().read(theLines, outPixels, static_cast<size_t>(inLength)) ? 1 : 0;
}

int PSDocument::preview(uint8_t* outPixels, int32_t inLength) {
    if (!mDSC || !outPixels || inLength <= 0) return 0;
    TextLines theLines(mData, mSize);
    return mDSC->readPreview(theLines, outPixels, static_cast<size_t>(inLength)) ? 1 : 0;
}
