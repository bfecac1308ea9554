// The interpreter tests make contexts of their own, without the library's entry that installs the operator
// table first: the table is installed once for the whole program before any test runs.
#include <gtest/gtest.h>

#include "pssrc/ops/OperatorGroups.h"

namespace {

class InstalledOperators : public testing::Environment {
public:
    void SetUp() override { installOperators(); }
};

[[maybe_unused]] testing::Environment* const kInstalledOperators =
    testing::AddGlobalTestEnvironment(new InstalledOperators);

}  // namespace
