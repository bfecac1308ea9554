// The graphics library's folders are layers: a file includes its own folder and the folders below it,
// never one above. This test reads every source of the library's folders, of the platform services and of
// the codecs both libraries compile, and fails on an include that runs up and on a folder the table does
// not place. (The interpreter library's own folders have their table in tests/pssrc/LayeringTest.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first: the interpreter library (its shared value types), the codecs both libraries compile, the
// platform services, then the graphics library from its utilities up to its automation classes. A new
// top folder gets its row here.
const std::vector<std::string> kLayers = {
    "pssrc",        // the interpreter library, below everything here (not scanned)
    "SharedCodecs", // JBIG2 and fax decoders, compiled into both libraries
    "platform",     // what Windows would provide
    "Utilities",    // settings, parameters, errors, files, threads, the row chain's stage interface
    "PDFLib",       // the PDF document library
    "Graphics",     // bitmaps, colour, palettes, metadata
    "ScanFilters",  // the colour, depth and subsampling stages of the row chain
    "ImportExport", // the decoder and importer framework and one folder per codec
    "Operations",   // the canvas operations and the drawer
    "ESource",      // the engine objects
    "COM_Object",   // the automation classes
};

int rankOf(const std::string& inFolder) {
    auto found = std::find(kLayers.begin(), kLayers.end(), inFolder);
    return found == kLayers.end() ? -1 : static_cast<int>(found - kLayers.begin());
}

// The top folder of a path from the repository root ("Graphics/Palette/Paleteer.h" -> "Graphics").
std::string folderOf(const std::string& inPath) {
    auto slash = inPath.find('/');
    return slash == std::string::npos ? std::string() : inPath.substr(0, slash);
}

TEST(GraphicsLayeringTest, IncludesPointDownTheLayers) {
    const fs::path root = fs::path(MV_SOURCE_DIR);
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    int files = 0;
    for (const std::string& scanned : kLayers) {
        if (scanned == "pssrc") continue;
        const int rank = rankOf(scanned);
        ASSERT_TRUE(fs::is_directory(root / scanned)) << scanned << "/ is missing";
        for (const auto& entry : fs::recursive_directory_iterator(root / scanned)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".c")) continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch match;
                if (!std::regex_search(line, match, include)) continue;
                const std::string included = match[1];
                const std::string folder = folderOf(included);
                const int includedRank = rankOf(folder);
                if (includedRank < 0) {
                    ADD_FAILURE() << file << ":" << number << " includes " << included
                                  << ", whose folder has no row in the layer table";
                } else if (includedRank > rank) {
                    ADD_FAILURE() << file << ":" << number << " (layer " << scanned << ") includes " << included
                                  << " from the higher layer " << folder;
                }
            }
        }
    }
    EXPECT_GT(files, 0) << "no sources under " << root;
}

}  // namespace
