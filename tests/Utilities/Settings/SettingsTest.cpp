/*
 * Exercises the settings store: typed reads that fall back to defaults, writes, folder texts, the
 * search for a PostScript renderer, and the functions libMorvellan6.so exports over the same
 * values. MORVELLAN_REGISTRY points at a new temporary folder in each test, so each starts with
 * nothing stored and leaves nothing to the next. The variable belongs to the whole process, which
 * is why a value put through the loaded library can be read back here directly. The renderer found
 * is remembered beyond one test, so tests that look for it call ForgetPSRendererForTesting first.
 */
#include "Utilities/Settings/GhostscriptDiscovery.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/BStr.h"
#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reg = platform::registry;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // mDir must stay declared before mEnv, whose initializer reads its path. Destruction runs the
    // other way round, so mEnv ends while the folder still exists.
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mEnv{"MORVELLAN_REGISTRY", mDir.path().string()};

    // Goes past the WritePref functions to store raw REG_BINARY data of an exact length, so a test
    // can give a setting a type or an embedded NUL that those would not write.
    static void StoreBytes(const char* inName, const std::string& inBytes) {
        reg::SetValue(reg::Root::LocalMachine, kPrefKeyPath, inName, reg::REG_BINARY, inBytes.data(), inBytes.size());
    }
};

TEST_F(SettingsTest, AnEmptyRegistryReadsEveryDefault) {
    EXPECT_EQ(2000, ReadSetting(Setting::MaxSize));
    EXPECT_EQ(65535, ReadSetting(Setting::LogMaxFileSize));
    EXPECT_EQ(8, ReadSetting(Setting::QTPointSampleDepth));
    EXPECT_EQ(0, ReadSetting(Setting::LogErrors));
    EXPECT_EQ(1, ReadSetting(Setting::UseMutexDispatch));
    EXPECT_EQ(10000, ReadSetting(Setting::UnloadQuickTimePeriod));
    EXPECT_STREQ("VetJPEGs", SettingInfo(Setting::VetJPEGs).name);
    EXPECT_EQ("/tmp/", GetLogDirectory());
    EXPECT_EQ("/usr/share/color/icc/", GetColorProfileDirectory());
    EXPECT_EQ("0.001", GetEpsMinLineWidth());
}

