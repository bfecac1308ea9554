/*
 * Checks passwords against a PDF's standard encryption dictionary, and works out the document key,
 * the key of each object and the cipher of each stream. The constructor reads the dictionary and
 * tries the empty user password; setUserPassword and setOwnerPassword may try others later. Up to
 * revision 4 the document key is derived from the password with MD5, while revisions 5 and 6
 * decrypt a stored key with a hash of the password. Each successful check ends in accept, which
 * stores the key and the granted permissions that the later calls rely on.
 */
#include "pssrc/pdf/PDFSecurityHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <nettle/nettle-meta.h>
#include <nettle/sha2.h>

#include "SharedCodecs/pdf/MD5.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/filter/AESFilter.h"
#include "pssrc/filter/RC4Filter.h"

namespace {

// The standard's 32-byte password pad string.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Key lengths in bits: RC4 takes no key under 40 bits, and the key is cut from one MD5 digest.
constexpr int32_t kMinKeyBits = 40;
constexpr int32_t kMaxKeyBits = 128;

// AES-256 passwords: UTF-8 bytes, at most 127 of them; U and O hold a 32-byte hash, an 8-byte
// validation salt and an 8-byte key salt.
constexpr size_t kMaxPassword256 = 127;
constexpr size_t kHashBytes = 32;
constexpr size_t kSaltBytes = 8;
// 48 bytes in all: the hash at 0, the validation salt at 32 and the key salt at 40.
constexpr size_t kUserBytes = kHashBytes + 2 * kSaltBytes;

// The hashes of a revision-6 round, picked by the round's AES output.
const nettle_hash* const kRoundHashes[3] = {&nettle_sha256, &nettle_sha384, &nettle_sha512};

// The password hash of revisions 5 (one SHA-256) and 6 (rounds of SHA-256, -384 or -512 over the
// AES-128 encryption of the password, the last hash and the user data repeated 64 times) into outHash.
void passwordHash(int32_t inR, const uint8_t* inPassword, size_t inLength, const uint8_t inSalt[kSaltBytes],
                  const uint8_t* inUser, uint8_t outHash[kHashBytes]) {
    // inUser is null for a user password; for an owner password the 48 bytes of U go into each
    // hash as well.
    const size_t theUser = inUser ? kUserBytes : 0;
    uint8_t theK[SHA512_DIGEST_SIZE];
    sha256_ctx theSha256;
    sha256_init(&theSha256);
    sha256_update(&theSha256, inLength, inPassword);
    sha256_update(&theSha256, kSaltBytes, inSalt);
    if (theUser) sha256_update(&theSha256, theUser, inUser);
    sha256_digest(&theSha256, SHA256_DIGEST_SIZE, theK);
    if (inR == 5) {
        std::memcpy(outHash, theK, kHashBytes);
        return;
    }
    size_t theKLength = SHA256_DIGEST_SIZE;
    // Room for 64 copies of the longest part, 127 + 64 + 48 = 239 bytes, so inLength must not pass
    // kMaxPassword256.
    std::vector<uint8_t> theE(64 * (kMaxPassword256 + SHA512_DIGEST_SIZE + kUserBytes));
    for (int theRound = 0;; ++theRound) {
        // The part's length changes from round to round, as the last hash may have 32, 48 or 64
        // bytes.
        const size_t thePart = inLength + theKLength + theUser;
        for (size_t i = 0; i < 64; ++i) {
            uint8_t* thePlace = theE.data() + i * thePart;
            if (inLength) std::memcpy(thePlace, inPassword, inLength);
            std::memcpy(thePlace + inLength, theK, theKLength);
            if (theUser) std::memcpy(thePlace + inLength + theKLength, inUser, theUser);
        }
        const size_t theLength = 64 * thePart;  // a multiple of 16: 64 times anything
        AESCipher theCipher;
        // The last hash gives both the key (bytes 0 to 15) and the IV (16 to 31); even the
        // shortest digest has the 32 bytes.
        theCipher.setKey(theK, 16);
        uint8_t theIV[16];
        std::memcpy(theIV, theK + 16, sizeof theIV);
        theCipher.encrypt(theIV, theE.data(), theLength);
        // The first 16 bytes as a number modulo 3: 256 is 1 modulo 3, so the sum of the bytes.
        unsigned theSum = 0;
        for (size_t i = 0; i < 16; ++i) theSum += theE[i];
        const nettle_hash& theHash = *kRoundHashes[theSum % 3];
        sha512_ctx theContext;  // the largest of the three
        theHash.init(&theContext);
        theHash.update(&theContext, theLength, theE.data());
        theHash.digest(&theContext, theHash.digest_size, theK);
        theKLength = theHash.digest_size;
        // At least 64 rounds run. The 64th ends the loop if the last encrypted byte is at most 32,
        // the 65th if it is at most 33, and so on. A byte cannot pass 255, so the loop ends after
        // 287 rounds at the latest.
        if (theRound >= 63 && theE[theLength - 1] <= theRound + 1 - 32) break;
    }
    std::memcpy(outHash, theK, kHashBytes);
}

// A password of three bytes is followed by the first 29 pad bytes, one of 32 or more is cut to 32,
// and a null text gives the pad string alone.
void padPassword(const uint8_t* inText, size_t inLength, uint8_t outPadded[32]) {
    const size_t theLength = std::min<size_t>(inText ? inLength : 0, 32);
    if (theLength > 0) std::memcpy(outPadded, inText, theLength);
    std::memcpy(outPadded + theLength, kPadding, 32 - theLength);
}

// RC4 XORs a key stream onto the bytes, so the same call encrypts and decrypts. If the cipher
// refuses the key, the bytes stay as they are.
void applyRC4(const uint8_t* inKey, size_t inKeyLength, uint8_t* ioBytes, size_t inLength) {
    RC4Cipher theCipher;
    if (theCipher.setKey(inKey, inKeyLength)) theCipher.crypt(ioBytes, inLength);
}

// The RC4 passes of revision 3 over the bytes: the key XORed with each pass number, in the order given.
void applyRC4Passes(const uint8_t* inKey, size_t inKeyLength, uint8_t* ioBytes, size_t inLength, bool inDescending) {
    // Every pass starts a fresh cipher, and pass number 0 uses the key unchanged. Running the
    // passes again with the same key restores the bytes. theKey holds 16 bytes, so inKeyLength
    // must not be greater.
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
    // outValue is left alone on false, which lets a caller put a default there first.
    PSObject theValue;
    if (inDict.dictGetByName(inContext, inKey, theValue) != PSError::noerror || !theValue.isNumber()) return false;
    if (theValue.isInt()) {
        outValue = theValue.intValue();
    } else {
        const double theReal = std::trunc(theValue.numberValue());
        // A P written as 4294967292 and read as a real becomes -4, the same 32 bits. A magnitude
        // of 2^32 or more gives 0.
        outValue = std::fabs(theReal) < 4294967296.0 ? static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(theReal))) : 0;
    }
    return true;
}

