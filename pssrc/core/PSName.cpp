// Name objects.
#include <algorithm>
#include <cstring>

#include "pssrc/core/NameDictionary.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/SystemNames.h"

PSObject PSObject::fromName(NameRec* inName, bool inExec) {
    PSObject theObject = makeOfType(OT_NAME, inExec);
    theObject.mValue.name = inName;
    return theObject;
}

// Makes a literal name; when interning yields no record, the old value is still replaced, by null.
bool PSObject::makeName(PSContext& inContext, const char* inText, TextStorage inStorage) {
    NameRec* theName = inContext.internName(inText, -1, inStorage, kName_FromCText);
    *this = theName ? fromName(theName, false) : PSObject();
    return theName != nullptr;
}

bool PSObject::makeNameFromString(PSContext& inContext, const PSObject& inString) {
    // Copied because the string's bytes can be overwritten or freed while the name lives on. They
    // are read before *this is assigned, so an object can convert itself.
    NameRec* theName = inContext.internName(reinterpret_cast<const char*>(inString.mValue.bytes), inString.mLen,
                                            TextStorage::Copy, kName_FromString);
    *this = theName ? fromName(theName, false) : PSObject();
    return theName != nullptr;
}

// Failure shows only as a null object, since the bool is dropped.
PSObject PSObject::nameFromString(PSContext& inContext, const PSObject& inString) {
    PSObject theName;
    theName.makeNameFromString(inContext, inString);
    return theName;
}

size_t PSObject::getNameText(char* outBuffer, size_t inSize) const {
    // Without this, inSize - 1 would wrap around; nothing is written, not even the terminator.
    if (inSize == 0) return 0;
    // Cuts to leave room for the zero: "typecheck" with size 5 gives "type" and 4.
    const size_t theCount = std::min(static_cast<size_t>(mValue.name->length), inSize - 1);
    std::memcpy(outBuffer, mValue.name->text, theCount);
    outBuffer[theCount] = 0;
    return theCount;
}

size_t PSObject::copyNameText(char* outBuffer, int32_t inCount) const {
    const int32_t theLength = mValue.name->length;
    // A negative or too large count means the whole name; no terminator is added.
    const size_t theCount = static_cast<size_t>(inCount >= 0 && inCount < theLength ? inCount : theLength);
    std::memcpy(outBuffer, mValue.name->text, theCount);
    return theCount;
}
