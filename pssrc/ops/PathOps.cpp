// The path and paint group as far as it is built: the page operators, as far as the null device needs
// them. A page shown pauses the job, so that the job runner hands the page to the host and goes on
// from there at the next page.
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// Without a device (a context run without pages) the page operators do nothing.
PSError opShowPage(Interpreter& ioInterp, int) {
    DeviceOutput* theDevice = ioInterp.context().device();
    if (!theDevice) return PSError::noerror;
    theDevice->showpage();
    ioInterp.pauseJob();
    return PSError::noerror;
}

PSError opCopyPage(Interpreter& ioInterp, int) {
    if (DeviceOutput* theDevice = ioInterp.context().device()) theDevice->copypage();
    return PSError::noerror;
}

PSError opErasePage(Interpreter& ioInterp, int) {
    if (DeviceOutput* theDevice = ioInterp.context().device()) theDevice->erasepage();
    return PSError::noerror;
}

const OpEntry kEntries[] = {
    {"showpage", &kSpecNone, opShowPage, 0, kOpSystemDict},
    {"copypage", &kSpecNone, opCopyPage, 0, kOpSystemDict},
    {"erasepage", &kSpecNone, opErasePage, 0, kOpSystemDict},
};
constexpr int16_t kRows[] = {25, 26, 27};
static_assert(std::size(kRows) == std::size(kEntries));

}  // namespace

const OpGroup kPathOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 60, kRows};
