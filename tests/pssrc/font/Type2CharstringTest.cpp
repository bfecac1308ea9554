// The Type 2 interpreter's stack and storage commands, widths, masks, subroutine biases and its
// errors on broken charstrings, each glyph in a small table of our making.
#include "pssrc/font/Type2Charstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pssrc/font/CFFTestSupport.h"

namespace {

struct Case {
    const char* charstring;
    PSError error;
    const char* path;    // checked when there is no error
    double width;        // w0x, checked when there is no error
};

// Runs each glyph of a font whose glyph 1 is the case; local Subrs: 0 "10 hlineto", 1 calls
// itself, 2 calls 3 twice, 3 calls 2 twice; 100 entries so the bias is 107.
void runCases(const std::vector<Case>& inCases) {
    for (const Case& theCase : inCases) {
        SCOPED_TRACE(theCase.charstring);
        cfftest::TableSpec theSpec;
        theSpec.glyphs = {cfftest::assemble("endchar"), cfftest::assemble(theCase.charstring)};
        theSpec.localSubrs.assign(100, cfftest::assemble("return"));
        theSpec.localSubrs[0] = cfftest::assemble("10 hlineto return");
        theSpec.localSubrs[1] = cfftest::assemble("-106 callsubr");
        theSpec.localSubrs[2] = cfftest::assemble("-104 callsubr -104 callsubr");
        theSpec.localSubrs[3] = cfftest::assemble("-105 callsubr -105 callsubr");
        theSpec.defaultWidthX = 500;
        theSpec.nominalWidthX = 100;
        const std::string theTable = cfftest::buildTable(theSpec);
        CFFFontSet theSet;
        ASSERT_EQ(theSet.parse(std::vector<uint8_t>(theTable.begin(), theTable.end())), PSError::noerror);
        std::unique_ptr<CFFFont> theFont;
        ASSERT_EQ(theSet.makeFont(0, theFont), PSError::noerror);
        PSContext theContext;
        Type2Interpreter theInterpreter(theContext, *theFont);
        theInterpreter.setShow(Type1ShowSetup());
        const cfftest::GlyphRun theRun = cfftest::runGlyph(theContext, theInterpreter, 1);
        EXPECT_EQ(theRun.error, theCase.error);
        if (theCase.error != PSError::noerror) continue;
        EXPECT_EQ(theRun.path, theCase.path);
        EXPECT_EQ(theRun.info.w0x, theCase.width);
    }
}

TEST(Type2Charstring, StackAndStorageCommands) {
    runCases({
        {"5 3 put 3 get 0 rmoveto 10 hlineto endchar", PSError::noerror, "M 5 0 L 15 0 Z", 500},
        {"2 3 add 4 mul 1 sub 0 rmoveto 10 hlineto endchar", PSError::noerror, "M 19 0 L 29 0 Z", 500},
        {"10 4 div 7 0 div rmoveto 10 hlineto endchar", PSError::noerror, "M 2.5 7 L 12.5 7 Z", 500},
        {"3 neg abs 16 sqrt rmoveto 10 hlineto endchar", PSError::noerror, "M 3 4 L 13 4 Z", 500},
        {"1 0 and 1 0 or rmoveto 10 hlineto endchar", PSError::noerror, "M 0 1 L 10 1 Z", 500},
        {"0 not 5 5 eq rmoveto 10 hlineto endchar", PSError::noerror, "M 1 1 L 11 1 Z", 500},
        {"1 2 3 drop exch rmoveto 10 hlineto endchar", PSError::noerror, "M 2 1 L 12 1 Z", 500},
        {"8 1 0 index add rmoveto 10 hlineto endchar", PSError::noerror, "M 8 2 L 18 2 Z", 500},
        {"7 dup rmoveto 10 hlineto endchar", PSError::noerror, "M 7 7 L 17 7 Z", 500},
        {"1 2 3 3 1 roll drop rmoveto 10 hlineto endchar", PSError::noerror, "M 3 1 L 13 1 Z", 500},
        {"10 20 1 2 ifelse 20 10 3 2 ifelse rmoveto 10 hlineto endchar", PSError::noerror, "M 10 10 L 20 10 Z", 500},
        // Too few operands leave the stack; a put outside the array drops only its index.
        {"add exch 4 5 40 put rmoveto 10 hlineto endchar", PSError::noerror, "M 4 5 L 14 5 Z", 500},
    });
}

TEST(Type2Charstring, WidthsMasksAndSubroutines) {
    runCases({
        // The first stack-clearing command carries the width: nominalWidthX + it.
        {"7 0 10 20 10 hstem 0 0 rmoveto 10 hlineto endchar", PSError::noerror, "M 0 0 L 10 0 Z", 107},
        {"50 1 2 rmoveto 10 hlineto endchar", PSError::noerror, "M 1 2 L 11 2 Z", 150},
        {"-20 endchar", PSError::noerror, "", 80},
        {"0 0 rmoveto 10 hlineto 40 endchar", PSError::noerror, "M 0 0 L 10 0 Z", 500},
        // Nine stems: two mask bytes; a hintmask with operands declares more stems first (a later
        // command has no width, odd or not).
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 hstemhm hintmask #ff #80 0 0 rmoveto 10 hlineto endchar",
         PSError::noerror, "M 0 0 L 10 0 Z", 500},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 hstemhm 30 17 18 hintmask #ff #80 0 0 rmoveto 10 hlineto endchar",
         PSError::noerror, "M 0 0 L 10 0 Z", 500},
        // The bias of 100 local Subrs is 107.
        {"0 0 rmoveto -107 callsubr 5 vlineto endchar", PSError::noerror, "M 0 0 L 10 0 L 10 5 Z", 500},
        {"0 0 rmoveto 500 callsubr -108 callsubr 10 hlineto endchar", PSError::noerror, "M 0 0 L 10 0 Z", 500},
        // hflex ends at the height it started.
        {"0 0 rmoveto 10 20 5 30 40 50 60 hflex endchar", PSError::noerror,
         "M 0 0 C 10 0 30 5 60 5 C 100 5 150 0 210 0 Z", 500},
        // An unknown command is reported and the glyph goes on.
        {"0 0 rmoveto 5 #0f 10 hlineto endchar", PSError::noerror, "M 0 0 L 10 0 Z", 500},
    });
}

