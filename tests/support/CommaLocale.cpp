/*
 * Tries the installed locale first and compiles a private copy only when that fails. On
 * destruction LC_NUMERIC goes back first, then the members restore LOCPATH and remove the folder.
 */
#include "tests/support/CommaLocale.h"

#include <clocale>

namespace mvtest {

ScopedCommaLocale::ScopedCommaLocale() {
    mActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (!mActive &&
        RunProgram("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", (mFolder / "de_DE.UTF-8").string()},
                   mFolder.path()).exitCode == 0) {
        mPath.emplace("LOCPATH", mFolder.path().string());
        mActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
}

ScopedCommaLocale::~ScopedCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace mvtest
