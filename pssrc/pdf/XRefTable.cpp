/*
 * Finds and loads the indirect objects of a PDF file by number and generation. readSection reads
 * one cross-reference section, a text table or a stream, and hands back its trailer. Its entries
 * join one index that findEntry searches, and rebuild puts the results of a scan in front of it.
 * load seeks to an entry's offset, lets the interpreter run the object there, decrypts its strings
 * and caches it in the entry; an entry inside an object stream is taken from that stream's parsed
 * members instead. Loads nest on the same source stream, so each direct one puts back the position
 * and state it changed.
 */
#include "pssrc/pdf/XRefTable.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "SharedCodecs/pdf/PDFObjectScan.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/filter/ReusableStream.h"
#include "pssrc/filter/AESFilter.h"
#include "pssrc/filter/RC4Filter.h"
#include "pssrc/pdf/PDFSecurityHandler.h"
#include "pssrc/pdf/PDFState.h"

namespace {

constexpr size_t kLineSize = 301;
// The bytes at an object's offset that must hold its "n g obj".
constexpr size_t kHeaderWindow = 64;

// The text is handed over as static storage, so pass a string literal or something else that lives
// as long as the name does.
PSObject nameOf(PSContext& ioContext, const char* inText) {
    PSObject theName;
    theName.makeName(ioContext, inText, TextStorage::Static);
    return theName;
}

// A dictionary value, resolved.
PSObject valueOf(PSContext& ioContext, const PSObject& inDict, const char* inKey) {
    PSObject theValue;
    // A missing key, a value that is no dictionary and a reference that fails to resolve all give
    // the same default object, so callers need only test the type of what they get.
    if (inDict.type() != OT_DICT || inDict.dictGet(nameOf(ioContext, inKey), theValue) != PSError::noerror) return PSObject();
    if (resolvePDF(ioContext, theValue) != PSError::noerror) return PSObject();
    return theValue;
}

// An array element as an integer (a real truncated), resolved.
bool intAt(PSContext& ioContext, const PSObject& inArray, int32_t inIndex, int64_t& outValue) {
    PSObject theValue;
    if (inArray.get(inIndex, theValue) != PSError::noerror || resolvePDF(ioContext, theValue) != PSError::noerror ||
        !theValue.isNumber()) {
        return false;
    }
    // The cast drops the fraction toward zero: 12.9 gives 12.
    outValue = theValue.isReal() ? static_cast<int64_t>(theValue.numberValue()) : theValue.mValue.i;
    return true;
}

// Puts back what an operation changes while an object is read, however the read ends.
class LoadScope {
public:
    // Loads nest: reading one object may need another, such as the Length of a stream. Each scope
    // therefore saves the outer load's values in its own members and the destructor restores them,
    // innermost first. The entry must outlive the scope, since the state points at it meanwhile.
    LoadScope(PSContext& ioContext, CPSStream& ioSource, XRefEntry& ioEntry)
        : mContext(ioContext), mSource(ioSource), mEntry(ioEntry), mState(PDFState::current(ioContext)),
          mGlobal(ioContext.globalAllocation()), mPosition(ioSource.position()) {
        // This flag is what makes load refuse an object that is asked for again while it is still
        // being read.
        mEntry.flags |= XRefEntry::kLoading;
        if (mState) {
            mLoading = mState->loading;
            mUnwound = mState->unwound;
            mState->loading = &mEntry;
            // Cleared so that unwound() tells only of this object. The outer load's own mark comes
            // back in the destructor, and an error inside a nested object does not spoil the one
            // around it through this flag.
            mState->unwound = false;
        }
        // Cached objects have to outlast the save level of the page that first asked for them, so
        // they are built in global VM.
        ioContext.setGlobalAllocation(true);
    }
    ~LoadScope() {
        mEntry.flags &= ~XRefEntry::kLoading;
        mContext.setGlobalAllocation(mGlobal);
        // The caller may be halfway through another object or a table on the same source and reads
        // on from here.
        mSource.setPosition(mPosition);
        if (mState) {
            mState->loading = mLoading;
            mState->unwound = mUnwound;
        }
    }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
    // False without a PDFState, as there is then nowhere to note an unwound error.
    bool unwound() const { return mState && mState->unwound; }

private:
    PSContext& mContext;
    CPSStream& mSource;
    XRefEntry& mEntry;
    PDFState* mState;
    XRefEntry* mLoading = nullptr;
    bool mUnwound = false;
    bool mGlobal;
    int64_t mPosition;
};

// Takes the topmost result of a run off the operand stack, and whatever else it left.
PSError takeResult(ObjStack& ioOperands, int32_t inDepth, PSObject& outObject) {
    // The run must leave at least one object above the depth noted before it; what lay below that
    // depth is not touched.
    if (ioOperands.depth() <= inDepth) return PSError::stackunderflow;
    outObject = ioOperands.top();
    // With a depth of 3 before the run and 5 after it, the top object is the result and two are
    // popped, which brings the stack back to 3.
    ioOperands.pop(ioOperands.depth() - inDepth);
    return PSError::noerror;
}

// Decrypts one string of an object in place; the length of its plain text (AES drops the IV before it
// and the padding after it). Damaged AES data is noted as a stream's is.
uint16_t decryptString(PSContext& ioContext, PDFSecurityHandler::Method inMethod, const uint8_t* inKey, size_t inKeyLength,
                      const PSObject& inString) {
    // An empty string has no IV and no data, so it stays empty under either cipher.
    if (inString.mLen == 0) return 0;
    // This comes before the ciphers, which overwrite the string's bytes where they lie.
    inString.noteWrite(ioContext);
    const auto theLength = static_cast<size_t>(inString.mLen);
    if (inMethod == PDFSecurityHandler::Method::kRC4) {
        RC4Cipher theCipher;
        // RC4 keeps the length, so the caller has nothing to put back into a container.
        if (theCipher.setKey(inKey, inKeyLength)) theCipher.crypt(inString.mValue.bytes, theLength);
        return inString.mLen;
    }
    AESCipher theCipher;
    // If the cipher takes no key, bytes and length stay as they were.
    if (!theCipher.setKey(inKey, inKeyLength)) return inString.mLen;
    const char* theDamage = nullptr;
    const size_t thePlain = theCipher.decryptWithIV(inString.mValue.bytes, theLength, theDamage);
    if (theDamage) ioContext.noteDataDamage((std::string("Damaged AES data: ") + theDamage).c_str());
    // The plain text is shorter than the data: 48 bytes are an IV of 16 and 32 bytes of cipher
    // text, so at most 32 remain. The result therefore fits the 16-bit length the string came
    // with.
    return static_cast<uint16_t>(thePlain);
}

// Decrypts the strings of an encrypted object in place (each string from the start of the object's key
// stream); references are other objects, decrypted when they are loaded.
void decryptStrings(PSContext& ioContext, const PDFSecurityHandler& inSecurity, const XRefEntry& inEntry, PSObject& ioObject) {
    // The caller runs this once, on a freshly read object before it is cached. A second pass would
    // garble the strings, as RC4 applied twice gives the cipher text back.
    const PDFSecurityHandler::Method theMethod = inSecurity.stringMethod();
    if (theMethod == PDFSecurityHandler::Method::kIdentity) return;
    uint8_t theKey[PDFSecurityHandler::kMaxKeyBytes];
    // The key is derived from the object's number and generation, so one key serves all strings of
    // this object. The clamp keeps the length within the buffer, and a negative result counts as
    // no key bytes.
    const auto theKeyLength = static_cast<size_t>(std::clamp<int>(
        inSecurity.objectKey(theKey, inEntry.number, inEntry.generation, theMethod), 0, PDFSecurityHandler::kMaxKeyBytes));
    // A bare string has no container to put it back into; its new length is set on the caller's
    // object directly.
    if (ioObject.type() == OT_STRING) {
        ioObject.mLen = decryptString(ioContext, theMethod, theKey, theKeyLength, ioObject);
        return;
    }
    // A work list instead of recursion, so that deeply nested arrays and dictionaries do not use
    // up the C++ stack.
    std::vector<PSObject> thePending{ioObject};
    // The arrays and dictionaries already walked, by address. One reached by two paths is
    // decrypted once, and one that contains itself does not keep the loop going.
    std::set<const void*> theSeen;
    PSObject theDict, theStream;
    // For a stream only the strings in its dictionary are handled here; its data is not touched.
    if (getStreamDict(ioObject, theDict, theStream) == 2) thePending.push_back(theDict);
    // A string shortened in place is put back into its array or dictionary with its new length.
    const auto decrypted = [&](PSObject& ioString) {
        // The string passed in is a copy of the element that shares its bytes. The bytes are thus
        // decrypted in the container already, and only a changed length, which sits in the copy,
        // has to be stored again.
        const uint16_t theLength = decryptString(ioContext, theMethod, theKey, theKeyLength, ioString);
        const bool theShorter = theLength != ioString.mLen;
        ioString.mLen = theLength;
        return theShorter;
    };
    while (!thePending.empty()) {
        PSObject theObject = thePending.back();
        thePending.pop_back();
        // Numbers, names, references and the like drop out here, so the loops below may push
        // whatever is not a string without looking at it.
        if ((theObject.type() != OT_ARRAY && theObject.type() != OT_DICT) || !theSeen.insert(theObject.mValue.ptr).second) continue;
        if (theObject.type() == OT_ARRAY) {
            for (int32_t i = 0; i < theObject.mLen; ++i) {
                PSObject theElement = theObject.mValue.elems[i];
                if (theElement.type() != OT_STRING)
                    thePending.push_back(theElement);
                else if (decrypted(theElement))
                    theObject.put(ioContext, i, theElement);
            }
        } else {
            // Storing under a key that is already there replaces its value and adds no entry, so
            // walking by index stays valid while dictPut is called.
            for (int32_t i = 0; i < theObject.dictLength(); ++i) {
                PSObject theKeyObject, theValue;
                if (theObject.dictEntry(i, theKeyObject, theValue) != PSError::noerror) continue;
                if (theValue.type() != OT_STRING)
                    thePending.push_back(theValue);
                else if (decrypted(theValue))
                    theObject.dictPut(ioContext, theKeyObject, theValue);
            }
        }
    }
}

// Whether the stream is being run as PostScript (it is on the execution stack).
bool running(PSContext& ioContext, const CPSStream* inStream) {
    const ObjStack& theExec = ioContext.interpreter().execStack();
    for (int32_t i = 0; i < theExec.depth(); ++i) {
        const PSObject& theEntry = theExec.top(i);
        // A stream can be on the stack as a plain file or as the token made for a run, as
        // runObjectAt does, so both types are compared.
        if ((theEntry.type() == OT_FILE || theEntry.type() == OT_TOKEN) && theEntry.mValue.stream == inStream) return true;
    }
    return false;
}

}  // namespace

