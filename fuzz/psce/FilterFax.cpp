// CCITT fax data from documents is hostile: any bytes under any parameters must decode to rows or end,
// in time and memory bounded by their size and the row width. Rows decoded are coded again with the
// same parameters and must decode to themselves. The first four bytes pick the parameters (flags, K,
// Columns); the rest is the coded data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/FilterFactory.h"

namespace {

std::string readAll(CPSStream& ioStream) {
    std::string theOut;
    uint8_t theBuffer[4096];
    while (const size_t theCount = ioStream.readBytes(theBuffer, sizeof theBuffer))
        theOut.append(reinterpret_cast<const char*>(theBuffer), theCount);
    return theOut;
}

std::string decode(PSContext& ioContext, const uint8_t* inData, size_t inSize, const PSObject& inParams) {
    StringDataSource theSource(ioContext, inData, inSize, StreamMode::Read, ExtLink::No);
    FilterArgs theArgs(theSource);
    theArgs.params = inParams;
    theArgs.link = ExtLink::No;
    CPSStream* theFilter = nullptr;
    if (findFilterKind("CCITTFaxDecode", false)->make(theArgs, theFilter) != PSError::noerror) std::abort();
    const std::unique_ptr<CPSStream> theOwned(theFilter);
    return readAll(*theFilter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    PSContext theContext(theLimits);
    PSObject theParams;
    if (PSObject::newDict(theContext, 8, theParams) != PSError::noerror) return 0;
    static const char* const kFlags[] = {"Uncompressed", "EndOfLine", "EncodedByteAlign", "EndOfBlock", "BlackIs1"};
    for (int i = 0; i < 5; ++i) theParams.dictPutByName(theContext, kFlags[i], PSObject::makeBool((data[0] >> i) & 1));
    theParams.dictPutByName(theContext, "K", PSObject::makeInt(static_cast<int8_t>(data[1]) % 5));
    theParams.dictPutByName(theContext, "Columns", PSObject::makeInt(1 + ((data[2] << 8 | data[3]) & 0x7FF)));
    try {
        const std::string theRows = decode(theContext, data + 4, size - 4, theParams);
        TextSink theSink(theContext, "coded");
        FilterArgs theArgs(theSink);
        theArgs.params = theParams;
        theArgs.link = ExtLink::No;
        CPSStream* theEncoder = nullptr;
        if (findFilterKind("CCITTFaxEncode", false)->make(theArgs, theEncoder) != PSError::noerror) std::abort();
        theEncoder->write(theRows.data(), theRows.size());
        theEncoder->close();
        delete theEncoder;
        const std::string theCoded = theSink.take();
        const std::string theAgain =
            decode(theContext, reinterpret_cast<const uint8_t*>(theCoded.data()), theCoded.size(), theParams);
        if (theAgain != theRows) std::abort();
    } catch (const PSException& theException) {
        if (theException.code != PSError::VMerror) std::abort();
    }
    return 0;
}
