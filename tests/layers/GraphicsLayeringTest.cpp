// The graphics library's folders are layers: a file includes its own folder and the folders below it,
// never one above. Of the interpreter library it reaches only the interface (pssrc/api/) and the pixel
// rows the two share (pssrc/pixel/); the codecs both libraries compile reach nothing of it. This test
// reads every source of the library's folders, of the platform services and of the codecs, its includes
// in every form (quoted from the root or beside the file, angle brackets), and fails on an include that
// runs up, on one into the interpreter library's inside and on a folder the table does not place. (The
// interpreter library's own folders have their table in tests/pssrc/LayeringTest.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/SourceIncludes.h"

namespace {

namespace fs = std::filesystem;

// Lowest first: the codecs both libraries compile, the interpreter library, the platform services, then
// the graphics library from its utilities up to its automation classes. A new top folder gets its row here.
const std::vector<std::string> kLayers = {
    "SharedCodecs", // JBIG2 and fax decoders, compiled into both libraries
    "pssrc",        // the interpreter library (not scanned: tests/pssrc/LayeringTest.cpp)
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

// The folders of the interpreter library open to the layers above it.
const std::vector<std::string> kInterpreterInterface = {"pssrc/api/", "pssrc/pixel/"};

// Includes into the interpreter library's inside that are still there, each with why. One that is gone
// fails the test until its row goes too.
struct KnownInclude {
    const char* file;
    const char* included;
    const char* reason;
};
const KnownInclude kKnownIncludes[] = {
    {"Utilities/Channels/MemBlockStore.cpp", "pssrc/base/MemoryPool.h",
     "the channels' interpreter mode allocates its blocks from the interpreter's pool"},
};

int rankOf(const std::string& inFolder) {
    auto found = std::find(kLayers.begin(), kLayers.end(), inFolder);
    return found == kLayers.end() ? -1 : static_cast<int>(found - kLayers.begin());
}

bool reachesTheInterface(const std::string& inIncluded) {
    return std::any_of(kInterpreterInterface.begin(), kInterpreterInterface.end(),
                       [&](const std::string& inFolder) { return inIncluded.starts_with(inFolder); });
}

bool isKnown(const std::string& inFile, const std::string& inIncluded) {
    return std::any_of(std::begin(kKnownIncludes), std::end(kKnownIncludes),
                       [&](const KnownInclude& inKnown) { return inFile == inKnown.file && inIncluded == inKnown.included; });
}

TEST(GraphicsLayeringTest, KnownIncludesAreStillThere) {
    const fs::path root = fs::path(MV_SOURCE_DIR);
    for (const KnownInclude& known : kKnownIncludes) {
        const auto includes = mvtest::ProjectIncludes(root / known.file, root);
        EXPECT_TRUE(std::any_of(includes.begin(), includes.end(),
                                [&](const mvtest::SourceInclude& inInclude) { return inInclude.path == known.included; }))
            << known.file << " no longer includes " << known.included << ": its row in kKnownIncludes goes";
    }
}

TEST(GraphicsLayeringTest, IncludesPointDownTheLayers) {
    const fs::path root = fs::path(MV_SOURCE_DIR);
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
            for (const mvtest::SourceInclude& include : mvtest::ProjectIncludes(entry.path(), root)) {
                const std::string where = file + ":" + std::to_string(include.line);
                const std::string folder = mvtest::TopFolder(include.path);
                const int includedRank = rankOf(folder);
                if (includedRank < 0) {
                    ADD_FAILURE() << where << " includes " << include.path << ", whose folder has no row in the layer table";
                } else if (includedRank > rank) {
                    ADD_FAILURE() << where << " (layer " << scanned << ") includes " << include.path << " from the higher layer "
                                  << folder;
                } else if (folder == "pssrc" && !reachesTheInterface(include.path) && !isKnown(file, include.path)) {
                    ADD_FAILURE() << where << " includes " << include.path
                                  << ", inside the interpreter library (only pssrc/api/ and pssrc/pixel/ are open)";
                }
            }
        }
    }
    EXPECT_GT(files, 0) << "no sources under " << root;
}

}  // namespace
