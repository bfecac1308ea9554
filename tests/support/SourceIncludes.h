// Test helper for the layering tests: the files of the repository a source includes, found as the
// compiler finds them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mvtest {

struct SourceInclude {
    int line = 0;      // the include's line in the source
    std::string path;  // the included file from the repository root ("pssrc/core/PSObject.h")
};

// The includes of inSource that name a file of the repository at inRoot, in each form: quoted, first
// beside the including file ("Local.h", "../core/PSObject.h") and then from the root, and in angle
// brackets from the root (the build's one include folder). Headers found in neither place, the
// system's and the libraries', are left out.
std::vector<SourceInclude> ProjectIncludes(const std::filesystem::path& inSource, const std::filesystem::path& inRoot);

// The top folder of a path from the repository root ("pssrc/core/PSObject.h" -> "pssrc"); empty for a
// file at the top.
std::string TopFolder(const std::string& inPath);

}  // namespace mvtest
