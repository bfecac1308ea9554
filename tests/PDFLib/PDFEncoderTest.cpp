/*
 * Checks password handling and object encryption by letting one handler make the values and a
 * second one verify them. Writer derives the O and U entries from two passwords, and Reader copies
 * only what an encryption dictionary would hold, plus the file ID and a password to try. One test
 * uses fixed values from an existing file instead, so that an error shared by both sides cannot
 * cancel out. The last test covers which objects and strings are left unencrypted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/Objects/PDFGeneric.h"
#include "PDFLib/PDFEncoder.h"

namespace {

// A handler that checks passwords against the values a writing handler made.
PDFEncoder Reader(const PDFEncoder& inWriter, const char* inPassword) {
    PDFEncoder theReader;
    theReader.SetV(inWriter.GetV());
    theReader.SetLength(inWriter.GetLength());
    theReader.SetR(inWriter.GetR());
    theReader.SetP(inWriter.GetP());
    theReader.SetO(inWriter.GetO(), 32);
    theReader.SetU(inWriter.GetU(), 32);
    // The file ID goes into the key, so it has to be the same 16 bytes that Writer uses.
    theReader.SetID(reinterpret_cast<const uint8_t*>("0123456789abcdef"), 16);
    // The same password is offered in both roles, so Authenticate can succeed through either one.
    theReader.SetUserPassword(inPassword);
    theReader.SetOwnerPassword(inPassword);
    return theReader;
}

PDFEncoder Writer(int32_t inType, const char* inUser, const char* inOwner) {
    PDFEncoder theWriter;
    theWriter.SetType(inType);
    theWriter.SetUserPassword(inUser);
    theWriter.SetOwnerPassword(inOwner);
    theWriter.SetID(reinterpret_cast<const uint8_t*>("0123456789abcdef"), 16);
    // Type, passwords and ID must be set before this point, because the O and U values are derived
    // from them.
    theWriter.Setup();
    theWriter.MakeValues();
    return theWriter;
}

// A key length is rounded down to whole bytes, so 100 bits become 96, and is capped at 128. A type
// above 2 becomes 2. Withdrawing the print permission clears the bit with value 4.
TEST(PDFEncoderTest, LengthsAndTypesAreKeptInRange) {
    PDFEncoder theEncoder;
    theEncoder.SetLength(100);
    EXPECT_EQ(theEncoder.GetLength(), 96);
    theEncoder.SetLength(200);
    EXPECT_EQ(theEncoder.GetLength(), 128);
    theEncoder.SetType(5);
    EXPECT_EQ(theEncoder.GetType(), 2);
    EXPECT_EQ(theEncoder.SetPermission(PDFEncoder::kPrint, false) & 4, 0);
}

TEST(PDFEncoderTest, UserAndOwnerPasswordsOpenWhatTheyEncrypted) {
    for (int32_t theType : {1, 2}) {
        const PDFEncoder theWriter = Writer(theType, "user", "owner");
        EXPECT_EQ(theWriter.GetR(), theType == 1 ? 2 : 3);
        EXPECT_TRUE(Reader(theWriter, "user").Authenticate()) << theType;
        // Kept in a variable because authenticating as owner also recovers the user password from
        // the O entry, which is read back below.
        PDFEncoder theOwner = Reader(theWriter, "owner");
        EXPECT_TRUE(theOwner.Authenticate()) << theType;
        EXPECT_STREQ(theOwner.GetUserPassword(), "user");
        EXPECT_FALSE(Reader(theWriter, "wrong").Authenticate()) << theType;
    }
    // The common case of owner-only protection: the empty user password opens the file.
    EXPECT_TRUE(Reader(Writer(2, "", "owner"), "").Authenticate());
}

TEST(PDFEncoderTest, RevisionThreeComparesOnlyTheFirstSixteenBytesOfU) {
    PDFEncoder theWriter = Writer(2, "user", "owner");
    uint8_t theU[32];
    std::memcpy(theU, theWriter.GetU(), 32);
    // In revision 3 only the first half of U is computed and the rest is arbitrary padding, so
    // overwriting it must not matter.
    std::memset(theU + 16, 0x5A, 16);
    theWriter.SetU(theU, 32);
    EXPECT_TRUE(Reader(theWriter, "user").Authenticate());
}

TEST(PDFEncoderTest, RevisionThreeWithA40BitKeyOpensWithEitherPassword) {
    // The encryption dictionary of a file qpdf opens with the empty user password and the owner password
    // "owner" (tests/pssrc/pdf/encrypted/rc4-r3-40.pdf): the owner key's 50 rounds hash 5 bytes each.
    const auto bytes = [](const char* inHex) {
        std::string theBytes;
        // Takes two digits at a time and would drop an odd last one.
        for (size_t i = 0; inHex[i] && inHex[i + 1]; i += 2)
            theBytes.push_back(static_cast<char>(std::stoi(std::string(inHex + i, 2), nullptr, 16)));
        return theBytes;
    };
    const std::string theO = bytes("92ea49ca9dcb5d63ed10da009e9702a403138c6b0db22ead209fc73d70ef86f4");
    const std::string theU = bytes("7b802bb504af7abb1aca082487a5a23c00000000000000000000000000000000");
    const std::string theID = bytes("00112233445566778899aabbccddeeff");
    for (const char* thePassword : {"", "owner"}) {
        PDFEncoder theReader;
        theReader.SetV(2);
        theReader.SetLength(40);
        theReader.SetR(3);
        // The permissions are hashed into the key, so this must be the file's exact signed value,
        // or neither password would open it.
        theReader.SetP(-44);
        theReader.SetO(reinterpret_cast<const uint8_t*>(theO.data()), 32);
        theReader.SetU(reinterpret_cast<const uint8_t*>(theU.data()), 32);
        theReader.SetID(reinterpret_cast<const uint8_t*>(theID.data()), theID.size());
        theReader.SetUserPassword(thePassword);
        theReader.SetOwnerPassword(thePassword);
        EXPECT_TRUE(theReader.Authenticate()) << thePassword;
    }
}

TEST(PDFEncoderTest, ObjectsAreEncryptedButNotTheEncryptionDictionaryOrDeepNesting) {
    PDFEncoder theEncoder = Writer(2, "", "owner");
    PDFGeneric theObject(7, 0, nullptr, PDFTag("plac"), nullptr);
    PDFGeneric theEncrypt(8, 0, nullptr, PDFTag("encr"), nullptr);
    // Naming the encryption dictionary's object exempts it: a reader needs its values in plain
    // form before it can build a key.
    theEncoder.SetEncryptObject(theEncrypt.GetID());
    uint8_t theBytes[5] = {'h', 'e', 'l', 'l', 'o'};
    theEncoder.SetCurrentObject(theEncrypt.GetID(), theEncrypt.GetGeneration());
    theEncoder.EncryptForCurrentObject(theBytes, 5);
    EXPECT_EQ(std::memcmp(theBytes, "hello", 5), 0);
    // The key depends on the object's number and generation, so the current object has to be set
    // before its bytes are encrypted.
    theEncoder.SetCurrentObject(theObject.GetID(), theObject.GetGeneration());
    theEncoder.EncryptForCurrentObject(theBytes, 5);
    EXPECT_NE(std::memcmp(theBytes, "hello", 5), 0);
    // RC4 is its own inverse: applying the key of object 7, generation 0 a second time restores
    // the plain bytes.
    theEncoder.ObjectKey(7, 0, theBytes, 5);
    EXPECT_EQ(std::memcmp(theBytes, "hello", 5), 0);

    // 45 nested arrays: strings below the 40th level stay plain.
    auto theOuter = std::make_unique<ArrayAtom>();
    // Append takes ownership, so raw pointers follow the innermost array. They stay valid as long
    // as theOuter holds the tree.
    ArrayAtom* theInner = theOuter.get();
    for (int i = 0; i < 45; ++i) {
        auto theNext = std::make_unique<ArrayAtom>();
        ArrayAtom* theNextRaw = theNext.get();
        theInner->Append(std::move(theNext));
        theInner = theNextRaw;
    }
    auto theOwned = std::make_unique<StringAtom>("deep", 4);
    StringAtom* theString = theOwned.get();
    theInner->Append(std::move(theOwned));
    theEncoder.EncryptAtom(theOuter.get(), 7, 0, 0);
    // The string lies inside more than 45 arrays, past the depth at which EncryptAtom stops, so
    // its bytes are unchanged.
    EXPECT_EQ(std::memcmp(theString->GetBytes(), "deep", 4), 0);
}

}  // namespace
