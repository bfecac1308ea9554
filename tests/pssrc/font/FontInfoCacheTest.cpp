// The font information cache file: its exact layout (checked against fontTools' reading of the same
// font), a second start that opens no face, touched and deleted fonts, hostile and foreign cache files,
// and the private folder it lives in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <sstream>
#include <string>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StrHashTable.h"
#include "pssrc/font/FontFinder.h"
#include "pssrc/font/FontInfoCache.h"
#include "tests/pssrc/font/FinderFonts.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
constexpr char kPython[] = "/usr/bin/python3";
// buildList hands this name to the finder and cacheFile reads the same name back, so the two must
// agree.
constexpr char kCacheName[] = "QPS_fontinfo.dat";

// Little-endian, as the table's own words are stored: value size, bucket counts and key lengths.
// The cast stops a negative char from spreading its sign bits. Nothing checks the range, so
// callers must know that four bytes exist at inAt.
uint32_t le32(const std::string& inBytes, size_t inAt) {
    uint32_t theValue = 0;
    for (int i = 3; i >= 0; --i) theValue = (theValue << 8) | static_cast<uint8_t>(inBytes[inAt + i]);
    return theValue;
}

// Big-endian, the order used inside the 244-byte record, unlike the table words around it. The
// result is signed: FF FF FF FF reads as -1, which fields such as the italic angle need.
int32_t be32(const std::string& inBytes, size_t inAt) {
    uint32_t theValue = 0;
    for (int i = 0; i < 4; ++i) theValue = (theValue << 8) | static_cast<uint8_t>(inBytes[inAt + i]);
    return static_cast<int32_t>(theValue);
}

// One entry of a cache file: its key and the offset of its 244-byte value.
struct Entry {
    std::string key;
    // Offset from the start of the file, not from the entry, so record fields are reached as value
    // + field offset.
    size_t value = 0;
};

// The entries of a cache file in file order (empty when the layout does not hold).
std::vector<Entry> entriesOf(const std::string& inFile) {
    std::vector<Entry> theEntries;
    if (inFile.size() < 5840 || le32(inFile, 0) != 244) return theEntries;
    // Summed in 64 bits, so that bucket counts near the 32-bit limit cannot wrap to a small,
    // plausible total.
    uint64_t theCount = 0;
    for (uint32_t b = 0; b < StrHashTable::kFileBuckets; ++b) theCount += le32(inFile, 4 + 4 * b);
    size_t thePos = 5840;
    for (uint64_t i = 0; i < theCount; ++i) {
        // The fixed part must fit before the key length in it is read; the next check does the
        // same for the key.
        if (thePos + 256 > inFile.size()) return {};
        const uint32_t theLength = le32(inFile, thePos + 8);
        if (thePos + 256 + theLength > inFile.size()) return {};
        theEntries.push_back({inFile.substr(thePos + 256, theLength), thePos + 12});
        // Entries are padded to four bytes: a 5-byte key gives 256 + 5 = 261, rounded up to 264.
        // Rounding may step past the end of a cut file, which the next bounds check or the final
        // comparison catches.
        thePos += (256 + theLength + 3) / 4 * 4;
    }
    // The last entry must end exactly at the end of the file, so trailing bytes also count as a
    // broken layout.
    return theEntries.size() == theCount && thePos == inFile.size() ? theEntries : std::vector<Entry>{};
}

// The result points into inEntries, so the caller must keep that vector in a variable for as long
// as it uses the entry.
const Entry* entryFor(const std::vector<Entry>& inEntries, const std::string& inKey) {
    for (const Entry& theEntry : inEntries) {
        if (theEntry.key == inKey) return &theEntry;
    }
    return nullptr;
}

// Builds a finder's list over the folder with the cache in inCache; answers the faces FreeType opened.
int buildList(const fs::path& inFolder, const fs::path& inCache, std::vector<std::string>* outNames = nullptr) {
    // Context and finder are new on each call and gone on return, so only the cache file can carry
    // knowledge from one call to the next.
    PSContext theContext;
    FontFinder theFinder(theContext);
    theFinder.setSystemFolder(inFolder.string());
    theFinder.setCacheFile(inCache.string(), kCacheName);
    // The count below is read after this call, so that it covers the faces opened to make the
    // list.
    const std::vector<std::string> theNames = theFinder.faceNames();
    if (outNames) *outNames = theNames;
    return theFinder.facesOpened();
}

