// The filters from C++ and from PostScript run in-process: every encoder's round trip over its
// variants, damaged data, the factory's chains, and the edge cases of each filter and data source.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pssrc/core/CPSFilter.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/ASCIIHexFilter.h"
#include "pssrc/filter/DataSources.h"
#include "pssrc/filter/FilterFactory.h"
#include "pssrc/filter/LZWFilter.h"
#include "pssrc/filter/ReusableStream.h"

// The sanitizers' heaps count their live bytes themselves (the build defines __SANITIZE_ADDRESS__
// for clang's address sanitizer too).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MV_SANITIZER_HEAP 1
// Declared by hand so that no sanitizer header is needed. The sanitizer's runtime supplies the
// function, and heapInUse() calls it in place of mallinfo2().
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Entries = std::vector<std::pair<const char*, int32_t>>;

// The dictionary is asked for one slot more than there are entries, so an empty list still asks
// for a size of 1. The values go in as integers, flags too: CloseSource and LowBitFirst are given
// as 0 or 1, not as booleans.
PSObject dictOf(PSContext& ioContext, const Entries& inEntries) {
    PSObject theDict;
    EXPECT_EQ(PSObject::newDict(ioContext, static_cast<int32_t>(inEntries.size()) + 1, theDict), PSError::noerror);
    for (const auto& [theKey, theValue] : inEntries) theDict.dictPutByName(ioContext, theKey, PSObject::makeInt(theValue));
    return theDict;
}

PSObject nameOf(PSContext& ioContext, const char* inText) {
    PSObject theName;
    theName.makeName(ioContext, inText, TextStorage::Copy);
    return theName;
}

// The end is a read of 0 bytes, not a short read, since a filter may return fewer bytes than asked
// for before its data is over.
std::string readAll(CPSStream& ioStream) {
    std::string theOut;
    uint8_t theChunk[3001];  // an odd size: reads end inside windows
    for (size_t theCount; (theCount = ioStream.readBytes(theChunk, sizeof theChunk)) > 0;) theOut.append(reinterpret_cast<char*>(theChunk), theCount);
    return theOut;
}

// Runs inData through the named encoder into a sink in memory and returns what arrived there. The
// params object is handed over unchanged, so a null object means the encoder's defaults.
std::string encode(PSContext& ioContext, const char* inFilter, const PSObject& inParams, const std::string& inData) {
    const FilterKind* theKind = findFilterKind(inFilter, false);
    EXPECT_NE(theKind, nullptr) << inFilter;
    TextSink theSink(ioContext, "out");
    FilterArgs theArgs(theSink);
    theArgs.params = inParams;
    theArgs.link = ExtLink::No;
    CPSStream* theEncoder = nullptr;
    EXPECT_EQ(theKind->make(theArgs, theEncoder), PSError::noerror) << inFilter;
    if (!theEncoder) return {};
    // Pieces of uneven size, then the close.
    for (size_t theDone = 0, theStep = 1; theDone < inData.size(); theStep = theStep * 3 % 4097 + 1) {
        // theStep runs 1, 4, 13, 40, 121, 364, 1093, 3280, 1647 and so on, and stays between 1 and
        // 4097. Writes thus end at shifting places in the encoder's buffers, and the last one is
        // cut to what is left of the data.
        const size_t theCount = std::min(theStep, inData.size() - theDone);
        theEncoder->write(inData.data() + theDone, theCount);
        theDone += theCount;
    }
    // The close makes the encoder write what it still holds and its end marker, so the sink's text
    // is complete after this call and not before. For empty data the loop above makes no write,
    // and the close alone must produce a stream that decodes to nothing.
    theEncoder->close();
    // The encoder refers to theSink, so it is deleted while the sink still exists.
    delete theEncoder;
    return theSink.text();
}

