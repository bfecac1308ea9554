// Type 42 and CIDFontType 2 fonts: CIDMap look-ups, face reuse, missing glyphs, the memory cap, and
// damaged TrueType programs (make_type42.py breaks Liberation Serif with fontTools), each of which
// must end in an error or a message, never a crash or a hang.
#include <gtest/gtest.h>

#include <string>

#include "pssrc/api/JobRunner.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontFinder.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/FreeTypeEngine.h"
#include "pssrc/font/TrueTypeFont.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kScript[] = MV_SOURCE_DIR "/tests/pssrc/font/make_type42.py";
constexpr char kSerif[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// definefont keeps the font in userdict under its name, as the bare context has no Font category.
constexpr char kKeepFonts[] = "/definefont { dup 3 1 roll userdict 3 1 roll put } def ";

// The Type 42 program of Liberation Serif, named TT.
std::string type42Program(const fs::path& inFolder) {
    const fs::path theFile = inFolder / "tt.ps";
    const auto theRun = mvtest::RunProgram(kPython, {kScript, "type42", kSerif, "TT", theFile.string()}, inFolder);
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    return mvtest::ReadFileBytes(theFile);
}

class TrueTypeFont : public ::testing::Test {
protected:
    void SetUp() override {
        MV_REQUIRE_ORACLES(kPython, "/usr/bin/ttx");
        ASSERT_EQ(t1test::runPS(mContext, kKeepFonts + type42Program(mDir.path())), "");
    }
    mvtest::TempDir mDir;
    PSContext mContext;
};

struct CIDMapCase {
    const char* name;
    const char* entries;  // CIDMap, GDBytes and CIDCount as PostScript
    int32_t cid;
    int32_t glyph;        // -1: rangecheck
};

const CIDMapCase kCIDMaps[] = {
    {"string_gdbytes2", "/CIDMap <0000 0001 0002 0003 0004> /GDBytes 2", 4, 4},
    {"short_string", "/CIDMap <0000 0001 0002 0003 0004> /GDBytes 2", 5, -1},
    {"big_endian", "/CIDMap <0000 0102> /GDBytes 2", 1, 0x102},
    {"gdbytes1", "/CIDMap <05 06 07> /GDBytes 1", 2, 7},
    {"gdbytes3", "/CIDMap <000000 010203> /GDBytes 3", 1, 0x10203},
    {"strings_array", "/CIDMap [<0000 00> <01 0002>] /GDBytes 2", 1, 1},
    {"array_past_end", "/CIDMap [<0000> <0001>] /GDBytes 2", 2, -1},
    {"dictionary", "/CIDMap << 3 40 >> /GDBytes 2", 3, 40},
    {"dictionary_missing", "/CIDMap << 3 40 >> /GDBytes 2", 4, 0},
    {"identity", "/CIDMap /Identity /GDBytes 2", 77, 77},
    {"offset", "/CIDMap 10 /GDBytes 2", 5, 15},
    {"beyond_cidcount", "/CIDMap /Identity /GDBytes 2 /CIDCount 10", 10, 0},
};

TEST_F(TrueTypeFont, CIDMapGivesGlyphIndices) {
    for (const CIDMapCase& theCase : kCIDMaps) {
        SCOPED_TRACE(theCase.name);
        const std::string theProgram = std::string("/C << /CIDFontType 2 /FontType 42 /FontMatrix [1 0 0 1 0 0] ") +
                                       "/CharStrings TT /CharStrings get /sfnts TT /sfnts get " + theCase.entries +
                                       (std::string(theCase.entries).find("CIDCount") == std::string::npos ? " /CIDCount 100000" : "") + " >> def";
        ASSERT_EQ(t1test::runPS(mContext, theProgram), "");
        std::unique_ptr<FontBase> theFont(makeFont(mContext, t1test::userValue(mContext, "C")));
        ASSERT_TRUE(theFont) << mContext.lastMessage();
        GlyphSelector theGlyph;
        theGlyph.kind = GlyphSelector::kCID;
        theGlyph.value = theCase.cid;
        const PSError theError = theFont->mapCID(theGlyph);
        if (theCase.glyph < 0) {
            EXPECT_EQ(theError, PSError::rangecheck);
            continue;
        }
        ASSERT_EQ(theError, PSError::noerror);
        EXPECT_EQ(theGlyph.kind, GlyphSelector::kIndex);
        EXPECT_EQ(theGlyph.value, theCase.glyph);
    }
}

TEST_F(TrueTypeFont, IncompleteCIDFontsAreRefusedWithTheirMessage) {
    const struct {
        const char* entries;
        const char* message;
    } kCases[] = {
        {"/GDBytes 2 /CIDMap /Identity", "Invalid CID font dictionary (type 2)"},
        {"/CIDCount 5 /CIDMap /Identity", "Invalid CID font dictionary (type 2)"},
        {"/CIDCount 5 /GDBytes 2", "Invalid CID font dictionary (type 2)"},
        {"/CIDCount 5 /GDBytes 0 /CIDMap /Identity", "Invalid CID font dictionary (type 2)"},
    };
    const char* const kFirst[] = {"Missing CIDCount in CIDType2 dict", "Missing GDBytes in CIDType2 dict",
                                  "Missing CIDMap in CIDType2 dict", "Bad GDBytes in CIDType2 dict"};
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].entries);
        std::vector<std::string> theMessages;
        mContext.setNotify([&](const std::string& inText) { theMessages.push_back(inText); });
        ASSERT_EQ(t1test::runPS(mContext, std::string("/C << /CIDFontType 2 /FontType 42 /CharStrings TT /CharStrings get "
                                                       "/sfnts TT /sfnts get ") + kCases[i].entries + " >> def"),
                  "");
        EXPECT_EQ(makeFont(mContext, t1test::userValue(mContext, "C")), nullptr);
        ASSERT_EQ(theMessages.size(), 2u);
        EXPECT_EQ(theMessages[0], kFirst[i]);
        EXPECT_EQ(theMessages[1], kCases[i].message);
        mContext.setNotify(nullptr);
    }
}

