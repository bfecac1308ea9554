// CMaps built by the CIDInit operators: code spaces, CID, notdef and bf mappings, the operators'
// errors, usecmap (with a name that is no CMap, with a cycle of CMap files), hostile ranges, and the
// embedded CMaps run through findresource.
#include "pssrc/font/CMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A context with the built-in resources and a map that adds the fixture's CMap files.
class CMapContext : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = mDir.path() / "res";
        fs::create_directories(mFolder);
        // The appended lines make the three test files findable beside the built-in ones. CycA and
        // CycB each use the other, and SelfUse uses itself.
        const std::pair<const char*, std::string> kFiles[] = {
            {"test.map", mvtest::ReadFileBytes(fs::path(MV_SOURCE_DIR) / "resources/psce/files/resource.map") +
                             "CMap CycA cyca.ps\nCMap CycB cycb.ps\nCMap SelfUse selfuse.ps\n"},
            {"cyca.ps", cmapFile("CycA", "/CycB usecmap")},
            {"cycb.ps", cmapFile("CycB", "/CycA usecmap")},
            {"selfuse.ps", cmapFile("SelfUse", "/SelfUse usecmap")},
        };
        for (const auto& [theName, theBytes] : kFiles) mvtest::WriteFileBytes(mFolder / theName, theBytes);
    }

    // The body runs before defineresource, so a usecmap in it runs while the file's own name is
    // not yet defined; that is what lets a cycle of files come back to the same file.
    static std::string cmapFile(const char* inName, const char* inBody) {
        return std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /") + inName + " def " + inBody +
               " endcmap CMapName currentdict /CMap defineresource pop end end\n";
    }

    // Runs the program in mContext: the error name, or empty when it ran clean.
    std::string run(const std::string& inProgram) {
        // These settings depend on mFolder and the map file in it, so SetUp must have run first.
        setFileRoots(mContext, mFolder.string());
        addEmbeddedResources(mContext);
        ResourceManager::of(mContext).setMapName((mFolder / "test.map").string());
        Interpreter& theInterp = mContext.interpreter();
        theInterp.beginJob();
        // The stopped wrapper catches an error and prints its name without a newline, so the
        // result can be compared with a bare name. Anything else the program prints would join it.
        const std::string theText = "{ " + inProgram + " } stopped { $error /errorname get =only } if";
        theInterp.runString(theText.data(), static_cast<int64_t>(theText.size()));
        return mContext.takeOutput();
    }

    // The CMap of userdict's M (a CMap dictionary), or null.
    const CMap* userCMap() {
        // M must be a dictionary with a CodeMap entry. The pointer is to the CMap that M holds at
        // this call, so fetch it again after a run that replaces M.
        PSObject theDict, theCodeMap;
        if (mContext.interpreter().wellKnown(WellKnown::UserDict).dictGetByName(mContext, "M", theDict) != PSError::noerror ||
            theDict.type() != OT_DICT || theDict.dictGetByName(mContext, "CodeMap", theCodeMap) != PSError::noerror)
            return nullptr;
        return CMap::of(theCodeMap);
    }

    // A CMap program whose dictionary becomes userdict's M.
    static std::string build(const std::string& inBody) {
        // currentdict leaves the CMap dictionary on the operand stack while the two ends close it
        // and CIDInit. 3 -1 roll then lifts it above userdict and /M, the order put needs. There
        // is no defineresource, so inBody need not name the CMap.
        return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap " + inBody +
               " endcmap currentdict end end userdict /M 3 -1 roll put";
    }

    // Members are destroyed in reverse order, so mContext goes before the folder its files came
    // from.
    mvtest::TempDir mDir;
    fs::path mFolder;
    PSContext mContext;
};

// The number of digits counts: 41 is a one-byte code and 0041 a two-byte one, looked up with
// different lengths.
struct Lookup {
    const char* code;  // the code's bytes in hex
    int32_t cid;       // -1: no CID
};

