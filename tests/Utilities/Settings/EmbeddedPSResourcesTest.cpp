// The embedded resource table the library serves: its 250 entries in their fixed order, each found once
// and unpacking to its size; the CMaps run in Ghostscript, the font and the profiles open in fontTools
// and LittleCMS.
#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/QuennPSContext.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A view of the served entries, which it does not own. The tests read through the pointer after
// the callback has returned, so they rely on the table staying in place.
struct Table {
    const QPS_EmbeddedFileMap* entries = nullptr;
    int count = 0;
};

// The lambda captures nothing and reaches theTable through the user pointer. If the callback were
// not run, the count would stay 0 and the count check in the order test would fail.
Table servedTable() {
    Table theTable;
    const int theAnswer = GetEmbeddedPSResources(
        [](void* inUser, const QPS_EmbeddedFileMap* inTable, int inCount) {
            *static_cast<Table*>(inUser) = {inTable, inCount};
            return 7;
        },
        &theTable);
    EXPECT_EQ(7, theAnswer);  // the callback's answer comes back
    return theTable;
}

// Splits at any run of white space. The name lists are adjacent literals that the compiler joins,
// so each piece but the last must end in a blank, or two names would merge into one word.
std::vector<std::string> words(const char* inText) {
    std::istringstream theStream(inText);
    std::vector<std::string> theWords;
    for (std::string theWord; theStream >> theWord;) theWords.push_back(theWord);
    return theWords;
}

