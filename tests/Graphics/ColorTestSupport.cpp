#include "tests/Graphics/ColorTestSupport.h"

#include "Graphics/Color/ICCResources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace colortest {

namespace {
constexpr char kTransicc[] = "/usr/bin/transicc";
}

bool HaveTransicc() { return access(kTransicc, X_OK) == 0; }

std::string WriteBuiltinProfile(const mvtest::TempDir& inDir, const char* inName) {
    const ICCResourceEntry* theEntry = FindICCResource(inName);
    if (!theEntry) return {};
    const std::string thePath = (inDir / (std::string(inName) + ".icc")).string();
    mvtest::WriteFileBytes(thePath, std::string(reinterpret_cast<const char*>(theEntry->mData), theEntry->mSize));
    return thePath;
}

std::vector<std::vector<double>> RunTransicc(const mvtest::TempDir& inDir, const std::string& inProfiles,
                                             const std::vector<std::vector<double>>& inValues) {
    std::ostringstream theInput;
    theInput.imbue(std::locale::classic());
    for (const auto& thePixel : inValues) {
        for (double v : thePixel) theInput << v << ' ';
        theInput << '\n';
    }
    const auto theIn = inDir / "transicc-in.txt", theOut = inDir / "transicc-out.txt";
    mvtest::WriteFileBytes(theIn, theInput.str());
    const std::string theCommand = std::string(kTransicc) + " -n " + inProfiles + " < '" + theIn.string() + "' > '" +
                                   theOut.string() + "' 2>/dev/null";
    if (std::system(theCommand.c_str()) != 0) return {};
    std::istringstream theOutput(mvtest::ReadFileBytes(theOut));
    theOutput.imbue(std::locale::classic());
    std::vector<std::vector<double>> theResult;
    std::string theLine;
    while (std::getline(theOutput, theLine)) {
        std::istringstream theFields(theLine);
        theFields.imbue(std::locale::classic());
        std::vector<double> thePixel;
        for (double v; theFields >> v;) thePixel.push_back(v);
        if (!thePixel.empty()) theResult.push_back(thePixel);
    }
    return theResult.size() == inValues.size() ? theResult : std::vector<std::vector<double>>{};
}

}  // namespace colortest
