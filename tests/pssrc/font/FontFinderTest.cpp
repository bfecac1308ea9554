// The font finder: faces of the font folders by exact name, collections, the forms of Type 1 files it
// loads, keyword matching of PostScript requests, the similarity score of PDF requests, the
// substitution list, and findfont's whole lookup with the built-in map and substitution list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pssrc/api/JobRunner.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/EmbeddedFiles.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontFinder.h"
#include "pssrc/font/FontState.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/font/CFFTestSupport.h"
#include "tests/pssrc/font/FinderFonts.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";

// A finder over one fixture folder (as its system folder), with its cache file in inCache. Its context
// has no embedded files, so the folder's faces are all it lists.
struct FolderFinder {
    PSContext context;
    FontFinder finder{context};
    FolderFinder(const fs::path& inFolder, const fs::path& inCache) {
        finder.setSystemFolder(inFolder.string());
        finder.setCacheFile(inCache.string(), "QPS_fontinfo.dat");
    }
};

FontNameInfo request(const std::string& inName, int32_t inFlags = 0) {
    FontNameInfo theRequest;
    theRequest.fontName = inName;
    theRequest.flags = inFlags;
    return theRequest;
}

TEST(FontFinder, KeywordScoresFollowTheNamesWords) {
    struct Case {
        const char* what;
        const char* candidate;
        const char* request;
        bool fixed;
        int32_t score;
    };
    const Case kCases[] = {
        {"bold and italic words of a bold oblique request", "Arial-BoldItalicMT", "Helvetica-BoldOblique", false, 999995799},
        {"no word in common", "ArialMT", "Helvetica-BoldOblique", false, 999999999},
        {"Black asks for bold faces", "NimbusSans-Bold", "Arial-Black", false, 999999799},
        {"a family word with the request's weight", "Helvetica-Bold", "Arial-Black", false, 999999299},
        {"a fixed-pitch request looks for Cour; an upright one dislikes Obli", "Courier-Oblique", "X", true, 1000001499},
        {"a regular request dislikes narrow faces", "Helvetica-Narrow", "Helvetica", false, 999999699},
    };
    for (const Case& theCase : kCases)
        EXPECT_EQ(keywordScore(theCase.candidate, theCase.request, theCase.fixed), theCase.score) << theCase.what;
}

TEST(FontFinder, SimilarityScoresPreferTheRequestsSlantPitchWeightAndWidth) {
    FontNameInfo theItalic, theUpright;
    theItalic.flags = FontNameInfo::kItalic;
    theItalic.coverage = theUpright.coverage = FontNameInfo::kBasicLatin;
    // An italic request: the italic face is the better by 500 (a face of the other slant loses).
    EXPECT_EQ(similarityScore(theItalic, RequestScript::None, request("X", FontNameInfo::kItalic)) -
                  similarityScore(theUpright, RequestScript::None, request("X", FontNameInfo::kItalic)),
              500);
    FontNameInfo theFixed = theUpright;
    theFixed.flags = FontNameInfo::kFixedPitch;
    EXPECT_EQ(similarityScore(theUpright, RequestScript::None, request("X")) - similarityScore(theFixed, RequestScript::None, request("X")), 200);
    // Weight: a third of the distance; average width: the relative distance in thousandths.
    FontNameInfo theWeighted = request("X");
    theWeighted.weight = 700;
    FontNameInfo theCandidate = theUpright;
    theCandidate.weight = 400;
    EXPECT_EQ(similarityScore(theCandidate, RequestScript::None, theWeighted), -100);
    FontNameInfo theWide = request("X");
    theWide.avgWidth = 600;
    theCandidate.avgWidth = 500;
    EXPECT_EQ(similarityScore(theCandidate, RequestScript::None, theWide), -200);
    theCandidate.avgWidth = 0;
    EXPECT_EQ(similarityScore(theCandidate, RequestScript::None, theWide), -1000);
    // Without a width: large faces and faces without Basic Latin lose.
    FontNameInfo theLarge;
    theLarge.glyphCount = 3000;
    EXPECT_EQ(similarityScore(theLarge, RequestScript::None, request("X")), -2000 - 2000);
    // A Japanese request counts the face's glyphs for Basic Latin, kana and CJK compatibility.
    FontNameInfo theKana;
    theKana.glyphCount = 10;
    theKana.coverage = FontNameInfo::kBasicLatin;
    theKana.unicodeRanges[0] = 1;
    theKana.unicodeRanges[1] = (1u << (49 - 32)) | (1u << (50 - 32));
    EXPECT_EQ(similarityScore(theKana, RequestScript::Japanese, request("X")), 30000);
    EXPECT_EQ(similarityScore(theKana, RequestScript::Korean, request("X")), 10000);
}