TEST_F(CMapContext, CodesMapToCIDs) {
    struct Case {
        const char* what;
        const char* body;
        std::vector<Lookup> lookups;
    };
    // <0042> is 66 past <0000>, so 100 + 66 = 166. Codes in a notdef range share one CID, while a
    // cidrange counts up. In <8140> to <9ffc> the last byte must lie in 40 to fc, so 8230 has no
    // CID; yet the count follows the numeric value, so 8240 is 0x100 past the start, not 0xbd.
    const Case kCases[] = {
        {"later definitions win", "1 begincidrange <0000> <00ff> 100 endcidrange 1 begincidchar <0041> 5 endcidchar",
         {{"0041", 5}, {"0042", 166}, {"0000", 100}, {"0100", -1}}},
        {"a one-byte cidrange counts from its CID", "1 begincidrange <20> <7e> 1 endcidrange", {{"20", 1}, {"7e", 95}, {"7f", -1}}},
        {"notdef answers where no CID does", "1 beginnotdefrange <00> <1f> 1 endnotdefrange 1 begincidchar <05> 50 endcidchar",
         {{"00", 1}, {"1f", 1}, {"05", 50}, {"20", -1}}},
        {"ranges cover each byte, not the values between", "1 begincidrange <8140> <9ffc> 1000 endcidrange",
         {{"8140", 1000}, {"81fc", 1000 + 0xbc}, {"8230", -1}, {"8240", 1000 + 0x100}}},
        {"three-byte codes scan", "1 begincidrange <8e0000> <8e00ff> 7 endcidrange 1 begincidchar <8e0010> 3 endcidchar",
         {{"8e0010", 3}, {"8e0011", 7 + 0x11}, {"8f0000", -1}}},
        {"a real CID is truncated", "1 begincidchar <41> 12.9 endcidchar", {{"41", 12}}},
    };
    for (const Case& theCase : kCases) {
        ASSERT_EQ(run(build(theCase.body)), "") << theCase.what;
        const CMap* theCMap = userCMap();
        ASSERT_NE(theCMap, nullptr) << theCase.what;
        for (const Lookup& theLookup : theCase.lookups) {
            const std::string theHex = theLookup.code;
            std::vector<uint8_t> theBytes;
            for (size_t i = 0; i < theHex.size(); i += 2) theBytes.push_back(static_cast<uint8_t>(std::stoi(theHex.substr(i, 2), nullptr, 16)));
            int32_t theCID = -1, theFont = 0;
            const int theLength = static_cast<int>(theBytes.size());
            // A failed lookup is folded into -1, whatever it left in theCID, so that it compares
            // with the table.
            if (!theCMap->lookupCID(CMap::codeValue(theBytes.data(), theLength), theLength, theCID, theFont)) theCID = -1;
            EXPECT_EQ(theCID, theLookup.cid) << theCase.what << ": " << theLookup.code;
        }
    }
}

TEST_F(CMapContext, CodeSpaceSplitsTheString) {
    ASSERT_EQ(run(build("2 begincodespacerange <00> <80> <8140> <9ffc> endcodespacerange")), "");
    const CMap* theCMap = userCMap();
    ASSERT_NE(theCMap, nullptr);
    struct Case {
        std::vector<uint8_t> bytes;
        int length;  // 0: no code
        uint32_t value;
    };
    // 81 is above the one-byte range's 80, so it can only start a two-byte code: 81 30 fails on
    // its second byte and 81 alone is too short. In the first and last rows the byte left over is
    // not taken.
    const Case kCases[] = {{{0x41, 0x81}, 1, 0x41}, {{0x81, 0x40}, 2, 0x8140}, {{0x81, 0x30}, 0, 0}, {{0x81}, 0, 0}, {{0x9f, 0xfc, 0x41}, 2, 0x9ffc}};
    for (const Case& theCase : kCases) {
        uint32_t theValue = 0;
        int theLength = 0;
        int32_t theFont = 0;
        const int theFound =
            theCMap->matchCodeSpace(theCase.bytes.data(), static_cast<int32_t>(theCase.bytes.size()), theValue, theLength, theFont);
        EXPECT_EQ(theFound ? theLength : 0, theCase.length) << std::hex << theCase.value;
        if (theFound) {
            EXPECT_EQ(theValue, theCase.value);
        }
    }
}

