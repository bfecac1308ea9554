/*
 * Copies the three built ICC profiles into a temporary folder on the first call and returns that
 * same path from then on, or an empty path if any copy fails.
 */
#include "tests/pssrc/colour/ProfileFolder.h"

#include <system_error>

#include "tests/support/TestSupport.h"

namespace colourtest {

const std::filesystem::path& profileFolder() {
    namespace fs = std::filesystem;
    // Static, so the folder outlives the call; theFolder's initializer copies into it.
    static const mvtest::TempDir theDir;
    static const fs::path theFolder = [] {
        const fs::path theBuilt = fs::path(MV_BINARY_DIR) / "generated" / "icc";
        const char* const kNames[][2] = {{"SRGB.icc", "srgb.icc"}, {"GRAY.icc", "jqxgray.icc"}, {"CMYK.icc", "jqxcmyk.icc"}};
        for (const auto& theName : kNames) {
            std::error_code theError;
            fs::copy_file(theBuilt / theName[0], theDir.path() / theName[1], fs::copy_options::overwrite_existing, theError);
            if (theError) return fs::path();
        }
        return theDir.path();
    }();
    return theFolder;
}

}  // namespace colourtest