TEST(FontFinder, NamesGiveWeightsAndOrderingsGiveScripts) {
    for (const auto& [theName, theWeight] : {std::pair{"Arial-Black", 800}, std::pair{"Foo,Bold", 700}, std::pair{"X-ExtraLight", 200},
                                             std::pair{"X-Light", 300}, std::pair{"Times-Roman", 400}})
        EXPECT_EQ(weightFromName(theName), theWeight) << theName;
    for (const auto& [theOrdering, theScript] :
         {std::pair{"japan1", RequestScript::Japanese}, std::pair{"GB1", RequestScript::SimplifiedChinese},
          std::pair{"ChineseTraditional", RequestScript::TraditionalChinese}, std::pair{"KOREA1", RequestScript::Korean},
          std::pair{"Unicode", RequestScript::Unicode}, std::pair{"Identity", RequestScript::None}})
        EXPECT_EQ(cidOrdering(theOrdering), theScript) << theOrdering;
}

TEST(FontFinder, KeywordRequestChoosesTheBoldItalicFace) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_FALSE(findertest::finderFonts().empty());
    mvtest::TempDir theCache;
    FolderFinder theFolder(findertest::finderFonts() / "arial", theCache.path());
    EXPECT_EQ(theFolder.finder.faceNames(), (std::vector<std::string>{"Arial-BoldItalicMT", "ArialMT"}));
    const FontFinder::Face* theFace = theFolder.finder.substitute(RequestScript::None, request("Helvetica-BoldOblique"));
    ASSERT_NE(theFace, nullptr);
    EXPECT_EQ(theFace->name(), "Arial-BoldItalicMT");
    EXPECT_EQ(theFolder.context.lastMessage(), "Substituting font Arial-BoldItalicMT for Helvetica-BoldOblique");
}

TEST(FontFinder, AFontFoundTwiceIsListedOnceAndLoadsFromItsFirstFile) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_FALSE(findertest::finderFonts().empty());
    mvtest::TempDir theFonts, theCache;
    fs::copy_file(findertest::finderFonts() / "arial" / "ArialMT.ttf", theFonts / "a.ttf");
    fs::copy_file(findertest::finderFonts() / "arial" / "ArialMT.ttf", theFonts / "b.ttf");
    FolderFinder theFolder(theFonts.path(), theCache.path());
    EXPECT_EQ(theFolder.finder.faceNames(), std::vector<std::string>{"ArialMT"});
    const FontFinder::Face* theFace = theFolder.finder.findFont("ArialMT");
    ASSERT_NE(theFace, nullptr);
    EXPECT_EQ(theFace->record.path, (theFonts / "a.ttf").string());
}

TEST(FontFinder, JapaneseTiePrefersTheGothicFace) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_FALSE(findertest::finderFonts().empty());
    mvtest::TempDir theCache;
    FolderFinder theFolder(findertest::finderFonts() / "japanese", theCache.path());
    theFolder.context.setPdfMode(true);
    const FontFinder::Face* theFirst = theFolder.finder.substitute(RequestScript::None, request("Ryumin-Light"));
    const FontFinder::Face* theJapanese = theFolder.finder.substitute(RequestScript::Japanese, request("Ryumin-Light"));
    ASSERT_TRUE(theFirst && theJapanese);
    EXPECT_EQ(theFirst->name(), "FinderMincho");
    EXPECT_EQ(theJapanese->name(), "FinderGothic");
}

