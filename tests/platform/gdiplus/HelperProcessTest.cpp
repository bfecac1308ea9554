// The GDI+ helper processes as the system sees them (/proc): found beside the library by an absolute,
// canonical path; started ahead, one holding a picture at a time and serving the next only after a picture
// that went cleanly (one refused, failed or past its deadline ends it); at most kMostHelpers at once; run
// as an unprivileged user with no supplementary groups, in a process group of their own ended as a group,
// with their two environment variables; a start that hangs holds no caller past its deadline; and nothing
// a picture runs outlives its helper. Stand-in libraries (FakeGdiPlus.cc) hang or fork.
#include "platform/gdiplus/GdiPlus.h"
#include "platform/gdiplus/GdiPlusProtocol.h"
#include "platform/gdiplus/HelperProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace gdiplus = platform::gdiplus;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What /proc/<pid>/stat says of a process: its state, parent and process group ('\0' state: gone).
struct ProcessStat {
    std::string name;
    char state = 0;
    pid_t parent = 0, group = 0, session = 0;
};

ProcessStat StatOf(pid_t inProcess) {
    std::ifstream theFile("/proc/" + std::to_string(inProcess) + "/stat");
    std::string theLine;
    ProcessStat theStat;
    if (!std::getline(theFile, theLine)) return theStat;
    const size_t theOpen = theLine.find('('), theClose = theLine.rfind(')');
    if (theOpen == std::string::npos || theClose == std::string::npos) return theStat;
    theStat.name = theLine.substr(theOpen + 1, theClose - theOpen - 1);
    std::istringstream(theLine.substr(theClose + 2)) >> theStat.state >> theStat.parent >> theStat.group >> theStat.session;
    return theStat;
}

std::vector<pid_t> Processes() {
    std::vector<pid_t> theProcesses;
    for (const auto& theEntry : std::filesystem::directory_iterator("/proc")) {
        const std::string theName = theEntry.path().filename().string();
        if (theName.find_first_not_of("0123456789") == std::string::npos) theProcesses.push_back(std::stoi(theName));
    }
    return theProcesses;
}

// This process's helpers.
std::vector<pid_t> Helpers() {
    std::vector<pid_t> theHelpers;
    for (const pid_t theProcess : Processes())
        if (const ProcessStat theStat = StatOf(theProcess); theStat.parent == getpid() && theStat.name == "mvgdiplus")
            theHelpers.push_back(theProcess);
    return theHelpers;
}

// The live processes of a process group.
std::vector<pid_t> GroupMembers(pid_t inGroup) {
    std::vector<pid_t> theMembers;
    for (const pid_t theProcess : Processes())
        if (const ProcessStat theStat = StatOf(theProcess); theStat.group == inGroup && theStat.state != 'Z')
            theMembers.push_back(theProcess);
    return theMembers;
}

// The value of a line of /proc/<pid>/status ("Uid", "Groups" ...), blanks as they stand.
std::string StatusLine(pid_t inProcess, const std::string& inKey) {
    std::ifstream theFile("/proc/" + std::to_string(inProcess) + "/status");
    for (std::string theLine; std::getline(theFile, theLine);)
        if (theLine.starts_with(inKey + ":")) {
            const size_t theValue = theLine.find_first_not_of(" \t", inKey.size() + 1);
            return theValue == std::string::npos ? std::string() : theLine.substr(theValue);
        }
    return "?";
}

std::vector<std::string> Environment(pid_t inProcess) {
    std::ifstream theFile("/proc/" + std::to_string(inProcess) + "/environ", std::ios::binary);
    std::vector<std::string> theVariables;
    for (std::string theVariable; std::getline(theFile, theVariable, '\0');) theVariables.push_back(theVariable);
    return theVariables;
}

// Waits (a generous bound, for a loaded machine) until the condition holds.
template <class Condition>
bool Eventually(Condition inCondition) {
    for (const auto theEnd = Clock::now() + 20s; Clock::now() < theEnd; std::this_thread::sleep_for(20ms))
        if (inCondition()) return true;
    return inCondition();
}

// A 1 x 1 red BMP.
const std::vector<uint8_t> kPicture = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                       0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0};

gdiplus::Limits LimitsFor(Clock::duration inTime) { return {Clock::now() + inTime, 10000}; }

