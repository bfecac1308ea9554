// The Type 1 charstring interpreter on a small font made here (plain charstrings unless a case says
// otherwise): decoding, every command, Subrs and OtherSubrs, seac, flex, and what broken charstrings
// give.
#include "pssrc/font/Type1Charstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pssrc/font/Type1TestSupport.h"

namespace {

using t1test::assemble;

// One glyph of a test font: its name and its charstring in the text notation that assemble() turns
// into bytes.
struct NamedCharstring {
    // Not owned, so the characters must outlive the call to makeFont, which appends the name to
    // the font program; a null here has to be filled in before that call.
    const char* name;
    std::string text;
};

// Subrs of the test font: 0-3 as the flex and hint-replacement Subrs of real fonts, then helpers.
const std::vector<std::string> kSubrs = {
    "3 0 callothersubr pop pop setcurrentpoint return",
    "0 1 callothersubr return",
    "0 2 callothersubr return",
    "return",
    "10 0 rlineto return",                          // 4
    "5 callsubr return",                            // 5: calls itself forever
    "0 -10 rlineto return",                         // 6
};

// Builds /TestFont with the glyphs, the Subrs above (subr 7 a procedure that marks the font) and
// OtherSubrs 0-3 as real fonts have them (3 gives 6 back, where real fonts give 3), 4 adding its
// two arguments.
PSObject makeFont(PSContext& ioContext, const std::vector<NamedCharstring>& inGlyphs, int inLenIV = -1,
                  const std::string& inExtraPrivate = "") {
    // Subrs and glyph charstrings both go through this one encoder, so they agree with the /lenIV
    // written below. A negative inLenIV leaves the bytes plain, while 0 still encrypts them, with
    // no extra bytes in front.
    const auto theBytes = [&](const std::string& inText) {
        const std::string thePlain = assemble(inText);
        return t1test::hexString(inLenIV < 0 ? thePlain : t1test::encrypt(thePlain, inLenIV));
    };
    // The nested dictionaries are closed in the reverse order of their opening: each "end def"
    // takes the dictionary off the dictionary stack and stores it under the name pushed before it.
    // A missing "end" would put later entries into the wrong dictionary.
    std::string theProgram = "/TestFont 10 dict dup begin /FontBBox [0 -200 1000 800] def /Private 10 dict dup begin ";
    theProgram += "/lenIV " + std::to_string(inLenIV) + " def " + inExtraPrivate + " /Subrs [";
    // A Subr's number is its position in kSubrs. The procedure appended after the loop gets number
    // 7 because seven strings come before it, so adding a string to kSubrs shifts it and breaks
    // the charstring that does "7 callsubr".
    for (const std::string& theSubr : kSubrs) theProgram += ' ' + theBytes(theSubr);
    theProgram += " { /Touched true def } ] def ";
    theProgram += "/OtherSubrs [ {} {} {} { pop 6 } { add } ] def end def /CharStrings 20 dict dup begin ";
    for (const NamedCharstring& theGlyph : inGlyphs)
        theProgram.append("/").append(theGlyph.name).append(" ").append(theBytes(theGlyph.text)).append(" def ");
    theProgram += "end def end def";
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
    // After a failure the lookup below still runs, and the caller gets whatever it finds.
    EXPECT_EQ(t1test::runPS(ioContext, theProgram), "");
    return t1test::userValue(ioContext, "TestFont");
}

// With hinting off and the transform left at its default, paths come out in the charstring's own
// units, so expected outlines can be worked out by adding up the operands.
Type1ShowSetup unhinted() {
    Type1ShowSetup theSetup;
    theSetup.hinting = false;
    return theSetup;
}

// A flex from (0,0) over the reference point (50,0) to (100,0) with a joint at (50,5).
const char kFlex[] =
    "0 500 hsbw 0 0 rmoveto 1 callsubr 50 0 rmoveto 2 callsubr -40 0 rmoveto 2 callsubr 10 5 rmoveto 2 callsubr "
    "30 0 rmoveto 2 callsubr 20 0 rmoveto 2 callsubr 20 -5 rmoveto 2 callsubr 10 0 rmoveto 2 callsubr "
    "50 100 0 0 callsubr 0 100 rlineto closepath endchar";

// Every case becomes a glyph of a single font, and all of them run through one Type1Program, so
// state that leaked from one charstring into the next would show up as a wrong path in a later
// case.
TEST(Type1Charstring, CommandsDrawTheirOutlines) {
    struct Case {
        const char* what;
        std::string charstring;
        std::string path;
    };
    // Paths are absolute and start from the side bearing: "10 500 hsbw 5 hmoveto 5 vmoveto"
    // reaches (15, 5). An open subpath still ends in Z. In the flex case the seven moves reach
    // (50,0), (10,0), (20,5), (50,5), (70,5), (90,0) and (100,0); the first is the reference point
    // and is dropped, and the other six are the control and end points of the two curves. In the
    // 20-operand case rmoveto reads the bottom two, giving (1, 1).
    const Case kCases[] = {
        {"lines and moves", "0 500 hsbw 100 200 rmoveto 50 hlineto 50 vlineto -50 0 rlineto closepath endchar",
         "M 100 200 L 150 200 L 150 250 L 100 250 Z"},
        {"moves of each kind", "10 500 hsbw 5 hmoveto 5 vmoveto 1 1 rlineto endchar", "M 15 5 L 16 6 Z"},
        {"curves", "0 500 hsbw 0 0 rmoveto 1 2 3 4 5 6 rrcurveto 10 20 30 40 vhcurveto 1 2 3 4 hvcurveto endchar",
         "M 0 0 C 1 2 4 6 9 12 C 9 22 29 52 69 52 C 70 52 72 55 72 59 Z"},
        {"one-byte, two-byte and five-byte numbers",
         "0 500 hsbw 107 -107 rmoveto 108 -108 rlineto 1131 -1131 rlineto 5000 -70000 rlineto endchar",
         "M 107 -107 L 215 -215 L 1346 -1346 L 6346 -71346 Z"},
        {"255 FF FF FF FE is -2", "0 500 hsbw #ff #ff #ff #ff #fe 10 rmoveto 5 0 rlineto endchar", "M -2 10 L 3 10 Z"},
        {"div", "0 500 hsbw 100 8 div 0 rmoveto 10 0 rlineto endchar", "M 12.5 0 L 22.5 0 Z"},
        {"sbw side bearing", "10 20 500 0 sbw 0 0 rmoveto 5 5 rlineto endchar", "M 10 20 L 15 25 Z"},
        {"setcurrentpoint", "0 500 hsbw 7 7 rmoveto 100 100 setcurrentpoint 1 0 rlineto endchar",
         "M 100 100 L 101 100 Z"},
        {"a segment after closepath starts a subpath",
         "0 500 hsbw 0 0 rmoveto 10 0 rlineto closepath 0 10 rlineto endchar", "M 0 0 L 10 0 Z M 10 0 L 10 10 Z"},
        // Operands are read from the bottom: the subroutine's rlineto takes the caller's 0 20.
        {"Subrs keep the operands below their number",
         "0 500 hsbw 0 0 rmoveto 4 callsubr 4 callsubr 0 20 6 callsubr endchar", "M 0 0 L 10 0 L 20 0 L 20 20 Z"},
        {"a procedure Subr runs as PostScript", "0 500 hsbw 7 callsubr 0 0 rmoveto 1 0 rlineto endchar",
         "M 0 0 L 1 0 Z"},
        {"an OtherSubrs procedure gets its arguments, pop its results",
         "0 500 hsbw 30 12 2 4 callothersubr pop 0 rmoveto 10 0 rlineto endchar", "M 42 0 L 52 0 Z"},
        {"a missing OtherSubr gives its arguments back, the last first",
         "0 500 hsbw 30 12 2 9 callothersubr pop pop rmoveto 10 0 rlineto endchar", "M 12 30 L 22 30 Z"},
        {"hint replacement unhinted runs the font's OtherSubrs 3",
         "0 500 hsbw 0 0 rmoveto 3 1 3 callothersubr pop callsubr endchar", "M 0 0 L 0 -10 Z"},
        {"flex unhinted draws both curves", kFlex,
         "M 0 0 C 10 0 20 5 50 5 C 70 5 90 0 100 0 L 100 100 Z"},
        {"20 operands", "0 500 hsbw 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 rmoveto 1 0 rlineto endchar",
         "M 1 1 L 2 1 Z"},
        {"a command short of operands is dropped", "0 500 hsbw 10 10 rmoveto 5 rlineto 5 0 rlineto endchar",
         "M 10 10 L 15 10 Z"},
        {"unknown commands leave the operands", "0 500 hsbw 10 #0f 10 #0c #ff rmoveto 1 0 rlineto endchar",
         "M 10 10 L 11 10 Z"},
        {"bytes after endchar are not read", "0 500 hsbw 0 0 rmoveto 1 0 rlineto endchar 5 5 rlineto", "M 0 0 L 1 0 Z"},
        {"a charstring cut inside a number", "0 500 hsbw 0 0 rmoveto 1 0 rlineto #ff #00", "M 0 0 L 1 0 Z"},
    };
    PSContext theContext;
    std::vector<NamedCharstring> theGlyphs;
    // The names are left null here and set once their strings exist, before makeFont reads them.
    for (size_t i = 0; i < std::size(kCases); ++i)
        theGlyphs.push_back({nullptr, kCases[i].charstring});
    std::vector<std::string> theNames;
    for (size_t i = 0; i < theGlyphs.size(); ++i) theNames.push_back(std::string("g").append(std::to_string(i)));
    // The pointers are taken in a separate loop, after theNames has stopped growing. A push_back
    // that reallocates moves the strings, and a short string keeps its characters inside the
    // object, so earlier c_str() pointers would dangle.
    for (size_t i = 0; i < theGlyphs.size(); ++i) theGlyphs[i].name = theNames[i].c_str();
    const PSObject theFont = makeFont(theContext, theGlyphs);
    Type1Program theProgram(theContext, theFont);
    ASSERT_EQ(theProgram.valid(), PSError::noerror);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].what);
        const t1test::GlyphRun theRun = t1test::runGlyph(theContext, theFont, theProgram, theNames[i].c_str(), unhinted());
        EXPECT_EQ(theRun.error, PSError::noerror);
        EXPECT_EQ(theRun.path, kCases[i].path);
    }
    // Subr 7 does "/Touched true def", which stores into whatever dictionary is current. Finding
    // the key in the font itself therefore shows both that the procedure ran and where.
    PSObject theTouched;
    EXPECT_EQ(theFont.dictGetByName(theContext, "Touched", theTouched), PSError::noerror)
        << "the procedure Subr ran with the font dictionary current";
}

