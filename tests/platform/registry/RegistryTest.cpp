/*
 * Checks the registry calls against a store kept as ordinary files under the folder that
 * MORVELLAN_REGISTRY names. The fixture points that variable at a temporary folder of its own, so
 * a test starts from an empty tree and shares no keys with the others. Most tests write through
 * the registry calls and read back through them. Those on damage and failed writes also go beneath
 * the calls and change the files directly, so they depend on the layout on disk. The last one
 * forks writers that compete for a single value.
 */
#include "platform/kernel/Win32Error.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace reg = platform::registry;
namespace fs = std::filesystem;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // Must stay declared before mEnv, whose initialiser reads this path. Members are destroyed in
    // reverse order, so the variable is given up before the folder object goes.
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mEnv{"MORVELLAN_REGISTRY", mDir.path().string()};

    // Keeps every stored byte, the closing zero of a string value included, so expected texts must
    // spell that zero out.
    static std::string Text(const reg::Value& v) { return std::string(v.data.begin(), v.data.end()); }
};

TEST_F(RegistryTest, ValuesRoundTripWithTheirTypes) {
    // 2000 as a little-endian double word: 0x07D0 is stored as D0 07 00 00.
    const uint8_t theDword[] = {0xD0, 0x07, 0, 0};
    ASSERT_EQ(ERROR_SUCCESS, reg::SetValue(reg::Root::LocalMachine, "SOFTWARE\\A", "Num", reg::REG_DWORD, theDword, 4));
    ASSERT_EQ(ERROR_SUCCESS, reg::SetString(reg::Root::ClassesRoot, "CLSID\\{X}\\InprocServer32", "", "/lib/x.so"));
    ASSERT_EQ(ERROR_SUCCESS, reg::SetValue(reg::Root::LocalMachine, "SOFTWARE\\A", "Empty", reg::REG_BINARY, nullptr, 0));

    reg::Value v;
    // Key and value names are asked for in another case than they were written in; both must still
    // match.
    ASSERT_EQ(ERROR_SUCCESS, reg::GetValue(reg::Root::LocalMachine, "software\\a", "NUM", v));
    EXPECT_EQ(reg::REG_DWORD, v.type);
    EXPECT_EQ(std::vector<uint8_t>(theDword, theDword + 4), v.data);
    ASSERT_EQ(ERROR_SUCCESS, reg::GetValue(reg::Root::ClassesRoot, "CLSID\\{x}\\InprocServer32", "", v));
    EXPECT_EQ(reg::REG_SZ, v.type);
    // Nine characters and the zero that SetString stores. The explicit length 10 is needed because
    // a plain literal would end at the zero.
    EXPECT_EQ(std::string("/lib/x.so\0", 10), Text(v));
    // v still holds the ten bytes of the previous read, so this also shows that an empty value
    // clears old data.
    ASSERT_EQ(ERROR_SUCCESS, reg::GetValue(reg::Root::LocalMachine, "SOFTWARE\\A", "Empty", v));
    EXPECT_TRUE(v.data.empty());
    // The two roots are apart.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, reg::GetValue(reg::Root::ClassesRoot, "SOFTWARE\\A", "Num", v));
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
    reg::Value v;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, reg::GetValue(reg::Root::LocalMachine, "SOFTWARE\\None", "X", v));
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, "SOFTWARE\\None"));
    EXPECT_TRUE(reg::EnumKeys(reg::Root::LocalMachine, "SOFTWARE\\None").empty());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, reg::DeleteValue(reg::Root::LocalMachine, "SOFTWARE", "X"));

    // Hides the fixture's setting until the test ends. A root folder that does not exist must read
    // as an empty registry, not as another kind of error.
    mvtest::ScopedEnv theNowhere("MORVELLAN_REGISTRY", "/nonexistent/registry/folder");
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, reg::GetValue(reg::Root::LocalMachine, "SOFTWARE", "X", v));
}

TEST_F(RegistryTest, EnumerationKeepsCaseAndSortsWithoutRegardToCase) {
    for (const char* theKey : {"zeta", "Alpha", "beta"}) reg::CreateKey(reg::Root::LocalMachine, std::string("K\\") + theKey);
    for (const char* theName : {"b", "A", "C"}) reg::SetString(reg::Root::LocalMachine, "K", theName, "");
    reg::CreateKey(reg::Root::LocalMachine, "K\\ALPHA");  // the same key again: keeps its first spelling
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "zeta"}), reg::EnumKeys(reg::Root::LocalMachine, "K"));
    // The mixed case matters here: plain byte order would give A, C, b, since capitals come before
    // small letters.
    EXPECT_EQ((std::vector<std::string>{"A", "b", "C"}), reg::EnumValues(reg::Root::LocalMachine, "K"));
}

