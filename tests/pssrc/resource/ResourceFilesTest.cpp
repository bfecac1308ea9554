// The embedded resource files as a context gets them: the glyph-name table, the Symbol encoding made from
// the built-in vector, what the prolog defines, what the resource map's lines load, the other prologs, and
// a prolog and a glyph-name table on the search path in place of the embedded ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StrHashTable.h"
#include "pssrc/font/GlyphNameTable.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/support/TestSupport.h"

namespace {

// Looks the file up with an empty second argument and then with a null one, and accepts either. If
// neither finds it, the test is marked as failed and an empty string comes back, because theFile
// starts out zeroed.
std::string embedded(PSContext& ioContext, const char* inName) {
    EmbeddedFile theFile{};
    EXPECT_TRUE(ioContext.findEmbeddedFile(inName, "", theFile) || ioContext.findEmbeddedFile(inName, nullptr, theFile))
        << inName;
    return theFile.data ? std::string(reinterpret_cast<const char*>(theFile.data), theFile.size) : std::string();
}

// Runs a program as a job of its own and returns what it printed, error reports included. The
// context stays the same from call to call, so what a first run defines, such as the prolog, is
// there for the next.
std::string run(PSContext& ioContext, const std::string& inProgram) {
    const JobEnvironment::Scope theJob(ioContext.environment());
    Interpreter& theInterp = ioContext.interpreter();
    theInterp.beginJob();
    // The length is passed along, so the program text does not depend on a terminating zero.
    theInterp.runString(inProgram.data(), static_cast<int64_t>(inProgram.size()));
    return ioContext.takeOutput();
}

uint32_t le32(const uint8_t* inBytes) {
    // Put together byte by byte, so neither alignment nor the machine's byte order matters. The
    // top byte is widened before the shift because a value of 0x80 or more shifted by 24 would not
    // fit an int. Bytes 5F 01 C2 F6 give 0xF6C2015F.
    return inBytes[0] | inBytes[1] << 8 | inBytes[2] << 16 | static_cast<uint32_t>(inBytes[3]) << 24;
}

// The expected content of one table value. A second code of 0 means there is none, and a mac of 0
// means the name has no place in the Macintosh order.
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
    // 12 is the size of a value in bytes: the count, the two codes and the Macintosh index take
    // four bytes each as read below. It has to agree with the file that is loaded.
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
        // The cast is only there to reach value() from the const entry that find returns; nothing
        // is written through it.
        const uint8_t* theValue = const_cast<StrHashEntry*>(theEntry)->value();
        EXPECT_EQ(theRow.count, le32(theValue)) << theRow.name;
        // Two 16-bit codes share one word, the first in the low half. For scedilla 0xF6C2015F
        // splits into 0x15F and 0xF6C2.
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
    // The redefined defineresource drops the category, keeps the array as Read and leaves it as
    // its result. The array must have 256 entries, lie in global memory and be read-only; the loop
    // then folds 256 comparisons into a single boolean, so one differing code prints false.
    const std::string theCheck =
        "/defineresource { pop dup /Read exch def exch pop } def\n" + theFile +
        "\nRead length 256 eq Read gcheck and Read wcheck not and\n"
        "0 1 255 { dup Read exch get exch SymbolEncoding exch get eq and } for =\n";
    EXPECT_EQ("true\n", run(theContext, theCheck));
}

// One program and the exact text it must print. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores and must be unique within its table.
struct PrologProbe {
    const char* name;
    const char* program;
    const char* output;
};

// Each row gets a context of its own, so a probe may leave operands behind or end its file early.
// Probes that print count check the operand stack: exitserver must have removed the 1 2 3 pushed
// before it, and setjobtimeout must consume its 7.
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
    // Declared before the context, so the directory is removed only after the context has been
    // destroyed.
    mvtest::TempDir theDir;
    PSContext theContext;
    setFileRoots(theContext, theDir.path().string());
    addEmbeddedResources(theContext);
    // The prolog itself must run without printing anything. The test stops here otherwise, since a
    // probe's output would mean little after a prolog that failed.
    ASSERT_EQ("", run(theContext, embedded(theContext, "prolog.ps")));
    mvtest::WriteFileBytes(theDir / "probe.ps", GetParam().program);
    // The path is put into a PostScript string literal, so it must not contain a backslash or an
    // unbalanced parenthesis.
    EXPECT_EQ(GetParam().output, run(theContext, std::string("(") + (theDir / "probe.ps").string() + ") run"));
}