TEST(Type1Charstring, BrokenCharstringsAreInvalidFont) {
    // One operand more than the 20 that the previous test accepts.
    std::string theTwentyOne = "0 500 hsbw";
    for (int i = 0; i < 21; ++i) theTwentyOne += " 1";
    // Eight recorded points, where a flex is made of seven: the reference point and three for each
    // of two curves.
    std::string theEightFlexPoints = "0 500 hsbw 0 0 rmoveto 1 callsubr";
    for (int i = 0; i < 8; ++i) theEightFlexPoints += " 1 0 rmoveto 2 callsubr";
    // nestedSeac asks for codes 65 and 194, which are A and acute in StandardEncoding. A in this
    // font is a seac too, so composing it would nest one accented character inside another.
    const NamedCharstring kCases[] = {
        {"operands21", theTwentyOne + " rmoveto endchar"},
        {"selfCalling", "0 500 hsbw 0 0 rmoveto 5 callsubr endchar"},
        {"nestedSeac", "0 500 hsbw 0 0 0 65 194 seac"},
        {"eightFlexPoints", theEightFlexPoints + " 50 100 0 0 callsubr endchar"},
        {"flexShortOfPoints", "0 500 hsbw 0 0 rmoveto 1 callsubr 1 0 rmoveto 2 callsubr 50 1 1 3 0 callothersubr endchar"},
        {"divisionByZero", "0 500 hsbw 1 0 div 0 rmoveto 1 0 rlineto endchar"},
        {"infiniteSideBearing", "1 0 div 500 hsbw endchar"},
        {"popOfNothing", "0 500 hsbw pop endchar"},
        // seac of a base that is itself accented
        {"A", "0 600 hsbw 0 0 0 65 194 seac"},
        {"acute", "0 300 hsbw 0 0 rmoveto 1 0 rlineto endchar"},
    };
    PSContext theContext;
    const PSObject theFont = makeFont(theContext, {std::begin(kCases), std::end(kCases)});
    Type1Program theProgram(theContext, theFont);
    // Stops two short of the end, because the last two entries are the parts nestedSeac refers to
    // and not cases themselves. New cases must go before them.
    for (size_t i = 0; i + 2 < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(t1test::runGlyph(theContext, theFont, theProgram, kCases[i].name, unhinted()).error,
                  PSError::invalidfont);
        // The same charstring again with the default setup, which hints, since a broken charstring
        // has to be refused in both modes.
        const t1test::GlyphRun theHinted = t1test::runGlyph(theContext, theFont, theProgram, kCases[i].name, Type1ShowSetup());
        EXPECT_EQ(theHinted.error, PSError::invalidfont);
    }
    // Run once more so that the message checked next belongs to this glyph, whichever case the
    // loop ended with.
    t1test::runGlyph(theContext, theFont, theProgram, "popOfNothing", unhinted());
    EXPECT_EQ(theContext.lastMessage(), "type 1 font operand stack underflow");
}

