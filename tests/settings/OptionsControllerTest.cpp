/*
 * Drives the dialog's logic without any widgets, against a fake settings store that records its
 * calls and a fake view that records what it is told to show. The store's values are set first,
 * then Load, SelectTab, Edit, Click and Apply play the user, and Tick plays the timer. Settings
 * are read on the first visit to a settings tab and can be written only after that. The log tabs
 * read files from the folder named by LogDirectory, so their tests write real files between ticks.
 * The expected call lists are compared whole, and therefore fix the order too.
 */
#include "settings/OptionsController.h"

#include "tests/settings/FakeSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Calls = std::vector<std::string>;

// mDialog is built on references to the two fakes, so it must stay declared after them. Tests
// change the fakes directly to alter what the dialog finds on its next call.
class OptionsControllerTest : public ::testing::Test {
protected:
    mvtest::FakeSettings mSettings;
    mvtest::FakeView mView;
    OptionsController mDialog{mSettings, mView};

    void SetUp() override {
        // Settings left out here, such as IJLExport, end up as cleared boxes and are written back
        // as 0.
        mSettings.numbers = {{"MaxSize", 2000}, {"LogOperations", 1}, {"LittleCMS", 1}, {"QTUnload", 0},
                             {"QTUnloadPeriod", 10000}, {"MaxTxtFile", 5000}, {"PSPDFImport", 1},
                             {"IJLImport", 1}, {"LogMaxFileSize", 65535}, {"MaxOperationTime", 1000}};
        mSettings.texts = {{"LogDirectory", ""}, {"ColorProfileDirectory", "/usr/share/color/icc/"},
                           {"QuickTime", "QuickTime Not Installed (-2092)"}};
        // Load comes last because it already uses the store; tests that compare calls clear the
        // record first with TakeCalls.
        mDialog.Load();
    }

    // Shows a settings tab and forgets the calls made so far.
    void LoadSettings() {
        mDialog.SelectTab(kSettingsTab);
        // A fatal failure here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(mDialog.SettingsLoaded());
        mSettings.TakeCalls();
    }
    // Searches the calls recorded since the last TakeCalls and leaves the record as it is, so
    // several checks can follow one Apply.
    bool Wrote(const std::string& inCall) const {
        return std::find(mSettings.calls.begin(), mSettings.calls.end(), inCall) != mSettings.calls.end();
    }
};

TEST_F(OptionsControllerTest, TheFirstSettingsTabLoadsEverySettingOnceInOrder) {
    EXPECT_EQ(kLastImageTab, mDialog.CurrentTab());
    EXPECT_FALSE(mDialog.SettingsLoaded()) << "the log tabs load no settings";
    // Drops what Load recorded, so the list below holds only the calls of the tab change.
    mSettings.TakeCalls();
    mDialog.SelectTab(kModulesTab);
    // MaxSize appears twice, first as the probe for a reachable library and then in its place
    // among the settings. QuickTime is also asked for twice, the second time just before
    // GhostscriptOK.
    const Calls kExpected = {
        "get MaxSize",  // can the library be reached?
        "text ColorProfileDirectory", "get EnableImpersonation", "get IJLExport", "get IJLImport", "get IMExport",
        "get IMImport", "get IMInfo", "get IPLTransform", "get LittleCMS", "text LogDirectory", "get LogErrors",
        "get LogMaxFileSize", "get LogOperations", "get MaxOperationTime", "get MaxSize", "get MaxTxtFile",
        "get QTExport", "get QTImport", "get QTImportMovies", "get QTImportMPEG", "get QTInfo", "get QTInfoMovies",
        "get QTLoad", "get QTMemoryIP", "get QTMemoryOP", "get QTUnload", "get QTUnloadPeriod", "text QuickTime",
        "get JPEGInfo", "get EPSFInfo", "get EPSFImport", "get GDIPlusImport", "get PSPDFImport", "get PSPDFInfo",
        "get APSPDFImport", "text QuickTime", "get GhostscriptOK"};
    EXPECT_EQ(kExpected, mSettings.TakeCalls());
    EXPECT_EQ("2000", mDialog.Control("maxsize").text);
    EXPECT_EQ("5000", mDialog.Control("maxtext").text);
    EXPECT_EQ(1, mDialog.Control("ijlimport").check);
    EXPECT_EQ(0, mDialog.Control("ijlexport").check);
    EXPECT_EQ("/usr/share/color/icc/", mDialog.Control("colorprofiledirectory").text);
    EXPECT_EQ("QuickTime Not Installed (-2092)", mDialog.Control("quicktime").text);
    EXPECT_FALSE(mDialog.Control("qtunloadperiod").enabled) << "QTUnload is off";
    EXPECT_TRUE(mDialog.Control("colorprofiledirectory").enabled) << "LittleCMS is on";

    // None of these visits may read the settings again, and that includes settings tabs not opened
    // before. The only call left is for the log folder, which is not cached.
    for (int theTab : {kSettingsTab, kAdvancedTab, kLastImageTab, kQuickTimeTab}) mDialog.SelectTab(theTab);
    mDialog.Tick();
    for (const std::string& theCall : mSettings.calls) EXPECT_EQ("text LogDirectory", theCall) << "loaded once per run";
}

