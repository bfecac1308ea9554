#include "tests/pssrc/font/CFFTestSupport.h"

#include "tests/pssrc/font/Type1TestSupport.h"

namespace cfftest {

GlyphRun runGlyph(PSContext& ioContext, Type2Interpreter& ioInterpreter, int32_t inGid) {
    GlyphRun theRun;
    if (inGid < 0) {
        theRun.error = PSError::undefined;
        return theRun;
    }
    t1test::PathHost theHost(ioContext, PSObject());
    theRun.error = ioInterpreter.runGlyph(static_cast<uint32_t>(inGid), theHost, theRun.info);
    theRun.path = theHost.text();
    return theRun;
}

}  // namespace cfftest