// While a charstring runs PostScript (an OtherSubrs procedure), its executor stands below it on the
// execution stack as an executable fonttype object, equal to itself, as an error there records it;
// once the procedure has run it is gone.
TEST(Type1Charstring, OtherSubrsRunAboveTheFontIdentifier) {
    // Glyph A calls OtherSubrs 4, whose unknown name raises an error while the charstring is still
    // running; glyph B calls the empty OtherSubrs 5 and returns normally. A shows what the
    // execution stack held at the error, B that nothing is left on it afterwards.
    PSContext theContext;
    const std::string theFont = "/U << /FontType 1 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] /PaintType 0 "
                                "/Encoding StandardEncoding /Private << /lenIV -1 /OtherSubrs [{} {} {} {} { nosuchname } {}] >> "
                                "/CharStrings << /.notdef " +
                                t1test::hexString(assemble("0 500 hsbw endchar")) + " /A " +
                                t1test::hexString(assemble("0 500 hsbw 0 4 callothersubr endchar")) + " /B " +
                                t1test::hexString(assemble("0 500 hsbw 0 5 callothersubr endchar")) + " >> >> def ";
    // The error handler saves the execution stack in $error, and "stopped" lets the program go on
    // to read it. For each fonttype object found there the loop leaves two booleans, the result of
    // xcheck and of comparing the object with itself; other objects are popped.
    ASSERT_EQ(t1test::runPS(theContext, theFont + "U 10 scalefont setfont 0 0 moveto { (A) show } stopped pop "
                                                  "/Ids [ $error /estack get { dup type /fonttype eq { dup xcheck exch dup eq } { pop } ifelse } forall ] def "
                                                  "/Before countexecstack def (B) show /Kept countexecstack Before eq def"),
              "");
    const PSObject theIds = t1test::userValue(theContext, "Ids");
    // Two booleans per identifier, so a length of 2 means exactly one was on the stack; 0 would
    // mean none and 4 two.
    ASSERT_EQ(theIds.mLen, 2) << "one identifier, executable and equal to itself";
    for (int32_t i = 0; i < 2; ++i) {
        PSObject theValue;
        ASSERT_EQ(theIds.get(i, theValue), PSError::noerror);
        EXPECT_TRUE(theValue.isBool() && theValue.mValue.i);
    }
    // Kept compares the depth of the execution stack before and after showing B.
    EXPECT_TRUE(t1test::userValue(theContext, "Kept").mValue.i);
}

