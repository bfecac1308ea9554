// The PostScript object: the one value type of the interpreter, copied by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pssrc/core/PSError.h"
#include "pssrc/base/PSCEExport.h"

class CPSStream;
class ExtObject;
class ObjStack;
class PSContext;
struct NameRec;
struct VMBlock;

// Type codes (bits 0-4 of the tag); operand signatures use the same codes, 0 meaning any type.
enum ObjType : uint8_t {
    OT_NULL, OT_NUMBER, OT_STRING, OT_ARRAY, OT_PACKEDARRAY, OT_NAME, OT_FONTID, OT_EXTOBJ, OT_FILE,
    OT_TOKEN, OT_MARK, OT_SAVE, OT_DICT, OT_OPERATOR, OT_DIRECTOP, OT_BYTECODE, OT_INDIRECT,
    OT_LOOPCTL, OT_FORINTCTL, OT_FORREALCTL, OT_STRFORALLCTL, OT_ARRFORALLCTL, OT_COUNTCTL,
    OT_DICTFORALLCTL, OT_REPEATCTL, OT_PATHFORALLCTL, OT_ENUMCTL, OT_GSTATE,
};
inline constexpr int kObjTypeCount = 28;

// Access levels (bits 6-7 of the tag).
enum class Access : uint8_t { None = 0, ExecuteOnly = 1, ReadOnly = 2, Unlimited = 3 };

// Number subtypes, kept in the length field of OT_NUMBER objects.
enum NumberKind : uint16_t { kNumReal = 0, kNumBool = 1, kNumInt16 = 2, kNumInt = 3 };

// Bits of the flags byte.
enum ObjFlag : uint8_t {
    kObjDirectCall = 0x01,  // the value is a function the execution loop calls directly
    kObjGlobal = 0x02,      // the storage lies in global VM
    kObjInterior = 0x04,    // the value points inside its VM block (mOffset > 0)
};

inline constexpr uint8_t kTagExec = 0x20;
inline constexpr uint8_t kNullTag = 0xC0;  // null, literal, unlimited access
inline constexpr int kMaxArrayElements = 131070;  // beyond: rangecheck (a count no array could have)
inline constexpr int kMaxArrayLength = 65535;     // beyond (up to the above): limitcheck

// How PSObject::print writes an object: text form (cvs), report form (==, pstack), element by element,
// element by element with dictionary values in report form. Numbers also take a radix >= 8 as the mode.
enum PrintMode : int { kPrintText = 0, kPrintReport = 1, kPrintElements = 2, kPrintElementsReport = 3 };

// Whether a name's text is copied into the name dictionary or kept by pointer (static text only).
enum class TextStorage { Copy, Static };

// 16 bytes: tag (type, executable bit, access), flags, a 16-bit length (string and array length,
// number subtype, mark kind ...), the byte offset of the value inside its VM block (an operator's
// inline kind), and a 64-bit value.
//
// Storage: an object owns nothing. A composite (string, array, packed array, dictionary) points into a
// VM block (VMemory) of the local or global VM named by kObjGlobal; mValue points at its first byte
// or element and mOffset says how far that lies from the block's data, so the block's header is found
// without a registry lookup (VMBlock::fromObject). Names point at their NameRec in the context's name
// dictionary; files, tokens and extended objects at ExtObjects tracked by the VM's save levels.
// A value is valid while the VM block or record it points at lives: save levels and reclaim decide that
// (VMemory). Objects are never shared between contexts.
struct QPS_EXPORT PSObject {
    uint8_t mTag = kNullTag;
    uint8_t mFlags = 0;
    uint16_t mLen = 0;
    uint32_t mOffset = 0;
    union Value {
        int32_t i;
        float r;
        uint8_t* bytes;
        PSObject* elems;
        NameRec* name;
        CPSStream* stream;
        ExtObject* ext;
        void* ptr;
    } mValue{};

