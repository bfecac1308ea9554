// libMorvellan6PSCE.so exports exactly its class interface, as listed in exports/Morvellan6PSCE.txt
// (see README, "Exports").
#include "tests/support/ExportList.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportList, TheInterpreterLibraryExportsExactlyItsList) {
    const std::string theDifferences =
        mvtest::CompareExports(MV_BINARY_DIR "/libMorvellan6PSCE.so", MV_SOURCE_DIR "/exports/Morvellan6PSCE.txt");
    EXPECT_TRUE(theDifferences.empty()) << "exports/Morvellan6PSCE.txt differs from what libMorvellan6PSCE.so "
                                           "exports (add each extra name, remove each missing one):\n"
                                        << theDifferences;
}

}  // namespace
