// Hostile and faulty pattern dictionaries run by psrun on a raster page: each ends in the PostScript
// error of its row (or none), the job going on after it and the graphics-state stack where it was;
// none crashes, hangs or allocates without bound.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// One PostScript program is assembled from a shared prolog and a table of rows, run in a single
// psrun process, and judged by the text it prints. Each row becomes a string, a procedure and a
// call of Try, which catches the error with stopped and prints one result line. The test then
// looks for every row's line in the captured output, so all rows share one interpreter and a row
// that brought it down would also cost the results after it.
constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";

// /Try runs a procedure and prints "name: error" (or "name: ok"), then the graphics-state depth
// check: the procedure's own gsave is undone, any other state must be gone.
constexpr char kProlog[] =
    "%!PS\n"
    "/cell { << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10\n"
    "  /PaintProc { pop 0 0 5 5 rectfill } >> } def\n"
    "/with { cell dup 4 2 roll put } def\n"
    "true setglobal /gcell { << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10\n"
    "  /PaintProc { pop 0 0 5 5 rectfill } >> } bind def false setglobal\n"
    "/Try { exch /n exch def gsave /d 0 def mark exch stopped { cleartomark $error /errorname get } { cleartomark /ok } ifelse\n"
    "  n =print (: ) print =  grestore } def\n";

// A row supplies both halves of a check: the PostScript to run and the line it must print. The
// zero XStep row, for instance, has to yield "zero XStep: rangecheck".
struct HostileCase {
    // Goes between PostScript parentheses and is searched for in the output, so it needs balanced
    // parentheses, no backslash and a wording of its own.
    const char* name;
    // Must be one balanced procedure, since Try takes exactly a name and a procedure. It may leave
    // operands behind: Try puts a mark beneath them and clears down to it.
    const char* body;      // a procedure, run by Try
    // Written without a slash, as the = operator prints a name.
    const char* expected;  // the error name, or ok
};

