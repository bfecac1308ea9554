// The standard security handler on qpdf-encrypted files (tests/pssrc/pdf/make-encrypted-fixtures.sh; its
// revision-3 40-bit file is written by the script and checked by qpdf):
// which passwords open them, the permissions then in force, the key kept across a wrong password, the
// encryption it refuses, the method each kind of data takes, and strings and streams decrypted with its
// object keys beside qpdf's own decryption of the same file.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "SharedCodecs/pdf/PDFObjectScan.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/filter/AESFilter.h"
#include "pssrc/filter/RC4Filter.h"
#include "pssrc/pdf/PDFSecurityHandler.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kQPDF = "/usr/bin/qpdf";
// The first 32 characters run from 0 to v, so the last eight, w to D, show whether a revision
// looks beyond 32. Revisions 2 to 4 must ignore them and the AES-256 revisions must heed them.
constexpr const char* kLongPassword = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 characters

fs::path Fixture(const std::string& inName) {
    return fs::path(MV_SOURCE_DIR) / "tests/pssrc/pdf/encrypted" / (inName + ".pdf");
}

// One fixture file and what the tests need of it, read by the object scan and regular expressions (qpdf
// writes the encryption dictionary and the trailer's ID directly).
struct EncryptedFile {
    std::string bytes;
    PDFObjectScan scan;

