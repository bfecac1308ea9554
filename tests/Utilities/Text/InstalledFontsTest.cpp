#include "Utilities/Text/InstalledFonts.h"

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <strings.h>

// The font configuration library keeps a few hundred bytes of its start-up unreachable for the life of
// the process (even after its configuration is destroyed); the leak checker is told so for this program
// (through a hook it finds by dynamic lookup, so visible in a program built with hidden visibility).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // and OSMesa one buffer record per picture size, and GDI+ what its decoders hold when a picture fails
    return "leak:libfontconfig.so\nleak:libOSMesa.so\nleak:libgdiplus.so\n";
}

namespace {

constexpr char kFcList[] = "/usr/bin/fc-list";

// Every family name the font configuration's own listing tool reports.
std::set<std::string> ListedFamilies() {
    mvtest::TempDir theDir;
    const mvtest::ProgramRun theRun = mvtest::RunProgram(kFcList, {":", "family"}, theDir.path());
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    std::set<std::string> theFamilies;
    std::istringstream theLines(theRun.out);
    for (std::string theLine; std::getline(theLines, theLine);) {
        std::istringstream theNames(theLine);
        for (std::string theName; std::getline(theNames, theName, ',');) theFamilies.insert(theName);
    }
    return theFamilies;
}

TEST(InstalledFonts, TheDefaultSetListsEveryInstalledFamilyOnce) {
    MV_REQUIRE_ORACLES(kFcList);
    std::vector<std::string> theList;
    EnumFontFamiliesForCharset(1, "", 0, theList);
    EXPECT_EQ(ListedFamilies(), std::set<std::string>(theList.begin(), theList.end()));
    EXPECT_TRUE(std::is_sorted(theList.begin(), theList.end(),
                               [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }));
    std::vector<std::string> theOne;
    EnumFontFamiliesForCharset(0, "dejavu sans", 0, theOne);
    EXPECT_EQ(std::vector<std::string>{"DejaVu Sans"}, theOne);
    std::vector<std::string> theNone;
    EnumFontFamiliesForCharset(99, "", 0, theNone);
    EXPECT_TRUE(theNone.empty());
}

TEST(InstalledFonts, ChoosesTheFirstInstalledNameInTheFamilysOwnSpelling) {
    std::string theName = "unchanged";
    EXPECT_TRUE(ChooseInstalledFont(0, "NoSuchFont,  dejavu sans", theName));
    EXPECT_EQ("DejaVu Sans", theName);
    EXPECT_TRUE(ChooseInstalledFont(1, "NoSuchFont,,DEJAVU SANS M", theName));  // a beginning matches too
    EXPECT_EQ("DejaVu Sans Mono", theName);
    theName = "unchanged";
    EXPECT_FALSE(ChooseInstalledFont(1, "NoSuchFont,Another,", theName));
    EXPECT_EQ("unchanged", theName);
    EXPECT_FALSE(ChooseInstalledFont(1, nullptr, theName));
}

TEST(InstalledFonts, ExactNamesWinOverBeginnings) {
    const std::vector<std::string> kList = {"Courier New", "Courier"};
    std::string theFamily;
    EXPECT_TRUE(FindNameInList(kList, "courier", theFamily));
    EXPECT_EQ("Courier", theFamily);
    EXPECT_TRUE(FindNameInList(kList, "COURIER N", theFamily));
    EXPECT_EQ("Courier New", theFamily);
    EXPECT_FALSE(FindNameInList(kList, "Courier News", theFamily));

    std::string theCopy = "kept";
    EXPECT_FALSE(CopyFontName(std::string(256, 'x').c_str(), theCopy));
    EXPECT_EQ("kept", theCopy);
    EXPECT_TRUE(CopyFontName(std::string(255, 'x').c_str(), theCopy));
    EXPECT_EQ(255u, theCopy.size());
}

}  // namespace
