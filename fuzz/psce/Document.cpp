// Hostile documents through the context implementation: the DOS EPS header, the DSC header and trailer,
// the thumbnail and preview readers and a few pages of the job, within a short deadline and a memory cap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pssrc/api/ContextImpl.h"
#include "pssrc/core/PSContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(50);
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr, &theLimits);
    if (!theImpl.openMemory(data, size, false)) return 0;
    QPS_Fileinfo theInfo;
    theImpl.getFileinfo(theInfo);
    std::vector<uint8_t> thePixels(3 * 64 * 64);
    theImpl.getThumbnail(thePixels.data(), static_cast<int32_t>(thePixels.size()));
    theImpl.getPreview(thePixels.data(), static_cast<int32_t>(thePixels.size()));
    for (int i = 0; i < 3 && theImpl.getPage(0) == QPS_PageDone; ++i) {
    }
    return 0;
}