TEST_F(CMapContext, BfMappingsGiveUnicode) {
    ASSERT_EQ(run(build("1 beginbfrange <0001> <0003> <0041> endbfrange "
                        "1 beginbfrange <0041> <0043> <00FF> endbfrange "
                        "1 beginbfrange <0010> <0012> [<0061> <00620063>] endbfrange "
                        "1 beginbfchar <0020> <d83dde00> endbfchar")),
              "");
    const CMap* theCMap = userCMap();
    ASSERT_NE(theCMap, nullptr);
    // <0003> is two past <0001>, so hex 41 + 2 = 43. <0012> has no entry in its array and 4 lies
    // past the first range, so both expect no values. <0020> gives a surrogate pair as two values.
    const std::pair<uint32_t, std::vector<uint16_t>> kCases[] = {
        {1, {0x41}}, {3, {0x43}}, {0x41, {0xFF}}, {0x42, {0x0000}},  // the last byte wraps without carry
        {0x10, {0x61}}, {0x11, {0x62, 0x63}}, {0x12, {}}, {0x20, {0xd83d, 0xde00}}, {4, {}},
    };
    for (const auto& [theCID, theExpected] : kCases) {
        uint16_t theValues[CMap::kMaxUnicodeValues];
        const int theCount = theCMap->lookupUnicode(theCID, 2, theValues);
        // Only the first theCount values are read, since theValues starts uninitialised; a count
        // of 0 gives an empty vector.
        EXPECT_EQ(std::vector<uint16_t>(theValues, theValues + theCount), theExpected) << "CID " << theCID;
    }
}

TEST_F(CMapContext, OperatorErrors) {
    // Rows are paired with kErrors by position, so a new row needs its error at the same place. A
    // beginbfchar count of 2 needs four objects, and that row has three. <000000> to <ffffff> is
    // 16777216 codes.
    const std::pair<const char*, const char*> kCases[] = {
        {"no current CMap", "1 begincidrange <00> <01> 1 endcidrange"},
        {"code-space ends of unequal length", "1 begincodespacerange <00> <0080> endcodespacerange"},
        {"a code of five bytes", "1 begincidchar <0000000000> 1 endcidchar"},
        {"three objects for a count of 2", "2 beginbfchar <01> <0041> <02> endbfchar"},
        {"a CID that is no number", "1 begincidrange <00> <01> (x) endcidrange"},
        {"a code that is no string", "1 begincidchar 5 1 endcidchar"},
        {"a bf range of more than 65536 codes", "1 beginbfrange <000000> <ffffff> <0041> endbfrange"},
        {"usecmap of a name that is no CMap", "/NoSuchCMapAnywhere usecmap"},
        {"a cycle of usecmap files", "/CycA /CMap findresource"},
        {"a CMap file using itself", "/SelfUse /CMap findresource"},
    };
    // The last two find no CMap: their files end in the error of the usecmap nested deepest.
    const char* const kErrors[] = {"undefined", "rangecheck", "rangecheck", "stackunderflow", "typecheck",
                                   "typecheck", "limitcheck", "undefined", "undefinedresource", "undefinedresource"};
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& [theWhat, theBody] = kCases[i];
        // Rows 0, 8 and 9 run as they stand: the first must have no begincmap around it, and the
        // last two call findresource themselves. These numbers must follow if rows move.
        const bool theOwnProgram = i == 0 || i >= 8;
        const std::string theProgram = theOwnProgram ? std::string(theBody) : build(theBody);
        EXPECT_EQ(run(theProgram), kErrors[i]) << theWhat;
    }
}

