/*
 * Parses a file in up to two attempts. The first follows startxref to the newest cross-reference
 * section and on along Prev, filling the soup with placeholders and installing the first trailer
 * met; encryption is set up once the sections are in. The second, taken when rebuilding is allowed
 * and the failure was not the encryption's, clears the soup and refills it from a scan of the
 * bytes. FDF data is instead read object by object. Damage is reported by throwing PDFError, which
 * Parse catches and turns into its error text.
 */
#include "PDFLib/PDFReader.h"

#include "PDFLib/Atoms/AtomReader.h"
#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/Objects/PDFGeneric.h"
#include "PDFLib/Objects/PDFTrailer.h"
#include "PDFLib/PDFEncoder.h"
#include "PDFLib/PDFSoup.h"
#include "PDFLib/PDFStream.h"
#include "SharedCodecs/pdf/PDFObjectScan.h"
#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Sections of one file followed through Prev; a longer chain is taken as a loop.
constexpr int32_t kMaxSections = 1000;

[[noreturn]] void Fail(PDFStream& inStream, const char* inMessage) { throw PDFError{MakeParseError(inStream, inMessage)}; }
[[noreturn]] void FailPlain(const char* inMessage) { throw PDFError{inMessage}; }

// The token is consumed even when it is not a number, so a caller that may need it again notes the
// position first.
bool ReadNumberToken(PDFStream& inStream, int32_t& outValue) {
    char theToken[32];
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    return ParseInt32(theToken, outValue);
}

int32_t DictInt(const DictAtom* inDict, const char* inKey, int32_t inDefault) {
    const Atom* theValue = inDict ? inDict->Get(inKey) : nullptr;
    return IsNumber(theValue) ? static_cast<const NumAtom*>(theValue)->GetInt() : inDefault;
}

// Reads a big-endian unsigned number: the bytes 01 F4 give 1 << 8 | 244 = 500. A width of 0 reads
// nothing and gives 0; ReadXRefStream limits widths to 8, the most the result can hold.
uint64_t ReadField(const uint8_t* inBytes, int32_t inWidth) {
    uint64_t theValue = 0;
    for (int32_t i = 0; i < inWidth; ++i)
        theValue = theValue << 8 | inBytes[i];
    return theValue;
}

}  // namespace

PDFReader::PDFReader() : mSoup(std::make_unique<PDFSoup>()), mEncoder(std::make_unique<PDFEncoder>()) {}

PDFReader::~PDFReader() = default;

// The text returned lives in mError, so except for the literal given for a null stream it lasts
// only as long as the reader.
const char* PDFReader::Parse(PDFStream* inStream, const char* inPassword) {
    if (inPassword)
        mPassword = inPassword;
    // Handed over before anything can fail, so the soup owns the stream on every path out.
    mSoup->SetSource(inStream);
    if (!inStream)
        return "Unable to find EOF at end of PDF.";
    bool theEncryptionFailed = false;
    try {
        mFDF = ReadFDFHeader(*inStream);
        if (mFDF) {
            ReadAllObjects(*inStream);
        } else {
            ReadHeader(*inStream);
            try {
                ReadTrailers(*inStream);
            } catch (const PDFError&) {
                theEncryptionFailed = mSection < 0;
                throw;
            }
            // Wrong offsets show only when objects are looked up, so the catalog is tried here.
            // Without rebuilding allowed, a missing catalog is not reported as an error.
            if (mAllowRebuild && !HasCatalog()) {
                // Without the key, objects inside object streams cannot be read: say why.
                theEncryptionFailed = !mEncryptionError.empty();
                throw PDFError{theEncryptionFailed ? mEncryptionError : "Unable to find PDF catalog."};
            }
        }
    } catch (const PDFError& inError) {
        mError = inError.text;
        mHasError = true;
    }
    if (mHasError && mAllowRebuild && !mFDF && !theEncryptionFailed) {
        // The first attempt's objects must go, or stale placeholders would block numbers that
        // Rebuild tests with GetItem. If Rebuild answers false the first error stands; if it
        // throws, its own text replaces that error.
        mSoup->Clear();
        mSoup->SetTrailer(nullptr);
        mEncoder = std::make_unique<PDFEncoder>();
        try {
            if (Rebuild(*inStream)) {
                mHasError = false;
                mRebuilt = true;
            }
        } catch (const PDFError& inError) {
            mError = inError.text;
        }
    }
    return mHasError ? mError.c_str() : nullptr;
}

