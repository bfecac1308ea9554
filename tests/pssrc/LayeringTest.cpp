// The interpreter library's folders are layers: a file includes its own folder and the folders below
// it, never one above, and of the rest of the repository only the codecs both libraries compile
// (SharedCodecs/), never a folder of the graphics library. This test reads every source under pssrc/,
// its includes in every form (quoted from the root or beside the file, angle brackets), and fails on an
// include that runs up or out, on a file outside the layer folders and on a folder the table does not place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/SourceIncludes.h"

namespace {

namespace fs = std::filesystem;

// Lowest first. Resources open files through the stream layer; the drawing layers go between resource and
// ops; fonts show through the graphics state.
const std::vector<std::string> kLayers = {
    "base",   "pixel", "geom",   "raster", "host",  "core",   "filter", "stream", "resource", "pdf", "func",
    "colour", "screen", "device", "paint", "shading", "image", "pattern", "gstate", "font",  "ops",    "api",
};

// The top folders outside pssrc/ that the library may include.
const std::vector<std::string> kBelowTheLibrary = {"SharedCodecs"};

// Headers only some layers include, whatever the order allows: the devices are called through paint/
// alone (api/ makes and runs them, pattern/ paints a tiling cell on a device of its own).
struct Door {
    std::string header;
    std::vector<std::string> folders;
};
const std::vector<Door> kDoors = {
    {"device/DeviceOutput.h", {"device", "paint", "pattern", "api"}},
};

// Folders that hold no PostScript object: devices paint with resolved state (converted colours, built
// screens, compiled functions) and the graphics state above keeps the operands. None of their files
// reaches the object header, whether it includes it or a header of theirs or of the colour layer does.
const std::vector<std::string> kWithoutObjects = {"raster", "screen", "device"};
const std::vector<std::string> kWithoutObjectsThrough = {"raster", "screen", "device", "colour"};
const std::string kObjectHeader = "pssrc/core/PSObject.h";

bool contains(const std::vector<std::string>& inList, const std::string& inItem) {
    return std::find(inList.begin(), inList.end(), inItem) != inList.end();
}

int rankOf(const std::string& inFolder) {
    auto found = std::find(kLayers.begin(), kLayers.end(), inFolder);
    return found == kLayers.end() ? -1 : static_cast<int>(found - kLayers.begin());
}

TEST(LayeringTest, IncludesPointDownTheLayers) {
    const fs::path root = fs::path(MV_SOURCE_DIR);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "pssrc")) {
        if (!entry.is_regular_file()) continue;
        const std::string file = fs::relative(entry.path(), root / "pssrc").generic_string();
        const std::string folder = mvtest::TopFolder(file);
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
        for (const mvtest::SourceInclude& include : mvtest::ProjectIncludes(entry.path(), root)) {
            const std::string where = "pssrc/" + file + ":" + std::to_string(include.line);
            if (mvtest::TopFolder(include.path) != "pssrc") {
                EXPECT_NE(std::find(kBelowTheLibrary.begin(), kBelowTheLibrary.end(), mvtest::TopFolder(include.path)),
                          kBelowTheLibrary.end())
                    << where << " includes " << include.path << ", outside the interpreter library";
                continue;
            }
            const std::string included = include.path.substr(std::string("pssrc/").size());
            const int includedRank = rankOf(mvtest::TopFolder(included));
            for (const Door& door : kDoors) {
                if (included != door.header) continue;
                if (std::find(door.folders.begin(), door.folders.end(), folder) != door.folders.end()) continue;
                std::string allowed;
                for (const std::string& f : door.folders) allowed += (allowed.empty() ? "" : ", ") + f + "/";
                ADD_FAILURE() << where << " (layer " << folder << ") includes " << include.path << ", which only " << allowed
                              << " include";
            }
            if (includedRank < 0) {
                ADD_FAILURE() << where << " includes " << include.path << ", which is in no layer";
            } else if (includedRank > rank) {
                ADD_FAILURE() << where << " (layer " << folder << ") includes " << include.path << " from the higher layer "
                              << mvtest::TopFolder(included);
            }
        }
    }
    EXPECT_GT(files, 0) << "no sources under " << root / "pssrc";
}

TEST(LayeringTest, DevicesReachNoPostScriptObject) {
    const fs::path root = fs::path(MV_SOURCE_DIR);
    std::map<std::string, std::vector<mvtest::SourceInclude>> includes;  // by path from the root
    auto includesOf = [&](const std::string& inPath) -> const std::vector<mvtest::SourceInclude>& {
        auto found = includes.find(inPath);
        if (found == includes.end()) found = includes.emplace(inPath, mvtest::ProjectIncludes(root / inPath, root)).first;
        return found->second;
    };
    int files = 0;
    for (const std::string& folder : kWithoutObjects) {
        for (const auto& entry : fs::directory_iterator(root / "pssrc" / folder)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            // Breadth first through the headers of the folders followed, remembering who included what.
            std::map<std::string, std::string> includedBy = {{file, ""}};
            std::vector<std::string> queue = {file};
            for (size_t next = 0; next < queue.size(); ++next) {
                for (const mvtest::SourceInclude& include : includesOf(queue[next])) {
                    if (includedBy.count(include.path)) continue;
                    includedBy[include.path] = queue[next] + ":" + std::to_string(include.line);
                    if (include.path == kObjectHeader) {
                        std::string chain = kObjectHeader;
                        for (std::string at = include.path; !includedBy[at].empty();) {
                            const std::string by = includedBy[at];
                            chain += " <- " + by;
                            at = by.substr(0, by.rfind(':'));
                        }
                        ADD_FAILURE() << file << " reaches " << kObjectHeader << " (" << folder
                                      << "/ keeps no PostScript objects): " << chain;
                        continue;
                    }
                    const bool inLibrary = include.path.rfind("pssrc/", 0) == 0;
                    if (inLibrary && contains(kWithoutObjectsThrough, mvtest::TopFolder(include.path.substr(6))))
                        queue.push_back(include.path);
                }
            }
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