// beginrearrangedfont builds a CMap of the rearranged kind that records the font's name and its
// component fonts (kept through a VM reclaim); its code space selects among them with usefont.
TEST_F(CMapContext, ARearrangedFontRecordsItsNameAndComponents) {
    // usefont before the code space makes component 1, Courier, the font of its codes. 2 vmreclaim
    // collects local and global VM at once, so the name and the array must stay reachable through
    // the CMap.
    ASSERT_EQ(run("/CIDInit /ProcSet findresource begin 12 dict begin /Mixed [/Times-Roman /Courier] beginrearrangedfont "
                  "1 usefont 1 begincodespacerange <00> <ff> endcodespacerange 1 begincidrange <41> <5a> 65 endcidrange "
                  "endrearrangedfont currentdict end end userdict /M 3 -1 roll put 2 vmreclaim"),
              "");
    const CMap* theCMap = userCMap();
    ASSERT_NE(theCMap, nullptr);
    EXPECT_EQ(theCMap->kind, CMap::Kind::RearrangedFont);
    ASSERT_EQ(theCMap->fontName.type(), OT_NAME);
    char theName[32];
    theCMap->fontName.getNameText(theName, sizeof theName);
    EXPECT_STREQ(theName, "Mixed");
    ASSERT_EQ(theCMap->componentFonts.type(), OT_ARRAY);
    ASSERT_EQ(theCMap->componentFonts.mLen, 2);
    PSObject theSecond;
    ASSERT_EQ(theCMap->componentFonts.get(1, theSecond), PSError::noerror);
    theSecond.getNameText(theName, sizeof theName);
    EXPECT_STREQ(theName, "Courier");
    int32_t theCID = 0, theFont = 0;
    // 0x42 is one past <41>, so 65 + 1 = 66. Both results start at 0, which neither expectation
    // allows, so an unset one fails.
    ASSERT_TRUE(theCMap->lookupCID(0x42, 1, theCID, theFont));
    EXPECT_EQ(theCID, 66);
    EXPECT_EQ(theFont, 1);
    // A plain CMap is of the other kind; the operator wants a name and an array.
    ASSERT_EQ(run(build("")), "");
    EXPECT_EQ(userCMap()->kind, CMap::Kind::CodeMap);
    // Here the array and the name are swapped. The program stops at the operator, so it needs no
    // ends and sets no M.
    EXPECT_EQ(run("/CIDInit /ProcSet findresource begin 12 dict begin [/Courier] /Mixed beginrearrangedfont"), "typecheck");
}

TEST_F(CMapContext, UsecmapFailureKeepsTheCMapBeingBuilt) {
    // stopped catches the usecmap error and pop removes its boolean, so the program goes on. The
    // second begincidchar needs a CMap still being built; finding both 7 and 8 shows that it is
    // the same one.
    ASSERT_EQ(run(build("1 begincidchar <41> 7 endcidchar { /NoSuchCMapAnywhere usecmap } stopped pop "
                        "1 begincidchar <42> 8 endcidchar")),
              "");
    const CMap* theCMap = userCMap();
    ASSERT_NE(theCMap, nullptr);
    int32_t theCID = 0, theFont = 0;
    ASSERT_TRUE(theCMap->lookupCID(0x41, 1, theCID, theFont));
    EXPECT_EQ(theCID, 7);
    ASSERT_TRUE(theCMap->lookupCID(0x42, 1, theCID, theFont));
    EXPECT_EQ(theCID, 8);
}

TEST_F(CMapContext, EmbeddedCMapsRun) {
    // findresource leaves a finished CMap dictionary, so M is set without build.
    ASSERT_EQ(run("userdict /M /UniJIS-UCS2-V /CMap findresource put"), "");
    const CMap* theCMap = userCMap();
    ASSERT_NE(theCMap, nullptr);
    EXPECT_EQ(theCMap->wmode, 1);
    EXPECT_EQ(theCMap->registry, "Adobe");
    EXPECT_EQ(theCMap->ordering, "Japan1");
    int32_t theCID = 0, theFont = 0;
    // From UniJIS-UCS2-H through usecmap, and the vertical form of its own.
    ASSERT_TRUE(theCMap->lookupCID(0x65e5, 2, theCID, theFont));
    EXPECT_EQ(theCID, 3284);
    ASSERT_TRUE(theCMap->lookupCID(0x3001, 2, theCID, theFont));
    EXPECT_EQ(theCID, 7887);
    ASSERT_EQ(run("userdict /M /Identity-V /CMap findresource put"), "");
    // M now holds another dictionary, so the pointer is fetched anew.
    theCMap = userCMap();
    ASSERT_NE(theCMap, nullptr);
    EXPECT_EQ(theCMap->wmode, 1);
    ASSERT_TRUE(theCMap->lookupCID(0x1234, 2, theCID, theFont));
    EXPECT_EQ(theCID, 0x1234);
}

}  // namespace
