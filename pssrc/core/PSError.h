// The interpreter's error codes and the exception that carries one out of deep code.
#pragma once

#include <cstdint>

// PostScript errors by number: the error names in alphabetical order, with handleerror at 6 (so
// interrupt is 7). Operations of the object model answer these codes; 0 is success.
enum class PSError : int32_t {
    noerror, configurationerror, dictfull, dictstackoverflow, dictstackunderflow, execstackoverflow,
    handleerror, interrupt, invalidaccess, invalidcontext, invalidexit, invalidfileaccess, invalidfont,
    invalidid, invalidrestore, ioerror, limitcheck, nocurrentpoint, rangecheck, stackoverflow,
    stackunderflow, syntaxerror, timeout, typecheck, undefined, undefinedfilename, undefinedresource,
    undefinedresult, unmatchedmark, unregistered, VMerror,
};

inline constexpr int kPSErrorCount = 31;

// Evaluates an expression answering a PSError and returns that error from the enclosing function
// unless it is noerror: the one way a failed step passes its error up.
#define MV_TRY(expression)                                                                          \
    do {                                                                                            \
        if (const PSError theTried = (expression); theTried != PSError::noerror) return theTried; \
    } while (0)

// The error's name as PostScript spells it ("typecheck", "VMerror").
const char* psErrorName(PSError inError);

// Thrown where returning a code through every caller would be impractical: a job over its memory cap
// (VMerror) or past its deadline (timeout). The execution loop catches it and raises the error through
// the normal PostScript error path; it never leaves the library.
struct PSException {
    PSError code;
};
