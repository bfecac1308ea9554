/*
 * Writes built-in profiles out as files and runs transicc over pixel values, so that colour tests
 * can compare against an independent converter. The usual path is to write the profiles, then pass
 * their paths in RunTransicc's flags. Both functions signal failure by an empty result.
 */
#include "tests/Graphics/ColorTestSupport.h"

#include "Graphics/Color/ICCResources.h"
#include "tests/support/TestSupport.h"

#include <sstream>

namespace colortest {

std::string WriteBuiltinProfile(const mvtest::TempDir& inDir, const char* inName) {
    const ICCResourceEntry* theEntry = FindICCResource(inName);
    if (!theEntry) return {};
    const std::string thePath = (inDir / (std::string(inName) + ".icc")).string();
    // Built with an explicit size because profile data contains zero bytes.
    mvtest::WriteFileBytes(thePath, std::string(reinterpret_cast<const char*>(theEntry->mData), theEntry->mSize));
    return thePath;
}

std::vector<std::vector<double>> RunTransicc(const mvtest::TempDir& inDir, const std::vector<std::string>& inFlags,
                                             const std::vector<std::vector<double>>& inValues) {
    std::ostringstream theInput;
    // The classic locale keeps the decimal point a dot and adds no digit grouping.
    theInput.imbue(std::locale::classic());
    for (const auto& thePixel : inValues) {
        for (double v : thePixel) theInput << v << ' ';
        theInput << '\n';
    }
    std::vector<std::string> theArguments{"-n"};
    theArguments.insert(theArguments.end(), inFlags.begin(), inFlags.end());
    const mvtest::ProgramRun theRun = mvtest::RunProgram(kTransicc, theArguments, inDir.path(), theInput.str());
    if (theRun.exitCode != 0) return {};
    std::istringstream theOutput(theRun.out);
    theOutput.imbue(std::locale::classic());
    std::vector<std::vector<double>> theResult;
    std::string theLine;
    while (std::getline(theOutput, theLine)) {
        std::istringstream theFields(theLine);
        theFields.imbue(std::locale::classic());
        std::vector<double> thePixel;
        // Reading stops at the first field that is not a number; a line that yields none is
        // dropped.
        for (double v; theFields >> v;) thePixel.push_back(v);
        if (!thePixel.empty()) theResult.push_back(thePixel);
    }
    // A partial answer counts as failure, so rows always match the input pixels.
    return theResult.size() == inValues.size() ? theResult : std::vector<std::vector<double>>{};
}

}  // namespace colortest