TEST_F(TrueTypeFont, ScaledCopiesAndAlternatingFontsKeepTheirFaces) {
    const std::string theProgram =
        "/TT2 TT dup length dict copy dup /sfnts TT /sfnts get dup length array copy put /TT2 exch definefont pop "
        "0 1 5 { pop TT 12 scalefont setfont (Ab) stringwidth pop pop TT2 20 scalefont setfont (Ab) stringwidth pop pop "
        "TT [10 0 3 10 0 0] makefont setfont (Ab) stringwidth pop pop } for";
    ASSERT_EQ(t1test::runPS(mContext, theProgram), "");
    EXPECT_EQ(FontState::of(mContext).freeType().facesOpened(), 2u);
}

TEST_F(TrueTypeFont, MissingGlyphsAreReportedAboveTheSpace) {
    std::vector<std::string> theMessages;
    mContext.setNotify([&](const std::string& inText) { theMessages.push_back(inText); });
    const std::string theProgram =
        "/M TT dup length dict copy def M /Encoding 256 array 0 1 255 { 1 index exch /.notdef put } for "
        "dup 32 /nosuchspace put dup 65 /nosuchglyph put put /M M definefont pop "
        "M 10 scalefont setfont 0 0 moveto ( A) show currentpoint";
    ASSERT_EQ(t1test::runPS(mContext, theProgram), "");
    // This context has no embedded files: the glyph-name table says so once.
    ASSERT_EQ(theMessages.size(), 2u);
    EXPECT_EQ(theMessages[0], "Cannot locate resource 'unisym.dat'\n");
    EXPECT_EQ(theMessages[1], "Missing glyph for character code 0x41 in font TT\n");
}

// glyphshow takes a CID only when the current font is a CIDFont.
TEST_F(TrueTypeFont, GlyphshowOfAnIntegerNeedsACIDFont) {
    EXPECT_NE(t1test::runPS(mContext, "TT 10 scalefont setfont 0 0 moveto 65 glyphshow").find("typecheck"), std::string::npos);
    const std::string theCIDFont = "/C << /CIDFontType 2 /FontType 11 /FontMatrix [1 0 0 1 0 0] /CharStrings TT /CharStrings get "
                                   "/sfnts TT /sfnts get /CIDCount 20 /GDBytes 2 /CIDMap 26 >> def ";
    ASSERT_EQ(t1test::runPS(mContext, theCIDFont + "C 10 scalefont setfont 0 0 moveto 10 glyphshow /X currentpoint pop def"), "");
    // CID 10 is glyph 36, Liberation Serif's A: 0.72 em wide; the current point lies on the 1/256-pixel grid.
    EXPECT_NEAR(t1test::userValue(mContext, "X").numberValue(), 7.2217, 1.0 / 256);
}