TEST_F(OptionsControllerTest, ApplyWritesEverySettingInItsOrder) {
    LoadSettings();
    mDialog.Click("logerrors", 1);
    mDialog.Click("ijlimport", 0);
    mDialog.Edit("maxsize", "1500.6");
    mDialog.Edit("logdirectory", "/var/log/mv/");
    mDialog.Apply();
    // A probe comes first here as well. Set boxes are written as -1 although they were loaded as
    // 1, as with LittleCMS. QuickTime and GhostscriptOK are read but have no write, and
    // APSPDFImport is written before the PSPDF pair although it is read after it.
    const Calls kExpected = {
        "get MaxSize", "puttext ColorProfileDirectory=/usr/share/color/icc/", "put EnableImpersonation=0",
        "put IJLExport=0", "put IJLImport=0", "put IMExport=0", "put IMImport=0", "put IMInfo=0",
        "put IPLTransform=0", "put LittleCMS=-1", "puttext LogDirectory=/var/log/mv/", "put LogErrors=-1",
        "put LogMaxFileSize=65535", "put LogOperations=-1", "put MaxOperationTime=1000", "put MaxSize=1501",
        "put MaxTxtFile=5000", "put QTExport=0", "put QTImport=0", "put QTImportMovies=0", "put QTImportMPEG=0",
        "put QTInfo=0", "put QTInfoMovies=0", "put QTLoad=0", "put QTMemoryIP=0", "put QTMemoryOP=0",
        "put QTUnload=0", "put QTUnloadPeriod=10000", "put JPEGInfo=0", "put EPSFInfo=0", "put EPSFImport=0",
        "put GDIPlusImport=0", "put APSPDFImport=0", "put PSPDFImport=-1", "put PSPDFInfo=0"};
    EXPECT_EQ(kExpected, mSettings.TakeCalls());
    EXPECT_TRUE(mView.messages.empty());
}

TEST_F(OptionsControllerTest, NumberBoxesWriteRoundedNumbersAndSkipOtherText) {
    LoadSettings();
    struct Case {
        const char* text;
        const char* expected;  // the write, or null for none
    } const kCases[] = {
        {"1500.6", "put MaxSize=1501"}, {"2.5", "put MaxSize=2"}, {"3.5", "put MaxSize=4"},
        {"abc", nullptr}, {"3000000000", nullptr}, {"", nullptr},
    };
    // Every round edits the same box and takes the calls, so a write seen in one round cannot come
    // from the round before.
    for (const Case& c : kCases) {
        mDialog.Edit("maxsize", c.text);
        mDialog.Apply();
        const Calls theCalls = mSettings.TakeCalls();
        // Searching by prefix finds a write of any value, so the null cases also catch a wrong
        // number and not just a missing one.
        const auto theWrite = std::find_if(theCalls.begin(), theCalls.end(),
                                           [](const std::string& s) { return s.starts_with("put MaxSize="); });
        if (c.expected) {
            EXPECT_EQ(c.expected, theWrite == theCalls.end() ? "" : *theWrite) << c.text;
        } else {
            EXPECT_EQ(theCalls.end(), theWrite) << c.text;
        }
        // MaxTxtFile comes after MaxSize in the write order, so its write proves that a refused
        // text skips one setting and does not end the loop.
        EXPECT_NE(theCalls.end(), std::find(theCalls.begin(), theCalls.end(), "put MaxTxtFile=5000")) << "the rest go on";
    }
}