class FontInfoCache : public ::testing::Test {
protected:
    void SetUp() override {
        MV_REQUIRE_ORACLES(kPython);
        ASSERT_FALSE(findertest::finderFonts().empty());
        // The tests touch and delete fonts, so each works on its own copy. This folder supplies
        // two faces, ArialMT and Arial-BoldItalicMT, the base of the counts below.
        findertest::copyFolder(findertest::finderFonts() / "arial", mFonts.path());
    }
    std::string cacheFile() const { return mvtest::ReadFileBytes(mCache.path() / kCacheName); }

    mvtest::TempDir mFonts;
    mvtest::TempDir mCache;
};

TEST(FontInfoCacheLayout, KeysFallIntoTheirElfHashBuckets) {
    EXPECT_EQ(StrHashTable::bucketOf("A", 1, StrHashTable::kFileBuckets), 65u);
    // Each step is hash * 16 + character, with no overflow bits to fold for so short a key:
    // "fonts" gives 7169459, and modulo 1459 buckets that is 1392. A changed hash or bucket count
    // would alter the file format.
    EXPECT_EQ(StrHashTable::bucketOf("fonts", 5, StrHashTable::kFileBuckets), 1392u);
}

TEST_F(FontInfoCache, FileLayoutIsExact) {
    ASSERT_GT(buildList(mFonts.path(), mCache.path()), 0);
    const std::string theFile = cacheFile();
    const std::vector<Entry> theEntries = entriesOf(theFile);
    ASSERT_EQ(theEntries.size(), 2u);
    const std::string thePath = (mFonts.path() / "ArialMT.ttf").string();
    const Entry* theEntry = entryFor(theEntries, thePath);
    ASSERT_NE(theEntry, nullptr);
    const uint32_t theBucket = StrHashTable::bucketOf(thePath.data(), thePath.size(), StrHashTable::kFileBuckets);
    // At least one, not exactly one: the other font's path may fall into the same bucket.
    EXPECT_GE(le32(theFile, 4 + 4 * theBucket), 1u);
    const size_t v = theEntry->value;
    // Names: slot 0 the PostScript name, slot 1 the family, slot 2 empty, slot 3 the style.
    const auto nameAt = [&](int inSlot) { return std::string(theFile.c_str() + v + 4 + static_cast<uint8_t>(theFile[v + inSlot])); };
    // A slot holds a one-byte offset into the names area, which starts at v + 4 and ends before v
    // + 124. The text runs from there to its zero byte.
    EXPECT_EQ(nameAt(0), "ArialMT");
    EXPECT_EQ(nameAt(1), "Arial");
    EXPECT_EQ(nameAt(2), "");
    EXPECT_EQ(nameAt(3), "Regular");
    EXPECT_EQ(theFile[v + 124], 1) << "valid";
    EXPECT_EQ(static_cast<uint8_t>(theFile[v + 125]), 42) << "kind";
    struct stat theInfo {};
    ASSERT_EQ(::stat(thePath.c_str(), &theInfo), 0);
    EXPECT_EQ(be32(theFile, v + 136), static_cast<int32_t>(theInfo.st_mtime));
    // A two-byte count, which leaves the four-byte fields from 142 on unaligned; they have to be
    // read byte by byte.
    EXPECT_EQ(static_cast<uint8_t>(theFile[v + 140]) * 256 + static_cast<uint8_t>(theFile[v + 141]), 1) << "faces";
    EXPECT_EQ(be32(theFile, v + 142), 4);
    EXPECT_EQ(theFile.substr(v + 242, 2), std::string(2, '\0'));
    // The metrics as fontTools reads them.
    const std::string theScript =
        "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\nu = f['head'].unitsPerEm\no = f['OS/2']\n"
        "print(o.usWeightClass, o.xAvgCharWidth * 1000 // u, f['maxp'].numGlyphs, int(f['post'].italicAngle), "
        "f['hhea'].ascent * 1000 // u, o.ulUnicodeRange1, o.ulUnicodeRange2, o.ulUnicodeRange3, o.ulUnicodeRange4)\n";
    mvtest::WriteFileBytes(mCache.path() / "metrics.py", theScript);
    // The script scales to thousandths of the em, rounding down: with 2048 units per em, an
    // average width of 904 gives 904000 // 2048 = 441.
    const mvtest::ProgramRun theOracle = mvtest::RunProgram(kPython, {(mCache.path() / "metrics.py").string(), thePath}, mCache.path());
    ASSERT_EQ(theOracle.exitCode, 0) << theOracle.err;
    std::istringstream theValues(theOracle.out);
    int64_t theWeight, theAverage, theGlyphs, theAngle, theAscent, theRanges[4];
    theValues >> theWeight >> theAverage >> theGlyphs >> theAngle >> theAscent >> theRanges[0] >> theRanges[1] >> theRanges[2] >> theRanges[3];
    EXPECT_EQ(be32(theFile, v + 146), theWeight);
    EXPECT_EQ(be32(theFile, v + 174), theAngle);
    EXPECT_EQ(be32(theFile, v + 178), theAscent);
    EXPECT_EQ(be32(theFile, v + 206), theAverage);
    EXPECT_EQ(be32(theFile, v + 218), theGlyphs);
    EXPECT_EQ(be32(theFile, v + 222), FontNameInfo::kBasicLatin);
    // Compared as unsigned, since a range word may have its top bit set: 0xE0000000 would read as
    // -536870912, while fontTools prints 3758096384.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<uint32_t>(be32(theFile, v + 226 + 4 * i)), theRanges[i]) << "range " << i + 1;
    // The record reads back as it was written.
    FontInfoRecord theRecord;
    ASSERT_TRUE(theRecord.deserialize(reinterpret_cast<const uint8_t*>(theFile.data() + v)));
    uint8_t theBytes[FontInfoRecord::kRecordSize];
    theRecord.serialize(theBytes);
    // Comparing all the bytes also catches a field that deserialize accepts but drops.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(theBytes), sizeof theBytes), theFile.substr(v, FontInfoRecord::kRecordSize));
}

