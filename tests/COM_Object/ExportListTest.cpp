// libMorvellan6.so exports exactly its interface: the automation server's entry points and the settings
// functions, as listed in exports/Morvellan6.txt (see docs/contributing.md, "Exports").
#include "tests/support/ExportList.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportList, TheGraphicsLibraryExportsExactlyItsList) {
    const std::string theFailure =
        mvtest::ExportListFailure(MV_BINARY_DIR "/libMorvellan6.so", MV_SOURCE_DIR "/exports/Morvellan6.txt");
    EXPECT_TRUE(theFailure.empty()) << theFailure;
}

}  // namespace
