// Oracle programs (ImageMagick, transicc, djpeg ...) that tests compare against.
//
// One policy: a test whose oracle is missing is skipped when the tests are run by hand, and fails under
// scripts/test.sh, which sets MV_REQUIRE_ORACLES=1 (CI installs every oracle, so a skip there would hide
// a broken install). Oracles run from argument vectors through mvtest::RunProgram, never shell lines.
//
//     TEST(Something, AgreesWithImageMagick) {
//         MV_REQUIRE_ORACLES(mvtest::kConvert, mvtest::kCompare);
//         ... mvtest::RunProgram(mvtest::kConvert, {...}, theDir.path()) ...
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace mvtest {

inline constexpr char kConvert[] = "/usr/bin/convert-im6.q16";
inline constexpr char kCompare[] = "/usr/bin/compare-im6.q16";
inline constexpr char kFFmpeg[] = "/usr/bin/ffmpeg";

// The first of the programs that cannot be executed, or empty when all can.
std::string MissingProgram(std::initializer_list<const char*> inPrograms);
// True when MV_REQUIRE_ORACLES is set to 1 (scripts/test.sh).
bool OraclesRequired();

}  // namespace mvtest

// Skips (by hand) or fails (under scripts/test.sh) the calling test when an oracle program is missing.
#define MV_REQUIRE_ORACLES(...)                                                                        \
    do {                                                                                               \
        const std::string theMissingOracle = ::mvtest::MissingProgram({__VA_ARGS__});                  \
        if (!theMissingOracle.empty()) {                                                               \
            if (::mvtest::OraclesRequired())                                                           \
                FAIL() << theMissingOracle << " is not installed (scripts/test.sh requires every oracle)"; \
            GTEST_SKIP() << theMissingOracle << " is not installed";                                   \
        }                                                                                              \
    } while (false)