// The bytes of a string entry into outBytes (zero-filled, at most its size); false when it is no
// string. outLength, when given, receives the string's own length.
bool getStringBytes(PSContext& inContext, const PSObject& inDict, const char* inKey, uint8_t* outBytes, size_t inSize,
                    size_t* outLength = nullptr) {
    PSObject theValue;
    if (inDict.dictGetByName(inContext, inKey, theValue) != PSError::noerror || theValue.type() != OT_STRING) return false;
    std::memset(outBytes, 0, inSize);
    if (theValue.mLen > 0) std::memcpy(outBytes, theValue.mValue.bytes, std::min<size_t>(theValue.mLen, inSize));
    // The string's own length lets the caller tell a short string from a full one, which the zero
    // filling would hide.
    if (outLength) *outLength = theValue.mLen;
    return true;
}

}  // namespace

PDFSecurityHandler::PDFSecurityHandler(PSContext& inContext, const PSObject& inEncrypt, const PSObject& inID) {
    if (!read(inContext, inEncrypt, inID)) {
        // An unreadable dictionary is flagged here, whereas a readable one of an unsupported kind
        // makes read return true and is caught through supported().
        mFlags |= kUnusable;
        return;
    }
    if (mV == 5) {
        uint8_t theKey[kMaxKeyBytes];
        // For V 5 there is a key only once a password has matched, so nothing is stored on
        // failure.
        if (supported() && checkPassword256("", 0, false, theKey)) accept(theKey, permissions(mP));
        return;
    }
    // The empty user password's key stands until a password is accepted.
    uint8_t thePadded[32];
    padPassword(nullptr, 0, thePadded);
    uint8_t theKey[kMaxKeyBytes] = {};
    const bool theAccepted = supported() && checkUserPassword(thePadded, theKey);
    // Stored even when the check failed, since checkUserPassword fills in the key before it
    // compares.
    std::memcpy(mKey, theKey, sizeof mKey);
    if (theAccepted) accept(theKey, permissions(mP));
}

