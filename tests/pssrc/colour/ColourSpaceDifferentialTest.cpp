// setcolorspace, currentcolorspace, setcolor and currentcolor over the device, Indexed, Separation and
// DeviceN spaces against Ghostscript (gs -q -dNODISPLAY), one snippet per row; where ours differs on
// purpose, the row gives our line and says why.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::DiffCase;

// The four fields of a row are the snippet's name, its PostScript, our expected line and the
// reason for it; the last two stay null where both interpreters must agree. An expected line is in
// the dump's own form, what the snippet leaves on the stack and then its error. In
// devicen_tint_too_few the tint transform pops one of two tints and leaves one number where
// DeviceRGB needs three. The line therefore shows the space array back on the stack and
// stackunderflow, without the two 0.5 operands, because setcolorspace failed before they were
// pushed.
const DiffCase kCases[] = {
    // set and current colour space and colour: the device spaces
    {"space_gray_name", "/DeviceGray setcolorspace currentcolorspace currentcolor", nullptr, nullptr},
    {"space_rgb_array", "[/DeviceRGB] setcolorspace currentcolorspace currentcolor", nullptr, nullptr},
    {"space_cmyk_initial", "/DeviceCMYK setcolorspace currentcolor", nullptr, nullptr},
    {"space_cmyk_setcolor", "/DeviceCMYK setcolorspace 0.1 0.2 0.3 0.4 setcolor currentcolor currentrgbcolor",
     nullptr, nullptr},
    {"space_unknown", "/Nothing setcolorspace", nullptr, nullptr},
    {"space_type", "5 setcolorspace", nullptr, nullptr},
    {"space_empty_array", "[] setcolorspace", nullptr, nullptr},
    // Indexed
    {"indexed_string", "[/Indexed /DeviceRGB 1 <ff0000 00ff00>] dup setcolorspace currentcolorspace eq currentcolor",
     nullptr, nullptr},
    {"indexed_setcolor", "[/Indexed /DeviceRGB 1 <ff0000 00ff00>] setcolorspace 1 setcolor currentcolor "
     "currentrgbcolor", nullptr, nullptr},
    {"indexed_procedure", "[/Indexed /DeviceCMYK 3 {3 div dup 0 0 3 -1 roll}] setcolorspace 2 setcolor "
     "currentcmykcolor", nullptr, nullptr},
    {"indexed_gray_base", "[/Indexed /DeviceGray 2 <00 80 ff>] setcolorspace 1 setcolor currentgray", nullptr,
     nullptr},
    {"indexed_hival_max", "[/Indexed /DeviceGray 4096 4097 string] setcolorspace currentcolor", nullptr, nullptr},
    {"indexed_hival_over", "[/Indexed /DeviceGray 4097 4098 string] setcolorspace", nullptr, nullptr},
    {"indexed_hival_negative", "[/Indexed /DeviceGray -1 <>] setcolorspace", nullptr, nullptr},
    {"indexed_short_string", "[/Indexed /DeviceRGB 1 <ff00ff00ff>] setcolorspace", nullptr, nullptr},
    {"indexed_lookup_type", "[/Indexed /DeviceRGB 1 5] setcolorspace", nullptr, nullptr},
    {"indexed_short_array", "[/Indexed /DeviceRGB 1] setcolorspace", nullptr, nullptr},
    {"indexed_base_indexed", "[/Indexed [/Indexed /DeviceRGB 0 <000000>] 0 <00>] setcolorspace", nullptr, nullptr},
    {"indexed_base_unknown", "[/Indexed /Nothing 0 <00>] setcolorspace", nullptr, nullptr},
    {"indexed_setcolor_underflow", "[/Indexed /DeviceRGB 1 <ff0000 00ff00>] setcolorspace setcolor", nullptr, nullptr},
    {"indexed_setcolor_type", "[/Indexed /DeviceRGB 1 <ff0000 00ff00>] setcolorspace (a) setcolor", nullptr, nullptr},
    {"indexed_index_over", "[/Indexed /DeviceRGB 1 <ff0000 00ff00>] setcolorspace 7 setcolor currentrgbcolor",
     nullptr, nullptr},
    // Separation
    {"separation_initial", "[/Separation /Spot /DeviceRGB {dup dup}] setcolorspace currentcolor currentrgbcolor",
     nullptr, nullptr},
    {"separation_setcolor", "[/Separation /Spot /DeviceCMYK {0 0 0 4 -1 roll}] setcolorspace 0.25 setcolor "
     "currentcolor currentcmykcolor", nullptr, nullptr},
    {"separation_operand", "[/Separation /Spot /DeviceGray {}] dup setcolorspace currentcolorspace eq", nullptr,
     nullptr},
    {"separation_string_name", "[/Separation (Spot) /DeviceGray {1 exch sub}] setcolorspace 0.25 setcolor "
     "currentgray", nullptr, nullptr},
    {"separation_short", "[/Separation /Spot /DeviceGray] setcolorspace", nullptr, nullptr},
    {"separation_alternate_special", "[/Separation /S [/Separation /T /DeviceGray {}] {}] setcolorspace", nullptr,
     nullptr},
    {"separation_tint_type", "[/Separation /Spot /DeviceGray 5] setcolorspace", nullptr, nullptr},
    {"separation_tint_function", "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>] "
     "setcolorspace 0.25 setcolor currentgray", "R:0.25 ",
     "a function dictionary serves as a tint transform, as in PDF"},
    {"separation_setcolor_underflow", "[/Separation /Spot /DeviceGray {}] setcolorspace setcolor", nullptr, nullptr},
    // DeviceN
    {"devicen_initial", "[/DeviceN [/A /B /C] /DeviceRGB {}] setcolorspace currentcolor", nullptr, nullptr},
    {"devicen_setcolor", "[/DeviceN [/A /B] /DeviceGray {add 2 div}] setcolorspace 0.2 0.6 setcolor currentcolor "
     "currentgray", nullptr, nullptr},
    {"devicen_eight", "[/DeviceN [/A /B /C /D /E /F /G /H] /DeviceGray {7 {add} repeat 8 div}] setcolorspace "
     "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 setcolor currentgray", nullptr, nullptr},
    {"devicen_attributes", "[/DeviceN [/A /B] /DeviceGray {pop} << >>] setcolorspace currentcolor", nullptr, nullptr},
    {"devicen_names_type", "[/DeviceN /A /DeviceGray {}] setcolorspace", nullptr, nullptr},
    {"devicen_forty", "[/DeviceN [0 1 39 {pop /N} for] /DeviceGray {39 {pop} repeat}] {setcolorspace} stopped "
     "exch pop", "B:true ", "a colour holds 32 components at most: more colourants are a limitcheck"},
    {"devicen_tint_too_few", "[/DeviceN [/A /B] /DeviceRGB {pop}] setcolorspace 0.5 0.5 setcolor",
     "A[N:DeviceN A[N:A N:B ] N:DeviceRGB P[X:pop ] ] ERR:stackunderflow ",
     "the initial colour converts when the space is set, so a failing tint transform fails setcolorspace"},
    {"separation_tint_no_number", "[/Separation /S /DeviceRGB {pop (x) 0 0}] setcolorspace 0.5 setcolor",
     "A[N:Separation N:S N:DeviceRGB P[X:pop S:120, I:0 I:0 ] ] ERR:typecheck ",
     "what a failing tint transform leaves goes, and the initial colour converts when the space is set"},
    {"indexed_lookup_too_few", "[/Indexed /DeviceRGB 0 {pop 0}] setcolorspace 0 setcolor currentgray",
     "A[N:Indexed N:DeviceRGB I:0 P[X:pop I:0 ] ] ERR:stackunderflow ",
     "a lookup that leaves too few numbers is a stackunderflow, whatever lies below its index"},
    {"devicen_setcolor_underflow", "[/DeviceN [/A /B] /DeviceGray {pop}] setcolorspace 0.5 setcolor", nullptr,
     nullptr},
    // the space after an error is the one before it
    {"space_kept_after_error", "0.5 setgray [/Indexed /DeviceGray 4097 <>] {setcolorspace} stopped pop pop "
     "currentcolorspace currentgray", nullptr, nullptr},
    {"space_restored", "gsave [/Separation /S /DeviceGray {}] setcolorspace grestore currentcolorspace", nullptr,
     nullptr},
};

