#include "pssrc/font/Type1Font.h"

#include "pssrc/core/PSContext.h"
#include "pssrc/font/StringArrayStream.h"

PSError PrivateHints::read(PSContext&, const PSObject&) { return PSError::noerror; }

Type1Program::Type1Program(PSContext& ioContext, const PSObject& inFontDict) : mContext(ioContext) {
    (void)inFontDict;
    lenIV = 4;
}
std::unique_ptr<Type1Program> Type1Program::clone() const {
    auto theCopy = std::unique_ptr<Type1Program>(new Type1Program(mContext));
    theCopy->mPrivate = mPrivate;
    theCopy->mCharStrings = mCharStrings;
    theCopy->lenIV = lenIV;
    theCopy->hints = hints;
    return theCopy;
}
PSError Type1Program::mapCID(const PSObject&) { return PSError::undefined; }
bool Type1Program::isGlyphProc(const PSObject&, PSObject&) { return false; }
bool Type1Program::getSubr(int32_t, PSObject&) { return false; }
bool Type1Program::getOtherSubr(int32_t, PSObject&) { return false; }
const uint8_t* Type1Program::getCharstring(const PSObject&, int32_t& outLength) {
    outLength = 0;
    return nullptr;
}
const uint8_t* Type1Program::getSubrCharstring(int32_t, int32_t& outLength) {
    outLength = 0;
    return nullptr;
}
void Type1Program::mark(PSContext&, int) const {}

CIDType0Program::CIDType0Program(PSContext& ioContext, const PSObject&) : mContext(ioContext) {}
CIDType0Program::~CIDType0Program() = default;
PSError CIDType0Program::mapCID(const PSObject&) { return PSError::undefined; }
bool CIDType0Program::getOtherSubr(int32_t, PSObject&) { return false; }
const uint8_t* CIDType0Program::getCharstring(const PSObject&, int32_t& outLength) {
    outLength = 0;
    return nullptr;
}
const uint8_t* CIDType0Program::getSubrCharstring(int32_t, int32_t& outLength) {
    outLength = 0;
    return nullptr;
}
void CIDType0Program::mark(PSContext&, int) const {}
PSError loadFDArray(PSContext&, PSObject&) { return PSError::noerror; }