// --- object streams --------------------------------------------------------------------------------
ObjectStream::ObjectStream(PSContext& ioContext, const PSObject& inStream) {
    // The whole stream is first run in one go as PostScript. It holds N pairs of object number and
    // offset, then N objects, so a good stream leaves exactly 3 * N operands. Any other result
    // falls back to readEachMember. On failure error() is set and the object must not be used.
    PSObject theDict, theFile;
    if (getStreamDict(inStream, theDict, theFile) != 2) {
        mError = PSError::typecheck;
        return;
    }
    const PSObject theN = valueOf(ioContext, theDict, "N");
    // An N of -1 is let through and counts as 0 members below; anything lower, or no integer at
    // all, is an error.
    if (!theN.isInt() || theN.mValue.i < -1) {
        mError = PSError::undefined;
        return;
    }
    const int32_t theCount = std::max(theN.mValue.i, 0);
    CPSStream* theData = theFile.mValue.stream;
    // The stream may have been read before, and the number pairs stand at its very start.
    theData->setPosition(0);
    Interpreter& theInterp = ioContext.interpreter();
    ObjStack& theOperands = theInterp.operands();
    const int32_t theDepth = theOperands.depth();
    PSObject theToken = PSObject::makeToken(theData);
    theToken.setExec(true);
    const RootGuard theRoots(ioContext, &theFile, 1);
    const bool theRead = theInterp.executeStopped(theToken);
    // Taken as a difference, because the operands of whoever asked for the object lie below and
    // must survive.
    const int64_t theResults = theOperands.depth() - theDepth;
    if (!theRead || theResults != 3 * int64_t{theCount}) {
        if (theResults > 0) theOperands.pop(static_cast<int32_t>(theResults));
        // Members that run into each other (no space between them), that are not one object each or
        // that cannot be read: each member is read alone, from its offset up to the next member's.
        const auto* theReusable = dynamic_cast<ReusableStreamSrc*>(theData);
        // Only a reusable source can be narrowed to a window of its data, which reading member by
        // member depends on. For any other source the wrong operand count is reported.
        mError = theReusable ? readEachMember(ioContext, theDict, *const_cast<ReusableStreamSrc*>(theReusable), theCount)
                             : PSError::stackunderflow;
        return;
    }
    // The members are the topmost N operands, so the array starts at the deepest of them. With N =
    // 2 the stack is n0 o0 n1 o1 A B, top(1) is A, and the array becomes A B.
    if (PSObject::newArrayFrom(ioContext, theCount ? &theOperands.top(theCount - 1) : nullptr, theCount, mObjects) !=
        PSError::noerror) {
        theOperands.pop(static_cast<int32_t>(theResults));
        mError = PSError::VMerror;
        return;
    }
    for (int32_t i = 0; i < theCount; ++i) {
        // Skips the N members and then the later pairs; the +1 steps over the offset to the
        // number. With N = 2, i = 0 looks at top(5), which is n0, and i = 1 at top(3), which is
        // n1.
        const PSObject& theNumber = theOperands.top(theCount + 2 * (theCount - 1 - i) + 1);
        if (!theNumber.isNumber()) {
            mError = PSError::syntaxerror;
            break;
        }
        // emplace keeps what is there, so if a number is listed twice its first member counts.
        mIndex.emplace(static_cast<int32_t>(theNumber.numberValue()), i);
    }
    theOperands.pop(static_cast<int32_t>(theResults));
}