TEST_F(RegistryTest, AnyNameStaysInsideTheTree) {
    const std::vector<std::string> theNames = {"..", ".", "a/b", "../../escape", "100%", "with space", ".hidden", "="};
    // All names are written before one is read, and each value holds its own name, so two names
    // that fell on the same file would show up as a wrong text.
    for (const std::string& theName : theNames) {
        ASSERT_EQ(ERROR_SUCCESS, reg::SetString(reg::Root::LocalMachine, "K\\" + theName, theName, theName)) << theName;
    }
    for (const std::string& theName : theNames) {
        reg::Value v;
        ASSERT_EQ(ERROR_SUCCESS, reg::GetValue(reg::Root::LocalMachine, "K\\" + theName, theName, v)) << theName;
        EXPECT_EQ(theName + '\0', Text(v));
    }
    EXPECT_EQ(theNames.size(), reg::EnumKeys(reg::Root::LocalMachine, "K").size());
    for (const auto& theEntry : fs::recursive_directory_iterator(mDir.path()))
        EXPECT_EQ(0u, theEntry.path().string().find(mDir.path().string()));
    EXPECT_FALSE(fs::exists(mDir.path().parent_path() / "escape"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, reg::SetString(reg::Root::LocalMachine, "K", std::string(300, 'x'), ""));
}

TEST_F(RegistryTest, DeletingAKeyRemovesItsWholeTree) {
    reg::SetString(reg::Root::ClassesRoot, "CLSID\\{A}\\InprocServer32", "", "x");
    reg::SetString(reg::Root::ClassesRoot, "CLSID\\{B}", "", "y");
    ASSERT_EQ(ERROR_SUCCESS, reg::DeleteKeyTree(reg::Root::ClassesRoot, "clsid\\{a}"));
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, "CLSID\\{A}\\InprocServer32"));
    EXPECT_EQ(std::vector<std::string>{"{B}"}, reg::EnumKeys(reg::Root::ClassesRoot, "CLSID"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, reg::DeleteKeyTree(reg::Root::ClassesRoot, "CLSID\\{A}"));
    // An empty path would name the root itself, which must not be deleted; which error comes back
    // is left open.
    EXPECT_NE(ERROR_SUCCESS, reg::DeleteKeyTree(reg::Root::ClassesRoot, ""));
}

TEST_F(RegistryTest, DamagedValueFileReadsAsInvalidData) {
    reg::SetString(reg::Root::LocalMachine, "K", "V", "text");
    // The value's file is its lower-case name after an equals sign, in the folder of the
    // lower-case key. The length 8 keeps the zero bytes, which would otherwise end the text after
    // its first byte.
    mvtest::WriteFileBytes(mDir.path() / "HKLM" / "k" / "=v", std::string("\x01\0\0\0\xff\xff\0\0", 8));
    reg::Value v;
    EXPECT_EQ(ERROR_INVALID_DATA, reg::GetValue(reg::Root::LocalMachine, "K", "V", v));
}

TEST_F(RegistryTest, AFailedWriteReturnsAnErrorAndKeepsTheOtherValues) {
    reg::SetString(reg::Root::LocalMachine, "K", "Kept", "safe");
    // A folder where the value's file belongs makes the final rename fail.
    fs::create_directories(mDir.path() / "HKLM" / "k" / "=blocked" / "inside");
    EXPECT_NE(ERROR_SUCCESS, reg::SetString(reg::Root::LocalMachine, "K", "Blocked", "lost"));
    reg::Value v;
    ASSERT_EQ(ERROR_SUCCESS, reg::GetValue(reg::Root::LocalMachine, "K", "Kept", v));
    EXPECT_EQ(std::string("safe\0", 5), Text(v));
    // rfind from position 0 gives 0 just when the name begins with .tmp, so a failed write must
    // have removed its temporary file.
    for (const auto& theEntry : fs::directory_iterator(mDir.path() / "HKLM" / "k"))
        EXPECT_NE(0u, theEntry.path().filename().string().rfind(".tmp", 0)) << "left a temporary file";
}

TEST_F(RegistryTest, ConcurrentWritersLeaveOneWholeValue) {
    constexpr int kWriters = 4, kRounds = 50;
    constexpr size_t kSize = 64 * 1024;
    std::vector<pid_t> theChildren;
    for (int w = 0; w < kWriters; ++w) {
        // The children inherit the environment, so they write to the same folder as this process.
        pid_t pid = fork();
        if (pid == 0) {
            // Each writer fills its value with one letter, a to d, so a mix of two writes is
            // visible in the bytes.
            std::string theBytes(kSize, static_cast<char>('a' + w));
            for (int i = 0; i < kRounds; ++i)
                reg::SetValue(reg::Root::LocalMachine, "K", "Shared", reg::REG_BINARY, theBytes.data(), theBytes.size());
            // Leaves without running destructors or returning to the test runner; otherwise the
            // child would clean up the fixture's folder and carry on with the tests.
            _exit(0);
        }
        theChildren.push_back(pid);
    }
    for (int i = 0; i < 200; ++i) {
        reg::Value v;
        // Until the first write lands there is nothing to read, so a failed read is skipped and
        // only the values that were read are judged.
        if (reg::GetValue(reg::Root::LocalMachine, "K", "Shared", v) != ERROR_SUCCESS) continue;
        // Comes before the comparison, which reads v.data[0] and so needs a value that is not
        // empty.
        ASSERT_EQ(kSize, v.data.size());
        ASSERT_EQ(std::vector<uint8_t>(kSize, v.data[0]), v.data) << "a torn value";
    }
    // Once all writers are reaped the value is settled, so the read below must succeed. Which
    // writer came last is not fixed, only that its value is whole.
    for (pid_t pid : theChildren) {
        int theStatus = 0;
        waitpid(pid, &theStatus, 0);
        EXPECT_TRUE(WIFEXITED(theStatus) && WEXITSTATUS(theStatus) == 0);
    }
    reg::Value v;
    ASSERT_EQ(ERROR_SUCCESS, reg::GetValue(reg::Root::LocalMachine, "K", "Shared", v));
    EXPECT_EQ(std::vector<uint8_t>(kSize, v.data[0]), v.data);
}

}  // namespace
