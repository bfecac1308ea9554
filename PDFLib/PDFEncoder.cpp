/*
 * Turns passwords into RC4 keys with MD5, and uses the keys to make or check O and U and to cipher
 * the strings and streams of an object. The file key depends on the user password, O, P, the ID,
 * the revision and the length. For writing, Setup therefore comes before MakeValues; for reading,
 * the dictionary's values are set before Authenticate. ObjectKey derives the file key at its first
 * use and keeps it, so those inputs must be final by then; only Setup drops the kept key.
 */
#include "PDFLib/PDFEncoder.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/PDFBuffer.h"
#include "SharedCodecs/pdf/MD5.h"
#include "SharedCodecs/pdf/RC4.h"
#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr int32_t kMaxEncryptDepth = 40;

// The zeros go in first, because clear alone would leave the characters in the string's storage.
void WipeText(std::string& ioText) {
    std::fill(ioText.begin(), ioText.end(), '\0');
    ioText.clear();
}

}  // namespace

PDFEncoder::~PDFEncoder() {
    WipeText(mUserPassword);
    WipeText(mOwnerPassword);
}

// Rounds down to whole bytes after clamping: 47 becomes 40, 200 becomes 128.
void PDFEncoder::SetLength(int32_t inBits) { mLength = std::clamp(inBits, 0, 128) / 8 * 8; }

// Types 0 and 1 overwrite the length and type 2 keeps one already set within 40 to 128, so the
// order of SetLength and SetType matters.
void PDFEncoder::SetType(int32_t inType) {
    mType = std::clamp(inType, 0, 2);
    if (mType == 0)
        mLength = 0;
    else if (mType == 1)
        mLength = 40;
    else
        mLength = std::clamp(mLength, 40, 128);
}

void PDFEncoder::SetO(const uint8_t* inBytes, size_t inLength) {
    if (inBytes && inLength >= 32)
        std::memcpy(mO, inBytes, 32);
}

void PDFEncoder::SetU(const uint8_t* inBytes, size_t inLength) {
    if (inBytes && inLength >= 32)
        std::memcpy(mU, inBytes, 32);
}

// O comes first, since the key behind U hashes mO.
void PDFEncoder::MakeValues() {
    ComputeO(mO);
    ComputeUValue(mU);
}

// P is part of the file key, so a change after MakeValues no longer matches the stored U.
int32_t PDFEncoder::SetPermission(Permission inBit, bool inAllowed) {
    mP = inAllowed ? (mP | inBit) : (mP & ~inBit);
    return mP;
}

// Type 1 gives revision 2 with 40 bits, type 2 revision 3 with 128 bits, whatever length was set
// before. The format wants the two lowest bits of P clear and bits 0xC0 set, and from revision 3
// the upper 20 bits set as well: the default 0xFFFC becomes 0xFFFFFFFC, which is -4, for type 2.
void PDFEncoder::Setup() {
    MV_ASSERT((mType >= 1) && (mType <= 3));
    mKeyLen = 0;
    mLength = std::clamp(mLength, 40, 128);
    mR = 2;
    mV = mType;
    if (mType == 1) {
        mLength = 40;
        mP &= 0xFFFF;
    } else if (mType > 1) {
        mLength = 128;
        mR = 3;
    }
    if (static_cast<uint32_t>(mP) > 0xFFFF)
        mR = 3;
    mP &= ~3;
    mP |= 0xC0;
    if (mR > 2)
        mP |= static_cast<int32_t>(0xFFFFF000u);
}

// Revision 2 ignores the length and uses 5 bytes; for revision 3, 128 bits give 16.
size_t PDFEncoder::KeyLength() const {
    // A Length outside 40..128 would make a key RC4 cannot take or one longer than the digest.
    return mR > 2 ? std::clamp<size_t>(static_cast<size_t>(std::max(mLength, 0)) / 8, 5, 16) : 5;
}

// Fills up to 32 bytes from the start of kPadding and returns how many were added: a password of 5
// characters gets 27. Characters past the 32nd are ignored.
size_t PDFEncoder::PadPassword(const std::string& inPassword, uint8_t outPadded[32]) {
    const size_t theLength = std::min<size_t>(inPassword.size(), 32);
    std::memcpy(outPadded, inPassword.data(), theLength);
    std::memcpy(outPadded + theLength, kPadding, 32 - theLength);
    return 32 - theLength;
}

