// The scanner against Ghostscript: each text is written to a file that gs reads with `token` in a loop,
// printing every token the way scanText does. Where the interpreter's own rules differ from Ghostscript,
// the case carries our value and says why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/pssrc/core/ScanText.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// In the table the last two fields are either both null or both set.
struct ScanCase {
    const char* text;
    const char* ours;        // null: Ghostscript's lines hold; else our lines, "|"-separated
    const char* difference;  // why ours differ
};

// An error ends the scan of its text, so a text that fails stands in a row of its own or has the
// failing token last: 1e39 and -1e39 take two rows because nothing after the first would be read.
const ScanCase kCases[] = {
    // numbers
    {"123 -17 +5 0", nullptr, nullptr},
    {"16#FF 36#Z 8#777 2#1010", nullptr, nullptr},
    {"1.5 .5 -.5 1. 1.5E-3 1e5 1e36 1e-36", nullptr, nullptr},
    {"12a 5+3 37#1 0#1 1.2.3 --5 16#1G . -", nullptr, nullptr},
    {"2147483647 -2147483648", nullptr, nullptr},
    {"2147483648", "realtype 2.147484e+09|end", "integers are 32 bits: a larger one becomes a real"},
    {"16#FFFFFFFF", "integertype -1|end", "radix numbers wrap into 32 bits"},
    {"2#11111111111111111111111111111111 36#1Z141Z3 16#000000000000000000007FFFFFFF", "integertype -1|integertype -1|"
     "integertype 2147483647|end", "integers are 32 bits: a radix number is their bit pattern"},
    {"16#100000000", "error limitcheck|end", "integers are 32 bits: a radix number beyond them is limitcheck"},
    {"36#ZZZZZZZZZZ", "error limitcheck|end", "integers are 32 bits: a radix number beyond them is limitcheck"},
    {"10#1.5 16#-1 16#1e5 8#1e5", nullptr, nullptr},
    {"99999999999999999999 -99999999999999999999999999999999999999", nullptr, nullptr},
    {"1e", "error typecheck|end", "an exponent without digits is typecheck, not a name"},
    // large and small reals, correctly rounded; below the smallest real 0, beyond the largest limitcheck
    {"1e37 1.5e36 3.4e38 1.0e-38 1e-37 1e-45 1e-46 1e-400 -1e-46 0.000000000000000000000000000000000000000000001",
     nullptr, nullptr},
    {"1e39", nullptr, nullptr},
    {"-1e39", nullptr, nullptr},
    {"1e400", nullptr, nullptr},
    // strings
    {"(abc) (a(b)c) (x\\ny) (\\101\\1012) (a\\\nb) ()", nullptr, nullptr},
    {"(\\t\\r\\b\\f\\\\\\q)", nullptr, nullptr},
    {"<41 4> <> <61626>", nullptr, nullptr},
    {"<~87cURD]i,\"Ebo80~> <~z~> <~!!~>", nullptr, nullptr},
    // names and structure
    {"/abc /a/b abc [ ] << >>", nullptr, nullptr},
    {"/[", "nametype /[|end", "a delimiter after the slash starts the name"},
    {"{1 2 add} {} {{1} 2}", nullptr, nullptr},
    {"% comment\n1 %% dsc\n2", nullptr, nullptr},
    {"1 ) 2 \\ 3 > 4", "integertype 1|integertype 2|integertype 3|integertype 4|end",
     "a stray ), \\ or > is skipped, not syntaxerror"},
    // errors
    {"}", nullptr, nullptr},
    {"{1 2", nullptr, nullptr},
    {"(abc", "error undefined|end", "a bad string is undefined, not syntaxerror"},
    {"<4G>", "string 40|end", "hexadecimal strings skip every byte that is no digit"},
    {"<~ab~c~>", "error undefined|end", "a bad ASCII85 string is undefined"},
    {"<~s8N~> <~s8W~>", "string FFFF|error undefined|end", "an ASCII85 group beyond 32 bits is undefined, a last one too"},
};