TEST_F(FontInfoCache, SecondStartOpensNoFace) {
    std::vector<std::string> theFirst, theSecond;
    EXPECT_EQ(buildList(mFonts.path(), mCache.path(), &theFirst), 2);
    EXPECT_EQ(buildList(mFonts.path(), mCache.path(), &theSecond), 0);
    // Without this, a second start that simply lost the fonts would also open no face and pass.
    EXPECT_EQ(theSecond, theFirst);
    // A collection's later faces come from the file too.
    findertest::copyFolder(findertest::finderFonts() / "collection", mFonts.path());
    // The two Arial faces still come from the cache, so only the three added ones are opened; the
    // list below then has 2 + 3 = 5 names.
    EXPECT_EQ(buildList(mFonts.path(), mCache.path()), 3);
    EXPECT_EQ(buildList(mFonts.path(), mCache.path(), &theSecond), 0);
    EXPECT_EQ(theSecond.size(), 5u);
}

TEST_F(FontInfoCache, TouchedFontIsReadAgain) {
    ASSERT_EQ(buildList(mFonts.path(), mCache.path()), 2);
    const std::string thePath = (mFonts.path() / "ArialMT.ttf").string();
    struct stat theInfo {};
    ASSERT_EQ(::stat(thePath.c_str(), &theInfo), 0);
    // A shift of 100 whole seconds shows up in the recorded time without any waiting; the access
    // time stays as it was.
    const utimbuf theTimes{theInfo.st_atime, theInfo.st_mtime + 100};
    ASSERT_EQ(::utime(thePath.c_str(), &theTimes), 0);
    EXPECT_EQ(buildList(mFonts.path(), mCache.path()), 1);
    const std::vector<Entry> theEntries = entriesOf(cacheFile());
    const Entry* theEntry = entryFor(theEntries, thePath);
    ASSERT_NE(theEntry, nullptr);
    EXPECT_EQ(be32(cacheFile(), theEntry->value + 136), static_cast<int32_t>(theInfo.st_mtime + 100));
}