// Each test starts the helpers afresh with the library file it names (none: the system's).
class GdiPlusHelpers : public ::testing::Test {
protected:
    void Use(const char* inLibrary) {
        gdiplus::ForgetStartForTesting();
        mLibrary.emplace("MORVELLAN_GDIPLUS", inLibrary ? std::optional<std::string>(inLibrary) : std::nullopt);
    }
    void TearDown() override { gdiplus::ForgetStartForTesting(); }

    std::optional<mvtest::ScopedEnv> mLibrary;
};

TEST(HelperPath, IsBesideTheLibraryByAnAbsoluteCanonicalPathOrThereIsNone) {
    mvtest::TempDir theDir;
    std::filesystem::create_directory(theDir / "lib");
    std::filesystem::create_directory_symlink(theDir / "lib", theDir / "link");
    const std::string theCanonical = std::filesystem::canonical(theDir.path()).string() + "/lib/mvgdiplus";
    struct Case {
        std::string library, helper;
    } const kCases[] = {
        {(theDir / "lib/libmvplatform.so").string(), theCanonical},
        {(theDir / "link/libmvplatform.so").string(), theCanonical},
        {(theDir / "lib/../lib/./libmvplatform.so").string(), theCanonical},
        {"lib/libmvplatform.so", ""},
        {"./libmvplatform.so", ""},
        {"libmvplatform.so", ""},
        {"", ""},
        {(theDir / "missing/libmvplatform.so").string(), ""},
    };
    for (const Case& theCase : kCases)
        EXPECT_EQ(gdiplus::HelperBeside(theCase.library.c_str()), theCase.helper) << theCase.library;
    EXPECT_EQ(gdiplus::HelperBeside(nullptr), "");
}

TEST_F(GdiPlusHelpers, RunUnprivilegedInAGroupOfTheirOwnWithTheirTwoVariables) {
    Use("libgdiplus.so.0");
    const mvtest::ScopedEnv theSecret("MV_HELPER_TEST_SECRET", "1");
    if (gdiplus::Start() != gdiplus::kOk) GTEST_SKIP() << "libgdiplus is not installed";
    const std::vector<pid_t> theHelpers = Helpers();
    ASSERT_EQ(theHelpers.size(), 1u);
    const pid_t theHelper = theHelpers[0];
    uid_t theUser = geteuid();
    gid_t theGroup = getegid();
    if (theUser == 0) {
        const passwd* theNobody = getpwnam("nobody");
        theUser = theNobody ? theNobody->pw_uid : 65534;
        theGroup = theNobody ? theNobody->pw_gid : 65534;
        EXPECT_EQ(StatusLine(theHelper, "Groups"), "");
    }
    ASSERT_NE(theUser, 0u);
    const std::string theUsers = std::to_string(theUser), theGroups = std::to_string(theGroup);
    EXPECT_EQ(StatusLine(theHelper, "Uid"), theUsers + "\t" + theUsers + "\t" + theUsers + "\t" + theUsers);
    EXPECT_EQ(StatusLine(theHelper, "Gid"), theGroups + "\t" + theGroups + "\t" + theGroups + "\t" + theGroups);
    EXPECT_EQ(StatusLine(theHelper, "NoNewPrivs"), "1");
    EXPECT_EQ(StatOf(theHelper).group, theHelper);
    EXPECT_EQ(Environment(theHelper), (std::vector<std::string>{"GLIBC_TUNABLES=glibc.malloc.tcache_count=0",
                                                                "MORVELLAN_GDIPLUS=libgdiplus.so.0"}));
}

