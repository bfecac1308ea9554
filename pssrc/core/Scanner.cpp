// The token scanner: bytes of a stream into objects.
#include "pssrc/core/Scanner.h"

#include <cstring>
#include <string_view>

#include "pssrc/core/ASCII85Filter.h"
#include "pssrc/core/BinaryToken.h"
#include "pssrc/core/CharClass.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/SystemNames.h"

namespace {

// The deadline is looked at once per this many tokens.
constexpr uint32_t kDeadlinePoll = 4096;

// Gives -1 for any other byte, and also for the negative value that marks end of data.
int hexDigit(int inByte) {
    if (inByte >= '0' && inByte <= '9') return inByte - '0';
    if (inByte >= 'a' && inByte <= 'f') return inByte - 'a' + 10;
    if (inByte >= 'A' && inByte <= 'F') return inByte - 'A' + 10;
    return -1;
}

bool isOctal(int inByte) { return inByte >= '0' && inByte <= '7'; }

// Only a first guess: a lone "-" or "." passes here too, and parseNumber then decides.
bool startsNumber(int inByte) { return (inByte >= '0' && inByte <= '9') || inByte == '+' || inByte == '-' || inByte == '.'; }

// Reads the rest of a comment line; keeps what fits in the buffer.
size_t readComment(CPSStream& ioStream, uint8_t* outBuffer, size_t inCapacity) {
    size_t theLength = 0;
    for (int theByte = ioStream.getChar(); theByte >= 0; theByte = ioStream.getChar()) {
        if (theByte == '\n' || theByte == '\r' || theByte == '\f') {
            // A carriage return and line feed count as one line end; any other byte after the
            // carriage return is given back for the next token.
            if (theByte == '\r') {
                const int theNext = ioStream.getChar();
                if (theNext != '\n') ioStream.ungetChar(theNext);
            }
            break;
        }
        // Bytes beyond the capacity are still read, so the next token starts after the line
        // however long the comment is.
        if (theLength < inCapacity) outBuffer[theLength++] = static_cast<uint8_t>(theByte);
    }
    return theLength;
}

// A PDF string longer than a string object holds (an identifier of a megabyte in a trailer) keeps the
// bytes that fit: the rest is read to the string's end (inEnd, nested parentheses counted from
// inDepth for a literal), so that the object around it still reads. At the end of data it is
// syntaxerror, as any string left open.
PSError cutLongPdfString(PSContext& inContext, CPSStream& ioStream, char inEnd, int inDepth, size_t inKept) {
    // The byte that found the buffer full has already been read and, if a parenthesis, counted in
    // inDepth, so reading goes on with the next one.
    for (int theByte = ioStream.getChar();; theByte = ioStream.getChar()) {
        if (theByte < 0) return PSError::syntaxerror;
        if (inEnd == ')' && theByte == '\\') {
            // The escaped byte is skipped unseen, so that "\)" does not close the string.
            if (ioStream.getChar() < 0) return PSError::syntaxerror;
        } else if (inEnd == ')' && theByte == '(') {
            ++inDepth;
        } else if (theByte == inEnd && inDepth-- == 0) {
            break;
        }
    }
    inContext.message("PDF string cut to its first %zu bytes\n", inKept);
    return PSError::noerror;
}

PSObject executableName(PSContext& inContext, int inIndex) {
    PSObject theName = inContext.systemName(inIndex);
    theName.setExec(true);
    return theName;
}

// PDF has no procedures: a brace read in PDF syntax is a keyword of no meaning there, passed over as
// the unknown keywords are.
PSObject pdfBrace(PSContext& inContext, char inBrace) {
    return PSObject::fromName(inContext.internName(&inBrace, 1, TextStorage::Copy, kName_FromString), true);
}

}  // namespace

