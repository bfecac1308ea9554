/*
 * Tests each program with access and X_OK in the order given, and reads from the environment
 * whether a missing one must fail: only the exact value "1" says so.
 */
#include "tests/support/Oracles.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace mvtest {

std::string MissingProgram(std::initializer_list<const char*> inPrograms) {
    for (const char* theProgram : inPrograms)
        if (access(theProgram, X_OK) != 0) return theProgram;
    return {};
}

bool OraclesRequired() {
    const char* theValue = std::getenv("MV_REQUIRE_ORACLES");
    return theValue && std::strcmp(theValue, "1") == 0;
}

}  // namespace mvtest
