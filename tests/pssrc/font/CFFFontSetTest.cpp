// The CFF font set parser: numbers in DICT data, header and INDEX checks, charsets, encodings,
// subroutine biases, and hostile tables (every truncation of a good one, broken INDEXes, offsets
// past the data, floods), each an error or a font, never a read past the table.
#include "pssrc/font/CFFFontSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/font/CFFFontDict.h"
#include "pssrc/font/Type2Charstring.h"
#include "tests/pssrc/font/CFFTestSupport.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& inText) {
    return std::vector<uint8_t>(inText.begin(), inText.end());
}

// The operands of the first operator of DICT data, or the error.
PSError firstOperands(const std::string& inDict, std::vector<double>& outOperands) {
    outOperands.clear();
    bool theSeen = false;
    // Returning noerror for each operator lets the walk go on, so an error after the first
    // operator is still the result; theSeen keeps later operators from replacing the operands.
    return forEachDictOperator(inDict, [&](int, const double* inOperands, int inCount) {
        if (!theSeen) outOperands.assign(inOperands, inOperands + inCount);
        theSeen = true;
        return PSError::noerror;
    });
}

TEST(CFFFontSet, DictNumbers) {
    struct Row {
        std::string dict;
        PSError error;
        std::vector<double> operands;
    };
    // Explicit lengths keep the zero bytes, and a last 00 is the operator that ends the operands.
    // After 1e each nibble is a character: a is the point, b is E, c is E-, e is minus and f ends
    // the number, so 1e 1a 25 ff reads 1.25. In the integer row 1c 8000 is -32768, 1d 00010000 is
    // 65536, f7 00 is (247 - 247) * 256 + 0 + 108 = 108, fb 00 is -108 and 8b is 139 - 139 = 0. An
    // operator takes up to 48 operands.
    const std::vector<Row> kRows = {
        {std::string("\x1e\x1a\x25\xff\x00", 5), PSError::noerror, {1.25}},          // 1.25
        {std::string("\x1e\xe2\xa2\x5f\x00", 5), PSError::noerror, {-2.25}},         // -2.25
        {std::string("\x1e\x1c\x2f\x00", 4), PSError::noerror, {0.01}},              // 1E-2
        {std::string("\x1e\x1b\x3f\x00", 4), PSError::noerror, {1000}},              // 1E3
        {std::string("\x1c\x80\x00\x1d\x00\x01\x00\x00\xf7\x00\xfb\x00\x8b\x00", 14), PSError::noerror,
         {-32768, 65536, 108, -108, 0}},
        {std::string("\x1e\x1a\x25", 3), PSError::invalidfont, {}},                  // a real cut short
        {std::string("\x1e") + std::string(80, '\x11') + "\xff\x00", PSError::invalidfont, {}},  // too long
        {std::string("\x1e\xaa\xff\x00", 4), PSError::invalidfont, {}},              // not a number
        {std::string("\x1d\x00\x00", 3), PSError::invalidfont, {}},
        {std::string("\x1c\x00", 2), PSError::invalidfont, {}},
        {std::string("\xf7", 1), PSError::invalidfont, {}},
        {std::string("\x0c", 1), PSError::invalidfont, {}},                          // an escape cut short
        {std::string("\x16\x00", 2), PSError::invalidfont, {}},                      // reserved
        {std::string("\xff\x00", 2), PSError::invalidfont, {}},
        {std::string(48, '\x8b') + '\x00', PSError::noerror, std::vector<double>(48, 0.0)},
        {std::string(49, '\x8b') + '\x00', PSError::invalidfont, {}},                // a 49th operand
    };
    for (const Row& theRow : kRows) {
        SCOPED_TRACE(testing::PrintToString(theRow.dict));
        std::vector<double> theOperands;
        EXPECT_EQ(firstOperands(theRow.dict, theOperands), theRow.error);
        // Operands matter only on success. The comparison is exact, so 0.01 must come out as the
        // very double the literal gives.
        if (theRow.error == PSError::noerror) {
            EXPECT_EQ(theOperands, theRow.operands);
        }
    }
}

