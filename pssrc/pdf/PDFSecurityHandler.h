// The standard security handler of encrypted PDF files, revisions 2 and 3 (RC4 keyed through MD5): checks
// passwords against the trailer's Encrypt dictionary and gives the RC4 key of each object. The document
// makes it from the trailer, owns it and frees it with itself; it keeps copies of what it reads, so the
// dictionary may go. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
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

    // Reads the dictionary (its values direct: the document resolves them first) and the first string
    // of the ID array, reports a dictionary it cannot use through the context's messages, and tries the
    // empty user password.
    PDFSecurityHandler(PSContext& inContext, const PSObject& inEncrypt, const PSObject& inID);

    // 1 when the text (of which 32 bytes count) is the user password: the granted permissions are then
    // in force. 0 otherwise, leaving the key of the password last accepted.
    int setUserPassword(const char* inText, size_t inLength);
    // 1 when the text is the owner password: printing and copying are then in force as well.
    int setOwnerPassword(const char* inText, size_t inLength);

    // Writes the RC4 key of one object (at most 16 bytes) and answers its length.
    int objectKey(uint8_t outKey[16], int32_t inObject, int32_t inGeneration) const;

    // The dictionary could be read (filter Standard, R, V and P present, O a string).
    bool usable() const { return (mFlags & kUnusable) == 0; }
    // Usable, and an algorithm this handler implements (V 1 or 2, R 2 or 3).
    bool supported() const { return usable() && mV >= 1 && mV <= 2 && mR >= 2 && mR <= 3; }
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
    // The document key of a password (padded to 32 bytes) into outKey; true when the password is the
    // user password, checked against U.
    bool checkUserPassword(const uint8_t inPadded[32], uint8_t outKey[16]) const;
    // Takes the key of an accepted password and puts the permissions in force.
    void accept(const uint8_t inKey[16], uint32_t inGranted);

    uint8_t mKey[16] = {};
    int32_t mKeyLength = 5;  // bytes of mKey in use: Length / 8
    int32_t mR = 0;
    int32_t mV = 0;
    int32_t mP = 0;
    uint8_t mO[32] = {};
    uint8_t mU[32] = {};
    std::vector<uint8_t> mID;  // the first string of ID
    uint32_t mFlags = 0;  // Flag, then the permissions in force shifted left by one
    bool mAccepted = false;
};