    explicit EncryptedFile(const std::string& inName) : bytes(mvtest::ReadFileBytes(Fixture(inName))) {
        // The scan runs over the string held in this struct, so the offsets it reports are indexes
        // into bytes, and object() and trailer() use them as such.
        scan = ScanPDFObjects(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // The text of object n from its "obj" keyword to its "endobj".
    std::string object(int32_t inNumber) const {
        // Objects are matched by number alone, and the first match wins. A number the scan did not
        // find gives an empty string, which is also what follows from a failed reference() lookup
        // returning -1.
        for (const PDFScannedObject& theObject : scan.objects)
            if (theObject.number == inNumber) {
                // The search starts at the object's offset and steps over the three letters of the
                // keyword, so for "5 0 obj" the text begins right after the j. It ends at the
                // first "endobj" from there on.
                const size_t theStart = bytes.find("obj", static_cast<size_t>(theObject.offset)) + 3;
                return bytes.substr(theStart, bytes.find("endobj", theStart) - theStart);
            }
        return std::string();
    }
    // The number of the object the trailer (or an object's text) refers to under the key.
    static int32_t reference(const std::string& inText, const std::string& inKey) {
        std::smatch theMatch;
        // The key is pasted into the pattern as regular expression text, so a caller may pass more
        // than a name: "Kids \\[" finds the first reference in the Kids array. Only generation 0
        // matches, which is also the generation the tests pass to objectKey.
        const std::regex theReference("/" + inKey + "\\s*([0-9]+) 0 R");
        return std::regex_search(inText, theMatch, theReference) ? std::stoi(theMatch[1]) : -1;
    }
    // This runs from the trailer's offset to the end of the file, so it also holds whatever
    // follows the trailer dictionary.
    std::string trailer() const { return bytes.substr(static_cast<size_t>(scan.trailer)); }
    std::string idArray() const {
        std::smatch theMatch;
        // The trailer needs a named string, because the match results keep iterators into the text
        // searched and would dangle if it were a temporary.
        const std::string theTrailer = trailer();
        return std::regex_search(theTrailer, theMatch, std::regex(R"(/ID\s*(\[[^\]]*\]))")) ? theMatch[1].str() : "[]";
    }
};

// Holds the interpreter context a handler is built on. The tests declare it before the handler, so
// the handler is destroyed first and never outlives the context it was given.
class SecurityContext {
public:
    PSContext context;

    // A handler made from the dictionary and ID array written in PostScript.
    std::unique_ptr<PDFSecurityHandler> make(const std::string& inEncrypt, const std::string& inID) {
        // The dictionary and the array are run as a PostScript program, which leaves them on the
        // operand stack as real objects. PDF's << >>, [ ] and <hex> notation is valid PostScript
        // too, so text cut from a file works as well as text written in a test.
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString((inEncrypt + " " + inID).c_str(), -1);
        EXPECT_FALSE(theInterp.failed()) << theInterp.errorText();
        ObjStack& theOperands = context.operands();
        // Fewer than two operands means the text did not leave both objects. The null result stops
        // the calling test at its ASSERT_TRUE instead of reading below the stack.
        if (theOperands.depth() < 2) return nullptr;
        // The dictionary was pushed first and so lies one below the ID array. The operands are
        // popped once the handler has been built from them.
        auto theHandler = std::make_unique<PDFSecurityHandler>(context, theOperands.top(1), theOperands.top(0));
        theOperands.pop(2);
        return theHandler;
    }
    std::unique_ptr<PDFSecurityHandler> make(const EncryptedFile& inFile) {
        // Follows the trailer's Encrypt reference to the dictionary's object. The file is needed
        // just for this call, so callers can pass a temporary.
        return make(inFile.object(EncryptedFile::reference(inFile.trailer(), "Encrypt")), inFile.idArray());
    }
};

std::string Key(const PDFSecurityHandler& inHandler, int32_t inObject) {
    // Sixteen bytes are enough for the RC4 files this is called with, whose object keys are cut at
    // 16. Code that may meet AES-256 keys uses kMaxKeyBytes instead.
    uint8_t theKey[16];
    const int theLength = inHandler.objectKey(theKey, inObject, 0);
    return std::string(reinterpret_cast<const char*>(theKey), static_cast<size_t>(theLength));
}

constexpr uint32_t kBoth = PDFSecurityHandler::kPermitPrinting | PDFSecurityHandler::kPermitCopying;
using Method = PDFSecurityHandler::Method;

// The length of object 1's key for the method of the file's strings.
int StringKeyLength(const PDFSecurityHandler& inHandler) {
    // The method is passed explicitly because it decides the length: an AES-256 file gives 32
    // bytes here, where RC4 and AES-128 give at most 16.
    uint8_t theKey[PDFSecurityHandler::kMaxKeyBytes];
    return inHandler.objectKey(theKey, 1, 0, inHandler.stringMethod());
}

TEST(PDFSecurityHandler, PasswordsOfQpdfEncryptedFiles) {
    // For RC4 and AES-128 an object key is the file key plus 5 bytes, cut at 16: 40 bits are 5
    // bytes and give 10, while 128 bits are 16 bytes and stay 16. AES-256 uses its 32-byte file
    // key for every object. The refused passwords are near misses, such as "use" for "user" or
    // "owner " with a space too many. The one for aes-256-long has 39 characters and shares the
    // first 32 with the right one, so cutting at 32 would wrongly accept it.
    const struct {
        const char* file;
        bool emptyOpens;
        uint32_t grantedByUser;  // in force after the empty or the user password
        const char* user;        // accepted as user password (null: the empty one)
        const char* refused;     // refused as user and owner password
        int keyLength;           // of an object key
        const char* why;
    } kCases[] = {
        {"rc4-40", false, kBoth, "user", "owner ", 10, "revision 2, both passwords set"},
        {"rc4-40-noprint", true, PDFSecurityHandler::kPermitCopying, nullptr, "user", 10,
         "revision 2, empty user password, printing withheld"},
        {"rc4-128", false, kBoth, "user", "use", 16, "revision 3, 128 bits"},
        {"rc4-128-nocopy", true, PDFSecurityHandler::kPermitPrinting, nullptr, "Owner", 16,
         "revision 3, empty user password, copying withheld"},
        {"rc4-128-long", false, kBoth, kLongPassword, "0123456789abcdefghijklmnopqrstu", 16,
         "a 40-character password: 31 characters are not enough"},
        {"rc4-r3-40", true, kBoth, nullptr, "user", 10, "revision 3 with a 40-bit key"},
        {"aes-128", false, kBoth, "user", "owner ", 16, "revision 4, AES-128"},
        {"aes-128-clearmeta", true, kBoth, nullptr, "user", 16, "revision 4, metadata left clear"},
        {"aes-256", false, kBoth, "user", "use", 32, "revision 6, AES-256"},
        {"aes-256-r5", false, kBoth, "user", "Owner", 32, "revision 5, AES-256"},
        {"aes-256-long", false, kBoth, kLongPassword, "0123456789abcdefghijklmnopqrstuvwxyzABC", 32,
         "AES-256: every byte of a 40-character password counts"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.why);
        SecurityContext theContext;
        auto theHandler = theContext.make(EncryptedFile(theCase.file));
        ASSERT_TRUE(theHandler);
        EXPECT_TRUE(theHandler->usable());
        EXPECT_TRUE(theHandler->supported());
        // No password has been given yet, so a file that is open here was opened by the
        // constructor trying the empty user password.
        EXPECT_EQ(theHandler->accepted(), theCase.emptyOpens);
        // Nothing is granted until a password is accepted, whatever the dictionary's P entry
        // allows.
        EXPECT_EQ(theHandler->granted(), theCase.emptyOpens ? theCase.grantedByUser : 0u);
        // EXPECT_STREQ takes null pointers and treats null as equal to null only, so one line
        // covers both the opened file, which has no page error, and the locked one.
        EXPECT_STREQ(theHandler->pageError(), theCase.emptyOpens ? nullptr : PDFSecurityHandler::kPasswordIncorrect);
        // The length follows from the dictionary, so it is right even while the file is still
        // locked.
        EXPECT_EQ(StringKeyLength(*theHandler), theCase.keyLength);

        const std::string theRefused = theCase.refused;
        // The wrong passwords come before the right ones, so that a refusal is seen on a handler
        // that has not yet accepted any password, except where the empty one already opened the
        // file.
        EXPECT_EQ(theHandler->setUserPassword(theRefused.data(), theRefused.size()), 0);
        EXPECT_EQ(theHandler->setOwnerPassword(theRefused.data(), theRefused.size()), 0);
        EXPECT_EQ(theHandler->setUserPassword("owner", 5), 0) << "the owner password is no user password";
        // Rows without a user password skip this part, since the constructor has already opened
        // those files with the empty one and their rights were checked above.
        if (theCase.user) {
            EXPECT_EQ(theHandler->setOwnerPassword(theCase.user, std::strlen(theCase.user)), 0)
                << "the user password is no owner password";
            EXPECT_EQ(theHandler->setUserPassword(theCase.user, std::strlen(theCase.user)), 1);
            EXPECT_TRUE(theHandler->accepted());
            EXPECT_EQ(theHandler->granted(), theCase.grantedByUser);
            EXPECT_EQ(theHandler->pageError(), nullptr);
        }
        // The owner password comes last because it widens the rights: rc4-40-noprint goes from
        // copying alone to both, which could not be told apart if the owner had been let in first.
        EXPECT_EQ(theHandler->setOwnerPassword("owner", 5), 1);
        EXPECT_EQ(theHandler->granted(), kBoth) << "the owner password lifts both restrictions";
        EXPECT_EQ(theHandler->pageError(), nullptr);
    }
}

TEST(PDFSecurityHandler, Revision3WithoutLengthHas40BitKeys) {
    const EncryptedFile theFile("rc4-r3-40");
    std::string theEncrypt = theFile.object(EncryptedFile::reference(theFile.trailer(), "Encrypt"));
    const size_t theLength = theEncrypt.find("/Length 40");
    ASSERT_NE(theLength, std::string::npos);
    // Ten characters are exactly "/Length 40". The key was made with 40 bits, so the file still
    // opens only if a missing Length is taken as 40 bits; any other length would derive another
    // key and refuse the password.
    theEncrypt.erase(theLength, 10);
    SecurityContext theContext;
    auto theHandler = theContext.make(theEncrypt, theFile.idArray());
    ASSERT_TRUE(theHandler);
    EXPECT_TRUE(theHandler->accepted()) << "the empty user password opens it";
    // The temporary array lives until the end of the full expression, so the buffer is valid
    // during the call. The 10 bytes are the 5 of the file key plus 5.
    EXPECT_EQ(theHandler->objectKey(std::array<uint8_t, 16>().data(), 1, 0), 10);
    EXPECT_EQ(theHandler->setOwnerPassword("owner", 5), 1);
}

TEST(PDFSecurityHandler, OnlyTheFirst32CharactersOfAPasswordCount) {
    SecurityContext theContext;
    auto theHandler = theContext.make(EncryptedFile("rc4-128-long"));
    ASSERT_TRUE(theHandler);
    // Up to revision 4 a password is cut or padded to 32 bytes before it is hashed. The first 32
    // characters, the full 40, and the same 32 with a different tail are therefore one password.
    EXPECT_EQ(theHandler->setUserPassword(kLongPassword, 32), 1);
    EXPECT_EQ(theHandler->setUserPassword(kLongPassword, 40), 1);
    const std::string theOtherTail = std::string(kLongPassword, 32) + "anything else at all";
    EXPECT_EQ(theHandler->setUserPassword(theOtherTail.data(), theOtherTail.size()), 1);
}

TEST(PDFSecurityHandler, AWrongPasswordKeepsTheAcceptedKey) {
    // One file of revision 2 and one of revision 3, since the two derive the document key and
    // check passwords in different ways.
    for (const char* theFile : {"rc4-40", "rc4-128"}) {
        SCOPED_TRACE(theFile);
        SecurityContext theContext;
        auto theHandler = theContext.make(EncryptedFile(theFile));
        ASSERT_TRUE(theHandler);
        ASSERT_EQ(theHandler->setUserPassword("user", 4), 1);
        // The key of object 5 stands in for the document key, which the test does not read
        // directly. If a failed attempt overwrote the document key, this derived key would change
        // with it.
        const std::string theKey = Key(*theHandler, 5);
        EXPECT_EQ(theHandler->setUserPassword("wrong", 5), 0);
        EXPECT_EQ(theHandler->setOwnerPassword("wrong", 5), 0);
        EXPECT_EQ(Key(*theHandler, 5), theKey);
        EXPECT_TRUE(theHandler->accepted());
        // In these revisions the owner password serves to recover the user password from O, and
        // the document key is then derived from that. Both ways must therefore end at the same
        // key.
        ASSERT_EQ(theHandler->setOwnerPassword("owner", 5), 1);
        EXPECT_EQ(Key(*theHandler, 5), theKey) << "both passwords give the one document key";
        EXPECT_NE(Key(*theHandler, 6), theKey) << "each object has its own key";
    }
}

TEST(PDFSecurityHandler, DictionariesItCannotUse) {
    const std::string kID = "[<31415926535897932384626433832795> <31415926535897932384626433832795>]";
    const std::string kO = "/O <94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f> ";
    // Two kinds of failure are told apart. With usable false, a required entry is missing or has
    // the wrong type, the filter is not Standard, or there is no dictionary at all. With usable
    // true, the entries can be read but ask for a method or a mix of V and R that is not
    // supported. An O that is no string leaves no message.
    const struct {
        std::string encrypt;
        bool usable;
        const char* message;
        const char* why;
    } kCases[] = {
        {"<< /Filter /Adobe.PubSec /R 2 /V 1 /P -4 " + kO + ">>", false, "Unsupported encryption\n", "another filter"},
        {"<< /R 2 /V 1 /P -4 " + kO + ">>", false, "Unsupported encryption\n", "no filter"},
        {"<< /Filter /Standard /V 1 /P -4 " + kO + ">>", false, "Missing Encrypt (R)\n", "no R"},
        {"<< /Filter /Standard /R 2 /P -4 " + kO + ">>", false, "Missing Encrypt (V)\n", "no V"},
        {"<< /Filter /Standard /R 2 /V 1 " + kO + ">>", false, "Missing Encrypt (P)\n", "no P"},
        {"<< /Filter /Standard /R 2 /V 1 /P -4 /O 5 >>", false, "", "O no string"},
        {"<< /Filter /Standard /R 4 /V 4 /P -4 /StmF /StdCF " + kO + ">>", true, "Unsupported encryption\n",
         "a default crypt filter that CF lacks"},
        {"<< /Filter /Standard /R 4 /V 4 /P -4 /CF << /StdCF << /CFM /AESV9 >> >> /StmF /StdCF " + kO + ">>", true,
         "Unsupported encryption\n", "a crypt filter of an unknown method"},
        {"<< /Filter /Standard /R 4 /V 4 /P -4 /CF << /StdCF << /CFM /AESV3 >> >> /StrF /StdCF " + kO + ">>", true,
         "Unsupported encryption\n", "AES-256 below V 5"},
        {"<< /Filter /Standard /R 4 /V 4 /P -4 /CF << /StdCF << /CFM 3 >> >> " + kO + ">>", true, "Unsupported encryption\n",
         "a method that is no name"},
        {"<< /Filter /Standard /R 3 /V 5 /P -4 " + kO + ">>", true, "Unsupported encryption\n", "V 5"},
        {"<< /Filter /Standard /R 5 /V 2 /P -4 " + kO + ">>", true, "Unsupported encryption\n", "R 5"},
        {"[1 2]", false, "Unsupported encryption\n", "no dictionary"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.why);
        SecurityContext theContext;
        auto theHandler = theContext.make(theCase.encrypt, kID);
        ASSERT_TRUE(theHandler);
        EXPECT_EQ(theHandler->usable(), theCase.usable);
        EXPECT_FALSE(theHandler->supported());
        // No password has been tried so far, so the message checked here was left by the
        // construction itself.
        EXPECT_EQ(theContext.context.lastMessage(), theCase.message);
        EXPECT_FALSE(theHandler->accepted());
        EXPECT_EQ(theHandler->granted(), 0u) << "printing and copying both withheld";
        // The page error names the encryption and not the password, since no password could open
        // such a file. The empty password and "owner" are then refused without exception.
        EXPECT_STREQ(theHandler->pageError(), PDFSecurityHandler::kUnsupportedEncryption);
        EXPECT_EQ(theHandler->setUserPassword("", 0), 0);
        EXPECT_EQ(theHandler->setOwnerPassword("owner", 5), 0);
    }
}

// AES-256 strings of the wrong length (cut one byte short, or another type): the file cannot be opened,
// whatever password is given; longer strings are read for their first bytes.
TEST(PDFSecurityHandler, AES256KeyStringsOfTheWrongLength) {
    const EncryptedFile theFile("aes-256");
    const std::string theEncrypt = theFile.object(EncryptedFile::reference(theFile.trailer(), "Encrypt"));
    // Each string is written in hexadecimal; a replacement keeps all of it but its last byte, or
    // appends bytes to it.
    const auto changed = [&](const std::string& inKey, int inBytes) {
        std::smatch theMatch;
        // The space before the bracket keeps the keys apart: "/U <" does not match "/UE <", nor
        // "/O <" the OE entry.
        const std::regex theEntry("/" + inKey + " <([0-9a-f]*)>");
        EXPECT_TRUE(std::regex_search(theEncrypt, theMatch, theEntry)) << inKey;
        std::string theHex = theMatch[1];
        // A byte is two hexadecimal digits, so a cut removes two characters and 79 extra bytes add
        // 158 zeros. U and O have 48 bytes in an AES-256 file, which makes them 127 long with the
        // 79 added.
        theHex = inBytes < 0 ? theHex.substr(0, theHex.size() - 2) : theHex + std::string(2 * inBytes, '0');
        return theMatch.prefix().str() + "/" + inKey + " <" + theHex + ">" + theMatch.suffix().str();
    };
    // One short string is enough to close the file to both passwords, even where the other
    // password does not depend on it: cutting OE also makes the user password fail. The last row
    // replaces UE by an integer instead of shortening it.
    const struct {
        std::string encrypt;
        bool opens;
    } kCases[] = {
        {changed("U", -1), false},  {changed("O", -1), false},  {changed("UE", -1), false}, {changed("OE", -1), false},
        {changed("U", 79), true},   {changed("O", 79), true},   {changed("UE", 4), true},   {changed("OE", 4), true},
        {std::regex_replace(theEncrypt, std::regex("/UE <[0-9a-f]*>"), "/UE 5"), false},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.encrypt);
        SecurityContext theContext;
        auto theHandler = theContext.make(theCase.encrypt, theFile.idArray());
        ASSERT_TRUE(theHandler);
        // A string of the wrong length already shows when the handler is built, as unsupported
        // encryption, and not first as a refused password.
        EXPECT_EQ(theHandler->supported(), theCase.opens);
        EXPECT_EQ(theHandler->setUserPassword("user", 4), theCase.opens ? 1 : 0);
        EXPECT_EQ(theHandler->setOwnerPassword("owner", 5), theCase.opens ? 1 : 0);
        EXPECT_STREQ(theHandler->pageError(), theCase.opens ? nullptr : PDFSecurityHandler::kUnsupportedEncryption);
    }
}

// Crypt filters: the defaults of streams, strings and embedded files, a stream's own Crypt filter,
// and the streams never encrypted (cross-reference streams; metadata when EncryptMetadata is false).
TEST(PDFSecurityHandler, CryptFiltersPickEachStreamsMethod) {
    const std::string kID = "[<31415926535897932384626433832795>]";
    // The three filters cover the possible outcomes: StdCF is AES-128, Plain is RC4, and Clear has
    // the method None, which counts as no encryption. The cases below append the entries that
    // choose among them.
    const std::string kFilters = "/Filter /Standard /R 4 /V 4 /P -4 /O <94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f> "
                                 "/CF << /StdCF << /CFM /AESV2 >> /Plain << /CFM /V2 >> /Clear << /CFM /None >> >> ";
    // The first row has no EFF, so embedded files follow StmF. The second turns off metadata
    // encryption while other streams stay AES-128. The third has no StrF, which leaves strings
    // unencrypted, and its metadata follows StmF, which is Identity.
    const struct {
        std::string entries;
        Method streams, strings, files, metadata;
    } kCases[] = {
        {"/StmF /StdCF /StrF /Plain", Method::kAES128, Method::kRC4, Method::kAES128, Method::kAES128},
        {"/StmF /StdCF /StrF /StdCF /EFF /Clear /EncryptMetadata false", Method::kAES128, Method::kAES128, Method::kIdentity,
         Method::kIdentity},
        {"/StmF /Identity /EFF /StdCF", Method::kIdentity, Method::kIdentity, Method::kAES128, Method::kIdentity},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.entries);
        SecurityContext theContext;
        auto theHandler = theContext.make("<< " + kFilters + theCase.entries + " >>", kID);
        ASSERT_TRUE(theHandler);
        EXPECT_TRUE(theHandler->supported());
        // The first argument is the stream's type and the second its own crypt filter's name; null
        // stands for a stream without one. With both null the result is the plain default from
        // StmF.
        EXPECT_EQ(theHandler->streamMethod(nullptr, nullptr), theCase.streams);
        EXPECT_EQ(theHandler->stringMethod(), theCase.strings);
        EXPECT_EQ(theHandler->streamMethod("EmbeddedFile", nullptr), theCase.files);
        EXPECT_EQ(theHandler->streamMethod("Metadata", nullptr), theCase.metadata);
        // A cross-reference stream has to be readable before any key is known, so its type
        // overrides StmF.
        EXPECT_EQ(theHandler->streamMethod("XRef", nullptr), Method::kIdentity);
        // The stream's own filter wins over StmF, also in the third row, where the default is no
        // encryption at all.
        EXPECT_EQ(theHandler->streamMethod("XObject", "Plain"), Method::kRC4) << "a stream's own crypt filter";
        EXPECT_EQ(theHandler->streamMethod(nullptr, "Identity"), Method::kIdentity);
        EXPECT_EQ(theHandler->streamMethod(nullptr, "Unknown"), theCase.streams) << "a name CF lacks: the default";
    }
    // Revisions 2 and 3 know no crypt filters: everything is RC4.
    SecurityContext theContext;
    auto theHandler = theContext.make(EncryptedFile("rc4-128"));
    ASSERT_TRUE(theHandler);
    // Both arguments would select no encryption in a revision 4 file with clear metadata, so RC4
    // here shows that neither the type nor the filter name is looked at.
    EXPECT_EQ(theHandler->streamMethod("Metadata", "Identity"), Method::kRC4);
    EXPECT_EQ(theHandler->stringMethod(), Method::kRC4);
}