// The CMaps in table order.
constexpr char kCMaps[] =
    "UniKS-UTF32-V UniKS-UTF32-H UniKS-UTF16-V UniKS-UTF16-H UniKS-UTF8-V UniKS-UTF8-H UniJISX0213-UTF32-V "
    "UniJISX0213-UTF32-H UniJIS-UTF32-V UniJIS-UTF32-H UniJIS-UTF16-V UniJIS-UTF16-H UniJIS-UTF8-V UniJIS-UTF8-H "
    "UniJISPro-UTF8-V UniJISPro-UCS2-V UniJISPro-UCS2-HW-V UniHojo-UTF32-V UniHojo-UTF32-H UniHojo-UTF16-V "
    "UniHojo-UTF16-H UniHojo-UTF8-V UniHojo-UTF8-H UniHojo-UCS2-V UniGB-UTF32-V UniGB-UTF32-H UniGB-UTF16-V "
    "UniGB-UTF16-H UniGB-UTF8-V UniGB-UTF8-H UniCNS-UTF32-V UniCNS-UTF32-H UniCNS-UTF16-V UniCNS-UTF16-H "
    "UniCNS-UTF8-V UniCNS-UTF8-H TCVN-RKSJ-H KSC-V KSC-RKSJ-H KSCpc-EUC-V KSC-H KSC2-RKSJ-H Identity-UTF16-V "
    "Identity-UTF16-H Hojo-V Hojo-RKSJ-H Hojo-H Hojo-EUC-V Hojo-EUC-H HK-RKSJ-H GB-V GBT-V GBT-RKSJ-H GBTpc-EUC-V "
    "GBTpc-EUC-H GBT-H GB-RKSJ-H GB-H CNS15-RKSJ-H CNS07-RKSJ-H CNS06-RKSJ-H CNS05-RKSJ-H CNS04-RKSJ-H "
    "CNS03-RKSJ-H CNS2-V CNS02-RKSJ-H CNS2-H CNS1-V CNS01-RKSJ-H CNS1-H B5-V B5-H Adobe-Korea1-1 Adobe-Korea1-0 "
    "Adobe-Japan2-0 Adobe-Japan1-6 Adobe-Japan1-5 Adobe-Japan1-3 Adobe-GB1-5 Adobe-GB1-3 Adobe-GB1-2 Adobe-GB1-1 "
    "Adobe-GB1-0 Adobe-CNS1-5 Adobe-CNS1-4 Adobe-CNS1-2 Adobe-CNS1-1 Adobe-CNS1-0 WP-Symbol V UniKS-UCS2-V "
    "UniKS-UCS2-H UniJIS-UCS2-V UniJIS-UCS2-HW-V UniJIS-UCS2-HW-H UniJIS-UCS2-H UniHojo-UCS2-H UniGB-UCS2-V "
    "UniGB-UCS2-H UniCNS-UCS2-V UniCNS-UCS2-H UCS2-KSCpc-EUC UCS2-KSCms-UHC UCS2-GBpc-EUC UCS2-GBK-EUC "
    "UCS2-ETen-B5 UCS2-B5pc UCS2-90pv-RKSJ UCS2-90ms-RKSJ Roman RKSJ-V RKSJ-H NWP-V NWP-H KSCpc-EUC-UCS2C "
    "KSCpc-EUC-UCS2 KSCpc-EUC-H KSCms-UHC-V KSCms-UHC-UCS2 KSCms-UHC-HW-V KSCms-UHC-HW-H KSCms-UHC-H KSC-Johab-V "
    "KSC-Johab-H KSC-EUC-V KSC-EUC-H Katakana Identity-V Identity-H HKscs-B5-V HKscs-B5-H HKm471-B5-V "
    "HKm471-B5-H HKm314-B5-V HKm314-B5-H HKgccs-B5-V HKgccs-B5-H HKdlb-B5-V HKdlb-B5-H HKdla-B5-V HKdla-B5-H "
    "Hiragana Hankaku H GBT-EUC-V GBT-EUC-H GBpc-EUC-V GBpc-EUC-UCS2C GBpc-EUC-UCS2 GBpc-EUC-H GBKp-EUC-V "
    "GBKp-EUC-H GBK2K-V GBK2K-H GBK-EUC-V GBK-EUC-UCS2 GBK-EUC-H GB-EUC-V GB-EUC-H Ext-V Ext-RKSJ-V Ext-RKSJ-H "
    "Ext-H EUC-V EUC-H ETHK-B5-V ETHK-B5-H ETenms-B5-V ETenms-B5-H ETen-B5-V ETen-B5-UCS2 ETen-B5-H CNS-EUC-V "
    "CNS-EUC-H B5pc-V B5pc-UCS2C B5pc-UCS2 B5pc-H Adobe-Korea1-UCS2 Adobe-Korea1-KSCpc-EUC Adobe-Korea1-KSCms-UHC "
    "Adobe-Korea1-H-Mac Adobe-Korea1-H-Host Adobe-Korea1-H-CID Adobe-Korea1-2 Adobe-Japan1-UCS2 "
    "Adobe-Japan1-PS-V Adobe-Japan1-PS-H Adobe-Japan1-H-Mac Adobe-Japan1-H-Host Adobe-Japan1-H-CID "
    "Adobe-Japan1-90pv-RKSJ Adobe-Japan1-90ms-RKSJ Adobe-Japan1-4 Adobe-Japan1-2 Adobe-Japan1-1 Adobe-Japan1-0 "
    "Adobe-GB1-UCS2 Adobe-GB1-H-Mac Adobe-GB1-H-Host Adobe-GB1-H-CID Adobe-GB1-GBpc-EUC Adobe-GB1-GBK-EUC "
    "Adobe-GB1-4 Adobe-CNS1-UCS2 Adobe-CNS1-H-Mac Adobe-CNS1-H-Host Adobe-CNS1-H-CID Adobe-CNS1-ETenms-B5 "
    "Adobe-CNS1-B5pc Adobe-CNS1-3 Add-V Add-RKSJ-V Add-RKSJ-H Add-H 90pv-RKSJ-V 90pv-RKSJ-UCS2C 90pv-RKSJ-UCS2 "
    "90pv-RKSJ-H 90msp-RKSJ-V 90msp-RKSJ-H 90ms-RKSJ-V 90ms-RKSJ-UCS2 90ms-RKSJ-H 83pv-RKSJ-H 78ms-RKSJ-V "
    "78ms-RKSJ-H 78-V 78-RKSJ-V 78-RKSJ-H 78-H 78-EUC-V 78-EUC-H";

// The entries after the CMaps, with their categories ("-": none).
constexpr char kOthers[] =
    "srgb.icc ColorRendering ivcalrgb.ps ColorRendering crd.ps ColorRendering jqxgray.icc ColorRendering "
    "jqxcmyk.icc ColorRendering symenc.ps Encoding getenc.ps Encoding jqxsusy.ttf Font defht.ps Halftone "
    "colorren.ps ProcSet intprocs.ps ProcSet unisym.dat - resource.map - prolog.ps - pdfprolog.ps - fontsub.map -";

