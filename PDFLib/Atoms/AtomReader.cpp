/*
 * Turns PDF text into atoms by recursive descent, choosing the kind of value from its first byte.
 * ReadPDFObject skips white space and dispatches; arrays and dictionaries call it again for their
 * members. ParsePDFText and ReadIndirectValue lead into the same path from a string and from a
 * file offset. A depth count per thread bounds the recursion, and a null result leaves it to the
 * caller to stop, skip a byte or report.
 */
#include "PDFLib/Atoms/AtomReader.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/PDFBase.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <cstring>

namespace {

// The number of value reads now open on this thread. Being thread-local, it is not disturbed by
// readers on other threads.
thread_local int32_t tNesting = 0;

// Lowers the count on every way out of a read, so that it is back at its old value even after an
// early return.
struct NestingGuard {
    NestingGuard() { ++tNesting; }
    ~NestingGuard() { --tNesting; }
};

// The elements up to ']'; members of arrays and dictionaries resolve no references.
std::unique_ptr<Atom> ReadArray(PDFStream& inStream) {
    auto theArray = std::make_unique<ArrayAtom>();
    const int32_t theChar = inStream.ReadByte();
    MV_ASSERT(theChar == '[');
    SkipWhiteSpace(inStream);
    for (;;) {
        const int32_t c = inStream.PeekByte();
        if (c < 0) {
            ParseDiagnostic(inStream, "Array terminated unexpectedly.");
            break;
        }
        if (c == ']') {
            inStream.Skip(1);
            break;
        }
        std::unique_ptr<Atom> theElement = ReadPDFObject(inStream, nullptr);
        // Ends the array but keeps what was read: "[1 2 )" gives two elements, with the stream
        // still at the ")".
        if (!theElement) {
            ParseDiagnostic(inStream, "Unable to read next object in array.");
            break;
        }
        // A null atom is stored like any other element, so later elements keep their index.
        // Dictionaries drop theirs instead.
        theArray->Append(std::move(theElement));
        SkipWhiteSpace(inStream);
    }
    return theArray;
}

// The entries up to ">>"; an entry whose key is no name, or whose value is null or unreadable, is dropped.
std::unique_ptr<DictAtom> ReadDict(PDFStream& inStream) {
    auto theDict = std::make_unique<DictAtom>();
    for (int i = 0; i < 2; ++i) {
        const int32_t theChar = inStream.ReadByte();
        MV_ASSERT(theChar == '<');
    }
    SkipWhiteSpace(inStream);
    for (;;) {
        const int32_t c = inStream.PeekByte();
        if (c < 0) {
            ParseDiagnostic(inStream, "Dictionary terminated unexpectedly.");
            break;
        }
        if (c == '>') {
            inStream.Skip(1);
            if (inStream.ReadByte() != '>')
                ParseDiagnostic(inStream, "Dictionary angle bracket missing.");
            break;
        }
        std::unique_ptr<Atom> theKey = ReadPDFObject(inStream, nullptr);
        // A key of the wrong type has already been consumed, but a null one may not have moved the
        // stream, so one byte is skipped to keep the loop from stalling. The value is still read,
        // which keeps keys and values in step.
        if (!IsName(theKey.get())) {
            ParseDiagnostic(inStream, "Dictionary unable to read key object.");
            if (!theKey)
                inStream.Skip(1);
            theKey.reset();
        }
        std::unique_ptr<Atom> theValue = ReadPDFObject(inStream, nullptr);
        if (!theValue) {
            ParseDiagnostic(inStream, "Dictionary unable to read value object.");
            inStream.Skip(1);
        } else if (theValue->GetType() == kNullAtom) {
            // In PDF an entry with a null value is the same as no entry.
            theValue.reset();
        }
        if (theKey && theValue)
            theDict->Set(std::move(theKey), std::move(theValue));
        SkipWhiteSpace(inStream);
    }
    return theDict;
}

std::unique_ptr<Atom> ReadAtomByFirstChar(PDFStream& inStream, RefResolver* inResolver) {
    const int32_t theChar = inStream.PeekByte();
    if (theChar < 0)
        return nullptr;
    // The guard counts this value before the test, so the outermost one is level 1. Level 100 is
    // still read, while level 101 answers null without consuming its text.
    NestingGuard theGuard;
    if (tNesting > kMaxValueNesting)
        return nullptr;
    switch (theChar) {
    case '(':
        return std::make_unique<StringAtom>(inStream);
    case '+':
    case '-':
    case '.':
        return std::make_unique<NumAtom>(inStream);
    case '/':
        return std::make_unique<NameAtom>(inStream);
    case '[':
        return ReadArray(inStream);
    case 'f':
    case 't':
        return std::make_unique<BoolAtom>(inStream);
    case 'n':
        return std::make_unique<NullAtom>(inStream);
    case '<': {
        // Both kinds begin with "<", so the second byte is read and the position restored before
        // the real reader starts.
        const int64_t thePos = inStream.Tell();
        inStream.ReadByte();
        const int32_t theSecond = inStream.ReadByte();
        inStream.Seek(thePos);
        if (theSecond != '<')
            return std::make_unique<StringAtom>(inStream);
        std::unique_ptr<DictAtom> theDict = ReadDict(inStream);
        SkipWhiteSpace(inStream);
        const int64_t theAfter = inStream.Tell();
        char theToken[16];
        // Only the token after the dictionary shows whether it heads a stream. The position goes
        // back because StreamAtom reads the keyword itself, and any other token belongs to the
        // next reader.
        ReadToken(inStream, theToken, sizeof theToken);
        inStream.Seek(theAfter);
        if (std::strcmp(theToken, "stream") == 0)
            return std::make_unique<StreamAtom>(std::move(theDict), inResolver, inStream);
        return theDict;
    }
    default:
        break;
    }
    if (theChar >= '0' && theChar <= '9') {
        // A digit may start a reference or a plain number, so the longer form is tried first. "[12
        // 0 R]" gives one element; in "[12 0 7]" the attempt fails, the stream goes back to the
        // "1", and three numbers follow.
        const int64_t thePos = inStream.Tell();
        auto theRef = std::make_unique<RefAtom>(inStream);
        if (theRef->IsValid())
            return theRef;
        inStream.Seek(thePos);
        return std::make_unique<NumAtom>(inStream);
    }
    // Nothing has been consumed for an unknown first byte, so a caller that loops must move on
    // itself.
    return nullptr;
}

}  // namespace