bool PDFReader::ReadFDFHeader(PDFStream& inStream) {
    inStream.Seek(0);
    char theHeader[9] = {0};
    inStream.Read(theHeader, 8);
    if (std::strcmp(theHeader, "%FDF-1.2") != 0)
        return false;
    mVersion = 2;
    return true;
}

void PDFReader::ReadHeader(PDFStream& inStream) {
    inStream.Seek(0);
    SearchForward(inStream, "%PDF-1.");
    inStream.Skip(7);
    // The character after "%PDF-1." is the minor version: "%PDF-1.6" gives 6. Anything but a digit
    // gives 4.
    const int32_t theDigit = inStream.ReadByte();
    mVersion = theDigit >= '0' && theDigit <= '9' ? theDigit - '0' : 4;
}

// Works backward from the end: "%%EOF" must start within the last 300 bytes and "startxref" at
// most 400 bytes before it. In a file of 10000 bytes an end marker at 9650 is 350 away and fails.
// The offset answered lies between 0 and the length minus 1.
int64_t PDFReader::FindStartXRef(PDFStream& inStream) {
    const int64_t theEnd = inStream.GetLength();
    inStream.Seek(theEnd);
    if (!SearchBackward(inStream, "%%EOF") || theEnd - inStream.Tell() > 300)
        Fail(inStream, "Unable to find EOF at end of PDF.");
    const int64_t theEOF = inStream.Tell();
    if (!SearchBackward(inStream, "startxref") || theEOF - inStream.Tell() > 400)
        Fail(inStream, "Unable to find startxref at end of PDF.");
    inStream.Skip(9);
    std::unique_ptr<Atom> theOffset(ReadPDFObject(inStream, nullptr));
    if (!IsNumber(theOffset.get()))
        Fail(inStream, "Unable to find offset of xref table.");
    const int32_t theValue = static_cast<NumAtom*>(theOffset.get())->GetInt();
    if (theValue < 0 || theValue >= theEnd)
        Fail(inStream, "Unable to find offset of xref table.");
    return theValue;
}

// Sections are read newest first, so leaving an existing entry alone makes the newest definition
// win. The file offset is recorded as well because PDFSoup::GetObjectStream needs it to read the
// raw bytes.
void PDFReader::AddPlaceholder(int32_t inID, int32_t inGeneration, int64_t inOffset, int64_t inLength) {
    // An offset outside the data, or a number the soup cannot hold, names no object.
    if (inID <= 0 || inID >= kMaxObjectNumber || inOffset <= 0 || inOffset >= inLength || mSoup->GetItem(inID))
        return;
    mSoup->Add(new PDFGeneric(inID, inGeneration, inOffset, mVersion, mSection, mSoup.get()));
    mSoup->SetFileOffset(inID, inOffset);
}

bool PDFReader::ReadXRefTable(PDFStream& inStream) {
    const int64_t theStart = inStream.Tell();
    char theToken[32];
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    if (std::strncmp(theToken, "xref", 4) != 0) {
        inStream.Seek(theStart);
        return false;
    }
    const int64_t theLength = inStream.GetLength();
    for (;;) {
        // Noted so the loop can end: after the last subsection the next token is normally
        // "trailer", the number test fails, and the stream goes back to before that token for
        // ReadTrailerDict to find it.
        const int64_t theSubsection = inStream.Tell();
        int32_t theFirst = 0, theCount = 0;
        if (!ReadNumberToken(inStream, theFirst) || !ReadNumberToken(inStream, theCount)) {
            inStream.Seek(theSubsection);
            SkipWhiteSpace(inStream);
            return true;
        }
        // Each entry takes at least 18 bytes: a count the data cannot hold is damage.
        if (theFirst < 0 || theCount < 0 || theCount > (theLength - inStream.Tell()) / 18 + 1)
            Fail(inStream, "Unable to find start of xref section.");
        for (int32_t i = 0; i < theCount; ++i) {
            char theOffset[32], theGeneration[32], theKind[32];
            SkipWhiteSpace(inStream);
            ReadToken(inStream, theOffset, sizeof theOffset);
            if (std::strlen(theOffset) != 10)
                Fail(inStream, "Length of offset in xref table is incorrect.");
            SkipWhiteSpace(inStream);
            ReadToken(inStream, theGeneration, sizeof theGeneration);
            if (std::strlen(theGeneration) != 5)
                Fail(inStream, "Length of generation in xref table is incorrect.");
            SkipWhiteSpace(inStream);
            ReadToken(inStream, theKind, sizeof theKind);
            if (std::strlen(theKind) != 1)
                Fail(inStream, "Length of in-use entry in xref table is incorrect.");
            const int64_t theID = int64_t(theFirst) + i;
            // Free entries and numbers already known are passed over before their digits are
            // parsed. theID is 64-bit so that a large first number plus the index cannot overflow.
            if (theKind[0] != 'n' || theID >= kMaxObjectNumber || mSoup->GetItem(static_cast<int32_t>(theID)))
                continue;
            int32_t theOffsetValue = 0, theGenerationValue = 0;
            if (!ParseInt32(theOffset, theOffsetValue))
                Fail(inStream, "Unable to convert xref offset to a number.");
            if (!ParseInt32(theGeneration, theGenerationValue))
                Fail(inStream, "Unable to convert xref generation to a number.");
            AddPlaceholder(static_cast<int32_t>(theID), theGenerationValue, theOffsetValue, theLength);
        }
    }
}

