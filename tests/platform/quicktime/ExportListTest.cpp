// libmvquicktime.so exports its one entry point, as listed in exports/mvquicktime.txt.
#include "tests/support/ExportList.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportList, TheMediaEngineExportsExactlyItsEntryPoint) {
    const std::string theFailure =
        mvtest::ExportListFailure(MV_BINARY_DIR "/libmvquicktime.so", MV_SOURCE_DIR "/exports/mvquicktime.txt");
    EXPECT_TRUE(theFailure.empty()) << theFailure;
}

}  // namespace
