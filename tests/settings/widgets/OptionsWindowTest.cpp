// The settings window on a virtual X display: widgets change settings in a private registry, which mvreg
// shows; the program itself writes a picture of every tab.
#include "settings/LibrarySettings.h"
#include "settings/widgets/OptionsWindow.h"

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that the X server gets this process's environment.
extern char** environ;

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// Memory the system's display libraries keep until the process ends; the leak checker of the sanitizer
// build is told to pass over it, in this program and in MVSettingsCOM.
constexpr const char* kSystemLeaks = "leak:libdbus-1.so\nleak:libfontconfig.so\n";

// A virtual X server for this process's windows, stopped at exit.
class XvfbServer {
public:
    // Starts the server and waits for it to report its display number through a pipe. Xvfb picks a
    // free number itself, so test programs running side by side do not collide. On any failure
    // mDisplay stays empty, and that is the only sign of it.
    XvfbServer() {
        int thePipe[2];
        // O_CLOEXEC keeps both pipe ends out of the server; it gets only the copy made on
        // descriptor 3 below.
        if (pipe2(thePipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t theActions;
        posix_spawn_file_actions_init(&theActions);
        posix_spawn_file_actions_addopen(&theActions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&theActions, 2, "/dev/null", O_WRONLY, 0);
        // Descriptor 3 must match the number given to -displayfd. A duplicate made this way stays
        // open across the exec.
        posix_spawn_file_actions_adddup2(&theActions, thePipe[1], 3);
        const char* theArgs[] = {kXvfb, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24", nullptr};
        const int theSpawn =
            posix_spawn(&mPid, kXvfb, &theActions, nullptr, const_cast<char**>(theArgs), environ);
        posix_spawn_file_actions_destroy(&theActions);
        // The parent must give up its write end before reading. Otherwise a server that died early
        // would not end the stream, and the loop would sit out its timeout.
        close(thePipe[1]);
        std::string theNumber;
        pollfd theWait{thePipe[0], POLLIN, 0};
        char theChar;
        // Reads one byte at a time up to the newline and waits at most ten seconds for each. A
        // timeout, the end of the stream or an error ends the loop too, and a failed spawn skips
        // it.
        while (theSpawn == 0 && poll(&theWait, 1, 10000) == 1 && read(thePipe[0], &theChar, 1) == 1 && theChar != '\n')
            theNumber += theChar;
        close(thePipe[0]);
        // After a failed spawn the pid has no defined value; 0 keeps the destructor from
        // signalling some other process.
        if (theSpawn != 0) mPid = 0;
        // The server writes only the number, so 99 becomes the display name :99.
        if (!theNumber.empty()) mDisplay = ":" + theNumber;
    }
    // Asks the server to stop and then waits for it, so that no zombie process is left.
    ~XvfbServer() {
        if (mPid <= 0) return;
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
    const std::string& Display() const { return mDisplay; }

private:
    pid_t mPid = 0;
    std::string mDisplay;
};

// The display and the application, made once per process; empty when Xvfb cannot be started.
const std::string& StartDisplay() {
    // Built on the first call and destroyed at exit, so all tests share one server.
    static XvfbServer theServer;
    // The qApp check keeps later calls from making a second application, which Qt does not allow
    // in one process.
    if (!theServer.Display().empty() && !qApp) {
        // Both variables must be set before the application is made, because Qt chooses its
        // platform plugin and connects to the display in that constructor.
        setenv("DISPLAY", theServer.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // hence static.
        static int theArgc = 1;
        static char theName[] = "settings_ui_tests";
        static char* theArgv[] = {theName, nullptr};
        new QApplication(theArgc, theArgv);  // lives as long as the process
    }
    return theServer.Display();
}

// Runs the real window on the real library, with a new registry for each test. The registry
// variable is set before mLibrary is made, and mDir comes before both; keep the members in this
// order.
class OptionsWindowTest : public ::testing::Test {
protected:
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    LibrarySettings mLibrary{std::string(MV_BINARY_DIR) + "/" + LibrarySettings::kLibraryName};

    void SetUp() override {
        // The check for the program comes before the start, so an empty display afterwards means
        // that Xvfb is there but did not come up.
        MV_REQUIRE_ORACLES(kXvfb);
        ASSERT_FALSE(StartDisplay().empty()) << kXvfb << " is installed but cannot be started";
    }

    // The settings key as mvreg shows it; empty when it does not exist.
    std::string Dump() {
        // Unlike an ordinary run, a nonzero exit is not reported here, because a key that does not
        // exist is an expected result in one of the tests.
        return mvtest::RunProgram(std::string(MV_BINARY_DIR) + "/mvreg",
                                  {"dump", "HKLM\\SOFTWARE\\Kestrelwynd\\MorvellanCOM\\6"}, mDir.path())
            .out;
    }
    template <typename Widget>
    static Widget* Find(QWidget& inWindow, const char* inName) {
        // Widgets are found by their object names, so renaming one in the window breaks the tests
        // that look for it.
        auto* theWidget = inWindow.findChild<Widget*>(inName);
        EXPECT_NE(nullptr, theWidget) << inName;
        return theWidget;
    }
    // A click on the box's indicator (a wide box takes clicks on its indicator and caption only).
    static void ClickBox(QWidget& inWindow, const char* inName) {
        QCheckBox* theBox = Find<QCheckBox>(inWindow, inName);
        QTest::mouseClick(theBox, Qt::LeftButton, {}, QPoint(6, theBox->height() / 2));
    }
    static void ClickTab(OptionsWindow& ioWindow, int inTab) {
        QTabBar* theBar = ioWindow.Tabs()->tabBar();
        // The tab constants count from 1 and the tab bar from 0. A real click on the bar takes the
        // same path as the user's.
        QTest::mouseClick(theBar, Qt::LeftButton, {}, theBar->tabRect(inTab - 1).center());
    }
};

TEST_F(OptionsWindowTest, ASettingChangedThroughTheWidgetsReachesTheRegistry) {
    OptionsWindow theWindow(mLibrary);
    theWindow.show();
    // Clicks and keys are sent to widgets by position and focus, so the window must be on the
    // display first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&theWindow));
    ClickTab(theWindow, kAdvancedTab);
    ASSERT_EQ(kAdvancedTab - 1, theWindow.Tabs()->currentIndex());

    auto* theMaxSize = Find<QLineEdit>(theWindow, "maxsize");
    EXPECT_EQ("2000", theMaxSize->text()) << "loaded from the library";
    // With all text selected, typing replaces the 2000 instead of adding to it.
    theMaxSize->selectAll();
    QTest::keyClicks(theMaxSize, "1500.6");
    ClickBox(theWindow, "logerrors");
    // The boxes sit on different tabs, and changing tabs must not lose the edits made on the one
    // before.
    ClickTab(theWindow, kSettingsTab);
    EXPECT_FALSE(Find<QLineEdit>(theWindow, "logdirectory")->isEnabled()) << "logging is off by default";
    ClickBox(theWindow, "logoperations");
    EXPECT_TRUE(Find<QLineEdit>(theWindow, "logdirectory")->isEnabled());
    EXPECT_TRUE(Find<QLabel>(theWindow, "ol5")->isEnabled());
    // Apply writes before the click returns, so the dump can follow at once.
    QTest::mouseClick(Find<QPushButton>(theWindow, "cmdApply"), Qt::LeftButton);

    const std::string theDump = Dump();
    for (const char* theLine : {"\"MaxSize\"=dword:000005dd", "\"LogErrors\"=dword:ffffffff", "\"LogOperations\"=dword:ffffffff"})
        EXPECT_NE(std::string::npos, theDump.find(theLine)) << theLine << "\n" << theDump;
    EXPECT_TRUE(theWindow.isVisible()) << "Apply keeps the dialog open";
    // OK closes the window where Apply kept it open.
    QTest::mouseClick(Find<QPushButton>(theWindow, "cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(theWindow.isVisible());
}

TEST_F(OptionsWindowTest, CtrlTabWrapsAroundAndEscapeClosesWithoutWriting) {
    OptionsWindow theWindow(mLibrary);
    theWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&theWindow));
    ClickTab(theWindow, kAdvancedTab);
    auto* theMaxSize = Find<QLineEdit>(theWindow, "maxsize");
    theMaxSize->setFocus();
    theMaxSize->selectAll();
    QTest::keyClicks(theMaxSize, "77");
    // Sent to the edit box on purpose: the window must catch the key before the box uses it. The
    // advanced tab is the last, so the selection wraps to index 0.
    QTest::keyClick(theMaxSize, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(0, theWindow.Tabs()->currentIndex()) << "the key is seen before the edit box";
    QTest::keyClick(&theWindow, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(1, theWindow.Tabs()->currentIndex());
    // The 77 typed above was never applied, and Escape must drop it.
    QTest::keyClick(&theWindow, Qt::Key_Escape);
    EXPECT_FALSE(theWindow.isVisible());
    // An empty dump means that the key itself was not made, so neither loading nor closing writes
    // anything.
    EXPECT_EQ("", Dump()) << "nothing written";
}

TEST_F(OptionsWindowTest, TheLogTabsShowTheLogsAndTheLastSavedPicture) {
    const std::string theLogs = (mDir / "logs").string() + "/";
    std::filesystem::create_directories(theLogs);
    // The folder must be stored before the window is made, since the window reads its logs from
    // there as soon as it shows.
    ASSERT_TRUE(mLibrary.PutText("LogDirectory", theLogs));
    QImage thePicture(300, 150, QImage::Format_RGB32);
    thePicture.fill(Qt::darkCyan);
    const std::string thePicturePath = theLogs + "saved.png";
    ASSERT_TRUE(thePicture.save(QString::fromStdString(thePicturePath)));
    const std::string theHeader = "Version\tID\tStartTime\tDuration(ms)\tType\tCanvasID\tPath\r\n";
    const std::string theLine = "1\t5a3f0001\tDec 14 08:00:00 2026\t12\tSaveAs\t3\t" + thePicturePath + "\r\n";
    // The same line goes to two logs with different uses: SaveAs.log supplies the picture,
    // Operation.log the rows of the list.
    mvtest::WriteFileBytes(theLogs + "SaveAs.log", theHeader + theLine);
    mvtest::WriteFileBytes(theLogs + "Operation.log", theHeader + theLine);

    OptionsWindow theWindow(mLibrary);
    theWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&theWindow));
    auto* thePic = Find<QLabel>(theWindow, "pic1");
    EXPECT_TRUE(thePic->isVisible());
    EXPECT_EQ(QSize(300, 150), thePic->size()) << "a 300 x 150 picture fits unscaled";
    const QRect theFrame = theWindow.Tabs()->widget(0)->rect();
    // One pixel of difference is allowed because the centre of an even width falls between two
    // pixels.
    EXPECT_LE(std::abs(thePic->geometry().center().x() - theFrame.center().x()), 1) << "centred";

    ClickTab(theWindow, kOperationLogTab);
    auto* theList = Find<QTreeWidget>(theWindow, "itemList1");
    ASSERT_EQ(1, theList->topLevelItemCount());
    EXPECT_EQ(6, theList->columnCount());
    EXPECT_EQ("5a3f0001", theList->topLevelItem(0)->text(0));
    // Column 5 is the Path: the seventh field of the line, less one for Version and counting from
    // 0.
    EXPECT_EQ(QString::fromStdString(thePicturePath), theList->topLevelItem(0)->text(5));
    EXPECT_EQ("", theList->toolTip());
    // The folder holds no log for the second list, so it keeps the tooltip for missing data.
    EXPECT_EQ("No data available...", Find<QTreeWidget>(theWindow, "itemList2")->toolTip());
}

TEST_F(OptionsWindowTest, APathThatIsNoPictureLeavesTheFrameAsItWas) {
    const std::string theLogs = (mDir / "logs").string() + "/";
    std::filesystem::create_directories(theLogs);
    ASSERT_TRUE(mLibrary.PutText("LogDirectory", theLogs));
    // Named like a picture, so the extension alone cannot rule it out; the kind of file has to be
    // looked at before opening.
    ASSERT_EQ(0, mkfifo((theLogs + "pipe.png").c_str(), 0600));
    mvtest::WriteFileBytes(theLogs + "text.png", "not a picture");
    mvtest::WriteFileBytes(theLogs + "SaveAs.log", "Version\tID\tStartTime\tDuration(ms)\tType\tCanvasID\tPath\r\n"
                                                   "1\t1\tt\t1\tSaveAs\t1\t" + theLogs + "pipe.png\r\n");
    OptionsWindow theWindow(mLibrary);
    theWindow.show();  // reads the log at once: a pipe would block here
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&theWindow));
    EXPECT_FALSE(Find<QLabel>(theWindow, "pic1")->isVisible());
    // A new path makes the window try again. This one is an ordinary file, so it can be opened but
    // fails to decode.
    std::ofstream(theLogs + "SaveAs.log", std::ios::app) << "1\t2\tt\t1\tSaveAs\t1\t" + theLogs + "text.png\r\n";
    // Called directly instead of waiting for the window's timer, so the check below surely follows
    // a read.
    theWindow.Controller().Tick();
    EXPECT_FALSE(Find<QLabel>(theWindow, "pic1")->isVisible());
}

TEST_F(OptionsWindowTest, AnUnreachableLibraryIsReportedInAMessageBox) {
    LibrarySettings theMissing("libMorvellanNoSuchLibrary.so");
    OptionsWindow theWindow(theMissing);
    theWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&theWindow));
    QString theMessage;
    // The timer must be set before the click. The message box is modal and holds up ClickTab until
    // it is closed, so only a callback run by the box's own event loop can read the text and
    // accept it.
    QTimer::singleShot(100, [&theMessage] {
        if (auto* theBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            theMessage = theBox->text();
            theBox->accept();
        }
    });
    ClickTab(theWindow, kModulesTab);
    // Also fails when no box came up, as theMessage then stays empty.
    EXPECT_EQ("Unable to access Morvellan Settings.", theMessage);
    EXPECT_EQ("Error", Find<QLineEdit>(theWindow, "maxsize")->text());
}

TEST_F(OptionsWindowTest, TheProgramWritesAPictureOfEveryTab) {
    // The program runs as a process of its own, so it gets the suppressions as a file named in
    // LSAN_OPTIONS, which the leak checker reads at its start.
    mvtest::WriteFileBytes(mDir / "lsan.supp", kSystemLeaks);
    mvtest::ScopedEnv theLeaks("LSAN_OPTIONS", "suppressions=" + (mDir / "lsan.supp").string());
    // Qt's GLX integration loads Mesa's software driver and unloads it at exit, leaving a block the
    // leak check can name no library for; the widgets draw without OpenGL.
    mvtest::ScopedEnv theNoGL("QT_XCB_GL_INTEGRATION", "none");
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram(MV_SETTINGS_PROGRAM, {"--screenshots", (mDir / "shots").string()}, mDir.path());
    ASSERT_EQ(0, theRun.exitCode) << theRun.err;
    std::vector<QImage> theShots;
    for (int i = 1; i <= kTabCount; ++i) {
        const QImage theShot(QString::fromStdString((mDir / "shots" / ("tab" + std::to_string(i) + ".png")).string()));
        ASSERT_FALSE(theShot.isNull()) << "tab " << i;
        // 7650 twips at 15 to the pixel make 510 pixels, the least width a picture of the window
        // may have.
        EXPECT_GE(theShot.width(), 7650 / 15);
        theShots.push_back(theShot);
    }
    // Comparing with the first tab catches a run that saved the same tab under every name.
    for (int i = 1; i < kTabCount; ++i) EXPECT_NE(theShots[0], theShots[i]) << "tab " << i + 1 << " looks like tab 1";
}

}  // namespace

// LeakSanitizer looks this function up by its exact name, so it needs C linkage, default
// visibility and a place outside the unnamed namespace. In a build without the sanitizer nothing
// calls it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return kSystemLeaks; }