// A separator at the very end adds no empty line: "a|b|" gives a and b, and an empty text gives no
// lines at all.
std::vector<std::string> splitLines(const std::string& inText, char inSeparator) {
    std::vector<std::string> theLines;
    std::stringstream theStream(inText);
    for (std::string theLine; std::getline(theStream, theLine, inSeparator);) theLines.push_back(theLine);
    return theLines;
}

// Reals as gs prints them ("1.0", "1e+37") in the form scanText uses: read back as the real they stand for.
std::string normalised(const std::string& inLine) {
    // Other lines pass through unchanged. The 9 below is the length of "realtype ", so strtof
    // starts at the number: "realtype 1.0" becomes "realtype 1".
    if (inLine.rfind("realtype ", 0) != 0) return inLine;
    char theText[32];
    std::snprintf(theText, sizeof theText, "realtype %.7g", static_cast<double>(std::strtof(inLine.c_str() + 9, nullptr)));
    return theText;
}

// Used both for the check that the oracle is there and for the run itself.
constexpr char kGhostscript[] = "/usr/bin/gs";

TEST(ScannerOracle, TokensMatchGhostscriptOrTheNamedDifference) {
    MV_REQUIRE_ORACLES(kGhostscript);
    mvtest::TempDir theFolder;
    // hex adds 256 so that cvrs gives three digits, then drops the first: byte 65 becomes 321,
    // which is 141 in base 16, and 41 is printed. show1 prints one token as its type and its
    // value. run1 reads a file until token returns false; stopped catches a scan error and its
    // name is printed, and "end" follows in both cases, which is what later separates the cases.
    std::string theProgram =
        "/hex { { 256 add 16 3 string cvrs 1 2 getinterval print } forall } def "
        "/show1 { dup type /stringtype eq { (string ) print hex (\\n) print } "
        "{ dup type =only ( ) print ==only (\\n) print } ifelse } def "
        "/run1 { (r) file /f exch def { { f token { show1 } { exit } ifelse } loop } stopped "
        "{ (error ) print $error /errorname get =only (\\n) print } if (end\\n) print } def ";
    // One Ghostscript run serves the whole table. Each text goes into its own file, since an error
    // or an unclosed string would otherwise swallow the texts after it.
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto thePath = theFolder / ("case" + std::to_string(i) + ".ps");
        mvtest::WriteFileBytes(thePath, kCases[i].text);
        // The path stands inside a PostScript string literal, so it must hold no backslash or
        // unbalanced parenthesis.
        theProgram.append("(").append(thePath.string()).append(") run1 ");
    }
    theProgram += "quit";
    // -q keeps the start-up banner out of the output that is split into cases below, and -dNOSAFER
    // lets the program open the case files by path.
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram(kGhostscript, {"-q", "-dNODISPLAY", "-dNOSAFER", "-dBATCH", "-c", theProgram}, theFolder.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;

    // Starts with one empty case, and each "end" opens the next. With n cases the list therefore
    // has n + 1 entries, the last one empty, and entry i belongs to kCases[i].
    std::vector<std::vector<std::string>> theOracle(1);
    for (const std::string& theLine : splitLines(theRun.out, '\n')) {
        theOracle.back().push_back(normalised(theLine));
        if (theLine == "end") theOracle.emplace_back();
    }
    // Has to be an assertion that stops the test, because theOracle[i] is read below for each
    // case.
    ASSERT_GE(theOracle.size(), std::size(kCases));

    for (size_t i = 0; i < std::size(kCases); ++i) {
        const ScanCase& theCase = kCases[i];
        // A new context for each case, so that names and messages from one text cannot affect the
        // next.
        PSContext theContext;
        const std::vector<std::string> theOurs = pstest::scanText(theContext, theCase.text);
        if (theCase.ours) {
            EXPECT_EQ(theOurs, splitLines(theCase.ours, '|')) << theCase.text << ": " << theCase.difference;
            // A listed difference must still be one: if both sides agree the row fails, which
            // keeps outdated exceptions from staying in the table.
            EXPECT_NE(theOurs, theOracle[i]) << theCase.text << ": the difference is gone; drop it from the table";
        } else {
            EXPECT_EQ(theOurs, theOracle[i]) << theCase.text;
        }
    }
}

}  // namespace