// A pop with nothing on the operand stack is fatal in a job: the job ends with the report, which
// stopped does not catch, and nothing after it runs.
TEST(Type1Charstring, PopOfNothingEndsTheJob) {
    PSContext theContext;
    const std::string theFont = "/U << /FontType 1 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] /PaintType 0 "
                                "/Encoding StandardEncoding /Private << /lenIV -1 >> /CharStrings << /.notdef " +
                                t1test::hexString(assemble("0 500 hsbw endchar")) + " /A " +
                                t1test::hexString(assemble("0 500 hsbw pop endchar")) + " >> >> def ";
    // The charstring runs through show inside "stopped", as a page would run it, and not through
    // the runGlyph helper. An ordinary error, like the unknown name in the test above, would be
    // caught here and runPS would return an empty string.
    const std::string theError =
        t1test::runPS(theContext, theFont + "U 10 scalefont setfont 0 0 moveto { (A) show } stopped pop /After true def");
    EXPECT_EQ(theError, "type 1 font operand stack underflow");
    // The definition of After follows the show in the same program, so a null value means
    // execution did not get that far.
    EXPECT_EQ(t1test::userValue(theContext, "After").type(), OT_NULL);
}

TEST(Type1Charstring, SubrsThatFanOutStopAtTheStepBudget) {
    // Six levels of Subrs each calling the next sixteen times: 16^6 calls, never nested too deep.
    PSContext theContext;
    std::string theSubrs;
    // Subr i holds sixteen calls of subr i + 1, so subr 0 is entered once, subr 1 16 times, subr 2
    // 256 times, and subr 6 would be entered 16,777,216 times. The nesting is just seven deep, so
    // a limit on depth alone would let this run on.
    for (int i = 0; i < 6; ++i) {
        std::string theSubr;
        for (int j = 0; j < 16; ++j) theSubr += std::to_string(i + 1) + " callsubr ";
        theSubrs += ' ' + t1test::hexString(assemble(theSubr + "return"));
    }
    // Subr 6 ends the chain with a valid line, so nothing in the font is malformed and the error
    // can come only from the amount of work.
    theSubrs += ' ' + t1test::hexString(assemble("1 0 rlineto return"));
    const std::string theProgram =
        "/TestFont 10 dict dup begin /Private 5 dict dup begin /lenIV -1 def /Subrs [" + theSubrs +
        " ] def end def /CharStrings 2 dict dup begin /a " +
        t1test::hexString(assemble("0 500 hsbw 0 0 rmoveto 0 callsubr endchar")) + " def end def end def";
    ASSERT_EQ(t1test::runPS(theContext, theProgram), "");
    const PSObject theFont = t1test::userValue(theContext, "TestFont");
    Type1Program theProgram1(theContext, theFont);
    Type1ShowSetup theSetup = unhinted();
    // A width-only run produces no outline, so the full run is requested explicitly to make the
    // interpreter work through the Subrs.
    theSetup.widthOnly = false;
    EXPECT_EQ(t1test::runGlyph(theContext, theFont, theProgram1, "a", theSetup).error, PSError::invalidfont);
}