// Reads "n g obj" with a stream of type XRef and turns its rows into placeholders. The null
// answers all come before the first placeholder is added, but they leave the position where
// reading stopped, so the caller must seek for itself.
std::unique_ptr<DictAtom> PDFReader::ReadXRefStream(PDFStream& inStream) {
    int32_t theID = 0, theGeneration = 0;
    char theToken[32];
    if (!ReadNumberToken(inStream, theID) || !ReadNumberToken(inStream, theGeneration))
        return nullptr;
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    if (std::strcmp(theToken, "obj") != 0)
        return nullptr;
    std::unique_ptr<Atom> theValue = ReadPDFObject(inStream, nullptr);
    if (!IsStream(theValue.get()))
        return nullptr;
    auto* theStream = static_cast<StreamAtom*>(theValue.get());
    DictAtom* theDict = theStream->GetDict();
    const Atom* theType = theDict ? theDict->Get("Type") : nullptr;
    if (!IsName(theType) || std::strcmp(static_cast<const NameAtom*>(theType)->GetName(), "XRef") != 0)
        return nullptr;
    const auto* theW = Atom::IsArray(theDict->Get("W")) ? static_cast<const ArrayAtom*>(theDict->Get("W")) : nullptr;
    int32_t theWidths[3] = {0, 0, 0};
    for (size_t i = 0; theW && i < 3; ++i)
        theWidths[i] = IsNumber(theW->GetAt(i)) ? static_cast<const NumAtom*>(theW->GetAt(i))->GetInt() : -1;
    if (!theW || theW->GetCount() < 3 || theWidths[0] < 0 || theWidths[0] > 4 || theWidths[1] < 0 || theWidths[1] > 8 ||
        theWidths[2] < 0 || theWidths[2] > 8)
        return nullptr;
    PDFMemStream theData;
    if (!DecodeStreamData(*theStream, theData))
        return nullptr;
    // With W [1 2 1] a row takes 4 bytes, and 42 decoded bytes hold 10 rows; the partial last row
    // is dropped. Widths that are all 0 give no rows, which avoids dividing by zero.
    const int32_t theRow = theWidths[0] + theWidths[1] + theWidths[2];
    const int64_t theRows = theRow > 0 ? theData.GetLength() / theRow : 0;
    std::vector<std::pair<int64_t, int64_t>> theRanges;
    if (const Atom* theIndex = theDict->Get("Index"); Atom::IsArray(theIndex)) {
        const auto* theArray = static_cast<const ArrayAtom*>(theIndex);
        // Index holds pairs of first number and count: [0 3 10 2] names objects 0, 1, 2, 10 and 11
        // for five consecutive rows. An odd last value is ignored.
        for (size_t i = 0; i + 1 < theArray->GetCount(); i += 2)
            if (IsNumber(theArray->GetAt(i)) && IsNumber(theArray->GetAt(i + 1)))
                theRanges.emplace_back(static_cast<const NumAtom*>(theArray->GetAt(i))->GetInt(),
                                       static_cast<const NumAtom*>(theArray->GetAt(i + 1))->GetInt());
    } else {
        theRanges.emplace_back(0, DictInt(theDict, "Size", 0));
    }
    const int64_t theLength = inStream.GetLength();
    const uint8_t* theBytes = theData.GetData();
    int64_t theEntry = 0;
    for (const auto& [theFirst, theCount] : theRanges) {
        // theEntry runs on across the ranges while k restarts in each. Stopping at theRows keeps a
        // count larger than the data from reading past the decoded bytes.
        for (int64_t k = 0; k < theCount && theEntry < theRows; ++k, ++theEntry) {
            const uint8_t* theFields = theBytes + theEntry * theRow;
            // A first field of width 0 means kind 1, an object at a file offset. With W [1 2 1],
            // the bytes 01 01 F4 00 give kind 1, offset 500, generation 0.
            const uint64_t theKind = theWidths[0] ? ReadField(theFields, theWidths[0]) : 1;
            const uint64_t theSecond = ReadField(theFields + theWidths[0], theWidths[1]);
            const uint64_t theThird = ReadField(theFields + theWidths[0] + theWidths[1], theWidths[2]);
            const int64_t theNumber = theFirst + k;
            if (theNumber <= 0 || theNumber >= kMaxObjectNumber || mSoup->GetItem(static_cast<int32_t>(theNumber)))
                continue;
            // Kind 1 carries offset and generation. Kind 2 carries the number of the holding
            // object stream and the index within it; a stream cannot hold itself, so equal numbers
            // are dropped. The limits are tested before the casts so that no 64-bit value is cut
            // down to a plausible small one.
            if (theKind == 1 && theSecond < static_cast<uint64_t>(theLength) && theThird <= 65535) {
                AddPlaceholder(static_cast<int32_t>(theNumber), static_cast<int32_t>(theThird),
                               static_cast<int64_t>(theSecond), theLength);
            } else if (theKind == 2 && theSecond > 0 && theSecond < kMaxObjectNumber && theThird < INT32_MAX &&
                       theSecond != static_cast<uint64_t>(theNumber)) {
                mSoup->Add(PDFGeneric::MakeCompressed(static_cast<int32_t>(theNumber), static_cast<int32_t>(theSecond),
                                                      static_cast<int32_t>(theThird), mVersion, mSection, mSoup.get()));
            }
        }
    }
    // The dictionary doubles as the section's trailer. Entries that describe the stream itself are
    // taken out of the copy, while Prev stays for TakeTrailer to follow.
    auto theTrailer = std::make_unique<DictAtom>(*theDict);
    for (const char* theKey : {"Type", "W", "Index", "Length", "Filter", "DecodeParms", "DL"})
        theTrailer->Remove(theKey);
    return theTrailer;
}

