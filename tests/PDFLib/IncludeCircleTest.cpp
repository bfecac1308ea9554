// The PDF document library's files include one another without a circle: a header and its source file
// count as one unit, and no unit reaches itself again through the includes of the library's own files.
// Atoms know nothing of objects or encryption; objects reach their table through ObjectTable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(PDFLibIncludeTest, NoUnitReachesItselfThroughIncludes) {
    const fs::path root = fs::path(MV_SOURCE_DIR);
    const std::regex include(R"(^\s*#\s*include\s*"(PDFLib/[^"]+)\.(h|cpp)\")");
    std::map<std::string, std::set<std::string>> theIncludes;  // unit -> the units it includes
    for (const auto& entry : fs::recursive_directory_iterator(root / "PDFLib")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        std::string unit = fs::relative(entry.path(), root).generic_string();
        unit.erase(unit.size() - extension.size());
        std::set<std::string>& theTargets = theIncludes[unit];
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (std::smatch match; std::regex_search(line, match, include) && match[1] != unit)
                theTargets.insert(match[1]);
    }
    ASSERT_GT(theIncludes.size(), 10u) << "no sources under " << root / "PDFLib";

    // Depth-first: a unit met again while it is still on the path closes a circle.
    std::map<std::string, int> theState;  // 1 on the path, 2 done
    std::vector<std::string> thePath;
    const std::function<void(const std::string&)> visit = [&](const std::string& inUnit) {
        theState[inUnit] = 1;
        thePath.push_back(inUnit);
        for (const std::string& theNext : theIncludes[inUnit]) {
            if (theState[theNext] == 1) {
                std::string theCircle;
                for (auto at = std::find(thePath.begin(), thePath.end(), theNext); at != thePath.end(); ++at)
                    theCircle += *at + " -> ";
                ADD_FAILURE() << "include circle: " << theCircle << theNext;
            } else if (theState[theNext] == 0) {
                visit(theNext);
            }
        }
        thePath.pop_back();
        theState[inUnit] = 2;
    };
    for (const auto& [theUnit, theTargets] : theIncludes)
        if (theState[theUnit] == 0) visit(theUnit);
}

}  // namespace
