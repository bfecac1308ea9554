/*
 * Makes the test fonts by running a Python script into a temporary folder, and copies such folders
 * for tests that change them. The folder belongs to a function static, so it lasts until the
 * program ends.
 */
#include "tests/pssrc/font/FinderFonts.h"

#include <memory>

#include "tests/support/TestSupport.h"

namespace findertest {

const std::filesystem::path& finderFonts() {
    static const std::unique_ptr<mvtest::TempDir> theDir = [] {
        auto theNew = std::make_unique<mvtest::TempDir>();
        const mvtest::ProgramRun theRun = mvtest::RunProgram(
            "/usr/bin/python3", {MV_SOURCE_DIR "/tests/pssrc/font/make_finder_fonts.py", theNew->path().string()}, theNew->path());
        // A failed run is remembered too: later calls return theNone without starting Python
        // again.
        if (theRun.exitCode != 0) theNew.reset();
        return theNew;
    }();
    static const std::filesystem::path theNone;
    return theDir ? theDir->path() : theNone;
}

void copyFolder(const std::filesystem::path& inFrom, const std::filesystem::path& inTo) {
    std::filesystem::create_directories(inTo);
    std::filesystem::copy(inFrom, inTo, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace findertest
