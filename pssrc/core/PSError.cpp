/*
 * Maps an error code to its PostScript spelling through a table indexed by the code's number.
 */
#include "pssrc/core/PSError.h"

namespace {
// Entries must stay in PSError's order; one left out at the end would be a null pointer, not a
// compile error.
constexpr const char* kNames[kPSErrorCount] = {
    "noerror", "configurationerror", "dictfull", "dictstackoverflow", "dictstackunderflow",
    "execstackoverflow", "handleerror", "interrupt", "invalidaccess", "invalidcontext", "invalidexit",
    "invalidfileaccess", "invalidfont", "invalidid", "invalidrestore", "ioerror", "limitcheck",
    "nocurrentpoint", "rangecheck", "stackoverflow", "stackunderflow", "syntaxerror", "timeout",
    "typecheck", "undefined", "undefinedfilename", "undefinedresource", "undefinedresult",
    "unmatchedmark", "unregistered", "VMerror",
};
}  // namespace

const char* psErrorName(PSError inError) {
    const auto theIndex = static_cast<int32_t>(inError);
    // Codes outside 0 to 30, such as -1 or 31, never reach the table.
    return theIndex >= 0 && theIndex < kPSErrorCount ? kNames[theIndex] : "unknownerror";
}