// A found face with only a Microsoft Symbol charmap: code 0x41 is the glyph of 0xF041.
TEST_F(TrueTypeFont, SymbolCharmapsAreLookedUpInTheF000Range) {
    const fs::path theFile = mDir.path() / "symbol.ttf";
    const auto theRun = mvtest::RunProgram(kPython, {kScript, "broken", "symbol-cmap", kSerif, theFile.string()}, mDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    setFileRoots(mContext, mDir.path().string());
    PSObject theFont;
    ASSERT_EQ(loadTrueTypeFace(mContext, theFile.string(), 0, "Symbolic", theFont), PSError::noerror);
    PSObject theEncoding, theEntry;
    ASSERT_EQ(theFont.dictGetByName(mContext, "Encoding", theEncoding), PSError::noerror);
    const std::pair<int32_t, const char*> kCodes[] = {{0x41, "A"}, {0x42, "B"}, {0x43, ".notdef"}};
    for (const auto& [theCode, theName] : kCodes) {
        ASSERT_EQ(theEncoding.get(theCode, theEntry), PSError::noerror);
        char theText[32] = {};
        theEntry.getNameText(theText, sizeof theText);
        EXPECT_STREQ(theText, theName) << theCode;
    }
}

// A GlyphDirectory holds the glyph programs: FreeType reads every glyph from it, so the glyphs it
// holds draw as the font's own and a glyph it lacks draws nothing.
TEST_F(TrueTypeFont, GlyphDirectoryGlyphsAreTheFontsOwn) {
    const fs::path theFile = mDir.path() / "gd.ps";
    const auto theRun = mvtest::RunProgram(kPython, {kScript, "glyphdirectory", kSerif, "GD", theFile.string()}, mDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    ASSERT_EQ(t1test::runPS(mContext, mvtest::ReadFileBytes(theFile)), "");
    const std::string theBoxes =
        "/boxes { 1000 scalefont setfont [ [(A) (a) (g) (B)] { newpath 0 0 moveto false charpath flattenpath pathbbox 4 array astore } "
        "forall ] } def /Own TT boxes def /Directory GD boxes def";
    ASSERT_EQ(t1test::runPS(mContext, theBoxes), "");
    const PSObject theOwn = t1test::userValue(mContext, "Own");
    const PSObject theDirectory = t1test::userValue(mContext, "Directory");
    for (int32_t i = 0; i < 4; ++i) {
        PSObject theOwnBox, theDirectoryBox;
        ASSERT_EQ(theOwn.get(i, theOwnBox), PSError::noerror);
        ASSERT_EQ(theDirectory.get(i, theDirectoryBox), PSError::noerror);
        double theA[4], theB[4];
        ASSERT_EQ(theOwnBox.getReals(theA, 4), PSError::noerror);
        ASSERT_EQ(theDirectoryBox.getReals(theB, 4), PSError::noerror);
        if (i == 3) {
            // No outline: the box is the current point after the glyph's advance.
            EXPECT_EQ(theB[0], theB[2]) << "B is not in the directory";
            EXPECT_EQ(theB[1], theB[3]) << "B is not in the directory";
            continue;
        }
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(theA[k], theB[k]) << "glyph " << i;
    }
}

// Damaged programs: definefont refuses them, or their glyphs draw nothing with a message; the show,
// charpath and stringwidth after it end normally or with an error, within the job's deadline.
TEST(TrueTypeHostile, DamagedProgramsEndInAnErrorOrAMessage) {
    MV_REQUIRE_ORACLES(kPython, "/usr/bin/ttx");
    mvtest::TempDir theDir;
    // FreeType draws what a damaged glyf or loca still holds (glyphs past the data are empty).
    const struct {
        const char* kind;
        const char* message;  // what the context reports
    } kCases[] = {
        {"cyclic-composite", ""},
        {"many-glyphs", ""},
        {"truncated-glyf", ""},
        {"truncated-loca", ""},
        {"huge-loca", ""},
        {"table-past-end", "Broken FT font : FT_Open_Face returned"},
        {"garbage", "Broken FT font : FT_Open_Face returned"},
    };
    for (const auto& theCase : kCases) {
        const char* theKind = theCase.kind;
        SCOPED_TRACE(theKind);
        const fs::path theFile = theDir.path() / (std::string(theKind) + ".ttf");
        const auto theRun = mvtest::RunProgram(kPython, {kScript, "broken", theKind, kSerif, theFile.string()}, theDir.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        PSJobLimits theLimits;
        theLimits.timeLimit = std::chrono::seconds(20);
        PSContext theContext(theLimits);
        const JobEnvironment::Scope theScope(theContext.environment());
        setFileRoots(theContext, theDir.path().string());
        std::vector<std::string> theMessages;
        theContext.setNotify([&](const std::string& inText) { theMessages.push_back(inText); });
        const std::string theProgram = std::string(kKeepFonts) + "/F (" + theFile.filename().string() +
                                       ") (r) file def /S [ { F 60000 string readstring exch dup length 1 and 1 eq { "
                                       "dup length 1 add string dup 0 4 -1 roll putinterval } if exch not { exit } if } loop ] def "
                                       "/B << /FontType 42 /FontName /B /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] "
                                       "/Encoding StandardEncoding /CharStrings << /.notdef 0 /A 36 /B 37 /a 68 >> /sfnts S "
                                       ">> def "
                                       "{ /B B definefont 50 scalefont setfont 10 10 moveto (ABa) show "
                                       "0 0 moveto (AB) true charpath flattenpath pathbbox (aA) stringwidth "
                                       "B /CharStrings get /x65533 65533 put 0 0 moveto /x65533 glyphshow } stopped";
        const std::string theError = t1test::runPS(theContext, theProgram);
        EXPECT_EQ(theError, "");
        std::string theText;
        for (const std::string& theMessage : theMessages) theText += theMessage + "|";
        EXPECT_NE(theText.find(theCase.message), std::string::npos) << theText;
    }
}

// A context of the built-in map and prolog whose finder lists the faces of make_charmap_fonts.py (its
// folder the system folder and on the search path).
struct CharmapFonts {
    mvtest::TempDir folder, cache;
    PSContext context;
    CharmapFonts() {
        const auto theRun = mvtest::RunProgram(kPython, {MV_SOURCE_DIR "/tests/pssrc/font/make_charmap_fonts.py", folder.path().string()},
                                               folder.path());
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        addEmbeddedResources(context);
        setFileRoots(context, folder.path().string());
        FontFinder& theFinder = FontState::of(context).finder();
        theFinder.setSystemFolder(folder.path().string());
        theFinder.setCacheFile(cache.path().string(), "QPS_fontinfo.dat");
        EXPECT_TRUE(runPrologFile(context, "prolog.ps"));
    }
    // The font object of a found face, defined under its name.
    FontBase* font(const char* inName) {
        FontFinder& theFinder = FontState::of(context).finder();
        const FontFinder::Face* theFace = theFinder.findFont(inName);
        PSObject theDict;
        if (!theFace || theFinder.load(*theFace, inName, theDict) != PSError::noerror) return nullptr;
        return makeFont(context, theDict);
    }
};

// Which PDF encodings a face takes, whether it takes the PDF's encoding at all, and the encoding its
// charmaps give (code 0x41, or 0x42 for the face whose Macintosh charmap maps B alone). A face without
// glyph names but with a Unicode charmap takes the PDF's encoding: its names reach glyphs through their
// characters.
TEST(TrueTypeEncoding, CharmapsDecideTheEncodingsAFaceTakes) {
    MV_REQUIRE_ORACLES(kPython);
    CharmapFonts theFonts;
    struct Case {
        const char* face;
        bool usesPDFEncoding;
        const char* accepted;  // of WinAnsi, MacRoman, Standard and ISOLatin1 encodings
        int32_t code;
        const char* name;  // the entry's glyph name, or null for a glyph index
        int32_t index;
    };
    const Case kCases[] = {
        {"Named-Regular", true, "WinAnsiEncoding MacRomanEncoding StandardEncoding ISOLatin1Encoding ", 0x41, "A", 0},
        {"Unnamed-Regular", true, "WinAnsiEncoding MacRomanEncoding StandardEncoding ISOLatin1Encoding ", 0x41, nullptr, 1},
        {"Symbolic-Regular", false, "", 0x41, nullptr, 1},
        {"MacRoman-Regular", false, "MacRomanEncoding ", 0x42, nullptr, 37},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.face);
        FontBase* theFont = theFonts.font(theCase.face);
        ASSERT_NE(theFont, nullptr);
        EXPECT_EQ(theFont->usesPDFEncoding(), theCase.usesPDFEncoding);
        std::string theAccepted;
        for (const char* theName : {"WinAnsiEncoding", "MacRomanEncoding", "StandardEncoding", "ISOLatin1Encoding"}) {
            PSObject theKey;
            theKey.makeName(theFonts.context, theName, TextStorage::Static);
            if (theFont->acceptsEncodingName(theKey)) theAccepted += std::string(theName) + " ";
        }
        EXPECT_EQ(theAccepted, theCase.accepted);
        theFont->loadEncoding();
        const GlyphSelector& theEntry = theFont->encoding[theCase.code];
        if (theCase.name) {
            ASSERT_EQ(theEntry.kind, GlyphSelector::kName);
            char theText[16] = {};
            PSObject::fromName(const_cast<NameRec*>(theEntry.name), false).getNameText(theText, sizeof theText);
            EXPECT_STREQ(theText, theCase.name);
        } else {
            EXPECT_EQ(theEntry.kind, GlyphSelector::kIndex);
            EXPECT_EQ(theEntry.value, theCase.index);
        }
    }
}

// Glyph names in faces without them: through the Unicode charmap, or, in a face of only a Macintosh
// charmap, by the standard Macintosh order (A glyph 36, though the charmap maps B alone); a face with
// neither a Unicode charmap nor glyph names lists no names and says so.
TEST(TrueTypeEncoding, NamesFindGlyphsOfFacesWithoutNames) {
    MV_REQUIRE_ORACLES(kPython);
    CharmapFonts theFonts;
    ASSERT_EQ(t1test::runPS(theFonts.context,
                            "/width { findfont 1000 scalefont setfont 0 0 moveto glyphshow currentpoint pop } def "
                            "/UA /A /Unnamed-Regular width def /MA /A /MacRoman-Regular width def /MB /B /MacRoman-Regular width def "
                            "/SC /MacRoman-Regular findfont /CharStrings get length def"),
              "");
    EXPECT_NEAR(t1test::userValue(theFonts.context, "UA").numberValue(), 700, 1e-6);
    EXPECT_NEAR(t1test::userValue(theFonts.context, "MA").numberValue(), 700, 1e-6);
    EXPECT_NEAR(t1test::userValue(theFonts.context, "MB").numberValue(), 500, 1e-6);
    EXPECT_EQ(t1test::userValue(theFonts.context, "SC").intValue(), 1);  // .notdef
    std::string theMessages;
    theFonts.context.setNotify([&theMessages](const std::string& inText) { theMessages += inText; });
    FontBase* theFont = theFonts.font("Symbolic-Regular");
    ASSERT_NE(theFont, nullptr);
    EXPECT_NE(theMessages.find("No UNICODE encoding in font 0!!"), std::string::npos) << theMessages;
}

// A substitution line's encoding is the found font's: the PDF's encoding name is not taken, its
// Differences are.
TEST(TrueTypeEncoding, AnEncodingOfTheSubstitutionLineFillsTheFont) {
    MV_REQUIRE_ORACLES(kPython);
    CharmapFonts theFonts;
    mvtest::WriteFileBytes(theFonts.folder / "subs.map", "\"Arial\" \"Named-Regular\" \"MacRomanEncoding\"\n");
    FontState::of(theFonts.context).finder().readMapLine({"FontSub", (theFonts.folder / "subs.map").string()});
    ASSERT_EQ(t1test::runPS(theFonts.context, "/F1 << /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >> def "
                                              "/F2 << /Type /Font /Subtype /TrueType /BaseFont /Arial "
                                              "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >> >> def"),
              "");
    for (const char* theKey : {"F1", "F2"}) {
        SCOPED_TRACE(theKey);
        PSObject theDict = t1test::userValue(theFonts.context, theKey);
        FontRequest theRequest;
        FontBase* theFont = makePDFFont(theFonts.context, theDict, theRequest);
        ASSERT_NE(theFont, nullptr);
        EXPECT_EQ(theFont->flags & (FontBase::kEncodingLoaded | FontBase::kIgnorePDFEncodingNames),
                  FontBase::kEncodingLoaded | FontBase::kIgnorePDFEncodingNames);
        const auto nameAt = [&](int inCode) {
            char theText[32] = {};
            if (theFont->encoding[inCode].kind == GlyphSelector::kName)
                PSObject::fromName(const_cast<NameRec*>(theFont->encoding[inCode].name), false).getNameText(theText, sizeof theText);
            return std::string(theText);
        };
        // 0x8A is adieresis in MacRomanEncoding, Scaron in WinAnsiEncoding.
        EXPECT_EQ(nameAt(0x8A), "adieresis");
        EXPECT_EQ(nameAt(65), std::string(theKey) == "F2" ? "B" : "A");
    }
}

}  // namespace
