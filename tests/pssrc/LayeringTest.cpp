// The interpreter library's folders are layers: a file includes its own folder and the folders below
// it, never one above. This test reads every source under pssrc/ and fails on an include that runs up,
// on a file outside the layer folders and on a folder the table does not place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first. Resources open files through the stream layer; the drawing layers go between resource and
// ops; fonts show through the graphics state.
const std::vector<std::string> kLayers = {
    "base",   "pixel", "geom",   "raster", "host",  "core",   "filter", "stream", "resource", "pdf", "func",
    "colour", "device", "paint", "shading", "image", "pattern", "gstate", "font",  "ops",    "api",
};

// Headers only some layers include, whatever the order allows: the devices are called through paint/
// alone (api/ makes and runs them, pattern/ paints a tiling cell on a device of its own).
struct Door {
    std::string header;
    std::vector<std::string> folders;
};
const std::vector<Door> kDoors = {
    {"device/DeviceOutput.h", {"device", "paint", "pattern", "api"}},
};

int rankOf(const std::string& inFolder) {
    auto found = std::find(kLayers.begin(), kLayers.end(), inFolder);
    return found == kLayers.end() ? -1 : static_cast<int>(found - kLayers.begin());
}

// The folder of a path below pssrc/ ("core/PSObject.h" -> "core"); empty for a file at the top.
std::string folderOf(const std::string& inPath) {
    auto slash = inPath.find('/');
    return slash == std::string::npos ? std::string() : inPath.substr(0, slash);
}

TEST(LayeringTest, IncludesPointDownTheLayers) {
    const fs::path root = fs::path(MV_SOURCE_DIR) / "pssrc";
    const std::regex include(R"(^\s*#\s*include\s*"pssrc/([^"]+)\")");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string file = fs::relative(entry.path(), root).generic_string();
        const std::string folder = folderOf(file);
        if (folder.empty()) {
            ADD_FAILURE() << "pssrc/" << file << " is outside the layer folders";
            continue;
        }
        const int rank = rankOf(folder);
        if (rank < 0) {
            ADD_FAILURE() << "pssrc/" << folder << "/ has no row in the layer table";
            continue;
        }
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) continue;
            const std::string included = match[1];
            const int includedRank = rankOf(folderOf(included));
            EXPECT_GE(includedRank, 0) << "pssrc/" << file << ":" << number << " includes pssrc/" << included
                                       << ", which is in no layer";
            for (const Door& door : kDoors) {
                if (included != door.header) continue;
                if (std::find(door.folders.begin(), door.folders.end(), folder) != door.folders.end()) continue;
                std::string allowed;
                for (const std::string& f : door.folders) allowed += (allowed.empty() ? "" : ", ") + f + "/";
                ADD_FAILURE() << "pssrc/" << file << ":" << number << " (layer " << folder << ") includes pssrc/"
                              << included << ", which only " << allowed << " include";
            }
            if (includedRank > rank) {
                ADD_FAILURE() << "pssrc/" << file << ":" << number << " (layer " << folder << ") includes pssrc/"
                              << included << " from the higher layer " << folderOf(included);
            }
        }
    }
    EXPECT_GT(files, 0) << "no sources under " << root;
}

}  // namespace