// False means the dictionary cannot be used at all: another filter than Standard, or no R, V, P or
// O of the right type. An unsupported version still returns true, with mSupported telling the
// difference.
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
    // Crypt filters ask for 128-bit keys unless Length says otherwise.
    int32_t theBits = mV == 4 ? kMaxKeyBits : kMinKeyBits;
    // If Length is missing or no number, theBits keeps the default set above.
    getInteger(inContext, inEncrypt, "Length", theBits);
    // Bits become whole bytes: 40 gives 5, 128 gives 16, and 256 is cut to 128 first. For V 5 the
    // result is replaced further down.
    mKeyLength = std::clamp(theBits, kMinKeyBits, kMaxKeyBits) / 8;
    size_t theOLength = 0;
    size_t theULength = 0;
    if (!getStringBytes(inContext, inEncrypt, "O", mO, sizeof mO, &theOLength)) return false;
    getStringBytes(inContext, inEncrypt, "U", mU, sizeof mU, &theULength);
    // Only the first string of the ID array enters the key. Without one mID stays empty and adds
    // nothing to the hashes.
    PSObject theFirst;
    if ((inID.type() == OT_ARRAY || inID.type() == OT_PACKEDARRAY) && inID.get(0, theFirst) == PSError::noerror &&
        theFirst.type() == OT_STRING && theFirst.mLen > 0)
        mID.assign(theFirst.mValue.bytes, theFirst.mValue.bytes + theFirst.mLen);
    // V and R must fit together: V 1 or 2 with R 2 or 3 needs no crypt filters, while V 4 with R 4
    // and V 5 with R 5 or 6 depend on them.
    if (mV >= 1 && mV <= 2 && mR >= 2 && mR <= 3) {
        mSupported = true;
    } else if ((mV == 4 && mR == 4) || (mV == 5 && (mR == 5 || mR == 6))) {
        mSupported = readCryptFilters(inContext, inEncrypt);
        if (mV == 5) {
            mKeyLength = kMaxKeyBytes;
            size_t theOELength = 0;
            size_t theUELength = 0;
            // Each string carries its hash and salts whole, or the file cannot be opened.
            mSupported = mSupported && theOLength >= kUserBytes && theULength >= kUserBytes &&
                         getStringBytes(inContext, inEncrypt, "OE", mOE, sizeof mOE, &theOELength) &&
                         theOELength >= sizeof mOE &&
                         getStringBytes(inContext, inEncrypt, "UE", mUE, sizeof mUE, &theUELength) &&
                         theUELength >= sizeof mUE;
        }
    }
    if (!supported()) inContext.message("Unsupported encryption\n");
    return true;
}

