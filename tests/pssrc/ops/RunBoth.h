// Test helper: one PostScript program run by psrun and by Ghostscript (gs -q -dNODISPLAY).
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace pstest {

struct BothRuns {
    mvtest::ProgramRun ours;
    mvtest::ProgramRun gs;
};

inline constexpr char kGhostscript[] = "/usr/bin/gs";

// Writes the program to a file in inDir and runs it through both; inRunGs false runs psrun alone.
BothRuns runBoth(const std::string& inProgram, const std::filesystem::path& inDir, bool inRunGs = true);
// The same with environment settings for psrun ("NAME=value") and Ghostscript's options in place of
// -dNOSAFER.
BothRuns runBothWith(const std::string& inProgram, const std::filesystem::path& inDir, const std::vector<std::string>& inOurEnvironment,
                     const std::vector<std::string>& inGsOptions);

// A program's prologue defining DumpStack, which writes the operand stack on one line in a canonical
// form: I: integer, R: real, B: boolean, N:/X: literal/executable name, S: string bytes, A[..]/P[..]
// array/procedure, D: dictionary length, O: operator name, M mark, null, T:type for other types.
extern const char kDumpPrologue[];
// The text as the body of a PostScript string literal.
std::string escapeString(const char* inText);
// A dumped line with reals as %g of their value and the ERR marker joined to its error name.
std::string canonical(const std::string& inLine);
// The lines "name|dump" of an output, by name, canonical.
std::map<std::string, std::string> linesByName(const std::string& inOutput);

// One row of a differential table: a named snippet, and our dump where ours differs on purpose.
struct DiffCase {
    const char* name;
    const char* program;
    const char* ours;        // null: Ghostscript's line holds
    const char* difference;  // why ours differs
};
// The program lines that run one snippet (its text as run) and write its stack on the line "name|".
std::string snippetLines(const char* inName, const std::string& inProgram);
// Every case's line in our output equals Ghostscript's, or the dump the case gives for ours.
void expectCasesAgree(std::span<const DiffCase> inCases, const std::string& inOurOutput, const std::string& inGsOutput);

}  // namespace pstest
