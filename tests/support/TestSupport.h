// Helpers shared by every test program: a private temporary folder and a scoped environment variable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mvtest {

// A fresh folder under the system temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return mPath; }
    std::filesystem::path operator/(const std::string& inName) const { return mPath / inName; }

private:
    std::filesystem::path mPath;
};

// Sets (or, with nullopt, unsets) an environment variable and restores the previous value on destruction.
class ScopedEnv {
public:
    ScopedEnv(std::string inName, const std::optional<std::string>& inValue);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mPrevious;
};

// Reads a whole file into a byte string (empty when it cannot be read).
std::string ReadFileBytes(const std::filesystem::path& inPath);

// Writes bytes to a file, replacing it.
void WriteFileBytes(const std::filesystem::path& inPath, const std::string& inBytes);

// What a program run by RunProgram did: its exit code (128 + signal when killed, -1 when it could not
// start) and its standard output and error.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments and the current environment, inInput as its standard input (empty
// by default); its input and output pass through files in inFolder (stdin.txt, out.txt, err.txt).
ProgramRun RunProgram(const std::string& inProgram, const std::vector<std::string>& inArguments,
                      const std::filesystem::path& inFolder, std::string_view inInput = {});

}  // namespace mvtest