TEST_F(SettingsTest, OnlyANumberIsReadAsANumber) {
    // The event file lies in the test's own folder, so the counts below cover only what this test
    // caused to be reported.
    mvtest::ScopedEnv theEventFile("MORVELLAN_EVENTLOG", (mDir.path() / "events.txt").string());
    struct Case {
        const char* name;  // one setting a case: each setting and type is reported once a process
        uint32_t type;
        std::string stored;
        int32_t expected;
        bool reported;
    } const kCases[] = {
        {"NumberFour", reg::REG_DWORD, std::string("\x10\x27\0\0", 4), 10000, false},
        {"NumberText", reg::REG_BINARY, "10", 0x11223344, true},  // "10" laid over the default would be 0x11223031
        {"NumberTwoBytes", reg::REG_BINARY, std::string("\x34\x12", 2), 0x11223344, true},
        {"NumberString", reg::REG_SZ, std::string("10\0", 3), 0x11223344, true},
        {"NumberShortDword", reg::REG_DWORD, std::string("\x7f", 1), 0x11223344, true},
        {"NumberEmpty", reg::REG_BINARY, std::string(), 0x11223344, true},
    };
    for (const Case& c : kCases) {
        reg::SetValue(reg::Root::LocalMachine, kPrefKeyPath, c.name, c.type, c.stored.data(), c.stored.size());
        // Three reads of each setting: the count of one below then shows that the repeats stay
        // silent. The first case reads the little-endian bytes 10 27 00 00 as 0x2710, which is
        // 10000.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.expected, ReadPrefLong(c.name, 0x11223344)) << c.name;
    }
    const std::string theEvents = mvtest::ReadFileBytes(mDir.path() / "events.txt");
    for (const Case& c : kCases) {
        size_t theCount = 0;
        // The space after the name keeps it from matching the beginning of a longer setting name;
        // each search resumes one character past the last hit.
        for (size_t at = theEvents.find(std::string("setting ") + c.name + " "); at != std::string::npos;
             at = theEvents.find(std::string("setting ") + c.name + " ", at + 1))
            ++theCount;
        EXPECT_EQ(theCount, c.reported ? 1u : 0u) << c.name << "\n" << theEvents;
    }
    // 287454020 is 0x11223344 in decimal, the default passed by the caller and not one from the
    // settings table.
    EXPECT_NE(theEvents.find("The setting NumberText holds a value of type REG_BINARY (2 bytes), which it does not read; "
                             "its default 287454020 is used."),
              std::string::npos)
        << theEvents;

    // The picture limit as a text stays the default, however a later number changes it.
    StoreBytes("MaxSize", "10");
    EXPECT_EQ(2000, ReadSetting(Setting::MaxSize));
    // Replaces the binary value of the same name with a number, and the next read must see it, so
    // neither the default nor the earlier mismatch may be kept as the answer.
    ASSERT_EQ(ERROR_SUCCESS, WritePrefLong("MaxSize", 10));
    EXPECT_EQ(10, ReadSetting(Setting::MaxSize));
    EXPECT_EQ(TooBigText(), "Image is bigger than the maximum we allow. This maximum can only be changed by a System "
                            "Administrator. The largest picture allowed is 10 x 10 pixels (the setting MaxSize).");
    // A negative limit comes back as stored: ReadSetting does not clamp it or put the default in
    // its place.
    ASSERT_EQ(ERROR_SUCCESS, WritePrefLong("MaxSize", -5));
    EXPECT_EQ(-5, ReadSetting(Setting::MaxSize));

    // A text setting stored as a number is not read as text.
    const uint32_t theNumber = 0x41414141;
    // Taken as text, these four bytes would read "AAAA"; the type has to decide before the bytes
    // are looked at.
    reg::SetValue(reg::Root::LocalMachine, kPrefKeyPath, "LogDirectory", reg::REG_DWORD, &theNumber, sizeof theNumber);
    EXPECT_EQ("/tmp/", GetLogDirectory());
}

TEST_F(SettingsTest, StringsRespectCapacityAndExpandEnvironmentStrings) {
    mvtest::ScopedEnv theVar("MV_TEST_LOGS", "/srv/logs");
    std::string theText = "%MV_TEST_LOGS%/canvas";
    ASSERT_EQ(ERROR_SUCCESS, WritePrefString("LogDirectory", theText.data(), theText.size()));
    EXPECT_EQ("/srv/logs/canvas/", GetLogDirectory());
    // The capacity counts the terminating NUL: the text has 21 characters, so 22 is just enough
    // and 21 gives the default. ReadPrefString also returns the variable unexpanded; expansion and
    // the closing slash come from GetLogDirectory.
    EXPECT_EQ(theText, ReadPrefString("LogDirectory", "dflt", theText.size() + 1));
    EXPECT_EQ("dflt", ReadPrefString("LogDirectory", "dflt", theText.size()));  // does not fit: the default

    // 260 characters are too many for the folder setting, which falls back to its default and does
    // not cut the text short.
    std::string theLong(260, 'a');
    WritePrefString("LogDirectory", theLong.data(), theLong.size());
    EXPECT_EQ("/tmp/", GetLogDirectory());

    // A variable that is not set stays in the text as written, and so does the unpaired percent
    // sign at the end.
    std::string theUnknown = "%MV_NO_SUCH_VARIABLE%/x%";
    WritePrefString("ColorProfileDirectory", theUnknown.data(), theUnknown.size());
    EXPECT_EQ(theUnknown + "/", GetColorProfileDirectory());

    StoreBytes("EpsMinLineWidth", std::string("0.5\0junk", 8));  // a text ends at its NUL
    EXPECT_EQ("0.5", GetEpsMinLineWidth());
    EXPECT_TRUE(ReadPrefBinary("Missing").empty());
    // The binary read keeps all 8 bytes, NUL and "junk" included, where the text read above
    // stopped after 3.
    EXPECT_EQ(8u, ReadPrefBinary("EpsMinLineWidth").size());
}

