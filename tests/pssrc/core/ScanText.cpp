/*
 * Drives the scanner one token at a time over a text held in memory and turns each object into a
 * line that tests can compare. The objects are printed into a text sink whose contents are then
 * taken. A scan runs until an error or a null object, and either way the list closes with "end",
 * so only an error line before it tells a failed scan from a finished one.
 */
#include "tests/pssrc/core/ScanText.h"

#include <cstdio>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/StringDataSource.h"

namespace pstest {

std::string printed(PSContext& ioContext, const PSObject& inObject, int inMode) {
    TextSink theSink(ioContext, "test");
    inObject.print(theSink, inMode);
    return theSink.take();
}

std::vector<std::string> scanText(PSContext& ioContext, const std::string& inText) {
    StringDataSource theSource(ioContext, reinterpret_cast<const uint8_t*>(inText.data()), inText.size(),
                               StreamMode::Read, ExtLink::No);
    PSObject theToken = PSObject::makeToken(&theSource);
    std::vector<std::string> theLines;
    for (;;) {
        PSObject theObject;
        bool theExecute = false;
        const PSError theError = theToken.nextToken(theObject, theExecute);
        if (theError != PSError::noerror) {
            theLines.push_back(std::string("error ") + psErrorName(theError));
            break;
        }
        if (theObject.isNull()) break;
        std::string theLine = printed(ioContext, theObject.typeName(ioContext), kPrintText) + " ";
        if (theObject.type() == OT_STRING) {
            theLine = "string ";
            for (int i = 0; i < theObject.mLen; ++i) {
                // Two digits and the terminating null.
                char theHex[3];
                std::snprintf(theHex, sizeof theHex, "%02X", theObject.mValue.bytes[i]);
                theLine += theHex;
            }
        } else if (theObject.isReal()) {
            char theText[32];
            // Seven significant digits, the same format the oracle test gives to Ghostscript's
            // reals, so that both sides compare as text.
            std::snprintf(theText, sizeof theText, "%.7g", static_cast<double>(theObject.mValue.r));
            theLine += theText;
        } else {
            theLine += printed(ioContext, theObject, kPrintElements);
        }
        theLines.push_back(theLine);
    }
    theLines.push_back("end");
    return theLines;
}

}  // namespace pstest