// False makes the whole document unsupported. A single filter in CF with an unknown method is
// enough, whether or not a stream uses it.
bool PDFSecurityHandler::readCryptFilters(PSContext& inContext, const PSObject& inEncrypt) {
    PSObject theValue;
    if (inEncrypt.dictGetByName(inContext, "EncryptMetadata", theValue) == PSError::noerror && theValue.isBool())
        mEncryptMetadata = theValue.mValue.i != 0;
    PSObject theFilters;
    if (inEncrypt.dictGetByName(inContext, "CF", theFilters) == PSError::noerror && theFilters.type() == OT_DICT) {
        // The loop runs over the dictionary's capacity, so a slot without a usable name and
        // dictionary is skipped.
        for (int32_t i = 0; i < theFilters.dictCapacity(); ++i) {
            PSObject theName, theFilter;
            char theText[64] = {};
            if (theFilters.dictEntry(i, theName, theFilter) != PSError::noerror || theName.type() != OT_NAME ||
                theName.getNameText(theText, sizeof theText) == 0 || theFilter.type() != OT_DICT)
                continue;
            // A filter without CFM counts as None and leaves its data as it is.
            char theMethod[16] = "None";
            PSObject theCFM;
            if (theFilter.dictGetByName(inContext, "CFM", theCFM) == PSError::noerror &&
                (theCFM.type() != OT_NAME || theCFM.getNameText(theMethod, sizeof theMethod) == 0))
                return false;
            Method theKnown;
            if (std::strcmp(theMethod, "None") == 0)
                theKnown = Method::kIdentity;
            else if (mV == 4 && std::strcmp(theMethod, "V2") == 0)
                theKnown = Method::kRC4;
            else if (mV == 4 && std::strcmp(theMethod, "AESV2") == 0)
                theKnown = Method::kAES128;
            else if (mV == 5 && std::strcmp(theMethod, "AESV3") == 0)
                theKnown = Method::kAES256;
            else
                return false;
            mCryptFilters.emplace_back(theText, theKnown);
        }
    }
    // Each default names Identity or a filter of CF; embedded files default to the streams' filter.
    const auto theDefault = [&](const char* inKey, Method& outMethod) {
        // A missing entry keeps this preset and so means no encryption; a name that is neither
        // Identity nor in mCryptFilters fails.
        char theName[64] = "Identity";
        PSObject theEntry;
        if (inEncrypt.dictGetByName(inContext, inKey, theEntry) == PSError::noerror &&
            (theEntry.type() != OT_NAME || theEntry.getNameText(theName, sizeof theName) == 0))
            return false;
        outMethod = Method::kIdentity;
        if (std::strcmp(theName, "Identity") == 0) return true;
        for (const auto& [theFilter, theMethod] : mCryptFilters)
            if (theFilter == theName) {
                outMethod = theMethod;
                return true;
            }
        return false;
    };
    if (!theDefault("StmF", mStreamMethod) || !theDefault("StrF", mStringMethod)) return false;
    // Set before EFF is looked at, so that without EFF embedded files follow the streams; a
    // present EFF then replaces it.
    mFileMethod = mStreamMethod;
    PSObject theEntry;
    return inEncrypt.dictGetByName(inContext, "EFF", theEntry) != PSError::noerror || theDefault("EFF", mFileMethod);
}

// Hashes the padded password, O, P, the ID and, for clear metadata from revision 4 on, four bytes
// of 0xFF. The order is fixed by the standard, and any change to it gives another key. The key is
// then tested by rebuilding U from it.
bool PDFSecurityHandler::checkUserPassword(const uint8_t inPadded[32], uint8_t outKey[16]) const {
    // P goes in with its low byte first, whatever the machine's byte order: -4 gives FC FF FF FF.
    const uint8_t theP[4] = {static_cast<uint8_t>(mP), static_cast<uint8_t>(mP >> 8), static_cast<uint8_t>(mP >> 16),
                             static_cast<uint8_t>(mP >> 24)};
    MD5 theHash;
    theHash.Add(inPadded, 32);
    theHash.Add(mO, 32);
    theHash.Add(theP, sizeof theP);
    theHash.Add(mID.data(), mID.size());
    if (mR >= 4 && !mEncryptMetadata) {
        constexpr uint8_t kClearMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        theHash.Add(kClearMetadata, sizeof kClearMetadata);
    }
    uint8_t theDigest[16];
    theHash.Finish(theDigest);
    const size_t theKeyLength = static_cast<size_t>(mKeyLength);
    // From revision 3 on, the digest is hashed 50 times more, each time over only as many bytes as
    // the key has.
    if (mR >= 3)
        for (int i = 0; i < 50; ++i) MD5Digest(theDigest, theKeyLength, theDigest);
    // All 16 digest bytes are copied, though only the first mKeyLength of them serve as key. This
    // comes before the check because the constructor keeps the key of a failed attempt.
    std::memcpy(outKey, theDigest, 16);

    uint8_t theU[32];
    // In revision 2, U is the pad string encrypted once with the key, so all 32 bytes must match.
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
    // From revision 3 on, only the first 16 bytes of U come from the computation, so the rest is
    // not compared.
    return std::memcmp(theU, mU, 16) == 0;
}

