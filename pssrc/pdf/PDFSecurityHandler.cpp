#include "pssrc/pdf/PDFSecurityHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SharedCodecs/pdf/MD5.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/filter/RC4Filter.h"

namespace {

// The standard's 32-byte password pad string.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Key lengths in bits: RC4 takes no key under 40 bits, and the key is cut from one MD5 digest.
constexpr int32_t kMinKeyBits = 40;
constexpr int32_t kMaxKeyBits = 128;

void padPassword(const uint8_t* inText, size_t inLength, uint8_t outPadded[32]) {
    const size_t theLength = std::min<size_t>(inText ? inLength : 0, 32);
    if (theLength > 0) std::memcpy(outPadded, inText, theLength);
    std::memcpy(outPadded + theLength, kPadding, 32 - theLength);
}

void applyRC4(const uint8_t* inKey, size_t inKeyLength, uint8_t* ioBytes, size_t inLength) {
    RC4Cipher theCipher;
    if (theCipher.setKey(inKey, inKeyLength)) theCipher.crypt(ioBytes, inLength);
}

// The RC4 passes of revision 3 over the bytes: the key XORed with each pass number, in the order given.
void applyRC4Passes(const uint8_t* inKey, size_t inKeyLength, uint8_t* ioBytes, size_t inLength, bool inDescending) {
    for (int thePass = 0; thePass < 20; ++thePass) {
        const uint8_t theXor = static_cast<uint8_t>(inDescending ? 19 - thePass : thePass);
        uint8_t theKey[16];
        for (size_t k = 0; k < inKeyLength; ++k) theKey[k] = inKey[k] ^ theXor;
        applyRC4(theKey, inKeyLength, ioBytes, inLength);
    }
}

// An entry read as an integer (a real truncated, one written unsigned wrapped to 32 bits); false when
// missing or no number.
bool getInteger(PSContext& inContext, const PSObject& inDict, const char* inKey, int32_t& outValue) {
    PSObject theValue;
    if (inDict.dictGetByName(inContext, inKey, theValue) != PSError::noerror || !theValue.isNumber()) return false;
    if (theValue.isInt()) {
        outValue = theValue.intValue();
    } else {
        const double theReal = std::trunc(theValue.numberValue());
        outValue = std::fabs(theReal) < 4294967296.0 ? static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(theReal))) : 0;
    }
    return true;
}

// The bytes of a string entry into outBytes (zero-filled, at most its size); false when it is no string.
bool getStringBytes(PSContext& inContext, const PSObject& inDict, const char* inKey, uint8_t* outBytes, size_t inSize) {
    PSObject theValue;
    if (inDict.dictGetByName(inContext, inKey, theValue) != PSError::noerror || theValue.type() != OT_STRING) return false;
    std::memset(outBytes, 0, inSize);
    if (theValue.mLen > 0) std::memcpy(outBytes, theValue.mValue.bytes, std::min<size_t>(theValue.mLen, inSize));
    return true;
}

}  // namespace

PDFSecurityHandler::PDFSecurityHandler(PSContext& inContext, const PSObject& inEncrypt, const PSObject& inID) {
    if (!read(inContext, inEncrypt, inID)) {
        mFlags |= kUnusable;
        return;
    }
    // The empty user password's key stands until a password is accepted.
    uint8_t thePadded[32];
    padPassword(nullptr, 0, thePadded);
    uint8_t theKey[16];
    const bool theAccepted = supported() && checkUserPassword(thePadded, theKey);
    std::memcpy(mKey, theKey, sizeof mKey);
    if (theAccepted) accept(theKey, permissions(mP));
}

bool PDFSecurityHandler::read(PSContext& inContext, const PSObject& inEncrypt, const PSObject& inID) {
    PSObject theFilter;
    char theName[16] = {};
    if (inEncrypt.type() != OT_DICT || inEncrypt.dictGetByName(inContext, "Filter", theFilter) != PSError::noerror ||
        theFilter.type() != OT_NAME || theFilter.getNameText(theName, sizeof theName) == 0 ||
        std::strcmp(theName, "Standard") != 0) {
        inContext.message("Unsupported encryption\n");
        return false;
    }
    if (!getInteger(inContext, inEncrypt, "R", mR)) {
        inContext.message("Missing Encrypt (R)\n");
        return false;
    }
    if (!getInteger(inContext, inEncrypt, "V", mV)) {
        inContext.message("Missing Encrypt (V)\n");
        return false;
    }
    if (!getInteger(inContext, inEncrypt, "P", mP)) {
        inContext.message("Missing Encrypt (P)\n");
        return false;
    }
    int32_t theBits = kMinKeyBits;
    getInteger(inContext, inEncrypt, "Length", theBits);
    mKeyLength = std::clamp(theBits, kMinKeyBits, kMaxKeyBits) / 8;
    if (!getStringBytes(inContext, inEncrypt, "O", mO, sizeof mO)) return false;
    getStringBytes(inContext, inEncrypt, "U", mU, sizeof mU);
    PSObject theFirst;
    if ((inID.type() == OT_ARRAY || inID.type() == OT_PACKEDARRAY) && inID.get(0, theFirst) == PSError::noerror &&
        theFirst.type() == OT_STRING && theFirst.mLen > 0)
        mID.assign(theFirst.mValue.bytes, theFirst.mValue.bytes + theFirst.mLen);
    if (!supported()) inContext.message("Unsupported encryption\n");
    return true;
}