TEST_F(GdiPlusHelpers, APictureTakesTheHelperStartedAheadAndGivesItBackWhenCleared) {
    Use(nullptr);
    if (gdiplus::Start() != gdiplus::kOk) GTEST_SKIP() << "libgdiplus is not installed";
    const std::vector<pid_t> theAhead = Helpers();
    ASSERT_EQ(theAhead.size(), 1u);
    gdiplus::Picture thePicture;
    ASSERT_EQ(thePicture.Load(kPicture, 0, LimitsFor(30s)), gdiplus::kOk);
    EXPECT_EQ(thePicture.Width(), 1u);
    // The picture's helper is the one started ahead; new ones wait for the next pictures.
    EXPECT_EQ(thePicture.HelperIdForTesting(), theAhead[0]);
    const size_t theWaiting = gdiplus::kWaitingHelpers;
    ASSERT_EQ(Helpers().size(), 1 + theWaiting);
    // A draw through a matrix goes to the helper holding the picture.
    std::vector<uint8_t> thePixels(4 * 4 * 4, 0);
    const gdiplus::Surface theSurface{thePixels.data(), 16, 4, 4};
    const gdiplus::Matrix theDouble{2, 0, 0, 2, 0, 0};
    EXPECT_EQ(thePicture.DrawInto(theSurface, &theDouble, 1, 1), gdiplus::kOk);
    EXPECT_GT(thePixels[2], 128) << "the red of the pixel drawn at (0, 0)";
    EXPECT_EQ(Helpers().size(), 1 + theWaiting);
    // Cleared, the picture went cleanly: its helper waits for the next one, which it serves first.
    thePicture.Clear();
    EXPECT_EQ(thePicture.HelperIdForTesting(), 0);
    std::vector<pid_t> theNow = Helpers();
    EXPECT_EQ(theNow.size(), 1 + theWaiting);
    EXPECT_NE(std::find(theNow.begin(), theNow.end(), theAhead[0]), theNow.end());
    gdiplus::Picture theNext;
    ASSERT_EQ(theNext.Load(kPicture, 0, LimitsFor(30s)), gdiplus::kOk);
    EXPECT_EQ(theNext.HelperIdForTesting(), theAhead[0]);
    EXPECT_EQ(Helpers(), theNow) << "no helper ended or started";
}

// A helper serves the next picture only after one that went cleanly: a picture the library refuses, whose
// draw passes its deadline, or that is let go after its deadline ends its helper (and its group).
TEST_F(GdiPlusHelpers, AHelperServesTheNextPictureOnlyAfterOneThatWentCleanly) {
    Use(nullptr);
    if (gdiplus::Start() != gdiplus::kOk) GTEST_SKIP() << "libgdiplus is not installed";
    const std::string theLoop = mvtest::ReadFileBytes(std::filesystem::path(MV_SOURCE_DIR) /
                                                      "tests/ImportExport/gdiplus/hostile/zero-size-record.emf");
    const std::vector<uint8_t> theDamaged(kPicture.begin(), kPicture.begin() + 30);
    enum class Kind { kClean, kRefused, kDrawPastItsDeadline, kLetGoPastItsDeadline };
    const Kind kCases[] = {Kind::kClean, Kind::kClean, Kind::kRefused, Kind::kClean, Kind::kDrawPastItsDeadline,
                           Kind::kClean, Kind::kLetGoPastItsDeadline, Kind::kClean};
    pid_t theLast = 0;  // the helper of the picture before, if it went cleanly
    for (const Kind theKind : kCases) {
        SCOPED_TRACE(int(theKind));
        pid_t theHelper = 0;
        {
            gdiplus::Picture thePicture;
            std::vector<uint8_t> thePixels(32 * 32 * 4);
            const gdiplus::Surface theSurface{thePixels.data(), 32 * 4, 32, 32};
            const gdiplus::Matrix theIdentity;
            switch (theKind) {
                case Kind::kClean:
                    ASSERT_EQ(thePicture.Load(kPicture, 0, LimitsFor(30s)), gdiplus::kOk);
                    theHelper = thePicture.HelperIdForTesting();
                    // The helper that served a clean picture serves this one.
                    if (theLast != 0) {
                        EXPECT_EQ(theHelper, theLast);
                    }
                    EXPECT_EQ(thePicture.DrawInto(theSurface, &theIdentity, 32, 32), gdiplus::kOk);
                    break;
                case Kind::kRefused: {
                    // The helper the refused picture took is the one of the clean picture before.
                    EXPECT_NE(thePicture.Load(theDamaged, 0, LimitsFor(30s)), gdiplus::kOk);
                    theHelper = theLast;
                    break;
                }
                case Kind::kDrawPastItsDeadline: {
                    const gdiplus::Limits theSecond{Clock::now() + 1s, 4000000};
                    const gdiplus::Status theRead = thePicture.Load(
                        std::span(reinterpret_cast<const uint8_t*>(theLoop.data()), theLoop.size()), 0, theSecond);
                    theHelper = theLast;
                    if (theRead == gdiplus::kOk) {
                        EXPECT_EQ(thePicture.HelperIdForTesting(), theLast);
                        EXPECT_EQ(thePicture.DrawInto(theSurface, &theIdentity, 32, 32), gdiplus::kTimedOut);
                    } else {
                        EXPECT_EQ(theRead, gdiplus::kTimedOut);  // a machine slow enough to meet it in the read
                    }
                    break;
                }
                case Kind::kLetGoPastItsDeadline:
                    ASSERT_EQ(thePicture.Load(kPicture, 0, LimitsFor(1s)), gdiplus::kOk);
                    theHelper = thePicture.HelperIdForTesting();
                    EXPECT_EQ(theHelper, theLast);
                    std::this_thread::sleep_for(1100ms);
                    break;
            }
        }
        ASSERT_NE(theHelper, 0);
        if (theKind == Kind::kClean) {
            const char theState = StatOf(theHelper).state;
            EXPECT_TRUE(theState != 0 && theState != 'Z') << "the helper " << theHelper << " waits";
            theLast = theHelper;
        } else {
            // Ended with its group, and reaped.
            EXPECT_EQ(StatOf(theHelper).state, 0) << "the helper " << theHelper << " still runs";
            EXPECT_TRUE(GroupMembers(theHelper).empty());
            theLast = 0;
        }
    }
}

