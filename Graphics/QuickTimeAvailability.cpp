#include "Graphics/QuickTimeAvailability.h"

#include "Utilities/Errors/Assertions.h"

#include <atomic>

namespace {

std::atomic<int32_t> gQTReferenceCount{0};

}  // namespace

void AcquireQuickTime(int16_t* outError, int32_t* outAvailable) {
    ++gQTReferenceCount;
    if (outError != nullptr) *outError = kQTNotInstalledError;
    if (outAvailable != nullptr) *outAvailable = 0;
}

void ReleaseQuickTime() {
    // Never below 0: a release without an acquire is reported and leaves the count alone.
    int32_t theCount = gQTReferenceCount.load();
    while (theCount > 0 && !gQTReferenceCount.compare_exchange_weak(theCount, theCount - 1)) {
    }
    if (theCount <= 0) ReportAssertion(__FILE_NAME__, __LINE__, "gQTReferenceCount > 0");
}

bool IsQuickTimeAvailable() { return false; }

int32_t QuickTimeReferenceCount() { return gQTReferenceCount.load(); }
