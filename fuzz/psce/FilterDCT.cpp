// JPEG data from documents is hostile: DCTDecode must deliver rows or end its data, within the job's
// memory cap and deadline, whatever the bytes; DCTEncode must take any parameters and samples and
// write data its own decoder reads back.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz/psce/FuzzInput.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/DCTFilter.h"

namespace {

// Enough output to reach every part of the decoder without streaming a huge picture to its end.
constexpr size_t kMaxOutput = size_t{8} << 20;

void decodeAll(PSContext& ioContext, const uint8_t* inData, size_t inSize, const PSObject& inParams) {
    StringDataSource theSource(ioContext, inData, inSize, StreamMode::Read, ExtLink::No);
    DCTFilter theFilter(theSource, inParams, StreamMode::Read, ExtLink::No);
    uint8_t theBuffer[4096];
    size_t theTotal = 0;
    for (size_t theCount; theTotal < kMaxOutput && (theCount = theFilter.readBytes(theBuffer, sizeof theBuffer)) > 0;) theTotal += theCount;
}

PSObject intArray(PSContext& ioContext, FuzzInput& ioInput, int inCount) {
    PSObject theValues[40];
    for (int i = 0; i < inCount; ++i) theValues[i] = PSObject::makeInt(ioInput.byte());
    PSObject theArray;
    PSObject::newArrayFrom(ioContext, theValues, inCount, theArray);
    return theArray;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.timeLimit = std::chrono::milliseconds(2000);
    PSContext theContext(theLimits);
    theContext.restartDeadline();
    FuzzInput theInput{data, size};
    const uint8_t theMode = theInput.byte();
    try {
        PSObject theParams;
        if (theMode & 1) {
            PSObject::newDict(theContext, 12, theParams);
            const int theColors = theInput.byte() % 6;
            theParams.dictPutByName(theContext, "Colors", PSObject::makeInt(theColors));
            theParams.dictPutByName(theContext, "Columns", PSObject::makeInt(theInput.byte() % 80));
            theParams.dictPutByName(theContext, "Rows", PSObject::makeInt(theInput.byte() % 80));
            theParams.dictPutByName(theContext, "ClrTransform", PSObject::makeInt(theInput.byte() % 3));
            if (theMode & 4) theParams.dictPutByName(theContext, "HSamples", intArray(theContext, theInput, theColors));
            if (theMode & 8) theParams.dictPutByName(theContext, "VSamples", intArray(theContext, theInput, theColors));
            if (theMode & 16) theParams.dictPutByName(theContext, "QFactor", PSObject::makeReal(theInput.byte() / 64.0));
            if (theMode & 32) {
                PSObject theTables[8];
                for (int i = 0; i < 2 * theColors && i < 8; ++i) theTables[i] = intArray(theContext, theInput, 16 + theInput.byte() % 24);
                PSObject theArray;
                PSObject::newArrayFrom(theContext, theTables, 2 * theColors < 8 ? 2 * theColors : 8, theArray);
                theParams.dictPutByName(theContext, "HuffTables", theArray);
            }
        }
        if ((theMode & 2) == 0) {
            decodeAll(theContext, theInput.data, theInput.size, theParams);
            return 0;
        }
        // Encode the rest as samples, then decode what came out.
        TextSink theTarget(theContext, "jpeg");
        FilterArgs theArgs(theTarget);
        theArgs.params = theParams;
        theArgs.link = ExtLink::No;
        CPSStream* theFilter = nullptr;
        if (makeDCTEncode(theArgs, theFilter) != PSError::noerror || !theFilter) return 0;
        theFilter->write(theInput.data, theInput.size);
        theFilter->close();
        delete theFilter;
        const std::string& theJPEG = theTarget.text();
        decodeAll(theContext, reinterpret_cast<const uint8_t*>(theJPEG.data()), theJPEG.size(), PSObject());
    } catch (const PSException&) {
        // VMerror or the deadline: the job would end through its error path.
    }
    return 0;
}