TEST(PDFSecurityHandler, KeyLengthFollowsLengthWithin40To128Bits) {
    const std::string kID = "[<31415926535897932384626433832795>]";
    const std::string kO = "/O <94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f> ";
    // The length in bits is held within 40 to 128, divided by 8, and 5 is added for the object
    // key, with 16 as the limit. So 56 gives 7 + 5 = 12, while 0 and -8 are raised to 40 and give
    // 10. The value 60.9 loses its fraction, and 60 / 8 is 7 whole bytes, so it gives 12 too.
    const struct {
        const char* length;
        int keyLength;
    } kCases[] = {{"", 10}, {"/Length 40", 10}, {"/Length 56", 12}, {"/Length 128", 16}, {"/Length 0", 10},
                  {"/Length -8", 10}, {"/Length 256", 16}, {"/Length 2147483647", 16}, {"/Length 60.9", 12}};
    for (const auto& theCase : kCases) {
        SecurityContext theContext;
        auto theHandler =
            theContext.make(std::string("<< /Filter /Standard /R 3 /V 2 /P -4 ") + kO + theCase.length + " >>", kID);
        ASSERT_TRUE(theHandler);
        EXPECT_EQ(theHandler->objectKey(std::array<uint8_t, 16>().data(), 1, 0), theCase.keyLength) << theCase.length;
    }
    // Crypt filters take 128 bits unless Length says otherwise; AES-128 keys have 16 bytes whatever it says.
    for (const auto& theCase : {std::pair<const char*, int>{"", 16}, {"/Length 40", 10}, {"/Length 99999", 16}}) {
        SecurityContext theContext;
        auto theHandler = theContext.make(
            std::string("<< /Filter /Standard /R 4 /V 4 /P -4 /CF << /F << /CFM /V2 >> >> /StmF /F ") + kO + theCase.first + " >>", kID);
        ASSERT_TRUE(theHandler);
        uint8_t theKey[PDFSecurityHandler::kMaxKeyBytes];
        // Here the filter F selects RC4, so Length still counts: 40 bits give 5 + 5 = 10. The next
        // check asks for AES-128 on the same handler, where the file key is 16 bytes and the
        // result stays 16.
        EXPECT_EQ(theHandler->objectKey(theKey, 1, 0, theHandler->streamMethod(nullptr, nullptr)), theCase.second) << theCase.first;
        EXPECT_EQ(theHandler->objectKey(theKey, 1, 0, Method::kAES128), 16) << theCase.first;
    }
}