// Builds the full list of name and category pairs: catimpl.ps first, then the 233 CMaps, then the
// 16 pairs of kOthers, which makes 1 + 233 + 16 = 250. A new resource has to be added to the lists
// at its table position, because the comparison goes by index.
std::vector<std::pair<std::string, std::string>> expectedOrder() {
    std::vector<std::pair<std::string, std::string>> theOrder{{"catimpl.ps", "Category"}};
    for (const std::string& theName : words(kCMaps)) theOrder.emplace_back(theName, "CMap");
    const std::vector<std::string> theOthers = words(kOthers);
    // Words are taken two at a time as name and category. The dash stands in for an empty category
    // because splitting at blanks can never yield an empty word.
    for (size_t i = 0; i + 1 < theOthers.size(); i += 2)
        theOrder.emplace_back(theOthers[i], theOthers[i + 1] == "-" ? "" : theOthers[i + 1]);
    return theOrder;
}

// The entry's bytes, or empty with a failure when its zlib stream is not exactly its packed size or
// does not give exactly its size.
std::string unpacked(const QPS_EmbeddedFileMap& inEntry) {
    EXPECT_EQ(1, inEntry.flags) << inEntry.name;
    // The spare byte exposes a stream that is too long. With a size of 10 the buffer holds 11: a
    // stream of 11 bytes unpacks but reports 11 instead of 10, and a longer one fails with a zlib
    // error.
    std::string theBytes(inEntry.size + 1, '\0');
    uLongf theSize = static_cast<uLongf>(theBytes.size());
    // Goes in as the number of packed bytes available and comes back as the number consumed, so
    // bytes left over after the end of the stream show up as a smaller count. This is why
    // uncompress2 is used and not uncompress, which does not report it.
    uLong theUsed = inEntry.packedSize;
    const int theResult = uncompress2(reinterpret_cast<Bytef*>(theBytes.data()), &theSize, inEntry.data, &theUsed);
    EXPECT_EQ(Z_OK, theResult) << inEntry.name;
    EXPECT_EQ(inEntry.packedSize, theUsed) << inEntry.name;
    EXPECT_EQ(inEntry.size, theSize) << inEntry.name;
    // The checks above do not end the function, so a bad result has to be turned away here before
    // the buffer is cut to size.
    if (theResult != Z_OK || theSize != inEntry.size) return {};
    theBytes.resize(theSize);
    return theBytes;
}

// Searches from the front for an exact, case-sensitive match and returns a pointer into the table,
// or null when the name is absent.
const QPS_EmbeddedFileMap* entryNamed(const Table& inTable, const std::string& inName) {
    for (int i = 0; i < inTable.count; ++i)
        if (inName == inTable.entries[i].name) return &inTable.entries[i];
    return nullptr;
}

// The entry written to a file in the folder, under its own name.
std::filesystem::path extracted(const Table& inTable, const std::string& inName, const std::filesystem::path& inFolder) {
    // A missing name is recorded as a failure and the path still comes back, but no file is
    // written. An entry that does not unpack gives an empty file.
    const QPS_EmbeddedFileMap* theEntry = entryNamed(inTable, inName);
    EXPECT_NE(nullptr, theEntry) << inName;
    const std::filesystem::path thePath = inFolder / inName;
    if (theEntry) mvtest::WriteFileBytes(thePath, unpacked(*theEntry));
    return thePath;
}

TEST(EmbeddedPSResources, TheTableHoldsTheFilesInTheirOrder) {
    const Table theTable = servedTable();
    // Both counts must be right before the loop, which uses one index for both lists; ASSERT ends
    // the test where EXPECT would let it read past the end.
    ASSERT_EQ(250, theTable.count);
    const auto theOrder = expectedOrder();
    ASSERT_EQ(250u, theOrder.size());
    for (int i = 0; i < theTable.count; ++i) {
        EXPECT_STREQ(theOrder[i].first.c_str(), theTable.entries[i].name) << "entry " << i;
        // EXPECT_STREQ tells a null pointer from an empty string, so an entry without a category
        // must hold "" and not null.
        EXPECT_STREQ(theOrder[i].second.c_str(), theTable.entries[i].category) << theTable.entries[i].name;
    }
}

TEST(EmbeddedPSResources, EachNameIsFoundOnceAndUnpacksToItsSize) {
    const Table theTable = servedTable();
    std::set<std::string> theNames;
    for (int i = 0; i < theTable.count; ++i) {
        const QPS_EmbeddedFileMap& theEntry = theTable.entries[i];
        EXPECT_TRUE(theNames.insert(theEntry.name).second) << theEntry.name << " is listed twice";
        EXPECT_GT(theEntry.size, 0u) << theEntry.name;
        // Called for the checks inside it; the bytes are not needed.
        unpacked(theEntry);
    }
}

