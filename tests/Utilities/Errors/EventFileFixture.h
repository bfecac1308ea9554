// A private registry and a private event-log file for tests that report to the event log.
#pragma once

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

class EventFileFixture : public testing::Test {
protected:
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    mvtest::ScopedEnv mEvents{"MORVELLAN_EVENTLOG", (mDir / "events.txt").string()};
    mvtest::ScopedEnv mLocks{"MORVELLAN_LOCK_DIR", (mDir / "locks").string()};

    // Every event written so far, one line each.
    std::string Events() const { return mvtest::ReadFileBytes(mDir / "events.txt"); }
};
