// User paths: the array form through the reader's operand list, the encoded form (repeat counts, end
// codes, short or bad operands), writing a path out (closepath, the lone start point, the box, the
// object limit) and the enumeration that pathforall walks.
#include <gtest/gtest.h>

#include <string>

#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/UserPath.h"

namespace {

const QPSMatrix kIdent(MATINIT_Ident);

// The path as pathforall meets it: "m x y", "l x y", "c ...", "h".
std::string enumerated(PSPath& inPath, const QPSMatrix& inCtm = kIdent) {
    // The enumeration is two parallel lists: one kind per step, and the coordinates of all steps
    // run together. The index k moves on by each kind's own number count, so a wrong count would
    // shift every later step.
    PathEnumeration theSteps;
    enumeratePath(inPath, inCtm, theSteps);
    std::string theText;
    size_t k = 0;
    for (UserPathOp theKind : theSteps.kinds) {
        // A curveto has two control points and an end (six numbers), a closepath has none, and the
        // others have one point.
        const int n = theKind == UserPathOp::curveto ? 6 : theKind == UserPathOp::closepath ? 0 : 2;
        theText += theKind == UserPathOp::moveto ? "m" : theKind == UserPathOp::lineto ? "l"
                 : theKind == UserPathOp::curveto ? "c" : "h";
        for (int i = 0; i < n; ++i) {
            char theNumber[32];
            // %g keeps six significant digits, which hides rounding noise and makes arc control
            // points comparable as text, such as 3.89543.
            std::snprintf(theNumber, sizeof theNumber, " %g", theSteps.coords[k++]);
            theText += theNumber;
        }
        theText += ";";
    }
    return theText;
}

// Gives either the written items, each followed by a space, or "error" and the code, so that a
// test can compare both outcomes as one string.
std::string written(PSPath& inPath, bool inUcache, const QPSMatrix& inCtm = kIdent) {
    std::vector<UserPathItem> theItems;
    if (const int theError = writeUserPath(inPath, inCtm, inUcache, theItems)) return "error " + std::to_string(theError);
    std::string theText;
    for (const UserPathItem& theItem : theItems) {
        char theWord[32];
        if (theItem.isOp) std::snprintf(theWord, sizeof theWord, "%s ", userPathOpName(theItem.op));
        else std::snprintf(theWord, sizeof theWord, "%g ", theItem.value);
        theText += theWord;
    }
    return theText;
}

// Feeds an array-form program: numbers and operator names separated by spaces.
int readArrayForm(PSPath& ioPath, const std::string& inProgram, std::vector<double>* outLeft = nullptr,
                  const QPSMatrix& inM = kIdent) {
    // The reader lives for this call only: numbers left over do not reach the next call, while the
    // path keeps what was added to it.
    UserPathReader theReader(ioPath, inM);
    int theCode = 0;
    size_t i = 0;
    while (i < inProgram.size()) {
        // The last word has no space after it; find then gives npos, and min turns that into the
        // end of the string. Words must be separated by exactly one space, since an empty word
        // would make stod throw.
        const size_t theEnd = std::min(inProgram.find(' ', i), inProgram.size());
        const std::string theWord = inProgram.substr(i, theEnd - i);
        i = theEnd + 1;
        UserPathOp theOp;
        // Each operator overwrites the code, so the result is that of the last operator; an
        // earlier failure shows only in the path. That is why "1 moveto 2 2 moveto 3 3 lineto"
        // expects 0.
        if (userPathOpOfName(theWord.data(), theWord.size(), &theOp)) theCode = theReader.op(theOp);
        else theReader.number(std::stod(theWord));
    }
    if (outLeft) *outLeft = theReader.operands();
    return theCode;
}

TEST(UserPath, ArrayFormBuildsThePathAndIgnoresTheBox) {
    struct Case {
        const char* program;
        const char* path;
        int code;
    } theCases[] = {
        {"0 0 10 10 setbbox 1 1 moveto 5 1 lineto closepath", "m 1 1;l 5 1;h;", 0},
        {"ucache 0 0 9 9 setbbox 1 1 moveto 1 1 rlineto 1 2 3 4 5 6 curveto 1 0 0 1 1 1 rcurveto",
         "m 1 1;l 2 2;c 1 2 3 4 5 6;c 6 6 5 7 6 7;", 0},
        {"0 0 9 9 setbbox 2 2 rmoveto", "", 17},     // nocurrentpoint
        {"0 0 9 9 setbbox 1 moveto", "", 20},        // short of numbers: passed over
        {"1 moveto 2 2 moveto 3 3 lineto", "m 2 2;l 3 3;", 0},
        {"0 0 moveto 5 0 lineto 0 5 lineto closepath closepath", "m 0 0;l 5 0;l 0 5;h;", 0},
        {"0 0 moveto 4 0 lineto closepath 2 2 lineto", "m 0 0;l 4 0;h;m 0 0;l 2 2;", 0},
        {"5 5 2 0 90 arcn", "m 7 5;c 7 3.89543 6.10457 3 5 3;c 3.89543 3 3 3.89543 3 5;c 3 6.10457 3.89543 7 5 7;", 0},
        {"0 0 moveto 4 0 4 4 1 arct", "m 0 0;l 3 0;c 3.55228 0 4 0.447715 4 1;", 0},
    };
    // Some expected paths need working out. A lineto after closepath starts from the closed
    // subpath's first point, hence the extra "m 0 0". The arcn runs clockwise from 0 to 90
    // degrees, so it covers 270 degrees in three quarter curves; its control points lie 2 *
    // 0.55228 = 1.10457 from the quarter points, giving 5 - 1.10457 = 3.89543. The arct first
    // draws a line to its tangent point (3, 0) and ends at (4, 1).
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.program);
        PSPath p(nullptr);
        EXPECT_EQ(readArrayForm(p, c.program), c.code);
        EXPECT_EQ(enumerated(p), c.path);
    }
}

