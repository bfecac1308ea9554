// The standard encoding vectors against Ghostscript, code by code, and names outside the system name
// table.
#include "pssrc/core/StandardEncodings.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/SystemNames.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// Ghostscript's vectors are Encoding resources (ZapfDingEncoding as DingbatsEncoding); ours stand in
// systemdict, all eight (our resource map names only some of them as resources). Each vector is
// written as one line per code: "encoding code name", then its attributes.
constexpr char kProgram[] = R"PS(
/P { 100 string cvs print } def
/Vector {  % key resource-key -> array
  systemdict /MacExpertEncoding known { pop systemdict exch get } { exch pop /Encoding findresource } ifelse
} def
[ [/StandardEncoding /StandardEncoding] [/ISOLatin1Encoding /ISOLatin1Encoding]
  [/MacRomanEncoding /MacRomanEncoding] [/MacExpertEncoding /MacExpertEncoding]
  [/WinAnsiEncoding /WinAnsiEncoding] [/PDFDocEncoding /PDFDocEncoding]
  [/SymbolEncoding /SymbolEncoding] [/ZapfDingEncoding /DingbatsEncoding] ]
{ aload pop 1 index exch Vector
  0 1 255 { 2 index P ( ) print dup P ( ) print 1 index exch get P (\n) print } for
  1 index P ( attributes ) print dup length P ( ) print dup wcheck P ( ) print xcheck P (\n) print pop
} forall
)PS";

// Splits the program's output into a map, so that the two interpreters can be compared by key and
// not by line order. The first two words form the key and the rest of the line the value, with its
// leading space kept: "StandardEncoding 65 A" gives "StandardEncoding 65" and " A".
std::map<std::string, std::string> linesByKey(const std::string& inOutput) {
    std::map<std::string, std::string> theLines;
    std::istringstream theStream(inOutput);
    std::string theEncoding, theCode, theRest;
    while (theStream >> theEncoding >> theCode && std::getline(theStream, theRest))
        theLines[theEncoding + " " + theCode] = theRest;
    return theLines;
}

TEST(Encodings, AgreeWithGhostscriptCodeByCode) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    const auto [theOurs, theGs] = pstest::runBoth(kProgram, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    ASSERT_EQ(theGs.exitCode, 0) << theGs.out << theGs.err;
    const auto theOurLines = linesByKey(theOurs.out);
    const auto theGsLines = linesByKey(theGs.out);
    // Each of the eight vectors prints 256 code lines and one attributes line, 2056 in all; a
    // smaller count would mean missing or colliding keys.
    ASSERT_EQ(theGsLines.size(), 8u * 257);
    // Ghostscript's vectors are read-only too.
    EXPECT_EQ(theGsLines.at("StandardEncoding attributes"), " 256 false false");
    for (const auto& [theKey, theLine] : theGsLines) {
        const auto theOur = theOurLines.find(theKey);
        // Must be an ASSERT, since the next line dereferences the iterator.
        ASSERT_NE(theOur, theOurLines.end()) << theKey;
        EXPECT_EQ(theOur->second, theLine) << theKey;
    }
    // The loop proves that Ghostscript's keys are all among ours; equal counts then rule out extra
    // ones on our side.
    EXPECT_EQ(theOurLines.size(), theGsLines.size());
}

TEST(Encodings, NamesOutsideTheSystemTableAreInterned) {
    PSContext theContext;
    // A run is a first code and space-separated names for the codes from there on: 0x41 gets A and
    // 0x42 the unknown name. The second run sits on 0xFF, the last code of the vector.
    const EncodingRun kRuns[] = {{0x41, "A notInTheSystemTable"}, {0xFF, "Euro"}};
    const EncodingData theEncoding{"Test", kRuns, std::size(kRuns)};
    PSObject theVector;
    ASSERT_EQ(PSObject::newArray(theContext, 256, theVector), PSError::noerror);
    fillEncoding(theContext, theEncoding, theVector);
    const PSObject* theNames = theVector.mValue.elems;
    EXPECT_TRUE(theNames[0x41].equals(theContext.systemName(376)));  // A
    ASSERT_EQ(theNames[0x42].type(), OT_NAME);
    char theText[40];
    theNames[0x42].getNameText(theText, sizeof theText);
    EXPECT_STREQ(theText, "notInTheSystemTable");
    // Encoding entries have to be literal names, not executable ones.
    EXPECT_FALSE(theNames[0x42].isExec());
    PSObject theScanned;
    ASSERT_TRUE(theScanned.makeName(theContext, "notInTheSystemTable", TextStorage::Copy));
    // A name made separately from the same text must equal the entry, so fillEncoding's names can
    // be matched with those made elsewhere.
    EXPECT_TRUE(theNames[0x42].equals(theScanned));
    // 0x43 follows the first run's last name, and a code that no run covers holds .notdef.
    theNames[0x43].getNameText(theText, sizeof theText);
    EXPECT_STREQ(theText, ".notdef");
    theNames[0xFF].getNameText(theText, sizeof theText);
    EXPECT_STREQ(theText, "Euro");
}

}  // namespace