// Joins the whole table into one PostScript program, so a single run of each interpreter covers
// all rows. A new row needs nothing but its entry in kCases, since the program and the comparison
// both take their rows from there.
std::string buildProgram() {
    std::ostringstream theProgram;
    // The prologue goes in once and ahead of the snippets, because PostScript runs its input in
    // order and a definition must be executed before it is used.
    theProgram << pstest::kDumpPrologue;
    // The row's name travels with its program into the snippet. Rows are written in table order,
    // and they share one job, so a snippet that stopped the interpreter would take the rows after
    // it along.
    for (const DiffCase& theCase : kCases) theProgram << pstest::snippetLines(theCase.name, theCase.program);
    return theProgram.str();
}

TEST(ColourSpaceDifferential, SpacesAndColoursAgreeWithGhostscript) {
    // Stands ahead of the other steps because the rows with a null expected line have nothing but
    // Ghostscript's output to be compared with.
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    // Declared in the test's own scope, so the directory object outlives both runs and the
    // comparison.
    mvtest::TempDir theDir;
    // Both interpreters get the same program text, and the pair comes back with our run first.
    // Swapping the two names would compare the deliberate differences in kCases with Ghostscript's
    // output instead of ours.
    const auto [theOurs, theGs] = pstest::runBoth(buildProgram(), theDir.path());
    // An assertion rather than an expectation: if our run ended badly, its output may stop
    // partway, and comparing it would report many rows for one cause. The message carries both
    // output streams to show how far the run got.
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    // The table is handed over whole, as the comparison needs the names and also the rows that
    // state a line of their own.
    pstest::expectCasesAgree(kCases, theOurs.out, theGs.out);
}

}  // namespace
