// Hostile CMap programs: the input runs between begincmap and endcmap with the CIDInit operators (no
// resources: usecmap finds nothing), then the CMap it built splits the input's bytes into codes and
// answers their CIDs and Unicode values. Each must end in a CMap or an error, never a crash, a hang or
// an allocation past the job's cap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/CMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.timeLimit = std::chrono::milliseconds(200);
    PSContext theContext(theLimits);
    const JobEnvironment::Scope theJob(theContext.environment());
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    const std::string theProgram = "(CIDInit) dup _regprocc dict begin _regproc 12 dict begin begincmap\n" +
                                   std::string(reinterpret_cast<const char*>(data), size) +
                                   "\nendcmap userdict /M currentdict put end end";
    theInterp.runString(theProgram.data(), static_cast<int64_t>(theProgram.size()));
    theContext.takeOutput();
    PSObject theDict, theCodeMap;
    if (theInterp.wellKnown(WellKnown::UserDict).dictGetByName(theContext, "M", theDict) != PSError::noerror ||
        theDict.type() != OT_DICT || theDict.dictGetByName(theContext, "CodeMap", theCodeMap) != PSError::noerror)
        return 0;
    const CMap* theCMap = CMap::of(theCodeMap);
    if (!theCMap) return 0;
    // The input's own bytes as a shown string.
    for (size_t i = 0; i < size && i < 4096;) {
        uint32_t theValue = 0;
        int theLength = 0;
        int32_t theFont = 0, theCID = 0;
        if (!theCMap->matchCodeSpace(data + i, static_cast<int32_t>(size - i), theValue, theLength, theFont)) {
            ++i;
            continue;
        }
        i += static_cast<size_t>(theLength);
        if (theCMap->lookupCID(theValue, theLength, theCID, theFont)) {
            uint16_t theUnicode[CMap::kMaxUnicodeValues];
            theCMap->lookupUnicode(static_cast<uint32_t>(theCID), 2, theUnicode);
        }
    }
    return 0;
}
