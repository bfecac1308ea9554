// The embedded resource files as a context gets them: the glyph-name table, the Symbol encoding made from
// the built-in vector, and what the prolog defines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StrHashTable.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/support/TestSupport.h"

namespace {

std::string embedded(PSContext& ioContext, const char* inName) {
    EmbeddedFile theFile{};
    EXPECT_TRUE(ioContext.findEmbeddedFile(inName, "", theFile) || ioContext.findEmbeddedFile(inName, nullptr, theFile))
        << inName;
    return theFile.data ? std::string(reinterpret_cast<const char*>(theFile.data), theFile.size) : std::string();
}

std::string run(PSContext& ioContext, const std::string& inProgram) {
    const JobEnvironment::Scope theJob(ioContext.environment());
    Interpreter& theInterp = ioContext.interpreter();
    theInterp.beginJob();
    theInterp.runString(inProgram.data(), static_cast<int64_t>(inProgram.size()));
    return ioContext.takeOutput();
}

uint32_t le32(const uint8_t* inBytes) {
    return inBytes[0] | inBytes[1] << 8 | inBytes[2] << 16 | static_cast<uint32_t>(inBytes[3]) << 24;
}

struct GlyphRow {
    const char* name;
    uint32_t count;
    uint32_t first;
    uint32_t second;
    uint32_t mac;
};

TEST(ResourceFiles, TheGlyphTableGivesUnicodeAndMacintoshIndex) {
    PSContext theContext;
    addEmbeddedResources(theContext);
    EmbeddedFile theFile{};
    ASSERT_TRUE(theContext.findEmbeddedFile("unisym.dat", "", theFile));
    StrHashTable theTable(12);
    ASSERT_TRUE(theTable.loadFromMemory(theFile.data, theFile.size));
    const GlyphRow kRows[] = {
        {"space", 2, 0x20, 0xA0, 3},      // the published list maps it twice
        {".null", 0, 0, 0, 1},            // in the Macintosh order only
        {"A", 1, 0x41, 0, 36},
        {"scedilla", 2, 0x15F, 0xF6C2, 252},
        {"igrave", 1, 0xEC, 0, 117},
        {"alpha", 1, 0x3B1, 0, 0},        // outside the Macintosh order
    };
    for (const GlyphRow& theRow : kRows) {
        const StrHashEntry* theEntry = theTable.find(theRow.name, -1);
        ASSERT_NE(nullptr, theEntry) << theRow.name;
        const uint8_t* theValue = const_cast<StrHashEntry*>(theEntry)->value();
        EXPECT_EQ(theRow.count, le32(theValue)) << theRow.name;
        EXPECT_EQ(theRow.first, le32(theValue + 4) & 0xFFFF) << theRow.name;
        EXPECT_EQ(theRow.second, le32(theValue + 4) >> 16) << theRow.name;
        EXPECT_EQ(theRow.mac, le32(theValue + 8)) << theRow.name;
    }
    EXPECT_EQ(nullptr, theTable.find("nosuchglyph", -1));
}

// symenc.ps hands defineresource the built-in vector's names, code for code.
TEST(ResourceFiles, TheSymbolEncodingFileHoldsTheBuiltInVector) {
    PSContext theContext;
    addEmbeddedResources(theContext);
    const std::string theFile = embedded(theContext, "symenc.ps");
    const std::string theCheck =
        "/defineresource { pop dup /Read exch def exch pop } def\n" + theFile +
        "\nRead length 256 eq /gcheck where { pop Read gcheck and } if Read wcheck not and\n"
        "0 1 255 { dup Read exch get exch SymbolEncoding exch get eq and } for =\n";
    EXPECT_EQ("true\n", run(theContext, theCheck));
}

struct PrologProbe {
    const char* name;
    const char* program;
    const char* output;
};

const PrologProbe kPrologProbes[] = {
    {"runner", "/_execprocstopped load dup xcheck exch type = =", "arraytype\ntrue\n"},
    {"systemdict_read_only", "systemdict wcheck =", "false\n"},
    {"tmpstring", "_tmpstring length = =string _tmpstring eq =", "300\ntrue\n"},
    {"print_any", "(abc) =print 12 =print /n =print (\n) print", "abc12n\n"},
    {"job_name", "statusdict /jobname get =", "dummy.ps\n"},
    {"password", "0 statusdict /checkpassword get exec = (x) statusdict /checkpassword get exec =", "true\nfalse\n"},
    {"exitserver_clears", "1 2 3 serverdict begin 0 exitserver count =", "0\n"},
    {"page_sizes", "letter legal b5 a4 a4small lettersmall legalsmall (sized) =", "sized\n"},
    {"job_timeout", "7 setjobtimeout count =", "0\n"},
    {"packedarray", "1 2 3 3 packedarray length =", "3\n"},
    {"encodings", "_MacEncoding MacRomanEncoding eq _WinAnsiEncoding WinAnsiEncoding eq _PDFDocEncoding PDFDocEncoding eq "
                  "and and =", "true\n"},
    {"escape_ignored", "\033%-12345X\n(after escape) =", "after escape\n"},
    {"job_language_line_skipped", "@PJL SET RESOLUTION = 600 (skipped) =\n(after) =", "after\n"},
    {"tiff_preview_ends_file", "(before) = II*\n(never) =", "before\n"},
    {"internaldict", "1183615869 internaldict type =", "dicttype\n"},
    {"showdict", "1 dict dup /k 5 put showdict", "k 5\n"},
    {"halftone", "currenthalftone dup /HalftoneType get = /Frequency get =", "1\n100\n"},
};

class PrologTest : public ::testing::TestWithParam<PrologProbe> {};

// Each probe runs from a file, as a job does (the file is the current file the prolog's procedures read).
TEST_P(PrologTest, DefinesWhatJobsUse) {
    mvtest::TempDir theDir;
    PSContext theContext;
    setFileRoots(theContext, theDir.path().string());
    addEmbeddedResources(theContext);
    ASSERT_EQ("", run(theContext, embedded(theContext, "prolog.ps")));
    mvtest::WriteFileBytes(theDir / "probe.ps", GetParam().program);
    EXPECT_EQ(GetParam().output, run(theContext, "(" + (theDir / "probe.ps").string() + ") run"));
}

INSTANTIATE_TEST_SUITE_P(Probes, PrologTest, ::testing::ValuesIn(kPrologProbes),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

}  // namespace