// The bias is added to a call's operand to get the subroutine's index: with up to 1239
// subroutines, -107 calls number 0. The counts stand on both sides of each step, 1239 and 1240,
// then 33899 and 33900.
TEST(CFFFontSet, SubroutineBias) {
    EXPECT_EQ(cffSubrBias(0), 107);
    EXPECT_EQ(cffSubrBias(1239), 107);
    EXPECT_EQ(cffSubrBias(1240), 1131);
    EXPECT_EQ(cffSubrBias(33899), 1131);
    EXPECT_EQ(cffSubrBias(33900), 32768);
}

// One subroutine of each kind makes the bias 107, so both -107 calls reach number 0. Glyph 2 draws
// 10 right, 10 up through the local subroutine and 10 left through the global one. Tests below
// patch and cut the table by position, so a change here can move the bytes they aim at.
cfftest::TableSpec smallFont() {
    cfftest::TableSpec theSpec;
    theSpec.glyphs = {cfftest::assemble("endchar"), cfftest::assemble("endchar"),
                      cfftest::assemble("0 0 rmoveto 10 hlineto -107 callsubr -107 callgsubr endchar")};
    theSpec.localSubrs = {cfftest::assemble("10 vlineto return")};
    theSpec.globalSubrs = {cfftest::assemble("-10 hlineto return")};
    return theSpec;
}

TEST(CFFFontSet, HeaderCharsetAndEncoding) {
    const std::string theTable = cfftest::buildTable(smallFont());
    CFFFontSet theSet;
    ASSERT_EQ(theSet.parse(bytesOf(theTable)), PSError::noerror);
    ASSERT_EQ(theSet.fontCount(), 1u);
    EXPECT_EQ(theSet.fontName(0), "Test");
    std::unique_ptr<CFFFont> theFont;
    ASSERT_EQ(theSet.makeFont(0, theFont), PSError::noerror);
    EXPECT_FALSE(theFont->cidKeyed());
    EXPECT_EQ(theFont->glyphCount(), 3u);
    // No charset: ISOAdobe, so space is glyph 1 and exclam glyph 2; StandardEncoding reaches them.
    EXPECT_EQ(theFont->glyphOfName("space"), 1);
    EXPECT_EQ(theFont->glyphOfName("exclam"), 2);
    // A name the font lacks gives -1, while a code whose glyph is lacking gives 0, the .notdef
    // glyph, as for code 65 below.
    EXPECT_EQ(theFont->glyphOfName("A"), -1);
    EXPECT_EQ(theFont->glyphOfCode(32), 1u);
    EXPECT_EQ(theFont->glyphOfCode(33), 2u);
    EXPECT_EQ(theFont->glyphOfCode(65), 0u);
    EXPECT_EQ(theFont->encodingKind(), 1);
    EXPECT_EQ(theSet.stringOf(0), ".notdef");
    EXPECT_EQ(theSet.stringOf(390), "Semibold");
    EXPECT_EQ(theFont->fontMatrix()[0], 0.001);

    // A minor version of 1 is read; another major version is not.
    std::string theOther = theTable;
    theOther[1] = 1;
    EXPECT_EQ(theSet.parse(bytesOf(theOther)), PSError::noerror);
    theOther[0] = 2;
    EXPECT_EQ(theSet.parse(bytesOf(theOther)), PSError::invalidfont);
    // The same set has parsed two good tables before this one, so a failed parse must also drop
    // the font the last of them left.
    EXPECT_EQ(theSet.fontCount(), 0u);
}

// Parses a table and runs every glyph of every font: the first error met, or 0.
PSError parseAndRun(const std::string& inTable) {
    CFFFontSet theSet;
    // Damage may show when the table is parsed, when a font is made or when a glyph runs; the
    // result does not tell which stage it came from.
    PSError theError = theSet.parse(bytesOf(inTable));
    if (theError != PSError::noerror) return theError;
    PSContext theContext;
    for (uint32_t i = 0; i < theSet.fontCount(); ++i) {
        std::unique_ptr<CFFFont> theFont;
        theError = theSet.makeFont(i, theFont);
        if (theError != PSError::noerror) return theError;
        Type2Interpreter theInterpreter(theContext, *theFont);
        theInterpreter.setShow(Type1ShowSetup());
        for (uint32_t g = 0; g < theFont->glyphCount(); ++g) {
            theError = cfftest::runGlyph(theContext, theInterpreter, static_cast<int32_t>(g)).error;
            if (theError != PSError::noerror) return theError;
        }
    }
    return PSError::noerror;
}

