// Hostile VM images: any bytes read as an image must give an object or syntaxerror (VMerror past the
// memory cap), in time proportional to their size; an object read must survive a reclaim, be written
// again and read back to the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/VMImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    PSContext theContext(theLimits);
    const JobEnvironment::Scope theJob(theContext.environment());
    PSObject theObject;
    PSError theError = PSError::noerror;
    try {
        theError = readImage(theContext, data, size, theObject);
    } catch (const PSException& theException) {
        if (theException.code != PSError::VMerror) std::abort();
        return 0;
    }
    if (theError == PSError::syntaxerror) return 0;
    if (theError != PSError::noerror) std::abort();
    if (!theContext.operands().push(theObject)) std::abort();
    theContext.reclaim();
    std::string theFirst, theSecond;
    if (writeImage(theContext, theObject, theFirst) != PSError::noerror) std::abort();
    PSObject theAgain;
    if (readImage(theContext, reinterpret_cast<const uint8_t*>(theFirst.data()), theFirst.size(), theAgain) != PSError::noerror)
        std::abort();
    if (writeImage(theContext, theAgain, theSecond) != PSError::noerror || theSecond != theFirst) std::abort();
    return 0;
}