// The operands of seac are the accent's side bearing, its x and y offset, then the codes of base
// and accent in StandardEncoding: 65 is A, 194 acute and 193 grave.
TEST(Type1Charstring, SeacDrawsBaseAndAccentOrNothing) {
    const NamedCharstring kGlyphs[] = {
        {"A", "10 600 hsbw 0 0 rmoveto 100 0 rlineto 0 100 rlineto closepath endchar"},
        {"acute", "50 300 hsbw 0 0 rmoveto 0 50 rlineto 10 0 rlineto closepath endchar"},
        {"Aacute", "10 600 hsbw 50 200 300 65 194 seac"},
        {"Agrave", "10 600 hsbw 50 200 300 65 193 seac"},  // no grave in the font
    };
    PSContext theContext;
    const PSObject theFont = makeFont(theContext, {std::begin(kGlyphs), std::end(kGlyphs)});
    Type1Program theProgram(theContext, theFont);
    // The accent's origin is 10 + 200 - 50 = 160 across and 300 up. Its own side bearing of 50
    // then puts its first point at (210, 300), and its two lines lead to (210, 350) and (220,
    // 350).
    const t1test::GlyphRun theAcute = t1test::runGlyph(theContext, theFont, theProgram, "Aacute", unhinted());
    EXPECT_EQ(theAcute.error, PSError::noerror);
    // The accent starts at the base's side bearing point plus the offset: (10 + 200, 300).
    EXPECT_EQ(theAcute.path, "M 10 0 L 110 0 L 110 100 Z M 210 300 L 210 350 L 220 350 Z");
    EXPECT_TRUE(theAcute.info.seac);
    // The advance is the one in the composite's own hsbw, not the accent's 300.
    EXPECT_EQ(theAcute.info.w0x, 600);
    const t1test::GlyphRun theGrave = t1test::runGlyph(theContext, theFont, theProgram, "Agrave", unhinted());
    // A missing accent is not an error, but the base is not drawn alone either: the glyph comes
    // out empty.
    EXPECT_EQ(theGrave.error, PSError::noerror);
    EXPECT_EQ(theGrave.path, "");
    EXPECT_FALSE(theGrave.info.hasOutline);
}