TEST(FontFinder, CollectionGivesOneFacePerIndex) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_FALSE(findertest::finderFonts().empty());
    mvtest::TempDir theCache;
    FolderFinder theFolder(findertest::finderFonts() / "collection", theCache.path());
    const char* const kNames[] = {"LiberationSans", "LiberationSans-Bold", "LiberationSans-Italic"};
    for (int i = 0; i < 3; ++i) {
        const FontFinder::Face* theFace = theFolder.finder.findFont(kNames[i]);
        ASSERT_NE(theFace, nullptr) << kNames[i];
        EXPECT_EQ(theFace->record.faceIndex, i);
        EXPECT_EQ(theFace->record.faceCount, 3);
        EXPECT_EQ(theFace->record.kind, FaceKind::Sfnt);
    }
    EXPECT_EQ(theFolder.finder.faceNames().size(), 3u);
}

TEST(FontFinder, BrokenFilesOfferNoFace) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_FALSE(findertest::finderFonts().empty());
    mvtest::TempDir theCache;
    FolderFinder theFolder(findertest::finderFonts() / "broken", theCache.path());
    for (const std::string& theName : theFolder.finder.faceNames()) EXPECT_NE(theName, "Garbage") << "a Type 1 file without a font";
    EXPECT_EQ(readTrueTypeName((findertest::finderFonts() / "broken" / "farname.ttf").string()), "");
    EXPECT_EQ(readTrueTypeName((findertest::finderFonts() / "broken" / "truncated.ttf").string()), "");
    EXPECT_EQ(readTrueTypeName((findertest::finderFonts() / "arial" / "ArialMT.ttf").string()), "ArialMT");
}

TEST(FontFinder, Type1FilesLoadInEachForm) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_FALSE(findertest::finderFonts().empty());
    mvtest::TempDir theCache;
    FolderFinder theFolder(findertest::finderFonts() / "type1", theCache.path());
    // Loading runs the file through the Font category.
    addEmbeddedResources(theFolder.context);
    ASSERT_TRUE(runPrologFile(theFolder.context, "prolog.ps"));
    // "%!FontType1" opens a Type 1 file as well as "%!PS-AdobeFont"; a PFB file is read through its segments.
    for (const char* theName : {"FinderTestSans", "NimbusSans-Bold"}) {
        const FontFinder::Face* theFace = theFolder.finder.findFont(theName);
        ASSERT_NE(theFace, nullptr) << theName;
        EXPECT_EQ(theFace->record.kind, FaceKind::Type1);
        PSObject theFont, theType;
        ASSERT_EQ(theFolder.finder.load(*theFace, theName, theFont), PSError::noerror) << theName;
        ASSERT_EQ(theFont.dictGetByName(theFolder.context, "FontType", theType), PSError::noerror);
        EXPECT_EQ(theType.intValue(), 1);
    }
}

// findfont with the built-in map and substitution list, in a context as a host makes it.
struct MappedContext {
    PSContext context;
    MappedContext() {
        addEmbeddedResources(context);
        setFileRoots(context, "");
        runPrologFile(context, "prolog.ps");
    }
    std::string run(const std::string& inProgram) { return t1test::runPS(context, inProgram); }
};

TEST(FontFinder, FindfontSubstitutesByKeywords) {
    MappedContext theJob;
    ASSERT_EQ(theJob.run("/Arial-Black findfont 1000 scalefont setfont (Hamburgefonts) stringwidth pop "
                         "/NimbusSans-Bold findfont 1000 scalefont setfont (Hamburgefonts) stringwidth pop sub "
                         "/Difference exch def"),
              "");
    EXPECT_EQ(theJob.context.lastMessage(), "Substituting font NimbusSans-Bold for Arial-Black");
    EXPECT_EQ(t1test::userValue(theJob.context, "Difference").numberValue(), 0.0);
}