TEST_F(FontInfoCache, DeletedFontIsMarkedInvalid) {
    ASSERT_EQ(buildList(mFonts.path(), mCache.path()), 2);
    const std::string thePath = (mFonts.path() / "Arial-BoldItalicMT.ttf").string();
    fs::remove(thePath);
    std::vector<std::string> theNames;
    // The remaining font is answered from the cache, so a deletion costs no reading.
    EXPECT_EQ(buildList(mFonts.path(), mCache.path(), &theNames), 0);
    EXPECT_EQ(theNames, std::vector<std::string>{"ArialMT"});
    const std::string theFile = cacheFile();
    const std::vector<Entry> theEntries = entriesOf(theFile);
    const Entry* theEntry = entryFor(theEntries, thePath);
    ASSERT_NE(theEntry, nullptr);
    // The entry stays in the file under its key, and only its valid byte is cleared.
    EXPECT_EQ(theFile[theEntry->value + 124], 0);
}

TEST_F(FontInfoCache, HostileCacheFilesAreReplaced) {
    ASSERT_EQ(buildList(mFonts.path(), mCache.path()), 2);
    const std::string theSound = cacheFile();
    const std::vector<Entry> theEntries = entriesOf(theSound);
    ASSERT_EQ(theEntries.size(), 2u);
    // The first entry starts at 5840, so v is 5852 and its key length lies at v - 4. Which font it
    // belongs to does not matter to the cases.
    const size_t v = theEntries[0].value;
    // Overwrites in place, so all other offsets hold. Patches containing zero bytes need an
    // explicit length, because a plain literal would end at the first zero.
    const auto patched = [&](size_t inAt, std::string inBytes) {
        std::string theFile = theSound;
        theFile.replace(inAt, inBytes.size(), inBytes);
        return theFile;
    };
    struct Case {
        const char* what;
        std::string file;
        int opened;  // faces read again
    };
    // Damage to the table discards the whole file and both faces are read again (2); damage inside
    // one record costs that face alone (1). The names area holds 120 bytes, so a used length of
    // 0x79, 121, is the first one too long.
    const Case kCases[] = {
        {"empty", "", 2},
        {"header only, cut", theSound.substr(0, 100), 2},
        {"another value size", patched(0, std::string("\x00\x01\x00\x00", 4)), 2},
        {"entries cut off", theSound.substr(0, theSound.size() - 300), 2},
        {"a bucket count of four thousand million", patched(4, "\xff\xff\xff\xff"), 2},
        {"a key length past the end", patched(v - 4, "\xf0\xff\xff\x7f"), 2},
        {"a name offset outside the used area", patched(v, "\x7f"), 1},
        {"a used length of zero", patched(v + 126, std::string("\x00\x00", 2)), 1},
        {"a used length past the area", patched(v + 126, std::string("\x00\x79", 2)), 1},
        {"names without their terminator", patched(v + 4 + static_cast<uint8_t>(theSound[v + 126 + 1]) - 1, "x"), 1},
        {"an unknown kind", patched(v + 125, "\x07"), 1},
        {"noise", std::string(20000, '\x5a'), 2},
    };
    for (const Case& theCase : kCases) {
        // The mode is set to 0600 afterwards, because a file that others may write is not read at
        // all, and the cases expecting 1 would then give 2.
        mvtest::WriteFileBytes(mCache.path() / kCacheName, theCase.file);
        ::chmod((mCache.path() / kCacheName).c_str(), 0600);
        std::vector<std::string> theNames;
        EXPECT_EQ(buildList(mFonts.path(), mCache.path(), &theNames), theCase.opened) << theCase.what;
        EXPECT_EQ(theNames.size(), 2u) << theCase.what;
        // Replaced by a sound file.
        EXPECT_EQ(buildList(mFonts.path(), mCache.path()), 0) << theCase.what;
    }
}

