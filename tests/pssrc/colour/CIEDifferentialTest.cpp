// setcolorspace, setcolor and their queries over the CIE-based and ICCBased spaces, and
// setcolorrendering and currentcolorrendering, against Ghostscript (gs -q -dNODISPLAY), one snippet
// per row; where ours differs on purpose, the row gives our line and says why.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::DiffCase;

// A macro and not a constant, because the rows join it to their neighbours by literal
// concatenation, which works on string literals alone. The trailing space keeps the next key or
// macro apart from the closing bracket.
#define D65 "/WhitePoint [0.9505 1 1.089] "
// The procedure is called with four points below the component and must leave one number. Its four
// pops take the operands on top of the stack, and dup dup repeats the same procedure for the three
// entries that TransformPQR needs.
#define PQR "/TransformPQR [{4 {pop} repeat} dup dup] "

// In cie_abc_initial_in_range zero lies outside the first two ranges, so the initial colour is the
// nearest allowed one, 0.5 -0.5 0. A 2 2 2 Table needs two strings of 2 x 2 x 3 = 12 bytes, which
// is why <00> is too short. In the kept_after_error rows stopped leaves true above the operand
// that the failed operator put back, so the two pops clear both before the state is queried.
const DiffCase kCases[] = {
    // CIE-based spaces: the operand, the initial colour, a colour set
    {"cie_abc", "[/CIEBasedABC << " D65 ">>] dup setcolorspace currentcolorspace eq currentcolor", nullptr, nullptr},
    {"cie_abc_setcolor", "[/CIEBasedABC << " D65 ">>] setcolorspace 0.2 0.4 0.6 setcolor currentcolor", nullptr, nullptr},
    {"cie_abc_initial_in_range", "[/CIEBasedABC << " D65 "/RangeABC [0.5 1 -1 -0.5 0 1] >>] setcolorspace currentcolor",
     nullptr, nullptr},
    {"cie_a", "[/CIEBasedA << " D65 ">>] setcolorspace 0.5 setcolor currentcolor", nullptr, nullptr},
    {"cie_def", "[/CIEBasedDEF << " D65 "/Table [2 2 2 [<000000 000000 000000 000000> <000000 000000 000000 000000>]] "
     ">>] setcolorspace currentcolor", nullptr, nullptr},
    {"cie_def_one_entry", "[/CIEBasedDEF << " D65 "/Table [1 1 1 [<000000>]] >>] setcolorspace", nullptr, nullptr},
    {"cie_defg", "[/CIEBasedDEFG << " D65 "/Table [2 2 2 2 [[(123456789012) (123456789012)] [(123456789012) "
     "(123456789012)]]] >>] setcolorspace 0.1 0.2 0.3 0.4 setcolor currentcolor", nullptr, nullptr},
    {"cie_setcolor_underflow", "[/CIEBasedABC << " D65 ">>] setcolorspace 0.5 setcolor", nullptr, nullptr},
    {"cie_setcolor_type", "[/CIEBasedABC << " D65 ">>] setcolorspace 0.5 0.5 (a) setcolor", nullptr, nullptr},
    // bad dictionaries
    {"cie_no_whitepoint", "[/CIEBasedABC << >>] setcolorspace", nullptr, nullptr},
    {"cie_dict_type", "[/CIEBasedABC 5] setcolorspace", nullptr, nullptr},
    {"cie_name_alone", "/Lab setcolorspace", nullptr, nullptr},
    {"cie_array_short", "[/CIEBasedA] setcolorspace", nullptr, nullptr},
    {"cie_decode_short", "[/CIEBasedABC << " D65 "/DecodeABC [{}] >>] setcolorspace", nullptr, nullptr},
    {"cie_range_short", "[/CIEBasedABC << " D65 "/RangeABC [0 1] >>] setcolorspace", nullptr, nullptr},
    {"cie_matrix_short", "[/CIEBasedABC << " D65 "/MatrixABC [1 0 0] >>] setcolorspace", nullptr, nullptr},
    {"cie_def_no_table", "[/CIEBasedDEF << " D65 ">>] setcolorspace", "A[N:CIEBasedDEF D:1 ] ERR:undefined ",
     "a missing Table is the error of its lookup"},
    {"cie_def_short_table", "[/CIEBasedDEF << " D65 "/Table [2 2 2 [<00> <00>]] >>] setcolorspace", nullptr, nullptr},
    {"cie_kept_after_error", "0.5 setgray [/CIEBasedABC << >>] {setcolorspace} stopped pop pop currentcolorspace "
     "currentgray", nullptr, nullptr},
    {"cie_restored", "gsave [/CIEBasedA << " D65 ">>] setcolorspace grestore currentcolorspace", nullptr, nullptr},
    // ICCBased: a profile that does not open paints through its Alternate
    {"icc_bad_profile", "[/ICCBased << /N 3 /DataSource (no profile) /Alternate /DeviceRGB >>] setcolorspace "
     "0.1 0.2 0.3 setcolor currentcolor", nullptr, nullptr},
    // colour renderings
    {"crd_current", "<< /ColorRenderingType 1 " D65 PQR ">> dup setcolorrendering currentcolorrendering eq", nullptr,
     nullptr},
    {"crd_restored", "/c currentcolorrendering def gsave << /ColorRenderingType 1 " D65 PQR ">> setcolorrendering "
     "grestore currentcolorrendering c eq", nullptr, nullptr},
    {"crd_type", "5 setcolorrendering", nullptr, nullptr},
    {"crd_underflow", "setcolorrendering", nullptr, nullptr},
    {"crd_no_whitepoint", "<< /ColorRenderingType 1 " PQR ">> setcolorrendering", "D:2 ERR:undefined ",
     "a missing WhitePoint is the error of its lookup"},
    {"crd_matrixpqr_singular", "<< /ColorRenderingType 1 " D65 PQR "/MatrixPQR [0 0 0 0 0 0 0 0 0] >> "
     "setcolorrendering", "D:4 ERR:undefinedresult ", "PQR adaptation needs MatrixPQR's inverse: a singular one is refused"},
    {"crd_rendertable_type", "<< /ColorRenderingType 1 " D65 PQR "/RenderTable 5 >> setcolorrendering", nullptr,
     nullptr},
    {"crd_kept_after_error", "/c currentcolorrendering def << /ColorRenderingType 1 >> {setcolorrendering} stopped "
     "pop pop currentcolorrendering c eq", nullptr, nullptr},
    {"crd_then_space", "<< /ColorRenderingType 1 " D65 PQR ">> setcolorrendering [/CIEBasedABC << " D65 ">>] "
     "setcolorspace 0.2 0.4 0.6 setcolor currentcolor", nullptr, nullptr},
};