void PDFEncoder::DeriveKey(const std::string& inPassword, uint8_t outKey[16], size_t& outLength) {
    uint8_t thePadded[32];
    PadPassword(inPassword, thePadded);
    // P is hashed as four bytes, lowest first, whatever the machine's byte order. The order of the
    // Add calls is fixed by the format, and another order gives another key.
    const uint8_t theP[4] = {static_cast<uint8_t>(mP), static_cast<uint8_t>(mP >> 8), static_cast<uint8_t>(mP >> 16),
                             static_cast<uint8_t>(mP >> 24)};
    MD5 theHash;
    theHash.Add(thePadded, 32);
    theHash.Add(mO, 32);
    theHash.Add(theP, 4);
    theHash.Add(mID.data(), mID.size());
    uint8_t theDigest[16];
    theHash.Finish(theDigest);
    outLength = KeyLength();
    if (mR >= 3)
        for (int i = 0; i < 50; ++i) {
            MD5 theRound;
            theRound.Add(theDigest, outLength);  // the first n bytes, as the format defines
            theRound.Finish(theDigest);
        }
    std::memcpy(outKey, theDigest, outLength);
}

// Unlike DeriveKey, this hashes the password alone, and its 50 extra rounds take all 16 digest
// bytes whatever the key length.
void PDFEncoder::OwnerKey(const std::string& inPassword, uint8_t outKey[16], size_t& outLength) {
    uint8_t thePadded[32];
    PadPassword(inPassword, thePadded);
    uint8_t theDigest[16];
    MD5 theHash;
    theHash.Add(thePadded, 32);
    theHash.Finish(theDigest);
    if (mR >= 3)
        for (int i = 0; i < 50; ++i) {
            MD5 theRound;
            theRound.Add(theDigest, 16);
            theRound.Finish(theDigest);
        }
    outLength = KeyLength();
    std::memcpy(outKey, theDigest, outLength);
}

// Encrypts the padded user password with the owner's key, so that the owner password can later
// recover it. Without an owner password the user password takes its place.
int32_t PDFEncoder::ComputeO(uint8_t outO[32]) {
    uint8_t theKey[16];
    size_t theKeyLength = 0;
    OwnerKey(mOwnerPassword.empty() ? mUserPassword : mOwnerPassword, theKey, theKeyLength);
    PadPassword(mUserPassword, outO);
    RC4Apply(theKey, theKeyLength, outO, 32);
    // Together with the pass above this makes 20 passes, the first with the plain key and the
    // others with each key byte XORed with 1 to 19.
    if (mR > 2)
        for (uint8_t i = 1; i <= 19; ++i) {
            uint8_t theRoundKey[16];
            for (size_t k = 0; k < theKeyLength; ++k)
                theRoundKey[k] = theKey[k] ^ i;
            RC4Apply(theRoundKey, theKeyLength, outO, 32);
        }
    return 32;
}

int32_t PDFEncoder::ComputeURev2(uint8_t outU[32]) {
    uint8_t theKey[16];
    size_t theKeyLength = 0;
    DeriveKey(mUserPassword, theKey, theKeyLength);
    std::memcpy(outU, kPadding, 32);
    RC4Apply(theKey, theKeyLength, outU, 32);
    return 32;
}

// Only the first 16 bytes depend on the password. The other 16 are filler, 0x61 to 0x70, which
// Authenticate leaves out of its comparison for revision 3.
int32_t PDFEncoder::ComputeU(uint8_t outU[32]) {
    MD5 theHash;
    theHash.Add(kPadding, 32);
    theHash.Add(mID.data(), mID.size());
    theHash.Finish(outU);
    uint8_t theKey[16];
    size_t theKeyLength = 0;
    DeriveKey(mUserPassword, theKey, theKeyLength);
    RC4Apply(theKey, theKeyLength, outU, 16);
    for (uint8_t i = 1; i <= 19; ++i) {
        uint8_t theRoundKey[16];
        for (size_t k = 0; k < theKeyLength; ++k)
            theRoundKey[k] = theKey[k] ^ i;
        RC4Apply(theRoundKey, theKeyLength, outU, 16);
    }
    for (int i = 16; i < 32; ++i)
        outU[i] = static_cast<uint8_t>(0x61 + i - 16);
    return 32;
}

// Other revisions give 0 and leave outU untouched, so Authenticate fails for them.
int32_t PDFEncoder::ComputeUValue(uint8_t outU[32]) {
    if (mR == 2)
        return ComputeURev2(outU);
    if (mR == 3)
        return ComputeU(outU);
    return 0;
}

// Tries the text as user password, then as owner password. After the second try mUserPassword
// holds what was decrypted from O, so a caller must set the password again before another attempt.
bool PDFEncoder::Authenticate() {
    const size_t theCompared = mR == 2 ? 32 : 16;
    uint8_t theU[32];
    if (ComputeUValue(theU) > 0 && std::memcmp(theU, mU, theCompared) == 0)
        return true;
    CheckOwnerPassword();
    return ComputeUValue(theU) > 0 && std::memcmp(theU, mU, theCompared) == 0;
}

