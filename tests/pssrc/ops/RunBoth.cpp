#include "tests/pssrc/ops/RunBoth.h"

namespace pstest {

BothRuns runBoth(const std::string& inProgram, const std::filesystem::path& inDir, bool inRunGs) {
    const auto theFile = inDir / "program.ps";
    mvtest::WriteFileBytes(theFile, inProgram);
    BothRuns theRuns;
    theRuns.ours = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {theFile.string()}, inDir);
    if (inRunGs)
        theRuns.gs = mvtest::RunProgram(kGhostscript, {"-q", "-dNODISPLAY", "-dNOSAFER", "-dBATCH", "-dNOPAUSE", theFile.string()},
                                        inDir);
    return theRuns;
}

}  // namespace pstest