std::unique_ptr<DictAtom> PDFReader::ReadTrailerDict(PDFStream& inStream) {
    if (!SearchForward(inStream, "trailer"))
        return nullptr;
    inStream.Skip(7);
    std::unique_ptr<Atom> theValue = ReadPDFObject(inStream, nullptr);
    if (!Atom::IsDict(theValue.get()))
        return nullptr;
    return std::unique_ptr<DictAtom>(static_cast<DictAtom*>(theValue.release()));
}

// Called once per section, newest first. Only the first call installs a trailer; later ones
// contribute their Prev and, if none was met yet, their Encrypt reference. Prev is read before it
// is removed, and -1 ends the chain.
int64_t PDFReader::TakeTrailer(PDFStream& inStream, std::unique_ptr<DictAtom> theDict) {
    if (Atom* theEncrypt = theDict->Get("Encrypt"); Atom::IsRef(theEncrypt)) {
        // Updates of an encrypted file repeat its Encrypt entry; only a different dictionary is refused.
        const int32_t theID = static_cast<RefAtom*>(theEncrypt)->GetID();
        if (mEncryptID != 0 && theID != mEncryptID && mHandleEncryption)
            Fail(inStream, "PDF contains more than one encryption dictionary.");
        if (mEncryptID == 0) {
            mEncryptID = theID;
            Atom* theFileID = theDict->Get("ID");
            // Copied because the dictionary may be destroyed before HandleEncryption needs the ID.
            mFileID = theFileID ? CopyAtom(theFileID) : nullptr;
        }
        if (mHandleEncryption)
            theDict->Remove("Encrypt");
    }
    int64_t theNext = -1;
    if (Atom* thePrev = theDict->Get("Prev"); IsNumber(thePrev))
        theNext = static_cast<NumAtom*>(thePrev)->GetInt();
    if (!mSoup->GetTrailer()) {
        theDict->Remove("Prev");
        theDict->Remove("XRefStm");
        mSoup->SetTrailer(new PDFTrailer(std::move(theDict), mSoup.get()));
    }
    ++mSection;
    return theNext;
}

