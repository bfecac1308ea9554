#include "tests/support/SourceIncludes.h"

#include <fstream>
#include <regex>

namespace mvtest {

namespace fs = std::filesystem;

namespace {

// The repository path of a file, or empty when it is not a file of the repository.
std::string RepositoryFile(const fs::path& inFile, const fs::path& inRoot) {
    if (!fs::is_regular_file(inFile)) return {};
    const std::string thePath = inFile.lexically_normal().lexically_relative(inRoot).generic_string();
    return thePath.empty() || thePath.starts_with("..") ? std::string() : thePath;
}

}  // namespace

std::vector<SourceInclude> ProjectIncludes(const fs::path& inSource, const fs::path& inRoot) {
    static const std::regex theInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const fs::path theRoot = inRoot.lexically_normal();
    std::vector<SourceInclude> theIncludes;
    std::ifstream theIn(inSource);
    std::string theLine;
    for (int theNumber = 1; std::getline(theIn, theLine); ++theNumber) {
        std::smatch theMatch;
        if (theLine.find("include") == std::string::npos || !std::regex_search(theLine, theMatch, theInclude)) continue;
        const std::string theName = theMatch[2];
        std::string thePath;
        if (theMatch[1] == "\"") thePath = RepositoryFile(inSource.parent_path() / theName, theRoot);
        if (thePath.empty()) thePath = RepositoryFile(theRoot / theName, theRoot);
        if (!thePath.empty()) theIncludes.push_back({theNumber, thePath});
    }
    return theIncludes;
}

std::string TopFolder(const std::string& inPath) {
    const auto theSlash = inPath.find('/');
    return theSlash == std::string::npos ? std::string() : inPath.substr(0, theSlash);
}

}  // namespace mvtest
