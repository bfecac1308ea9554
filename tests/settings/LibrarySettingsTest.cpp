// The dialog's logic against the real graphics library, loaded by name, in a private registry.
#include "settings/LibrarySettings.h"
#include "settings/OptionsController.h"

#include "tests/settings/FakeSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The library of this build; the settings program finds it beside itself.
const std::string kLibrary = std::string(MV_BINARY_DIR) + "/" + LibrarySettings::kLibraryName;

// Gives each test a fresh folder and points MORVELLAN_REGISTRY into it, so what one test writes is
// not there for the next. mDir must stay declared before mRegistry, whose initializer uses the
// folder's path.
class LibrarySettingsTest : public ::testing::Test {
protected:
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};

    // Reads the settings back with the separate mvreg program, so the checks do not rest on what
    // the library says about its own writes. The exit code is an EXPECT, so a failed dump is
    // reported and its output still returned.
    std::string Dump() {
        const mvtest::ProgramRun theRun = mvtest::RunProgram(
            std::string(MV_BINARY_DIR) + "/mvreg", {"dump", "HKLM\\SOFTWARE\\Kestrelwynd\\MorvellanCOM\\6"}, mDir.path());
        EXPECT_EQ(0, theRun.exitCode) << theRun.err;
        return theRun.out;
    }
};

TEST_F(LibrarySettingsTest, TheDialogReadsAndWritesTheRegistryThroughTheLibrary) {
    LibrarySettings theLibrary(kLibrary);
    mvtest::FakeView theView;
    OptionsController theDialog(theLibrary, theView);
    theDialog.Load();
    // Choosing a settings tab is what loads the boxes; Load alone leaves them unloaded.
    theDialog.SelectTab(kAdvancedTab);
    ASSERT_TRUE(theDialog.SettingsLoaded()) << theLibrary.LastError();
    EXPECT_TRUE(theView.messages.empty());
    EXPECT_EQ("2000", theDialog.Control("maxsize").text) << "defaults of an empty registry";
    EXPECT_EQ("65535", theDialog.Control("logmaxfilesize").text);
    EXPECT_EQ("/usr/share/color/icc/", theDialog.Control("colorprofiledirectory").text);
    EXPECT_EQ("QuickTime 7.7.9 Full Installation", theDialog.Control("quicktime").text) << "the media engine beside the library";
    EXPECT_EQ(1, theDialog.Control("pspdfimport").check);
    EXPECT_EQ(0, theDialog.Control("qtimportmovies").check);

    // 1500.6 rounds to 1501, which the dump shows as 000005dd.
    theDialog.Edit("maxsize", "1500.6");
    theDialog.Edit("maxtext", "many");
    theDialog.Click("logerrors", 1);
    theDialog.Click("pspdfimport", 0);
    // The folder is given with its closing slash, and line for line the same text must come back
    // from GetText.
    theDialog.Edit("logdirectory", (mDir / "logs").string() + "/");
    theDialog.Apply();

    const std::string theDump = Dump();
    // A set box is stored as -1, shown as ffffffff, and a cleared one as 0. 2710 is 10000 in
    // hexadecimal, a default that Apply writes although no one edited it.
    for (const char* theLine : {"\"MaxSize\"=dword:000005dd", "\"LogErrors\"=dword:ffffffff", "\"PSImport\"=dword:00000000",
                                "\"UseQuickTime\"=dword:ffffffff", "\"UnloadQuickTimePeriod\"=dword:00002710",
                                "\"QTImportMovies\"=dword:00000000"})
        EXPECT_NE(std::string::npos, theDump.find(theLine)) << theLine << "\n" << theDump;
    EXPECT_EQ(std::string::npos, theDump.find("\"MaxTxtFile\"")) << "a box without a number is not written";
    EXPECT_EQ(1501, theLibrary.GetNumber("MaxSize"));
    EXPECT_EQ((mDir / "logs").string() + "/", theLibrary.GetText("LogDirectory"));
}

TEST_F(LibrarySettingsTest, AMissingLibraryOrFunctionFailsOnlyItsCall) {
    // Constructing the object with a bad name does not fail. Each later call does: a getter gives
    // nullopt, PutText gives false, and LastError names the library.
    LibrarySettings theMissing("libMorvellanNoSuchLibrary.so");
    EXPECT_EQ(std::nullopt, theMissing.GetNumber("MaxSize"));
    EXPECT_FALSE(theMissing.PutText("LogDirectory", "/x/"));
    EXPECT_NE(std::string::npos, theMissing.LastError().find("libMorvellanNoSuchLibrary.so")) << theMissing.LastError();

    mvtest::FakeView theView;
    OptionsController theDialog(theMissing, theView);
    theDialog.Load();
    theDialog.SelectTab(kSettingsTab);
    // One message for the whole visit, not one for each setting that could not be read.
    EXPECT_EQ(std::vector<std::string>{kUnreachableMessage}, theView.messages);
    EXPECT_FALSE(theDialog.SettingsLoaded());

    LibrarySettings theLibrary(kLibrary);
    // The function name is the setting's name behind a fixed prefix, so an unknown setting fails
    // at the lookup. The next call on the same object still works, so one failure does not spoil
    // the loaded library.
    EXPECT_EQ(std::nullopt, theLibrary.GetNumber("NoSuchSetting"));
    EXPECT_NE(std::string::npos, theLibrary.LastError().find("_NSettings_get_NoSuchSetting")) << theLibrary.LastError();
    EXPECT_EQ(65535, theLibrary.GetNumber("LogMaxFileSize"));
}

}  // namespace
