// Hostile PDF files of make_hostile_pdfs.py through the exported context.
// Collections: each reclaim fixture draws the same page with a collection every few kilobytes of
// allocation as with the usual pace. An object that C++ code made and held while an object load ran
// the execution loop would be freed by such a collection and written afterwards (AddressSanitizer ends
// the test), or drawn wrong.
// PDF runs only PDF: a tint procedure, `//name` in content, and font and CMap programs that paint,
// erase, list folders, write to the standard output or ask the job's folder, OtherSubrs and glyph
// procedures of a document's font: none of them runs; the page goes on with a message where a
// resource is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/ContextImpl.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 50;  // the 100-point page at 36 dpi
using Pixel = std::array<uint8_t, 3>;
constexpr Pixel kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

const fs::path& fixtureFolder() {
    static mvtest::TempDir theFolder;
    static const bool theMade = mvtest::RunProgram("/usr/bin/python3", {MV_SOURCE_DIR "/tests/pssrc/api/make_hostile_pdfs.py",
                                                                         theFolder.path().string()},
                                                   theFolder.path())
                                    .exitCode == 0;
    EXPECT_TRUE(theMade) << "make_hostile_pdfs.py failed";
    return theFolder.path();
}

struct Drawn {
    std::string error;
    std::vector<Pixel> pixels;  // rows from the bottom
    std::string messages;       // the context's messages, one a line
    std::string console;        // what the job wrote to its standard output
    Pixel at(double inX, double inY) const {  // in points from the lower left
        return pixels[static_cast<size_t>(inY / 2) * kSide + static_cast<size_t>(inX / 2)];
    }
    bool has(const Pixel& inColour) const { return std::find(pixels.begin(), pixels.end(), inColour) != pixels.end(); }
};

// Draws page 1 of a fixture, its folder the job's; inStep: collections after that many bytes
// allocated (0: the usual pace).
Drawn drawPage(const std::string& inName, int64_t inStep = 0) {
    Drawn theDrawn;
    const fs::path theFile = fixtureFolder() / inName;
    mvtest::TempDir theConsoleFolder;
    const fs::path theConsole = theConsoleFolder.path() / "console.txt";
    {
        ContextImpl theContext(fixtureFolder().c_str(), QPS_BC_File, theConsole.c_str());
        const JobEnvironment::Scope theJob(theContext.environment());
        GetEmbeddedPSResources(
            [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
                static_cast<ContextImpl*>(inContext)->addEmbeddedFiles(inTable, inCount);
                return 1;
            },
            &theContext);
        theContext.registerNotify(&theDrawn.messages, [](void* inUser, const char* inMessage) {
            *static_cast<std::string*>(inUser) += std::string(inMessage) + "\n";
            return 0;
        });
        const std::string theBytes = mvtest::ReadFileBytes(theFile);
        if (!theContext.openMemory(reinterpret_cast<const uint8_t*>(theBytes.data()), theBytes.size(), true)) {
            theDrawn.error = theContext.errorText();
            return theDrawn;
        }
        theContext.context()->interpreter().setReclaimStep(inStep);
        QuennPSPageDevSetup theSetup;
        theSetup.box[2] = theSetup.box[3] = 100.0 / 72;
        theSetup.xResolution = theSetup.yResolution = 36;
        theSetup.width = theSetup.height = kSide;
        theContext.setDeviceInfo(theSetup);
        theContext.setDelivery(QPS_PT_RGB, 0, 8);
        const double theWhite[3] = {1, 1, 1};
        theContext.setInitialBackdrop(1, theWhite);
        QPS_Fileinfo theInfo;
        theContext.getFileinfo(theInfo);
        if (theContext.getPage(1) != QPS_PageDone) {
            theDrawn.error = theContext.errorText();
        } else {
            theDrawn.pixels.resize(size_t{kSide} * kSide);
            for (int y = 0; y < kSide; ++y) theContext.getScanLine(y, 0, kSide - 1, theDrawn.pixels[size_t{kSide} * y].data());
        }
    }
    if (fs::exists(theConsole)) theDrawn.console = mvtest::ReadFileBytes(theConsole);
    return theDrawn;
}

TEST(PDFHostileDocuments, CollectionsWhileObjectsLoadChangeNoPage) {
    const char* const theRoads[] = {"indexed-image", "separation", "shading", "indexed-cs", "inline-image", "extgstate", "pattern"};
    for (const char* theRoad : theRoads) {
        SCOPED_TRACE(theRoad);
        const std::string theName = "reclaim." + std::string(theRoad) + ".pdf";
        const Drawn theUsual = drawPage(theName);
        ASSERT_EQ(theUsual.error, "");
        EXPECT_NE(std::count(theUsual.pixels.begin(), theUsual.pixels.end(), kWhite), std::ssize(theUsual.pixels)) << "blank page";
        const Drawn theEager = drawPage(theName, 4096);
        EXPECT_EQ(theEager.error, "");
        EXPECT_EQ(theEager.pixels, theUsual.pixels);
    }
}

TEST(PDFHostileDocuments, FontAndCMapProgramsOnlyBuildTheirFontOrCMap) {
    struct Case {
        const char* name;
        const char* message;  // a message the page must give ("" for none)
    };
    const Case theCases[] = {
        {"fontfile-paints", "Broken embedded font program in Hostile"},
        {"fontfile-erases", "Broken embedded font program in Hostile"},
        {"fontfile-lists", "Broken embedded font program in Hostile"},
        {"fontfile-stdout", "Broken embedded font program in Hostile"},
        {"fontfile-pwd", "Broken embedded font program in Hostile"},
        {"fontfile-type3", "Broken embedded font program in Hostile"},
        {"cmap-paints", "Invalid CMap in Type 0"},
        {"cmap-erases", "Invalid CMap in Type 0"},
        {"cmap-lists", "Invalid CMap in Type 0"},
        {"cmap-stdout", "Invalid CMap in Type 0"},
        {"cmap-pwd", "Invalid CMap in Type 0"},
        {"othersubrs", ""},
        {"glyph-procedure", ""},
    };
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.name);
        const Drawn theDrawn = drawPage("ps." + std::string(c.name) + ".pdf");
        ASSERT_EQ(theDrawn.error, "");
        EXPECT_FALSE(theDrawn.has(kGreen)) << "the program painted";
        EXPECT_EQ(theDrawn.at(80, 80), kBlue) << "the page was erased";
        EXPECT_EQ(theDrawn.console, "") << "the program wrote";
        EXPECT_NE(theDrawn.messages.find(c.message), std::string::npos) << theDrawn.messages;
    }
    // The same program without its hostile part is the page's font: its A is a filled square.
    const Drawn theClean = drawPage("ps.fontfile-clean.pdf");
    ASSERT_EQ(theClean.error, "");
    EXPECT_EQ(theClean.at(30, 30), kBlack);
    EXPECT_EQ(theClean.messages.find("Broken"), std::string::npos) << theClean.messages;
}

TEST(PDFHostileDocuments, ContentAndFunctionsRunNoPostScript) {
    // A tint transform given as a procedure is refused: the green it answers is never painted.
    const Drawn theTint = drawPage("ps.tint-procedure.pdf");
    EXPECT_EQ(theTint.error, "");
    EXPECT_FALSE(theTint.has(kGreen));
    // //version is the empty name and /version, not the interpreter's version shown.
    const Drawn theName = drawPage("ps.immediate-name.pdf");
    EXPECT_EQ(theName.error, "");
    EXPECT_EQ(std::count(theName.pixels.begin(), theName.pixels.end(), kWhite), std::ssize(theName.pixels));
}

}  // namespace