TEST_F(SettingsTest, ModulePathIsReadOnlyOnThisMachine) {
    ASSERT_EQ(ERROR_SUCCESS, WriteModulePath("/opt/morvellan/libMorvellan6.so"));
    std::string thePath;
    // A null machine name and "localhost" both mean this machine; the name of another host is
    // refused with ERROR_BAD_NETPATH and no connection is needed for the test.
    ASSERT_EQ(ERROR_SUCCESS, ReadModulePath(nullptr, thePath));
    EXPECT_EQ("/opt/morvellan/libMorvellan6.so", thePath);
    EXPECT_EQ(ERROR_SUCCESS, ReadModulePath("localhost", thePath));
    EXPECT_EQ(ERROR_BAD_NETPATH, ReadModulePath("some-other-server", thePath));
}

TEST_F(SettingsTest, AnotherProcessSeesAWriteAtItsNextRead) {
    // This read before the fork matters: if the parent kept its first answer, the last line would
    // still see 2000.
    EXPECT_EQ(2000, ReadSetting(Setting::MaxSize));
    pid_t pid = fork();
    // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes a
    // copy of its buffered output. Its exit code carries the result of the write, since a failed
    // expectation in the child would not reach the parent.
    if (pid == 0) _exit(WritePrefLong("MaxSize", 1234) == ERROR_SUCCESS ? 0 : 1);
    int theStatus = 0;
    waitpid(pid, &theStatus, 0);
    ASSERT_TRUE(WIFEXITED(theStatus) && WEXITSTATUS(theStatus) == 0);
    EXPECT_EQ(1234, ReadSetting(Setting::MaxSize));
}

TEST_F(SettingsTest, ExportedFunctionsReadAndWriteTheSettings) {
    void* theLibrary = dlopen(MV_BINARY_DIR "/libMorvellan6.so", RTLD_NOW);
    ASSERT_NE(nullptr, theLibrary);
    // Both helpers look a function up by its exported name and cast it to the expected signature;
    // dlsym gives null for a name the library does not export.
    auto theGet = [&](const char* inName) { return reinterpret_cast<int32_t (*)()>(dlsym(theLibrary, inName)); };
    auto thePut = [&](const char* inName) { return reinterpret_cast<void (*)(int32_t)>(dlsym(theLibrary, inName)); };
    ASSERT_NE(nullptr, theGet("_NSettings_get_MaxSize"));
    EXPECT_EQ(2000, theGet("_NSettings_get_MaxSize")());
    EXPECT_EQ(65535, theGet("_NSettings_get_LogMaxFileSize")());

    thePut("_NSettings_put_QTLoad")(0);  // names its own setting
    EXPECT_EQ(0, theGet("_NSettings_get_QTLoad")());
    EXPECT_EQ(0, ReadSetting(Setting::UseQuickTime));
    // The exported name differs from the stored one here too: PSPDFImport writes PSImport, and
    // APSImport must keep its 1.
    thePut("_NSettings_put_PSPDFImport")(0);
    EXPECT_EQ(0, ReadSetting(Setting::PSImport));
    EXPECT_EQ(1, ReadSetting(Setting::APSImport));

    // What the put functions wrote is what the registry tool shows.
    mvtest::TempDir theDir;
    // The tool runs as a separate process and reaches the same registry through
    // MORVELLAN_REGISTRY, so the dump shows what was really stored and under which value names.
    const mvtest::ProgramRun theDump = mvtest::RunProgram(
        MV_BINARY_DIR "/mvreg", {"dump", "HKLM\\SOFTWARE\\Kestrelwynd\\MorvellanCOM\\6"}, theDir.path());
    EXPECT_EQ(0, theDump.exitCode) << theDump.err;
    EXPECT_NE(std::string::npos, theDump.out.find("\"UseQuickTime\"=dword:00000000"));
    EXPECT_NE(std::string::npos, theDump.out.find("\"PSImport\"=dword:00000000"));
}

