/*
 * Keeps the user parameters as plain fields and flag bits, and moves them in and out of PostScript
 * dictionaries. Two tables tie system names to fields and to flag bits, and set and toDict both
 * walk them, so a new row is stored and reported without further code. setFromDict filters the
 * entries and hands them to set, except for two stack limits, which live in the operand stack and
 * the interpreter; toDict gathers both kinds into one dictionary.
 */
#include "pssrc/core/UserParams.h"

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/NameDictionary.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/SystemNames.h"

namespace {

// The 16- and 32-bit fields by their system names.
struct NumberField {
    int16_t name;
    // Exactly one of the two pointers is set in each row of kFields; set and toDict test short16
    // to tell which.
    int16_t UserParams::*short16;
    int32_t UserParams::*long32;
};

constexpr NumberField kFields[] = {
    {kName_MaxFontItem, &UserParams::maxFontItem, nullptr},
    {kName_MinFontCompress, &UserParams::minFontCompress, nullptr},
    {kName_MaxUPathItem, &UserParams::maxUPathItem, nullptr},
    {kName_MaxFormItem, &UserParams::maxFormItem, nullptr},
    {kName_MaxPatternItem, &UserParams::maxPatternItem, nullptr},
    {kName_MaxScreenItem, &UserParams::maxScreenItem, nullptr},
    {kName_VMReclaim, &UserParams::vmReclaim, nullptr},
    {kName_currentobjectformat, &UserParams::objectFormat, nullptr},
    {kName_MaxLocalVM, nullptr, &UserParams::maxLocalVM},
    {kName_VMThreshold, nullptr, &UserParams::vmThreshold},
};

struct FlagField {
    int16_t name;
    uint16_t bit;
};

constexpr FlagField kFlags[] = {
    {kName_AccurateScreens, kUserAccurateScreens},
    {kName_IdiomRecognition, kUserIdiomRecognition},
};

}  // namespace

PSError UserParams::set(const PSObject& inName, int32_t inValue) {
    if (inName.type() != OT_NAME) return PSError::undefined;
    // Names are matched by their index, not their text, so the tables need only the kName_
    // constants.
    const int16_t theIndex = inName.mValue.name->mIndex;
    for (const FlagField& theFlag : kFlags) {
        if (theFlag.name == theIndex) {
            // Any nonzero value sets the bit and zero clears it; the other flags stay as they
            // were.
            flags = static_cast<uint16_t>(inValue ? (flags | theFlag.bit) : (flags & ~theFlag.bit));
            return PSError::noerror;
        }
    }
    for (const NumberField& theField : kFields) {
        if (theField.name != theIndex) continue;
        if (theField.short16) {
            // A 16-bit parameter keeps the value in force when given one it cannot hold.
            if (inValue < INT16_MIN || inValue > INT16_MAX) return PSError::limitcheck;
            this->*theField.short16 = static_cast<int16_t>(inValue);
        } else {
            this->*theField.long32 = inValue;
        }
        return PSError::noerror;
    }
    return PSError::undefined;
}

PSError UserParams::setFromDict(PSContext& ioContext, const PSObject& inDict) {
    if (inDict.type() != OT_DICT) return PSError::typecheck;
    // Every slot: the entries lie where their keys hash, not in the first dictLength slots.
    const int32_t theCapacity = inDict.dictCapacity();
    for (int32_t i = 0; i < theCapacity; ++i) {
        PSObject theKey, theValue;
        if (inDict.dictEntry(i, theKey, theValue) != PSError::noerror) continue;
        // AccurateScreens and IdiomRecognition are booleans: true sets their flags.
        if (theKey.type() != OT_NAME || !(theValue.isNumber() || theValue.isBool())) continue;
        // Converts the local copy in place, so mValue.i is valid below for booleans and reals too.
        if (theValue.toInteger() != PSError::noerror) continue;
        const int32_t theInt = theValue.mValue.i;
        if (theKey.mValue.name->mIndex == kName_MaxOpStack) ioContext.operands().setLimit(theInt);
        else if (theKey.mValue.name->mIndex == kName_MaxDictStack) ioContext.interpreter().setDictStackLimit(theInt);
        else set(theKey, theInt);
    }
    return PSError::noerror;
}

PSError UserParams::toDict(PSContext& inContext, PSObject& outDict) const {
    // Ten number fields, three stack limits and two flags make 15 entries, which fit the 16 asked
    // for; count again when adding a row.
    MV_TRY(PSObject::newDict(inContext, 16, outDict));
    for (const NumberField& theField : kFields) {
        // A 16-bit field widens with its sign, so a vmReclaim of -2 is reported as -2.
        const int32_t theValue = theField.short16 ? this->*theField.short16 : this->*theField.long32;
        outDict.dictPutInt(inContext, inContext.systemName(theField.name), theValue);
    }
    outDict.dictPutInt(inContext, inContext.systemName(kName_MaxOpStack), inContext.operands().limit());
    outDict.dictPutInt(inContext, inContext.systemName(kName_MaxDictStack), inContext.interpreter().dictStackLimit());
    outDict.dictPutInt(inContext, inContext.systemName(kName_MaxExecStack), inContext.interpreter().execStack().limit());
    for (const FlagField& theFlag : kFlags) {
        outDict.dictPut(inContext, inContext.systemName(theFlag.name), PSObject::makeBool((flags & theFlag.bit) != 0));
    }
    return PSError::noerror;
}