TEST(FontFinder, SubstitutionLinesResolveOnlyToListedFaces) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_FALSE(findertest::finderFonts().empty());
    {
        // No ArialMT among the system's fonts: the line is answered unresolved.
        MappedContext theJob;
        ASSERT_EQ(theJob.run(""), "");
        const FontFinder::Substitute* theEntry = FontState::of(theJob.context).finder().findSubstitute("Arial");
        ASSERT_NE(theEntry, nullptr);
        EXPECT_EQ(theEntry->substitute, "ArialMT");
        EXPECT_EQ(theEntry->resolved, nullptr);
        EXPECT_EQ(FontState::of(theJob.context).finder().findSubstitute("NoSuchFont"), nullptr);
    }
    MappedContext theJob;
    mvtest::TempDir theCache;
    FontFinder& theFinder = FontState::of(theJob.context).finder();
    theFinder.setSystemFolder((findertest::finderFonts() / "arial").string());
    theFinder.setCacheFile(theCache.path().string(), "QPS_fontinfo.dat");
    ASSERT_EQ(theJob.run(""), "");
    const FontFinder::Substitute* theEntry = theFinder.findSubstitute("Arial");
    ASSERT_NE(theEntry, nullptr);
    ASSERT_NE(theEntry->resolved, nullptr);
    EXPECT_EQ(theEntry->resolved->name(), "ArialMT");
    // The standard names come from the 35 URW fonts of the map's first folder.
    const FontFinder::Substitute* theHelvetica = theFinder.findSubstitute("Helvetica");
    ASSERT_TRUE(theHelvetica && theHelvetica->resolved);
    EXPECT_EQ(theHelvetica->resolved->record.path, "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
}

TEST(FontFinder, FoundTrueTypeFacesLoadAsType42) {
    MappedContext theJob;
    ASSERT_EQ(theJob.run("/LiberationSerif findfont dup /FontType get /Type exch def /FontName get /Name exch def "
                         "/LiberationSerif findfont 1000 scalefont setfont (Hello) stringwidth pop /Width exch def"),
              "");
    EXPECT_EQ(t1test::userValue(theJob.context, "Type").intValue(), 42);
    char theName[64];
    t1test::userValue(theJob.context, "Name").getNameText(theName, sizeof theName);
    EXPECT_STREQ(theName, "LiberationSerif");
    EXPECT_GT(t1test::userValue(theJob.context, "Width").numberValue(), 1000.0);
}

}  // namespace

namespace {

// A CFF table of one font "Test" whose glyph A (code 65) is the square 100 100 400 400 with the width
// 500: a Type 2 charstring, or with CharstringType 1 a Type 1 charstring drawing the square through
// Subrs 1 (numbered as Type 1 numbers them: no bias).
std::string squareFontSet(bool inType1) {
    cfftest::TableSpec theSpec;
    theSpec.sids = {34};  // A
    if (inType1) {
        theSpec.glyphs = {t1test::assemble("0 0 hsbw endchar"), t1test::assemble("0 500 hsbw 1 callsubr endchar")};
        theSpec.localSubrs = {t1test::assemble("return"),
                              t1test::assemble("100 100 rmoveto 300 0 rlineto 0 300 rlineto -300 0 rlineto closepath return")};
        theSpec.topDictTail = "\x8c\x0c\x06";  // 1 CharstringType
    } else {
        theSpec.glyphs = {cfftest::assemble("0 endchar"), cfftest::assemble("500 100 100 rmoveto 300 hlineto 300 vlineto -300 hlineto endchar")};
    }
    return cfftest::buildTable(theSpec);
}

// A context of the built-in map whose finder also reads the FontSet file inSetFile (its folder on the
// search path, as files the map names are read under the job's file rules).
struct FontSetJob : MappedContext {
    explicit FontSetJob(const fs::path& inSetFile) {
        setFileRoots(context, inSetFile.parent_path().string());
        FontState::of(context).finder().readMapLine({"FontSet", inSetFile.string()});
    }
};

}  // namespace

