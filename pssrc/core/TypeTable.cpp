// The type handlers and the object operations that dispatch through them.
#include "pssrc/core/TypeHandler.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/ExtObject.h"
#include "pssrc/core/IndirectRef.h"
#include "pssrc/core/NameDictionary.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/SystemNames.h"
#include "pssrc/core/VMemory.h"

namespace {

// Composites print element by element only this deep; deeper ones print in text form, so a
// self-containing array prints in bounded stack. A wide one can still print for long (an array of
// n copies of itself prints n^16 elements), so printing polls the job every so many elements.
constexpr int kMaxPrintDepth = 16;
// Used as a bit mask, so it has to be one less than a power of two: 4095 has its low 12 bits set,
// and the test in nextElement succeeds once in 4096 elements.
constexpr uint32_t kPollElements = 4095;
// Nested prints reach each other through PSObject::print, which has no depth parameter, so the
// depth is kept per thread and two threads printing at once don't disturb each other's count.
thread_local int tPrintDepth = 0;
thread_local uint32_t tPrintedElements = 0;

// Guard made on entry to a composite's print. Its destructor takes the level back on every way
// out, also when nextElement throws, so a stopped print leaves the count as it was. The outermost
// composite is at depth 1; the 17th level is the first that is too deep.
struct PrintDepth {
    PrintDepth() { ++tPrintDepth; }
    ~PrintDepth() { --tPrintDepth; }
    bool tooDeep() const { return tPrintDepth > kMaxPrintDepth; }
    // Before each element: throws when the job must end (a stop request, the deadline passed).
    static void nextElement() {
        // The counter runs on across prints and isn't reset, so many short prints reach a poll
        // too. Its wrap at 2^32 keeps the rhythm, since 4096 divides that number.
        if ((++tPrintedElements & kPollElements) == 0) JobEnvironment::current().poll();
    }
};

void writeText(CPSStream& ioStream, const char* inText) { ioStream.writeString(inText); }

// Compares addresses, not contents: two arrays with equal elements in different storage are
// different values here.
bool sameValue(const PSObject& inA, const PSObject& inB) { return inA.mValue.ptr == inB.mValue.ptr; }

// --- numbers ---------------------------------------------------------------------------------------
class NumberHandler : public TypeHandler {
public:
    // Counts the code byte that pack writes first but not the tag byte, which PSObject::packedSize
    // adds. The integer 100 takes 3 bytes (code and 16 bits), 40000 takes 5 (code and 32 bits).
    // These sizes have to agree with what pack writes and unpack skips.
    size_t packedSize(const PSObject& inObject) const override {
        switch (inObject.mLen) {
        case kNumReal: return 9;
        case kNumBool: return 2;
        default: return inObject.mValue.i >= -32768 && inObject.mValue.i <= 32767 ? 3 : 5;
        }
    }
    uint8_t* pack(const PSObject& inObject, uint8_t* outBytes) const override {
        const size_t theSize = packedSize(inObject);
        if (inObject.mLen == kNumReal) {
            *outBytes++ = 0;
            // Only four bytes carry the value; four zero bytes follow, making 9 with the code.
            // unpack steps over the same padding, so the two must change together.
            std::memcpy(outBytes, &inObject.mValue.r, 4);
            std::memset(outBytes + 4, 0, 4);
            return outBytes + 8;
        }
        if (inObject.mLen == kNumBool) {
            *outBytes++ = 1;
            *outBytes++ = static_cast<uint8_t>(inObject.mValue.i != 0);
            return outBytes;
        }
        if (theSize == 3) {
            *outBytes++ = 2;
            const auto theValue = static_cast<int16_t>(inObject.mValue.i);
            // Packed values follow one another without alignment, so they are copied bytewise; a
            // store through an int16_t pointer could be misaligned.
            std::memcpy(outBytes, &theValue, 2);
            return outBytes + 2;
        }
        *outBytes++ = 3;
        std::memcpy(outBytes, &inObject.mValue.i, 4);
        return outBytes + 4;
    }
    // The code byte alone decides how many bytes follow, as the packed form holds no length. Each
    // branch builds a complete new object, kind included; the tag that is lost by this is put back
    // by PSObject::unpack.
    const uint8_t* unpack(PSObject& ioObject, const uint8_t* inBytes) const override {
        const uint8_t theCode = *inBytes++;
        switch (theCode) {
        case 0:
            ioObject = PSObject::makeReal(0);
            std::memcpy(&ioObject.mValue.r, inBytes, 4);
            return inBytes + 8;
        case 1: ioObject = PSObject::makeBool(*inBytes != 0); return inBytes + 1;
        case 2: {
            int16_t theValue;
            std::memcpy(&theValue, inBytes, 2);
            ioObject = PSObject::makeInt(theValue);
            return inBytes + 2;
        }
        // Code 3, the 32-bit integer; any code other than 0, 1 and 2 is read this way as well.
        default: {
            int32_t theValue;
            std::memcpy(&theValue, inBytes, 4);
            ioObject = PSObject::makeInt(theValue);
            return inBytes + 4;
        }
        }
    }
    int print(const PSObject& inObject, CPSStream& inStream, int inMode) const override {
        char theText[64];
        // A copy, because toInteger and toReal convert in place and printing must leave the
        // caller's number unchanged.
        PSObject theNumber = inObject;
        if (inMode <= 7) {
            if (theNumber.isBool()) return static_cast<int>(inStream.writeString(theNumber.mValue.i ? "true" : "false"));
            if (theNumber.isReal()) {
                // %g keeps six significant digits and drops a trailing point, so 75 needs the ".0"
                // added below. Texts such as 1e+10, inf and nan hold one of the letters searched
                // for and stay as they are.
                std::snprintf(theText, sizeof theText, "%g", static_cast<double>(theNumber.mValue.r));
                // A whole real keeps its point (75.0), so that it reads back as a real.
                if (!std::strpbrk(theText, ".eni")) std::strncat(theText, ".0", sizeof theText - std::strlen(theText) - 1);
            } else {
                std::snprintf(theText, sizeof theText, "%" PRId32, theNumber.mValue.i);
            }
        } else if (inMode == 8) {
            theNumber.toInteger();
            // Printed as unsigned, so a negative number shows its two's complement bits: -1 gives
            // 37777777777 here and FFFFFFFF in the hexadecimal branch.
            std::snprintf(theText, sizeof theText, "%" PRIo32, static_cast<uint32_t>(theNumber.mValue.i));
        } else if (inMode == 10) {
            theNumber.toReal();
            std::snprintf(theText, sizeof theText, "%g", static_cast<double>(theNumber.mValue.r));
        } else {
            theNumber.toInteger();
            std::snprintf(theText, sizeof theText, "%" PRIX32, static_cast<uint32_t>(theNumber.mValue.i));
        }
        return static_cast<int>(inStream.writeString(theText));
    }
    bool equals(const PSObject& inObject, const PSObject& inOther) const override {
        // Within one representation the 32 bits can be compared directly. Across the two they
        // can't: 3 and 3.0 have different bits, so a mixed pair is compared as floats, where both
        // are 3.
        if (inObject.isReal() == inOther.isReal()) return inObject.mValue.i == inOther.mValue.i;
        return static_cast<float>(inObject.numberValue()) == static_cast<float>(inOther.numberValue());
    }
    int typeName(const PSObject& inObject) const override {
        if (inObject.mLen == kNumBool) return kName_booleantype;
        return inObject.mLen == kNumReal ? kName_realtype : kName_integertype;
    }
};

// --- strings ---------------------------------------------------------------------------------------
class StringHandler : public TypeHandler {
public:
    StringHandler() : TypeHandler(kHandlerIndexable | kHandlerVMStorage) {}
    int print(const PSObject& inObject, CPSStream& inStream, int inMode) const override {
        const uint8_t* theBytes = inObject.mValue.bytes;
        const size_t theLength = inObject.mLen;
        // The text form is the raw bytes with their explicit length, so zero bytes inside the
        // string are written too. PSObject::toText relies on this form having no parentheses or
        // escapes.
        if (inMode == kPrintText) return static_cast<int>(inStream.writeString(reinterpret_cast<const char*>(theBytes), theLength));
        inStream.writeString("(");
        if (inMode == kPrintElementsReport) {
            // Lists the bytes as decimal codes: the string AB prints as (65,66).
            for (size_t i = 0; i < theLength; ++i) inStream.printf(i ? ",%d" : "%d", theBytes[i]);
        } else {
            char theEscape[5];
            // At most 100 bytes are shown. A string of exactly 100 prints whole; one of 101 prints
            // its first 100 and then the dots.
            for (size_t i = 0; i < theLength && i < 100; ++i) inStream.writeString(escapeChar(theBytes[i], theEscape));
            if (theLength > 100) inStream.writeString("...");
        }
        inStream.writeString(")");
        return 0;
    }
    bool equals(const PSObject& inObject, const PSObject& inOther) const override {
        // The lengths are compared first, so memcmp reads no further than both strings reach. For
        // two empty strings it isn't called at all, as their byte pointers need not point
        // anywhere.
        return inObject.mLen == inOther.mLen &&
               (inObject.mLen == 0 || std::memcmp(inObject.mValue.bytes, inOther.mValue.bytes, inObject.mLen) == 0);
    }
    PSError get(const PSObject& inObject, int32_t inIndex, PSObject& outValue) const override {
        if (!inObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        // The last valid index is the length less one, so an empty string refuses every index.
        // Access is tested before the range, so an unreadable string reports invalidaccess even
        // for a bad index.
        if (inIndex < 0 || inIndex >= inObject.mLen) return PSError::rangecheck;
        outValue = PSObject::makeInt(inObject.mValue.bytes[inIndex]);
        return PSError::noerror;
    }
    PSError put(PSContext& inContext, const PSObject& inObject, int32_t inIndex, const PSObject& inValue) const override {
        if (!inObject.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
        if (inIndex < 0 || inIndex >= inObject.mLen) return PSError::rangecheck;
        if (!inValue.isNumber()) return PSError::typecheck;
        // Works on a copy, since a real is converted in place and inValue belongs to the caller. A
        // failed conversion is reported as rangecheck, the same error as for an integer outside 0
        // to 255.
        PSObject theValue = inValue;
        if (theValue.isReal() && theValue.toInteger() != PSError::noerror) return PSError::rangecheck;
        if (theValue.mValue.i < 0 || theValue.mValue.i > 255) return PSError::rangecheck;
        inObject.mValue.bytes[inIndex] = static_cast<uint8_t>(theValue.mValue.i);
        return PSError::noerror;
    }
    int typeName(const PSObject&) const override { return kName_stringtype; }
    void mark(PSContext&, const PSObject& inObject, int inMode, std::vector<PSObject>&) const override {
        // Bytes refer to no other object, so nothing is added to the pending list. An empty string
        // without storage has no block and is passed over.
        if (VMBlock* theBlock = inObject.block()) VMemory::markBlock(theBlock, inMode == 1);
    }
};

// --- arrays ----------------------------------------------------------------------------------------
class ArrayHandler : public TypeHandler {
public:
    ArrayHandler() : TypeHandler(kHandlerIndexable | kHandlerVMStorage) {}
    int print(const PSObject& inObject, CPSStream& inStream, int inMode) const override {
        // Must stand before the test below, because its constructor counts this array. An array
        // that holds itself therefore prints 16 nested levels, and the 17th appears as -array-.
        PrintDepth theDepth;
        if (inMode == kPrintText || inMode == kPrintReport || theDepth.tooDeep()) {
            writeText(inStream, "-array-");
            return 0;
        }
        // Braces show an executable array, a procedure, and brackets a literal one.
        writeText(inStream, inObject.isExec() ? "{" : "[");
        for (int32_t i = 0; i < inObject.mLen; ++i) {
            PrintDepth::nextElement();
            if (i) writeText(inStream, " ");
            // Goes back through PSObject::print, so each element's own handler writes it in the
            // same mode; a nested array or dictionary arrives at another PrintDepth guard.
            inObject.mValue.elems[i].print(inStream, inMode);
        }
        writeText(inStream, inObject.isExec() ? "}" : "]");
        return 0;
    }
    bool equals(const PSObject& inObject, const PSObject& inOther) const override {
        // The length counts as well, since two views can start at the same element: the first
        // three elements of an array are not equal to the whole of it.
        return sameValue(inObject, inOther) && inObject.mLen == inOther.mLen;
    }
    PSError get(const PSObject& inObject, int32_t inIndex, PSObject& outValue) const override {
        if (!inObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        if (inIndex < 0 || inIndex >= inObject.mLen) return PSError::rangecheck;
        outValue = inObject.mValue.elems[inIndex];
        return PSError::noerror;
    }
    PSError put(PSContext& inContext, const PSObject& inObject, int32_t inIndex, const PSObject& inValue) const override {
        if (!inObject.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
        if (inIndex < 0 || inIndex >= inObject.mLen) return PSError::rangecheck;
        // checkStore decides whether this array may hold the value. All checks come before the
        // note and the store, so a refused put changes nothing. The write is noted while the block
        // still holds its old element; keep that order.
        MV_TRY(inObject.checkStore(inValue));
        inObject.noteWrite(inContext);
        inObject.mValue.elems[inIndex] = inValue;
        return PSError::noerror;
    }
    int typeName(const PSObject&) const override { return kName_arraytype; }
    void resolveAll(PSContext& inContext, const PSObject& inObject, std::vector<PSObject>& ioPending) const override {
        for (int32_t i = 0; i < inObject.mLen; ++i) {
            PSObject theValue = inObject.mValue.elems[i];
            // The slot changes only if the reference resolves and the array may hold the result;
            // otherwise it keeps the reference. Either way theValue is queued, so a composite that
            // was resolved but couldn't be stored is still walked.
            if (theValue.type() == OT_INDIRECT && theValue.resolve(inContext) == PSError::noerror &&
                inObject.checkStore(theValue) == PSError::noerror) {
                inObject.noteWrite(inContext);
                inObject.mValue.elems[i] = theValue;
            }
            ioPending.push_back(theValue);
        }
    }
    void mark(PSContext&, const PSObject& inObject, int inMode, std::vector<PSObject>& ioPending) const override {
        VMBlock* theBlock = inObject.block();
        // A false result from markBlock ends the walk here. PSObject::mark keeps no list of
        // visited objects, so this return is what stops it on an array that contains itself.
        if (!theBlock || !VMemory::markBlock(theBlock, inMode == 1)) return;
        // The whole block, not only this view: other views of it may hold the rest.
        const auto* theElems = reinterpret_cast<const PSObject*>(theBlock->data());
        // Derived from the block's size and not from mLen: a block of 160 bytes holds 10 objects
        // of 16 bytes. DictHandler::mark depends on this when it passes a view of length 0.
        const size_t theCount = theBlock->mSize / sizeof(PSObject);
        for (size_t i = 0; i < theCount; ++i) {
            // Nulls and numbers refer to no storage, so leaving them out keeps the pending list
            // short without losing a mark.
            if (theElems[i].type() != OT_NULL && theElems[i].type() != OT_NUMBER) ioPending.push_back(theElems[i]);
        }
    }
};

// --- packed arrays ---------------------------------------------------------------------------------
class PackedArrayHandler : public TypeHandler {
public:
    // There is no put in this class: the base handler answers a store with typecheck.
    PackedArrayHandler() : TypeHandler(kHandlerIndexable | kHandlerVMStorage) {}
    int print(const PSObject& inObject, CPSStream& inStream, int inMode) const override {
        PrintDepth theDepth;
        if (inMode == kPrintText || theDepth.tooDeep()) {
            writeText(inStream, "-arraytype-");
            return 0;
        }
        writeText(inStream, inObject.isExec() ? "{" : "[");
        const uint8_t* theBytes = inObject.mValue.bytes;
        for (int32_t i = 0; i < inObject.mLen; ++i) {
            PSObject theElement;
            // Elements differ in size, so the place of the next one is known only once this one is
            // unpacked; unpack returns it.
            theBytes = theElement.unpack(theBytes);
            PrintDepth::nextElement();
            if (i) writeText(inStream, " ");
            theElement.print(inStream, inMode);
        }
        writeText(inStream, inObject.isExec() ? "}" : "]");
        return 0;
    }
    bool equals(const PSObject& inObject, const PSObject& inOther) const override { return sameValue(inObject, inOther); }
    PSError get(const PSObject& inObject, int32_t inIndex, PSObject& outValue) const override {
        if (!inObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        if (inIndex < 0 || inIndex >= inObject.mLen) return PSError::rangecheck;
        const uint8_t* theBytes = inObject.mValue.bytes;
        // No index table exists, so the walk begins at the first element: index 5 unpacks six
        // elements into outValue and the last one stays. Reading all elements by index thus costs
        // quadratic time; a loop over unpack, as in print, is linear. On an error outValue isn't
        // touched.
        for (int32_t i = 0; i <= inIndex; ++i) theBytes = outValue.unpack(theBytes);
        return PSError::noerror;
    }
    int typeName(const PSObject&) const override { return kName_packedarraytype; }
    void mark(PSContext&, const PSObject& inObject, int inMode, std::vector<PSObject>& ioPending) const override {
        VMBlock* theBlock = inObject.block();
        if (!theBlock || !VMemory::markBlock(theBlock, inMode == 1)) return;
        const uint8_t* theBytes = inObject.mValue.bytes;
        for (int32_t i = 0; i < inObject.mLen; ++i) {
            PSObject theElement;
            theBytes = theElement.unpack(theBytes);
            // The pending list receives a copy of the unpacked object, as the packed bytes hold no
            // PSObject that could be pointed to.
            if (theElement.type() != OT_NULL && theElement.type() != OT_NUMBER) ioPending.push_back(theElement);
        }
    }
};

// --- names -----------------------------------------------------------------------------------------
class NameHandler : public TypeHandler {
public:
    // The value packs as the eight bytes of the NameRec pointer, not as its text. It can be
    // unpacked only in the same process and while that record exists. Whether the name is
    // executable travels in the tag byte.
    size_t packedSize(const PSObject&) const override { return 8; }
    uint8_t* pack(const PSObject& inObject, uint8_t* outBytes) const override {
        std::memcpy(outBytes, &inObject.mValue.name, 8);
        return outBytes + 8;
    }
    const uint8_t* unpack(PSObject& ioObject, const uint8_t* inBytes) const override {
        // PSObject::unpack has already read the tag, while the rest of the object may hold old
        // values. The reset clears those, and the saved tag keeps type and attributes through it.
        const uint8_t theTag = ioObject.mTag;
        ioObject = PSObject();
        ioObject.mTag = theTag;
        std::memcpy(&ioObject.mValue.name, inBytes, 8);
        return inBytes + 8;
    }
    int print(const PSObject& inObject, CPSStream& inStream, int inMode) const override {
        // A literal name gets its slash, /foo against foo, except in the text form, which is the
        // bare spelling.
        if (inMode != kPrintText && !inObject.isExec()) inStream.writeString("/");
        const NameRec* theName = inObject.mValue.name;
        return static_cast<int>(inStream.writeString(theName->text, theName->length));
    }
    // Comparing record addresses holds for names because it takes one NameRec per spelling; a
    // second record with the same text would be a different name.
    bool equals(const PSObject& inObject, const PSObject& inOther) const override { return sameValue(inObject, inOther); }
    int typeName(const PSObject&) const override { return kName_nametype; }
};

// --- dictionaries ----------------------------------------------------------------------------------
class DictHandler : public TypeHandler {
public:
    // Access lies in the storage, so every object that refers to the same dictionary sees one
    // access level; see PSObject::setAccess.
    DictHandler() : TypeHandler(kHandlerAccessInStorage | kHandlerIndexable | kHandlerVMStorage) {}
    int print(const PSObject& inObject, CPSStream& inStream, int inMode) const override {
        PrintDepth theDepth;
        if (inMode == kPrintText || inMode == kPrintReport || theDepth.tooDeep()) {
            writeText(inStream, "-dict-");
            return 0;
        }
        writeText(inStream, "<<\n");
        const int32_t theLength = inObject.dictLength();
        for (int32_t i = 0; i < theLength; ++i) {
            PSObject theKey, theValue;
            inObject.dictEntry(i, theKey, theValue);
            PrintDepth::nextElement();
            if (i) writeText(inStream, "\n");
            theKey.print(inStream, inMode);
            writeText(inStream, " ");
            // In kPrintElementsReport mode the values drop to kPrintReport, so a nested array or
            // dictionary shows as -array- or -dict- and only this level is listed. The keys keep
            // the mode they were given.
            theValue.print(inStream, inMode == kPrintElementsReport ? kPrintReport : inMode);
        }
        writeText(inStream, ">>\n");
        return 0;
    }
    bool equals(const PSObject& inObject, const PSObject& inOther) const override { return sameValue(inObject, inOther); }
    // The index is the position of an entry, not a key, and only the value is handed out. Lookup
    // by key goes through other methods, such as dictGetByName.
    PSError get(const PSObject& inObject, int32_t inIndex, PSObject& outValue) const override {
        PSObject theKey;
        return inObject.dictEntry(inIndex, theKey, outValue);
    }
    int typeName(const PSObject&) const override { return kName_dicttype; }
    void resolveAll(PSContext& inContext, const PSObject& inObject, std::vector<PSObject>& ioPending) const override {
        // A second object for the same storage: inObject is const, and what dictPut changes
        // through the copy is seen through the original too.
        PSObject theDict = inObject;
        for (int32_t i = 0; i < theDict.dictLength(); ++i) {
            PSObject theKey, theValue;
            if (theDict.dictEntry(i, theKey, theValue) != PSError::noerror) continue;
            if (theValue.type() == OT_INDIRECT && theValue.resolve(inContext) == PSError::noerror &&
                theDict.checkStore(theValue) == PSError::noerror) {
                // Puts the object under the key it was read with, replacing the reference. An
                // entry that can't be resolved or stored keeps its reference, as in an array.
                theDict.dictPut(inContext, theKey, theValue);
            }
            ioPending.push_back(theValue);
        }
    }
    void mark(PSContext&, const PSObject& inObject, int inMode, std::vector<PSObject>& ioPending) const override {
        VMBlock* theHeader = inObject.block();
        if (!theHeader) return;
        // A dictionary has two blocks: the header, which holds an array object, and the block of
        // pairs that object points to. The result of marking isn't needed here, because a second
        // visit ends when ArrayHandler::mark finds the pairs marked.
        VMemory::markBlock(theHeader, inMode == 1);
        const PSObject& thePairs = *inObject.mValue.elems;
        // Disguises the pairs as a plain array, so that the array handler marks their block and
        // queues keys and values alike. Elems has to be the start of the block, as PSObject::block
        // subtracts the offset to find the block's header. With no pairs the pointer is null,
        // block returns null and nothing more happens.
        PSObject theArray = PSObject::makeOfType(OT_ARRAY);
        theArray.mFlags = thePairs.mFlags & kObjGlobal;
        theArray.mValue.elems = thePairs.mValue.elems;
        theArray.mLen = 0;  // the mark covers the whole block whatever the view's length
        ioPending.push_back(theArray);
    }
};

// --- small reference and value types ---------------------------------------------------------------
class MarkHandler : public TypeHandler {
public:
    size_t packedSize(const PSObject&) const override { return 1; }
    uint8_t* pack(const PSObject& inObject, uint8_t* outBytes) const override {
        *outBytes++ = static_cast<uint8_t>(inObject.mValue.i);
        return outBytes;
    }
    const uint8_t* unpack(PSObject& ioObject, const uint8_t* inBytes) const override {
        // makeMark returns a new object, so the executable attribute is read before and set again
        // after.
        const bool theExec = ioObject.isExec();
        ioObject = PSObject::makeMark(*inBytes);
        ioObject.setExec(theExec);
        return inBytes + 1;
    }
    int print(const PSObject& inObject, CPSStream& inStream, int) const override {
        // The value tells two kinds apart, 1 for the stop type and anything else for an ordinary
        // mark; equals compares the same value, so the kinds are never equal to each other.
        return static_cast<int>(inStream.writeString(inObject.mValue.i == 1 ? "--stoptype--" : "--marktype--"));
    }
    bool equals(const PSObject& inObject, const PSObject& inOther) const override {
        return inObject.mValue.i == inOther.mValue.i;
    }
    int typeName(const PSObject&) const override { return kName_marktype; }
};

// A save object is a level in mValue and an id in mOffset, the field that holds a view's offset in
// storage types. Equality needs both, so two saves made at level 2 with different ids are told
// apart. Packed, the level has one byte and the id four.
class SaveHandler : public TypeHandler {
public:
    size_t packedSize(const PSObject&) const override { return 5; }
    uint8_t* pack(const PSObject& inObject, uint8_t* outBytes) const override {
        *outBytes++ = static_cast<uint8_t>(inObject.mValue.i);
        std::memcpy(outBytes, &inObject.mOffset, 4);
        return outBytes + 4;
    }
    const uint8_t* unpack(PSObject& ioObject, const uint8_t* inBytes) const override {
        uint32_t theId;
        std::memcpy(&theId, inBytes + 1, 4);
        ioObject = PSObject::makeSave(*inBytes, theId);
        return inBytes + 5;
    }
    int print(const PSObject& inObject, CPSStream& inStream, int) const override {
        inStream.printf("--savetype %d--", inObject.mValue.i);
        return 0;
    }
    bool equals(const PSObject& inObject, const PSObject& inOther) const override {
        return inObject.mValue.i == inOther.mValue.i && inObject.mOffset == inOther.mOffset;
    }
    int typeName(const PSObject&) const override { return kName_savetype; }
};

// Files, token sources and extended objects: the value is an ExtObject that marks itself.
class ExtHandler : public TypeHandler {
public:
    // One class serves several types, which differ in the print format and the type name. The
    // format must take exactly one string, as print passes the object's name to it.
    ExtHandler(const char* inFormat, int inTypeName)
        : TypeHandler(kHandlerReference), mFormat(inFormat), mTypeName(inTypeName) {}
    int print(const PSObject& inObject, CPSStream& inStream, int) const override {
        // A null object prints with an empty name, so a file gives "--file --". Objects of the
        // extended type put "extobj" in the gap instead.
        const char* theName = inObject.mValue.ext ? inObject.mValue.ext->name() : "";
        if (!*theName && mTypeName == kName_extobjtype) theName = "extobj";
        inStream.printf(mFormat, theName);
        return 0;
    }
    bool equals(const PSObject& inObject, const PSObject& inOther) const override { return sameValue(inObject, inOther); }
    int typeName(const PSObject&) const override { return mTypeName; }
    void mark(PSContext&, const PSObject& inObject, int inMode, std::vector<PSObject>&) const override {
        // Nothing is queued: the extended object marks what it keeps by itself, so the pending
        // list stays as it was.
        if (inObject.mValue.ext) inObject.mValue.ext->mark(inMode);
    }

private:
    const char* mFormat;
    int mTypeName;
};

// Graphics-state objects: a reference to the record of a copy of a graphics state, which marks itself
// and the operands the state keeps.
class GStateHandler : public ExtHandler {
public:
    // Only print differs from the other reference types; equality by address and marking through
    // the record are inherited.
    GStateHandler() : ExtHandler("-gstate-", kName_gstatetype) {}
    int print(const PSObject&, CPSStream& inStream, int inMode) const override {
        writeText(inStream, inMode == kPrintText ? "--nostringval--" : "-gstate-");
        return 0;
    }
};

// Font identifiers: the charstring executor that runs PostScript, known by a number of its context
// (never its address: the object can be copied beyond the executor's life). What the executor keeps is
// marked by the show it serves; executing the object does nothing more.
class FontIdHandler : public TypeHandler {
public:
    bool equals(const PSObject& inObject, const PSObject& inOther) const override { return inObject.mValue.i == inOther.mValue.i; }
    int typeName(const PSObject&) const override { return kName_fonttype; }
};

// --- operators -------------------------------------------------------------------------------------
// --- PDF indirect references ----------------------------------------------------------------------
// Not packed (a packed one unpacks as an unresolved reference to object 0); resolved through the
// context's open PDF document.
class IndirectHandler : public TypeHandler {
public:
    size_t packedSize(const PSObject&) const override { return 0; }
    uint8_t* pack(const PSObject&, uint8_t* outBytes) const override { return outBytes; }
    const uint8_t* unpack(PSObject& ioObject, const uint8_t* inBytes) const override {
        // Takes no bytes, in step with pack and packedSize, so the element after it in a packed
        // array is still found at the right place.
        ioObject = makeUnresolvedRef(0, 0);
        return inBytes;
    }
    int print(const PSObject& inObject, CPSStream& inStream, int) const override {
        // Large enough for the longest text: two 32-bit numbers of 11 characters, a 64-bit offset
        // of 20 and 10 fixed characters make 52.
        char theText[80];
        if (const XRefEntry* theEntry = refEntry(inObject)) {
            std::snprintf(theText, sizeof theText, "--%" PRId32 " %" PRId32 " R (%" PRId64 ")--", theEntry->number,
                          theEntry->generation, theEntry->offset);
        } else {
            // Before resolution the object itself carries the object number in mValue and the
            // generation in mLen, as in "--12 0 R (-1)--"; -1 stands where a resolved reference
            // shows its file offset.
            std::snprintf(theText, sizeof theText, "--%" PRId32 " %d R (-1)--", inObject.mValue.i, inObject.mLen);
        }
        return static_cast<int>(inStream.writeString(theText));
    }
    // Two resolved references are equal when they share their entry; unresolved ones equal each other.
    bool equals(const PSObject& inObject, const PSObject& inOther) const override {
        return refEntry(inObject) == refEntry(inOther);
    }
    int typeName(const PSObject&) const override { return kName_indirecttype; }
    PSError resolve(PSContext& inContext, PSObject& ioObject) const override {
        // Without an open document there is nothing to look in: the result is undefined and the
        // object stays a reference. The callers in resolveAll then leave the slot alone.
        PDFLink* theLink = inContext.pdfLink();
        return theLink ? theLink->resolveReference(ioObject) : PSError::undefined;
    }
};

// Serves operators and direct operators. mLen holds the index into the operator table, and that
// index is what gets packed, so unpacking looks the operator up again instead of trusting a stored
// address.
class OperatorHandler : public TypeHandler {
public:
    size_t packedSize(const PSObject&) const override { return 3; }
    uint8_t* pack(const PSObject& inObject, uint8_t* outBytes) const override {
        std::memcpy(outBytes, &inObject.mLen, 2);
        outBytes[2] = inObject.mFlags;
        return outBytes + 3;
    }
    const uint8_t* unpack(PSObject& ioObject, const uint8_t* inBytes) const override {
        uint16_t theIndex;
        std::memcpy(&theIndex, inBytes, 2);
        const OperatorTable& theTable = OperatorTable::instance();
        // An index is looked up only after the table confirms it has an entry.
        ioObject = theTable.has(theIndex) ? theTable.object(theIndex) : PSObject();
        return inBytes + 3;
    }
    int print(const PSObject& inObject, CPSStream& inStream, int inMode) const override {
        const char* theName = opEntryOf(inObject).name;
        const char* theBefore = "";
        const char* theAfter = "";
        // For add, the report form is --add-- and the element form is -add- for an operator but
        // /add for a direct operator; the other modes write the bare name.
        if (inMode == kPrintReport) theBefore = theAfter = "--";
        else if (inMode == kPrintElements && inObject.type() == OT_OPERATOR) theBefore = theAfter = "-";
        else if (inMode == kPrintElements) theBefore = "/";
        inStream.printf("%s%s%s", theBefore, theName, theAfter);
        return 0;
    }
    bool equals(const PSObject& inObject, const PSObject& inOther) const override { return sameValue(inObject, inOther); }
    int typeName(const PSObject&) const override { return kName_operatortype; }
};

// The type code indexes the table without a check, so an object's type must be below
// kObjTypeCount.
const TypeHandler& handlerOf(const PSObject& inObject) { return TypeTable::instance()[inObject.type()]; }

}  // namespace

// --- base behaviour --------------------------------------------------------------------------------
size_t TypeHandler::packedSize(const PSObject&) const { return sizeof(PSObject) - 1; }

// Skips the first byte of the object, the tag, because PSObject::pack has written it already: 15
// bytes here and 16 with the tag. This needs mTag to stay the first member of PSObject.
uint8_t* TypeHandler::pack(const PSObject& inObject, uint8_t* outBytes) const {
    std::memcpy(outBytes, reinterpret_cast<const uint8_t*>(&inObject) + 1, sizeof(PSObject) - 1);
    return outBytes + sizeof(PSObject) - 1;
}

const uint8_t* TypeHandler::unpack(PSObject& ioObject, const uint8_t* inBytes) const {
    // Leaves the tag in place and fills in the 15 bytes behind it, the exact reverse of pack. The
    // bytes are those in memory, so they suit only the same process and object layout.
    std::memcpy(reinterpret_cast<uint8_t*>(&ioObject) + 1, inBytes, sizeof(PSObject) - 1);
    return inBytes + sizeof(PSObject) - 1;
}

int TypeHandler::print(const PSObject&, CPSStream& inStream, int) const {
    return static_cast<int>(inStream.writeString("null"));
}

bool TypeHandler::equals(const PSObject&, const PSObject&) const { return false; }

PSError TypeHandler::get(const PSObject&, int32_t, PSObject&) const { return PSError::typecheck; }

PSError TypeHandler::put(PSContext&, const PSObject&, int32_t, const PSObject&) const { return PSError::typecheck; }

int TypeHandler::typeName(const PSObject&) const { return kName_nulltype; }

void TypeHandler::mark(PSContext&, const PSObject&, int, std::vector<PSObject>&) const {}

// Succeeds without doing anything, so resolve can be called on an object of any type without
// testing it first.
PSError TypeHandler::resolve(PSContext&, PSObject&) const { return PSError::noerror; }

void TypeHandler::resolveAll(PSContext&, const PSObject&, std::vector<PSObject>&) const {}

TypeTable::TypeTable() {
    static const TypeHandler kPlain;
    static const NumberHandler kNumber;
    static const StringHandler kString;
    static const ArrayHandler kArray;
    static const PackedArrayHandler kPacked;
    static const NameHandler kName;
    static const ExtHandler kExt("--%s--", kName_extobjtype);
    static const ExtHandler kFile("--file %s--", kName_filetype);
    static const ExtHandler kToken("--CPStoken %s--", kName_filetype);
    static const ExtHandler kPathForall("--%s--", kName_nulltype);
    static const GStateHandler kGState;
    static const MarkHandler kMark;
    static const SaveHandler kSave;
    static const DictHandler kDict;
    static const OperatorHandler kOperator;
    static const IndirectHandler kIndirect;
    static const FontIdHandler kFontId;
    // Every slot gets the null behaviour first, so a type code without a handler of its own still
    // has a valid pointer. A new type added to ObjType acts like null until it is assigned below.
    for (auto& theHandler : mHandlers) theHandler = &kPlain;
    mHandlers[OT_NUMBER] = &kNumber;
    mHandlers[OT_STRING] = &kString;
    mHandlers[OT_ARRAY] = &kArray;
    mHandlers[OT_PACKEDARRAY] = &kPacked;
    mHandlers[OT_NAME] = &kName;
    mHandlers[OT_EXTOBJ] = &kExt;
    mHandlers[OT_FILE] = &kFile;
    mHandlers[OT_TOKEN] = &kToken;
    mHandlers[OT_PATHFORALLCTL] = &kPathForall;
    mHandlers[OT_GSTATE] = &kGState;
    mHandlers[OT_MARK] = &kMark;
    mHandlers[OT_SAVE] = &kSave;
    mHandlers[OT_DICT] = &kDict;
    mHandlers[OT_OPERATOR] = &kOperator;
    // Shares the operator handler; its print looks at the object's type to tell the two apart.
    mHandlers[OT_DIRECTOP] = &kOperator;
    mHandlers[OT_INDIRECT] = &kIndirect;
    mHandlers[OT_FONTID] = &kFontId;
}

const TypeTable& TypeTable::instance() {
    // A local static is built on the first call, and the language makes other threads wait until
    // it is complete. After that the table is only read, hence no lock.
    static const TypeTable kTable;
    return kTable;
}

// --- object operations -----------------------------------------------------------------------------
PSObject PSObject::makeMark(int32_t inKind) {
    PSObject theObject = makeOfType(OT_MARK);
    theObject.mValue.i = inKind;
    return theObject;
}

PSObject PSObject::makeSave(int inLevel, uint32_t inId) {
    PSObject theObject = makeOfType(OT_SAVE);
    theObject.mValue.i = inLevel;
    // The id uses mOffset, which SaveHandler packs and compares; a save has no storage, so
    // PSObject::block doesn't take it for an offset.
    theObject.mOffset = inId;
    return theObject;
}

void PSObject::setAccess(Access inLevel) {
    // Access fills the top two bits of the tag and 0x3F keeps the lower six: tag 0x05 with level 3
    // becomes 0xC5.
    mTag = static_cast<uint8_t>((mTag & 0x3F) | (static_cast<uint8_t>(inLevel) << 6));
    // For a dictionary the level is also written to the tag in its storage, so it changes for
    // every object that refers to it. A dictionary without storage has only its own tag changed.
    if (type() == OT_DICT && mValue.elems) mValue.elems->mTag = static_cast<uint8_t>((mValue.elems->mTag & 0x3F) | (static_cast<uint8_t>(inLevel) << 6));
}

bool PSObject::equals(const PSObject& inOther) const {
    // Handlers read both values as their own type, so the types must match before the call. An
    // array and a packed array with the same elements are therefore unequal.
    if (type() != inOther.type()) return false;
    return handlerOf(*this).equals(*this, inOther);
}

PSError PSObject::get(int32_t inIndex, PSObject& outValue) const { return handlerOf(*this).get(*this, inIndex, outValue); }

PSError PSObject::element(int32_t inIndex, PSObject& outValue) const {
    if (type() == OT_DICT) return get(inIndex, outValue);  // a dictionary's access lies in its storage
    // Reads an element whatever the access level: the copy is made readable, so the handler's
    // check passes while the caller's object keeps its level. A dictionary must not get this far,
    // because setAccess would change the level in its shared storage.
    PSObject theReadable = *this;
    theReadable.setAccess(Access::ReadOnly);
    return theReadable.get(inIndex, outValue);
}

PSError PSObject::put(PSContext& inContext, int32_t inIndex, const PSObject& inValue) {
    return handlerOf(*this).put(inContext, *this, inIndex, inValue);
}

int PSObject::print(CPSStream& inStream, int inMode) const { return handlerOf(*this).print(*this, inStream, inMode); }

PSError PSObject::toText(PSContext& inContext, char* outBuffer, size_t inSize) const {
    // Even an empty text needs a byte for its ending zero, and the subtraction of 1 below would
    // wrap round for a size of 0.
    if (inSize == 0) return PSError::rangecheck;
    std::memset(outBuffer, 0, inSize);
    TextSink theText(inContext, "text");
    print(theText, kPrintText);
    const std::string& theResult = theText.text();
    // The copy stops one byte short, and the buffer was zeroed, so the text is ended in every
    // case. Hello into 4 bytes leaves "hel" and returns rangecheck: on that error the buffer still
    // holds the beginning.
    std::memcpy(outBuffer, theResult.data(), std::min(theResult.size(), inSize - 1));
    return theResult.size() > inSize - 1 ? PSError::rangecheck : PSError::noerror;
}

PSObject PSObject::typeName(PSContext& inContext) const {
    PSObject theName = inContext.systemName(handlerOf(*this).typeName(*this));
    // The name is made executable, as the PostScript type operator returns it; it prints without a
    // slash.
    theName.setExec(true);
    return theName;
}

bool PSObject::hasStorage() const {
    // Both tests are needed: a number's bits are not null but are no address, and an empty
    // composite may have no storage at all.
    return mValue.ptr != nullptr && (handlerOf(*this).flags() & kHandlerVMStorage);
}

VMBlock* PSObject::block() const {
    if (!hasStorage()) return nullptr;
    // A view may begin inside its block, and mOffset is its distance in bytes from the start of
    // the data. A view whose offset is 32 goes back 32 bytes before the block's header is looked
    // for.
    return VMBlock::fromData(mValue.bytes - mOffset);
}

int PSObject::saveLevel() const {
    const ObjType theType = type();
    if (theType == OT_FILE || theType == OT_TOKEN || theType == OT_EXTOBJ || theType == OT_PATHFORALLCTL ||
        theType == OT_GSTATE) {
        // Streams and extended objects (the records of a path enumeration and of a gstate object too) go
        // with the save level whose list holds them (unlinked ones with none, and so do those that
        // survive restores: made for global VM inside a save, they may go into global containers).
        const ExtObject* theExt = mValue.ext;
        // Linked objects that don't survive restores report their level, with a negative one
        // raised to 0; the others, and a null reference, report 0.
        return theExt && (theExt->flags() & kExtLinked) && !(theExt->flags() & kExtSurvives) ? std::max(theExt->level(), 0) : 0;
    }
    const VMBlock* theBlock = block();
    // Numbers, names and other values without VM storage count as level 0.
    return theBlock ? theBlock->mCreationLevel : 0;
}

void PSObject::noteWrite(PSContext& inContext) const {
    VMBlock* theBlock = block();
    if (!theBlock) return;
    VMemory& theVM = inContext.vmOf(*this);
    theVM.noteWrite(theBlock);
    // A dictionary's entries lie in a second block, so noting the header alone would miss a change
    // to a pair. The pair block is noted only if there is one.
    if (type() == OT_DICT && mValue.elems->mValue.elems) {
        theVM.noteWrite(VMBlock::fromData(mValue.elems->mValue.elems));
    }
}

void PSObject::mark(PSContext& inContext, int inMode) const {
    std::vector<PSObject> thePending{*this};
    while (!thePending.empty()) {
        // Taken as a copy before pop_back, since the handler appends to the same vector, which
        // would overwrite or move the element a reference points to.
        const PSObject theObject = thePending.back();
        thePending.pop_back();
        handlerOf(theObject).mark(inContext, theObject, inMode, thePending);
    }
}

PSError PSObject::resolve(PSContext& inContext) { return handlerOf(*this).resolve(inContext, *this); }

void PSObject::resolveAll(PSContext& inContext) {
    // The object may itself be a reference and is replaced first, so the walk starts from what it
    // refers to. If that fails it is still a reference, and the type test below drops it.
    resolve(inContext);
    std::vector<PSObject> thePending{*this};
    std::set<const void*> theSeen;  // each composite's storage once: data may refer to itself
    while (!thePending.empty()) {
        const PSObject theObject = thePending.back();
        thePending.pop_back();
        const ObjType theType = theObject.type();
        // Arrays and dictionaries are the two types whose handlers queue anything in resolveAll.
        // Their handlers queue every value, so plain ones such as numbers are dropped here.
        if (theType != OT_ARRAY && theType != OT_DICT) continue;
        if (!theSeen.insert(theObject.mValue.ptr).second) continue;
        // Asked once for each composite, so that a large document's data can't hold the job past
        // its time.
        inContext.checkDeadline();
        handlerOf(theObject).resolveAll(inContext, theObject, thePending);
    }
}

// The 1 is the tag byte: the integer 5 takes 4 bytes, a real 10, a name 9 and a null 16. A caller
// sums these to size the buffer, as pack itself has no limit to check.
size_t PSObject::packedSize() const { return 1 + handlerOf(*this).packedSize(*this); }

uint8_t* PSObject::pack(uint8_t* outBytes) const {
    *outBytes++ = mTag;
    // Returns the position after the last byte written, so objects can be packed one behind
    // another by passing each result to the next call.
    return handlerOf(*this).pack(*this, outBytes);
}

const uint8_t* PSObject::unpack(const uint8_t* inBytes) {
    *this = PSObject();
    // The tag has to be in place before the handler is chosen, because the type is read from it.
    mTag = *inBytes++;
    const uint8_t theTag = mTag;
    const uint8_t* theNext = handlerOf(*this).unpack(*this, inBytes);
    // Handlers such as the number's replace the whole object and with it the tag. Putting it back
    // restores attributes like access and executability, which the packed value doesn't hold.
    mTag = theTag;
    return theNext;
}