bool PDFSecurityHandler::checkUserPassword(const uint8_t inPadded[32], uint8_t outKey[16]) const {
    const uint8_t theP[4] = {static_cast<uint8_t>(mP), static_cast<uint8_t>(mP >> 8), static_cast<uint8_t>(mP >> 16),
                             static_cast<uint8_t>(mP >> 24)};
    MD5 theHash;
    theHash.Add(inPadded, 32);
    theHash.Add(mO, sizeof mO);
    theHash.Add(theP, sizeof theP);
    theHash.Add(mID.data(), mID.size());
    uint8_t theDigest[16];
    theHash.Finish(theDigest);
    const size_t theKeyLength = static_cast<size_t>(mKeyLength);
    if (mR == 3)
        for (int i = 0; i < 50; ++i) MD5Digest(theDigest, theKeyLength, theDigest);
    std::memcpy(outKey, theDigest, 16);

    uint8_t theU[32];
    if (mR == 2) {
        std::memcpy(theU, kPadding, 32);
        applyRC4(outKey, theKeyLength, theU, 32);
        return std::memcmp(theU, mU, 32) == 0;
    }
    MD5 theCheck;
    theCheck.Add(kPadding, 32);
    theCheck.Add(mID.data(), mID.size());
    theCheck.Finish(theU);
    applyRC4Passes(outKey, theKeyLength, theU, 16, false);
    return std::memcmp(theU, mU, 16) == 0;
}

void PDFSecurityHandler::accept(const uint8_t inKey[16], uint32_t inGranted) {
    std::memcpy(mKey, inKey, sizeof mKey);
    mAccepted = true;
    mFlags |= inGranted << 1;
}

int PDFSecurityHandler::setUserPassword(const char* inText, size_t inLength) {
    if (!supported()) return 0;
    uint8_t thePadded[32];
    padPassword(reinterpret_cast<const uint8_t*>(inText), inLength, thePadded);
    uint8_t theKey[16];
    if (!checkUserPassword(thePadded, theKey)) return 0;
    accept(theKey, permissions(mP));
    return 1;
}

int PDFSecurityHandler::setOwnerPassword(const char* inText, size_t inLength) {
    if (!supported()) return 0;
    // O is the padded user password encrypted with a key made from the owner password.
    uint8_t thePadded[32];
    padPassword(reinterpret_cast<const uint8_t*>(inText), inLength, thePadded);
    uint8_t theDigest[16];
    MD5Digest(thePadded, 32, theDigest);
    if (mR == 3)
        for (int i = 0; i < 50; ++i) MD5Digest(theDigest, 16, theDigest);
    uint8_t theUser[32];
    std::memcpy(theUser, mO, 32);
    if (mR == 2)
        applyRC4(theDigest, static_cast<size_t>(mKeyLength), theUser, 32);
    else
        applyRC4Passes(theDigest, static_cast<size_t>(mKeyLength), theUser, 32, true);
    uint8_t theKey[16];
    if (!checkUserPassword(theUser, theKey)) return 0;
    accept(theKey, kPermitPrinting | kPermitCopying);
    return 1;
}

int PDFSecurityHandler::objectKey(uint8_t outKey[16], int32_t inObject, int32_t inGeneration) const {
    uint8_t theInput[16 + 5];
    const size_t theKeyLength = static_cast<size_t>(mKeyLength);
    std::memcpy(theInput, mKey, theKeyLength);
    theInput[theKeyLength] = static_cast<uint8_t>(inObject);
    theInput[theKeyLength + 1] = static_cast<uint8_t>(inObject >> 8);
    theInput[theKeyLength + 2] = static_cast<uint8_t>(inObject >> 16);
    theInput[theKeyLength + 3] = static_cast<uint8_t>(inGeneration);
    theInput[theKeyLength + 4] = static_cast<uint8_t>(inGeneration >> 8);
    MD5Digest(theInput, theKeyLength + 5, outKey);
    return std::min(mKeyLength + 5, 16);
}

const char* PDFSecurityHandler::pageError() const {
    if (!supported()) return kUnsupportedEncryption;
    return mAccepted ? nullptr : kPasswordIncorrect;
}

uint32_t PDFSecurityHandler::permissions(int32_t inP) {
    return ((inP & 4) ? kPermitPrinting : 0u) | ((inP & 16) ? kPermitCopying : 0u);
}