TEST_F(OptionsControllerTest, NothingIsWrittenBeforeASettingsTabWasVisited) {
    mDialog.SelectTab(kOperationLogTab);
    mSettings.TakeCalls();
    mDialog.Apply();  // OK right after the start
    // Not even the probe is made, so OK works without the library as long as no settings tab was
    // opened.
    EXPECT_TRUE(mSettings.calls.empty());
}

TEST_F(OptionsControllerTest, AnUnreachableLibraryIsReportedAndNothingIsReadOrWritten) {
    mSettings.reachable = false;
    mSettings.TakeCalls();
    mDialog.SelectTab(kAdvancedTab);
    EXPECT_EQ(Calls{"Unable to access Morvellan Settings."}, mView.messages);
    // The failed probe ends the visit; no other setting is tried.
    EXPECT_EQ(Calls{"get MaxSize"}, mSettings.TakeCalls());
    // The boxes hold different texts after the failure because nothing was loaded into them.
    // MaxText and the QuickTime text are what these controls show until a load replaces them.
    EXPECT_EQ("Error", mDialog.Control("maxsize").text);
    EXPECT_EQ("MaxText", mDialog.Control("maxtext").text);
    EXPECT_EQ("Error Getting QuickTime Description", mDialog.Control("quicktime").text);
    mDialog.Apply();
    EXPECT_TRUE(mSettings.TakeCalls().empty()) << "never loaded: nothing to write";

    // A failed visit leaves SettingsLoaded false, so choosing the next settings tab repeats the
    // probe and the full load.
    mSettings.reachable = true;  // the next visit tries again
    mDialog.SelectTab(kQuickTimeTab);
    EXPECT_TRUE(mDialog.SettingsLoaded());
    EXPECT_EQ("2000", mDialog.Control("maxsize").text);

    // Here the settings are loaded, so Apply does probe. The probe fails, the second message
    // appears and no put follows.
    mSettings.reachable = false;
    mSettings.TakeCalls();
    mDialog.Apply();
    EXPECT_EQ(Calls{"get MaxSize"}, mSettings.TakeCalls());
    EXPECT_EQ(2u, mView.messages.size());
}

TEST_F(OptionsControllerTest, ASingleFailingCallIsSkippedAndTheRestGoOn) {
    // MaxSize must not be in this set: it is the probe, and its failure would stop the whole load.
    // The three chosen cover a number box, a text box and a check box.
    mSettings.failing = {"MaxTxtFile", "ColorProfileDirectory", "LogErrors"};
    mDialog.SelectTab(kSettingsTab);
    EXPECT_TRUE(mDialog.SettingsLoaded());
    EXPECT_EQ("MaxText", mDialog.Control("maxtext").text) << "left unchanged";
    EXPECT_EQ("Error", mDialog.Control("colorprofiledirectory").text);
    EXPECT_EQ("2000", mDialog.Control("maxsize").text);
    mSettings.TakeCalls();
    mDialog.Apply();
    // PSPDFInfo is the last entry in the write order, so seeing it shows that the failures before
    // it did not stop Apply.
    EXPECT_TRUE(Wrote("put PSPDFInfo=0")) << "the last write still happens";
    EXPECT_TRUE(mView.messages.empty());
}

TEST_F(OptionsControllerTest, HintsAppearOnlyWhenTheUserSetsABoxForAMissingEngine) {
    // Both engines are missing now: Ghostscript through this number, QuickTime through the
    // fixture's text saying it is not installed.
    mSettings.numbers["GhostscriptOK"] = 0;
    mSettings.numbers["QTImport"] = 1;
    LoadSettings();
    EXPECT_TRUE(mView.messages.empty()) << "loading a set box shows no hint";

    // The box was loaded as set, so it has to be cleared before a click can set it.
    mDialog.Click("pspdfimport", 0);
    EXPECT_TRUE(mView.messages.empty()) << "clearing shows no hint";
    mDialog.Click("pspdfimport", 1);
    ASSERT_EQ(1u, mView.messages.size());
    // Only the ending is compared, because other text stands before it in the message.
    EXPECT_TRUE(mView.messages[0].ends_with("\nFor this module to function correctly you will need to install GNU Ghostscript."));
    mDialog.Click("qtinfomovies", 1);
    ASSERT_EQ(2u, mView.messages.size());
    EXPECT_TRUE(mView.messages[1].ends_with("\nFor this module to function correctly you will need to install QuickTime."));
    mDialog.Click("ijlimport", 1);
    EXPECT_EQ(2u, mView.messages.size()) << "no hint for the other modules";
}

