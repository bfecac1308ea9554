// A comma-decimal locale (de_DE.UTF-8) for tests showing that numbers ignore the host's locale.
#pragma once

#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <optional>

namespace mvtest {

// Switches LC_NUMERIC to de_DE.UTF-8 for its lifetime (back to "C" after). When that locale is not
// installed, it is compiled with localedef into a private folder named by LOCPATH. Active() is false
// when neither worked (see MV_REQUIRE_COMMA_LOCALE).
class ScopedCommaLocale {
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    bool Active() const { return mActive; }

private:
    TempDir mFolder;
    std::optional<ScopedEnv> mPath;
    bool mActive = false;
};

}  // namespace mvtest

namespace mvtest {
inline constexpr char kLocaleDef[] = "/usr/bin/localedef";
}  // namespace mvtest

// Where inLocale could not switch: skips (by hand) or fails (under scripts/test.sh) through
// MV_REQUIRE_ORACLES when localedef is missing, and fails when localedef is there but the locale was not had.
#define MV_REQUIRE_COMMA_LOCALE(inLocale)                                                           \
    do {                                                                                            \
        if (!(inLocale).Active()) {                                                                 \
            MV_REQUIRE_ORACLES(::mvtest::kLocaleDef);                                               \
            FAIL() << "de_DE.UTF-8 is neither installed nor made by " << ::mvtest::kLocaleDef;      \
        }                                                                                           \
    } while (false)