// The slower way: the number pairs are run first, then each member in a window of its own. One bad
// member costs only itself, while a bad header fails the whole stream. Every return after the
// header has been run leaves the operand stack at the depth it had on entry.
PSError ObjectStream::readEachMember(PSContext& ioContext, const PSObject& inDict, ReusableStreamSrc& ioData, int32_t inCount) {
    const PSObject theFirst = valueOf(ioContext, inDict, "First");
    if (!theFirst.isInt() || theFirst.mValue.i < 0) return PSError::syntaxerror;
    Interpreter& theInterp = ioContext.interpreter();
    ObjStack& theOperands = theInterp.operands();
    const int32_t theDepth = theOperands.depth();
    struct Window {
        ReusableStreamSrc& data;
        // Puts the full data back on every way out, so that the stream is not left narrowed to the
        // last member.
        ~Window() { data.resetSubfile(); }
    } theWindow{ioData};
    // Runs the window of the data (a token made after the window is set: one made at the end is ended);
    // an error inside ends the run alone.
    auto theRun = [&](int64_t inStart, int64_t inEnd) {
        ioData.setSubfile(inStart, inEnd);
        PSObject theToken = PSObject::makeToken(&ioData);
        theToken.setExec(true);
        return theInterp.executeStopped(theToken);
    };
    // The header's number pairs: object number and offset from First.
    if (!theRun(0, theFirst.mValue.i)) return PSError::syntaxerror;
    const int32_t theNumbers = theOperands.depth() - theDepth;
    // More operands than needed are accepted: the pairs are counted from the bottom and the
    // surplus above them is ignored.
    if (theNumbers < 2 * int64_t{inCount}) {
        if (theNumbers > 0) theOperands.pop(theNumbers);
        return PSError::stackunderflow;
    }
    std::vector<std::pair<int32_t, int64_t>> theMembers;  // number, offset in the stream
    theMembers.reserve(static_cast<size_t>(inCount));
    for (int32_t i = 0; i < inCount; ++i) {
        // Pairs are taken in file order from the deepest operand up. For the header "10 0 11 5"
        // there are four operands; i = 0 gives number 10 from top(3) and offset 0 from top(2).
        const PSObject& theNumber = theOperands.top(theNumbers - 1 - 2 * i);
        const PSObject& theOffset = theOperands.top(theNumbers - 2 - 2 * i);
        if (!theNumber.isNumber() || !theOffset.isNumber() || theOffset.numberValue() < 0) {
            theOperands.pop(theNumbers);
            return PSError::syntaxerror;
        }
        // Clamped before the casts, as a number too large for the integer type would make the
        // conversion undefined. Offsets become positions in the stream: with First at 10, offsets
        // 0 and 5 turn into 10 and 15.
        theMembers.emplace_back(static_cast<int32_t>(std::clamp(theNumber.numberValue(), 0.0, 2147483647.0)),
                                theFirst.mValue.i + static_cast<int64_t>(std::min(theOffset.numberValue(), 2147483647.0)));
    }
    theOperands.pop(theNumbers);
    std::vector<int64_t> theStarts;
    theStarts.reserve(theMembers.size());
    for (const auto& theMember : theMembers) theStarts.push_back(theMember.second);
    // Sorted in a copy, because the header need not list members by rising offset, while
    // theMembers must keep the header's order for the index.
    std::sort(theStarts.begin(), theStarts.end());
    // Each member's object on the operand stack in turn (null where a member gives none).
    for (const auto& [theNumber, theStart] : theMembers) {
        // The nearest start that is strictly greater, so members with equal offsets share one
        // window instead of getting an empty one. With starts 10 and 15 the first member runs from
        // 10 to 15 and the second to the end of the data.
        const auto theNext = std::upper_bound(theStarts.begin(), theStarts.end(), theStart);
        const int32_t theBefore = theOperands.depth();
        // A member that cannot be read is null: the others are the file's all the same.
        const bool theRead = theRun(theStart, theNext == theStarts.end() ? ReusableStreamSrc::kUnlimited : *theNext);
        PSObject theObject;
        // Of several objects left by one member the last counts. After a failed run theObject
        // stays null, even if something was left on the stack.
        if (theRead && theOperands.depth() > theBefore) theObject = theOperands.top();
        if (theOperands.depth() > theBefore) theOperands.pop(theOperands.depth() - theBefore);
        // One object is pushed for each member, good or not, so position i in the array still
        // belongs to pair i of the header.
        if (!theOperands.push(theObject)) {
            theOperands.pop(theOperands.depth() - theDepth);
            return PSError::stackoverflow;
        }
    }
    if (PSObject::newArrayFrom(ioContext, inCount ? &theOperands.top(inCount - 1) : nullptr, inCount, mObjects) != PSError::noerror) {
        theOperands.pop(theOperands.depth() - theDepth);
        return PSError::VMerror;
    }
    theOperands.pop(theOperands.depth() - theDepth);
    for (int32_t i = 0; i < inCount; ++i) mIndex.emplace(theMembers[static_cast<size_t>(i)].first, i);
    return PSError::noerror;
}