TEST(CFFFontSet, EveryTruncationIsAnErrorNotAReadPast) {
    const std::string theTable = cfftest::buildTable(smallFont());
    ASSERT_EQ(parseAndRun(theTable), PSError::noerror);
    for (size_t theSize = 0; theSize < theTable.size(); ++theSize) {
        SCOPED_TRACE(theSize);
        // The last bytes are the local Subr's: a cut there leaves a shorter, still valid subroutine.
        const PSError theError = parseAndRun(theTable.substr(0, theSize));
        EXPECT_TRUE(theError == PSError::invalidfont || theError == PSError::noerror);
        // For a table of N bytes, lengths 0 to N - 5 must fail, and N - 4 to N - 1 may go either
        // way. Adding 4 on the left avoids an unsigned subtraction, which would wrap for a table
        // under four bytes.
        if (theSize + 4 < theTable.size()) {
            EXPECT_EQ(theError, PSError::invalidfont);
        }
    }
}

TEST(CFFFontSet, HostileTables) {
    const std::string theGood = cfftest::buildTable(smallFont());
    const std::string theHead("\x01\x00\x04\x04", 4);
    // The Name INDEX starts at 4: count 1, offSize 1, offsets 1 5, "Test".
    const auto theWith = [&](size_t inAt, const std::string& inBytes) {
        // Bytes are overwritten in place and the length stays the same, so the offsets elsewhere
        // still hold and the patched field is the one thing changed.
        std::string theTable = theGood;
        theTable.replace(inAt, inBytes.size(), inBytes);
        return theTable;
    };
    const size_t theTopDict = 4 + cfftest::index({"Test"}).size();
    const size_t theTopData = theTopDict + 2 + 1 + 8;  // count, offSize 4, two offsets
    // The operators charset (0f), CharStrings (11) and Private (12) must stand where five-byte
    // numbers put them: the first number fills 0 to 4, so its operator is at 5, the next is at 11,
    // and Private's two numbers fill 12 to 21. If the builder's order changed, the rows below
    // would patch other bytes; this stops the test first.
    ASSERT_EQ(theGood.substr(theTopData + 5, 1) + theGood.substr(theTopData + 11, 1) + theGood.substr(theTopData + 22, 1),
              "\x0f\x11\x12");
    struct Row {
        const char* what;
        std::string table;
    };
    // The Name INDEX rows count on four-byte offsets: count at 4, offSize at 6, the first offset
    // at 7 to 10 and the second at 11 to 14. So 7 + 3 and 7 + 4 + 3 are their low bytes, and a 0
    // in byte 14 makes the offsets 1 and 0, which fall. In the Top DICT 7f ff ff ff is 2147483647,
    // where a 32-bit sum would overflow, and ff ff ff ff is -1. The DICT flood gives one operator
    // 49 operands.
    const std::vector<Row> kRows = {
        {"offSize 0", theWith(6, std::string(1, '\0'))},
        {"offSize 5", theWith(6, std::string(1, '\5'))},
        {"first offset not 1", theWith(7 + 3, std::string(1, '\2'))},
        {"offsets falling", theWith(7 + 4 + 3, std::string(1, '\0'))},
        {"offset past the data", theWith(7 + 4, std::string("\x00\xff\xff\xff", 4))},
        {"huge count", theWith(4, std::string("\xff\xff", 2))},
        {"huge count, huge offSize", theHead + std::string("\xff\xff\x04", 3) + std::string(64, '\0')},
        {"header only", theHead},
        {"header size past the data", std::string("\x01\x00\xff\x04", 4)},
        // The Top DICT's values (five-byte numbers): charset at 1, CharStrings at 7, Private at 13 and 18.
        {"charset past the data", theWith(theTopData + 1, std::string("\x7f\xff\xff\xff", 4))},
        {"charset negative", theWith(theTopData + 1, std::string("\xff\xff\xff\xff", 4))},
        {"CharStrings past the data", theWith(theTopData + 7, std::string("\x00\xff\xff\xff", 4))},
        {"Private past the data", theWith(theTopData + 18, std::string("\x00\xff\xff\xff", 4))},
        {"Private size past the data", theWith(theTopData + 13, std::string("\x00\xff\xff\xff", 4))},
        {"DICT flood", theHead + cfftest::index({"T"}) + cfftest::index({std::string(49, '\x8b') + '\x11'}) +
                           cfftest::index({}) + cfftest::index({})},
        {"charset format 3", theHead + cfftest::index({"T"}) + cfftest::index({"\x8b\x8b\x8b\x8b\x05\x1d\x00\x00\x00\x1a\x0f"
                                                                                "\x1d\x00\x00\x00\x1b\x11"}) +
                                 cfftest::index({}) + cfftest::index({}) + "\x03" + cfftest::index({"\x0e", "\x0e"})},
    };
    for (const Row& theRow : kRows) {
        SCOPED_TRACE(theRow.what);
        EXPECT_EQ(parseAndRun(theRow.table), PSError::invalidfont);
    }
}

