// The font programs: what a Type 1 and a CIDFontType 0 font take from their dictionaries, the
// messages of broken ones, the CID glyph data reader with its FD switching, and the array-of-strings
// stream under it.
#include "pssrc/font/Type1Font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pssrc/core/StringDataSource.h"
#include "pssrc/font/StringArrayStream.h"
#include "pssrc/font/Type1Charstring.h"
#include "tests/pssrc/font/Type1TestSupport.h"

namespace {

// The explicit length keeps zero bytes inside a charstring. A negative length would turn into a
// huge size_t, so call this only after the getter that filled inBytes has returned true.
std::string bytesOf(const CharstringBytes& inBytes) {
    return std::string(reinterpret_cast<const char*>(inBytes.bytes), static_cast<size_t>(inBytes.length));
}

// Every row builds its own font F, and the single font after the loop covers the scalar entries,
// their defaults and the clone.
TEST(Type1Font, PrivateEntriesBecomeHints) {
    struct Case {
        const char* what;
        const char* privateEntries;
        PSError valid;
        // Compared only when valid is noerror, so the 0 in the typecheck row expects nothing.
        int32_t lenIV;
        int32_t blueCount;
        // Read from element 0 even when blueCount is 0, so rows without usable BlueValues also pin
        // that the array starts out zeroed.
        int16_t firstBlue;
        int32_t stemSnapHCount;
        int16_t firstStemSnapH;
    };
    // In the typecheck row the 0 ahead of /x is already stored when the error comes, hence
    // blueCount 1 beside an invalid program: hints may be partly filled, and valid() has to be
    // asked first.
    const Case kCases[] = {
        {"defaults", "", PSError::noerror, 4, 0, 0, 0, 0},
        {"lenIV -1", "/lenIV -1 def", PSError::noerror, -1, 0, 0, 0, 0},
        {"16 BlueValues keep 14", "/BlueValues [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16] def", PSError::noerror, 4, 14, 1, 0, 0},
        {"a real is truncated", "/BlueValues [12.7 20] def", PSError::noerror, 4, 2, 12, 0, 0},
        {"a name is typecheck", "/BlueValues [0 /x] def", PSError::typecheck, 0, 1, 0, 0, 0},
        {"StdHW stands in for StemSnapH", "/StdHW [80] def", PSError::noerror, 4, 0, 0, 1, 80},
        {"StemSnapH wins over StdHW", "/StdHW [80] def /StemSnapH [70 90] def", PSError::noerror, 4, 0, 0, 2, 70},
        {"a BlueValues that is no array counts as none", "/BlueValues 5 def", PSError::noerror, 4, 0, 0, 0, 0},
        {"noaccess arrays are read (font programs define them so)", "/BlueValues [-10 0] noaccess def /StdHW [70] noaccess def",
         PSError::noerror, 4, 2, -10, 1, 70},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        PSContext theContext;
        // The fragment goes between the begin and end of Private, so a row needs only its own
        // definitions. An ASSERT that fails here leaves the whole test, not just this row.
        ASSERT_EQ(t1test::runPS(theContext, std::string("/F 3 dict dup begin /Private 10 dict dup begin ") +
                                                theCase.privateEntries + " end def /CharStrings 1 dict def end def"),
                  "");
        Type1Program theProgram(theContext, t1test::userValue(theContext, "F"));
        EXPECT_EQ(theProgram.valid(), theCase.valid);
        if (theCase.valid == PSError::noerror) {
            EXPECT_EQ(theProgram.lenIV, theCase.lenIV);
        }
        EXPECT_EQ(theProgram.hints.blueCount, theCase.blueCount);
        EXPECT_EQ(theProgram.hints.blueValues[0], theCase.firstBlue);
        EXPECT_EQ(theProgram.hints.stemSnapHCount, theCase.stemSnapHCount);
        EXPECT_EQ(theProgram.hints.stemSnapH[0], theCase.firstStemSnapH);
    }
    PSContext theContext;
    ASSERT_EQ(t1test::runPS(theContext, "/F 3 dict dup begin /Private 10 dict dup begin /BlueScale 0.05 def "
                                        "/BlueFuzz 0 def /ForceBold true def end def /CharStrings 1 dict def end def"),
              "");
    Type1Program theProgram(theContext, t1test::userValue(theContext, "F"));
    // PostScript reals are single precision: 0.05 is kept as 0.05f, and widened to double that is
    // not the double 0.05. The exact comparison therefore has to widen the same float.
    EXPECT_EQ(theProgram.hints.blueScale, static_cast<double>(0.05f));
    // The font gives no BlueShift, so 7 is the default. BlueFuzz below was given as 0, and an
    // explicit zero has to be kept as a value.
    EXPECT_EQ(theProgram.hints.blueShift, 7.0);
    EXPECT_EQ(theProgram.hints.blueFuzz, 0.0);
    EXPECT_EQ(theProgram.hints.forceBold, 1);
    // The clone must be usable at once, without a second pass by the caller, and must refer to an
    // equal Private dictionary.
    const std::unique_ptr<Type1Program> theClone = theProgram.clone();
    EXPECT_EQ(theClone->valid(), PSError::noerror);
    EXPECT_TRUE(theClone->privateDict().equals(theProgram.privateDict()));
}

// Both fonts fail with the same invalidfont, so only the message tells which dictionary was
// absent.
TEST(Type1Font, MissingDictionariesAreReported) {
    struct Case {
        const char* font;
        const char* message;
    };
    const Case kCases[] = {
        {"/F 1 dict dup begin /CharStrings 1 dict def end def", "Missing Private dictionary in type 1"},
        {"/F 1 dict dup begin /Private 1 dict def end def", "Missing CharStrings dictionary in type 1"},
    };
    for (const Case& theCase : kCases) {
        // A fresh context for each font, so that lastMessage() cannot be left over from the row
        // before.
        PSContext theContext;
        ASSERT_EQ(t1test::runPS(theContext, theCase.font), "");
        Type1Program theProgram(theContext, t1test::userValue(theContext, "F"));
        EXPECT_EQ(theProgram.valid(), PSError::invalidfont);
        EXPECT_EQ(theContext.lastMessage(), theCase.message);
    }
}

// Each container holds one string and one procedure. The string getters must refuse the procedure
// and the procedure getters the string, which is how a caller learns which kind of entry it has.
TEST(Type1Font, GlyphsSubrsAndProceduresAreFound) {
    PSContext theContext;
    // Subrs noaccess, as font programs define them.
    ASSERT_EQ(t1test::runPS(theContext, "/F 3 dict dup begin /Private 3 dict dup begin /Subrs [ (ab) { 1 } ] noaccess def "
                                        "/OtherSubrs [ {} (x) ] def end def /CharStrings 3 dict dup begin "
                                        "/a (xyz) def /p { 2 } def end def end def"),
              "");
    Type1Program theProgram(theContext, t1test::userValue(theContext, "F"));
    PSObject theA, theP, theQ, theProc;
    theA.makeName(theContext, "a", TextStorage::Copy);
    theP.makeName(theContext, "p", TextStorage::Copy);
    theQ.makeName(theContext, "q", TextStorage::Copy);
    // Reused by all the getters below, so its contents are looked at only right after a call that
    // returned true.
    CharstringBytes theBytes;
    EXPECT_EQ(theProgram.mapCID(theA), PSError::noerror);
    // No /q in CharStrings: the lookup reports undefined instead of putting another glyph in its
    // place.
    EXPECT_EQ(theProgram.mapCID(theQ), PSError::undefined);
    ASSERT_TRUE(theProgram.getCharstring(theA, theBytes));
    EXPECT_EQ(bytesOf(theBytes), "xyz");
    // The glyph p exists but is a procedure. False here does not mean the glyph is absent;
    // isGlyphProc has to be asked as well.
    EXPECT_FALSE(theProgram.getCharstring(theP, theBytes));
    EXPECT_TRUE(theProgram.isGlyphProc(theP, theProc));
    EXPECT_FALSE(theProgram.isGlyphProc(theA, theProc));
    ASSERT_TRUE(theProgram.getSubrCharstring(0, 0, theBytes));
    EXPECT_EQ(bytesOf(theBytes), "ab");
    EXPECT_TRUE(theProgram.getSubr(1, theProc));
    EXPECT_FALSE(theProgram.getSubr(0, theProc));
    // Both arrays have two elements, so these are one below the range, the first index past it,
    // and one so large that scaling it by an element size of 4 or more overflows 32 bits.
    for (const int32_t theIndex : {-1, 2, 1 << 30}) {
        EXPECT_FALSE(theProgram.getSubrCharstring(theIndex, 0, theBytes));
        EXPECT_FALSE(theProgram.getOtherSubr(theIndex, theProc));
    }
    EXPECT_TRUE(theProgram.getOtherSubr(0, theProc));
    EXPECT_FALSE(theProgram.getOtherSubr(1, theProc)) << "a string is no procedure";
}

// A CIDFontType 0 font of three glyphs over two FDs, its glyph data in two strings: the CID map
// (FDBytes 1, GDBytes 2) at 0, the subroutine map of FD 1 (SDBytes 2) after it, then the bytes.
std::string cidFont(const std::string& inOmit) {
    // CIDs 0, 1, 2: FD 0, 1, 1; glyph bytes "g0", "g1x", "G2"; FD 1's two subroutines "s0", "s11".
    const auto theEntry = [](int inFD, int inOffset) {
        // Two hex digits for the FD byte and four for the offset, six characters and the
        // terminator. For example FD 1 at offset 20 gives "010014".
        char theHex[16];
        std::snprintf(theHex, sizeof theHex, "%02x%04x", inFD, inOffset);
        return std::string(theHex);
    };
    // Map: 4 entries x 3 bytes = 12; subr map at 12: 3 offsets x 2 = 6; data at 18.
    const std::string theMap = theEntry(0, 18) + theEntry(1, 20) + theEntry(1, 23) + theEntry(0, 25);
    // Two subroutines need three offsets, because each one ends where the next begins: "s0" is
    // bytes 25 to 27 and "s11" is 27 to 30. The last offset only closes the last subroutine.
    const std::string theSubrMap = "0019001b001e";  // 25, 27, 30
    // In order: "g0" at 18, "g1x" at 20, "G2" at 23, "s0" at 25 and "s11" at 27. Changing the
    // length of one moves all offsets after it in both maps.
    const std::string theData = "6730" "673178" "4732" "7330" "733131";
    // 30 bytes, or 60 hex digits. The cut after 22 digits leaves 11 bytes in the first string,
    // which splits the offset of the fourth map entry. That entry ends CID 2, so reading it has to
    // cross the strings, and a reader that dropped the odd byte would shift everything behind it.
    const std::string theAll = theMap + theSubrMap + theData;
    std::string theFont = "/C 12 dict dup begin /CIDFontType 0 def ";
    // These are the entries a test can leave out one at a time. The rest of the font stays the
    // same, so a failure is due to the omitted key alone.
    const char* const kEntries[] = {"/CIDCount 3 def", "/GDBytes 2 def", "/CIDMapOffset 0 def", "/FDBytes 1 def"};
    for (const char* theEntryText : kEntries) {
        // An entry is dropped when its text contains inOmit. The empty case is tested first
        // because find("") matches at position 0 and would drop all four. The names passed by the
        // tests each match a single entry.
        if (inOmit.empty() || std::string(theEntryText).find(inOmit) == std::string::npos) theFont += std::string(theEntryText) + ' ';
    }
    // The two FDs reach their subroutines in different ways: FD 0 has a Subrs array, FD 1 gives a
    // count, an offset size and the place of a map in the glyph data. Their lenIV differs too, so
    // a missed FD switch shows in either.
    theFont += "/FDArray [ 1 dict dup begin /FontMatrix [1 0 0 1 0 0] def /Private 2 dict dup begin /Subrs [(q)] def "
               "/lenIV -1 def end def end 1 dict dup begin /FontMatrix [1 0 0 1 0 0] def /Private 5 dict dup begin "
               "/SubrCount 2 def /SDBytes 2 def /SubrMapOffset 12 def /lenIV 4 def end def end ] def ";
    // The same bytes cut into a string of odd length and the rest.
    theFont += "/GlyphData [ <" + theAll.substr(0, 22) + "> <" + theAll.substr(22) + "> ] def end def";
    return theFont;
}

// mapCID chooses the glyph and its FD, and the getters after it answer for that choice. The order
// of the calls is therefore part of what is tested: mapCID first, then charstring and subroutines.
TEST(CIDType0Font, GlyphsComeFromTheGlyphDataWithTheirFD) {
    PSContext theContext;
    ASSERT_EQ(t1test::runPS(theContext, cidFont("")), "");
    CIDType0Program theProgram(theContext, t1test::userValue(theContext, "C"));
    ASSERT_EQ(theProgram.valid(), PSError::noerror);
    // Read before the first mapCID, so this is the state the constructor leaves.
    EXPECT_EQ(theProgram.lenIV, -1) << "FD 0's lenIV";
    CharstringBytes theBytes;
    // The glyph was already chosen by mapCID, so the getter is given a null object in place of a
    // name.
    const PSObject theNull;
    // Entry 0 says 18 and entry 1 says 20, so the glyph is the two bytes between them.
    ASSERT_EQ(theProgram.mapCID(PSObject::makeInt(0)), PSError::noerror);
    ASSERT_TRUE(theProgram.getCharstring(theNull, theBytes));
    EXPECT_EQ(bytesOf(theBytes), "g0");
    ASSERT_TRUE(theProgram.getSubrCharstring(0, 0, theBytes));
    EXPECT_EQ(bytesOf(theBytes), "q") << "FD 0 has Subrs";
    ASSERT_EQ(theProgram.mapCID(PSObject::makeInt(1)), PSError::noerror);
    EXPECT_EQ(theProgram.currentFD(), 1);
    // The value must follow the FD with mapCID, since decryption depends on it. The bytes
    // themselves come back as stored: "g1x" is not decrypted here although lenIV is 4.
    EXPECT_EQ(theProgram.lenIV, 4);
    ASSERT_TRUE(theProgram.getCharstring(theNull, theBytes));
    EXPECT_EQ(bytesOf(theBytes), "g1x");
    // Nested subroutines from the glyph data keep the bytes of the ones still running.
    CharstringBytes theOuter, theInner;
    // The second argument is 0 for the outer call and 1 for the one nested in it. Both results are
    // checked only after both reads, so a buffer shared between the levels would show up as a
    // wrong theOuter.
    ASSERT_TRUE(theProgram.getSubrCharstring(1, 0, theOuter));
    ASSERT_TRUE(theProgram.getSubrCharstring(0, 1, theInner));
    EXPECT_EQ(bytesOf(theOuter), "s11");
    EXPECT_EQ(bytesOf(theInner), "s0");
    // The glyph's own charstring must survive as well, because it continues after its subroutines
    // return.
    EXPECT_EQ(bytesOf(theBytes), "g1x");
    // Index 2 does have an offset in the map, the closing 30, but no end after it. The count has
    // to stop it, not the size of the map.
    EXPECT_FALSE(theProgram.getSubrCharstring(2, 0, theOuter)) << "beyond SubrCount";
    ASSERT_EQ(theProgram.mapCID(PSObject::makeInt(2)), PSError::noerror);
    // The entry that ends CID 2 carries FD 0, but the glyph belongs to the FD of its own entry, 1.
    EXPECT_EQ(theProgram.currentFD(), 1);
    ASSERT_TRUE(theProgram.getCharstring(theNull, theBytes));
    EXPECT_EQ(bytesOf(theBytes), "G2");
    // The map has a fourth entry for this CID, which only closes CID 2, so the range check cannot
    // rely on the map running out.
    EXPECT_EQ(theProgram.mapCID(PSObject::makeInt(3)), PSError::undefined) << "CID equal to CIDCount";
    EXPECT_EQ(theProgram.mapCID(PSObject::makeInt(-1)), PSError::undefined);
}

TEST(CIDType0Font, MissingEntriesAreReported) {
    // The first string is the key left out of the font and the second the message it must cause.
    const char* const kCases[][2] = {
        {"CIDCount", "Missing CIDCount in CIDType0 dict"},
        {"GDBytes", "Missing GDBytes in CIDType0 dict"},
        {"CIDMapOffset", "Missing CIDMapOffset in CIDType0 dict"},
        {"FDBytes", "Missing FDBytes in CIDType0 dict"},
    };
    for (const auto& theCase : kCases) {
        PSContext theContext;
        // Running the PostScript succeeds even with a key left out, since it only builds a
        // dictionary. The error comes from constructing the program.
        ASSERT_EQ(t1test::runPS(theContext, cidFont(theCase[0])), "");
        CIDType0Program theProgram(theContext, t1test::userValue(theContext, "C"));
        EXPECT_EQ(theProgram.valid(), PSError::invalidfont);
        EXPECT_EQ(theContext.lastMessage(), theCase[1]);
    }
    PSContext theContext;
    // All four required numbers are there, so the check gets as far as the FDArray, whose single
    // dictionary is empty.
    ASSERT_EQ(t1test::runPS(theContext, "/C 5 dict dup begin /CIDCount 1 def /GDBytes 1 def /CIDMapOffset 0 def "
                                        "/FDBytes 0 def /FDArray [ 1 dict ] def /GlyphData [()] def end def"),
              "");
    CIDType0Program theProgram(theContext, t1test::userValue(theContext, "C"));
    EXPECT_NE(theProgram.valid(), PSError::noerror);
    EXPECT_EQ(theContext.lastMessage(), "Missing FontMatrix in FDArray dict");
}

TEST(CIDType0Font, BrokenGlyphOffsetsAreRefused) {
    // CID 0's glyph runs backwards (offset 9 to 4); CID 1's runs past the data and comes back short.
    PSContext theContext;
    // With FDBytes 0 and GDBytes 1 a map entry is one offset byte, so the map reads 9, 4, 48. CID
    // 0 spans 9 to 4 and CID 1 spans 4 to 48, while the data is only four bytes long. An empty
    // FDArray is accepted here.
    ASSERT_EQ(t1test::runPS(theContext, "/C 8 dict dup begin /CIDCount 2 def /GDBytes 1 def /CIDMapOffset 0 def "
                                        "/FDBytes 0 def /FDArray [] def /GlyphData [<09043000>] def end def"),
              "");
    CIDType0Program theProgram(theContext, t1test::userValue(theContext, "C"));
    // Construction does not look at the glyph offsets; a bad one is found only when its CID is
    // mapped.
    ASSERT_EQ(theProgram.valid(), PSError::noerror);
    EXPECT_EQ(theProgram.mapCID(PSObject::makeInt(0)), PSError::invalidfont);
    // The offsets are in ascending order, so mapping succeeds; that the data ends first shows only
    // in the read.
    ASSERT_EQ(theProgram.mapCID(PSObject::makeInt(1)), PSError::noerror);
    CharstringBytes theBytes;
    // The read starts at byte 4, exactly the end of the data, so it succeeds with length 0. A
    // caller must go by the length and not take true as a promise of a whole glyph.
    ASSERT_TRUE(theProgram.getCharstring(PSObject(), theBytes));
    EXPECT_EQ(theBytes.length, 0);
}

TEST(CIDType0Font, GlyphDirectoryAndStartDataMatrix) {
    PSContext theContext;
    // No GlyphData at all: the glyph comes from the GlyphDirectory dictionary, keyed by CID. The
    // font has no FontMatrix either, which matters for loadFDArray below.
    ASSERT_EQ(t1test::runPS(theContext, "/C 8 dict dup begin /CIDCount 9 def /GDBytes 1 def /CIDMapOffset 0 def "
                                        "/FDBytes 0 def /FDArray [] def /GlyphDirectory 2 dict dup 5 (five) put def "
                                        "end def"),
              "");
    PSObject theFont = t1test::userValue(theContext, "C");
    CIDType0Program theProgram(theContext, theFont);
    ASSERT_EQ(theProgram.valid(), PSError::noerror);
    CharstringBytes theBytes;
    ASSERT_EQ(theProgram.mapCID(PSObject::makeInt(5)), PSError::noerror);
    ASSERT_TRUE(theProgram.getCharstring(PSObject(), theBytes));
    EXPECT_EQ(bytesOf(theBytes), "five");
    // CID 4 is below CIDCount, but the directory has no entry for it, and that alone makes it
    // undefined.
    EXPECT_EQ(theProgram.mapCID(PSObject::makeInt(4)), PSError::undefined);

    // After this call the font has a FontMatrix scaling by 0.001, which its definition did not
    // contain.
    EXPECT_EQ(loadFDArray(theContext, theFont), PSError::noerror);
    ASSERT_EQ(t1test::runPS(theContext, "C /FontMatrix get { 100000 mul round cvi = } forall"), "");
    PSObject theMatrix;
    ASSERT_EQ(theFont.dictGetByName(theContext, "FontMatrix", theMatrix), PSError::noerror);
    double theValues[6];
    ASSERT_EQ(theMatrix.getReals(theValues, 6), PSError::noerror);
    // The matrix holds single precision reals; 0.001f is off by about 5e-11, well inside the
    // tolerance but not equal to the double.
    EXPECT_NEAR(theValues[0], 0.001, 1e-9);
    EXPECT_NEAR(theValues[3], 0.001, 1e-9);
    EXPECT_EQ(theValues[1], 0.0);
    PSObject theNoFDArray;
    ASSERT_EQ(t1test::runPS(theContext, "/N 1 dict def"), "");
    theNoFDArray = t1test::userValue(theContext, "N");
    // A dictionary without FDArray gives an error and not an empty success.
    EXPECT_EQ(loadFDArray(theContext, theNoFDArray), PSError::undefined);
}

// The array A is read in both modes for odd strings. Each block makes its own stream, because one
// that has reached its end cannot be rewound.
TEST(SfntsSource, StringsReadAsOneSequence) {
    PSContext theContext;
    ASSERT_EQ(t1test::runPS(theContext, "/A [ (abc) (de) ] def /E [] def /N [ (ab) 5 (cd) ] def"), "");
    {
        SfntsSource theStream(theContext, t1test::userValue(theContext, "A"), ExtLink::No);
        uint8_t theBuffer[10];
        // More is asked for than there is. The count returned is what was read: "ab" from the
        // first string and "de" from the second.
        EXPECT_EQ(theStream.readBytes(theBuffer, 10), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(theBuffer), 4), "abde") << "odd strings lose their last byte";
        EXPECT_TRUE(theStream.atEOF());
        EXPECT_FALSE(theStream.setPosition(0)) << "at its end the stream stays there";
        EXPECT_EQ(theStream.getChar(), -1);
    }
    {
        SfntsSource theStream(theContext, t1test::userValue(theContext, "A"), ExtLink::No);
        // Positions count the bytes that are kept. With the "c" dropped, position 2 is already the
        // "d" of the second string.
        EXPECT_TRUE(theStream.setPosition(2));
        EXPECT_EQ(theStream.position(), 2);
        EXPECT_EQ(theStream.getChar(), 'd');
        // Going back works as long as the end has not been reached, here from the second string
        // into the first.
        EXPECT_TRUE(theStream.setPosition(1));
        EXPECT_EQ(theStream.getChar(), 'b');
        EXPECT_EQ(theStream.position(), 2);
        // Only four bytes are kept, so 5 is out of reach. The failed move also leaves the stream
        // at its end, as the next read shows.
        EXPECT_FALSE(theStream.setPosition(5)) << "beyond the data";
        EXPECT_EQ(theStream.getChar(), -1);
    }
    {
        // Glyph data may be cut anywhere, as cidFont does after 11 bytes, so its offsets hold only
        // if odd strings are kept whole.
        SfntsSource theStream(theContext, t1test::userValue(theContext, "A"), ExtLink::No, SfntsSource::OddStrings::Whole);
        uint8_t theBuffer[10];
        EXPECT_EQ(theStream.readBytes(theBuffer, 10), 5u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(theBuffer), 5), "abcde") << "glyph data keeps every byte";
    }
    {
        SfntsSource theStream(theContext, t1test::userValue(theContext, "E"), ExtLink::No);
        // With no strings there is no first byte, and the first read already reports the end.
        EXPECT_EQ(theStream.getChar(), -1);
        EXPECT_TRUE(theStream.atEOF());
    }
    {
        SfntsSource theStream(theContext, t1test::userValue(theContext, "N"), ExtLink::No);
        uint8_t theBuffer[10];
        // The 5 between the strings is passed over, and reading goes on with the string after it.
        EXPECT_EQ(theStream.readBytes(theBuffer, 10), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(theBuffer), 4), "abcd") << "a non-string gives nothing";
    }
}

}  // namespace