// An executable file standing in for the renderer.
void MakeExecutable(const std::filesystem::path& inPath) {
    std::filesystem::create_directories(inPath.parent_path());
    mvtest::WriteFileBytes(inPath, "#!/bin/sh\n");
    // The execute bits make the script count as a program that can be run, not just a file of the
    // right name.
    chmod(inPath.c_str(), 0755);
}

// Two numbered subkeys compete and 8.54 must win over 8.50, while "Product" is not a number and
// must be passed over although it also holds a GS_DLL. Only the two gs files exist on disk; the
// libgs.so paths are no more than registry text.
TEST_F(SettingsTest, RendererDiscoveryTakesTheLastNumberedInstallation) {
    MakeExecutable(mDir / "gs850/bin/gs");
    MakeExecutable(mDir / "gs854/bin/gs");
    const char* theKey = "SOFTWARE\\GNU Ghostscript";
    reg::SetString(reg::Root::LocalMachine, std::string(theKey) + "\\8.50", "GS_DLL", (mDir / "gs850/bin/libgs.so").string());
    reg::SetString(reg::Root::LocalMachine, std::string(theKey) + "\\8.54", "GS_DLL", (mDir / "gs854/bin/libgs.so").string());
    reg::SetString(reg::Root::LocalMachine, std::string(theKey) + "\\Product", "GS_DLL", "/elsewhere/libgs.so");

    ForgetPSRendererForTesting();  // another test may have found the installed one
    std::string theValue;
    EXPECT_EQ(ERROR_SUCCESS, ReadVersionedRegValue(theKey, "GS_DLL", theValue));
    EXPECT_EQ((mDir / "gs854/bin/libgs.so").string(), theValue);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadVersionedRegValue("SOFTWARE\\AFPL Ghostscript", "GS_DLL", theValue));
    // theValue still held the path found before, so the failed lookup must have cleared it.
    EXPECT_EQ("", theValue);
    // The renderer is the gs program in the same folder as the library that GS_DLL names.
    EXPECT_EQ((mDir / "gs854/bin/gs").string(), FindPSRenderer());
}

// Version subkeys are numbers in the C locale: "0.9" is not taken for 0 under a comma-decimal locale.
TEST_F(SettingsTest, VersionSubkeysIgnoreTheHostLocale) {
    mvtest::ScopedCommaLocale theLocale;
    MV_REQUIRE_COMMA_LOCALE(theLocale);
    const char* theKey = "SOFTWARE\\GNU Ghostscript";
    reg::SetString(reg::Root::LocalMachine, std::string(theKey) + "\\0.9", "GS_DLL", "/opt/gs09/libgs.so");
    std::string theValue;
    // A parser that follows the locale would stop at the point and leave ".9" unread, so the only
    // subkey here would be missed.
    EXPECT_EQ(ERROR_SUCCESS, ReadVersionedRegValue(theKey, "GS_DLL", theValue));
    EXPECT_EQ("/opt/gs09/libgs.so", theValue);
}

TEST_F(SettingsTest, RendererDiscoveryNeverSearchesTheCurrentFolder) {
    MakeExecutable(mDir / "gs");
    std::filesystem::path theOld = std::filesystem::current_path();
    std::filesystem::current_path(mDir.path());
    // Both "." and "relative" depend on the current folder, and "." would lead straight to the gs
    // made above. The absolute entry names a folder that was not created.
    mvtest::ScopedEnv thePath("PATH", ".:relative:" + (mDir / "bin").string());
    ForgetPSRendererForTesting();
    std::string theFound = FindPSRenderer();
    // The current folder belongs to the whole process, so it is put back before the check and
    // before mDir goes away.
    std::filesystem::current_path(theOld);
    // Only the planted path is ruled out, because the search may rightly find a renderer installed
    // elsewhere on the machine.
    EXPECT_NE((mDir / "gs").string(), theFound);
}

}  // namespace