TEST(Type1Charstring, MetricsWidthsAndDotSections) {
    const NamedCharstring kGlyphs[] = {
        {"a", "20 400 hsbw 0 0 rmoveto 10 0 rlineto endchar"},
        {"dot", "0 400 hsbw dotsection 0 0 rmoveto 10 0 rlineto endchar"},
    };
    PSContext theContext;
    const PSObject theFont = makeFont(theContext, {std::begin(kGlyphs), std::end(kGlyphs)});
    Type1Program theProgram(theContext, theFont);

    Type1MetricsOverride theMetrics;
    // The bits in has mark which metrics are overridden, here the x side bearing and the width.
    theMetrics.has = Type1MetricsOverride::kSideBearingX | Type1MetricsOverride::kWidth;
    theMetrics.sbx = 50;
    theMetrics.width = 600;
    const t1test::GlyphRun theRun = t1test::runGlyph(theContext, theFont, theProgram, "a", unhinted(), &theMetrics);
    // The overriding side bearing takes the place of the charstring's 20 and is not added to it,
    // so the line starts at 50 and not at 70.
    EXPECT_EQ(theRun.path, "M 50 0 L 60 0 Z");
    EXPECT_EQ(theRun.info.sbx, 50);
    EXPECT_EQ(theRun.info.w0x, 600);

    Type1ShowSetup theWidths = unhinted();
    // The width comes from hsbw and no outline is built. It is 400 again, so the override given to
    // the previous run did not stick to the program.
    theWidths.widthOnly = true;
    const t1test::GlyphRun theWidth = t1test::runGlyph(theContext, theFont, theProgram, "a", theWidths);
    EXPECT_EQ(theWidth.info.w0x, 400);
    EXPECT_EQ(theWidth.path, "");
    EXPECT_FALSE(theWidth.info.hasOutline);

    // The dot section outlives its glyph: the next glyph of the show starts inside it.
    t1test::PathHost theHost(theContext, theFont);
    // Driven directly, because the dot section state lives in the interpreter and has to be read
    // after the glyph has ended.
    Type1Interpreter theInterpreter(theContext, theProgram);
    theInterpreter.setShow(unhinted());
    Type1GlyphInfo theInfo;
    PSObject theName;
    theName.makeName(theContext, "dot", TextStorage::Copy);
    CharstringBytes theBytes;
    ASSERT_TRUE(theProgram.getCharstring(theName, theBytes));
    EXPECT_EQ(theInterpreter.runGlyph(theBytes, theHost, nullptr, theInfo), PSError::noerror);
    // The charstring has a single dotsection, which opens the section without a second one to
    // close it, and endchar leaves it open.
    EXPECT_TRUE(theInterpreter.inDotSection());
    // Setting up a show is what clears the state, so it cannot carry over from one show to the
    // next.
    theInterpreter.setShow(unhinted());
    EXPECT_FALSE(theInterpreter.inDotSection());
}