TEST(EmbeddedPSResources, TheTextFilesArePostScriptOrMapLines) {
    const Table theTable = servedTable();
    // rfind with position 0 can match only at the very start, so this is a prefix test that does
    // not scan the rest of the text.
    for (const char* theName : {"prolog.ps", "catimpl.ps", "crd.ps", "symenc.ps"})
        EXPECT_EQ(0u, unpacked(*entryNamed(theTable, theName)).rfind("%!PS", 0)) << theName;
    EXPECT_NE(std::string::npos, unpacked(*entryNamed(theTable, "prolog.ps")).find("/_execprocstopped"));
    // The newline on each side makes this match a whole line, not part of a longer one.
    EXPECT_NE(std::string::npos,
              unpacked(*entryNamed(theTable, "resource.map")).find("\nCategory CMap catimpl.ps \"/CMap /dicttype\"\n"));
    EXPECT_EQ(0u, unpacked(*entryNamed(theTable, "fontsub.map")).rfind("\"AvantGarde-Book\" \"URWGothic-Book\" \"\"\n", 0));
}

// Each CMap, ours and the published ones, defines itself in Ghostscript. They run in reverse table order,
// so a CMap that uses another (a vertical one its horizontal one) finds ours defined already. Ghostscript
// cannot define a few published CMaps (some CMapType 2 files and those using several fonts); one of ours
// that it cannot define passes only where it has a copy of its own under that name that fails too.
TEST(EmbeddedPSResources, EveryCMapRunsInGhostscript) {
    MV_REQUIRE_ORACLES("/usr/bin/gs");
    const Table theTable = servedTable();
    mvtest::TempDir theDir;
    std::string theProgram;
    int theCount = 0;
    // For example, UniKS-UTF32-V is entry 1 and UniKS-UTF32-H entry 2, so counting down defines
    // the horizontal one first.
    for (int i = theTable.count - 1; i >= 0; --i) {
        const QPS_EmbeddedFileMap& theEntry = theTable.entries[i];
        if (std::string(theEntry.category) != "CMap") continue;
        extracted(theTable, theEntry.name, theDir.path());
        const std::string theName = theEntry.name;
        // Each CMap runs inside stopped, so an error in one does not end the program. After an
        // error the stacks are cleared and resourcestatus asks whether the name is known. If it is
        // not, the block prints a failed line. If it is, findresource is tried: when that works,
        // "stopped not" gives true and the failure is printed; when it stops too, the result is
        // false and the CMap passes. The closing clear and cleardictstack keep leftovers from
        // reaching the next block.
        theProgram += std::string("{ (") + (theDir / theName).string() + ") run /" + theName + " /CMap findresource /CMapName get /" +
                      theName + " ne { (wrong " + theName + ") = } if } stopped {\n"
                      "  clear cleardictstack /" + theName + " /CMap resourcestatus\n"
                      "  { pop pop { /" + theName + " /CMap findresource } stopped not } { true } ifelse\n"
                      "  { (failed " + theName + ") = } if\n"
                      "} if clear cleardictstack\n";
        ++theCount;
    }
    // Without this count, a changed category name would shrink the program, and the run could
    // still end in a lone "done".
    EXPECT_EQ(233, theCount);
    theProgram += "(done) =\n";
    mvtest::WriteFileBytes(theDir / "all.ps", theProgram);
    // NOSAFER lets the program open files in the temporary folder, NODISPLAY does without an
    // output device, and BATCH makes Ghostscript exit after the file instead of waiting for input.
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram("/usr/bin/gs", {"-q", "-dNOSAFER", "-dNODISPLAY", "-dBATCH", (theDir / "all.ps").string()}, theDir.path());
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    // The exact match proves two things: the program reached its last line, and no block printed a
    // wrong or failed line before it.
    EXPECT_EQ("done\n", theRun.out);
}