// Looks up by object number, not by the index within the stream that the cross-reference entry
// gives. A number the stream does not list is an ioerror.
PSError ObjectStream::member(int32_t inNumber, PSObject& outObject) const {
    const auto theFound = mIndex.find(inNumber);
    if (theFound == mIndex.end()) return PSError::ioerror;
    return mObjects.get(theFound->second, outObject) == PSError::noerror ? PSError::noerror : PSError::ioerror;
}

// --- the table -------------------------------------------------------------------------------------
XRefTable::XRefTable(PSContext& ioContext, CPSStream& inSource) : mContext(ioContext), mSource(inSource) {}

XRefTable::~XRefTable() = default;

bool XRefTable::readSection(int64_t inOffset, PSObject& outTrailer) {
    outTrailer.clear();
    // An offset is taken only once, even if reading it failed. A chain of sections that leads back
    // to itself therefore ends here.
    if (inOffset < 0 || std::find(mSections.begin(), mSections.end(), inOffset) != mSections.end()) return false;
    mSections.push_back(inOffset);
    if (!mSource.setPosition(inOffset)) return false;
    char theLine[kLineSize];
    if (mSource.readLine(theLine, sizeof theLine) < 0) return false;
    // The first line tells the two forms apart: "12 0 obj" opens a cross-reference stream, "xref"
    // a table. Anything else is no section.
    if (std::strstr(theLine, "obj")) {
        XRefEntry theEntry;
        int64_t theNumber = 0, theGeneration = 0;
        if (std::sscanf(theLine, "%" SCNd64 " %" SCNd64, &theNumber, &theGeneration) != 2) return false;
        // The entry is made up from the header just read, as the table that would list this object
        // is what is being read. load checks the same header again against these values.
        theEntry.number = static_cast<int32_t>(std::clamp<int64_t>(theNumber, 0, INT32_MAX));
        theEntry.generation = static_cast<int32_t>(std::clamp<int64_t>(theGeneration, 0, 65535));
        theEntry.offset = inOffset;
        theEntry.flags = XRefEntry::kInUse;
        PSObject theStream;
        // Not cached, since the entry is a local and goes away on return.
        if (load(theEntry, theStream, kLoadNoCache) != PSError::noerror) return false;
        // With no cache entry behind it, only this local holds the stream while its dictionary
        // values are resolved, so it is made a root.
        const RootGuard theRoots(mContext, &theStream, 1);
        return readXRefStream(theStream, outTrailer);
    }
    if (std::strstr(theLine, "xref")) return readTable(outTrailer);
    return false;
}

