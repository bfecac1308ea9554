/*
 * Reads a source line by line, takes the name out of each include line and keeps those that lead
 * to a regular file under the root. Lines are matched as plain text without preprocessing, so an
 * include in a branch the compiler would leave out is reported too.
 */
#include "tests/support/SourceIncludes.h"

#include <fstream>

namespace mvtest {

namespace fs = std::filesystem;

namespace {

// The repository path of a file, or empty when it is not a file of the repository.
std::string RepositoryFile(const fs::path& inFile, const fs::path& inRoot) {
    if (!fs::is_regular_file(inFile)) return {};
    // Normalizing first folds inner ".." steps away: /r/a/../b/X.h under /r becomes b/X.h. A
    // result that still starts with ".." lies outside the root. inRoot must come normalized, as
    // ProjectIncludes passes it.
    const std::string thePath = inFile.lexically_normal().lexically_relative(inRoot).generic_string();
    return thePath.empty() || thePath.starts_with("..") ? std::string() : thePath;
}

// The name an include line names ("pssrc/core/PSObject.h") and whether it is quoted; empty when the
// line is not an include.
std::string IncludedName(const std::string& inLine, bool& outQuoted) {
    size_t at = inLine.find_first_not_of(" \t");
    if (at == std::string::npos || inLine[at] != '#') return {};
    at = inLine.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || inLine.compare(at, 7, "include") != 0) return {};
    at = inLine.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (inLine[at] != '"' && inLine[at] != '<')) return {};
    outQuoted = inLine[at] == '"';
    const size_t theEnd = inLine.find(outQuoted ? '"' : '>', at + 1);
    // In #include "a.h" the quotes are at 9 and 13, so 3 characters are taken from 10. A name that
    // is never closed counts as no include.
    return theEnd == std::string::npos ? std::string() : inLine.substr(at + 1, theEnd - at - 1);
}

}  // namespace

std::vector<SourceInclude> ProjectIncludes(const fs::path& inSource, const fs::path& inRoot) {
    const fs::path theRoot = inRoot.lexically_normal();
    std::vector<SourceInclude> theIncludes;
    std::ifstream theIn(inSource);
    std::string theLine;
    // The number advances in the loop header, so lines skipped by continue are still counted.
    for (int theNumber = 1; std::getline(theIn, theLine); ++theNumber) {
        bool theQuoted = false;
        const std::string theName = IncludedName(theLine, theQuoted);
        if (theName.empty()) continue;
        std::string thePath;
        // The order matters when the name exists in both places: the file beside the source wins,
        // and the root is tried only if this finds nothing.
        if (theQuoted) thePath = RepositoryFile(inSource.parent_path() / theName, theRoot);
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
