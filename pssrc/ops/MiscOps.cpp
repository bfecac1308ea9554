// The miscellaneous and system group as far as it is built: type and the clocks.
#include <chrono>
#include <ctime>

#include "pssrc/ops/OperatorSupport.h"

namespace {

PSError opType(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    theOperands.top() = theOperands.top().typeName(ioInterp.context());
    return PSError::noerror;
}

// usertime (0: the calling thread's processor time) and realtime (1), in milliseconds.
PSError opClock(Interpreter& ioInterp, int inSubCode) {
    int64_t theMilliseconds;
    if (inSubCode == 0) {
        timespec theTime{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &theTime);
        theMilliseconds = int64_t{theTime.tv_sec} * 1000 + theTime.tv_nsec / 1'000'000;
    } else {
        theMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    }
    MV_PUSH(ioInterp, PSObject::makeInt(static_cast<int32_t>(theMilliseconds & 0x7FFFFFFF)));
    return PSError::noerror;
}

const OpEntry kEntries[] = {
    {"type", nullptr, opType, 0, kOpSystemDict},
    {"usertime", nullptr, opClock, 0, kOpSystemDict},
    {"realtime", nullptr, opClock, 1, kOpSystemDict},
};
constexpr int16_t kRows[] = {2, 8, 9};
static_assert(std::size(kRows) == std::size(kEntries));

}  // namespace

const OpGroup kMiscOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 34, kRows};