// Goes line by line until "trailer": a line of two numbers opens a subsection, and that many entry
// lines follow. Subsections read before an error stay in the table even when this returns false.
bool XRefTable::readTable(PSObject& outTrailer) {
    char theLine[kLineSize];
    Subsection theSection{0, {}};
    for (;;) {
        mContext.checkDeadline();
        // Kept so that the source can go back to just after the keyword: in "trailer << /Size 5
        // >>" the dictionary is on the line already consumed.
        const int64_t theLineStart = mSource.position();
        const int theLength = mSource.readLine(theLine, sizeof theLine);
        if (theLength < 0) return false;
        if (theLength < 3) continue;
        if (theLength >= 7 && std::strncmp(theLine, "trailer", 7) == 0) {
            // The dictionary may follow the keyword on its line.
            if (!mSource.setPosition(theLineStart + 7)) return false;
            break;
        }
        int64_t theFirst = 0, theCount = 0;
        // Lines that are not a pair of numbers are passed over rather than ending the table.
        if (std::sscanf(theLine, "%" SCNd64 " %" SCNd64, &theFirst, &theCount) != 2) continue;
        if (theFirst < 0 || theFirst > INT32_MAX || theCount < 0) return false;
        Subsection theNew{static_cast<int32_t>(theFirst), {}};
        // Entries grow with the lines read, never with the count a header claims.
        bool theEnded = false;
        for (int64_t i = 0; i < theCount; ++i) {
            if (mSource.readLine(theLine, sizeof theLine) < 0) {
                theEnded = true;
                break;
            }
            // A line that does not parse still uses up its number, so the entries after it keep
            // theirs. A header "4 3" gives the next three lines the numbers 4, 5 and 6.
            XRefEntry theEntry;
            int64_t theOffset = 0, theGeneration = 0;
            char theType = 0;
            if (std::sscanf(theLine, "%" SCNd64 " %" SCNd64 " %c", &theOffset, &theGeneration, &theType) == 3 &&
                theFirst + i <= INT32_MAX) {
                theEntry.offset = theOffset;
                theEntry.number = static_cast<int32_t>(theFirst + i);
                theEntry.generation = static_cast<int32_t>(theGeneration & 0xFFFF);
                if (theType == 'n') theEntry.flags = XRefEntry::kInUse;
            }
            theNew.entries.push_back(theEntry);
        }
        // Added even if the input ended inside it, so the entries read so far can be found.
        addSubsection(std::move(theNew), false);
        if (theEnded) return false;
    }
    PSObject theTrailer;
    // A negative offset makes runObjectAt start at the current position, which is just after the
    // keyword.
    if (runObjectAt(-1, theTrailer) != PSError::noerror || theTrailer.type() != OT_DICT) return false;
    outTrailer = theTrailer;
    return true;
}