namespace {

struct GlyphDataRead {
    PSError error;
    // The length of each string in GlyphData, to show where the data was split. Empty both for an
    // empty array and for none at all.
    std::vector<size_t> lengths;
    std::string bytes;
};

GlyphDataRead readData(const std::string& inData, int64_t inCount, bool inHex) {
    PSContext theContext;
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // has to return one.
    EXPECT_EQ(t1test::runPS(theContext, "/C 1 dict def"), "");
    PSObject theFont = t1test::userValue(theContext, "C");
    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(inData.data()), inData.size(),
                               StreamMode::Read, ExtLink::No);
    // readGlyphData runs inside this initializer, so the font has been filled, or refused, before
    // GlyphData is looked up below.
    GlyphDataRead theRead{readGlyphData(theContext, theFont, theSource, inCount, inHex), {}, {}};
    PSObject theArray, theString;
    // Without GlyphData the result keeps its error and stays empty otherwise.
    if (theFont.dictGetByName(theContext, "GlyphData", theArray) != PSError::noerror) return theRead;
    for (int32_t i = 0; i < theArray.mLen; ++i) {
        theArray.get(i, theString);
        theRead.lengths.push_back(theString.mLen);
        theRead.bytes.append(reinterpret_cast<const char*>(theString.mValue.bytes), theString.mLen);
    }
    return theRead;
}

