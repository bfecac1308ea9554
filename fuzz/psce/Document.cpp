// Hostile documents through the context implementation: the DOS EPS header, the DSC header and trailer,
// the thumbnail and preview readers, the run that measures the page the job asks for and a few pages
// of the job; PDF files through the PDF reader (the information of every page, and every page at
// 18 dpi); within a short deadline and a memory cap, with a collection after every few kilobytes of
// allocation, so that an object C++ code holds unrooted is freed while it is still used.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pssrc/api/ContextImpl.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"

namespace {

// The pages of a PDF file looked at, at most (a hostile Count may claim billions).
constexpr int32_t kMaxPages = 20;
// Bytes allocated between collections.
constexpr int64_t kReclaimStep = 16 << 10;

// A raster of the page's box at 18 dpi, at most 200 pixels a side.
void setSmallPage(ContextImpl& ioImpl, const QPS_Pageinfo& inPage) {
    QuennPSPageDevSetup theSetup;
    double theWidth = 8.5, theHeight = 11;
    if (inPage.boxPresent && std::isfinite(inPage.box[2] - inPage.box[0]) && std::isfinite(inPage.box[3] - inPage.box[1]) &&
        inPage.box[2] > inPage.box[0] && inPage.box[3] > inPage.box[1]) {
        theWidth = inPage.box[2] - inPage.box[0];
        theHeight = inPage.box[3] - inPage.box[1];
    }
    theSetup.box[2] = theWidth;
    theSetup.box[3] = theHeight;
    theSetup.xResolution = theSetup.yResolution = 18;
    theSetup.width = static_cast<int32_t>(std::clamp(theWidth * 18, 1.0, 200.0));
    theSetup.height = static_cast<int32_t>(std::clamp(theHeight * 18, 1.0, 200.0));
    ioImpl.setDeviceInfo(theSetup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(50);
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr, &theLimits);
    const JobEnvironment::Scope theJob(theImpl.environment());
    if (PSContext* theContext = theImpl.context()) theContext->interpreter().setReclaimStep(kReclaimStep);
    if (!theImpl.openMemory(data, size, false)) return 0;
    QPS_Fileinfo theInfo;
    theImpl.getFileinfo(theInfo);
    std::vector<uint8_t> thePixels(3 * 64 * 64);
    if (theInfo.fileType == QPS_FT_PDF) {
        theImpl.setBufferMem(4 << 20);
        theImpl.setPassword("", 0);
        for (int32_t p = 1; p <= std::min(theInfo.pageCount, kMaxPages) && !theImpl.failed(); ++p) {
            QPS_Pageinfo thePage;
            if (!theImpl.getPageinfo(thePage, p, "MediaBox")) break;
            theImpl.getThumbnail(thePixels.data(), static_cast<int32_t>(thePixels.size()));
            setSmallPage(theImpl, thePage);
            theImpl.getPage(p);
        }
        return 0;
    }
    theImpl.getThumbnail(thePixels.data(), static_cast<int32_t>(thePixels.size()));
    theImpl.getPreview(thePixels.data(), static_cast<int32_t>(thePixels.size()));
    // The page the job asks for, found by a run of its own up to its first mark, as a host that fixed
    // no size finds it.
    theImpl.measureJobPage();
    for (int i = 0; i < 3 && theImpl.getPage(0) == QPS_PageDone; ++i) {
    }
    return 0;
}
