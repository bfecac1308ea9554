// The media engine and its codec library export one entry point each, as listed in exports/.
#include "tests/support/ExportList.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportList, TheMediaEngineLibrariesExportExactlyTheirEntryPoints) {
    for (const char* theName : {"mvquicktime", "mvquicktimecodecs"}) {
        const std::string theFailure = mvtest::ExportListFailure(std::string(MV_BINARY_DIR "/lib") + theName + ".so",
                                                                 std::string(MV_SOURCE_DIR "/exports/") + theName + ".txt");
        EXPECT_TRUE(theFailure.empty()) << theName << ": " << theFailure;
    }
}

}  // namespace
