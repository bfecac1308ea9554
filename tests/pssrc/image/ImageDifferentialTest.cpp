// The image operators against Ghostscript (gs -q -dNODISPLAY): what they consume and the errors of bad
// operands and dictionaries, one snippet per row; where ours differs on purpose, the row gives our line
// and says why.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::DiffCase;

const DiffCase kCases[] = {
    // images: operands consumed and the colour they leave
    {"image_operands", "mark 2 2 8 [2 0 0 2 0 0] <00ff00ff> image counttomark", nullptr, nullptr},
    {"image_procedure", "mark 2 2 8 [2 0 0 2 0 0] {<00ff>} image counttomark", nullptr, nullptr},
    {"image_short_data", "mark 4 4 8 [4 0 0 4 0 0] <00> image counttomark", nullptr, nullptr},
    {"image_keeps_colour", "1 0 0 setrgbcolor 1 1 8 [1 0 0 1 0 0] <80> image currentcolorspace currentcolor", nullptr,
     nullptr},
    {"image_underflow", "1 2 3 4 image", nullptr, nullptr},
    {"image_bits_3", "2 2 3 [2 0 0 2 0 0] <00> image", nullptr, nullptr},
    {"image_source_type", "2 2 8 [2 0 0 2 0 0] 5 image", nullptr, nullptr},
    {"image_matrix_type", "2 2 8 5 <00> image", nullptr, nullptr},
    {"image_width_real", "2.5 2 8 [2 0 0 2 0 0] <00> image", nullptr, nullptr},
    {"imagemask_operands", "mark 8 1 true [8 0 0 1 0 0] <ff> imagemask counttomark", nullptr, nullptr},
    {"imagemask_polarity_type", "8 1 1 [8 0 0 1 0 0] <ff> imagemask", nullptr, nullptr},
    {"colorimage_single", "mark 1 1 8 [1 0 0 1 0 0] <ff0000> false 3 colorimage counttomark", nullptr, nullptr},
    {"colorimage_multi", "mark 1 1 8 [1 0 0 1 0 0] <ff> <00> <80> true 3 colorimage counttomark", nullptr, nullptr},
    {"colorimage_multi_underflow", "1 1 8 [1 0 0 1 0 0] <ff> true 3 colorimage",
     "I:1 I:1 I:8 A[I:1 I:0 I:0 I:1 I:0 I:0 ] S:255, B:true I:3 ERR:stackunderflow ",
     "the count of operands is checked before their types: too few for three sources is stackunderflow"},
    {"colorimage_ncomp_2", "1 1 8 [1 0 0 1 0 0] <ff> false 2 colorimage", nullptr, nullptr},
    {"colorimage_keeps_colour", "0.5 setgray 1 1 8 [1 0 0 1 0 0] <ff0000> false 3 colorimage currentcolorspace",
     nullptr, nullptr},
    // dictionaries
    {"dict_image", "mark << /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] "
                   "/Decode [0 1] /DataSource <80> >> image counttomark",
     nullptr, nullptr},
    {"dict_no_width", "<< /ImageType 1 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /Decode [0 1] "
                      "/DataSource <80> >> image",
     nullptr, nullptr},
    {"dict_image_type_7", "<< /ImageType 7 >> image", "D:1 ERR:typecheck ",
     "an ImageType other than 1, 3 and 4 is a dictionary of the wrong kind: typecheck"},
    {"dict_multiple_int", "<< /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] "
                          "/Decode [0 1] /MultipleDataSources 1 /DataSource <80> >> image",
     nullptr, nullptr},
    {"dict_mask_bits_2", "<< /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 2 /ImageMatrix [1 0 0 1 0 0] "
                         "/Decode [0 1] /DataSource <80> >> imagemask",
     nullptr, nullptr},
    {"type4_mask_color", "mark /DeviceRGB setcolorspace << /ImageType 4 /Width 1 /Height 1 /BitsPerComponent 8 "
                         "/ImageMatrix [1 0 0 1 0 0] /Decode [0 1 0 1 0 1] /MaskColor [1 2 3] /DataSource <010203> >> "
                         "image counttomark",
     nullptr, nullptr},
    {"type3_no_interleave", "<< /ImageType 3 /DataDict << >> /MaskDict << >> >> image", nullptr, nullptr},
    {"type3_interleave_5", "<< /ImageType 3 /InterleaveType 5 /DataDict << >> /MaskDict << >> >> image", nullptr,
     nullptr},
};

// Puts all cases into one program, so each interpreter is started once for the whole table. The
// prologue goes first, ahead of every snippet, and the cases follow in table order, each passed on
// with its name. A new row in kCases is picked up here without further change.
std::string buildProgram() {
    std::ostringstream theProgram;
    theProgram << pstest::kDumpPrologue;
    for (const DiffCase& theCase : kCases) theProgram << pstest::snippetLines(theCase.name, theCase.program);
    return theProgram.str();
}

TEST(ImageDifferential, OperandsAndErrorsAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    // Both interpreters are given the same text, so a difference in the output comes from the
    // interpreters and not from the input.
    const auto [theOurs, theGs] = pstest::runBoth(buildProgram(), theDir.path());
    // Checked before the cases are compared: a run of ours that ended early would lack the lines
    // of the later cases and report each of them as a difference. The message carries our output
    // and error text instead.
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    // Gets the table as well as both outputs, because a row with a line of its own is held against
    // that line and not against Ghostscript's.
    pstest::expectCasesAgree(kCases, theOurs.out, theGs.out);
}

}  // namespace
