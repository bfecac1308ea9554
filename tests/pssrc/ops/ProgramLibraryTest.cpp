// A pure-PostScript library beside Ghostscript: the barcode writer of Debian's libpostscriptbarcode
// (MIT licence; read where the package installs it) defines its own resource category, loads its
// encoders from ASCII85 binary-token data and builds its tables with string keys. A page of three
// barcodes (linear, two-dimensional, with text) drawn by psrun and by Ghostscript.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLibrary[] = "/usr/share/libpostscriptbarcode/barcode.ps";

TEST(ProgramLibrary, ThreeBarcodesDrawAsGhostscriptDrawsThem) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, mvtest::kCompare);
    // On a run that requires the oracles a missing library is a failure, elsewhere a skip. FAIL
    // returns from the test, so the skip below it is not reached then.
    if (!fs::exists(kLibrary)) {
        if (mvtest::OraclesRequired()) FAIL() << kLibrary << " is not installed (scripts/install-deps.sh installs it)";
        GTEST_SKIP() << kLibrary << " is not installed";
    }
    mvtest::TempDir theDir;
    const fs::path thePage = theDir / "barcodes.ps";
    // The library's text goes in front of the page, so both interpreters read one self-contained
    // file and neither opens the library by path. The leading newline keeps the first definition
    // off the library's last line, which could be a comment.
    mvtest::WriteFileBytes(thePage, mvtest::ReadFileBytes(kLibrary) +
                                        "\n/bwipp { /uk.co.terryburton.bwipp findresource exec } def\n"
                                        "20 200 moveto (0123456789) (includetext) /code128 bwipp\n"
                                        "20 40 moveto (This is QR Code) (eclevel=M) /qrcode bwipp\n"
                                        "160 60 moveto (9781860742712) (includetext) /ean13 bwipp\n"
                                        "showpage\n");
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", "150", "-a", "7", "-d", "gray", "-p", "300x300", "-o", (theDir / "ours").string(),
                                                                     thePage.string()},
                                            theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    // The page size and resolution are fixed because the comparison needs two images of equal
    // size: 300 points at 150 dpi give 300 / 72 * 150 = 625 pixels a side.
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r150",
                                                                 "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dDEVICEWIDTHPOINTS=300",
                                                                 "-dDEVICEHEIGHTPOINTS=300", "-dFIXEDMEDIA",
                                                                 "-sOutputFile=" + (theDir / "gs-1.png").string(), thePage.string()},
                                          theDir.path());
    ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
    // The exit code is not asserted, since compare also returns nonzero when the images merely
    // differ. The metric arrives on stderr.
    const auto theCompare = mvtest::RunProgram(mvtest::kCompare, {"-metric", "PSNR", (theDir / "ours-1.png").string(),
                                                                  (theDir / "gs-1.png").string(), "null:"},
                                               theDir.path());
    // Text that is no number reads as 0 and so fails the limit below, which covers a compare that
    // could not open an image; "inf" reads as infinity and passes.
    const double theRatio = std::atof(theCompare.err.c_str());
    std::printf("Three barcodes beside gs: %.2f dB\n", theRatio);
    EXPECT_GE(theRatio, 30.0) << theCompare.err;
}

}  // namespace