// Runs after the sections are read because the Encrypt object is looked up through the soup. The
// stream key is a copy of the encoder, so object streams can still be decoded after TakeEncoder
// has given the original away.
void PDFReader::HandleEncryption() {
    if (mEncryptID == 0)
        return;
    RefAtom theRef(mEncryptID, 0);
    if (mHandleEncryption) {
        ReadEncryption(*mSoup, &theRef, mFileID.get(), mPassword.c_str());
        mSoup->SetStreamKey(new PDFEncoder(*mEncoder));
        DecryptAll();
        return;
    }
    // Strings and streams stay encrypted; the empty password still opens object streams.
    const auto theKeep = std::move(mEncoder);
    // mEncoder is empty here; ReadEncryption fills it and SetStreamKey takes it. A failure is only
    // noted, and Parse reports it if the catalog then cannot be found. Afterwards the encoder is
    // back in its earlier state.
    try {
        ReadEncryption(*mSoup, &theRef, mFileID.get(), "");
        mSoup->SetStreamKey(mEncoder.release());
    } catch (const PDFError& inError) {
        mEncryptionError = inError.text;
    }
    mEncoder = std::make_unique<PDFEncoder>(*theKeep);
}

void PDFReader::ReadTrailers(PDFStream& inStream) {
    int64_t theOffset = FindStartXRef(inStream);
    std::set<int64_t> theVisited;
    while (theOffset >= 0) {
        // An offset is followed only once: the chain 900, 400, 900 stops at the second 900.
        // Without rebuilding the walk just ends there and the sections read so far are used.
        if (!theVisited.insert(theOffset).second || static_cast<int32_t>(theVisited.size()) > kMaxSections) {
            // A loop: the sections read so far may be from anywhere in the chain.
            if (mAllowRebuild)
                FailPlain("The cross-reference sections form a loop.");
            break;
        }
        if (theOffset >= inStream.GetLength())
            Fail(inStream, "Unable to find start of xref section.");
        inStream.Seek(theOffset);
        std::unique_ptr<DictAtom> theDict;
        if (ReadXRefTable(inStream)) {
            theDict = ReadTrailerDict(inStream);
            if (!theDict)
                FailPlain("Unable to find PDF trailer.");
            // A hybrid file keeps its compressed objects in a cross-reference stream beside the table.
            if (Atom* theStm = theDict->Get("XRefStm"); IsNumber(theStm)) {
                const int32_t theStmOffset = static_cast<NumAtom*>(theStm)->GetInt();
                if (theStmOffset > 0 && theStmOffset < inStream.GetLength()) {
                    // Read after the table, so where both list an object the table's entry stays.
                    // The dictionary answered is dropped, as only the placeholders matter, and a
                    // null answer is not an error.
                    inStream.Seek(theStmOffset);
                    ReadXRefStream(inStream);
                }
            }
        } else {
            inStream.Seek(theOffset);
            theDict = ReadXRefStream(inStream);
            if (!theDict) {
                inStream.Seek(theOffset);
                Fail(inStream, "Unable to find start of xref section.");
            }
        }
        theOffset = TakeTrailer(inStream, std::move(theDict));
    }
    try {
        HandleEncryption();
    } catch (const PDFError&) {
        mSection = -1;  // the failure is the encryption's, not the cross-reference data's
        throw;
    }
}

