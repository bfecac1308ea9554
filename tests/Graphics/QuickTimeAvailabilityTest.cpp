// QuickTime's availability with the media engine present, absent, refused by UseQuickTime or too old;
// the reference count's start and unload rules; the value conversions; the bitmap back end it chooses.
#include "Graphics/Bitmap.h"
#include "Graphics/BitmapQT.h"
#include "Graphics/QuickTimeAvailability.h"
#include "Graphics/QuickTimeValues.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/BStr.h"
#include "platform/quicktime/QTEngineLoader.h"
#include "tests/Graphics/QuickTimeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

// The assembler label binds this declaration to the exact symbol name, leading underscore
// included. The signature is repeated here by hand, so it must be kept in step with the
// definition.
extern "C" BSTR NSettings_get_QuickTime() noexcept __asm__("_NSettings_get_QuickTime");

namespace {

using qttest::kEngine;
using qttest::QuickTimeState;
using qttest::Reference;


// The returned string belongs to the caller, so the text is copied to UTF-8 before the BSTR is
// freed. No Reference is needed around the call.
std::string QuickTimeText() {
    BSTR theText = NSettings_get_QuickTime();
    std::string theResult = platform::com::BStrToUtf8(theText);
    SysFreeString(theText);
    return theResult;
}

TEST_F(QuickTimeState, PresentEngineIsAvailableAndChosenByBitmaps) {
    UseEngine(kEngine);
    Reference theReference;
    EXPECT_EQ(0, theReference.error);
    EXPECT_EQ(1, theReference.available);
    EXPECT_TRUE(IsQuickTimeAvailable());
    int32_t theMajor = 0, theMinor = 0, theFix = 0;
    EXPECT_EQ(0, GetQuickTimeVersion(&theMajor, &theMinor, &theFix));
    // Major and minor are joined into one number, so version 4.1 gives 41 and the engine under
    // test has to be newer than that.
    EXPECT_GT(theMajor * 10 + theMinor, 41);
    Bitmap theBitmap;
    EXPECT_TRUE(theBitmap.UsesQuickTime());
    // The choice can be refused for one bitmap even while QuickTime is running, and it is already
    // visible before SetSize.
    Bitmap theDIBOnly(AllowQuickTime::No);
    EXPECT_FALSE(theDIBOnly.UsesQuickTime());
    ASSERT_EQ(0, theBitmap.SetSize(5, 4, 32, nullptr));
    EXPECT_NE(nullptr, theBitmap.GetGWorld());
    EXPECT_TRUE(bool(theBitmap.GetHDC()));
}

// All three rows end the same way for a bitmap, and none is an error to GetQuickTimeVersion: it
// returns 0 and reports version 0.0.0.
TEST_F(QuickTimeState, WithoutTheEngineOrWithUseQuickTimeOffBitmapsKeepDIBs) {
    struct Case {
        const char* what;
        std::string engine;
        int32_t useQuickTime;
        const char* text;
    };
    const Case kCases[] = {
        {"missing library", (mDir / "absent.so").string(), 1, "QuickTime Not Installed (-2092)"},
        {"no library named", "", 1, "QuickTime Not Installed (-2092)"},
        {"UseQuickTime 0", kEngine, 0, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Engine and preference take effect at the next start, so whatever still runs from the row
        // before has to be shut down first.
        ShutDownQuickTime();
        UseEngine(c.engine);
        // The rows with an unusable library write 1 explicitly, so that the library is the only
        // reason for the refusal and the last row's 0 is the only reason in its case.
        ASSERT_EQ(0, WritePrefLong("UseQuickTime", c.useQuickTime));
        {
            // The inner scope drops the reference before the settings text is asked for, so that
            // the text comes from a start of its own.
            Reference theReference;
            EXPECT_EQ(0, theReference.available);
            EXPECT_FALSE(IsQuickTimeAvailable());
            Bitmap theBitmap;
            EXPECT_FALSE(theBitmap.UsesQuickTime());
            // Starting at -1 shows that the call writes the values: left untouched, they would add
            // up to -3.
            int32_t theMajor = -1, theMinor = -1, theFix = -1;
            EXPECT_EQ(0, GetQuickTimeVersion(&theMajor, &theMinor, &theFix));
            EXPECT_EQ(0, theMajor + theMinor + theFix);
        }
        if (c.text != nullptr) {
            EXPECT_EQ(c.text, QuickTimeText());
        }
    }
}

TEST_F(QuickTimeState, UseQuickTimeIsReadOnlyWhenTheCountLeavesZero) {
    UseEngine(kEngine);
    ASSERT_EQ(0, WritePrefLong("UseQuickTime", 0));
    {
        Reference theFirst;
        EXPECT_EQ(0, theFirst.available);
        ASSERT_EQ(0, WritePrefLong("UseQuickTime", 1));
        // The count is already 1 here, so the new preference is not looked at and the first answer
        // stands. Only after both references are gone does theThird start from zero and read the
        // 1.
        Reference theSecond;
        EXPECT_EQ(0, theSecond.available);
    }
    Reference theThird;
    EXPECT_EQ(1, theThird.available);
}

TEST_F(QuickTimeState, UnloadPeriodZeroUnloadsAtEveryLastRelease) {
    UseEngine(kEngine);
    ASSERT_EQ(0, WritePrefLong("UnloadQuickTime", 1));
    ASSERT_EQ(0, WritePrefLong("UnloadQuickTimePeriod", 0));
    // The second round shows that an unloaded engine can be loaded again.
    for (int i = 0; i < 2; ++i) {
        {
            Reference theReference;
            EXPECT_EQ(1, theReference.available);
            EXPECT_NE(nullptr, platform::quicktime::LoadedEngine());
        }
        EXPECT_FALSE(IsQuickTimeAvailable());
        EXPECT_EQ(nullptr, platform::quicktime::LoadedEngine());
    }
    // With the default period the engine stays.
    ASSERT_EQ(0, WritePrefLong("UnloadQuickTimePeriod", 10000));
    { Reference theReference; }
    EXPECT_NE(nullptr, platform::quicktime::LoadedEngine());
}

TEST_F(QuickTimeState, SettingsTextNamesTheFullInstallation) {
    UseEngine(kEngine);
    int32_t theMajor = 0, theMinor = 0, theFix = 0;
    {
        // The version is read under a reference that ends here, so the text below has to start
        // QuickTime itself.
        Reference theReference;
        ASSERT_EQ(0, GetQuickTimeVersion(&theMajor, &theMinor, &theFix));
    }
    EXPECT_EQ("QuickTime " + std::to_string(theMajor) + "." + std::to_string(theMinor) + "." + std::to_string(theFix) +
                  " Full Installation",
              QuickTimeText());
    // The stand-alone start nests in a running one and leaves it running.
    Reference theReference;
    // The text is dropped on purpose: only the effect of the call on the running reference is
    // tested.
    QuickTimeText();
    EXPECT_TRUE(IsQuickTimeAvailable());
}

// Run in a child process (the start failure is reported once per process): MV_FAKE_QT_VERSION names
// the version the stand-in engine answers.
TEST_F(QuickTimeState, DISABLED_StartWithTheFakeEngine) {
    UseEngine(MV_FAKE_QUICKTIME);
    // Two full starts in one process show whether the failure is reported again; the parent test
    // expects a single warning over both.
    for (int i = 0; i < 2; ++i) {
        {
            Reference theReference;
            // The parent test searches the output for this exact text, so the format must match
            // the strings in its table.
            std::printf("available=%d error=%d\n", theReference.available, theReference.error);
        }
        ShutDownQuickTime();  // the next reference starts it again
    }
    std::printf("events=[%s]\n", Events().c_str());
}

// The version digits read as major, minor, fix: 04020000 is the 4.0.2 of the warning, 04100000 is
// 4.1. A version that is too old makes QuickTime unavailable but leaves the error at 0.
TEST(QuickTimeVersion, TooOldIsReportedOnceAndNotAvailable) {
    struct Case {
        const char* version;
        const char* available;
        size_t warnings;
    };
    const Case kCases[] = {{"04020000", "available=0 error=0", 1}, {"04100000", "available=1 error=0", 0}};
    mvtest::TempDir theDir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.version);
        // The child inherits the environment, so the version has to be set before the program is
        // run.
        mvtest::ScopedEnv theVersion("MV_FAKE_QT_VERSION", std::string(c.version));
        // The test binary runs itself again, because a report made once per process needs a fresh
        // process for each row. The filter must name the disabled test exactly, and the other flag
        // is what lets it run.
        const auto theRun = mvtest::RunProgram(
            "/proc/self/exe",
            {"--gtest_also_run_disabled_tests", "--gtest_filter=QuickTimeState.DISABLED_StartWithTheFakeEngine"},
            theDir.path());
        ASSERT_EQ(0, theRun.exitCode) << theRun.out << theRun.err;
        // This also guards the filter: if it matched no test, the line would be missing and the
        // row would fail.
        EXPECT_NE(std::string::npos, theRun.out.find(c.available)) << theRun.out;
        size_t theWarnings = 0;
        // Stepping one past each match keeps the search from finding the same warning again.
        for (size_t at = 0; (at = theRun.out.find("QuickTime 4.0.2 is too old. Please upgrade.", at)) != std::string::npos; ++at)
            ++theWarnings;
        EXPECT_EQ(c.warnings, theWarnings) << theRun.out;
    }
}