// Expects the opening parenthesis to be read already. ioLength brings in the buffer's capacity and
// takes out the length stored; it is left alone when the string fails. Balanced inner parentheses
// are stored as part of the text, the outer pair is not.
PSError scanStringLiteral(PSContext& inContext, CPSStream& ioStream, uint8_t* outBuffer, size_t& ioLength) {
    const size_t theCapacity = ioLength;
    size_t theLength = 0;
    int theDepth = 0;
    for (;;) {
        int theByte = ioStream.getChar();
        if (theByte < 0) return PSError::syntaxerror;
        if (theByte == ')') {
            if (theDepth == 0) break;
            --theDepth;
        } else if (theByte == '(') {
            ++theDepth;
        } else if (theByte == '\\') {
            theByte = ioStream.getChar();
            if (theByte < 0) return PSError::syntaxerror;
            switch (theByte) {
            case 'n': theByte = '\n'; break;
            case 'r': theByte = '\r'; break;
            case 't': theByte = '\t'; break;
            case 'b': theByte = '\b'; break;
            case 'f': theByte = '\f'; break;
            // A backslash before a line end joins the lines: neither is stored, and the loop goes
            // straight to the next byte.
            case '\n': continue;
            case '\r': {
                const int theNext = ioStream.getChar();
                if (theNext != '\n') ioStream.ungetChar(theNext);
                continue;
            }
            default:
                // Other escaped bytes stand for themselves. An escaped parenthesis is stored
                // without touching theDepth, as the depth tests above saw only the backslash.
                if (isOctal(theByte)) {
                    int theValue = theByte - '0';
                    // Up to two more octal digits follow the first: "\53x" gives 5 * 8 + 3 = 43
                    // and returns the x to the stream. Three digits can reach 511, so only the low
                    // eight bits are kept: "\400" becomes 0.
                    for (int i = 0; i < 2; ++i) {
                        const int theNext = ioStream.getChar();
                        if (!isOctal(theNext)) {
                            ioStream.ungetChar(theNext);
                            break;
                        }
                        theValue = theValue * 8 + (theNext - '0');
                    }
                    theByte = theValue & 0xFF;
                }
                break;
            }
        }
        // Tested only when a byte is to be stored, so a string that exactly fills the buffer can
        // still close.
        if (theLength == theCapacity) {
            if (ioStream.pdfSyntax()) {
                ioLength = theLength;
                return cutLongPdfString(inContext, ioStream, ')', theDepth, theLength);
            }
            inContext.message("String buffer overload\n");
            return PSError::syntaxerror;
        }
        outBuffer[theLength++] = static_cast<uint8_t>(theByte);
    }
    ioLength = theLength;
    return PSError::noerror;
}

// Expects the opening '<' to be read already. Bytes that are not hex digits are passed over, so
// white space may stand anywhere, even between the two digits of a pair. theHigh holds the first
// digit of a pair, or -1 between pairs.
PSError scanHexString(CPSStream& ioStream, uint8_t* outBuffer, size_t& ioLength) {
    const size_t theCapacity = ioLength;
    size_t theLength = 0;
    int theHigh = -1;
    for (;;) {
        const int theByte = ioStream.getChar();
        if (theByte < 0) return PSError::syntaxerror;
        if (theByte == '>') break;
        const int theDigit = hexDigit(theByte);
        if (theDigit < 0) continue;
        if (theHigh < 0) {
            theHigh = theDigit;
            continue;
        }
        if (theLength == theCapacity) {
            if (!ioStream.pdfSyntax()) return PSError::syntaxerror;
            ioLength = theLength;
            return cutLongPdfString(ioStream.context(), ioStream, '>', 0, theLength);
        }
        outBuffer[theLength++] = static_cast<uint8_t>(theHigh * 16 + theDigit);
        theHigh = -1;
    }
    // An odd last digit is completed with a zero: "901>" stores 0x90 and then 0x10.
    if (theHigh >= 0) {
        if (theLength == theCapacity) return PSError::syntaxerror;
        outBuffer[theLength++] = static_cast<uint8_t>(theHigh * 16);
    }
    ioLength = theLength;
    return PSError::noerror;
}