INSTANTIATE_TEST_SUITE_P(Probes, PrologTest, ::testing::ValuesIn(kPrologProbes),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

// What the map's lines load from the embedded files, found through the resource operators.
const PrologProbe kMapProbes[] = {
    // The first matching line wins: symenc.ps (getenc.ps's prelude names nothing defined).
    {"symbol_encoding", "/SymbolEncoding /Encoding findresource dup gcheck exch 0 exch "
                        "{ SymbolEncoding 2 index get eq { 1 add } if } forall = =", "256\ntrue\n"},
    {"standard_encodings", "/StandardEncoding /Encoding findresource StandardEncoding eq "
                           "/ISOLatin1Encoding /Encoding findresource ISOLatin1Encoding eq "
                           "/MacEncoding /Encoding findresource MacRomanEncoding eq "
                           "/WinAnsiEncoding /Encoding findresource WinAnsiEncoding eq "
                           "/PDFDocEncoding /Encoding findresource PDFDocEncoding eq = = = = =",
     "true\ntrue\ntrue\ntrue\ntrue\n"},
    // crd.ps, not the later ivcalrgb.ps line.
    {"relative_colorimetric", "/RelativeColorimetric /ColorRendering findresource "
                              "dup /ColorRenderingType get = /RenderingIntent get =", "5\nRelativeColorimetric\n"},
    {"colour_renderings", "[/DefaultColorRendering /Default /Saturation /Perceptual /AbsoluteColorimetric] "
                          "{ /ColorRendering findresource dup /ColorRenderingType get =only ( ) print "
                          "/RenderingIntent get = } forall",
     "5 RelativeColorimetric\n5 RelativeColorimetric\n5 Saturation\n5 Perceptual\n5 AbsoluteColorimetric\n"},
    {"default_halftone", "/Default /Halftone findresource dup /HalftoneType get = /Subtype get =", "100\n1\n"},
    {"category_made_by_catimpl", "/Encoding /Category findresource /InstanceType get = "
                                 "/CMap /Category findresource /InstanceType get =", "arraytype\ndicttype\n"},
    {"operator_procsets", "/_PDF /ProcSet findresource length 0 gt = /CIDInit /ProcSet findresource type =",
     "true\ndicttype\n"},
    {"unknown_operator_procset", "{ /_AI /ProcSet findresource } stopped = clear", "true\n"},
    {"colour_rendering_procset", "/ColorRendering /ProcSet findresource begin GetPageDeviceName = GetHalftoneName = "
                                 "/Perceptual GetSubstituteCRD = end", "none\nnone\nDefaultColorRendering\n"},
    {"font_directories", "GlobalFontDirectory type = SharedFontDirectory GlobalFontDirectory eq =",
     "dicttype\ntrue\n"},
};

// Shares the probe type with PrologTest but needs no directory: these programs are handed over as
// a string, and what they load comes from the embedded files alone.
class MapTest : public ::testing::TestWithParam<PrologProbe> {};

TEST_P(MapTest, LoadsTheEmbeddedFile) {
    PSContext theContext;
    addEmbeddedResources(theContext);
    // The probes depend on what the prolog sets up for the resource operators, so it runs first in
    // the same context and must stay silent.
    ASSERT_EQ("", run(theContext, embedded(theContext, "prolog.ps")));
    EXPECT_EQ(GetParam().output, run(theContext, GetParam().program));
}

INSTANTIATE_TEST_SUITE_P(Lines, MapTest, ::testing::ValuesIn(kMapProbes),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

// ivcalrgb.ps's line is never reached through the map; its rendering is checked as it stands: white
// points scale each PQR component, and the graphics state takes it.
TEST(ResourceFiles, TheCalibratedRGBRenderingScalesByTheWhitePoints) {
    PSContext theContext;
    addEmbeddedResources(theContext);
    // The file is run directly and without the prolog, so the RelativeColorimetric instance found
    // afterwards is the one defined here, with ColorRenderingType 1, and not the type 5 one from
    // crd.ps.
    ASSERT_EQ("", run(theContext, embedded(theContext, "ivcalrgb.ps")));
    // The last three numbers of the first and third arrays are the source and destination white
    // points in PQR. Each component is 0.5 * destination / source: 0.5 * 0.95 / 0.9 = 0.527778,
    // 0.5 * 1 / 2 = 0.25 and 0.5 * 0.7 / 1.1 = 0.318182, rounded to six places. The closing 0 is
    // the count, so the procedures leave nothing behind.
    EXPECT_EQ("0.527778 0.25 0.318182 0\nRelativeColorimetric 1\n",
              run(theContext, "/RelativeColorimetric /ColorRendering findresource /TransformPQR get {\n"
                              "  /T exch def [0 0 0 0.9 2 1.1] [0 0 0 0 0 0] [0 0 0 0.95 1 0.7] [0 0 0 0 0 0] 0.5 T\n"
                              "  1e6 mul round 1e6 div =only ( ) print\n"
                              "} forall count = clear\n"
                              "/RelativeColorimetric /ColorRendering findresource setcolorrendering\n"
                              "/RelativeColorimetric =only ( ) print currentcolorrendering /ColorRenderingType get =\n"));
}

// pdfprolog.ps lets a page go on past a CMap it cannot find.
TEST(ResourceFiles, ThePDFPrologSkipsAMissingCMap) {
    PSContext theContext;
    addEmbeddedResources(theContext);
    ASSERT_EQ("", run(theContext, embedded(theContext, "pdfprolog.ps")));
    // The clear drops whatever findcmap left on the stack, so the result is not tied to it. As the
    // whole output is compared, an error report before "went on" would fail the test too.
    EXPECT_EQ("went on\n", run(theContext, "/NoSuchCMap findcmap clear (went on) =\n"));
}

// The prolog's executive reads statements from the standard input, reports an error and goes on.
TEST(ResourceFiles, TheExecutiveRunsStatementsFromTheInput) {
    mvtest::TempDir theDir;
    // This goes through the built program because the executive needs a real standard input. The
    // middle line fails on purpose and the third shows that the loop survived it.
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-c", "executive"}, theDir.path(), "1 2 add =\n1 0 div\n(after) =\n");
    EXPECT_NE(std::string::npos, theRun.out.find(" Executive Version ")) << theRun.out;
    // The result stands directly behind the prompt, as the input is not echoed into the output,
    // and a second prompt follows once the statement is done.
    EXPECT_NE(std::string::npos, theRun.out.find("PS>3\nPS>")) << theRun.out;
    EXPECT_NE(std::string::npos, theRun.out.find("undefinedresult")) << theRun.out;
    EXPECT_NE(std::string::npos, theRun.out.find("PS>after\nPS>")) << theRun.out;
}

// A unisym.dat on the search path stands in for the embedded table.
TEST(ResourceFiles, AGlyphTableOnTheSearchPathWins) {
    mvtest::TempDir theDir;
    StrHashTable theOwn(12);
    bool theCreated = false;
    uint8_t* theValue = theOwn.lookupOrInsert("A", -1, TextStorage::Copy, theCreated)->value();
    // Gives "A" the code of another letter on purpose, so that the answer tells which table was
    // used: 0x41 from the embedded one, 0x42 from this one.
    const uint8_t kOneValue[12] = {1, 0, 0, 0, 0x42, 0, 0, 0, 0, 0, 0, 0};  // count 1, U+0042
    std::memcpy(theValue, kOneValue, sizeof kOneValue);
    ASSERT_TRUE(theOwn.saveToFile((theDir / "unisym.dat").string()));
    PSContext theContext;
    addEmbeddedResources(theContext);
    uint32_t theValues[2] = {0, 0};
    // Asked before the file roots are set, so this is the embedded table's answer although the
    // other file already exists on disk.
    EXPECT_EQ(GlyphNameTable(theContext).unicodeOf("A", theValues), 1);
    EXPECT_EQ(theValues[0], 0x41u);
    setFileRoots(theContext, theDir.path().string());
    // A new GlyphNameTable is made after the roots have changed, so the lookup starts from the new
    // search path.
    EXPECT_EQ(GlyphNameTable(theContext).unicodeOf("A", theValues), 1);
    EXPECT_EQ(theValues[0], 0x42u);
    // The file replaces the embedded table as a whole and is not merged with it: a name it lacks
    // has no code at all.
    EXPECT_EQ(GlyphNameTable(theContext).unicodeOf("B", theValues), 0);
}

// A prolog.ps on the search path runs in place of the embedded one.
TEST(ResourceFiles, APrologOnTheSearchPathWins) {
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "prolog.ps",
                           "systemdict begin /_execprocstopped { _execfilestopped { handleerror _die } if } bind def end\n"
                           "(own prolog) =\n");
    // Shows which prolog ran by looking for letter, which the embedded prolog defines and the one
    // written above does not.
    const std::string theJob = "/letter where { pop (embedded prolog) } { (job) } ifelse =";
    // Both runs get the same directory and arguments, so a prolog.ps merely lying there is not
    // picked up; the environment variable set below makes the difference.
    const mvtest::ProgramRun theEmbedded = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-c", theJob}, theDir.path());
    EXPECT_EQ("embedded prolog\n", theEmbedded.out) << theEmbedded.err;
    // Set only after the first run, and in force until the end of the test, so that it covers the
    // second run.
    const mvtest::ScopedEnv theSearch("QUENNPS", theDir.path().string());
    const mvtest::ProgramRun theOwn = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-c", theJob}, theDir.path());
    // The first line comes from the replacement prolog itself; the second is the job taking its
    // else branch, which shows that the embedded prolog did not run as well.
    EXPECT_EQ("own prolog\njob\n", theOwn.out) << theOwn.err;
}

}  // namespace