TEST(QuickTimeValues, MacErrorsAsWindowsErrors) {
    // Several Mac codes can share one Windows code, as -5000 and -54 do, so the mapping cannot be
    // reversed. The codes -1 and -2003 come back with their value unchanged, sign-extended to 32
    // bits.
    const std::pair<int16_t, int32_t> kRows[] = {
        {0, 0},    {-5000, 5}, {-54, 5},    {-108, 8},   {-50, 87},  {-48, 52},    {-47, 148}, {-43, 2},
        {-39, 38}, {-37, 161}, {-36, 1117}, {-34, 112},  {-23, 110}, {-1, -1},     {1, 0xA001}, {-2003, int32_t(0xFFFFF82D)},
    };
    for (const auto& [theMac, theWin] : kRows) EXPECT_EQ(theWin, MacErrorToWinError(theMac)) << theMac;
}

TEST(QuickTimeValues, RectanglesAndMatrices) {
    // RECT is given as left, top, right, bottom, while the QuickDraw fields are checked by name,
    // so swapped sides would show.
    const qt::QDRect theRect = RectToQDRect(platform::gdi::RECT{1, 2, 70000, -5});
    EXPECT_EQ(2, theRect.top);
    EXPECT_EQ(1, theRect.left);
    EXPECT_EQ(-5, theRect.bottom);
    EXPECT_EQ(int16_t(70000), theRect.right);  // cut to 16 bits
    platform::gdi::RECT theBack;
    QDRectToRect(&theBack, &theRect);
    // The way back cannot restore the lost bits: 70000 - 65536 = 4464.
    EXPECT_EQ(4464, theBack.right);
    AffineMatrix theAffine;
    theAffine.a = 2.0f, theAffine.b = 0.5f, theAffine.c = -1.0f, theAffine.d = 1.0f, theAffine.tx = 10.25f, theAffine.ty = -3.0f;
    qt::Matrix theMatrix;
    MatrixToQTMatrix(theAffine, &theMatrix);
    // The first two columns are 16.16 fixed point, so 0.5 is 0x8000 and 10.25 is 0xA4000. The last
    // column has 30 fraction bits, which makes 1 << 30 the value 1. The translation sits in the
    // third row.
    const qt::Fixed kWant[3][3] = {{0x20000, 0x8000, 0}, {-0x10000, 0x10000, 0}, {0xA4000, -0x30000, 1 << 30}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(kWant[r][c], theMatrix.m[r][c]) << r << "," << c;
}

TEST_F(QuickTimeState, QuickTimeBackEndRefusesSidesAbove32000) {
    UseEngine(kEngine);
    Reference theReference;
    ASSERT_EQ(1, theReference.available);
    // Declared after the reference, the bitmap is destroyed before it, while QuickTime is still
    // running.
    BitmapQT theBitmap;
    EXPECT_EQ(87, theBitmap.Create(32, 32001, 1));
    EXPECT_EQ(nullptr, theBitmap.GetGWorld());
    int32_t theDepth, theWidth, theHeight;
    EXPECT_EQ(0, theBitmap.GetInfo(theDepth, theWidth, theHeight));
    // The same object is used again after the refusal, which shows that a failed Create leaves it
    // empty and usable.
    ASSERT_EQ(0, theBitmap.Create(kGrayDepth, 3, 2));
    EXPECT_EQ(2, theBitmap.GetInfo(theDepth, theWidth, theHeight));
    EXPECT_EQ(kGrayDepth, theDepth);
}

}  // namespace