TEST(Type1Charstring, EncryptedCharstringsSkipLenIVBytes) {
    // 4 is the usual value, 0 means encrypted with no leading bytes to skip, and 7 checks that the
    // count is taken from the font.
    for (const int theLenIV : {4, 0, 7}) {
        SCOPED_TRACE(theLenIV);
        // Two of its lines come from Subrs, so the path is right only if the Subrs are decrypted
        // with the same lenIV as the glyph: subr 4 goes to (10, 0) and subr 6 on to (10, -10).
        const NamedCharstring kGlyphs[] = {{"a", "0 500 hsbw 0 0 rmoveto 4 callsubr 6 callsubr endchar"}};
        PSContext theContext;
        const PSObject theFont = makeFont(theContext, {std::begin(kGlyphs), std::end(kGlyphs)}, theLenIV);
        Type1Program theProgram(theContext, theFont);
        EXPECT_EQ(theProgram.lenIV, theLenIV);
        EXPECT_EQ(t1test::runGlyph(theContext, theFont, theProgram, "a", unhinted()).path, "M 0 0 L 10 0 L 10 -10 Z");
    }
}

TEST(Type1Charstring, HintedShowsReplaceHintsAndFlattenShallowFlex) {
    // 10 pixels per em: one pixel is 100 units; the flex's 5-unit joint is 0.05 pixel deep.
    const NamedCharstring kGlyphs[] = {
        {"flex", kFlex},
        {"replace", "0 500 hsbw 0 0 rmoveto 3 1 3 callothersubr pop callsubr endchar"},
    };
    PSContext theContext;
    const PSObject theFont = makeFont(theContext, {std::begin(kGlyphs), std::end(kGlyphs)});
    Type1Program theProgram(theContext, theFont);
    Type1ShowSetup theSetup;
    // With a transform set, paths come out in device pixels: the flex's end at (100, 0) becomes
    // (1, 0) and the line up to (100, 100) ends at (1, 1).
    theSetup.toDevice = QPSMatrix(0.01, 0.0, 0.0, 0.01, 0.0, 0.0);
    const t1test::GlyphRun theFlex = t1test::runGlyph(theContext, theFont, theProgram, "flex", theSetup);
    EXPECT_EQ(theFlex.error, PSError::noerror);
    // Such a shallow flex becomes one straight line to its end point; unhinted, the same
    // charstring gives two curves.
    EXPECT_EQ(theFlex.path, "M 0 0 L 1 0 L 1 1 Z");
    // Hinted, hint replacement is done here and gives 3 back: subr 3 draws nothing.
    const t1test::GlyphRun theReplace = t1test::runGlyph(theContext, theFont, theProgram, "replace", theSetup);
    EXPECT_EQ(theReplace.error, PSError::noerror);
    // Had the font's own OtherSubrs 3 run, its answer of 6 would have drawn a line here. A lone
    // rmoveto leaves no path.
    EXPECT_EQ(theReplace.path, "");
}

}  // namespace