// A table's font names come from its header and Name INDEX alone: the reader is never asked for a
// byte past the Name INDEX, so the rest of a file may be missing; a broken header or Name INDEX gives
// invalidfont.
TEST(CFFFontSet, FontNamesReadTheHeaderAndNameIndexOnly) {
    // Byte 2 gives the header size, 5 here, so a parser that took the Name INDEX to start at 4
    // would begin at the ee byte.
    const std::string theHead("\x01\x00\x05\x04\xee", 5);  // a header of five bytes
    struct Row {
        const char* what;
        std::string table;
        PSError error;
        std::vector<std::string> names;
    };
    // An INDEX with a count of 0 is valid and gives no names, while a missing one is an error. The
    // falling offsets are 1, 3, 2 over "abc": the second name would have a length of -1. In the
    // last row the offsets 1 and 7fffffff claim a name of 2147483646 bytes.
    const std::vector<Row> kRows = {
        {"two names, the rest cut off", theHead + cfftest::index({"Alpha", "Beta-Bold"}) + "\x00", PSError::noerror, {"Alpha", "Beta-Bold"}},
        {"no fonts", theHead + cfftest::index({}), PSError::noerror, {}},
        {"one empty name", theHead + cfftest::index({""}), PSError::noerror, {""}},
        {"a whole table", cfftest::buildTable(smallFont()), PSError::noerror, {"Test"}},
        {"version 2", std::string("\x02\x00\x04\x04", 4) + cfftest::index({"Alpha"}), PSError::invalidfont, {}},
        {"header size 3", std::string("\x01\x00\x03\x04", 4) + cfftest::index({"Alpha"}), PSError::invalidfont, {}},
        {"short header", std::string("\x01\x00", 2), PSError::invalidfont, {}},
        {"no Name INDEX", theHead, PSError::invalidfont, {}},
        {"offSize 5", theHead + std::string("\x00\x01\x05", 3) + std::string(10, '\x01'), PSError::invalidfont, {}},
        {"offsets falling", theHead + std::string("\x00\x02\x01\x01\x03\x02", 6) + "abc", PSError::invalidfont, {}},
        {"names cut short", theHead + cfftest::index({"Alpha"}).substr(0, 8), PSError::invalidfont, {}},
        {"names past the limit", theHead + std::string("\x00\x01\x04\x00\x00\x00\x01\x7f\xff\xff\xff", 11), PSError::invalidfont, {}},
    };
    for (const Row& theRow : kRows) {
        SCOPED_TRACE(theRow.what);
        size_t theFurthest = 0;
        const auto theRead = [&](uint64_t inOffset, uint8_t* outBytes, size_t inCount) -> size_t {
            EXPECT_NE(outBytes, nullptr) << "a reader is handed a buffer";
            // The reader acts like a file: nothing at or past the end, and a short count when a
            // request runs over it. This check also keeps the subtraction below from wrapping.
            if (inOffset >= theRow.table.size()) return 0;
            const size_t theCount = std::min<size_t>(inCount, theRow.table.size() - inOffset);
            std::copy_n(theRow.table.data() + inOffset, theCount, outBytes);
            // Reads are cut at the table's end, so one that goes too far is seen only where the
            // table continues after the Name INDEX. In the whole table that INDEX takes 2 + 1 + 8
            // + 4 = 15 bytes for "Test", so the furthest read must end at 4 + 15 = 19.
            theFurthest = std::max<size_t>(theFurthest, inOffset + theCount);
            return theCount;
        };
        std::vector<std::string> theNames;
        EXPECT_EQ(readCFFFontNames(theRead, theNames), theRow.error);
        if (theRow.error != PSError::noerror) continue;
        EXPECT_EQ(theNames, theRow.names);
        // What was read ends where the Name INDEX ends.
        const size_t theHeader = static_cast<uint8_t>(theRow.table[2]);
        EXPECT_EQ(theFurthest, theHeader + cfftest::index(theRow.names).size());
    }
}

}  // namespace

