/*
 * Checks the value types of the PDF library by parsing short source texts and comparing what the
 * resulting atoms write back. Most tests go through Parse and TextOf, so a failure may lie in the
 * reader or in the writer. Other tests build atoms directly to check ownership, number rounding,
 * text encoding and copying. The stream tests cover where data begins and ends, compression and
 * its limits, and the last test covers searching and error messages on a memory stream.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PDFLib/Atoms/AtomReader.h"
#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/PDFBase.h"
#include "PDFLib/PDFBuffer.h"
#include "PDFLib/PDFStream.h"

namespace {

// The caller owns the parsed tree, and pointers taken from it die with it. Casting the result of a
// temporary Parse is therefore only good within the same full expression.
std::unique_ptr<Atom> Parse(const std::string& inText) { return ParsePDFText(inText.c_str(), nullptr); }

// A null that notes when it is destroyed.
class ProbeAtom final : public NullAtom {
public:
    // Keeps a reference, so the flag must outlive the probe: the destructor writes to it.
    explicit ProbeAtom(bool& outDestroyed) : mDestroyed(outDestroyed) {}
    ~ProbeAtom() override { mDestroyed = true; }

private:
    bool& mDestroyed;
};

// A missing atom gives "(null)", which differs from the "null" that a null atom writes, so a
// failed parse cannot pass for a parsed null.
std::string TextOf(Atom* inAtom) {
    std::string theText;
    return inAtom ? inAtom->GetText(theText) : "(null)";
}

std::string TextOf(const std::string& inSource) { return TextOf(Parse(inSource).get()); }

TEST(AtomWriteTest, EachValueWritesItsPDFText) {
    // Dictionary keys come out sorted, whatever their source order. A hex string is written as a
    // literal, with byte 0x80 as octal 200. In an array of seven, the sixth and seventh values
    // each start a new line.
    const struct {
        const char* source;
        const char* written;
    } kCases[] = {
        {"<< /Type /X /Length 1 /Filter /F >>", "<<\r\n/Filter /F\r\n/Length 1\r\n/Type /X\r\n>>"},
        {"/A#20B", "/A#20B"},
        {"/a#23b#2Fc", "/a#23b#2Fc"},
        {"(a\\(b\\)c\\\\)", "(a\\(b\\)c\\\\)"},
        {"<80>", "(\\200)"},
        {"[1 2 3]", "[ 1 2 3 ]"},
        {"[1 2 3 4 5 6 7]", "[ 1 2 3 4 5\r\n6\r\n7 ]"},
        {"12 0 R", "12 0 R"},
        {"-2.50", "-2.5"},
        {"true", "true"},
        {"null", "null"},
    };
    for (const auto& theCase : kCases)
        EXPECT_EQ(TextOf(theCase.source), theCase.written) << theCase.source;
}

TEST(AtomWriteTest, LongLiteralStringsGetALineContinuationAfterEvery100Bytes) {
    // Each pair is a length and its expected breaks: 150 bytes hold one full hundred, 350 hold
    // three.
    for (const auto& [theLength, theBreaks] : {std::pair{150, 1}, std::pair{350, 3}}) {
        StringAtom theString(std::string(static_cast<size_t>(theLength), 'a').data(), static_cast<size_t>(theLength));
        const std::string theText = TextOf(&theString);
        size_t theCount = 0;
        for (size_t at = theText.find("\\\r\n"); at != std::string::npos; at = theText.find("\\\r\n", at + 1))
            ++theCount;
        EXPECT_EQ(theCount, static_cast<size_t>(theBreaks)) << theLength;
        // A backslash before a line end adds nothing to a literal string, so parsing the broken
        // text must give the original length.
        auto theBack = Parse(theText);
        ASSERT_TRUE(Atom::IsString(theBack.get()));
        EXPECT_EQ(static_cast<StringAtom*>(theBack.get())->GetLength(), static_cast<size_t>(theLength));
    }
}

TEST(AtomParseTest, ReadsEachSyntaxLeniently) {
    // Without a closing R, "1 0" is just the number 1. Null or missing values drop their key. An
    // odd hex digit is padded with 0, so <414> is the bytes 41 and 40, "A@". Octal 101 is "A". A
    // zero byte in a name becomes a space, the number 1e5 stops at the e, and a number too large
    // is held at the 32-bit maximum.
    const struct {
        const char* source;
        const char* read;
    } kCases[] = {
        {"1 0 R", "1 0 R"},
        {"1 0 obj", "1"},
        {"1 0", "1"},
        {"<< /A 1 /B null >>", "<<\r\n/A 1\r\n>>"},
        {"<< /A >>", "<<\r\n>>"},
        {"(a\\\nb)", "(ab)"},
        {"(x\\101y)", "(xAy)"},
        {"(a(b)c)", "(a\\(b\\)c)"},
        {"(\\q)", "(q)"},
        {"<414>", "(A@)"},
        {"<41 42>", "(AB)"},
        {"/A#00", "/A#20"},
        {"[1 2", "[ 1 2 ]"},
        {"1e5", "1"},
        {"1234567890123456789012345678901234567890", "2147483647"},
    };
    for (const auto& theCase : kCases)
        EXPECT_EQ(TextOf(theCase.source), theCase.read) << theCase.source;
}

TEST(AtomParseTest, DeepNestingIsCutInsteadOfExhaustingTheStack) {
    // Only the outermost type is checked, since the inner levels may be cut. The dictionaries
    // further down are also never closed, so the reader has to cope with depth and a sudden end
    // together.
    const std::string theDeep = std::string(100000, '[') + std::string(100000, ']');
    auto theAtom = Parse(theDeep);
    ASSERT_TRUE(Atom::IsArray(theAtom.get()));
    const std::string theDicts = [] {
        std::string s;
        for (int i = 0; i < 50000; ++i)
            s += "<< /A ";
        return s;
    }();
    EXPECT_TRUE(Atom::IsDict(Parse(theDicts).get()));
}

TEST(AtomTest, DictionariesStoreValuesUnderNameKeysOnlyAndFreeTheRest) {
    const struct {
        const char* name;
        // A function makes each key because Set takes ownership, and a unique_ptr inside this
        // const table could not be moved out.
        std::unique_ptr<Atom> (*key)();
        bool stored;
    } kCases[] = {
        {"name key", [] { return std::unique_ptr<Atom>(std::make_unique<NameAtom>("K")); }, true},
        {"number key", [] { return std::unique_ptr<Atom>(std::make_unique<NumAtom>(int32_t(1))); }, false},
        {"string key", [] { return std::unique_ptr<Atom>(std::make_unique<StringAtom>("K", 1)); }, false},
    };
    for (const auto& theCase : kCases) {
        bool theDestroyed = false;
        {
            DictAtom theDict;
            // Set consumes key and value in either case. A refused value is destroyed at once,
            // while a stored one lives until the dictionary leaves this inner scope, which is why
            // the flag is checked both inside and after it.
            theDict.Set(theCase.key(), std::make_unique<ProbeAtom>(theDestroyed));
            EXPECT_EQ(theDict.GetCount(), theCase.stored ? 1u : 0u) << theCase.name;
            EXPECT_EQ(theDestroyed, !theCase.stored) << theCase.name;
        }
        EXPECT_TRUE(theDestroyed) << theCase.name;
    }
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A real beyond the integer range
// is clamped rather than converted, as that conversion would be undefined in C++.
TEST(AtomTest, NumbersKeepIntegerAndRealInStep) {
    NumAtom theNumber(2.5);
    EXPECT_EQ(theNumber.GetInt(), 3);
    theNumber.SetReal(-2.5);
    EXPECT_EQ(theNumber.GetInt(), -3);
    theNumber.SetReal(1e300);
    EXPECT_EQ(theNumber.GetInt(), INT32_MAX);
}

TEST(AtomTest, WideTextIsStoredAsCP1252OrUTF16) {
    StringAtom theString;
    // Both special characters exist in CP1252, as bytes E9 and 80, so one byte per character is
    // enough.
    theString.SetWideZ(u"Caf\u00E9 \u20AC");
    EXPECT_FALSE(theString.IsUnicode());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(theString.GetBytes()), theString.GetLength()), "Caf\xE9 \x80");
    EXPECT_EQ(std::u16string(theString.GetWide()), u"Caf\u00E9 \u20AC");
    // Omega has no CP1252 code, so the whole string becomes UTF-16: two byte order mark bytes plus
    // two characters of two bytes make 6. GetWide returns the text without the mark.
    theString.SetWideZ(u"\u03A9x");
    EXPECT_TRUE(theString.IsUnicode());
    EXPECT_EQ(theString.GetLength(), 6u);
    EXPECT_EQ(std::u16string(theString.GetWide()), u"\u03A9x");
}

TEST(AtomTest, ArraysGiveRectanglesOfFourNumbersOnly) {
    // Three numbers are refused, while a fifth is ignored and the first four are used.
    PDFRect theRect;
    EXPECT_FALSE(static_cast<ArrayAtom*>(Parse("[0 0 612]").get())->GetRect(theRect));
    auto theFive = Parse("[0 0 612 792 5]");
    ASSERT_TRUE(static_cast<ArrayAtom*>(theFive.get())->GetRect(theRect));
    EXPECT_EQ(theRect.x2, 612);
    EXPECT_EQ(theRect.y2, 792);
    // Only the first corner is set, so it lies beyond the second one. Writing the rectangle puts
    // the smaller coordinates first.
    PDFRect theFlipped;
    theFlipped.x1 = 612;
    theFlipped.y1 = 792;
    EXPECT_EQ(theFlipped.GetText(), "0 0 612 792");
    EXPECT_EQ(TextOf(std::make_unique<ArrayAtom>(theFlipped).get()), "[ 0 0 612 792 ]");
}

TEST(AtomTest, CopiesAreDeep) {
    auto theDict = Parse("<< /K [1 (s) << /N /x >>] >>");
    // CopyAtom returns a raw pointer that the caller must free, hence the unique_ptr.
    std::unique_ptr<Atom> theCopy(CopyAtom(theDict.get()));
    EXPECT_EQ(TextOf(theCopy.get()), TextOf(theDict.get()));
    static_cast<DictAtom*>(theDict.get())->Remove("K");
    EXPECT_NE(TextOf(theCopy.get()), TextOf(theDict.get()));
}

TEST(StreamAtomTest, DataStartsAfterTheEndOfLineAndLengthIsBounded) {
    // Each line end is skipped as a whole: a leftover line feed after the carriage return would
    // shift the three data bytes. Here Length alone ends the data, as endstream follows directly.
    for (const char* theEnd : {"\r\n", "\n", "\r"}) {
        auto theAtom = Parse(std::string("<< /Length 3 >>\nstream") + theEnd + "abcendstream");
        ASSERT_TRUE(IsStream(theAtom.get())) << theEnd;
        auto* theStream = static_cast<StreamAtom*>(theAtom.get());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(theStream->GetBytes()), theStream->GetDataLength()), "abc");
    }
    // A Length beyond the data (or missing) runs to "endstream" instead of allocating what it claims.
    for (const char* theLength : {"/Length 2000000000", "/Length -5", ""}) {
        auto theAtom = Parse(std::string("<< ") + theLength + " >>\nstream\nxyz\nendstream");
        ASSERT_TRUE(IsStream(theAtom.get())) << theLength;
        // The four bytes are "xyz" and the line feed before endstream, which is kept as data when
        // Length cannot be used.
        EXPECT_EQ(static_cast<StreamAtom*>(theAtom.get())->GetDataLength(), 4u) << theLength;
    }
}

TEST(StreamAtomTest, FlateRoundTripsAndBadDataIsKept) {
    StreamAtom theStream;
    const std::string theText(5000, 'q');
    theStream.SetData(theText.data(), theText.size(), false);
    theStream.Compress();
    EXPECT_LT(theStream.GetDataLength(), 100u);
    // Compress records its work as a Filter entry. That entry makes the second call do nothing,
    // and Decompress removes it again, so data and dictionary stay in step.
    EXPECT_TRUE(IsName(theStream.GetDict()->Get("Filter")));
    const size_t theCompressed = theStream.GetDataLength();
    theStream.Compress();  // already filtered: untouched
    EXPECT_EQ(theStream.GetDataLength(), theCompressed);
    ASSERT_TRUE(theStream.Decompress());
    EXPECT_EQ(theStream.GetDataLength(), theText.size());
    EXPECT_EQ(theStream.GetDict()->Get("Filter"), nullptr);

    StreamAtom theBroken;
    theBroken.SetData("not zlib", 8, false);
    theBroken.GetDict()->Set("Filter", std::make_unique<NameAtom>("FlateDecode"));
    // A failed Decompress leaves the 8 bytes as they were, so the caller still has the original
    // data. A DCTDecode filter is reported as a failure too.
    EXPECT_FALSE(theBroken.Decompress());
    EXPECT_EQ(theBroken.GetDataLength(), 8u);
    theBroken.GetDict()->Set("Filter", std::make_unique<NameAtom>("DCTDecode"));
    EXPECT_FALSE(theBroken.Decompress());
}

TEST(StreamAtomTest, InflatingStopsAtItsLimit) {
    const std::string theZeros(1 << 20, '\0');
    PDFBuffer theCompressed;
    ASSERT_EQ(DeflateToBuffer(reinterpret_cast<const uint8_t*>(theZeros.data()), theZeros.size(), theCompressed), 0);
    PDFMemStream theOut;
    // The data inflates to 1048576 bytes, far over the limit of 1000. The call fails and leaves
    // the output empty rather than holding a partial result.
    EXPECT_NE(InflateToStream(theCompressed.GetData(), theCompressed.GetLength(), theOut, 1000), 0);
    EXPECT_EQ(theOut.GetLength(), 0);
    EXPECT_EQ(InflateToStream(theCompressed.GetData(), theCompressed.GetLength(), theOut), 0);
    EXPECT_EQ(theOut.GetLength(), 1 << 20);
}

TEST(PDFBaseTest, SearchesAndParseErrors) {
    PDFMemStream theStream;
    theStream.PutText("EOF and more text here");
    theStream.Seek(theStream.GetLength());
    EXPECT_FALSE(SearchBackward(theStream, "EOF"));  // offset 0 is never compared
    theStream.Seek(0);
    EXPECT_TRUE(SearchForward(theStream, "more"));
    // The search stops at the start of the match: "EOF and " is 8 characters long.
    EXPECT_EQ(theStream.Tell(), 8);
    theStream.Seek(10);
    // The caret stands at the current offset, after the 10 characters "EOF and mo". Gathering the
    // text around it must not move the stream, as the next check shows.
    EXPECT_EQ(MakeParseError(theStream, "Bad."), "Bad. Error at \"EOF and mo^re text here\" at offset 10.");
    EXPECT_EQ(theStream.Tell(), 10);
}

}  // namespace