// Decodes through the stream-dictionary factory; outError: the filter's error status.
std::string decode(PSContext& ioContext, const char* inFilter, const PSObject& inParams, const std::string& inData,
                   bool* outError = nullptr) {
    // The source is built over inData's own bytes, so inData has to stay unchanged until the
    // filter has been drained and deleted.
    StringDataSource theSource(ioContext, reinterpret_cast<const uint8_t*>(inData.data()), inData.size(), StreamMode::Read,
                               ExtLink::No);
    // makeDecodeFilter takes the pointer by reference. It comes in as the source and goes out as
    // the filter on top of it, or unchanged when the name is unknown.
    CPSStream* theStream = &theSource;
    EXPECT_EQ(makeDecodeFilter(ioContext, nameOf(ioContext, inFilter), theStream, inParams, ExtLink::No), PSError::noerror);
    EXPECT_NE(theStream, &theSource) << inFilter;
    // Without a filter, theStream still points to the local source, and the delete further down
    // would free an object on the stack.
    if (theStream == &theSource) return {};
    std::string theOut = readAll(*theStream);
    // The status is asked for after the data is drained, because damage shows up when the bytes at
    // fault are reached, and before the filter is deleted.
    if (outError) *outError = theStream->hasError();
    delete theStream;
    return theOut;
}

// Compressible text from a fixed seed, the same in each run, so a failure can be repeated. The
// first step gives the seed 1222621274; shifted right by 16 that is 18655, and 18655 % 8 = 7 picks
// "/Type ". No two neighbouring bytes are equal, within a word or where two words meet.
std::string textLike(size_t inSize) {
    static const char* const kWords[] = {"filter ", "stream ", "the ", "data ", "of ", "page\n", "12 0 R ", "/Type "};
    std::string theText;
    for (uint32_t theSeed = 5; theText.size() < inSize;) {
        theSeed = theSeed * 1103515245u + 12345u;
        // The index comes from the upper bits of the seed, as the low bits of a generator modulo a
        // power of two repeat after a few steps.
        theText += kWords[(theSeed >> 16) % std::size(kWords)];
    }
    // The loop stops once the text is long enough, so the last word may run over and is cut here
    // to give the exact size.
    theText.resize(inSize);
    return theText;
}

// Bytes with next to no repetition, taken from the top byte of each step, for the paths where
// compression does not pay. The fixed seed makes them the same in each run.
std::string noise(size_t inSize) {
    std::string theBytes(inSize, '\0');
    uint32_t theSeed = 11;
    for (char& theByte : theBytes) {
        theSeed = theSeed * 1664525u + 1013904223u;
        theByte = static_cast<char>(theSeed >> 24);
    }
    return theBytes;
}

// One round trip to try. The same params go to the encoder and the decoder, so a key meant for one
// side, such as Effort, is also seen by the other.
struct Variant {
    const char* encoder;
    const char* decoder;
    Entries params;
};

// The predictor rows are sized to leave odd ends. With 1 bit, 2 colors and 13 columns a row has 26
// bits, so 4 bytes with 6 bits to spare; 4 bits, 3 colors and 7 columns give 84 bits in 11 bytes.
// The test data is not cut to whole rows either, so a partial last row must come back as it was.
// The list is built on the first call and then shared.
const std::vector<Variant>& variants() {
    static const std::vector<Variant> kVariants = {
        {"FlateEncode", "FlateDecode", {}},
        {"FlateEncode", "FlateDecode", {{"Effort", 0}}},
        {"FlateEncode", "FlateDecode", {{"Effort", 9}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 2}, {"Colors", 3}, {"Columns", 17}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 2}, {"BitsPerComponent", 1}, {"Colors", 2}, {"Columns", 13}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 2}, {"BitsPerComponent", 2}, {"Columns", 9}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 2}, {"BitsPerComponent", 4}, {"Colors", 3}, {"Columns", 7}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 2}, {"BitsPerComponent", 16}, {"Colors", 2}, {"Columns", 11}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 10}, {"Colors", 3}, {"Columns", 20}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 11}, {"Colors", 3}, {"Columns", 20}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 12}, {"Columns", 5}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 13}, {"Colors", 4}, {"Columns", 9}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 14}, {"Colors", 3}, {"BitsPerComponent", 16}, {"Columns", 8}}},
        {"FlateEncode", "FlateDecode", {{"Predictor", 15}, {"Colors", 1}, {"BitsPerComponent", 4}, {"Columns", 31}}},
        {"LZWEncode", "LZWDecode", {}},
        {"LZWEncode", "LZWDecode", {{"EarlyChange", 0}}},
        {"LZWEncode", "LZWDecode", {{"LowBitFirst", 1}}},
        {"LZWEncode", "LZWDecode", {{"EarlyChange", 0}, {"FirstBitLowOrder", 1}}},
        {"LZWEncode", "LZWDecode", {{"Predictor", 2}, {"Colors", 3}, {"Columns", 33}}},
        {"LZWEncode", "LZWDecode", {{"Predictor", 2}, {"BitsPerComponent", 16}, {"Colors", 2}, {"Columns", 10}}},
        {"LZWEncode", "LZWDecode", {{"Predictor", 15}, {"Colors", 3}, {"Columns", 21}}},
        {"ASCIIHexEncode", "ASCIIHexDecode", {}},
        {"ASCII85Encode", "ASCII85Decode", {}},
        {"RunLengthEncode", "RunLengthDecode", {}},
    };
    return kVariants;
}