TEST(UserPath, ArrayFormLeavesUntakenNumbersAndMapsThroughTheMatrix) {
    PSPath p(nullptr);
    std::vector<double> theLeft;
    // The point (1, 1) maps to (2 + 10, 3) = (12, 3). The relative step maps without the
    // translation, to (2, 3), so the line ends at (14, 6).
    const QPSMatrix theScale(2, 0, 0, 3, 10, 0);
    EXPECT_EQ(readArrayForm(p, "1 1 moveto 1 1 rlineto 7 8", &theLeft, theScale), 0);
    EXPECT_EQ(theLeft, (std::vector<double>{7, 8}));
    EXPECT_EQ(enumerated(p), "m 12 3;l 14 6;");
    // Enumerating under the same matrix goes back through its inverse, (12 - 10) / 2 = 1, and
    // gives the numbers that were read.
    EXPECT_EQ(enumerated(p, theScale), "m 1 1;l 2 2;");
}

TEST(UserPath, EncodedFormRepeatsSkipsAndEnds) {
    using Op = UserPathReader::Operand;
    struct Case {
        std::vector<Op> operands;
        std::vector<uint8_t> codes;
        const char* path;
    } theCases[] = {
        {{{1, true}, {1, true}, {5, true}, {1, true}}, {1, 3}, "m 1 1;l 5 1;"},
        {{{0, true}, {0, true}, {9, true}, {9, true}, {1, true}, {1, true}, {5, true}, {1, true}, {6, true}, {6, true}},
         {0, 1, 34, 3}, "m 1 1;l 5 1;l 6 6;"},
        // A count of zero runs nothing; the count holds for one code only.
        {{{1, true}, {1, true}, {5, true}, {1, true}, {6, true}, {6, true}}, {1, 32, 3, 3}, "m 1 1;l 5 1;"},
        // Code 12 and above end the reading.
        {{{1, true}, {1, true}, {5, true}, {1, true}}, {1, 12, 3}, "m 1 1;"},
        {{{1, true}, {1, true}, {5, true}, {1, true}}, {1, 31, 3}, "m 1 1;"},
        // Too few numbers: that execution is passed over, later ones go on.
        {{{1, true}, {1, true}, {5, true}, {1, true}}, {1, 5, 3}, "m 1 1;l 5 1;"},
        // A non-number operand passes its execution over and is consumed.
        {{{1, true}, {1, true}, {0, false}, {1, true}, {7, true}, {7, true}}, {1, 3, 3}, "m 1 1;l 7 7;"},
        // A huge repeat count runs out of numbers.
        {{{1, true}, {1, true}}, {255, 1}, "m 1 1;"},
        {{{1, true}, {1, true}}, {1, 10, 11, 0}, "m 1 1;h;"},
    };
    // Codes above 32 repeat the next code by the excess: 34 runs it twice, and 255 asks for 223
    // movetos, of which only the first finds numbers. An execution short of numbers leaves them in
    // place: code 5 wants six and finds two, and the following lineto still takes 5 1. An operand
    // that is not a number is used up with its whole execution, so there the next one starts at 7
    // 7.
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.path);
        PSPath p(nullptr);
        UserPathReader theReader(p, kIdent);
        // None of these cases is an error: cutting short and passing over both return 0, and only
        // the path shows the difference.
        EXPECT_EQ(theReader.runEncoded(c.operands.data(), c.operands.size(), c.codes.data(), c.codes.size()), 0);
        EXPECT_EQ(enumerated(p), c.path);
    }
}

