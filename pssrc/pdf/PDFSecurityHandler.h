// The standard security handler of encrypted PDF files: revisions 2 and 3 (RC4 keyed through MD5),
// revision 4 (crypt filters: RC4 or AES-128) and revisions 5 and 6 (AES-256 with SHA-2 password hashes).
// It checks passwords against the trailer's Encrypt dictionary and gives the key of each object. The document
// makes it from the trailer, owns it and frees it with itself; it keeps copies of what it reads, so the
// dictionary may go. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PSContext;
struct PSObject;

class PDFSecurityHandler {
public:
    // Granted permissions, as bits of permissions() and granted().
    enum Permission : uint32_t { kPermitPrinting = 0x1, kPermitCopying = 0x2 };

    // The texts a page fails with when no password opens the file or its encryption is not supported.
    static constexpr const char* kPasswordIncorrect = "PDF password is incorrect.";
    static constexpr const char* kUnsupportedEncryption = "PDF uses unsupported encryption algorithm.";

    // How one kind of data is encrypted: not at all, RC4 or AES-128 with the object's key, AES-256 with
    // the document key.
    enum class Method : uint8_t { kIdentity, kRC4, kAES128, kAES256 };
    // The longest key objectKey writes.
    static constexpr size_t kMaxKeyBytes = 32;

    // Reads the dictionary (its values direct: the document resolves them first) and the first string
    // of the ID array, reports a dictionary it cannot use through the context's messages, and tries the
    // empty user password.
    PDFSecurityHandler(PSContext& inContext, const PSObject& inEncrypt, const PSObject& inID);

    // 1 when the text (of which 32 bytes count; 127 bytes of UTF-8 for AES-256) is the user password: the
    // granted permissions are then in force. 0 otherwise, leaving the key of the password last accepted.
    int setUserPassword(const char* inText, size_t inLength);
    // 1 when the text is the owner password: printing and copying are then in force as well.
    int setOwnerPassword(const char* inText, size_t inLength);

    // Writes the key of one object for the method (at most 16 bytes but for AES-256, which takes the
    // document key of 32) and answers its length; 0 for kIdentity.
    int objectKey(uint8_t* outKey, int32_t inObject, int32_t inGeneration, Method inMethod = Method::kRC4) const;

    // The method of strings.
    Method stringMethod() const { return mStringMethod; }
    // The method of a stream's data, given its Type (null: none) and the crypt filter its Filter names
    // first (null: none; a name the dictionary does not define gives the streams' default).
    Method streamMethod(const char* inType, const char* inCryptFilter) const;

    // The dictionary could be read (filter Standard, R, V and P present, O a string).
    bool usable() const { return (mFlags & kUnusable) == 0; }
    // Usable, and an algorithm this handler implements: V 1 or 2 with R 2 or 3, V 4 with R 4 and crypt
    // filters of known methods, V 5 with R 5 or 6 and AES-256.
    bool supported() const { return usable() && mSupported; }
    // A password (the empty user password included) has been accepted.
    bool accepted() const { return mAccepted; }
    // Null when pages may be drawn, else the text pages fail with.
    const char* pageError() const;

    // The granted permissions of a P value.
    static uint32_t permissions(int32_t inP);
    // The permissions in force (none until a password is accepted).
    uint32_t granted() const { return (mFlags >> 1) & (kPermitPrinting | kPermitCopying); }

private:
    enum Flag : uint32_t { kUnusable = 0x1 };

    // Reads the entries; false (after a message) when the dictionary cannot be used.
    bool read(PSContext& inContext, const PSObject& inEncrypt, const PSObject& inID);
    // Reads the crypt filters of V 4 and 5 (CF, StmF, StrF, EFF, EncryptMetadata); false when one names
    // a filter or method it does not know, or the key strings of AES-256 are too short.
    bool readCryptFilters(PSContext& inContext, const PSObject& inEncrypt);
    // The document key of a password (padded to 32 bytes) into outKey; true when the password is the
    // user password, checked against U.
    bool checkUserPassword(const uint8_t inPadded[32], uint8_t outKey[16]) const;
    // AES-256: true, and the document key from UE (user) or OE (owner) into outKey, when the text is
    // that password.
    bool checkPassword256(const char* inText, size_t inLength, bool inOwner, uint8_t outKey[32]) const;
    // Takes the key of an accepted password and puts the permissions in force.
    void accept(const uint8_t inKey[kMaxKeyBytes], uint32_t inGranted);

    uint8_t mKey[kMaxKeyBytes] = {};
    int32_t mKeyLength = 5;  // bytes of mKey in use: Length / 8 (32 for AES-256)
    int32_t mR = 0;
    int32_t mV = 0;
    int32_t mP = 0;
    uint8_t mO[48] = {};  // RC4 revisions use the first 32 bytes
    uint8_t mU[48] = {};
    uint8_t mOE[32] = {};
    uint8_t mUE[32] = {};
    std::vector<uint8_t> mID;  // the first string of ID
    std::vector<std::pair<std::string, Method>> mCryptFilters;  // the CF dictionary
    Method mStreamMethod = Method::kRC4;
    Method mStringMethod = Method::kRC4;
    Method mFileMethod = Method::kRC4;  // embedded files
    bool mEncryptMetadata = true;
    bool mSupported = false;
    uint32_t mFlags = 0;  // Flag, then the permissions in force shifted left by one
    bool mAccepted = false;
};
