// PostScript text from documents is hostile: any bytes must scan into objects or a PostScript error,
// within the job's memory cap, without native recursion however deep the nesting.
#include <cstddef>
#include <cstdint>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    PSContext theContext(theLimits);
    // The first byte picks the modes, so both character tables and PDF names are reached.
    if (size > 0) {
        theContext.interpreter().setObjectFormat((data[0] & 1) == 0 ? 1 : 0);
        theContext.setPdfMode((data[0] & 2) != 0);
    }
    StringDataSource theSource(theContext, data, size, StreamMode::Read, ExtLink::No);
    PSObject theToken = PSObject::makeToken(&theSource);
    try {
        for (int i = 0; i < 100000; ++i) {
            PSObject theObject;
            bool theExecute = false;
            if (theToken.nextToken(theObject, theExecute) != PSError::noerror) {
                if (theToken.mLen == 1) break;
                continue;
            }
            if (theObject.isNull()) break;
            TextSink theSink(theContext, "fuzz");
            theObject.print(theSink, kPrintElements);
            theContext.operands().push(theObject);
            if (theContext.operands().depth() > 1000) theContext.operands().clear();
            if ((i & 255) == 0) {
                theContext.localVM().save();
                theContext.operands().clear();
                theContext.localVM().restore(0);
            }
        }
    } catch (const PSException&) {
    }
    return 0;
}
