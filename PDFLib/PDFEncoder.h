// The standard security handler, revisions 2 (RC4, 40-bit key) and 3 (RC4, up to 128 bits): checks a
// password against a file's encryption dictionary, then decrypts or encrypts strings and streams object
// by object; for writing it computes the O and U values. Passwords never leave the handler in a message.
// One document's handler, used by one thread.
#pragma once

#include "PDFLib/Atoms/Atom.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PDFEncoder : public AtomCipher {
public:
    PDFEncoder() = default;
    virtual ~PDFEncoder();
    PDFEncoder(const PDFEncoder&) = default;
    PDFEncoder& operator=(const PDFEncoder&) = default;

    // MD5 and RC4 are the library's own here, so opening a hash never fails: always 0.
    int32_t OpenProvider() const { return mError; }
    void SetUserPassword(const char* inPassword) { mUserPassword = inPassword ? inPassword : ""; }
    void SetOwnerPassword(const char* inPassword) { mOwnerPassword = inPassword ? inPassword : ""; }
    void SetLength(int32_t inBits);  // a multiple of 8, 0..128
    void SetType(int32_t inType);  // 0 none, 1 RC4 40-bit, 2 RC4 128-bit
    const char* GetUserPassword() const { return mUserPassword.c_str(); }
    const char* GetOwnerPassword() const { return mOwnerPassword.c_str(); }
    int32_t GetLength() const { return mLength; }
    int32_t GetType() const { return mType; }
    void SetV(int32_t inV) { mV = inV; }
    void SetR(int32_t inR) { mR = inR; }
    void SetO(const uint8_t* inBytes, size_t inLength);  // ignored below 32 bytes
    void SetU(const uint8_t* inBytes, size_t inLength);
    void SetP(int32_t inP) { mP = inP; }
    void SetID(const uint8_t* inBytes, size_t inLength) { mID.assign(inBytes, inBytes + inLength); }
    int32_t GetV() const { return mV; }
    int32_t GetR() const { return mR; }
    int32_t GetP() const { return mP; }
    const uint8_t* GetO() const { return mO; }
    const uint8_t* GetU() const { return mU; }
    int32_t GetOULength() const { return 32; }
    void MakeValues();

    enum Permission : int32_t {
        kPrint = 4, kModify = 8, kCopy = 16, kAnnotate = 32,
        kFillForms = 256, kExtract = 512, kAssemble = 1024, kHighQualityPrint = 2048,
    };
    int32_t SetPermission(Permission inBit, bool inAllowed);
    bool HasPermission(Permission inBit) const { return (mP & inBit) != 0; }

    // Derives V, R, Length and P for writing from the type.
    void Setup();
    int32_t RequiredMinorVersion() const { return mV < 2 ? 1 : 4; }
    // True when the user password (or, failing that, the same text as owner password) fits.
    bool Authenticate();
    // RC4 over the bytes in place with the key of object (number, generation).
    void ObjectKey(int32_t inID, int32_t inGeneration, uint8_t* ioData, size_t inLength);
    void EncryptAtom(Atom* inAtom, int32_t inID, int32_t inGeneration, int32_t inDepth);
    // RC4 with the key of the object being written; the encryption dictionary and the trailer (number
    // -1) stay plain.
    void EncryptForCurrentObject(uint8_t* ioData, size_t inLength);
    void Encrypt(uint8_t* ioData, size_t inLength) override { EncryptForCurrentObject(ioData, inLength); }
    void SetEncryptObject(int32_t inID) { mEncryptID = inID; }
    void SetCurrentObject(int32_t inID, int32_t inGeneration) { mCurrent = ObjectNumber{inID, inGeneration}; }
    void CheckOwnerPassword();
    int32_t ComputeUValue(uint8_t outU[32]);
    int32_t ComputeO(uint8_t outO[32]);
    int32_t ComputeURev2(uint8_t outU[32]);
    int32_t ComputeU(uint8_t outU[32]);
    void OwnerKey(const std::string& inPassword, uint8_t outKey[16], size_t& outLength);
    void DeriveKey(const std::string& inPassword, uint8_t outKey[16], size_t& outLength);
    static size_t PadPassword(const std::string& inPassword, uint8_t outPadded[32]);

private:
    size_t KeyLength() const;

    int32_t mType = 0;
    int32_t mV = 2;
    int32_t mLength = 0;
    int32_t mR = 3;
    uint8_t mO[32] = {};
    uint8_t mU[32] = {};
    std::vector<uint8_t> mID;
    int32_t mP = 0xFFFC;
    int32_t mError = 0;
    uint8_t mKey[21] = {};
    size_t mKeyLen = 0;
    std::string mUserPassword;
    std::string mOwnerPassword;
    struct ObjectNumber {
        int32_t id;
        int32_t generation;
    };
    std::optional<ObjectNumber> mCurrent;  // the object being written
    std::optional<int32_t> mEncryptID;  // the encryption dictionary's object
};
