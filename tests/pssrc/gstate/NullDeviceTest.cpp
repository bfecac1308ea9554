// nulldevice changes the device of the current graphics state only: grestore, grestoreall, restore
// and setgstate bring back the device of the state they restore, so that the pages a job draws after
// measuring on the null device are delivered. Pages beside Ghostscript's, and the device the context
// paints on after each step.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/pssrc/support/GrayPages.h"
#include "tests/pssrc/support/RecordingDevice.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

struct NullCase {
    const char* program;
    bool onPage;  // the device the context paints on afterwards: the page's (else the null device)
};

TEST(NullDevice, TheStateRestoredBringsBackItsDevice) {
    const NullCase kCases[] = {
        {"nulldevice", false},
        {"gsave nulldevice grestore", true},
        {"gsave nulldevice gsave grestore", false},
        {"gsave gsave nulldevice grestoreall", true},
        {"save nulldevice restore", true},
        {"save gsave nulldevice save restore", false},
        {"/g gstate def nulldevice g setgstate", true},
        {"gsave nulldevice /g gstate def grestore g setgstate", false},
        {"gsave nulldevice initgraphics erasepage", false},
        {"gsave nulldevice << >> setpagedevice", true},
    };
    for (const NullCase& theCase : kCases) {
        PSContext theContext;
        const JobEnvironment::Scope theJob{theContext.environment()};
        PageDevice thePage{&theContext};
        setDefaultPageGeometry(thePage);
        const Ref<RecordingDevice> theDevice = RecordingDevice::install(theContext, thePage);
        Interpreter& theInterp = theContext.interpreter();
        theInterp.beginJob();
        EXPECT_TRUE(theInterp.runString(theCase.program, -1)) << theCase.program;
        DeviceOutput* theExpected = theCase.onPage ? theDevice.get() : &thePage.nullDevice();
        EXPECT_EQ(theContext.device(), theExpected) << theCase.program;
        // A state pushed and popped on it comes back to it.
        EXPECT_TRUE(theInterp.runString("gsave nulldevice grestore gsave grestore", -1)) << theCase.program;
        EXPECT_EQ(theContext.device(), theExpected) << theCase.program;
    }
}

// Real prologs measure text on the null device inside gsave (or save) and draw the page afterwards;
// every page is delivered, and nothing painted on the null device reaches it.
TEST(NullDevice, PagesDrawnAfterTheNullDeviceMatchGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const char* const kMeasures[] = {
        "gsave nulldevice M grestore",
        "save nulldevice M restore",
        "/g gstate def nulldevice M g setgstate",
        "gsave gsave nulldevice M grestoreall",
    };
    std::string theProgram =
        "/Helvetica findfont 24 scalefont setfont\n"
        // What the null device is given: a page-wide fill, text and a page end that must not show.
        "/M { clippath fill 72 300 moveto (Measured) stringwidth pop pop (Measured) show } def\n";
    int theRow = 0;
    for (const char* theMeasure : kMeasures) {
        theProgram += std::string(theMeasure) + "\n72 " + std::to_string(600 - 40 * theRow) +
                      " moveto (Row " + std::to_string(theRow) + ") show 100 100 200 150 rectfill showpage\n";
        ++theRow;
    }
    mvtest::TempDir theDir;
    const std::vector<pstest::PagePair> thePages = pstest::renderGrayPages(theProgram, theDir.path(), true);
    ASSERT_EQ(thePages.size(), std::size(kMeasures));
    for (size_t i = 0; i < thePages.size(); ++i) {
        const double thePsnr = pstest::grayPsnr(thePages[i].ours, thePages[i].gs);
        std::printf("%s: PSNR %.1f dB\n", kMeasures[i], thePsnr);
        EXPECT_GE(thePsnr, 30.0) << kMeasures[i];
    }
}

}  // namespace
