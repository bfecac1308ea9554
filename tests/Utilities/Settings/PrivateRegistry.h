// A registry of the test's own: every Params block reads its settings when built, so tests that build
// one point MORVELLAN_REGISTRY at a fresh temporary folder for their lifetime.
#pragma once

#include "tests/support/TestSupport.h"

struct PrivateRegistry {
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mEnv{"MORVELLAN_REGISTRY", mDir.path().string()};
};