TEST(EmbeddedPSResources, TheSymbolFontIsNamedAndCoversBothEncodings) {
    MV_REQUIRE_ORACLES("/usr/bin/ttx");
    const Table theTable = servedTable();
    mvtest::TempDir theDir;
    const std::filesystem::path theFont = extracted(theTable, "jqxsusy.ttf", theDir.path());
    // The dash after -o sends the XML to standard output, and the two -t options limit it to the
    // name and cmap tables. The searches below depend on ttx's attribute order and indentation.
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram("/usr/bin/ttx", {"-q", "-o", "-", "-t", "name", "-t", "cmap", theFont.string()}, theDir.path());
    ASSERT_EQ(0, theRun.exitCode) << theRun.err;
    const std::string& theXML = theRun.out;
    EXPECT_NE(std::string::npos,
              theXML.find("<namerecord nameID=\"1\" platformID=\"3\" platEncID=\"1\" langID=\"0x409\">\n      JQXSuperSymbol\n"));
    // One character map, Unicode on Windows.
    size_t theMaps = 0;
    // The prefix leaves out the format number, so a map of any format is counted. Stepping theAt
    // on by one is what moves the search past the last hit.
    for (size_t theAt = 0; (theAt = theXML.find("<cmap_format_", theAt)) != std::string::npos; ++theAt) ++theMaps;
    EXPECT_EQ(1u, theMaps);
    EXPECT_NE(std::string::npos, theXML.find("<cmap_format_4 platformID=\"3\" platEncID=\"1\""));
    // Characters of the Symbol encoding (alpha, universal, summation, arrowright, Euro, angleleft) and of
    // the ZapfDingbats one (a1, a109, a120, a160, a191).
    for (const char* theCode : {"0x3b1", "0x2200", "0x2211", "0x2192", "0x20ac", "0x2329", "0x2701", "0x2660", "0x2460",
                                "0x2794", "0x27be"})
        EXPECT_NE(std::string::npos, theXML.find(std::string("<map code=\"") + theCode + "\"")) << theCode;
}

struct ProfileCase {
    const char* name;
    const char* space;    // the header's colour space and connection space signatures
    const char* input;    // one colour for transicc
    const char* output;   // transicc's output profile
};

TEST(EmbeddedPSResources, TheProfilesOpenInLittleCMS) {
    MV_REQUIRE_ORACLES("/usr/bin/transicc");
    const Table theTable = servedTable();
    mvtest::TempDir theDir;
    // The gray case goes to sRGB and the others to Lab, but both targets have three channels, so
    // one expected count of 3 serves every case.
    const ProfileCase kCases[] = {
        {"srgb.icc", "RGB XYZ ", "255 128 0\n", "*Lab"},
        {"jqxgray.icc", "GRAYXYZ ", "50\n", "*sRGB"},
        {"jqxcmyk.icc", "CMYKLab ", "10 20 30 40\n", "*Lab"},
    };
    for (const ProfileCase& theCase : kCases) {
        const std::filesystem::path theProfile = extracted(theTable, theCase.name, theDir.path());
        const std::string theBytes = mvtest::ReadFileBytes(theProfile);
        // An ICC header is 128 bytes long. Stopping here also keeps substr from throwing on a file
        // shorter than 16 bytes, such as the empty one left by a failed unpack.
        ASSERT_GE(theBytes.size(), 128u) << theCase.name;
        // The two signatures are four bytes each, at offsets 16 and 20, and short ones are padded
        // with blanks: "GRAYXYZ " is "GRAY" followed by "XYZ ".
        EXPECT_EQ(theCase.space, theBytes.substr(16, 8)) << theCase.name;
        const mvtest::ProgramRun theRun = mvtest::RunProgram(
            "/usr/bin/transicc", {"-n", "-i", theProfile.string(), "-o", theCase.output}, theDir.path(), theCase.input);
        EXPECT_EQ(0, theRun.exitCode) << theCase.name << ": " << theRun.err;
        // Keeps only the last line of output. The search starts at size - 2 to skip the final
        // newline: in "a\n1 2 3\n", 8 characters long, it starts at index 6, finds the newline at
        // 1 and keeps "1 2 3\n". With no earlier newline, npos + 1 wraps to 0 and the whole text
        // is kept.
        std::istringstream theValues(theRun.out.substr(theRun.out.find_last_of('\n', theRun.out.size() - 2) + 1));
        double theValue;
        int theCount = 0;
        while (theValues >> theValue) ++theCount;
        // Reading ends at the first word that is not a number, so an error message in place of the
        // values gives a count other than 3, and the output is shown.
        EXPECT_EQ(3, theCount) << theCase.name << ": " << theRun.out;
    }
}

}  // namespace