    // --- type and attributes ------------------------------------------------------------------
    ObjType type() const { return static_cast<ObjType>(mTag & 0x1F); }
    bool isExec() const { return (mTag & kTagExec) != 0; }
    bool isNull() const { return type() == OT_NULL; }
    // Integers and reals (booleans share the type code but are no numbers).
    bool isNumber() const { return type() == OT_NUMBER && mLen != kNumBool; }
    bool isReal() const { return isNumber() && mLen == kNumReal; }
    bool isInt() const { return isNumber() && (mLen == kNumInt || mLen == kNumInt16); }
    bool isBool() const { return type() == OT_NUMBER && mLen == kNumBool; }
    bool isGlobal() const { return (mFlags & kObjGlobal) != 0; }
    void setExec(bool inExec) { mTag = inExec ? (mTag | kTagExec) : (mTag & ~kTagExec); }
    Access tagAccess() const { return static_cast<Access>(mTag >> 6); }
    // The access level: from the tag, or from the storage's first byte for dictionaries.
    Access access() const {
        return type() == OT_DICT && mValue.elems ? mValue.elems->tagAccess() : tagAccess();
    }
    bool checkAccess(Access inLevel) const { return access() >= inLevel; }
    // Sets the access in the tag and, for dictionaries, in the storage shared by every copy.
    void setAccess(Access inLevel);

    // --- construction (each starts from the null template) ------------------------------------
    void clear() { *this = PSObject(); }
    static PSObject makeNull() { return PSObject(); }
    static PSObject makeInt(int32_t inValue);
    static PSObject makeReal(double inValue);
    static PSObject makeBool(bool inValue);
    static PSObject makeMark(int32_t inKind);
    // A save object: the level it opened and the id of that save (VMemory::saveId).
    static PSObject makeSave(int inLevel, uint32_t inId);
    static PSObject makeOfType(ObjType inType, bool inExec = false);
    void initNumberZero() { *this = makeReal(0.0); }

    // --- numbers (PSNumber.cpp) ---------------------------------------------------------------
    int32_t intValue() const { return mValue.i; }
    float realFloat() const { return mValue.r; }
    // The value of a number as a double, whatever its subtype.
    double numberValue() const { return isReal() ? mValue.r : mValue.i; }
    // Arithmetic in place with the integer-overflow rule: two integers give an integer when the exact
    // result fits in 32 bits, else the exact result as a real.
    void add(PSObject& ioRight);
    void sub(PSObject& ioRight);
    void mul(PSObject& ioRight);
    void neg();
    void abs();
    void sqrt();
    void truncate();
    void toNearest();
    void floorValue();
    void ceilingValue();
    void logicalNot();
    PSError toReal();
    PSError toInteger();
    // An integer object becomes a real in place; the value as a double.
    double realValue();
    // Parses number text (up to the first white-space byte) into this object: 0, syntaxerror,
    // typecheck or rangecheck, the object always holding a valid number.
    PSError parseNumber(const uint16_t* inClasses, const char* inText, size_t inLength);