namespace {

TEST(ExportedRegistrationTest, RegisterWritesTheModulePathAndTheEventSource) {
    mvtest::TempDir theDir;
    mvtest::ScopedEnv theEnv("MORVELLAN_REGISTRY", theDir.path().string());
    void* theLibrary = dlopen(MV_BINARY_DIR "/libMorvellan6.so", RTLD_NOW);
    ASSERT_NE(nullptr, theLibrary);
    auto theRegister = reinterpret_cast<int32_t (*)(int32_t*)>(dlsym(theLibrary, "_NSettings_register_NET"));
    ASSERT_NE(nullptr, theRegister);
    // Starts at 0 so that the 1 checked below can only come from the call.
    int32_t theFlag = 0;
    EXPECT_EQ(ERROR_SUCCESS, theRegister(&theFlag));
    EXPECT_EQ(1, theFlag);
    std::string thePath;
    ASSERT_EQ(ERROR_SUCCESS, ReadModulePath(nullptr, thePath));
    EXPECT_NE(std::string::npos, thePath.find("libMorvellan6.so")) << thePath;
    reg::Value theValue;
    EXPECT_EQ(ERROR_SUCCESS, reg::GetValue(reg::Root::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Morvellan",
                                           "EventMessageFile", theValue));
}

}  // namespace

namespace {

// Each BSTR a get function returns belongs to the caller, who frees it with SysFreeString. A put
// function leaves its argument with the caller, so the test frees that one as well.
TEST(ExportedFolderSettingsTest, FoldersTravelAsBStrs) {
    mvtest::TempDir theDir;
    mvtest::ScopedEnv theEnv("MORVELLAN_REGISTRY", theDir.path().string());
    void* theLibrary = dlopen(MV_BINARY_DIR "/libMorvellan6.so", RTLD_NOW);
    ASSERT_NE(nullptr, theLibrary);
    using Get = BSTR (*)();
    using Put = void (*)(BSTR);
    auto theGet = reinterpret_cast<Get>(dlsym(theLibrary, "_NSettings_get_LogDirectory"));
    auto thePut = reinterpret_cast<Put>(dlsym(theLibrary, "_NSettings_put_LogDirectory"));
    ASSERT_TRUE(theGet && thePut);

    BSTR theDefault = theGet();
    EXPECT_EQ(u"/tmp/", platform::com::BStrView(theDefault));
    SysFreeString(theDefault);

    BSTR theFolder = platform::com::AllocBStr(u"/var/log/m\u00f6rvellan");
    thePut(theFolder);
    SysFreeString(theFolder);
    EXPECT_EQ("/var/log/m\xc3\xb6rvellan/", GetLogDirectory());  // stored as UTF-8
    BSTR theRead = theGet();
    EXPECT_EQ(u"/var/log/m\u00f6rvellan/", platform::com::BStrView(theRead));
    SysFreeString(theRead);

    // A null BSTR counts as an empty string. The stored empty text is not the same as a missing
    // value: it gives neither the default "/tmp/" nor a lone slash.
    thePut(nullptr);  // an empty text: the folder setting reads empty
    EXPECT_EQ("", GetLogDirectory());
    auto theProfiles = reinterpret_cast<Get>(dlsym(theLibrary, "_NSettings_get_ColorProfileDirectory"));
    BSTR theProfileFolder = theProfiles();
    EXPECT_EQ(u"/usr/share/color/icc/", platform::com::BStrView(theProfileFolder));
    SysFreeString(theProfileFolder);

    auto theQuickTime = reinterpret_cast<Get>(dlsym(theLibrary, "_NSettings_get_QuickTime"));
    BSTR theInstallation = theQuickTime();
    EXPECT_EQ(u"QuickTime 7.7.9 Full Installation", platform::com::BStrView(theInstallation));  // the engine built here
    SysFreeString(theInstallation);
    EXPECT_EQ(1, reinterpret_cast<int32_t (*)()>(dlsym(theLibrary, "_NSettings_get_GhostscriptOK"))());  // gs is installed
}

}  // namespace