std::unique_ptr<Atom> ReadPDFObject(PDFStream& inStream, RefResolver* inResolver) {
    SkipWhiteSpace(inStream);
    return ReadAtomByFirstChar(inStream, inResolver);
}

// Only the first value is read and text after it is ignored. inText must not be null, since its
// length is taken at once.
std::unique_ptr<Atom> ParsePDFText(const char* inText, RefResolver* inResolver) {
    PDFMemStream theStream;
    theStream.WriteBytes(inText, static_cast<int64_t>(std::strlen(inText)));
    // Writing leaves the position at the end, so it is set back before reading.
    theStream.Seek(0);
    return ReadPDFObject(theStream, inResolver);
}

std::unique_ptr<Atom> ReadIndirectValue(PDFStream& inStream, int64_t inOffset, int32_t inID,
                                        RefResolver* inResolver, int32_t* outGeneration, std::string* outError) {
    inStream.Seek(inOffset);
    char theToken[32];
    int32_t theNumber = 0;
    const auto fail = [&](const char* inMessage) -> std::unique_ptr<Atom> {
        if (outError)
            *outError = MakeParseError(inStream, inMessage);
        return nullptr;
    };
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    if (!ParseInt32(theToken, theNumber))
        return fail("Unable to read object ID.");
    // Guards against an offset that leads to another object: asked for 7, the text "8 0 obj" is
    // refused before its value is read.
    if (theNumber != inID)
        return fail("Object ID does not match that given in xref table.");
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    int32_t theGeneration = 0;
    if (!ParseInt32(theToken, theGeneration))
        return fail("Unable to read object generation.");
    // Filled before "obj" and the value are checked, so it can be set even when the result is
    // null.
    if (outGeneration)
        *outGeneration = theGeneration;
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    if (std::strcmp(theToken, "obj") != 0)
        return fail("Start object marker not found.");
    std::unique_ptr<Atom> theValue = ReadPDFObject(inStream, inResolver);
    if (!theValue)
        return fail("Unable to read object from specified location.");
    return theValue;
}