TEST_F(FontInfoCache, ForeignOrOpenCacheFilesAreNotRead) {
    ASSERT_EQ(buildList(mFonts.path(), mCache.path()), 2);
    const fs::path theFile = mCache.path() / kCacheName;
    // Writable by others: not trusted, rewritten as the user's own.
    ASSERT_EQ(::chmod(theFile.c_str(), 0666), 0);
    // The content is still sound, so the mode alone causes both faces to be read again.
    EXPECT_EQ(buildList(mFonts.path(), mCache.path()), 2);
    struct stat theInfo {};
    ASSERT_EQ(::lstat(theFile.c_str(), &theInfo), 0);
    EXPECT_EQ(theInfo.st_mode & 0777, 0600u);
    // A link in its place is neither followed for reading nor written through.
    const fs::path theVictim = mCache.path() / "victim";
    mvtest::WriteFileBytes(theVictim, "keep");
    const std::string theSound = mvtest::ReadFileBytes(theFile);
    fs::remove(theFile);
    fs::create_symlink(theVictim, theFile);
    EXPECT_EQ(buildList(mFonts.path(), mCache.path()), 2);
    EXPECT_EQ(mvtest::ReadFileBytes(theVictim), "keep");
    // lstat looks at the name itself; stat would follow a remaining link and report the victim,
    // which is a regular file too.
    ASSERT_EQ(::lstat(theFile.c_str(), &theInfo), 0);
    EXPECT_TRUE(S_ISREG(theInfo.st_mode));
}

TEST(FontCacheFolder, IsTheUsersOwn) {
    mvtest::TempDir theHome;
    // The guards need names: an unnamed one would restore the variable at the end of its own
    // statement.
    const mvtest::ScopedEnv theCache("XDG_CACHE_HOME", theHome.path().string());
    const mvtest::ScopedEnv theTemp("TMPDIR", (theHome.path() / "tmp").string());
    fs::create_directories(theHome.path() / "tmp");
    const std::string theDefault = (theHome.path() / "morvellan").string();
    EXPECT_EQ(fontCacheFolder(""), theDefault);
    struct stat theInfo {};
    ASSERT_EQ(::stat(theDefault.c_str(), &theInfo), 0);
    EXPECT_EQ(theInfo.st_mode & 0777, 0700u);
    // A folder others may write is passed over for one of the user's own in the temporary folder.
    ASSERT_EQ(::chmod(theDefault.c_str(), 0777), 0);
    const std::string theFallback = (theHome.path() / "tmp" / "Morvellan" / ("fontcache-" + std::to_string(::geteuid()))).string();
    // The same call as before now answers differently, because the default folder's mode is
    // checked on each call, not only when it is made.
    EXPECT_EQ(fontCacheFolder(""), theFallback);
    ASSERT_EQ(::stat(theFallback.c_str(), &theInfo), 0);
    EXPECT_EQ(theInfo.st_mode & 0777, 0700u);
    // The host's folder when it names one, and nothing when that one is open to others.
    EXPECT_EQ(fontCacheFolder(theFallback), theFallback);
    // The default folder is still at 0777 here. A refused host folder gives an empty answer and no
    // fallback, unlike the empty argument above.
    EXPECT_EQ(fontCacheFolder(theDefault), "");
}

TEST(FontCacheFolder, IsMadeWhereTheCacheFolderIsNotYet) {
    mvtest::TempDir theHome;
    const fs::path theFresh = theHome.path() / "fresh" / "cache";
    const mvtest::ScopedEnv theCache("XDG_CACHE_HOME", theFresh.string());
    EXPECT_EQ(fontCacheFolder(""), (theFresh / "morvellan").string());
    // None of the three levels existed before the call, so each must have been made with mode
    // 0700, not just the last.
    for (const fs::path& theFolder : {theFresh.parent_path(), theFresh, theFresh / "morvellan"}) {
        struct stat theInfo {};
        ASSERT_EQ(::stat(theFolder.c_str(), &theInfo), 0) << theFolder;
        EXPECT_EQ(theInfo.st_mode & 0777, 0700u) << theFolder;
    }
}

}  // namespace