    // --- identity and printing (TypeTable.cpp) ------------------------------------------------
    bool equals(const PSObject& inOther) const;
    bool notEquals(const PSObject& inOther) const { return !equals(inOther); }
    PSError get(int32_t inIndex, PSObject& outValue) const;
    // An element whatever the object's access: the interpreter's own reading of a font program's
    // data (noaccess Subrs and hint arrays are common), never a job's request.
    PSError element(int32_t inIndex, PSObject& outValue) const;
    PSError put(PSContext& inContext, int32_t inIndex, const PSObject& inValue);
    int print(CPSStream& inStream, int inMode) const;
    // The text form of the object, zero-terminated in the buffer; rangecheck when it was cut.
    PSError toText(PSContext& inContext, char* outBuffer, size_t inSize) const;
    // The type name (arraytype, integertype ...) as a name object.
    PSObject typeName(PSContext& inContext) const;
    bool hasStorage() const;
    // The VM block of a composite, or null for objects without VM storage.
    VMBlock* block() const;
    // The save level at which the storage was created; 0 without storage.
    int saveLevel() const;
    // Whether the storage is local and was made after a save: the restore of that save frees it.
    bool madeAfterSave() const { return !isGlobal() && saveLevel() > 0; }
    // Global storage is never restored, so it may not keep an object made after a save: invalidaccess
    // when this is a global container and the value is one, else noerror. Every write of PostScript
    // into a container checks this, the execution loop's inlined put too.
    PSError checkStore(const PSObject& inValue) const {
        return isGlobal() && inValue.madeAfterSave() ? PSError::invalidaccess : PSError::noerror;
    }
    // The same for inCount values going into a container of global VM (inGlobal) or local VM.
    static PSError checkStores(bool inGlobal, const PSObject* inValues, int32_t inCount) {
        for (int32_t i = 0; inGlobal && i < inCount; ++i) {
            if (inValues[i].madeAfterSave()) return PSError::invalidaccess;
        }
        return PSError::noerror;
    }
    // Before an in-place write into this object's storage: lets the owning VM keep the old contents
    // for restore.
    void noteWrite(PSContext& inContext) const;
    // Marks what the object keeps alive, for VM reclaim (see VMemory::reclaim).
    void mark(PSContext& inContext, int inMode) const;
    // A PDF indirect reference becomes the object it designates (undefined when it is missing or no
    // document is open); any other object stays.
    PSError resolve(PSContext& inContext);
    // Resolves the object and then every reference reachable through its arrays and dictionaries, each
    // composite once; a reference that cannot be loaded stays.
    void resolveAll(PSContext& inContext);

    // --- packing (TypeTable.cpp): the packed-array element form -------------------------------
    size_t packedSize() const;
    uint8_t* pack(uint8_t* outBytes) const;
    const uint8_t* unpack(const uint8_t* inBytes);

    // --- names (PSName.cpp) -------------------------------------------------------------------
    bool makeName(PSContext& inContext, const char* inText, TextStorage inStorage);
    bool makeNameFromString(PSContext& inContext, const PSObject& inString);
    static PSObject nameFromString(PSContext& inContext, const PSObject& inString);
    static PSObject fromName(NameRec* inName, bool inExec);
    size_t getNameText(char* outBuffer, size_t inSize) const;
    size_t copyNameText(char* outBuffer, int32_t inCount) const;

    // --- strings (PSString.cpp) ---------------------------------------------------------------
    static PSObject newString(PSContext& inContext, int32_t inLength);
    static PSObject newStringFrom(PSContext& inContext, const void* inText, int32_t inLength);
    static PSObject makeSubString(const PSObject& inString, int32_t inOffset, int32_t inLength);
    PSObject withLength(int32_t inLength) const;
    PSError getCharCode(uint32_t& outCode) const;
    bool searchString(const PSObject& inSeek, PSObject& outPost, PSObject& outMatch, PSObject& outPre) const;
    bool anchorSearch(const PSObject& inSeek, PSObject& outPost) const;
    int compareString(const PSObject& inOther) const;
    void copyStringTo(void* outBuffer, size_t inSize) const;
    char* getCString(char* outBuffer, size_t inCount) const;

    // --- arrays (PSArray.cpp) -----------------------------------------------------------------
    static PSError newArray(PSContext& inContext, int32_t inCount, PSObject& outArray);
    static PSError newArrayFrom(PSContext& inContext, const PSObject* inObjects, int32_t inCount,
                                PSObject& outArray);
    PSError copyArray(PSContext& inContext, PSObject& outTarget) const;
    PSError resizeArray(PSContext& inContext, int32_t inCount);
    static PSObject makeSubArray(const PSObject& inSource, int32_t inOffset, int32_t inLength);
    PSError getReals(double* outValues, int32_t inCount, int32_t inIndex = 0) const;
    PSError getInts(int32_t* outValues, int32_t inCount, int32_t inIndex = 0) const;
    PSError getIntAt(int32_t inIndex, int32_t& outValue) const;
    PSError setReals(const double* inValues, int32_t inCount, int32_t inIndex = 0);
    PSError setInts(const int32_t* inValues, int32_t inCount, int32_t inIndex = 0);
    PSError setIntAt(int32_t inIndex, int32_t inValue);
    PSError aload(ObjStack& ioStack) const;
    PSError astore(PSContext& inContext, const ObjStack& inStack, int32_t inCount);
    PSError astoreFromStack(PSContext& inContext, const ObjStack& inStack);
    // Structural equality of two arrays (idiom recognition); nesting deeper than 8 compares unequal.
    bool arraysEqual(const PSObject& inOther) const;
    // A packed array holding the elements in packed form.
    static PSError newPackedArray(PSContext& inContext, const PSObject* inObjects, int32_t inCount,
                                  PSObject& outArray);