// Names the variant in failure messages, as in "LZWEncode EarlyChange=0".
std::string paramsText(const Variant& inVariant) {
    std::string theText = inVariant.encoder;
    for (const auto& [theKey, theValue] : inVariant.params) theText += std::string(" ") + theKey + "=" + std::to_string(theValue);
    return theText;
}

TEST(FilterRoundTrip, EveryEncoderDecodesToItsInput) {
    PSContext theContext;
    const std::string kData[] = {
        std::string(),
        std::string("a"),
        std::string(5000, 'a'),  // codes equal to the next code, long runs
        textLike(150000),        // LZW table resets
        noise(70000),            // ratio resets, literal groups
        textLike(999) + noise(999) + std::string(300, '\0'),
    };
    for (const Variant& theVariant : variants()) {
        // One dictionary serves the encoder and the decoder for the whole set of data, so neither
        // may change it in a way that disturbs the next round.
        const PSObject theParams = dictOf(theContext, theVariant.params);
        for (const std::string& theData : kData) {
            const std::string theEncoded = encode(theContext, theVariant.encoder, theParams, theData);
            bool theError = false;
            EXPECT_EQ(decode(theContext, theVariant.decoder, theParams, theEncoded, &theError), theData)
                << paramsText(theVariant) << ", " << theData.size() << " bytes";
            EXPECT_FALSE(theError) << paramsText(theVariant);
        }
    }
}

// Compares sizes alone; that the data survives is the round-trip test's matter. Half the input is
// a loose bound that leaves room for changes in the encoders.
TEST(FilterRoundTrip, EncodersCompress) {
    PSContext theContext;
    const std::string theText = textLike(100000);
    for (const char* theEncoder : {"FlateEncode", "LZWEncode", "RunLengthEncode"}) {
        // textLike() has no two equal bytes in a row, so run-length coding could not shrink it. It
        // gets one long run instead, where two bytes stand for up to 128 copies.
        const std::string theData = std::string(theEncoder) == "RunLengthEncode" ? std::string(100000, 'x') : theText;
        EXPECT_LT(encode(theContext, theEncoder, PSObject(), theData).size(), theData.size() / 2) << theEncoder;
    }
}

// Truncated and bit-flipped data ends in short data or the error status: never a crash, a hang or
// unbounded output.
TEST(FilterDamage, TruncatedAndFlippedDataEndsQuietly) {
    PSContext theContext;
    const std::string theData = textLike(20000) + noise(3000);
    for (const Variant& theVariant : variants()) {
        const PSObject theParams = dictOf(theContext, theVariant.params);
        const std::string theEncoded = encode(theContext, theVariant.encoder, theParams, theData);
        // The cuts cover an empty source, one and two bytes that end inside a header or first
        // code, a stop in the middle, and the loss of just the last byte.
        for (size_t theCut : {size_t{0}, size_t{1}, size_t{2}, theEncoded.size() / 3, theEncoded.size() - 1}) {
            const std::string theShort = decode(theContext, theVariant.decoder, theParams, theEncoded.substr(0, theCut));
            // A prefix of valid data may decode to less than the original, but not to more. The
            // error status is not asked for, because an early end need not count as an error.
            EXPECT_LE(theShort.size(), theData.size()) << paramsText(theVariant) << " cut at " << theCut;
        }
        for (size_t i = 0; i < 48; ++i) {
            std::string theFlipped = theEncoded;
            // Keeps the modulo below from dividing by zero when the encoder gave no bytes.
            if (theFlipped.empty()) break;
            // The stride of 7919 scatters the flips over the data while the bit moves on by one
            // each time. With 10000 encoded bytes, i = 9 hits byte 71271 % 10000 = 1271, bit 1.
            // The 48 rounds flip each of the 8 bit positions 6 times.
            const size_t thePosition = (i * 7919) % theFlipped.size();
            theFlipped[thePosition] = static_cast<char>(theFlipped[thePosition] ^ (1 << (i % 8)));
            const std::string theOut = decode(theContext, theVariant.decoder, theParams, theFlipped);
            // Run-length data may legitimately grow 64 times; nothing grows past that.
            EXPECT_LE(theOut.size(), 64 * theFlipped.size() + theData.size()) << paramsText(theVariant);
        }
    }
}

