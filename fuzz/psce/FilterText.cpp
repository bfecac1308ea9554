// Text-encoded data and cut streams from documents are hostile: ASCIIHex, ASCII85 and SubFileDecode
// (by count, one character or a marker string) must decode any bytes into short data or the error
// status, and the text encoders' output must decode to what was encoded. The first byte picks the filter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/psce/FuzzInput.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/FilterFactory.h"

namespace {

std::string readAll(CPSStream& ioStream) {
    std::string theOut;
    uint8_t theChunk[1021];
    for (size_t theCount; (theCount = ioStream.readBytes(theChunk, sizeof theChunk)) > 0;) {
        theOut.append(reinterpret_cast<char*>(theChunk), theCount);
    }
    // What is left in the source must still be readable after the filter ends.
    ioStream.getChar();
    return theOut;
}

std::string run(const char* inName, const FilterArgs& inArgs) {
    const FilterKind* theKind = findFilterKind(inName, false);
    CPSStream* theFilter = nullptr;
    if (!theKind || theKind->make(inArgs, theFilter) != PSError::noerror || !theFilter) return {};
    std::string theOut;
    if (theKind->mode == StreamMode::Read) {
        theOut = readAll(*theFilter);
    }
    delete theFilter;
    return theOut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    PSContext theContext(theLimits);
    FuzzInput theInput{data, size};
    const uint8_t theChoice = theInput.byte();
    try {
        switch (theChoice % 5) {
            case 0:
            case 1: {
                const char* const theDecoder = theChoice % 5 == 0 ? "ASCIIHexDecode" : "ASCII85Decode";
                StringDataSource theSource(theContext, theInput.data, theInput.size, StreamMode::Read, ExtLink::No);
                FilterArgs theArgs(theSource);
                theArgs.link = ExtLink::No;
                run(theDecoder, theArgs);
                break;
            }
            case 2: {
                // A round trip through an encoder and its decoder.
                const bool theHex = (theChoice & 0x80) != 0;
                TextSink theSink(theContext, "fuzz");
                FilterArgs theArgs(theSink);
                theArgs.link = ExtLink::No;
                CPSStream* theEncoder = nullptr;
                findFilterKind(theHex ? "ASCIIHexEncode" : "ASCII85Encode", false)->make(theArgs, theEncoder);
                theEncoder->write(theInput.data, theInput.size);
                theEncoder->close();
                delete theEncoder;
                const std::string theText = theSink.text();
                StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theText.data()), theText.size(),
                                           StreamMode::Read, ExtLink::No);
                FilterArgs theDecode(theSource);
                theDecode.link = ExtLink::No;
                if (run(theHex ? "ASCIIHexDecode" : "ASCII85Decode", theDecode) !=
                    std::string(reinterpret_cast<const char*>(theInput.data), theInput.size)) {
                    std::abort();
                }
                break;
            }
            default: {
                // SubFileDecode: a count, and a marker of 0 to 7 bytes taken from the input.
                const int32_t theCount = theInput.byte() % 4 == 0 ? -1 : theInput.byte();
                const size_t theLength = theInput.byte() % 8;
                std::string theMarker;
                for (size_t i = 0; i < theLength && theInput.more(); ++i) theMarker.push_back(static_cast<char>(theInput.byte()));
                StringDataSource theSource(theContext, theInput.data, theInput.size, StreamMode::Read, ExtLink::No);
                FilterArgs theArgs(theSource);
                theArgs.link = ExtLink::No;
                theArgs.hasOperands = true;
                theArgs.eodCount = theCount;
                theArgs.eodString = PSObject::newStringFrom(theContext, theMarker.data(), static_cast<int32_t>(theMarker.size()));
                run("SubFileDecode", theArgs);
                break;
            }
        }
    } catch (const PSException&) {
    }
    return 0;
}