    // --- dictionaries (PSDict.cpp) ------------------------------------------------------------
    static PSError newDict(PSContext& inContext, int32_t inCapacity, PSObject& outDict,
                           const char* inTag = nullptr);
    PSError dictGet(const PSObject& inKey, PSObject& outValue, PSObject** outSlot = nullptr) const;
    PSError dictGetByName(PSContext& inContext, const char* inText, PSObject& outValue) const;
    PSError dictGetInt(const PSObject& inKey, int32_t& outValue, int32_t inMin, int32_t inMax,
                       int32_t inDefault) const;
    PSError dictGetReal(const PSObject& inKey, double& outValue) const;
    PSError dictGetReals(const PSObject& inKey, double* outValues, int32_t inCapacity, int32_t& outCount) const;
    // Every change (put and undef) lets the VM keep the pairs for restore first and drops the key's
    // cached lookup value, so C++ code may write into any dictionary, one on the dictionary stack too.
    PSError dictPut(PSContext& inContext, const PSObject& inKey, const PSObject& inValue);
    PSError dictPutByName(PSContext& inContext, const char* inText, const PSObject& inValue,
                          bool inSkipCheck = false);
    PSError dictPutInt(PSContext& inContext, const PSObject& inKey, int32_t inValue);
    PSError dictPutReal(PSContext& inContext, const PSObject& inKey, double inValue);
    PSError dictUndef(PSContext& inContext, const PSObject& inKey);
    PSError dictEntry(int32_t inIndex, PSObject& outKey, PSObject& outValue) const;
    int32_t dictLength() const;
    int32_t dictCapacity() const;
    static PSError dictFromStack(PSContext& inContext, const ObjStack& inStack, int32_t inCount,
                                 PSObject& outDict);
    PSError copyDict(PSContext& inContext, PSObject& outTarget, int32_t inExtra) const;

    // --- scanning (Scanner.cpp) ---------------------------------------------------------------
    // An executable token object over a stream; its length is 1 once the stream is at its end.
    static PSObject makeToken(CPSStream* inStream);
    // The next token of a token object: 0 with the object (null at the end of data) and whether it is
    // to be executed, or the scan's error.
    PSError nextToken(PSObject& outObject, bool& outExecute);
};

static_assert(sizeof(PSObject) == 16, "objects are 16 bytes");

// The constructors the execution loop and the operators use most, inline.
inline PSObject PSObject::makeOfType(ObjType inType, bool inExec) {
    PSObject theObject;
    theObject.mTag = static_cast<uint8_t>(kNullTag | inType | (inExec ? kTagExec : 0));
    return theObject;
}

inline PSObject PSObject::makeInt(int32_t inValue) {
    PSObject theObject = makeOfType(OT_NUMBER);
    theObject.mLen = kNumInt;
    theObject.mValue.i = inValue;
    return theObject;
}

inline PSObject PSObject::makeReal(double inValue) {
    PSObject theObject = makeOfType(OT_NUMBER);
    theObject.mLen = kNumReal;
    theObject.mValue.r = static_cast<float>(inValue);
    return theObject;
}

inline PSObject PSObject::makeBool(bool inValue) {
    PSObject theObject = makeOfType(OT_NUMBER);
    theObject.mLen = kNumBool;
    theObject.mValue.i = inValue ? 1 : 0;
    return theObject;
}