// Joins all rows into one program, so one run of each interpreter covers the whole table. The
// prologue goes first, since PostScript executes in order and what it defines has to exist before
// a snippet uses it.
std::string buildProgram() {
    std::ostringstream theProgram;
    theProgram << pstest::kDumpPrologue;
    // A new row in the table is picked up here without further change. The name goes in with the
    // program to tell the snippets apart.
    for (const DiffCase& theCase : kCases) theProgram << pstest::snippetLines(theCase.name, theCase.program);
    return theProgram.str();
}

TEST(CIEDifferential, SpacesAndRenderingsAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    // Declared before the runs and destroyed at the end of the test, so the folder object outlasts
    // both interpreters and the comparison.
    mvtest::TempDir theDir;
    // Both sides get the same program text, so a difference in output comes from the interpreters
    // and not from the input.
    const auto [theOurs, theGs] = pstest::runBoth(buildProgram(), theDir.path());
    // Many rows raise errors on purpose, and those must not end the run with a failing code. A
    // nonzero code stops the test here and shows our output, before the comparison could bury the
    // cause under mismatched rows.
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    // Takes the same table that built the program, so the expected lines in its rows apply to the
    // snippets that were run.
    pstest::expectCasesAgree(kCases, theOurs.out, theGs.out);
}

}  // namespace