void PDFEncoder::CheckOwnerPassword() {
    uint8_t theKey[16];
    size_t theKeyLength = 0;
    OwnerKey(mUserPassword, theKey, theKeyLength);
    uint8_t theText[32];
    std::memcpy(theText, mO, 32);
    if (mR == 2) {
        RC4Apply(theKey, theKeyLength, theText, 32);
    } else {
        // Takes off the 20 passes of ComputeO; i = 0 is the pass with the plain key.
        for (int i = 19; i >= 0; --i) {
            uint8_t theRoundKey[16];
            for (size_t k = 0; k < theKeyLength; ++k)
                theRoundKey[k] = theKey[k] ^ static_cast<uint8_t>(i);
            RC4Apply(theRoundKey, theKeyLength, theText, 32);
        }
    }
    // Finds the first place from which the rest equals the start of the padding: for "abc", bytes
    // 3 to 31 match and the length is 3. Without a match all 32 bytes are password. A password
    // that itself ends like the padding is cut shorter, but PadPassword restores the same 32
    // bytes.
    size_t theLength = 32;
    for (size_t i = 0; i < 32; ++i)
        if (std::memcmp(theText + i, kPadding, 32 - i) == 0) {
            theLength = i;
            break;
        }
    // The typed text is saved as owner password before the recovered user password overwrites it.
    mOwnerPassword = mUserPassword;
    mUserPassword.assign(reinterpret_cast<const char*>(theText), theLength);
}

void PDFEncoder::ObjectKey(int32_t inID, int32_t inGeneration, uint8_t* ioData, size_t inLength) {
    if (mKeyLen == 0)
        DeriveKey(mUserPassword, mKey, mKeyLen);
    MV_ASSERT(mKeyLen);
    if (mKeyLen == 0)
        return;
    // Three bytes of the number and two of the generation go behind the file key, which stays
    // intact for the next object; mKey has 21 bytes for 16 + 5. Object 300 adds 2C 01 00.
    mKey[mKeyLen] = static_cast<uint8_t>(inID);
    mKey[mKeyLen + 1] = static_cast<uint8_t>(inID >> 8);
    mKey[mKeyLen + 2] = static_cast<uint8_t>(inID >> 16);
    mKey[mKeyLen + 3] = static_cast<uint8_t>(inGeneration);
    mKey[mKeyLen + 4] = static_cast<uint8_t>(inGeneration >> 8);
    uint8_t theDigest[16];
    MD5 theHash;
    theHash.Add(mKey, mKeyLen + 5);
    theHash.Finish(theDigest);
    // A 5-byte file key gives a 10-byte object key; a 16-byte one is limited to the digest's 16.
    RC4Apply(theDigest, std::min<size_t>(mKeyLen + 5, 16), ioData, inLength);
}

// Changes the atom in place. Nested atoms use the number of the object that contains them, and
// since RC4 is its own inverse the same walk also decrypts. Dictionary keys and references stay as
// they are, as does anything nested deeper than kMaxEncryptDepth.
void PDFEncoder::EncryptAtom(Atom* inAtom, int32_t inID, int32_t inGeneration, int32_t inDepth) {
    if (!inAtom || inDepth > kMaxEncryptDepth)
        return;
    switch (inAtom->GetType()) {
    case kStringAtom: {
        auto* theString = static_cast<StringAtom*>(inAtom);
        ObjectKey(inID, inGeneration, theString->GetBytesForUpdate(), theString->GetLength());
        break;
    }
    case kArrayAtom: {
        auto* theArray = static_cast<ArrayAtom*>(inAtom);
        for (size_t i = 0; i < theArray->GetCount(); ++i)
            EncryptAtom(theArray->GetAt(i), inID, inGeneration, inDepth + 1);
        break;
    }
    case kDictAtom:
        for (auto& theEntry : static_cast<DictAtom*>(inAtom)->GetMap())
            EncryptAtom(theEntry.second.get(), inID, inGeneration, inDepth + 1);
        break;
    case kStreamAtom: {
        auto* theStream = static_cast<StreamAtom*>(inAtom);
        EncryptAtom(theStream->GetDict(), inID, inGeneration, inDepth + 1);
        if (theStream->GetDataLength() > 0)
            ObjectKey(inID, inGeneration, theStream->GetBuffer()->GetData(), theStream->GetDataLength());
        break;
    }
    default:
        break;
    }
}

// SetCurrentObject and SetEncryptObject must both have been called; otherwise the bytes stay plain
// and the case is reported.
void PDFEncoder::EncryptForCurrentObject(uint8_t* ioData, size_t inLength) {
    if (!mCurrent || !mEncryptID) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(mObj) && (mEncrypt)");
        return;
    }
    if (mCurrent->id == *mEncryptID || mCurrent->id == -1)
        return;
    ObjectKey(mCurrent->id, mCurrent->generation, ioData, inLength);
}
