// Hostile programs run to an end: any bytes executed as PostScript must finish in a PostScript error
// or normally, within a short deadline and the job's memory cap, and the context must run the next job.
// Jobs may read the seed folder (the file operators' seeds open its files) and write nothing.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/stream/FileAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(50);
    PSContext theContext(theLimits);
    // As a host's call makes it: long path walks and fills poll this job.
    const JobEnvironment::Scope theJob(theContext.environment());
    // scripts/fuzz.sh runs from the project folder.
    setFileRoots(theContext, "fuzz/corpus/Exec");
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    theInterp.runString(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
    theContext.takeOutput();
    theInterp.beginJob();
    theInterp.runString("clear cleardictstack 1 2 add pop", -1);
    return 0;
}