// A FontSet file's lines name CFF files: every font of each is a face, loaded through the font set and
// drawn by its charstrings (Type 2, or Type 1 with CharstringType 1); broken lines give no face.
TEST(FontFinder, FontSetFilesListTheirFontsAsFaces) {
    mvtest::TempDir theDir;
    for (const bool theType1 : {false, true}) {
        SCOPED_TRACE(theType1 ? "CharstringType 1" : "Type 2");
        mvtest::WriteFileBytes(theDir / "square.cff", squareFontSet(theType1));
        mvtest::WriteFileBytes(theDir / "garbage.cff", "not a font set");
        mvtest::WriteFileBytes(theDir / "sets.txt", "% a comment\n" + (theDir / "missing.cff").string() + " Missing\n" +
                                                        (theDir / "garbage.cff").string() + " Garbage\n" +
                                                        (theDir / "square.cff").string() + " Squares\n");
        FontSetJob theJob(theDir / "sets.txt");
        const FontFinder::Face* theFace = FontState::of(theJob.context).finder().findFont("Test");
        ASSERT_NE(theFace, nullptr) << theJob.context.lastMessage();
        EXPECT_EQ(theFace->record.kind, FaceKind::FontSetMember);
        EXPECT_EQ(theFace->record.faceIndex, 0);
        EXPECT_STREQ(theFace->record.name(FontInfoRecord::kFamilyName), "Squares");
        ASSERT_EQ(theJob.run("/Test findfont dup /FontType get /Type exch def 1000 scalefont setfont (A) stringwidth pop /Width exch def "
                             "newpath 0 0 moveto (A) true charpath flattenpath pathbbox 4 array astore /Box exch def"),
                  "");
        EXPECT_EQ(t1test::userValue(theJob.context, "Type").intValue(), 2);
        EXPECT_NEAR(t1test::userValue(theJob.context, "Width").numberValue(), 500, 1e-6);
        const PSObject theBox = t1test::userValue(theJob.context, "Box");
        const double kBox[4] = {100, 100, 400, 400};
        for (int i = 0; i < 4; ++i) {
            PSObject theValue;
            ASSERT_EQ(theBox.element(i, theValue), PSError::noerror);
            EXPECT_NEAR(theValue.numberValue(), kBox[i], 1e-3) << i;
        }
    }
}

// A listed set is a FontSet resource: known by its file's name (only the file's header and Name INDEX
// read) until it is first found, then a dictionary of its fonts in global VM that findfont draws from.
// A file whose fonts are broken past the Name INDEX is listed and fails only when it is loaded.
TEST(FontFinder, ListedFontSetsAreFontSetResources) {
    mvtest::TempDir theDir;
    const std::string theSquare = squareFontSet(false);
    const size_t theNames = 4 + cfftest::index({"Test"}).size();
    mvtest::WriteFileBytes(theDir / "square.cff", theSquare);
    mvtest::WriteFileBytes(theDir / "cut.cff", theSquare.substr(0, theNames - 4) + "Cut!");
    mvtest::WriteFileBytes(theDir / "sets.txt", (theDir / "square.cff").string() + " Squares\n" + (theDir / "cut.cff").string() + " Cut\n");
    FontSetJob theJob(theDir / "sets.txt");
    const auto theText = [&](const char* inKey) {
        std::string theValue;
        ResourceManager::keyText(t1test::userValue(theJob.context, inKey), theValue);
        return theValue;
    };
    const auto theTrue = [&](const char* inKey) { return t1test::userValue(theJob.context, inKey).mValue.i != 0; };
    ASSERT_EQ(theJob.run("/Status /Squares /FontSet resourcestatus { pop pop true } { false } ifelse def "
                         "/Listed [ (*) { dup length string copy } 100 string /FontSet resourceforall ] def"),
              "");
    EXPECT_TRUE(theTrue("Status"));
    std::vector<std::string> theListed;
    const PSObject theList = t1test::userValue(theJob.context, "Listed");
    for (int32_t i = 0; i < theList.mLen; ++i) {
        PSObject theName;
        std::string theValue;
        ASSERT_EQ(theList.element(i, theName), PSError::noerror);
        ResourceManager::keyText(theName, theValue);
        theListed.push_back(theValue);
    }
    std::sort(theListed.begin(), theListed.end());
    EXPECT_EQ(theListed, (std::vector<std::string>{"Cut", "Squares"}));
    PSObject theValue;
    ASSERT_EQ(ResourceManager::of(theJob.context).fontSets().dictGetByName(theJob.context, "Squares", theValue), PSError::noerror);
    EXPECT_EQ(theValue.type(), OT_STRING);

    ASSERT_EQ(theJob.run("/Set /Squares /FontSet findresource def /SetGlobal Set gcheck def /SetType Set /Test get /FontType get def "
                         "/Same /Test findfont Set /Test get eq def "
                         "/errorOf { mark exch stopped { cleartomark $error /errorname get } { cleartomark /none } ifelse } def "
                         "/CutSet { /Cut /FontSet findresource } errorOf def /CutFont { /Cut! findfont } errorOf def"),
              "");
    EXPECT_TRUE(theTrue("SetGlobal"));
    EXPECT_EQ(t1test::userValue(theJob.context, "SetType").intValue(), 2);
    EXPECT_TRUE(theTrue("Same"));
    EXPECT_EQ(theText("CutSet"), "invalidfont");
    EXPECT_EQ(theText("CutFont"), "invalidfont");
    const FontFinder::Face* theCut = FontState::of(theJob.context).finder().findFont("Cut!");
    ASSERT_NE(theCut, nullptr);
    EXPECT_EQ(theCut->record.kind, FaceKind::FontSetMember);
}