TEST(FilterFactory, ChainsAsStreamDictionariesGiveThem) {
    PSContext theContext;
    // Two rows as a PNG predictor stores them: a leading 2 for "up", then five differences. With
    // the predictor the first row adds to zeros and gives 1s, and the second adds to the first and
    // gives 2s, which is kPredicted. Without it these 12 bytes come out as they stand, so the
    // output shows whether the parameters were applied.
    const std::string theRows = std::string("\x02\x01\x01\x01\x01\x01", 6) + std::string("\x02\x01\x01\x01\x01\x01", 6);
    const PSObject thePredictor = dictOf(theContext, {{"Predictor", 12}, {"Columns", 5}});
    const std::string theFlate = encode(theContext, "FlateEncode", PSObject(), theRows);
    // The last encoding is undone first, so the names array lists A85 before Fl.
    const std::string theA85Flate = encode(theContext, "ASCII85Encode", PSObject(), theFlate);
    const std::string kPredicted = std::string("\x01\x01\x01\x01\x01\x02\x02\x02\x02\x02", 10);

    PSObject theOneParam;
    PSObject::newArray(theContext, 1, theOneParam);
    theOneParam.put(theContext, 0, thePredictor);
    PSObject theNames;
    PSObject::newArray(theContext, 2, theNames);
    PSObject theParams;
    PSObject::newArray(theContext, 2, theParams);
    // Slot 0 is left as newArray() made it. The parameters line up with the names by index, so the
    // dictionary reaches the second filter, Flate, and not A85.
    theParams.put(theContext, 1, thePredictor);
    PSObject theFlateUnknown;
    PSObject::newArray(theContext, 2, theFlateUnknown);
    theFlateUnknown.put(theContext, 0, nameOf(theContext, "Fl"));
    // The unknown name is the second step, so the wanted result is one filter, its plain output
    // and no error.
    theFlateUnknown.put(theContext, 1, nameOf(theContext, "NoSuchFilter"));
    theNames.put(theContext, 0, nameOf(theContext, "A85"));
    theNames.put(theContext, 1, nameOf(theContext, "Fl"));

    const struct {
        const char* name;
        std::string data;
        PSObject filter;
        PSObject params;
        std::string wanted;
        // How many filters the chain must have made and reported in its list; names it passes over
        // do not count.
        size_t filters;
    } kCases[] = {
        {"Flate then an unknown name", theFlate, theFlateUnknown, PSObject(), theRows, 1},
        {"parameters in a one-element array are no dictionary", theFlate, nameOf(theContext, "FlateDecode"), theOneParam, theRows, 1},
        {"the same dictionary alone applies", theFlate, nameOf(theContext, "FlateDecode"), thePredictor, kPredicted, 1},
        {"A85 then Flate with the predictor", theA85Flate, theNames, theParams, kPredicted, 2},
    };
    for (const auto& theCase : kCases) {
        StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theCase.data.data()), theCase.data.size(),
                                   StreamMode::Read, ExtLink::No);
        CPSStream* theStream = &theSource;
        std::vector<CPSStream*> theFilters;
        // theStream comes back as the last filter of the chain, the end to read from, while
        // theFilters collects the filters made, which the test has to delete.
        EXPECT_EQ(makeDecodeChain(theContext, theCase.filter, theCase.params, theStream, &theFilters, ExtLink::No), PSError::noerror)
            << theCase.name;
        EXPECT_EQ(readAll(*theStream), theCase.wanted) << theCase.name;
        EXPECT_EQ(theFilters.size(), theCase.filters) << theCase.name;
        // Deleted from the last to the first, since each filter reads from the one made before it.
        for (size_t i = theFilters.size(); i-- > 0;) delete theFilters[i];
    }

    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theFlate.data()), theFlate.size(), StreamMode::Read,
                               ExtLink::No);
    CPSStream* theStream = &theSource;
    // A filter given as a number is a typecheck, whereas an unknown name over a real source is
    // passed over without an error and leaves the stream as it was.
    EXPECT_EQ(makeDecodeFilter(theContext, PSObject::makeInt(3), theStream, PSObject(), ExtLink::No), PSError::typecheck);
    EXPECT_EQ(makeDecodeFilter(theContext, nameOf(theContext, "Unknown"), theStream, PSObject(), ExtLink::No), PSError::noerror);
    EXPECT_EQ(theStream, &theSource);
    // With no source there is nothing to pass through, so the same unknown name now gives
    // unregistered.
    CPSStream* theNull = nullptr;
    EXPECT_EQ(makeDecodeFilter(theContext, nameOf(theContext, "Unknown"), theNull, PSObject(), ExtLink::No), PSError::unregistered);
    // With the permissions off, LZW is reported as unregistered and not passed over like an
    // unknown name. The setting stays with the context, so this step comes after the cases that
    // need the defaults.
    theContext.setLzwPermissions(false, false);
    EXPECT_EQ(makeDecodeFilter(theContext, nameOf(theContext, "LZW"), theStream, PSObject(), ExtLink::No), PSError::unregistered);
    EXPECT_EQ(theStream, &theSource);
    // A chain past its depth is the job's limit: limitcheck, not unregistered, the source unchanged.
    std::vector<CPSStream*> theChain;
    // The second condition ends the loop should the limit fail to show. The chain would then hold
    // kMaxDepth + 2 filters, and the size check after the loop would report it.
    for (PSError theError = PSError::noerror; theError == PSError::noerror && theChain.size() <= CPSFilter::kMaxDepth + 1;) {
        CPSStream* const theBefore = theStream;
        theError = makeDecodeFilter(theContext, nameOf(theContext, "AHx"), theStream, PSObject(), ExtLink::No);
        if (theError == PSError::noerror) {
            theChain.push_back(theStream);
            continue;
        }
        EXPECT_EQ(theError, PSError::limitcheck);
        EXPECT_EQ(theStream, theBefore);
    }
    EXPECT_LE(theChain.size(), size_t{CPSFilter::kMaxDepth});
    for (size_t i = theChain.size(); i-- > 0;) delete theChain[i];
}

