// Test helper: one PostScript program run by psrun and by Ghostscript (gs -q -dNODISPLAY).
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace pstest {

struct BothRuns {
    mvtest::ProgramRun ours;
    mvtest::ProgramRun gs;
};

inline constexpr char kGhostscript[] = "/usr/bin/gs";

// Writes the program to a file in inDir and runs it through both; inRunGs false runs psrun alone.
BothRuns runBoth(const std::string& inProgram, const std::filesystem::path& inDir, bool inRunGs = true);

}  // namespace pstest