// Decrypts a string and the page's content stream with the object keys, and finds both in qpdf's
// decryption of the same file.
TEST(PDFSecurityHandler, ObjectKeysDecryptAsQpdfDoes) {
    MV_REQUIRE_ORACLES(kQPDF);
    // The passwords mix user, owner and empty ones, so the object keys are tested whichever way
    // the document key was obtained.
    const struct {
        const char* file;
        const char* password;
    } kCases[] = {{"rc4-40", "user"},     {"rc4-40-noprint", ""},        {"rc4-128", "owner"}, {"rc4-128-long", kLongPassword},
                   {"rc4-r3-40", "owner"}, {"aes-128", "user"},           {"aes-128-clearmeta", ""},
                   {"aes-256", "owner"},   {"aes-256-r5", "user"}};
    mvtest::TempDir theFolder;
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.file);
        const EncryptedFile theFile(theCase.file);
        SecurityContext theContext;
        auto theHandler = theContext.make(theFile);
        ASSERT_TRUE(theHandler);
        const size_t thePassword = std::strlen(theCase.password);
        // The password is tried as the user's first and as the owner's only if that is refused, so
        // the table need not say which kind it is.
        ASSERT_TRUE(theHandler->setUserPassword(theCase.password, thePassword) ||
                    theHandler->setOwnerPassword(theCase.password, thePassword));

        // The bytes are taken by value and changed in place, which leaves the caller's encrypted
        // copy as it was.
        const auto decrypt = [&](int32_t inObject, std::string ioBytes) {
            uint8_t theKey[PDFSecurityHandler::kMaxKeyBytes];
            const Method theMethod = theHandler->streamMethod(nullptr, nullptr);
            // The stream method is used for the title string as well, which is right only while
            // both defaults agree, so that is checked on each call.
            EXPECT_EQ(theHandler->stringMethod(), theMethod);
            const auto theLength = static_cast<size_t>(theHandler->objectKey(theKey, inObject, 0, theMethod));
            if (theMethod == Method::kRC4) {
                RC4Cipher theCipher;
                EXPECT_TRUE(theCipher.setKey(theKey, theLength));
                theCipher.crypt(reinterpret_cast<uint8_t*>(ioBytes.data()), ioBytes.size());
                return ioBytes;
            }
            AESCipher theCipher;
            EXPECT_TRUE(theCipher.setKey(theKey, theLength));
            const char* theDamage = nullptr;
            // AES data begins with a 16-byte initialisation vector and ends in padding, so the
            // plain text is shorter than the input. The resize cuts the buffer to the number of
            // bytes the cipher returns. RC4 keeps the length and needs no such step.
            ioBytes.resize(theCipher.decryptWithIV(reinterpret_cast<uint8_t*>(ioBytes.data()), ioBytes.size(), theDamage));
            return ioBytes;
        };
        std::smatch theMatch;
        const int32_t theInfo = EncryptedFile::reference(theFile.trailer(), "Info");
        const std::string theInfoText = theFile.object(theInfo);
        ASSERT_TRUE(std::regex_search(theInfoText, theMatch, std::regex("/Title <([0-9a-f]*)>")));
        const std::string theHex = theMatch[1];
        std::string theTitle;
        // Each pair of hexadecimal digits becomes one byte, for instance "4f" becomes 79. The
        // bound i + 1 keeps the loop from reading half a pair and also covers an empty string.
        for (size_t i = 0; i + 1 < theHex.size(); i += 2)
            theTitle.push_back(static_cast<char>(std::stoi(theHex.substr(i, 2), nullptr, 16)));
        // A string has no object number of its own, so its key comes from the object that contains
        // it, here the Info dictionary.
        theTitle = decrypt(theInfo, theTitle);

        // Read from the inside out: the trailer's Root gives the catalog, its Pages the page tree,
        // and the first entry of Kids the page.
        const int32_t thePage = EncryptedFile::reference(theFile.object(EncryptedFile::reference(
                                                             theFile.object(EncryptedFile::reference(theFile.trailer(), "Root")), "Pages")),
                                                         "Kids \\[");
        const int32_t theContents = EncryptedFile::reference(theFile.object(thePage), "Contents");
        const std::string theStream = theFile.object(theContents);
        ASSERT_TRUE(std::regex_search(theStream, theMatch, std::regex("/Length ([0-9]+)")));
        // The data starts right after the seven characters of "stream" and its line feed. Its end
        // is taken from Length, since encrypted bytes may hold any sequence, including one that
        // looks like a keyword.
        const size_t theData = theStream.find("stream\n") + 7;
        const std::string theContent = decrypt(theContents, theStream.substr(theData, std::stoul(theMatch[1])));

        const fs::path thePlain = theFolder / (std::string(theCase.file) + "-plain.pdf");
        // With stream data preserved, qpdf decrypts but does not recompress or expand the streams,
        // so its output holds the same bytes that the handler's key must produce.
        const mvtest::ProgramRun theRun =
            mvtest::RunProgram(kQPDF, {"--decrypt", std::string("--password=") + theCase.password,
                                       "--stream-data=preserve", Fixture(theCase.file).string(), thePlain.string()},
                               theFolder.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        const std::string theDecrypted = mvtest::ReadFileBytes(thePlain);
        // The comparison expects qpdf to write the decrypted title as a literal string in
        // parentheses.
        EXPECT_NE(theDecrypted.find("(" + theTitle + ")"), std::string::npos) << theTitle;
        EXPECT_NE(theDecrypted.find("stream\n" + theContent), std::string::npos) << theContent;
        // The expected text is fixed here because the searches above compare with qpdf alone: an
        // empty title would look for "()" and could be found by chance.
        EXPECT_EQ(theTitle, "Secret title");
    }
}

}  // namespace