TEST(UserPath, WritingEndsClosedSubpathsWithClosepath) {
    struct Case {
        const char* program;
        bool ucache;
        const char* upath;
    } theCases[] = {
        {"1 1 moveto 3 4 lineto", true, "ucache 1 1 3 4 setbbox 1 1 moveto 3 4 lineto "},
        {"", false, "0 0 0 0 setbbox "},
        {"0 0 moveto 1 0 lineto 0 1 lineto closepath", false,
         "0 0 1 1 setbbox 0 0 moveto 1 0 lineto 0 1 lineto closepath "},
        {"0 0 moveto 1 0 lineto 0 1 lineto closepath 7 7 moveto", true,
         "ucache 0 0 7 7 setbbox 0 0 moveto 1 0 lineto 0 1 lineto closepath 7 7 moveto "},
        // The box holds the control points.
        {"10 10 moveto 20 20 lineto 30 10 40 40 50 10 curveto", false,
         "10 10 50 40 setbbox 10 10 moveto 20 20 lineto 30 10 40 40 50 10 curveto "},
    };
    // An empty path still gets a box, all zeros. In the curve case the box reaches y = 40 because
    // of a control point, though the curve itself stays below it.
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.program);
        PSPath p(nullptr);
        readArrayForm(p, c.program);
        EXPECT_EQ(written(p, c.ucache), c.upath);
    }
    PSPath p(nullptr);
    // Reading doubles the points and writing under the same matrix halves them again, so the
    // user-space numbers return. A matrix of zeros cannot be inverted, so the write reports an
    // error.
    readArrayForm(p, "5 5 moveto 6 6 lineto", nullptr, QPSMatrix(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(written(p, false, QPSMatrix(2, 0, 0, 2, 0, 0)), "5 5 6 6 setbbox 5 5 moveto 6 6 lineto ");
    EXPECT_EQ(written(p, false, QPSMatrix(0, 0, 0, 0, 0, 0)), "error 27");
}

TEST(UserPath, WritingPastTheLimitIsLimitcheck) {
    PSPath p(nullptr);
    const double theStart[2] = {0, 0};
    p.moveto(theStart);
    // 6 objects of box and moveto, then 3 per lineto: 664 fit in 2000, 665 do not.
    for (int i = 0; i < 665; ++i) {
        const double q[2] = {static_cast<double>(i), 1};
        p.lineto(q);
        std::vector<UserPathItem> theItems;
        const int theError = writeUserPath(p, kIdent, false, theItems);
        // The lineto is added before the write, so at index i the path has i + 1 of them: 663 is
        // the last that fits and 664 the first that does not.
        if (i < 664) {
            ASSERT_EQ(theError, 0) << i;
        } else {
            EXPECT_EQ(theError, kUPathLimitcheck);
            // A failed write hands back no items at all, not the part that would have fitted.
            EXPECT_TRUE(theItems.empty());
        }
    }
}

TEST(UserPath, EnumerationLeavesOutTheLoneStartPointOfClosepath) {
    PSPath p(nullptr);
    readArrayForm(p, "0 0 moveto 1 0 lineto 0 1 lineto closepath");
    EXPECT_EQ(enumerated(p), "m 0 0;l 1 0;l 0 1;h;");
    // This continues the path of the first call: the new moveto takes the place of the start point
    // closepath left, so no second "m 0 0" appears.
    readArrayForm(p, "5 5 moveto");
    EXPECT_EQ(enumerated(p), "m 0 0;l 1 0;l 0 1;h;m 5 5;");
    PSPath q(nullptr);
    // A start point that no closepath made is a real moveto and is kept, and closing it adds only
    // the "h".
    readArrayForm(q, "3 3 moveto");
    EXPECT_EQ(enumerated(q), "m 3 3;");
    readArrayForm(q, "closepath");
    EXPECT_EQ(enumerated(q), "m 3 3;h;");
}

}  // namespace