// A listed set first found inside a save is loaded whole, in global VM: the restore leaves it, and
// later finds answer the same set. Its name is the line's, however long.
TEST(FontFinder, AListedSetFirstFoundInsideASaveStaysWhole) {
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "square.cff", squareFontSet(false));
    const std::string theLong(120, 'L');
    mvtest::WriteFileBytes(theDir / "sets.txt", (theDir / "square.cff").string() + " Squares\n" + (theDir / "square.cff").string() + " " +
                                                    theLong + "\n");
    FontSetJob theJob(theDir / "sets.txt");
    ASSERT_EQ(theJob.run("save /Squares /FontSet findresource length exch restore /InSave exch def "
                         "/After /Squares /FontSet findresource length def /Width /Test findfont 1000 scalefont setfont (A) stringwidth pop def "
                         "save /" + theLong + " /FontSet findresource length exch restore /LongInSave exch def "
                         "/Long /" + theLong + " /FontSet findresource length def"),
              "");
    for (const char* theKey : {"InSave", "After", "LongInSave", "Long"}) EXPECT_EQ(t1test::userValue(theJob.context, theKey).intValue(), 1) << theKey;
    EXPECT_NEAR(t1test::userValue(theJob.context, "Width").numberValue(), 500, 1e-6);
}

// A FontSet instance lives in the VM it was made in: a set made in local VM after a save is found
// until that save's restore takes it back; a global one stays; in global VM mode a local set is
// refused, as for every category.
TEST(FontFinder, FontSetInstancesLiveInTheirVM) {
    MappedContext theJob;
    ASSERT_EQ(theJob.run("/errorOf { mark exch stopped { cleartomark $error /errorname get } { cleartomark /none } ifelse } def "
                         "/found { /FontSet resourcestatus { pop pop true } { false } ifelse } def "
                         "/Global { true setglobal /G 1 dict /FontSet defineresource pop false setglobal } errorOf def "
                         "/Early { /E 1 dict /FontSet defineresource pop } errorOf def "
                         "save { /L 1 dict /FontSet defineresource pop } errorOf /L found "
                         "[ (L) { dup length string copy } 10 string /FontSet resourceforall ] length "
                         "{ /R 1 dict true setglobal /FontSet defineresource pop } errorOf false setglobal 5 -1 roll restore "
                         "/Refused exch def /LocalListed exch def /LocalFound exch def /Local exch def "
                         "/LocalAfter /L found def /GlobalAfter /G found def /EarlyAfter /E found def"),
              "");
    const auto theText = [&](const char* inKey) {
        std::string theValue;
        ResourceManager::keyText(t1test::userValue(theJob.context, inKey), theValue);
        return theValue;
    };
    const auto theTrue = [&](const char* inKey) { return t1test::userValue(theJob.context, inKey).mValue.i != 0; };
    EXPECT_EQ(theText("Global"), "none");
    EXPECT_EQ(theText("Early"), "none");
    EXPECT_EQ(theText("Local"), "none");
    EXPECT_TRUE(theTrue("LocalFound"));
    EXPECT_EQ(t1test::userValue(theJob.context, "LocalListed").intValue(), 1);
    EXPECT_EQ(theText("Refused"), "invalidaccess");
    EXPECT_FALSE(theTrue("LocalAfter"));
    EXPECT_TRUE(theTrue("GlobalAfter"));
    EXPECT_TRUE(theTrue("EarlyAfter"));
}