// A helper ends after its last picture (it does not say that picture's job ended, so it is never taken for
// another as it exits): every picture is served, the one after by another helper.
TEST_F(GdiPlusHelpers, AHelperEndsAfterItsMostPicturesAndTheNextIsServedByAnother) {
    Use(nullptr);
    if (gdiplus::Start() != gdiplus::kOk) GTEST_SKIP() << "libgdiplus is not installed";
    pid_t theFirst = 0;
    for (int i = 0; i <= gdiplus::protocol::kMostPictures; ++i) {
        gdiplus::Picture thePicture;
        ASSERT_EQ(thePicture.Load(kPicture, 0, LimitsFor(30s)), gdiplus::kOk) << "picture " << i;
        if (i == 0) theFirst = thePicture.HelperIdForTesting();
        if (i < gdiplus::protocol::kMostPictures) ASSERT_EQ(thePicture.HelperIdForTesting(), theFirst) << "picture " << i;
        else EXPECT_NE(thePicture.HelperIdForTesting(), theFirst);
    }
    EXPECT_EQ(StatOf(theFirst).state, 0) << "the helper " << theFirst << " still runs";
}

TEST_F(GdiPlusHelpers, AWaitingHelperThatEndedIsReplaced) {
    Use(nullptr);
    if (gdiplus::Start() != gdiplus::kOk) GTEST_SKIP() << "libgdiplus is not installed";
    const std::vector<pid_t> theAhead = Helpers();
    ASSERT_EQ(theAhead.size(), 1u);
    ASSERT_EQ(kill(theAhead[0], SIGKILL), 0);
    ASSERT_TRUE(Eventually([&] { return StatOf(theAhead[0]).state == 'Z'; }));
    gdiplus::Picture thePicture;
    EXPECT_EQ(thePicture.Load(kPicture, 0, LimitsFor(30s)), gdiplus::kOk);
}

TEST_F(GdiPlusHelpers, AtMostTheBoundRunAndAPictureWaitsForAPlaceWithinItsDeadline) {
    Use(nullptr);
    if (gdiplus::Start() != gdiplus::kOk) GTEST_SKIP() << "libgdiplus is not installed";
    std::vector<gdiplus::Picture> thePictures(gdiplus::kMostHelpers);
    for (gdiplus::Picture& thePicture : thePictures)
        ASSERT_EQ(thePicture.Load(kPicture, 0, LimitsFor(30s)), gdiplus::kOk);
    EXPECT_EQ(Helpers().size(), size_t(gdiplus::kMostHelpers));
    gdiplus::Picture theOneMore;
    EXPECT_EQ(theOneMore.Load(kPicture, 0, LimitsFor(300ms)), gdiplus::kTimedOut);
    EXPECT_EQ(Helpers().size(), size_t(gdiplus::kMostHelpers));
    // A place freed while a picture waits is its.
    auto theWaiting =
        std::async(std::launch::async, [&theOneMore] { return theOneMore.Load(kPicture, 0, LimitsFor(30s)); });
    std::this_thread::sleep_for(100ms);
    thePictures.front().Clear();
    EXPECT_EQ(theWaiting.get(), gdiplus::kOk);
    EXPECT_LE(Helpers().size(), size_t(gdiplus::kMostHelpers));
}

