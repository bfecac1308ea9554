// A QuickTime state of a test's own: a private registry and event log, the engine the test names, and
// QuickTime shut down before and after so that each test starts it afresh.
#pragma once

#include "Graphics/QuickTimeAvailability.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qttest {

inline const std::string kEngine = std::string(MV_BINARY_DIR) + "/libmvquicktime.so";

class QuickTimeState : public testing::Test {
protected:
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    mvtest::ScopedEnv mEvents{"MORVELLAN_EVENTLOG", (mDir / "events.txt").string()};
    std::optional<mvtest::ScopedEnv> mEngine;

    void SetUp() override {
        ASSERT_EQ(0, QuickTimeReferenceCount()) << "a reference outlived its test";
        ShutDownQuickTime();
    }
    void TearDown() override { ShutDownQuickTime(); }

    void UseEngine(const std::string& inPath) {
        mEngine.reset();
        mEngine.emplace("MORVELLAN_QUICKTIME", inPath);
    }
    std::string Events() const { return mvtest::ReadFileBytes(mDir / "events.txt"); }
};

struct Reference {
    int16_t error = 0;
    int32_t available = 0;
    Reference() { AcquireQuickTime(&error, &available); }
    ~Reference() { ReleaseQuickTime(); }
};

}  // namespace qttest