// When both keys are given, CloseTarget decides; CloseSource counts if it stands alone, and with
// neither the source stays open.
TEST(FilterBase, CloseSourceAndCloseTarget) {
    PSContext theContext;
    const struct {
        Entries params;
        bool closes;
    } kCases[] = {
        {{}, false},
        {{{"CloseSource", 1}}, true},
        {{{"CloseSource", 0}}, false},
        {{{"CloseTarget", 0}, {"CloseSource", 1}}, false},
        {{{"CloseTarget", 1}, {"CloseSource", 0}}, true},
    };
    for (const auto& theCase : kCases) {
        const std::string theData = "41>";
        StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theData.data()), theData.size(), StreamMode::Read,
                                   ExtLink::No);
        // Declared after the source it reads from, so it is destroyed first.
        ASCIIHexFilter theFilter(theSource, dictOf(theContext, theCase.params), StreamMode::Read, ExtLink::No);
        theFilter.close();
        EXPECT_EQ(theSource.status() == StreamStatus::Closed, theCase.closes) << theCase.params.size();
    }
}

// The bytes the process's heap holds in live blocks.
size_t heapInUse() {
#ifdef MV_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    // The two counts do not overlap: uordblks is what is in use in the arenas, hblkhd the large
    // blocks mapped on their own. A block of several megabytes may be either, so the sum is needed
    // to see it go.
    const struct mallinfo2 theInfo = mallinfo2();
    return theInfo.uordblks + theInfo.hblkhd;
#endif
}

TEST(ReusableStream, ClosingGivesItsBytesBack) {
    PSContext theContext;
    // 8 MiB, large enough to stand out from the small allocations around it. The string itself
    // lives to the end of the test and so does not add to the drop.
    const std::string theData(size_t(8) << 20, 'x');
    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theData.data()), theData.size(), StreamMode::Read,
                               ExtLink::No);
    ReusableStreamSrc theStream(theSource, PSObject(), ExtLink::No);
    theStream.configure(PSObject(), PSObject(), ReusableStreamSrc::kUnlimited, true);
    // Stops the test unless the whole source is loaded, because the heap figures below would
    // otherwise prove nothing.
    ASSERT_EQ(theStream.length(), int64_t(theData.size()));
    const size_t theLoaded = heapInUse();
    theStream.close();
    EXPECT_GE(theLoaded - heapInUse(), theData.size());
    EXPECT_EQ(theStream.getChar(), -1);
}

