// The structured-exception guard of one automation call.
//
// Every automation method makes one on entry (MV_SE_TRANSLATOR()) and keeps it to its end. While it
// lives, a hardware fault on its thread is turned into an SException, described with the guard's own file
// and line ("... System Error caught at line %ld of %s. Base at 0x%08lx."), written to the event log as
// an error, and the process ends with exit code 1. Recovering from a fault (AutoRecover) is not offered:
// memory may be corrupt, and no frame below the fault can be unwound safely. Faults outside any guard
// crash the process as they would have. A guard belongs to the thread that made it; guards nest.
#pragma once

#include "platform/eventlog/EventLog.h"
#include "platform/kernel/FaultTrap.h"

#include <cstdint>

class SETranslator {
public:
    SETranslator(const char* inFile, int32_t inLine);
    SETranslator(const SETranslator&) = delete;
    SETranslator& operator=(const SETranslator&) = delete;

private:
    static void OnFault(const platform::kernel::FaultRecord& inFault, void* inContext);

    const char* mFile;  // static text (a source file name)
    int32_t mLine;
    platform::eventlog::CrashSinks mSinks;  // prepared before the trap is armed
    platform::kernel::FaultTrapScope mScope;
};

#define MV_SE_TRANSLATOR() SETranslator theSETranslator(__FILE_NAME__, __LINE__)