TEST(CIDType0Font, StartDataReadsGlyphDataAsItArrives) {
    // Ten bytes more than the count asked for, so reading to the end of the source would show.
    std::string theBytes(70010, '\0');
    // Multiplying by 7 steps through all 256 byte values before repeating, so bytes lost or
    // doubled at the split would not compare equal.
    for (size_t i = 0; i < theBytes.size(); ++i) theBytes[i] = static_cast<char>(i * 7);
    const GlyphDataRead theLong = readData(theBytes, 70000, false);
    EXPECT_EQ(theLong.error, PSError::noerror);
    // 65528 + 4472 = 70000: the data is spread over strings, the first filled before the second
    // begins.
    EXPECT_EQ(theLong.lengths, (std::vector<size_t>{65528, 4472}));
    EXPECT_EQ(theLong.bytes, theBytes.substr(0, 70000));

    // The count is in decoded bytes, so 4 means eight digits. Both letter cases are taken, and the
    // space and the newline between digits are skipped.
    const GlyphDataRead theHex = readData("0a1B 2c\n3D>ff", 4, true);
    EXPECT_EQ(theHex.error, PSError::noerror);
    EXPECT_EQ(theHex.bytes, "\x0a\x1b\x2c\x3d");

    EXPECT_EQ(readData("", 0, false).lengths, std::vector<size_t>{});
    // A count the data does not back: ioerror, and no GlyphData.
    const GlyphDataRead theShort = readData("abc", int64_t{1} << 40, false);
    // The count is 2 to the power of 40 with three bytes behind it, so space has to grow with the
    // data that arrives and not be reserved from the count.
    EXPECT_EQ(theShort.error, PSError::ioerror);
    EXPECT_TRUE(theShort.lengths.empty());
    // Three digits make one byte and a half, which does not fill a count of two.
    EXPECT_EQ(readData("0a1", 2, true).error, PSError::ioerror);
    // A negative count is an error of the argument, so it differs from the ioerror of data that
    // ends early.
    EXPECT_EQ(readData("abc", -1, false).error, PSError::rangecheck);
}

}  // namespace