// The numbers are gathered first because Get can replace table entries during the walk. Each entry
// is tested again before use because reading one object can read others on the way.
void PDFReader::DecryptAll() {
    struct Pass {
        PDFSoup* soup;
        PDFEncoder* encoder;
        std::vector<int32_t> ids;
    } thePass{mSoup.get(), mEncoder.get(), {}};
    mSoup->ForEach(
        [](PDFObj* inObj, void* inContext, int32_t*) {
            auto* thePass = static_cast<Pass*>(inContext);
            // Objects inside object streams were decrypted with their stream.
            if (inObj->GetTypeTag() == PDFTag("plac") && !static_cast<PDFGeneric*>(inObj)->IsRead() &&
                !static_cast<PDFGeneric*>(inObj)->IsCompressed())
                thePass->ids.push_back(inObj->GetID());
        },
        &thePass, false);
    for (int32_t theID : thePass.ids) {
        PDFObj* theObj = mSoup->GetItem(theID);
        if (!theObj || theObj->GetTypeTag() != PDFTag("plac") || static_cast<PDFGeneric*>(theObj)->IsRead())
            continue;
        // V 1 and 2 stand for RC4, where applying the key a second time decrypts, hence the call
        // to EncryptAtom.
        if (PDFObj* theRead = mSoup->Get(theID))
            mEncoder->EncryptAtom(theRead->GetAtom(), theRead->GetID(), theRead->GetGeneration(), 0);
    }
}

// The dictionary is checked before mEncoder is replaced, so an unsupported handler, algorithm or
// revision leaves the old encoder in place. A wrong password throws later, with the new encoder
// already set.
void PDFReader::ReadEncryption(PDFSoup& inSoup, Atom* inRef, Atom* inID, const char* inPassword) {
    PDFObj* theEncrypt = Atom::IsRef(inRef) ? inSoup.Get(static_cast<RefAtom*>(inRef)->GetID()) : nullptr;
    if (!theEncrypt)
        FailPlain("Unable to find encryption dictionary.");
    const char* theFilter = theEncrypt->GetName("Filter");
    if (!theFilter || std::strcmp(theFilter, "Standard") != 0)
        FailPlain("PDF uses unsupported security handler.");
    const int32_t theV = theEncrypt->GetInt("V");
    if (theV != 1 && theV != 2)
        FailPlain("PDF uses unsupported encryption algorithm.");
    int32_t theLength = theEncrypt->GetInt("Length");
    // The key length is in bits. A value outside 40 to 128, such as 5 or 256, falls back to 40.
    if (theLength < 40 || theLength > 128)
        theLength = 40;
    const int32_t theR = theEncrypt->GetInt("R");
    if (theR != 2 && theR != 3)
        FailPlain("PDF uses unsupported security handler revision.");
    const int32_t theP = theEncrypt->GetInt("P");
    if (theP == 0)
        FailPlain("PDF contains invalid encryption permissions.");
    Atom* theO = theEncrypt->GetValue("O");
    if (!Atom::IsString(theO))
        FailPlain("PDF does not contain owner password.");
    Atom* theU = theEncrypt->GetValue("U");
    if (!Atom::IsString(theU))
        FailPlain("PDF does not contain user password.");
    // The ID is normally an array of strings, of which the first is used. Both the array and its
    // element may be references; if no string is reached, the encoder gets no ID.
    Atom* theID = inID;
    if (Atom::IsRef(theID)) {
        PDFObj* theObj = inSoup.Get(static_cast<RefAtom*>(theID)->GetID());
        theID = theObj ? theObj->GetAtom() : nullptr;
    }
    if (Atom::IsArray(theID)) {
        theID = static_cast<ArrayAtom*>(theID)->GetAt(0);
        if (Atom::IsRef(theID)) {
            PDFObj* theObj = inSoup.Get(static_cast<RefAtom*>(theID)->GetID());
            theID = theObj ? theObj->GetAtom() : nullptr;
        }
    }
    mEncoder = std::make_unique<PDFEncoder>();
    mEncoder->SetV(theV);
    mEncoder->SetLength(theLength);
    mEncoder->SetR(theR);
    mEncoder->SetP(theP);
    mEncoder->SetO(static_cast<StringAtom*>(theO)->GetBytes(), static_cast<StringAtom*>(theO)->GetLength());
    mEncoder->SetU(static_cast<StringAtom*>(theU)->GetBytes(), static_cast<StringAtom*>(theU)->GetLength());
    if (Atom::IsString(theID))
        mEncoder->SetID(static_cast<StringAtom*>(theID)->GetBytes(), static_cast<StringAtom*>(theID)->GetLength());
    mEncoder->SetUserPassword(inPassword);
    mEncoder->SetOwnerPassword(inPassword);
    if (!mEncoder->Authenticate())
        FailPlain("PDF password is incorrect.");
}