// LZW codes written most significant bit first.
std::string lzwCodes(const std::vector<std::pair<int, int>>& inCodes) {
    std::string theBytes;
    uint32_t theBits = 0;
    int theCount = 0;
    for (const auto& [theCode, theWidth] : inCodes) {
        // The low theCount bits of theBits are still to be written, and older ones drift out at
        // the top. At most 7 are left over from the code before, so even a 10-bit code fits
        // easily. For {256, 9}, {'a', 9} the first code gives 0x80 and leaves one 0 bit; the
        // second then gives 0x18 and leaves 01.
        theBits = (theBits << theWidth) | static_cast<uint32_t>(theCode);
        theCount += theWidth;
        while (theCount >= 8) {
            theCount -= 8;
            theBytes.push_back(static_cast<char>(theBits >> theCount));
        }
    }
    // The leftover bits move to the top of a last byte filled up with zeros: 01 becomes 0x40, so
    // the example above ends as 80 18 40.
    if (theCount > 0) theBytes.push_back(static_cast<char>(theBits << (8 - theCount)));
    return theBytes;
}

// Codes 256 and 257 are clear and end of data, so new entries start at 258. In the first case 258
// arrives just as it is about to be made and stands for the previous string plus its own first
// byte, "aa". UnitLength 4 moves the two special codes to 16 and 17 and starts with 5-bit codes;
// the values 1, 2, 3 pack into 0x12 and 0x30.
TEST(LZWDecode, EdgeCases) {
    PSContext theContext;
    const struct {
        const char* name;
        Entries params;
        std::string data;
        std::string wanted;
        bool error;
    } kCases[] = {
        {"a code equal to the next code", {}, lzwCodes({{256, 9}, {'a', 9}, {258, 9}, {257, 9}}), "aaa", false},
        {"clear then end of data: the end is dropped as a first code", {}, lzwCodes({{'x', 9}, {256, 9}, {257, 9}, {'y', 9}, {257, 9}}),
         "xy", false},
        {"unit length 4: two values a byte, an odd one padded", {{"UnitLength", 4}}, lzwCodes({{16, 5}, {1, 5}, {2, 5}, {3, 5}, {17, 5}}),
         std::string("\x12\x30", 2), false},
        {"a code past the next code", {}, lzwCodes({{'a', 9}, {300, 9}}), "a", true},
        {"the source ends without the end code", {}, lzwCodes({{'a', 9}, {'b', 9}}), "ab", false},
    };
    for (const auto& theCase : kCases) {
        bool theError = false;
        EXPECT_EQ(decode(theContext, "LZWDecode", dictOf(theContext, theCase.params), theCase.data, &theError), theCase.wanted)
            << theCase.name;
        EXPECT_EQ(theError, theCase.error) << theCase.name;
    }
    // The message left by the case with code 300. The case after it ends without the end code and
    // must not report anything, or this text would be replaced.
    EXPECT_EQ(theContext.lastMessage(), "LZWDecode: invalid code (300), dic 258!\n");

    // 256 literals after a clear make entries 258 up; with EarlyChange 1 the code after the one that
    // makes entry 510 is 10 bits wide, with EarlyChange 0 the one after that.
    std::string theWanted;
    for (int i = 0; i < 256; ++i) theWanted.push_back(static_cast<char>(i));
    for (int theEarly = 0; theEarly <= 1; ++theEarly) {
        std::vector<std::pair<int, int>> theCodes = {{256, 9}};
        // The first literal after the clear makes no entry, and literal i makes entry 257 + i.
        // Literal 253 therefore makes entry 510, and the codes 0 to 253 are 9 bits wide under both
        // settings.
        for (int i = 0; i < 254; ++i) theCodes.push_back({i, 9});
        // This is the one code whose width depends on EarlyChange. A decoder that switches at the
        // wrong moment loses step with the bits here, and the rest of the output goes wrong.
        theCodes.push_back({254, theEarly ? 10 : 9});
        theCodes.push_back({255, 10});
        theCodes.push_back({257, 10});
        EXPECT_EQ(decode(theContext, "LZWDecode", dictOf(theContext, {{"EarlyChange", theEarly}}), lzwCodes(theCodes)), theWanted)
            << "EarlyChange " << theEarly;
    }
}

