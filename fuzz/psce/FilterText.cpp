// Text-encoded data and cut streams from documents are hostile: ASCIIHex, ASCII85 and SubFileDecode
// (by count, one character or a marker string) must decode any bytes into short data or the error
// status, and the text encoders' output must decode to what was encoded; so must the eexec, PFB, RC4
// and AES decryption filters. The first byte picks the filter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/psce/FuzzInput.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/AESFilter.h"
#include "pssrc/filter/EexecFilter.h"
#include "pssrc/filter/FilterFactory.h"
#include "pssrc/filter/PFBFilter.h"
#include "pssrc/filter/RC4Filter.h"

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
        switch (theChoice % 8) {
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
            case 5: {
                // eexec over binary bytes or hexadecimal text, as the eexec operator makes it.
                StringDataSource theSource(theContext, theInput.data, theInput.size, StreamMode::Read, ExtLink::No);
                EexecFilter theFilter(theSource, 55665, 4, ExtLink::No);
                readAll(theFilter);
                break;
            }
            case 6: {
                // PFB segments; a rewind reads them again alike.
                StringDataSource theSource(theContext, theInput.data, theInput.size, StreamMode::Read, ExtLink::No);
                PFBFilter theFilter(theSource, ExtLink::No);
                const std::string theFirst = readAll(theFilter);
                if (theFilter.setPosition(0) && readAll(theFilter) != theFirst) std::abort();
                break;
            }
            case 7: {
                if (theChoice & 0x40) {
                    // AES with a 16- or 32-byte key from the input: the filter's bytes are those of the
                    // whole data decrypted at once.
                    const size_t theKeyLength = theChoice & 0x20 ? 32 : 16;
                    if (theInput.size < theKeyLength) break;
                    AESCipher theCipher;
                    theCipher.setKey(theInput.data, theKeyLength);
                    StringDataSource theSource(theContext, theInput.data + theKeyLength, theInput.size - theKeyLength,
                                               StreamMode::Read, ExtLink::No);
                    AESFilter theFilter(theSource, ExtLink::No);
                    theFilter.setKey(theInput.data, theKeyLength);
                    std::string theWhole(reinterpret_cast<const char*>(theInput.data + theKeyLength), theInput.size - theKeyLength);
                    const char* theDamage = nullptr;
                    theWhole.resize(
                        theCipher.decryptWithIV(reinterpret_cast<uint8_t*>(theWhole.data()), theWhole.size(), theDamage));
                    if (readAll(theFilter) != theWhole) std::abort();
                    break;
                }
                // RC4 with a key of 0 to 19 bytes from the input (under 5 refused: no bytes, an error);
                // encrypting the output again with the same key gives the input back.
                const size_t theKeyLength = std::min<size_t>(theInput.byte() % 20, theInput.size);
                const uint8_t* const theKey = theInput.data;
                theInput.data += theKeyLength;
                theInput.size -= theKeyLength;
                StringDataSource theSource(theContext, theInput.data, theInput.size, StreamMode::Read, ExtLink::No);
                RC4Filter theFilter(theSource, ExtLink::No);
                const bool theKeyed = theFilter.setKey(theKey, theKeyLength);
                std::string theOut = readAll(theFilter);
                if (!theKeyed) {
                    if (!theOut.empty() || !theFilter.hasError()) std::abort();
                    break;
                }
                RC4Cipher theCipher;
                theCipher.setKey(theKey, theKeyLength);
                theCipher.crypt(reinterpret_cast<uint8_t*>(theOut.data()), theOut.size());
                if (theOut != std::string(reinterpret_cast<const char*>(theInput.data), theInput.size)) std::abort();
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
