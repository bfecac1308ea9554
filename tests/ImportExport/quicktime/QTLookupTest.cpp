// The lookups the QuickTime modules make before they ask the engine: the extension the first bytes
// suggest, and the files never opened as movies.
#include "ImportExport/quicktime/QTLookup.h"
#include "Utilities/Settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Guess(const std::string& inBytes) {
    return GuessFileExtension(reinterpret_cast<const uint8_t*>(inBytes.data()), int64_t(inBytes.size()));
}

// inHead padded with zero bytes to inLength.
std::string Bytes(const std::string& inHead, size_t inLength) {
    std::string theBytes = inHead;
    theBytes.resize(inLength, '\0');
    return theBytes;
}

TEST(QTLookupTest, GuessFileExtensionReadsTheSignatures) {
    const struct {
        const char* what;
        std::string bytes;
        const char* extension;
    } kCases[] = {
        {"a PNG signature in 39 bytes is too short", Bytes("\x89PNG\r\n\x1A\n", 39), ""},
        {"PNG", Bytes("\x89PNG\r\n\x1A\n", 40), ".png"},
        {"little-endian TIFF", Bytes(std::string("II*\0", 4), 40), ".tif"},
        {"big-endian TIFF", Bytes(std::string("MM\0*", 4), 40), ".tif"},
        {"Photoshop", Bytes("8BPS", 40), ".psd"},
        {"an OS/2 icon counts as BMP", Bytes("IC", 40), ".bmp"},
        {"GIF", Bytes("GIF89a", 40), ".gif"},
        {"JPEG", Bytes("\xFF\xD8\xFF\xE0", 40), ".jpg"},
        {"SGI", Bytes("\x01\xDA", 40), ".sgi"},
        {"600 zero bytes: a PICT after its 512-byte header", Bytes("", 600), ".pct"},
        {"520 zero bytes are too few for a PICT", Bytes("", 520), ""},
        {"text", Bytes("hello, world", 40), ""},
    };
    for (const auto& theCase : kCases) EXPECT_EQ(Guess(theCase.bytes), theCase.extension) << theCase.what;
}

TEST(QTLookupTest, SoundsPlaylistsLongTextsAndOptionallyMPEGAreNotMovies) {
    mvtest::TempDir theDir;
    const mvtest::ScopedEnv theRegistry("MORVELLAN_REGISTRY", (theDir / "registry").string());
    mvtest::WriteFileBytes(theDir / "short.txt", std::string(100, 'x'));
    mvtest::WriteFileBytes(theDir / "long.TXT", std::string(1024, 'x'));
    const struct {
        std::string path;
        bool excluded;
    } kCases[] = {
        {(theDir / "song.mp3").string(), true},   {(theDir / "voice.WAV").string(), true},
        {(theDir / "a.au").string(), true},       {(theDir / "list.pls").string(), true},
        {(theDir / "clip.mpg").string(), false},  {(theDir / "clip.mov").string(), false},
        {(theDir / "short.txt").string(), false}, {(theDir / "long.TXT").string(), true},
        {(theDir / "absent.xml").string(), true},  // a text whose size cannot be read
    };
    for (const auto& theCase : kCases) EXPECT_EQ(IsExcludedMovieFile(theCase.path.c_str()), theCase.excluded) << theCase.path;
    ASSERT_EQ(WritePrefLong("QTImportMPEG", 0), 0);
    EXPECT_TRUE(IsExcludedMovieFile((theDir / "clip.mpg").string().c_str()));
    EXPECT_TRUE(IsExcludedMovieFile((theDir / "clip.mpeg").string().c_str()));
    EXPECT_FALSE(IsExcludedMovieFile((theDir / "clip.mov").string().c_str()));
}

}  // namespace