TEST_F(OptionsControllerTest, InstalledEnginesNeedNoHint) {
    mSettings.numbers["GhostscriptOK"] = 1;
    // The changed texts must be in place before LoadSettings, since the QuickTime description is
    // read during the load.
    mSettings.texts["QuickTime"] = "QuickTime 7.1.6 Full Installation";
    LoadSettings();
    for (const char* theBox : {"pspdfinfo", "pspdfimport", "qtimport", "qtexport", "qtinfo", "qtimportmovies", "qtinfomovies"})
        mDialog.Click(theBox, 1);
    EXPECT_TRUE(mView.messages.empty());
}

TEST_F(OptionsControllerTest, BoxesEnableTheControlsThatDependOnThem) {
    LoadSettings();
    // The five ol names are controls that follow the check box just as the edit boxes do.
    const char* const kLogControls[] = {"ol1", "ol2", "ol3", "ol4", "ol5", "maxoperationtime", "logmaxfilesize", "logdirectory"};
    // LogOperations was loaded as 1, so the first click turns it off and the second shows that the
    // controls come back.
    mDialog.Click("logoperations", 0);
    for (const char* theName : kLogControls) EXPECT_FALSE(mDialog.Control(theName).enabled) << theName;
    mDialog.Click("logoperations", 1);
    for (const char* theName : kLogControls) EXPECT_TRUE(mDialog.Control(theName).enabled) << theName;
    mDialog.Click("qtunload", 1);
    EXPECT_TRUE(mDialog.Control("qtunloadperiod").enabled);
    mDialog.Click("littlecms", 0);
    EXPECT_FALSE(mDialog.Control("colorprofiledirectory").enabled);
}

TEST_F(OptionsControllerTest, CtrlTabSelectsTheNextTabAndWrapsAround) {
    EXPECT_EQ(kOperationLogTab, mDialog.NextTab());
    mDialog.SelectTab(kAdvancedTab);
    // The advanced tab is the last one, and after it comes the first again.
    EXPECT_EQ(kLastImageTab, mDialog.NextTab());
}

// The log tabs, over log files in a private folder.
class LogTabsTest : public OptionsControllerTest {
protected:
    // Holds the log files; removed with the fixture, so no test sees the lines of another.
    mvtest::TempDir mDir;

    // The base SetUp must run first: it assigns the whole texts map and would overwrite the folder
    // set here. The change still takes effect after Load because the dialog asks for LogDirectory
    // again when it reads a log.
    void SetUp() override {
        OptionsControllerTest::SetUp();
        // The closing slash matters, as a file name is joined to this text directly.
        mSettings.texts["LogDirectory"] = mDir.path().string() + "/";
    }
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next Tick.
    void Append(const char* inFile, const std::string& inBytes) {
        std::ofstream(mDir / inFile, std::ios::binary | std::ios::app) << inBytes;
    }
    // Makes a line with the seven fields of kOperationHeader, in its order. An empty inPath leaves
    // the last field empty but keeps its tab.
    static std::string OperationLine(const std::string& inID, const std::string& inPath) {
        return "1\t" + inID + "\tDec 14 08:00:00 2026\t12\tSaveAs\t3\t" + inPath + "\r\n";
    }
    static constexpr const char* kOperationHeader = "Version\tID\tStartTime\tDuration(ms)\tType\tCanvasID\tPath\r\n";
};