TEST_F(GdiPlusHelpers, AStartThatHangsHoldsNoCallerPastItsDeadline) {
    Use(MV_FAKE_GDIPLUS_HANG);
    const auto theBegin = Clock::now();
    std::vector<std::future<gdiplus::Status>> theCallers;
    for (int i = 0; i < 8; ++i)
        theCallers.push_back(std::async(std::launch::async, [] { return gdiplus::Start(Clock::now() + 1s); }));
    for (auto& theCaller : theCallers) EXPECT_EQ(theCaller.get(), gdiplus::kTimedOut);
    gdiplus::Picture thePicture;
    EXPECT_EQ(thePicture.Load(kPicture, 0, LimitsFor(1s)), gdiplus::kTimedOut);
    // Each waited for its own second at most: a start may take twenty.
    EXPECT_LT(Clock::now() - theBegin, 10s);
    EXPECT_EQ(Helpers().size(), 1u) << "the one start, still under way";
}

// While the first helper of a process starts, the other pictures wait for that start within their own
// deadlines rather than fail at once.
TEST_F(GdiPlusHelpers, PicturesDuringTheFirstStartWaitForIt) {
    Use(nullptr);
    if (gdiplus::Start() != gdiplus::kOk) GTEST_SKIP() << "libgdiplus is not installed";
    gdiplus::ForgetStartForTesting();
    std::vector<std::future<gdiplus::Status>> thePictures;
    for (int i = 0; i < 16; ++i)
        thePictures.push_back(std::async(std::launch::async, [] {
            gdiplus::Picture thePicture;
            return thePicture.Load(kPicture, 0, LimitsFor(60s));
        }));
    for (auto& thePicture : thePictures) EXPECT_EQ(thePicture.get(), gdiplus::kOk);
}

TEST_F(GdiPlusHelpers, WhatAHelperForksEndsWithIt) {
    Use(MV_FAKE_GDIPLUS_FORK);
    ASSERT_EQ(gdiplus::Start(), gdiplus::kOk);
    const std::vector<pid_t> theHelpers = Helpers();
    ASSERT_EQ(theHelpers.size(), 1u);
    std::vector<pid_t> theGroup;
    ASSERT_TRUE(Eventually([&] { return (theGroup = GroupMembers(theHelpers[0])).size() == 2; }));
    const pid_t theChild = theGroup[0] == theHelpers[0] ? theGroup[1] : theGroup[0];
    EXPECT_EQ(StatusLine(theChild, "Uid"), StatusLine(theHelpers[0], "Uid"));
    // The stand-in reads no picture: the helper is ended at once, and its group with it.
    gdiplus::Picture thePicture;
    EXPECT_NE(thePicture.Load(kPicture, 0, LimitsFor(30s)), gdiplus::kOk);
    EXPECT_TRUE(Eventually([&] {
        const char theState = StatOf(theChild).state;
        return theState == 0 || theState == 'Z';
    })) << "the helper's child " << theChild << " still runs";
}

// A picture's code can leave nothing behind: its helper can make no process (one that calls setsid would
// leave the helper's group and outlive it).
TEST_F(GdiPlusHelpers, NothingAPictureRunsOutlivesItsHelper) {
    Use(MV_FAKE_GDIPLUS_SETSID);
    ASSERT_EQ(gdiplus::Start(), gdiplus::kOk);
    const std::vector<pid_t> theBefore = Processes();
    gdiplus::Picture thePicture;
    EXPECT_NE(thePicture.Load(kPicture, 0, LimitsFor(30s)), gdiplus::kOk);
    thePicture.Clear();
    gdiplus::ForgetStartForTesting();
    // No process of the helper's name leads a session of its own (a helper leads its own group, started
    // ahead for the next picture meanwhile, but never a session).
    std::this_thread::sleep_for(200ms);
    for (const pid_t theProcess : Processes()) {
        if (std::find(theBefore.begin(), theBefore.end(), theProcess) != theBefore.end()) continue;
        const ProcessStat theStat = StatOf(theProcess);
        if (theStat.name != "mvgdiplus" || theStat.state == 'Z' || theStat.state == 0) continue;
        EXPECT_NE(theStat.session, theProcess) << "a process " << theProcess << " left the helper's session";
        if (theStat.session == theProcess) kill(theProcess, SIGKILL);
    }
}

}  // namespace
