#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mvtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mvtest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

ScopedEnv::ScopedEnv(std::string inName, const std::optional<std::string>& inValue) : mName(std::move(inName)) {
    if (const char* old = std::getenv(mName.c_str())) mPrevious = old;
    if (inValue) setenv(mName.c_str(), inValue->c_str(), 1);
    else unsetenv(mName.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (mPrevious) setenv(mName.c_str(), mPrevious->c_str(), 1);
    else unsetenv(mName.c_str());
}

std::string ReadFileBytes(const std::filesystem::path& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& inPath, const std::string& inBytes) {
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out.write(inBytes.data(), static_cast<std::streamsize>(inBytes.size()));
}

}  // namespace mvtest
