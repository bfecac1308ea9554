#include "Utilities/Errors/SETranslator.h"

#include "Utilities/Errors/EventLog.h"
#include "Utilities/Errors/SException.h"

#include <cstring>
#include <unistd.h>

SETranslator::SETranslator(const char* inFile, int32_t inLine)
    : mFile(inFile), mLine(inLine), mScope(&SETranslator::OnFault, this) {}

// Runs inside the signal handler: no allocation, no registry, no settings. The record goes straight to
// the event sinks (the source's registration is left to the next ordinary event).
void SETranslator::OnFault(const platform::kernel::FaultRecord& inFault, void* inContext) {
    const auto* theGuard = static_cast<const SETranslator*>(inContext);
    SException theException(inFault);
    const char* theText = theException.AddLocation(theGuard->mFile, theGuard->mLine);
    platform::eventlog::ReportEvent(kEventSource, EventType::Error, kEventCategory, kEventID,
                                    std::string_view(theText, strlen(theText)));
    _exit(1);
}