TEST(ASCIIHex, EdgeCases) {
    PSContext theContext;
    // A pending digit at '>' is a high nibble, in single-byte and in block reads; the source stands after '>'.
    const std::string theText = "4 1\n4>rest";
    for (const bool theBlock : {false, true}) {
        StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theText.data()), theText.size(), StreamMode::Read,
                                   ExtLink::No);
        ASCIIHexFilter theFilter(theSource, PSObject(), StreamMode::Read, ExtLink::No);
        std::string theOut;
        if (theBlock) {
            uint8_t theBuffer[100];
            // The 100 bytes asked for are more than the text holds, so the block read has to stop
            // at '>' by itself and return a count of 2.
            theOut.assign(reinterpret_cast<char*>(theBuffer), theFilter.readBytes(theBuffer, sizeof theBuffer));
        } else {
            for (int theByte; (theByte = theFilter.getChar()) >= 0;) theOut.push_back(static_cast<char>(theByte));
        }
        EXPECT_EQ(theOut, "A@") << theBlock;
        // The filter may not take bytes past '>' from its source, even in a block read, as whoever
        // reads the source next expects them.
        EXPECT_EQ(readAll(theSource), "rest");
    }
    TextSink theSink(theContext, "out");
    {
        ASCIIHexFilter theEncoder(theSink, PSObject(), StreamMode::Write, ExtLink::No);
        const std::string theForty(40, '\xAB');
        theEncoder.write(theForty.data(), theForty.size());
        theEncoder.close();
    }
    std::string theWanted;
    // 40 bytes make 80 digits. The encoder breaks the line after 74 of them, which is 37 bytes,
    // and puts the last 3 bytes and the '>' on the next line.
    for (int i = 0; i < 37; ++i) theWanted += "AB";
    theWanted += "\nABABAB>";
    EXPECT_EQ(theSink.text(), theWanted);
}

// Runs the program in a context of its own; what it printed.
std::string runProgram(const std::string& inProgram) {
    // A new context for each program, so that names such as /n and /buf, a changed allocation mode
    // or an open file cannot reach the next case.
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    theInterp.runString(inProgram.data(), static_cast<int64_t>(inProgram.size()));
    // Taken before the context is destroyed, so what its teardown might still print is not part of
    // the result.
    return theContext.takeOutput();
}