// Each entry is three big-endian numbers whose byte widths come from W. With W [1 2 1] the bytes
// 01 12 34 00 are type 1, offset 4660 and generation 0. A bad W or Index fails the read; data that
// ends early just ends the entries.
bool XRefTable::readXRefStream(const PSObject& inStream, PSObject& outTrailer) {
    PSObject theDict, theFile;
    if (getStreamDict(inStream, theDict, theFile) != 2) return false;
    const PSObject theW = valueOf(mContext, theDict, "W");
    int64_t theWidths[3];
    if ((theW.type() != OT_ARRAY && theW.type() != OT_PACKEDARRAY) || theW.mLen < 3) return false;
    for (int32_t i = 0; i < 3; ++i) {
        if (!intAt(mContext, theW, i, theWidths[i]) || theWidths[i] < 0 || theWidths[i] > 64) return false;
    }
    // Entries are read until the data ends: an entry of no bytes would never end them.
    if (theWidths[0] + theWidths[1] + theWidths[2] == 0) return false;
    std::vector<std::pair<int64_t, int64_t>> theRanges;
    const PSObject theIndex = valueOf(mContext, theDict, "Index");
    if (theIndex.type() == OT_ARRAY || theIndex.type() == OT_PACKEDARRAY) {
        // Every pair counts: the entries of each range follow those of the one before.
        for (int32_t i = 0; i + 1 < theIndex.mLen; i += 2) {
            int64_t theFirst = 0, theCount = 0;
            if (!intAt(mContext, theIndex, i, theFirst) || !intAt(mContext, theIndex, i + 1, theCount)) return false;
            theRanges.emplace_back(theFirst, theCount);
        }
    } else {
        // Without an Index the numbers run from 0 and the end of the data stops the loop.
        theRanges.emplace_back(0, INT32_MAX);
    }
    CPSStream& theData = *theFile.mValue.stream;
    theData.setPosition(0);
    bool theEnded = false;
    for (const auto& [theFirst, theCount] : theRanges) {
        // A range that cannot be right ends the reading, but the ranges before it are kept.
        if (theFirst < 0 || theFirst > INT32_MAX || theCount < 0) break;
        Subsection theNew{static_cast<int32_t>(theFirst), {}};
        for (int64_t i = 0; i < theCount && !theEnded; ++i) {
            // A width of 0 leaves the field at its default, so a stream with no type column has
            // only entries of type 1.
            uint64_t theFields[3] = {1, 0, 0};
            for (int f = 0; f < 3 && !theEnded; ++f) {
                if (theWidths[f] == 0) continue;
                uint64_t theValue = 0;
                for (int64_t b = 0; b < theWidths[f]; ++b) {
                    const int theByte = theData.getChar();
                    if (theByte < 0) {
                        theEnded = true;
                        break;
                    }
                    theValue = (theValue << 8) | static_cast<uint64_t>(theByte);
                }
                // The bytes of a field wider than four are still consumed, which keeps the
                // following fields aligned, but its value counts as 0.
                theFields[f] = theWidths[f] > 4 ? 0 : theValue;
            }
            // An entry cut off by the end of the data is dropped; the whole ones before it are
            // added below.
            if (theEnded) break;
            XRefEntry theEntry;
            if (theFirst + i <= INT32_MAX) {
                theEntry.number = static_cast<int32_t>(theFirst + i);
                switch (theFields[0]) {
                case 1:
                    theEntry.offset = static_cast<int64_t>(theFields[1]);
                    theEntry.generation = static_cast<int32_t>(theFields[2] & 0xFFFF);
                    theEntry.flags = XRefEntry::kInUse;
                    break;
                case 2:
                    // For a member of an object stream, offset holds the number of that stream and
                    // generation the index within it. getObjectStreamMember relies on the first,
                    // and findEntry does not compare the second.
                    theEntry.offset = static_cast<int64_t>(theFields[1]);
                    theEntry.generation = static_cast<int32_t>(std::min<uint64_t>(theFields[2], INT32_MAX));
                    theEntry.flags = XRefEntry::kInUse | XRefEntry::kInObjectStream;
                    break;
                default: break;  // free, or a type we do not know
                }
            }
            theNew.entries.push_back(theEntry);
        }
        addSubsection(std::move(theNew), false);
        if (theEnded) break;
    }
    outTrailer = theDict;
    return true;
}

// Sections are read from the newest to the oldest and so go to the back; the result of a rebuild
// goes to the front and overrides them. The index keeps pointers to the entries, so a subsection's
// vector must not grow or move its elements once it has been added.
void XRefTable::addSubsection(Subsection&& inSubsection, bool inNewest) {
    if (inNewest) {
        mSubsections.push_front(std::move(inSubsection));
    } else {
        mSubsections.push_back(std::move(inSubsection));
    }
    Subsection& theSection = inNewest ? mSubsections.front() : mSubsections.back();
    // Front ranks count down and back ranks count up, so of two entries with one number the lower
    // rank is the newer.
    const int32_t theRank = inNewest ? --mFrontRank : mBackRank++;
    mEntryCount += theSection.entries.size();
    for (XRefEntry& theEntry : theSection.entries) {
        // Only entries in use are indexed. They are appended unsorted, and sortIndex puts them in
        // place at the next lookup.
        if (theEntry.inUse()) mByNumber.push_back({theEntry.number, theRank, &theEntry});
    }
}

