#include "Utilities/Errors/SETranslator.h"

#include "Utilities/Errors/EventLog.h"
#include "Utilities/Errors/SException.h"

#include <cstring>
#include <unistd.h>

namespace {

platform::eventlog::CrashSinks PreparedSinks() {
    platform::eventlog::CrashSinks theSinks;
    platform::eventlog::PrepareCrashSinks(theSinks);
    return theSinks;
}

}  // namespace

SETranslator::SETranslator(const char* inFile, int32_t inLine)
    : mFile(inFile), mLine(inLine), mSinks(PreparedSinks()), mScope(&SETranslator::OnFault, this) {}

// Runs inside the signal handler: async-signal-safe calls only, nothing allocated, no registry, no
// settings, no environment. The record goes straight to the sinks prepared when the guard was made (the
// source's registration is left to the next ordinary event).
void SETranslator::OnFault(const platform::kernel::FaultRecord& inFault, void* inContext) {
    const auto* theGuard = static_cast<const SETranslator*>(inContext);
    SException theException(inFault);
    const char* theText = theException.AddLocation(theGuard->mFile, theGuard->mLine);
    platform::eventlog::ReportCrashEvent(theGuard->mSinks, kEventSource, EventType::Error, kEventCategory, kEventID,
                                         std::string_view(theText, strlen(theText)));
    _exit(1);
}