namespace {

// Goes the whole way from glyph data on a stream to drawn paths. The two glyphs differ in
// encryption and in where their subroutines are, and one interpreter runs both, so it has to
// follow each FD switch.
TEST(CIDType0Font, GlyphsDrawThroughTheInterpreter) {
    // FD 0: plain charstrings, Subrs from the glyph data (0 calls 1); FD 1: lenIV 4, Subrs array.
    const std::string theSubr0 = t1test::assemble("10 0 rlineto 1 callsubr return");
    const std::string theSubr1 = t1test::assemble("0 10 rlineto return");
    const std::string theGlyph0 = t1test::assemble("0 500 hsbw 0 0 rmoveto 0 callsubr endchar");
    // Encrypted before the offsets are worked out, since they count the stored size, including the
    // lenIV bytes in front.
    const std::string theGlyph1 = t1test::encrypt(t1test::assemble("0 500 hsbw 0 0 rmoveto 0 callsubr endchar"), 4);
    // Two bytes, high byte first, to match GDBytes 2 and SDBytes 2.
    const auto theOffset = [](size_t inValue) { return std::string{static_cast<char>(inValue >> 8), static_cast<char>(inValue & 255)}; };
    // The CID map is 3 entries of 3 bytes and the subroutine map 3 offsets of 2 bytes, so the
    // first glyph starts at 15 and SubrMapOffset is 9.
    const size_t theData = 9 + 6;
    std::string theBytes;
    // The FD is added as a char. A "\0" string literal would count as empty and lose the byte.
    theBytes += '\0' + theOffset(theData);
    theBytes += '\1' + theOffset(theData + theGlyph0.size());
    // Closes glyph 1; with CIDCount 2 it is no glyph itself.
    theBytes += '\0' + theOffset(theData + theGlyph0.size() + theGlyph1.size());
    const size_t theSubrs = theData + theGlyph0.size() + theGlyph1.size();
    theBytes += theOffset(theSubrs) + theOffset(theSubrs + theSubr0.size()) +
                theOffset(theSubrs + theSubr0.size() + theSubr1.size());
    theBytes += theGlyph0 + theGlyph1 + theSubr0 + theSubr1;

    PSContext theContext;
    // The second Private has no lenIV, so the default of 4 applies and both its Subrs string and
    // glyph 1 are encrypted that way.
    ASSERT_EQ(t1test::runPS(theContext,
                            "/C 10 dict dup begin /CIDCount 2 def /GDBytes 2 def /CIDMapOffset 0 def /FDBytes 1 def "
                            "/FDArray [ 1 dict dup begin /FontMatrix [1 0 0 1 0 0] def /Private 4 dict dup begin "
                            "/SubrCount 2 def /SDBytes 2 def /SubrMapOffset 9 def /lenIV -1 def end def end "
                            "1 dict dup begin /FontMatrix [1 0 0 1 0 0] def /Private 2 dict dup begin /Subrs [ " +
                                t1test::hexString(t1test::encrypt(t1test::assemble("5 5 rlineto return"), 4)) +
                                " ] def end def end ] def end def"),
              "");
    PSObject theFont = t1test::userValue(theContext, "C");
    ASSERT_EQ(loadFDArray(theContext, theFont), PSError::noerror);
    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theBytes.data()), theBytes.size(),
                               StreamMode::Read, ExtLink::No);
    // Puts GlyphData into the font, so it has to come before the program that reads glyphs from
    // it.
    ASSERT_EQ(readGlyphData(theContext, theFont, theSource, static_cast<int64_t>(theBytes.size()), false), PSError::noerror);
    CIDType0Program theProgram(theContext, theFont);
    ASSERT_EQ(theProgram.valid(), PSError::noerror);
    Type1Interpreter theInterpreter(theContext, theProgram);
    Type1ShowSetup theSetup;
    // Without hinting the path has the coordinates of the charstrings and can be compared as text.
    theSetup.hinting = false;
    theInterpreter.setShow(theSetup);
    // CID 0 gets its first line from subroutine 0 and its second from subroutine 1 called inside
    // it. CID 1 also calls subroutine 0 but must get the one of its own FD, a single line to 5 5.
    const char* const kPaths[] = {"M 0 0 L 10 0 L 10 10 Z", "M 0 0 L 5 5 Z"};
    for (int32_t theCID = 0; theCID < 2; ++theCID) {
        SCOPED_TRACE(theCID);
        ASSERT_EQ(theProgram.mapCID(PSObject::makeInt(theCID)), PSError::noerror);
        CharstringBytes theCharstring;
        ASSERT_TRUE(theProgram.getCharstring(PSObject(), theCharstring));
        // A new host for each glyph, so the text holds only that glyph's path.
        t1test::PathHost theHost(theContext, theFont);
        Type1GlyphInfo theInfo;
        EXPECT_EQ(theInterpreter.runGlyph(theCharstring, theHost, nullptr, theInfo), PSError::noerror);
        EXPECT_EQ(theHost.text(), kPaths[theCID]);
        EXPECT_EQ(theInfo.w0x, 500);
    }
}

}  // namespace