// The first mSorted elements are in order already. Only the tail added since is sorted and then
// merged in, and a lookup with nothing new costs one comparison.
void XRefTable::sortIndex() {
    if (mSorted == mByNumber.size()) return;
    const auto theOrder = [](const Indexed& inA, const Indexed& inB) {
        return inA.number != inB.number ? inA.number < inB.number : inA.rank < inB.rank;
    };
    const auto theAdded = mByNumber.begin() + static_cast<std::ptrdiff_t>(mSorted);
    std::sort(theAdded, mByNumber.end(), theOrder);
    std::inplace_merge(mByNumber.begin(), theAdded, mByNumber.end(), theOrder);
    mSorted = mByNumber.size();
}

// The objects count even when no trailer is found: they are added first, and false only says that
// outTrailer is empty.
bool XRefTable::rebuild(const std::vector<ScannedObject>& inObjects, int64_t inTrailerOffset, PSObject& outTrailer) {
    // Of two definitions of a number the later in the list.
    std::vector<ScannedObject, PoolAllocator<ScannedObject>> theNewest;
    theNewest.reserve(inObjects.size());
    for (const ScannedObject& theObject : inObjects) {
        if (theObject.number >= 0 && theObject.offset >= 0) theNewest.push_back(theObject);
    }
    // The sort must be stable, as equal numbers have to stay in list order for the loop below to
    // keep the last one.
    std::stable_sort(theNewest.begin(), theNewest.end(),
                     [](const ScannedObject& inA, const ScannedObject& inB) { return inA.number < inB.number; });
    Subsection theNew{0, {}};
    theNew.entries.reserve(theNewest.size());
    for (size_t i = 0; i < theNewest.size(); ++i) {
        // Skips all but the last of a run of equal numbers. If object 7 was found at 100 and then
        // at 900, the entry gets offset 900.
        if (i + 1 < theNewest.size() && theNewest[i + 1].number == theNewest[i].number) continue;
        XRefEntry theEntry;
        theEntry.number = theNewest[i].number;
        theEntry.generation = theNewest[i].generation & 0xFFFF;
        theEntry.offset = theNewest[i].offset;
        theEntry.flags = XRefEntry::kInUse;
        theNew.entries.push_back(theEntry);
    }
    addSubsection(std::move(theNew), true);
    outTrailer.clear();
    if (inTrailerOffset < 0 || !mSource.setPosition(inTrailerOffset)) return false;
    char theLine[kLineSize];
    // The keyword may stand alone on its line or have the dictionary after it on the same line.
    const int theLength = mSource.readLine(theLine, sizeof theLine);
    const char* theKeyword = theLength >= 0 ? std::strstr(theLine, "trailer") : nullptr;
    // The keyword need not open its line: if it starts 3 characters in, reading goes on at
    // inTrailerOffset + 10, just after its 7 letters.
    if (!theKeyword || !mSource.setPosition(inTrailerOffset + (theKeyword - theLine) + 7)) return false;
    PSObject theTrailer;
    if (runObjectAt(-1, theTrailer) != PSError::noerror || theTrailer.type() != OT_DICT) return false;
    outTrailer = theTrailer;
    return true;
}

// Returns the table's own entry, not a copy, so that load can cache the object in it. Null means
// no entry in use fits.
XRefEntry* XRefTable::findEntry(int32_t inNumber, int32_t inGeneration) {
    sortIndex();
    auto theFound = std::lower_bound(mByNumber.begin(), mByNumber.end(), inNumber,
                                     [](const Indexed& inIndexed, int32_t inValue) { return inIndexed.number < inValue; });
    // The newest definition comes first. With 5 1 in a newer section and 5 0 in an older one,
    // asking for generation 0 passes over the first and gives the second. A member of an object
    // stream fits any generation, since its field holds an index.
    for (; theFound != mByNumber.end() && theFound->number == inNumber; ++theFound) {
        XRefEntry* theEntry = theFound->entry;
        if (theEntry->inObjectStream() || theEntry->generation == inGeneration) return theEntry;
    }
    return nullptr;
}

// Only success is cached, so an object that failed is tried again at the next request. A direct
// object goes through the header check, the run and the decryption in that order, all within one
// LoadScope.
PSError XRefTable::load(XRefEntry& ioEntry, PSObject& outObject, int inOptions) {
    if (ioEntry.loaded()) {
        outObject = ioEntry.object;
        // A stream is handed out rewound, unless it is running (a form drawing itself would restart).
        if (outObject.type() == OT_FILE && outObject.mValue.stream && !running(mContext, outObject.mValue.stream)) {
            outObject.mValue.stream->setPosition(0);
        }
        return PSError::noerror;
    }
    // An object needed while it is read (a stream whose Length is itself) cannot be had.
    if (ioEntry.flags & XRefEntry::kLoading) return PSError::ioerror;
    // Whoever asked may hold objects it has just made that only its C++ locals reach.
    const ReclaimHold theHold(mContext.interpreter());
    PSObject theObject;
    if (ioEntry.inObjectStream()) {
        // Strings of such members are not decrypted here, as the encryption applies to the object
        // stream as a whole.
        MV_TRY(getObjectStreamMember(ioEntry, theObject));
    } else {
        const LoadScope theScope(mContext, mSource, ioEntry);
        // An offset that does not lead to the object's own header leads to no object (a damaged table).
        if (!headerAt(ioEntry)) return PSError::undefined;
        // headerAt has read past the header by now; runObjectAt seeks to the offset again.
        MV_TRY(runObjectAt(ioEntry.offset, theObject));
        // An error caught inside the object (stopped) still spoils it.
        if (theScope.unwound()) return PSError::ioerror;
        if (const PDFState* theState = PDFState::current(mContext); theState && theState->security) {
            decryptStrings(mContext, *theState->security, ioEntry, theObject);
        }
    }
    outObject = theObject;
    // The object is stored before the flag is set, as loaded() vouches for the field.
    if (!(inOptions & kLoadNoCache)) {
        ioEntry.object = theObject;
        ioEntry.flags |= XRefEntry::kLoaded;
    }
    return PSError::noerror;
}

