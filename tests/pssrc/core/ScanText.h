// Test helper: scans a text into the lines an oracle program prints for each token.
#pragma once

#include <string>
#include <vector>

#include "pssrc/core/PSContext.h"

namespace pstest {

// One line per token, then "end": "integertype 255", "realtype 0.0015", "nametype /abc" (literal) or
// "nametype abc" (executable), "string 4142" (bytes in hexadecimal), "arraytype {1 2}"; an error gives
// "error <name>" and ends the scan.
std::vector<std::string> scanText(PSContext& ioContext, const std::string& inText);

// The text of an object printed in the given mode.
std::string printed(PSContext& ioContext, const PSObject& inObject, int inMode);

}  // namespace pstest