PSError scanAscii85String(PSContext&, CPSStream& ioStream, uint8_t* outBuffer, size_t& ioLength) {
    ASCII85Filter theFilter(ioStream, StreamMode::Read, ExtLink::No);
    // The filter lives for this one string and takes its bytes straight from the stream. Its error
    // state means something only after the read, so it is asked last.
    ioLength = theFilter.readBytes(outBuffer, ioLength);
    return theFilter.hasError() ? PSError::syntaxerror : PSError::noerror;
}

PSObject PSObject::makeToken(CPSStream* inStream) {
    PSObject theToken = makeOfType(OT_TOKEN, true);
    theToken.mValue.stream = inStream;
    // In a token object mLen is no length but a flag: 0 while there is input to read, 1 once the
    // stream has ended.
    theToken.mLen = inStream->status() == StreamStatus::Open ? 0 : 1;
    return theToken;
}

// Gives the next complete object, a whole procedure counting as one. outExecute tells the caller
// whether to execute the object or treat it as data. At the end of input the object stays as
// constructed, outExecute is false and the result is noerror, the same answer each later call
// gives.
PSError PSObject::nextToken(PSObject& outObject, bool& outExecute) {
    outObject = PSObject();
    outExecute = false;
    if (mLen == 1) return PSError::noerror;
    CPSStream& theStream = *mValue.stream;
    PSContext& theContext = theStream.context();
    ObjStack& theOperands = theContext.operands();
    const uint16_t* theClasses = theStream.pdfSyntax() ? pdfCharClassTable() : theContext.charClasses();
    // One scratch buffer serves comments, strings, names and numbers in turn, so text must be
    // turned into an object before the next token is read.
    uint8_t* theBuffer = theContext.scratch();
    int32_t theDepth = 0;
    // Counts across calls, since one call often reads a single token; being per thread, it needs
    // no lock.
    static thread_local uint32_t tTokens = 0;

    // Every procedure still open is taken off the operand stack again.
    auto theFail = [&](PSError inError) {
        // One mark lies on the operand stack for each open brace, so clearing to the mark theDepth
        // times removes the collected elements and leaves what was there before.
        for (; theDepth > 0; --theDepth) theOperands.clearToMark(kProcedureMark);
        outObject = PSObject();
        return inError;
    };

    try {
        for (;;) {
            // Inside the loop, so that a long procedure or a run of comments is held to the
            // deadline too.
            if (++tTokens % kDeadlinePoll == 0) theContext.checkDeadline();
            outExecute = true;
            PSObject theResult;
            const int theByte = theStream.skipWhite(theStream.getChar(), theClasses);
            if (theByte < 0) {
                // Set before the errors are returned, so that the next call does not read the
                // ended stream again. A failed read also shows up as a negative byte, hence
                // hasError is asked before the end is taken as normal.
                mLen = 1;
                if (theStream.hasError()) return theFail(PSError::ioerror);
                if (theDepth > 0) return theFail(PSError::syntaxerror);
                outExecute = false;
                return PSError::noerror;
            }
            switch (theByte) {
            case '%': {
                const size_t theLength = readComment(theStream, theBuffer, PSContext::kScratchSize);
                // The first '%' is already consumed, so a second one at the start of the buffer
                // marks a structuring comment: "%%Page" arrives as "%Page".
                if (theLength > 0 && theBuffer[0] == '%')
                    theContext.dscComment(std::string_view(reinterpret_cast<const char*>(theBuffer), theLength));
                continue;
            }
            case '(': {
                size_t theLength = kLongestString;
                // Whatever the string scanner reports, the caller sees undefined. If the stream
                // closed meanwhile, the token is marked as ended as well.
                if (scanStringLiteral(theContext, theStream, theBuffer, theLength) != PSError::noerror) {
                    if (theStream.status() != StreamStatus::Open) mLen = 1;
                    return theFail(PSError::undefined);
                }
                theResult = newStringFrom(theContext, theBuffer, static_cast<int32_t>(theLength));
                outExecute = false;
                break;
            }
            case '/': {
                const int theNext = theStream.getChar();
                // In PDF syntax "//name" is the empty name and then /name: no lookup.
                const bool theImmediate = theNext == '/' && !theStream.pdfSyntax();
                size_t theLength = 0;
                // In both cases the name text starts at the beginning of the buffer, with no byte
                // placed there by hand.
                if (theImmediate || (theNext == '#' && theContext.pdfMode())) {
                    // A PDF name's escaped first byte ("/#49m3") is decoded with the rest.
                    if (!theImmediate) theStream.ungetChar(theNext);
                    theLength = PSContext::kScratchSize;
                    if (theStream.readToken(theBuffer, theLength, theClasses, theContext.pdfMode()) != PSError::noerror)
                        return theFail(PSError::undefined);
                } else if (theNext == '/') {
                    // The second slash goes back to begin the next name, and this one stays empty
                    // with length 0.
                    theStream.ungetChar(theNext);
                } else if (theNext >= 0 && !(theClasses[theNext] & kCharWhite)) {
                    // The byte already read is put in front and the rest is read behind it, hence
                    // one less capacity and one more length: for "/abc" the 'a' is placed here,
                    // readToken adds 2 bytes, and the length becomes 3.
                    theBuffer[0] = static_cast<uint8_t>(theNext);
                    theLength = PSContext::kScratchSize - 1;
                    if (theStream.readToken(theBuffer + 1, theLength, theClasses, theContext.pdfMode()) != PSError::noerror)
                        return theFail(PSError::undefined);
                    ++theLength;
                } else {
                    theStream.ungetChar(theNext);
                }
                NameRec* theName = theContext.internName(reinterpret_cast<const char*>(theBuffer),
                                                         static_cast<int32_t>(theLength), TextStorage::Copy, kName_FromString);
                theResult = fromName(theName, false);
                if (theImmediate) {
                    PSObject theValue;
                    // The value is fetched while scanning, so a later redefinition of the name
                    // does not change what a procedure already holds. outExecute is cleared below,
                    // so even an executable value is handed over as data.
                    if (theContext.lookup(theResult, theValue) != PSError::noerror) {
                        theContext.message("undefined immediate symbol: %.*s\n", static_cast<int>(theLength),
                                           reinterpret_cast<const char*>(theBuffer));
                        return theFail(PSError::undefined);
                    }
                    theResult = theValue;
                }
                outExecute = false;
                break;
            }
            case '<': {
                const int theNext = theStream.getChar();
                if (theNext == '<') {
                    // outExecute stays true here, so outside a procedure the name is to be
                    // executed, while inside one it is only stored.
                    theResult = executableName(theContext, kName_dictbegin);
                    break;
                }
                size_t theLength = kLongestString;
                PSError theError;
                if (theNext == '~') {
                    theError = scanAscii85String(theContext, theStream, theBuffer, theLength);
                } else {
                    // This byte may be the first hex digit or the closing '>' of an empty string,
                    // so the hex scanner must see it.
                    theStream.ungetChar(theNext);
                    theError = scanHexString(theStream, theBuffer, theLength);
                }
                if (theError != PSError::noerror) {
                    if (theStream.status() != StreamStatus::Open) mLen = 1;
                    return theFail(PSError::undefined);
                }
                theResult = newStringFrom(theContext, theBuffer, static_cast<int32_t>(theLength));
                outExecute = false;
                break;
            }
            case '>': {
                const int theNext = theStream.getChar();
                if (theNext == '>') {
                    theResult = executableName(theContext, kName_dictend);
                    break;
                }
                theStream.ungetChar(theNext);
                // A single '>' opens nothing and is passed over, as are a stray ')' and backslash
                // below.
                continue;
            }
            case '[': theResult = executableName(theContext, kName_leftbracket); break;
            case ']': theResult = executableName(theContext, kName_rightbracket); break;
            case ')':
            case '\\': continue;
            case '{':
                if (theStream.pdfSyntax()) {
                    theResult = pdfBrace(theContext, '{');
                    break;
                }
                // Elements collect on the operand stack above this mark. For "{1 {2} 3}" the inner
                // brace closes over one element, its array replaces mark and element, and the
                // outer brace then finds three: 1, the array and 3.
                if (!theOperands.pushMark(kProcedureMark)) return theFail(PSError::stackoverflow);
                ++theDepth;
                continue;
            case '}': {
                if (theStream.pdfSyntax()) {
                    theResult = pdfBrace(theContext, '}');
                    break;
                }
                if (theDepth == 0) return theFail(PSError::syntaxerror);
                int32_t theCount = 0;
                theOperands.countToMark(theCount, kProcedureMark);
                // Keeps the element count within 16 bits.
                if (theCount > 65535) return theFail(PSError::limitcheck);
                PSObject theArray;
                if (const PSError theError =
                        newArrayFrom(theContext, &theOperands.top(theCount > 0 ? theCount - 1 : 0), theCount, theArray);
                    theError != PSError::noerror) {
                    return theFail(theError);
                }
                // The mark goes with the elements. theDepth falls only after this, so that a
                // failure above still clears this procedure's own mark.
                theOperands.pop(theCount + 1);
                --theDepth;
                theArray.setExec(true);
                theResult = theArray;
                // A finished procedure is data where it stands, though it carries the executable
                // attribute.
                outExecute = false;
                break;
            }
            default: {
                // The character class table decides which bytes begin a binary token, so this test
                // comes before the byte is taken as text.
                if (theClasses[theByte] & kCharBinary) {
                    bool theExecutable = false;
                    if (const PSError theError = readBinaryToken(theContext, theStream, theByte, theResult, theExecutable);
                        theError != PSError::noerror) {
                        // undefinedresult is passed on as it is; every other failure becomes
                        // undefined.
                        return theFail(theError == PSError::undefinedresult ? theError : PSError::undefined);
                    }
                    outExecute = theExecutable;
                    break;
                }
                theBuffer[0] = static_cast<uint8_t>(theByte);
                size_t theLength = PSContext::kScratchSize - 1;
                if (const PSError theError = theStream.readToken(theBuffer + 1, theLength, theClasses, theContext.pdfMode());
                    theError != PSError::noerror) {
                    // Unlike names after a slash, the reader's own error is passed on here.
                    return theFail(theError);
                }
                ++theLength;
                const auto* theText = reinterpret_cast<const char*>(theBuffer);
                // Number text is parsed straight away and never interned: a document full of distinct
                // numbers then costs no name records, and a name can never be mistaken for a number.
                if (startsNumber(theByte)) {
                    const PSError theError = theResult.parseNumber(theClasses, theText, theLength);
                    if (theError == PSError::noerror) break;
                    // Text that fails with syntaxerror or rangecheck is no number and goes on to
                    // become an executable name; any other error ends the scan.
                    if (theError != PSError::syntaxerror && theError != PSError::rangecheck) return theFail(theError);
                }
                theResult = fromName(theContext.internName(theText, static_cast<int32_t>(theLength), TextStorage::Copy,
                                                           kName_FromString),
                                     true);
                break;
            }
            }
            // Inside a procedure the object becomes its next element and the scan goes on.
            // outExecute is dropped, as the next round sets it anew.
            if (theDepth > 0) {
                if (!theOperands.push(theResult)) return theFail(PSError::stackoverflow);
                continue;
            }
            outObject = theResult;
            return PSError::noerror;
        }
    } catch (...) {
        // Called for its cleanup alone: an exception, such as the limitcheck newString throws,
        // must not leave procedure marks on the operand stack. The error it returns is not used,
        // and the exception goes on to the caller.
        theFail(PSError::noerror);
        throw;
    }
}