// The caller owns the result. On failure the stream steps back to just after the first token, so
// repeated calls still advance: in "12 5 0 obj" the first call takes 12 as the number, fails at
// "0", and the next call starts at 5.
PDFObj* PDFReader::ReadObjectAt(PDFStream& inStream) {
    char theToken[32];
    SkipWhiteSpace(inStream);
    ReadToken(inStream, theToken, sizeof theToken);
    const int64_t theNoted = inStream.Tell();
    PDFObj* theResult = nullptr;
    if (std::strcmp(theToken, "trailer") == 0) {
        if (std::unique_ptr<Atom> theValue = ReadPDFObject(inStream, mSoup.get()))
            theResult = new PDFTrailer(std::move(theValue), mSoup.get());
    } else if (int32_t theID = -1; ParseInt32(theToken, theID) && theID >= 0) {
        int32_t theGeneration = 0;
        SkipWhiteSpace(inStream);
        ReadToken(inStream, theToken, sizeof theToken);
        ParseInt32(theToken, theGeneration);
        SkipWhiteSpace(inStream);
        ReadToken(inStream, theToken, sizeof theToken);
        if (std::strcmp(theToken, "obj") == 0) {
            SkipWhiteSpace(inStream);
            if (std::unique_ptr<Atom> theValue = ReadPDFObject(inStream, mSoup.get())) {
                auto thePlaceholder =
                    std::make_unique<PDFGeneric>(theID, theGeneration, std::move(theValue), PDFTag("plac"), mSoup.get());
                // Convert answers a new object or null. A new object becomes the result and the
                // placeholder is deleted at the end of the scope; otherwise the placeholder itself
                // is the result.
                PDFObj* theConverted = thePlaceholder->Convert();
                theResult = theConverted ? theConverted : thePlaceholder.release();
            }
        }
    }
    if (!theResult) {
        inStream.Seek(theNoted);
        return nullptr;
    }
    // endobj is taken when it comes next and otherwise left, so a missing one does not cost the
    // following object its first token.
    const int64_t theAfter = inStream.Tell();
    char theEnd[8];
    ReadToken(inStream, theEnd, 7);
    if (std::strcmp(theEnd, "endobj") != 0)
        inStream.Seek(theAfter);
    return theResult;
}

// Ends when a call no longer moves the stream. Of several trailers the last one stays, and an
// object with a repeated number replaces the earlier one in Add.
void PDFReader::ReadAllObjects(PDFStream& inStream) {
    for (;;) {
        const int64_t theBefore = inStream.Tell();
        PDFObj* theItem = ReadObjectAt(inStream);
        if (inStream.Tell() <= theBefore) {
            MV_ASSERT(!theItem);
            delete theItem;
            return;
        }
        if (!theItem)
            continue;
        if (theItem->GetTypeTag() == PDFTag("trlr"))
            mSoup->SetTrailer(theItem);
        else
            mSoup->Add(theItem);
    }
}

// Both the catalog and its Pages object are really read here, which exposes tables whose offsets
// point to the wrong place.
bool PDFReader::HasCatalog() {
    const int32_t theRoot = mSoup->GetRootID();
    PDFObj* theCatalog = theRoot > 0 ? mSoup->Get(theRoot) : nullptr;
    if (!theCatalog || !Atom::IsDict(theCatalog->GetAtom()))
        return false;
    PDFObj* thePages = theCatalog->ResolveObject(theCatalog->GetValue("Pages"), kMaxRefDepth);
    return thePages && Atom::IsDict(thePages->GetAtom());
}