TEST(Type2Charstring, BrokenCharstringsAreInvalidFont) {
    std::string theFlood;
    for (int i = 0; i < 49; ++i) theFlood += "1 ";
    std::string theFull;
    for (int i = 0; i < 48; ++i) theFull += "1 ";
    runCases({
        {theFlood.c_str(), PSError::invalidfont, "", 0},
        {(theFull + "rrcurveto endchar").c_str(), PSError::noerror,
         "M 0 0 C 1 1 2 2 3 3 C 4 4 5 5 6 6 C 7 7 8 8 9 9 C 10 10 11 11 12 12 C 13 13 14 14 15 15 "
         "C 16 16 17 17 18 18 C 19 19 20 20 21 21 C 22 22 23 23 24 24 Z",
         500},
        {"0 0 rmoveto -106 callsubr endchar", PSError::invalidfont, "", 0},  // calls itself
        {"0 0 rmoveto -105 callsubr endchar", PSError::invalidfont, "", 0},  // two calling each other
        {"0 0 rmoveto #ff #00 #01", PSError::invalidfont, "", 0},            // a cut 16.16 number
        {"0 0 rmoveto #1c #01", PSError::invalidfont, "", 0},
        {"0 0 rmoveto #0c", PSError::invalidfont, "", 0},
        {"1 2 hstem hintmask", PSError::invalidfont, "", 0},                 // the mask is missing
        {"32767 dup mul dup mul dup mul dup mul dup mul dup mul dup mul dup mul dup mul 0 rmoveto",
         PSError::invalidfont, "", 0},
        {"30000 30000 30000 30000 30000 30000 rrcurveto 1 dup 30000 mul mul 0 rlineto", PSError::noerror,
         "M 0 0 C 30000 30000 60000 60000 90000 90000 L 120000 90000 Z", 500},
        {"0 0 65 65 endchar", PSError::noerror, "", 500},  // components the font lacks: nothing drawn
    });
}

TEST(Type2Charstring, UnknownCommandsAreReported) {
    cfftest::TableSpec theSpec;
    theSpec.glyphs = {cfftest::assemble("0 0 rmoveto 5 #0f 10 hlineto #0c #06 endchar")};
    const std::string theTable = cfftest::buildTable(theSpec);
    CFFFontSet theSet;
    ASSERT_EQ(theSet.parse(std::vector<uint8_t>(theTable.begin(), theTable.end())), PSError::noerror);
    std::unique_ptr<CFFFont> theFont;
    ASSERT_EQ(theSet.makeFont(0, theFont), PSError::noerror);
    PSContext theContext;
    std::vector<std::string> theMessages;
    theContext.setNotify([&](const std::string& inMessage) { theMessages.push_back(inMessage); });
    Type2Interpreter theInterpreter(theContext, *theFont);
    theInterpreter.setShow(Type1ShowSetup());
    const cfftest::GlyphRun theRun = cfftest::runGlyph(theContext, theInterpreter, 0);
    EXPECT_EQ(theRun.error, PSError::noerror);
    EXPECT_EQ(theRun.path, "M 0 0 L 10 0 Z");
    EXPECT_EQ(theMessages, (std::vector<std::string>{"Type2Char: unimplemented cmd 15",
                                                      "Type2Char: unimplemented esc cmd 6"}));
}

}  // namespace