namespace {

// Runs PostScript with the font on the operand stack in a job already begun: what it printed, or
// the error.
std::string runWithFont(PSContext& ioContext, const PSObject& inFont, const std::string& inProgram) {
    Interpreter& theInterp = ioContext.interpreter();
    // The text returned here matches no expected output, so the caller's comparison fails and
    // shows the reason; the error text below works the same way.
    if (!ioContext.operands().push(inFont)) return "no room";
    theInterp.runString(inProgram.c_str(), static_cast<int64_t>(inProgram.size()));
    return theInterp.failed() ? theInterp.errorText() : ioContext.takeOutput();
}

// Font 0 of a CFF table as a font dictionary.
PSError fontOfTable(PSContext& ioContext, const std::string& inTable, PSObject& outFont) {
    auto theSet = std::make_shared<CFFFontSet>();
    if (const PSError theError = theSet->parse(bytesOf(inTable)); theError != PSError::noerror) return theError;
    return makeCFFFontDictionary(ioContext, theSet, 0, outFont);
}

TEST(CFFFontDictionary, NameKeyedFontBecomesFontType2) {
    PSContext theContext;
    theContext.interpreter().beginJob();
    PSObject theFont;
    ASSERT_EQ(fontOfTable(theContext, cfftest::buildTable(smallFont()), theFont), PSError::noerror);
    // CharStrings holds glyph indexes, so /exclam gives 2. The Encoding array holds names, and
    // code 65 is /.notdef since the font has no A.
    EXPECT_EQ(runWithFont(theContext, theFont,
                          "/F exch def [F /FontType get F /FontName get F /CharStrings get /exclam get "
                          "F /Encoding get 32 get F /FontMatrix get 0 get F /Encoding get 65 get] { == } forall"),
              "2\n/Test\n2\n/space\n0.001\n/.notdef\n");
    const CFFFont* theCFF = cffFontOf(theContext, theFont);
    ASSERT_NE(theCFF, nullptr);
    EXPECT_EQ(theCFF->glyphCount(), 3u);
    EXPECT_EQ(cffFontOf(theContext, PSObject()), nullptr);
}

TEST(CFFFontDictionary, TopDictMembersReachTheDictionary) {
    // PostScript (12 21) of SID 391, BaseFontBlend (12 23), CIDFontVersion (12 31), CIDFontRevision
    // (12 32), UIDBase (12 35), CharstringType (12 6); a real is five bytes 1e 1.5 (1e 1a 5f).
    cfftest::TableSpec theSpec = smallFont();
    // A font's own strings start at SID 391, after the standard ones, which is 187 in hex in the
    // DICT below. Mark takes the value of FontType when this PostScript runs, so its 2 shows that
    // FontType is already defined by then.
    theSpec.strings = {"/Mark FontType def /FSType 8 def"};
    // Pieces with zero bytes carry an explicit length, since a plain literal would end at the
    // first zero. One-byte operands are the value plus 139: 8e is 3, 8c is 1 and 8d is 2.
    theSpec.topDictTail = std::string("\x1d\x00\x00\x01\x87\x0c\x15", 7) + "\x8e\x0c\x17" + "\x1e\x1a\x5f\x0c\x1f" +
                          "\x8c\x0c\x20" + std::string("\x1d\x00\x01\x00\x00\x0c\x23", 7) + "\x8d\x0c\x06";
    PSContext theContext;
    theContext.interpreter().beginJob();
    PSObject theFont;
    ASSERT_EQ(fontOfTable(theContext, cfftest::buildTable(theSpec), theFont), PSError::noerror);
    // The closing count prints 0: neither making the font nor its embedded PostScript may leave
    // anything on the operand stack.
    EXPECT_EQ(runWithFont(theContext, theFont,
                          "/F exch def [/Mark /FSType /BaseFontBlend /CIDFontVersion /CIDFontRevision /UIDBase "
                          "/CharstringType] { F exch get == } forall count =="),
              "2\n8\n3\n1.5\n1\n65536\n2\n0\n");
}

TEST(CFFFontDictionary, CIDKeyedFontBecomesCIDFontType0) {
    // Top DICT: ROS (Adobe Identity 0), charset (format 0: CIDs 5, 9), CharStrings, FDArray of one
    // FD without a Private DICT, FDSelect format 3.
    const std::string theHead("\x01\x00\x04\x04", 4);
    // A number takes five bytes whatever its value, so a Top DICT with zeros for offsets is as
    // long as the real one.
    const auto theNumber = [](int32_t inValue) {
        return std::string("\x1d", 1) + static_cast<char>(inValue >> 24) + static_cast<char>(inValue >> 16) +
               static_cast<char>(inValue >> 8) + static_cast<char>(inValue);
    };
    // The Top DICT lies ahead of the data its offsets point to, so its length must be known before
    // they are. This copy supplies it: 17 + 6 + 6 + 7 + 7 = 43 bytes. ROS comes first, as a
    // CID-keyed Top DICT requires.
    const std::string theTopSkeleton = theNumber(391) + theNumber(392) + theNumber(0) + "\x0c\x1e" + theNumber(0) +
                                       "\x0f" + theNumber(0) + "\x11" + theNumber(0) + "\x0c\x24" + theNumber(0) +
                                       "\x0c\x25";
    const std::string theStrings = cfftest::index({"Adobe", "Identity"});
    // The last 2 is the empty Global Subr INDEX, a bare count of 0.
    const size_t theAt = theHead.size() + cfftest::index({"CID"}).size() + cfftest::index({theTopSkeleton}).size() +
                         theStrings.size() + 2;
    // Format 0 lists a CID for each glyph after glyph 0, which is CID 0 without an entry: glyph 1
    // is CID 5 and glyph 2 is CID 9.
    const std::string theCharset("\x00\x00\x05\x00\x09", 5);
    const std::string theCharStrings =
        cfftest::index({cfftest::assemble("endchar"), cfftest::assemble("0 0 rmoveto 10 hlineto endchar"),
                        cfftest::assemble("endchar")});
    const std::string theFDArray = cfftest::index({""});
    // The one range starts at glyph 0 and uses FD 0; the closing 3 is the sentinel, equal to the
    // glyph count.
    const std::string theFDSelect("\x03\x00\x01\x00\x00\x00\x00\x03", 8);
    const size_t theCharStringsAt = theAt + theCharset.size();
    const size_t theFDArrayAt = theCharStringsAt + theCharStrings.size();
    const size_t theFDSelectAt = theFDArrayAt + theFDArray.size();
    const std::string theTop = theNumber(391) + theNumber(392) + theNumber(0) + "\x0c\x1e" +
                               theNumber(static_cast<int32_t>(theAt)) + "\x0f" +
                               theNumber(static_cast<int32_t>(theCharStringsAt)) + "\x11" +
                               theNumber(static_cast<int32_t>(theFDArrayAt)) + "\x0c\x24" +
                               theNumber(static_cast<int32_t>(theFDSelectAt)) + "\x0c\x25";
    // The parts after the Global Subr INDEX must follow in the order their offsets were added up
    // in: charset, CharStrings, FDArray, FDSelect.
    const std::string theTable = theHead + cfftest::index({"CID"}) + cfftest::index({theTop}) + theStrings +
                                 cfftest::index({}) + theCharset + theCharStrings + theFDArray + theFDSelect;
    auto theSet = std::make_shared<CFFFontSet>();
    ASSERT_EQ(theSet->parse(bytesOf(theTable)), PSError::noerror);
    PSContext theContext;
    theContext.interpreter().beginJob();
    PSObject theFont;
    ASSERT_EQ(makeCFFFontDictionary(theContext, theSet, 0, theFont), PSError::noerror);
    // CharStrings is keyed by CID with the glyph index as value, so CIDs 5, 9 and 0 give 1, 2 and
    // 0.
    EXPECT_EQ(runWithFont(theContext, theFont,
                          "/F exch def [F /CIDFontType get F /FontType get F /CIDSystemInfo get "
                          "dup /Registry get exch /Ordering get F /CharStrings get 5 get "
                          "F /CharStrings get 9 get F /CharStrings get 0 get] { == } forall"),
              "0\n9\n(Adobe)\n(Identity)\n1\n2\n0\n");
    const CFFFont* theCFF = cffFontOf(theContext, theFont);
    ASSERT_NE(theCFF, nullptr);
    EXPECT_EQ(theCFF->glyphOfCID(5), 1);
    Type2Interpreter theInterpreter(theContext, *theCFF);
    theInterpreter.setShow(Type1ShowSetup());
    EXPECT_EQ(cfftest::runGlyph(theContext, theInterpreter, 1).path, "M 0 0 L 10 0 Z");

    // An FD index past the FDArray, an FDSelect range past the glyphs, another FDSelect format.
    for (const std::string& theBroken : {std::string("\x03\x00\x01\x00\x00\x01\x00\x03", 8),
                                         std::string("\x03\x00\x01\x00\x00\x00\x00\x04", 8),
                                         std::string("\x03\x00\x01\x00\x01\x00\x00\x03", 8),
                                         std::string("\x01\x00\x01\x00\x00\x00\x00\x03", 8),
                                         std::string("\x00\x00\x00\x07", 4)}) {
        SCOPED_TRACE(testing::PrintToString(theBroken));
        std::string theCopy = theTable;
        // FDSelect is the last part, so overwriting it moves nothing else. The third copy starts
        // its range at glyph 1 and leaves glyph 0 without an FD. The last is format 0, one FD byte
        // per glyph: 0, 0 and 7, where the FDArray has a single FD. Its four bytes cover the three
        // glyphs, and the old bytes after them don't belong to it.
        theCopy.replace(theFDSelectAt, theBroken.size(), theBroken);
        EXPECT_EQ(parseAndRun(theCopy), PSError::invalidfont);
    }
}

}  // namespace