bool PDFReader::Rebuild(PDFStream& inStream) {
    const uint8_t* theData = inStream.GetData();
    const int64_t theLength = inStream.GetLength();
    if (!theData || theLength <= 0)
        return false;
    mSection = 0;
    const PDFObjectScan theScan = ScanPDFObjects(theData, static_cast<size_t>(theLength));
    for (const PDFScannedObject& theFound : theScan.objects) {
        // Leaving the loop here relies on the scan giving its numbers in ascending order.
        if (theFound.number >= kMaxObjectNumber)
            break;
        mSoup->Add(new PDFGeneric(theFound.number, theFound.generation, theFound.offset, mVersion, 0, mSoup.get()));
        mSoup->SetFileOffset(theFound.number, theFound.offset);
    }
    // Objects inside object streams, where no object of the file has that number.
    const int32_t theCount = mSoup->GetCount();
    // The bound was taken before compressed entries are added, so numbers appended by the loop are
    // not visited as possible holders.
    for (int32_t theID = 1; theID < theCount; ++theID) {
        PDFObj* theItem = mSoup->GetItem(theID);
        if (!theItem || theItem->GetTypeTag() != PDFTag("plac") || static_cast<PDFGeneric*>(theItem)->IsCompressed())
            continue;
        PDFObj* theObj = mSoup->Get(theID);
        Atom* theAtom = theObj ? theObj->GetAtom() : nullptr;
        const DictAtom* theDict = IsStream(theAtom) ? static_cast<StreamAtom*>(theAtom)->GetDict() : nullptr;
        const Atom* theType = theDict ? theDict->Get("Type") : nullptr;
        if (!IsName(theType) || std::strcmp(static_cast<const NameAtom*>(theType)->GetName(), "ObjStm") != 0)
            continue;
        PDFSoup::ObjectStream* theHolder = mSoup->GetObjectStream(theID);
        if (!theHolder)
            continue;
        PDFMemStream* theContents = theHolder->data.get();
        const int32_t theN = std::min(theHolder->count, kMaxObjectNumber);
        theContents->Seek(0);
        // The decoded stream opens with pairs of object number and offset. From "11 0 12 35" come
        // object 11 with index 0 and object 12 with index 1; the offsets are read only to reach
        // the next pair. A malformed pair ends this stream's list but keeps what was added.
        for (int32_t k = 0; k < theN; ++k) {
            int32_t theNumber = 0, theOffset = 0;
            if (!ReadNumberToken(*theContents, theNumber) || !ReadNumberToken(*theContents, theOffset))
                break;
            if (theNumber > 0 && theNumber < kMaxObjectNumber && theNumber != theID && !mSoup->GetItem(theNumber))
                mSoup->Add(PDFGeneric::MakeCompressed(theNumber, theID, k, mVersion, 0, mSoup.get()));
        }
    }
    // The last trailer that names a catalog, else a cross-reference stream's dictionary, else any catalog.
    std::unique_ptr<DictAtom> theTrailer;
    for (auto theAt = theScan.trailers.rbegin(); theAt != theScan.trailers.rend() && !theTrailer; ++theAt) {
        inStream.Seek(*theAt);
        std::unique_ptr<Atom> theValue = ReadPDFObject(inStream, nullptr);
        if (Atom::IsDict(theValue.get()) && Atom::IsRef(static_cast<DictAtom*>(theValue.get())->Get("Root")))
            theTrailer.reset(static_cast<DictAtom*>(theValue.release()));
    }
    if (theTrailer) {
        mSoup->SetTrailer(new PDFTrailer(std::move(theTrailer), mSoup.get()));
        if (HasCatalog()) {
            inStream.Seek(0);
            // TakeTrailer installs a trailer only when the soup has none, and takes the file ID
            // only when mEncryptID is 0, hence the removal and the reset. The copy must come first
            // because SetTrailer(nullptr) destroys the original.
            auto theCopy = std::make_unique<DictAtom>(*static_cast<DictAtom*>(mSoup->GetTrailer()->GetAtom()));
            mSoup->SetTrailer(nullptr);
            mEncryptID = 0;
            TakeTrailer(inStream, std::move(theCopy));
            HandleEncryption();
            return true;
        }
    }
    int32_t theCatalog = 0;
    // As a last resort each object is read to learn its type, and the lowest-numbered catalog
    // becomes the Root of a new trailer that holds nothing else.
    for (int32_t theID = 1; theID < mSoup->GetCount() && !theCatalog; ++theID) {
        PDFObj* theObj = mSoup->GetItem(theID) ? mSoup->Get(theID) : nullptr;
        if (theObj && theObj->GetTypeTag() == PDFTag("cata"))
            theCatalog = theID;
    }
    if (!theCatalog)
        return false;
    auto theDict = std::make_unique<DictAtom>();
    theDict->Set("Root", std::make_unique<RefAtom>(theCatalog, 0));
    mSoup->SetTrailer(new PDFTrailer(std::move(theDict), mSoup.get()));
    return true;
}