// The password is hashed twice with different salts: the hash with the validation salt must equal
// the stored one, and the hash with the key salt decrypts OE or UE. outKey is written only after
// the password has matched.
bool PDFSecurityHandler::checkPassword256(const char* inText, size_t inLength, bool inOwner, uint8_t outKey[32]) const {
    const auto* thePassword = reinterpret_cast<const uint8_t*>(inText);
    // Cutting at 127 bytes also keeps the password within the buffer passwordHash sets up.
    const size_t theLength = std::min(inText ? inLength : 0, kMaxPassword256);
    const uint8_t* theString = inOwner ? mO : mU;
    // The owner's hashes also cover U, which ties the owner password to this user entry.
    const uint8_t* theUser = inOwner ? mU : nullptr;
    uint8_t theHash[kHashBytes];
    passwordHash(mR, thePassword, theLength, theString + kHashBytes, theUser, theHash);
    if (std::memcmp(theHash, theString, kHashBytes) != 0) return false;
    // The key salt's hash decrypts the document key (CBC from a zero IV, no padding).
    passwordHash(mR, thePassword, theLength, theString + kHashBytes + kSaltBytes, theUser, theHash);
    AESCipher theCipher;
    theCipher.setKey(theHash, sizeof theHash);
    uint8_t theIV[AESCipher::kBlock] = {};
    std::memcpy(outKey, inOwner ? mOE : mUE, kMaxKeyBytes);
    theCipher.decrypt(theIV, outKey, kMaxKeyBytes);
    return true;
}

void PDFSecurityHandler::accept(const uint8_t inKey[kMaxKeyBytes], uint32_t inGranted) {
    // The whole of mKey is copied, so callers zero their buffers first: checkUserPassword fills
    // only 16 bytes.
    std::memcpy(mKey, inKey, sizeof mKey);
    mAccepted = true;
    // In mFlags the permissions sit one bit higher than in their constants. They are added, so a
    // later password can widen what an earlier one granted but never narrow it.
    mFlags |= inGranted << 1;
}

// Returns 1 for a match and 0 otherwise; after 0 the stored key and permissions are as before, so
// another password can be tried.
int PDFSecurityHandler::setUserPassword(const char* inText, size_t inLength) {
    if (!supported()) return 0;
    uint8_t theKey[kMaxKeyBytes] = {};
    if (mV == 5) {
        if (!checkPassword256(inText, inLength, false, theKey)) return 0;
        accept(theKey, permissions(mP));
        return 1;
    }
    uint8_t thePadded[32];
    padPassword(reinterpret_cast<const uint8_t*>(inText), inLength, thePadded);
    if (!checkUserPassword(thePadded, theKey)) return 0;
    accept(theKey, permissions(mP));
    return 1;
}

int PDFSecurityHandler::setOwnerPassword(const char* inText, size_t inLength) {
    if (!supported()) return 0;
    uint8_t theKey[kMaxKeyBytes] = {};
    if (mV == 5) {
        if (!checkPassword256(inText, inLength, true, theKey)) return 0;
        // The owner password grants printing and copying whatever P says.
        accept(theKey, kPermitPrinting | kPermitCopying);
        return 1;
    }
    // O is the padded user password encrypted with a key made from the owner password.
    uint8_t thePadded[32];
    padPassword(reinterpret_cast<const uint8_t*>(inText), inLength, thePadded);
    const size_t theKeyLength = static_cast<size_t>(mKeyLength);
    uint8_t theDigest[16];
    // The key for O comes from the owner password alone, without P or the ID: one MD5, and from
    // revision 3 on 50 more over the key's length.
    MD5Digest(thePadded, 32, theDigest);
    if (mR >= 3)
        for (int i = 0; i < 50; ++i) MD5Digest(theDigest, theKeyLength, theDigest);
    uint8_t theUser[32];
    // Worked on in a copy, as checkUserPassword needs mO unchanged for its hash.
    std::memcpy(theUser, mO, 32);
    if (mR == 2)
        applyRC4(theDigest, theKeyLength, theUser, 32);
    else
        applyRC4Passes(theDigest, theKeyLength, theUser, 32, true);
    // The decrypted bytes are already a padded password, so they go to the check directly. A wrong
    // owner password gives other bytes, which fail there.
    if (!checkUserPassword(theUser, theKey)) return 0;
    accept(theKey, kPermitPrinting | kPermitCopying);
    return 1;
}