// The built-in map's relative "Folder Font Font" names a Font folder along the search list, never one
// in the working folder: psrun runs from a folder whose own Font folder holds a decoy face, with that
// folder on the search list after the real one, or not on it at all.
TEST(FontFinder, RelativeFontFoldersFollowTheSearchListNotTheWorkingFolder) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_FALSE(findertest::finderFonts().empty());
    mvtest::TempDir theSearch, theWorking;
    fs::create_directories(theSearch.path() / "Font");
    fs::create_directories(theWorking.path() / "Font");
    fs::copy_file(findertest::finderFonts() / "japanese" / "a.ttf", theSearch.path() / "Font" / "a.ttf");
    fs::copy_file(findertest::finderFonts() / "japanese" / "b.ttf", theWorking.path() / "Font" / "b.ttf");
    const std::string theJob = "/FinderMincho /Font resourcestatus { pop pop (real) } { (none) } ifelse print "
                               "/FinderGothic /Font resourcestatus { pop pop ( decoy) } { ( none) } ifelse print";
    for (const std::string& theList : {theSearch.path().string(), theSearch.path().string() + ";" + theWorking.path().string()}) {
        SCOPED_TRACE(theList);
        const auto theRun = mvtest::RunProgram(
            "/bin/sh", {"-c", "cd \"$1\" && QUENNPS=\"$2\" exec \"$3\" -c \"$4\"", "sh", theWorking.path().string(), theList, kPsrun, theJob},
            theWorking.path());
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        EXPECT_EQ(theRun.out, "real none");
    }
}

// The map's DefaultFontFamily and FontSub lines are kept, names cut to 99 characters.
TEST(FontFinder, MapLinesKeepTheDefaultFamily) {
    PSContext theContext;
    FontFinder theFinder(theContext);
    EXPECT_EQ(theFinder.defaultFamily(), "");
    theFinder.readMapLine({"DefaultFontFamily", "Courier"});
    EXPECT_EQ(theFinder.defaultFamily(), "Courier");
    const std::string theLong(150, 'x');
    theFinder.readMapLine({"DefaultFontFamily", theLong});
    EXPECT_EQ(theFinder.defaultFamily(), std::string(99, 'x'));
    theFinder.readMapLine({"DefaultFontFamily"});
    EXPECT_EQ(theFinder.defaultFamily(), std::string(99, 'x'));
}

// A Type 1 face the host embedded is loaded from its data, as a file of the folders is.
TEST(FontFinder, EmbeddedType1FacesLoad) {
    MV_REQUIRE_ORACLES(kPython);
    ASSERT_FALSE(findertest::finderFonts().empty());
    const std::string theData = mvtest::ReadFileBytes(findertest::finderFonts() / "type1" / "finder-sans.t1");
    ASSERT_FALSE(theData.empty());
    mvtest::TempDir theEmpty, theCache;
    FolderFinder theFolder(theEmpty.path(), theCache.path());
    addEmbeddedResources(theFolder.context);
    theFolder.context.embeddedFiles().add({"finder-sans.t1", reinterpret_cast<const uint8_t*>(theData.data()),
                                           static_cast<uint32_t>(theData.size()), static_cast<uint32_t>(theData.size()), 0, "Font"});
    ASSERT_TRUE(runPrologFile(theFolder.context, "prolog.ps"));
    const FontFinder::Face* theFace = theFolder.finder.findFont("FinderTestSans");
    ASSERT_NE(theFace, nullptr);
    EXPECT_EQ(theFace->record.kind, FaceKind::Type1);
    EXPECT_NE(theFace->record.data, nullptr);
    PSObject theFont, theType;
    ASSERT_EQ(theFolder.finder.load(*theFace, "FinderTestSans", theFont), PSError::noerror);
    ASSERT_EQ(theFont.dictGetByName(theFolder.context, "FontType", theType), PSError::noerror);
    EXPECT_EQ(theType.intValue(), 1);
}
