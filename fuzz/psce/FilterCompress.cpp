// Compressed data from documents is hostile: Flate, LZW, the predictors and run-length data must decode
// any bytes into short data or the error status, within the job's memory cap, and every encoder's output
// must decode to what was encoded. The first bytes pick the filter and its parameters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/psce/FuzzInput.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/FilterFactory.h"

namespace {

// Decoded output beyond this is not read: a bomb is the memory cap's business, not the fuzzer's.
constexpr size_t kMaxOutput = 4 << 20;

// A round trip leaves out what only the decoder reads (UnitLength, BlockData).
PSObject params(PSContext& ioContext, FuzzInput& ioInput, bool inRoundTrip) {
    PSObject theDict;
    PSObject::newDict(ioContext, 8, theDict);
    const uint8_t theKeys = ioInput.byte() & (inRoundTrip ? 0x5F : 0xFF);
    static const int32_t kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 3};
    static const int32_t kBits[] = {8, 1, 2, 4, 16, 3};
    if (theKeys & 1) theDict.dictPutByName(ioContext, "Predictor", PSObject::makeInt(kPredictors[ioInput.byte() % 9]));
    if (theKeys & 2) theDict.dictPutByName(ioContext, "Colors", PSObject::makeInt(ioInput.byte() % 5));
    if (theKeys & 4) theDict.dictPutByName(ioContext, "BitsPerComponent", PSObject::makeInt(kBits[ioInput.byte() % 6]));
    if (theKeys & 8) theDict.dictPutByName(ioContext, "Columns", PSObject::makeInt(ioInput.byte() * 3 - 10));
    if (theKeys & 16) theDict.dictPutByName(ioContext, "EarlyChange", PSObject::makeInt(ioInput.byte() & 1));
    if (theKeys & 32) theDict.dictPutByName(ioContext, "UnitLength", PSObject::makeInt(ioInput.byte() % 10));
    if (theKeys & 64) theDict.dictPutByName(ioContext, "LowBitFirst", PSObject::makeBool(ioInput.byte() & 1));
    if (theKeys & 128) theDict.dictPutByName(ioContext, "BlockData", PSObject::makeBool(ioInput.byte() & 1));
    return theDict;
}

std::string readAll(CPSStream& ioStream) {
    std::string theOut;
    uint8_t theChunk[4099];
    for (size_t theCount; theOut.size() < kMaxOutput && (theCount = ioStream.readBytes(theChunk, sizeof theChunk)) > 0;) {
        theOut.append(reinterpret_cast<char*>(theChunk), theCount);
    }
    return theOut;
}

std::string decode(PSContext& ioContext, const char* inName, const PSObject& inParams, const uint8_t* inData, size_t inSize) {
    StringDataSource theSource(ioContext, inData, inSize, StreamMode::Read, ExtLink::No);
    CPSStream* theStream = &theSource;
    PSObject theName;
    theName.makeName(ioContext, inName, TextStorage::Copy);
    if (makeDecodeFilter(ioContext, theName, theStream, inParams, ExtLink::No) != PSError::noerror || theStream == &theSource) {
        return {};
    }
    std::string theOut = readAll(*theStream);
    delete theStream;
    return theOut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    PSContext theContext(theLimits);
    FuzzInput theInput{data, size};
    static const char* const kPairs[][2] = {
        {"FlateDecode", "FlateEncode"}, {"LZWDecode", "LZWEncode"}, {"RunLengthDecode", "RunLengthEncode"}};
    const uint8_t theChoice = theInput.byte();
    const auto& thePair = kPairs[(theChoice & 0x7F) % 3];
    try {
        const PSObject theParams = params(theContext, theInput, (theChoice & 0x80) != 0);
        if ((theChoice & 0x80) == 0) {
            decode(theContext, thePair[0], theParams, theInput.data, theInput.size);
            return 0;
        }
        // A round trip: the encoder's output decodes to its input.
        TextSink theSink(theContext, "fuzz");
        FilterArgs theArgs(theSink);
        theArgs.params = theParams;
        theArgs.link = ExtLink::No;
        CPSStream* theEncoder = nullptr;
        if (findFilterKind(thePair[1], false)->make(theArgs, theEncoder) != PSError::noerror || !theEncoder) return 0;
        theEncoder->write(theInput.data, theInput.size);
        theEncoder->close();
        delete theEncoder;
        const std::string theEncoded = theSink.text();
        const std::string theDecoded =
            decode(theContext, thePair[0], theParams, reinterpret_cast<const uint8_t*>(theEncoded.data()), theEncoded.size());
        if (theDecoded != std::string(reinterpret_cast<const char*>(theInput.data), theInput.size)) std::abort();
    } catch (const PSException&) {
    }
    return 0;
}