TEST_F(LogTabsTest, ALogListGrowsWithItsFileAndStartsAgainWhenItIsEmptied) {
    mDialog.SelectTab(kOperationLogTab);
    EXPECT_EQ(kNoDataTooltip, mView.tooltips[LogList::Operation]) << "a missing log gives no data";
    EXPECT_TRUE(mView.messages.empty());

    Append("Operation.log", kOperationHeader);
    mDialog.Tick();
    // The header has seven fields and the first gets no column, which leaves six.
    EXPECT_EQ(6u, mView.columns[LogList::Operation].size()) << "header only: the columns appear";
    EXPECT_TRUE(mView.rows[LogList::Operation].empty());
    EXPECT_EQ("", mView.tooltips[LogList::Operation]);

    Append("Operation.log", OperationLine("a1", "/p/one.png") + OperationLine("a2", ""));
    mDialog.Tick();
    ASSERT_EQ(2u, mView.rows[LogList::Operation].size()) << "two lines between ticks both appear";
    // Cell 0 is the ID, because the Version field is dropped from the rows as well.
    EXPECT_EQ("a2", mView.rows[LogList::Operation][1][0]);
    // Line a2 has an empty Path, so the path of a1 stays the last one.
    EXPECT_EQ("/p/one.png", mDialog.LastImagePath()) << "the operation log's paths name the last image";

    mDialog.SelectTab(kCanvasLogTab);  // a tab not on view is not read
    Append("Operation.log", OperationLine("a3", "/p/three.png"));
    mDialog.Tick();
    EXPECT_EQ(2u, mView.rows[LogList::Operation].size());
    mDialog.SelectTab(kOperationLogTab);
    // Returning to the tab reads from where that list stopped: a3 is added and the two earlier
    // rows are not repeated.
    EXPECT_EQ(3u, mView.rows[LogList::Operation].size());

    // The new content must be shorter than what was already read, since a smaller size is the sign
    // of an emptied log. Here one line replaces three.
    mvtest::WriteFileBytes(mDir / "Operation.log", std::string(kOperationHeader) + OperationLine("b1", ""));
    mDialog.Tick();
    EXPECT_EQ(6u, mView.columns[LogList::Operation].size()) << "emptied: columns made again from the new header";
    ASSERT_EQ(1u, mView.rows[LogList::Operation].size());
    EXPECT_EQ("b1", mView.rows[LogList::Operation][0][0]);
}

TEST_F(LogTabsTest, ManyNewLinesShowTheHourglassWhileTheListFills) {
    std::string theLog = "Version\tID\tStartTime\tDuration(ms)\tMemory(KB)\r\n";
    for (int i = 0; i < 1000; ++i) theLog += "1\tc" + std::to_string(i) + "\tt\t1\t100\r\n";
    mvtest::WriteFileBytes(mDir / "Canvas.log", theLog);
    mDialog.SelectTab(kCanvasLogTab);  // 1002 lines: the last index is 1001
    EXPECT_EQ(1000u, mView.rows[LogList::Canvas].size());
    // The view counts nested hourglasses, and deepestBusy keeps the highest level reached.
    EXPECT_EQ(2, mView.deepestBusy) << "the tab's hourglass and the list's";
    // Each start of the hourglass was matched by an end.
    EXPECT_EQ(0, mView.busyDepth);

    // The view does not reset this itself, so the 2 from above would hide the result of the next
    // tick.
    mView.deepestBusy = 0;
    std::ofstream(mDir / "Canvas.log", std::ios::binary | std::ios::app) << "1\td\tt\t1\t100\r\n";
    mDialog.Tick();
    // One added line is too few for the list to put up an hourglass of its own.
    EXPECT_EQ(1, mView.deepestBusy);
}

TEST_F(LogTabsTest, TheLastImageFollowsTheNewestSave) {
    // The fake loads only these paths; gone.png is left out so that its load fails.
    mView.loadable = {"/p/one.png", "/p/three.png"};
    Append("SaveAs.log", kOperationHeader);
    Append("SaveAs.log", OperationLine("s1", "/p/one.png"));
    // No tab is selected here because the dialog starts on the last image tab, the one that reads
    // SaveAs.log.
    mDialog.Tick();
    EXPECT_EQ("/p/one.png", mView.shownPicture);

    Append("SaveAs.log", OperationLine("s2", ""));
    mDialog.Tick();
    EXPECT_EQ(1u, mView.pictureLoads.size()) << "an empty Path does not change the picture";

    Append("SaveAs.log", OperationLine("s3", "/p/gone.png"));
    mDialog.Tick();
    // The second tick finds the same path and must not try it again, or a lost file would be
    // opened at every tick.
    mDialog.Tick();
    EXPECT_EQ((Calls{"/p/one.png", "/p/gone.png"}), mView.pictureLoads) << "tried once, until a new save";
    EXPECT_EQ("/p/one.png", mView.shownPicture) << "the picture on view stays";

    Append("SaveAs.log", OperationLine("s4", "/p/three.png"));
    mDialog.Tick();
    EXPECT_EQ("/p/three.png", mView.shownPicture);
}

}  // namespace
