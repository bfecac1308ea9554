// What a script pays for the media engine: run by mvscript with the engine beside the library, the
// script's own process maps the engine alone, never its codec library or FFmpeg's, whatever it draws: the
// codecs load in the engine's codec worker (mvqtcodecs, beside the engine), started at the first picture
// the engine itself decodes. Without a worker program or a whole codec library beside the engine (none,
// one without the codecs' entry, one cut short, one from another build) that draw fails with an error,
// reported once to the event log, and the script goes on. The libraries a run maps are read from the
// dynamic loader's own record of the files it opens (LD_DEBUG=files).
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Draws each file given (a pair: picture, output) as a 40-pixel-wide thumbnail and echoes its size or
// "failed"; the pair "version -" echoes the engine's version instead.
constexpr char kThumbnailScript[] = R"(
var args = WScript.Arguments;
for (var i = 0; i + 1 < args.length; i += 2) {
  if (args(i) == "version") { WScript.Echo(new ActiveXObject("Morvellan6.Gestalt").QuickTime); continue; }
  var canvas = new ActiveXObject("Morvellan6.Canvas");
  try {
    canvas.DrawFile(args(i), "width=40");
    canvas.SaveAs(args(i + 1), "");
    WScript.Echo(canvas.Width, canvas.Height);
  } catch (e) {
    WScript.Echo("failed");
  }
}
)";

constexpr char kCodecsMissing[] = "Unable to start the media engine's codecs";

class EngineStartScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        MV_REQUIRE_ORACLES(mvtest::kConvert);
        const mvtest::ProgramRun theRegister = mvtest::RunProgram(
            (fs::path(MV_BINARY_DIR) / "mvreg").string(),
            {"register", (fs::path(MV_BINARY_DIR) / "libMorvellan6.so").string()}, mDir.path());
        ASSERT_EQ(theRegister.exitCode, 0) << theRegister.err;
        // A JPEG the library decodes itself, and an SGI picture that only the engine's importer reads.
        for (const auto& [theSource, theName] : {std::pair{"gradient:#204080-#e0a040", "photo.jpg"},
                                                 std::pair{"xc:#c03020", "red.sgi"}}) {
            const mvtest::ProgramRun theMade =
                mvtest::RunProgram(mvtest::kConvert, {"-size", "160x120", theSource, (mDir / theName).string()}, mDir.path());
            ASSERT_EQ(theMade.exitCode, 0) << theMade.err;
        }
        mvtest::WriteFileBytes(mDir / "thumb.js", kThumbnailScript);
    }

    struct ScriptRun {
        mvtest::ProgramRun run;
        std::set<std::string> mapped;  // the file names of the libraries the loader opened
    };

    // The script run with the engine named (empty: none) and the arguments.
    ScriptRun RunThumbnails(const std::string& inEngine, std::vector<std::string> inArguments) {
        const fs::path theTrace = mDir / "trace";
        fs::remove_all(theTrace);
        fs::create_directory(theTrace);
        mvtest::ScopedEnv theEngine("MORVELLAN_QUICKTIME", inEngine);
        mvtest::ScopedEnv theDebug("LD_DEBUG", "files");
        mvtest::ScopedEnv theDebugFile("LD_DEBUG_OUTPUT", (theTrace / "ld").string());
        inArguments.insert(inArguments.begin(), (mDir / "thumb.js").string());
        ScriptRun theRun{mvtest::RunProgram((fs::path(MV_BINARY_DIR) / "mvscript").string(), inArguments, mDir.path()), {}};
        const std::regex theFile(R"(file=(\S+))");
        for (const fs::directory_entry& theEntry : fs::directory_iterator(theTrace)) {
            const std::string theText = mvtest::ReadFileBytes(theEntry.path());
            for (std::sregex_iterator m(theText.begin(), theText.end(), theFile), theEnd; m != theEnd; ++m)
                theRun.mapped.insert(fs::path((*m)[1].str()).filename().string());
        }
        return theRun;
    }

    static bool Mapped(const ScriptRun& inRun, const std::string& inPrefix) {
        for (const std::string& theName : inRun.mapped)
            if (theName.rfind(inPrefix, 0) == 0) return true;
        return false;
    }

    std::string File(const std::string& inName) const { return (mDir / inName).string(); }

    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    mvtest::ScopedEnv mEvents{"MORVELLAN_EVENTLOG", (mDir / "events.txt").string()};
    const std::string mEngine = std::string(MV_BINARY_DIR) + "/libmvquicktime.so";
    const std::string mCodecs = std::string(MV_BINARY_DIR) + "/libmvquicktimecodecs.so";
    const std::string mWorker = std::string(MV_BINARY_DIR) + "/mvqtcodecs";
};

// An engine named through a symbolic link in another folder finds its codec worker and library beside its
// own file: the SGI picture, which only the engine's codecs read, is drawn.
TEST_F(EngineStartScriptTest, AnEngineReachedThroughALinkFindsItsCodecs) {
    const fs::path theLink = mDir / "linked" / "engine.so";
    fs::create_directory(theLink.parent_path());
    fs::create_symlink(mEngine, theLink);
    const ScriptRun theRun = RunThumbnails(theLink.string(), {File("red.sgi"), File("red.png"), "version", "-"});
    ASSERT_EQ(theRun.run.exitCode, 0) << theRun.run.err;
    EXPECT_EQ(theRun.run.out, "40 30\n7.7.9\n") << theRun.run.err;
}