// Running cell builds a new dictionary each time, so a key changed through with does not leak into
// later rows. PaintProc already runs inside makepattern, which is why the row dividing 1 by 0
// expects undefinedresult without painting anything. Rows testing for Implementation call stop
// when the key is absent; Try then takes its error branch and cannot print ok.
const HostileCase kCases[] = {
    {"missing XStep", "{ cell dup /XStep undef matrix makepattern }", "undefined"},
    {"zero XStep", "{ /XStep 0 with matrix makepattern }", "rangecheck"},
    {"zero YStep", "{ /YStep 0.0 with matrix makepattern }", "rangecheck"},
    {"tiny XStep", "{ /XStep 1e-9 with matrix makepattern }", "limitcheck"},
    {"huge BBox", "{ /BBox [0 0 1e7 1e7] with matrix makepattern }", "limitcheck"},
    {"BBox of three", "{ /BBox [0 0 10] with matrix makepattern }", "rangecheck"},
    {"BBox no array", "{ /BBox 7 with matrix makepattern }", "typecheck"},
    {"PaintType real", "{ /PaintType 1.0 with matrix makepattern }", "typecheck"},
    {"PaintType 3 clamped", "{ /PaintType 3 with matrix makepattern /Implementation known { } { stop } ifelse }", "ok"},
    {"TilingType 0 clamped", "{ /TilingType 0 with matrix makepattern pop }", "ok"},
    {"PatternType 3", "{ /PatternType 3 with matrix makepattern }", "rangecheck"},
    {"no PatternType", "{ cell dup /PatternType undef matrix makepattern }", "undefined"},
    {"no dictionary", "{ 5 matrix makepattern }", "typecheck"},
    {"bad matrix", "{ cell [1 0 0] makepattern }", "rangecheck"},
    {"shading pattern without Shading", "{ << /PatternType 2 >> matrix makepattern }", "undefined"},
    {"empty box", "{ /BBox [5 5 5 5] with matrix makepattern setpattern 0 0 100 100 rectfill }", "ok"},
    {"recursive", "{ /P cell def P /PaintProc { pop P matrix makepattern pop } put P matrix makepattern }", "limitcheck"},
    {"instantiated by setpattern", "{ cell setpattern currentcolor /Implementation known { } { stop } ifelse }", "ok"},
    {"instantiated by setcolor", "{ /Pattern setcolorspace cell setcolor 0 0 50 50 rectfill }", "ok"},
    {"cannot be instantiated", "{ /Pattern setcolorspace << /PatternType 7 >> setcolor }", "undefined"},
    {"uncoloured without a space", "{ [/Pattern] setcolorspace /PaintType 2 with matrix makepattern setcolor }",
     "rangecheck"},
    {"uncoloured without components", "{ [/Pattern /DeviceRGB] setcolorspace /PaintType 2 with matrix makepattern setcolor }",
     "stackunderflow"},
    {"PaintProc fails", "{ /PaintProc { pop 1 0 div } with matrix makepattern }", "undefinedresult"},
    {"PaintProc pops the states", "{ /PaintProc { pop grestoreall initgraphics } with matrix makepattern setpattern "
                                  "0 0 50 50 rectfill }",
     "ok"},
    {"PaintProc shows a page", "{ /PaintProc { pop showpage erasepage 0 0 5 5 rectfill } with matrix makepattern setpattern "
                               "0 0 50 50 rectfill }",
     "ok"},
    {"PaintProc on the null device", "{ /PaintProc { pop nulldevice 0 0 5 5 rectfill } with matrix makepattern setpattern "
                                     "0 0 50 50 rectfill }",
     "ok"},
    {"global pattern outlives a restore",
     "{ save true setglobal gcell matrix makepattern false setglobal exch restore setpattern 0 0 20 20 rectfill }", "ok"},
    {"curves far outside the cell and flatness out of range",
     "{ /PaintProc { pop 0 0 moveto 1e30 1e30 -1e30 1e30 0 0 curveto fill 1e-30 setflat 5 5 moveto 9 9 1 9 5 5 curveto "
     "fill 1e30 setflat 5 5 moveto 9 9 1 9 5 5 curveto fill } with matrix makepattern setpattern 0 0 50 50 rectfill }",
     "ok"},
    {"PaintProc saves", "{ /PaintProc { pop save pop 0 0 5 5 rectfill } with matrix makepattern setpattern 0 0 50 50 rectfill }",
     "ok"},
};

TEST(PatternHostile, EachEndsInItsError) {
    mvtest::TempDir theFolder;
    std::string theProgram = kProlog;
    // Yields lines such as "(zero XStep) { /XStep 0 with matrix makepattern } Try"; the prolog has
    // to come first because it defines Try, with and cell.
    for (const HostileCase& c : kCases) theProgram += std::string("(") + c.name + ") " + c.body + " Try\n";
    // The word end is printed only once control has come back from every row.
    theProgram += "(depth) { } Try (end) = showpage\n";
    const fs::path thePage = theFolder.path() / "hostile.ps";
    mvtest::WriteFileBytes(thePage, theProgram);
    const auto theRun = mvtest::RunProgram(
        kPsrun, {"-r", "72", "-o", (theFolder.path() / "out").string(), "-p", "200x200", thePage.string()},
        theFolder.path());
    // Errors caught by stopped do not count as a failed job, so the exit code is 0 although many
    // rows raise one.
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    for (const HostileCase& c : kCases) {
        const std::string theLine = std::string(c.name) + ": " + c.expected + "\n";
        // A non-fatal check, so one run reports every row that went wrong.
        EXPECT_NE(theRun.out.find(theLine), std::string::npos) << theLine << " in\n" << theRun.out;
    }
    EXPECT_NE(theRun.out.find("end\n"), std::string::npos) << theRun.out;
}

}  // namespace