namespace {

TEST(CFFFontDictionary, FontSetDataFromAStream) {
    const std::string theTable = cfftest::buildTable(smallFont());
    PSContext theContext;
    theContext.interpreter().beginJob();
    const auto theRead = [&](const std::string& inData, int64_t inCount, std::vector<PSObject>& outFonts) {
        StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(inData.data()), inData.size(),
                                   StreamMode::Read, ExtLink::No);
        return readCFFFontSet(theContext, theSource, inCount, outFonts);
    };
    std::vector<PSObject> theFonts;
    // The count bounds the table, not the end of the data, so the bytes after it must not disturb
    // the parse.
    ASSERT_EQ(theRead(theTable + "trailing", static_cast<int64_t>(theTable.size()), theFonts), PSError::noerror);
    ASSERT_EQ(theFonts.size(), 1u);
    EXPECT_NE(cffFontOf(theContext, theFonts[0]), nullptr);
    // A count past the data, a negative one, a table cut short.
    EXPECT_EQ(theRead(theTable, int64_t{1} << 40, theFonts), PSError::ioerror);
    EXPECT_EQ(theRead(theTable, -1, theFonts), PSError::rangecheck);
    // Twenty bytes can be read, but they hold only the header and Name INDEX (4 + 15 = 19) and one
    // byte of the Top DICT INDEX, so the error is the parser's and not the stream's.
    EXPECT_EQ(theRead(theTable, 20, theFonts), PSError::invalidfont);
    // The first read put a font in this vector; after the failed ones nothing of it may remain.
    EXPECT_TRUE(theFonts.empty());
}

}  // namespace