// Compares the bytes at the offset with the entry's own number and generation. It moves the source
// and does not put it back; the LoadScope in load does.
bool XRefTable::headerAt(const XRefEntry& inEntry) {
    uint8_t theBytes[kHeaderWindow];
    if (!mSource.setPosition(inEntry.offset)) return false;
    const size_t theRead = mSource.readBytes(theBytes, sizeof theBytes);
    return PDFObjectStartsAt(theBytes, theRead, 0, inEntry.number, inEntry.generation);
}

// The source itself is executed from the offset, or from where it stands if inOffset is negative.
// The position afterwards is wherever the run stopped.
PSError XRefTable::runObjectAt(int64_t inOffset, PSObject& outObject) {
    if (inOffset >= 0 && !mSource.setPosition(inOffset)) return PSError::ioerror;
    Interpreter& theInterp = mContext.interpreter();
    // A trailer is read so too, while its reader holds the sections read before.
    const ReclaimHold theHold(theInterp);
    // Noted before the run, so that takeResult can tell the result from the operands of the
    // caller.
    const int32_t theDepth = theInterp.operands().depth();
    PSObject theToken = PSObject::makeToken(&mSource);
    theToken.setExec(true);
    if (!theInterp.executeMarked(kPdfObjectMark, theToken)) return PSError::ioerror;
    return takeResult(theInterp.operands(), theDepth, outObject);
}

PSError XRefTable::getObjectStreamMember(XRefEntry& ioEntry, PSObject& outObject) {
    // The entry's offset is the number of the object stream here, not a file position.
    const auto theNumber = static_cast<int32_t>(std::clamp<int64_t>(ioEntry.offset, 0, INT32_MAX));
    auto theFound = mObjectStreams.find(theNumber);
    if (theFound == mObjectStreams.end()) {
        // A member needed while its stream is read (the stream inside itself, or a ring of them).
        if (mStreamsLoading.count(theNumber)) return PSError::ioerror;
        // The stream must have generation 0 and must not lie in another object stream itself,
        // which limits the nesting to one level.
        XRefEntry* theEntry = findEntry(theNumber, 0);
        if (!theEntry || theEntry->inObjectStream()) return PSError::ioerror;
        // Done takes the number out again on every return below, so a failed load does not block
        // later attempts.
        mStreamsLoading.insert(theNumber);
        struct Done {
            std::set<int32_t>& loading;
            int32_t number;
            ~Done() { loading.erase(number); }
        } theDone{mStreamsLoading, theNumber};
        PSObject theStream;
        if (load(*theEntry, theStream) != PSError::noerror) return PSError::ioerror;
        const RootGuard theRoots(mContext, &theStream, 1);
        // Its members are kept with the document's other objects, in global VM, past the page's restore.
        const AllocationScope theGlobal(mContext, true);
        auto theObjects = std::make_unique<ObjectStream>(mContext, theStream);
        if (theObjects->error() != PSError::noerror) return PSError::ioerror;
        // Stored only once it has been parsed without error. From then on its other members are
        // lookups that no longer touch the source.
        theFound = mObjectStreams.emplace(theNumber, std::move(theObjects)).first;
    }
    return theFound->second->member(ioEntry.number, outObject);
}

// Empties the caches but keeps the entries and the index, so each object can be loaded again from
// the source.
void XRefTable::releaseObjects() {
    for (Subsection& theSection : mSubsections) {
        for (XRefEntry& theEntry : theSection.entries) {
            theEntry.object.clear();
            theEntry.flags &= ~XRefEntry::kLoaded;
        }
    }
    mObjectStreams.clear();
}

// The cached objects are held by C++ fields that the interpreter's own stacks do not reach, so
// they are marked here. The index needs no marking, as it points into these same entries.
void XRefTable::markRoots(PSContext& ioContext) const {
    for (const Subsection& theSection : mSubsections) {
        for (const XRefEntry& theEntry : theSection.entries) {
            if (theEntry.loaded()) theEntry.object.mark(ioContext, 0);
        }
    }
    // A member nobody has loaded yet is held only by its stream's array, so the arrays are marked
    // as well as the entries.
    for (const auto& [theNumber, theObjects] : mObjectStreams) theObjects->objects().mark(ioContext, 0);
}