TEST_F(EngineStartScriptTest, TheCodecsLoadInTheirWorkerNeverInTheScript) {
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* output;
    } kCases[] = {
        {"a JPEG thumbnail and the version", {File("photo.jpg"), File("thumb.jpg"), "version", "-"}, "40 30\n7.7.9\n"},
        {"then an engine picture", {File("photo.jpg"), File("thumb.jpg"), File("red.sgi"), File("red.png")}, "40 30\n40 30\n"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        const ScriptRun theRun = RunThumbnails(mEngine, theCase.arguments);
        ASSERT_EQ(theRun.run.exitCode, 0) << theRun.run.err;
        EXPECT_EQ(theRun.run.out, theCase.output) << theRun.run.err;
        EXPECT_TRUE(Mapped(theRun, "libmvquicktime.so"));  // the engine is started either way
        for (const char* theCodecs : {"libmvquicktimecodecs.so", "libavcodec", "libavformat", "libswscale"})
            EXPECT_FALSE(Mapped(theRun, theCodecs)) << theCodecs;
    }
    // The engine's picture drawn: the red of the SGI file.
    const mvtest::ProgramRun thePixel = mvtest::RunProgram(
        mvtest::kConvert,
        {File("red.png"), "-format", "%[fx:int(255*p{20,15}.r)] %[fx:int(255*p{20,15}.g)] %[fx:int(255*p{20,15}.b)]", "info:"},
        mDir.path());
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(thePixel.out.c_str(), "%d %d %d", &r, &g, &b), 3) << thePixel.out << thePixel.err;
    EXPECT_NEAR(r, 0xC0, 2);
    EXPECT_NEAR(g, 0x30, 2);
    EXPECT_NEAR(b, 0x20, 2);
}

// Where the last of a shared library's loaded segments ends in its file.
size_t LoadedEnd(const std::string& inLibrary) {
    Elf64_Ehdr theHeader{};
    std::memcpy(&theHeader, inLibrary.data(), sizeof theHeader);
    size_t theEnd = 0;
    for (int i = 0; i < theHeader.e_phnum; ++i) {
        Elf64_Phdr theSegment{};
        std::memcpy(&theSegment, inLibrary.data() + theHeader.e_phoff + i * sizeof theSegment, sizeof theSegment);
        if (theSegment.p_type == PT_LOAD) theEnd = std::max<size_t>(theEnd, theSegment.p_offset + theSegment.p_filesz);
    }
    return theEnd;
}

TEST_F(EngineStartScriptTest, AnEngineWithoutItsCodecsFailsTheDrawAndReportsItOnce) {
    // The engine in a folder of its own, its codec worker and library looked for beside it only: no worker
    // program there, or no library, or a library without the codecs' entry (the stand-in engine under the
    // codec library's name).
    const struct {
        const char* what;
        std::optional<std::string> codecs;
        bool worker = true;       // the worker program beside the engine
        bool cut = false;         // the codec library's copy cut short
        bool otherBuild = false;  // its build identifier changed
    } kCases[] = {{"no worker", mCodecs, false},
                  {"missing", std::nullopt},
                  {"another library", MV_FAKE_QUICKTIME},
                  {"cut short", mCodecs, true, true},
                  {"another build", mCodecs, true, false, true}};
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        const fs::path theFolder = mDir / theCase.what;
        fs::create_directory(theFolder);
        fs::copy_file(mEngine, theFolder / "libmvquicktime.so");
        if (theCase.worker) fs::copy_file(mWorker, theFolder / "mvqtcodecs", fs::copy_options::copy_symlinks);
        if (theCase.codecs) {
            std::string theLibrary = mvtest::ReadFileBytes(*theCase.codecs);
            if (theCase.cut) theLibrary.resize(LoadedEnd(theLibrary) - 4096);
            if (theCase.otherBuild) {
                const size_t theBuild = theLibrary.find(MV_CODEC_BUILD);
                ASSERT_NE(theBuild, std::string::npos);
                theLibrary[theBuild] = theLibrary[theBuild] == '0' ? '1' : '0';
            }
            mvtest::WriteFileBytes(theFolder / "libmvquicktimecodecs.so", theLibrary);
        }
        fs::remove(mDir / "events.txt");
        const ScriptRun theRun = RunThumbnails((theFolder / "libmvquicktime.so").string(),
                                               {File("red.sgi"), File("a.png"), File("red.sgi"), File("b.png"),
                                                File("photo.jpg"), File("thumb.jpg"), "version", "-"});
        ASSERT_EQ(theRun.run.exitCode, 0) << theRun.run.err;
        EXPECT_EQ(theRun.run.out, "failed\nfailed\n40 30\n7.7.9\n");
        EXPECT_FALSE(Mapped(theRun, "libavcodec"));
        const std::string theEvents = mvtest::ReadFileBytes(mDir / "events.txt");
        const size_t theFirst = theEvents.find(kCodecsMissing);
        ASSERT_NE(theFirst, std::string::npos) << theEvents;
        EXPECT_NE(theEvents.find(theFolder.string(), theFirst), std::string::npos) << theEvents;
        EXPECT_EQ(theEvents.find(kCodecsMissing, theFirst + 1), std::string::npos) << theEvents;
    }
}

}  // namespace