TEST(FilterOperator, OperandsAndDataSources) {
    // Most programs end in "readstring = =", which prints the top of the stack first: the flag,
    // then the string. The flag is false when the data ended before the string was full. The
    // procedure target turns abcd into 61626364> and gets it in pieces of at most 3 bytes, the
    // size of the buffer it returns, with false on the last call. The run-length output is 257 - 4
    // = 0xFD, the byte, then 0x80 as the end.
    const struct {
        const char* name;
        const char* program;
        const char* output;
    } kCases[] = {
        {"procedure source then empty string",
         "/n 0 def { n 0 eq { /n 1 def (414) } { () } ifelse } /ASCIIHexDecode filter 10 string readstring = =", "false\nA@\n"},
        {"procedure giving a number", "{ 5 } << /EODCount 3 >> /SubFileDecode filter 3 string readstring = =",
         "Error!!\n{5}\n5\nfalse\n\n"},
        {"procedure target: full buffers with true, the rest with false",
         "/buf 3 string def { exch print = buf } /ASCIIHexEncode filter dup (abcd) writestring closefile",
         "true\n616true\n263true\n64true\n>false\n"},
        {"RunLengthEncode takes a record size", "(%stdout) (w) file 10 /RunLengthEncode filter dup (aaaa) writestring closefile",
         "\xFD" "a\x80"},
        {"RunLengthEncode without a record size", "(%stdout) (w) file /RunLengthEncode filter", "typecheck\n"},
        {"NullEncode", "(%stdout) (w) file /NullEncode filter", "typecheck\n"},
        {"a decoder over a write stream", "(%stdout) (w) file /FlateDecode filter", "typecheck\n"},
        {"no operands", "clear /FlateDecode filter", "stackunderflow\n"},
        {"SubFileDecode without a count or dictionary", "(abc) 5 /SubFileDecode filter", "typecheck\n"},
        {"SubFileDecode count and string", "(abcXdef) 0 (X) /SubFileDecode filter 10 string readstring = =", "false\nabc\n"},
        {"SubFileDecode empty marker counts", "(abcdefghijklmn) 10 () /SubFileDecode filter 20 string readstring = =",
         "false\nabcdefghij\n"},
        {"SubFileDecode negative count", "(abc) -1 () /SubFileDecode filter", "rangecheck\n"},
        {"run-length data", "<02616263FE7A80 7878> /RunLengthDecode filter 20 string readstring = =", "false\nabczzz\n"},
        {"reusable stream with AsyncRead loads on first read",
         "(616263) << /Filter /AHx /AsyncRead true >> /ReusableStreamDecode filter dup 2 setfileposition 5 string readstring = =",
         "false\nc\n"},
        {"reusable stream: no position past the data, back to the start after the end",
         "(hello) /ReusableStreamDecode filter dup 9 string readstring pop pop dup 0 setfileposition dup 5 string readstring = = "
         "9 setfileposition",
         "true\nhello\nioerror\n"},
        {"global allocation refuses a source made after a save",
         "save pop (616263) dup length string copy true setglobal /ASCIIHexDecode filter", "invalidaccess\n"},
        {"a global filter over a global source outlives restore",
         "true setglobal /g (616263) /ASCIIHexDecode filter def false setglobal save userdict /h g put restore g 5 string readstring = =",
         "false\nabc\n"},
        {"a filter chain made after a save goes with restore",
         "(41) save exch /ASCIIHexDecode filter 0 () /SubFileDecode filter pop restore (done) =", "done\n"},
        {"encoders left open at the job's end write nothing to a stream that is gone",
         "(%stdout) (w) file dup /FlateEncode filter pop dup /ASCII85Encode filter pop /LZWEncode filter (x) writestring", ""},
        {"predictor rows past any image", "(abc) << /Predictor 12 /Columns 2147483647 /Colors 256 >> /FlateDecode filter",
         "VMerror\n"},
        {"predictor rows past the job's memory", "(abc) << /Predictor 2 /Columns 60000000 /Colors 4 >> /FlateDecode filter",
         "VMerror\n"},
        {"LZWEncode predictor other than 1, 2 or PNG", "(%stdout) (w) file << /Predictor 3 >> /LZWEncode filter", "rangecheck\n"},
    };
    for (const auto& theCase : kCases) {
        // An error inside the braces ends up as its name in the output, after what was printed
        // before it. That is why a refused filter is expected as a line such as "typecheck".
        // Without an error, stopped leaves false and nothing is added.
        const std::string theProgram = std::string("{ ") + theCase.program + " } stopped { $error /errorname get = } if";
        EXPECT_EQ(runProgram(theProgram), theCase.output) << theCase.name;
    }
}

TEST(DataSources, ImagesAndBitReaders) {
    PSContext theContext;
    PSObject theStrings[3];
    const char* const kTexts[] = {"ab", "cd", "ef"};
    for (int i = 0; i < 3; ++i) theStrings[i] = PSObject::newStringFrom(theContext, kTexts[i], 2);
    // One string per color component. The image source takes a byte from each in turn, so "ab",
    // "cd", "ef" are read as a, c, e, b, d, f.
    ImageDataSource theImage(theContext, theStrings, 3, ExtLink::No);
    uint8_t theBytes[6];
    ASSERT_EQ(theImage.readBytes(theBytes, 6), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(theBytes), 6), "acebdf");

    const uint8_t kWords[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    BitReader theReader;
    theReader.init(kWords, sizeof kWords);
    // Two reads of 32 bits use up the 8 bytes exactly, most significant byte first. Reaching the
    // end is not an overrun yet; the next read, which finds no bits, returns 0 and sets the flag.
    EXPECT_EQ(theReader.readBits(32), 0x12345678u);
    EXPECT_EQ(theReader.readBits(32), 0x9ABCDEF0u);
    EXPECT_FALSE(theReader.overrun());
    EXPECT_EQ(theReader.readBits(4), 0u);
    EXPECT_TRUE(theReader.overrun());

    StringDataSource theOne(theContext, kWords, 1, StreamMode::Read, ExtLink::No);
    StreamBitReader theStreamReader(theOne);
    PSError theError = PSError::noerror;
    // One byte is there and two are asked for. The reader gives 0 with ioerror, not the 8 bits it
    // could have had.
    EXPECT_EQ(theStreamReader.readBits(16, theError), 0u);
    EXPECT_EQ(theError, PSError::ioerror);
}

}  // namespace