// Writes the object's key to outKey and returns its length in bytes; 0 means the data is not
// encrypted. outKey must have room for kMaxKeyBytes.
int PDFSecurityHandler::objectKey(uint8_t* outKey, int32_t inObject, int32_t inGeneration, Method inMethod) const {
    if (inMethod == Method::kIdentity) return 0;
    if (inMethod == Method::kAES256) {
        // AES-256 uses the document key for every object, without mixing in the number.
        std::memcpy(outKey, mKey, kMaxKeyBytes);
        return static_cast<int>(kMaxKeyBytes);
    }
    // The document key, the object's number and generation, and for AES the salt "sAlT".
    uint8_t theInput[16 + 5 + 4];
    // The cap keeps the key, the five number bytes and the four salt bytes within theInput.
    const size_t theKeyLength = static_cast<size_t>(std::min(mKeyLength, 16));
    std::memcpy(theInput, mKey, theKeyLength);
    // Three bytes of the object number and two of the generation, low byte first: object 258 of
    // generation 0 gives 02 01 00 00 00.
    theInput[theKeyLength] = static_cast<uint8_t>(inObject);
    theInput[theKeyLength + 1] = static_cast<uint8_t>(inObject >> 8);
    theInput[theKeyLength + 2] = static_cast<uint8_t>(inObject >> 16);
    theInput[theKeyLength + 3] = static_cast<uint8_t>(inGeneration);
    theInput[theKeyLength + 4] = static_cast<uint8_t>(inGeneration >> 8);
    if (inMethod == Method::kAES128) {
        std::memcpy(theInput + theKeyLength + 5, "sAlT", 4);
        MD5Digest(theInput, theKeyLength + 9, outKey);
        return 16;
    }
    MD5Digest(theInput, theKeyLength + 5, outKey);
    // The key is five bytes longer than the document key, up to the 16 of the digest: 5 gives 10
    // and 16 stays 16. AES-128 above always takes all 16.
    return std::min(mKeyLength + 5, 16);
}

// The tests run from the strongest rule to the weakest: stream types that stay clear, a crypt
// filter named by the stream, the method for embedded files, then the default for streams.
PDFSecurityHandler::Method PDFSecurityHandler::streamMethod(const char* inType, const char* inCryptFilter) const {
    // Cross-reference streams are never encrypted; metadata stays clear when the dictionary says so.
    if (inType && std::strcmp(inType, "XRef") == 0) return Method::kIdentity;
    if (inType && !mEncryptMetadata && std::strcmp(inType, "Metadata") == 0) return Method::kIdentity;
    // Crypt filters count only from V 4 on. A name not found in mCryptFilters falls through to the
    // defaults below.
    if (inCryptFilter && mV >= 4) {
        if (std::strcmp(inCryptFilter, "Identity") == 0) return Method::kIdentity;
        for (const auto& [theFilter, theMethod] : mCryptFilters)
            if (theFilter == inCryptFilter) return theMethod;
    }
    if (inType && std::strcmp(inType, "EmbeddedFile") == 0) return mFileMethod;
    return mStreamMethod;
}

const char* PDFSecurityHandler::pageError() const {
    // Tested first, because no password can help with an encryption that is not supported. A null
    // result means a password has been accepted.
    if (!supported()) return kUnsupportedEncryption;
    return mAccepted ? nullptr : kPasswordIncorrect;
}

uint32_t PDFSecurityHandler::permissions(int32_t inP) {
    // The bit of value 4 in P allows printing and that of value 16 copying: -4 has both set, while
    // 4 allows printing alone.
    return ((inP & 4) ? kPermitPrinting : 0u) | ((inP & 16) ? kPermitCopying : 0u);
}
