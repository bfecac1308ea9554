// A comma-decimal locale (de_DE.UTF-8) for tests showing that numbers ignore the host's locale.
#pragma once

#include "tests/support/TestSupport.h"

#include <optional>

namespace mvtest {

// Switches LC_NUMERIC to de_DE.UTF-8 for its lifetime (back to "C" after). When that locale is not
// installed, it is compiled with localedef into a private folder named by LOCPATH. Active() is false
// when neither worked; the caller then skips.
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
