// libMorvellan6PSCE.so exports exactly its class interface, as listed in exports/Morvellan6PSCE.txt
// (see docs/contributing.md, "Exports").
#include "tests/support/ExportList.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportList, TheInterpreterLibraryExportsExactlyItsList) {
    const std::string theFailure =
        mvtest::ExportListFailure(MV_BINARY_DIR "/libMorvellan6PSCE.so", MV_SOURCE_DIR "/exports/Morvellan6PSCE.txt");
    EXPECT_TRUE(theFailure.empty()) << theFailure;
}

}  // namespace
