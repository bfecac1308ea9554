// JBIG2 streams from PDF documents are hostile: any bytes must give a page (served whole) or no data,
// within the job's memory. The first two bytes give the length of the JBIG2Globals stream that
// follows; the rest is the page's stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/FilterFactory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t theGlobalsSize = std::min<size_t>(size - 2, size_t{data[0]} << 8 | data[1]);
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    PSContext theContext(theLimits);
    // Little room left: the decoder's bitmaps stay small, as they would near the cap.
    theContext.memory().setCap(theContext.memory().used() + (1 << 20));
    StringDataSource theGlobals(theContext, data + 2, theGlobalsSize, StreamMode::Read, ExtLink::No);
    StringDataSource thePage(theContext, data + 2 + theGlobalsSize, size - 2 - theGlobalsSize, StreamMode::Read,
                             ExtLink::No);
    FilterArgs theArgs(thePage);
    theArgs.link = ExtLink::No;
    try {
        if (PSObject::newDict(theContext, 1, theArgs.params) != PSError::noerror) return 0;
        PSObject theFile = PSObject::makeOfType(OT_FILE);
        theFile.mValue.stream = &theGlobals;
        theArgs.params.dictPutByName(theContext, "JBIG2Globals", theFile);
        CPSStream* theFilter = nullptr;
        if (findFilterKind("JBIG2Decode", false)->make(theArgs, theFilter) != PSError::noerror) std::abort();
        const std::unique_ptr<CPSStream> theOwned(theFilter);
        uint8_t theBuffer[4096];
        while (theFilter->readBytes(theBuffer, sizeof theBuffer) > 0) {
        }
    } catch (const PSException& theException) {
        if (theException.code != PSError::VMerror) std::abort();
    }
    return 0;
}
