// The resource map and categories: map lines split as the map's forms want, lookups and loads through
// a map of the test's own (with the built-in resource files beside it), the edge cases of the status
// lookup, and hostile keys, categories and map lines, each a PostScript error and never a crash or a
// file read outside the folders a job may read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pssrc/api/JobRunner.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Space, tab, control bytes, 0x7F and even NUL part words, while double quotes join words and are
// dropped. An empty pair of quotes still yields a word, so four quotes in a row give two empty
// ones, and a quote left open runs to the end of the line.
TEST(ResourceMap, SplitsLinesIntoWords) {
    const struct {
        // A std::string and not a char pointer, so that the line with a NUL in it keeps all 5 of
        // its bytes.
        std::string line;
        std::vector<std::string> words;
    } kCases[] = {
        {"Encoding StandardEncoding getenc.ps", {"Encoding", "StandardEncoding", "getenc.ps"}},
        {"Category CMap catimpl.ps \"/CMap /dicttype\"", {"Category", "CMap", "catimpl.ps", "/CMap /dicttype"}},
        {"ProcSet ColorRendering colorren.ps \"\"", {"ProcSet", "ColorRendering", "colorren.ps", ""}},
        {"a\tb\x7f" "c\x01" "d", {"a", "b", "c", "d"}},
        {std::string("a\0b c", 5), {"a", "b", "c"}},
        {"x \"open quote to the end", {"x", "open quote to the end"}},
        {"\"\"\"\"", {"", ""}},
        {"   ", {}},
    };
    for (const auto& theCase : kCases) {
        // The views own no bytes; the line they were split from has to outlive them, as
        // theCase.line does here.
        std::vector<std::string_view> theWords;
        splitMapLine(theCase.line, theWords, MapLine::kMaxWords);
        EXPECT_EQ(std::vector<std::string>(theWords.begin(), theWords.end()), theCase.words) << theCase.line;
    }
    std::string theMany;
    // Fifty words must be at least as many as kMaxWords, or the size check below could not reach
    // the cap.
    for (int i = 0; i < 50; ++i) theMany += "w ";
    std::vector<std::string_view> theWords;
    splitMapLine(theMany, theWords, MapLine::kMaxWords);
    EXPECT_EQ(theWords.size(), size_t{MapLine::kMaxWords});
}

// A context whose map is the fixture's, the fixture folder its only root, the built-in files beside.
class ResourceContext : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so no test sees files another one wrote. The root is a
    // subfolder of the temporary folder, which leaves room beside it for a file that lies outside
    // the root.
    void SetUp() override {
        mFolder = mDir.path() / "res";
        // The folder carries a category's name: /InFolder has no line among the test's own map
        // lines and is found as Generic/InFolder.
        fs::create_directories(mFolder / "Generic");
        std::string theLongLine(5000, 'x');
        std::string theManyWords;
        // Fifty words on one map line, so every lookup in this fixture also reads a map with more
        // words on a line than the splitter is asked to keep.
        for (int i = 0; i < 50; ++i) theManyWords += "Generic ";
        // The contents are std::string because the Nul line holds a zero byte; its length of 20
        // counts that byte and the newline. test.map starts with the built-in map, so the standard
        // categories stay reachable, and the test's own lines follow it.
        const std::pair<const char*, std::string> kFiles[] = {
            {"test.map",
             mvtest::ReadFileBytes(fs::path(MV_SOURCE_DIR) / "resources/psce/files/resource.map") +
             "% the test's own lines\n"
             "Generic Long " + theLongLine + "\n" + theManyWords + "\n" +
             std::string("Generic Nul nul\0.ps\n", 20) +
             "Generic Open \"unterminated.ps\n"
             "Generic Empty empty.ps\n"
             "Generic Self self.ps\n"
             "Generic Listed listed.ps\n"
             "Generic Failing failing.ps\n"
             "ProcSet Tools tools.ps \"%tools.ps\"\n"
             "ProcSet Three tools.ps\n"},
            {"empty.ps", "% defines nothing\n"},
            {"self.ps", "/Self /Generic findresource pop\n"},
            {"listed.ps", "/Listed (from the file) /Generic defineresource pop\n"},
            {"failing.ps", "/Failing 1 /Generic defineresource pop nosuchoperator\n"},
            {"tools.ps", "userdict /toolsran true put /Tools 2 dict dup begin /twice { 2 mul } def end /ProcSet defineresource pop\n"},
            {"Generic/InFolder", "/InFolder (from Generic/) /Generic defineresource pop\n"},
            {"outside.ps", "/Outside 1 /Generic defineresource pop\n"},
        };
        for (const auto& [theName, theBytes] : kFiles) mvtest::WriteFileBytes(mFolder / theName, theBytes);
    }

    // What the program left on the stack in a fresh context, topmost first, or /errorname.
    std::string run(const std::string& inProgram) {
        // A new context for each call keeps resources defined by one case from answering the
        // lookups of the next.
        PSContext theContext;
        setFileRoots(theContext, mFolder.string());
        addEmbeddedResources(theContext);
        // The map is named before the job begins and any lookup is made; the built-in files added
        // above do not replace it.
        ResourceManager::of(theContext).setMapName((mFolder / "test.map").string());
        const JobEnvironment::Scope theJob(theContext.environment());
        Interpreter& theInterp = theContext.interpreter();
        theInterp.beginJob();
        // Without an error, count { == } repeat prints from the top of the stack down, so operands
        // 2 -1 true come out as true, -1, 2. After an error the stack is cleared first and only
        // the error's name is printed. A program must not end in a % comment, which would swallow
        // the closing brace.
        const std::string theText =
            "{ " + inProgram + " } stopped { clear $error /errorname get == } { count { == } repeat } ifelse";
        theInterp.runString(theText.data(), static_cast<int64_t>(theText.size()));
        return theContext.takeOutput();
    }

    mvtest::TempDir mDir;
    // The only file root given to the contexts, and the folder test.map is read from.
    fs::path mFolder;
};

// The cases cover the places a resource can come from: defined in the job, named by the map, or
// lying in the category's folder. A file that runs but defines nothing, or that looks for itself,
// ends in undefinedresource; one that fails after its defineresource still counts as found, so
// /Failing gives 1.
TEST_F(ResourceContext, FindsStatusesAndLoads) {
    const struct {
        const char* name;
        // ResourceFileName works for Tools, whose map line has a fourth word, and gives undefined
        // for Three, whose line has three. The resourceforall case expects length 0 although the
        // map names StandardEncoding: entries that are only in the map are not listed.
        const char* program;
        const char* output;
    } kCases[] = {
        {"category_from_map", "/Encoding /Category findresource dup /LocalResInstances known exch /GlobalResInstances known",
         "true\ntrue\n"},
        {"encoding_from_map", "/StandardEncoding /Encoding findresource 65 get", "/A\n"},
        {"mac_from_builtin", "/MacEncoding /Encoding findresource MacRomanEncoding eq", "true\n"},
        {"winansi_from_builtin", "/WinAnsiEncoding /Encoding findresource 128 get", "/Euro\n"},
        {"pdfdoc_from_builtin", "/PDFDocEncoding /Encoding findresource PDFDocEncoding eq", "true\n"},
        {"status_defined", "/RX [1] /Encoding defineresource pop /RX /Encoding resourcestatus", "true\n0\n1\n"},
        {"status_in_map", "/NoSuchEncoding /Encoding resourcestatus /StandardEncoding /Encoding resourcestatus",
         "true\n-1\n2\nfalse\n"},
        {"status_then_loaded", "/Listed /Generic resourcestatus pop pop pop /Listed /Generic findresource", "(from the file)\n"},
        {"key_in_category_folder", "/InFolder /Generic findresource", "(from Generic/)\n"},
        {"defines_nothing", "/Empty /Generic findresource", "/undefinedresource\n"},
        {"finds_itself", "/Self /Generic findresource", "/undefinedresource\n"},
        {"failing_file_keeps_definition", "/Failing /Generic findresource", "1\n"},
        {"fixed_find", "/FormType /Category findresource pop 1 /FormType findresource", "/undefinedresource\n"},
        {"fixed_define", "/x 1 /FormType defineresource", "/invalidaccess\n"},
        {"fixed_status", "/Indexed /ColorSpaceFamily resourcestatus", "true\n0\n0\n"},
        {"global_forall_defined_only",
         "true setglobal [ (*) { dup length string copy } 100 string /Encoding resourceforall ] length false setglobal",
         "0\n"},
        {"file_name_three_words", "/ProcSet /Category findresource begin /Three 100 string ResourceFileName end", "/undefined\n"},
        {"file_name_four_words", "/ProcSet /Category findresource begin /Tools 500 string ResourceFileName end (tools.ps) search { pop pop pop true } { pop false } ifelse",
         "true\n"},
        {"regproc_ai", "1 dict begin (_AI) _regproc end", "/undefined\n"},
        {"procset_find_begin", "/Tools /ProcSet findresource begin 21 twice end", "42\n"},
        {"missing_category_by_object", "/x (a b) findresource", "/undefined\n"},
    };
    // EXPECT and not ASSERT, so one failing case does not hide the ones after it.
    for (const auto& theCase : kCases) EXPECT_EQ(run(theCase.program), theCase.output) << theCase.name;
}

// Keys that look like paths must end as if no such resource existed, and category strings that are
// no plain name as undefined. In code_in_category the string holds a print of x, so an x before
// the error's name would show that it had been run.
TEST_F(ResourceContext, HostileInputGivesErrors) {
    const std::string theLongKey(10000, 'k');
    const std::string theOutside = (mDir.path() / "outside.ps").string();
    // The file really exists, so dotdot_status cannot pass merely because nothing is there. From
    // the root, ../outside.ps is this file; from the Generic folder it is the fixture's own
    // outside.ps.
    mvtest::WriteFileBytes(mDir.path() / "outside.ps", "/Outside 1 /Generic defineresource pop\n");
    const struct {
        std::string name;
        std::string program;
        // In forall_short_scratch the key Ab meets a scratch string of one byte, and the procedure
        // receives (A): the name is cut to fit, with no error. The 10000-byte template simply
        // matches nothing, and the 1 after it shows that the job goes on.
        std::string output;
    } kCases[] = {
        {"dotdot_key", "(../../etc/passwd) /Generic findresource", "/undefinedresource\n"},
        {"dotdot_status", "(../outside.ps) /Generic resourcestatus", "false\n"},
        {"absolute_key", "(" + theOutside + ") /Generic findresource", "/undefinedresource\n"},
        {"absolute_etc", "(/etc/passwd) /Generic findresource", "/undefinedresource\n"},
        {"device_key", "(%os%/etc/passwd) /Generic findresource", "/undefinedresource\n"},
        {"long_key", "(" + theLongKey + ") /Generic findresource", "/undefinedresource\n"},
        {"long_key_status", "(" + theLongKey + ") /Generic resourcestatus", "false\n"},
        {"delimiter_category", "/x (a/b{c}%) findresource", "/undefined\n"},
        {"code_in_category", "/x (Encoding /Category findresource pop (x) print) findresource", "/undefined\n"},
        {"long_category", "/x (" + theLongKey + ") findresource", "/undefined\n"},
        {"long_map_line", "/Long /Generic findresource", "/undefinedresource\n"},
        {"nul_map_line", "/Nul /Generic findresource", "/undefinedresource\n"},
        {"open_quote_line", "/Open /Generic findresource", "/undefinedresource\n"},
        {"category_typecheck", "/x 5 findresource", "/typecheck\n"},
        {"forall_long_template", "(" + theLongKey + ") { } 10 string /Generic resourceforall 1", "1\n"},
        {"forall_short_scratch", "/Ab 1 /Generic defineresource pop [ (A*) { dup length string copy } 1 string /Generic resourceforall ]"
                                 " 0 get", "(A)\n"},
    };
    for (const auto& theCase : kCases) EXPECT_EQ(run(theCase.program), theCase.output) << theCase.name;
}

// restore also takes a level number, which must be below the current level. After two saves, 0
// restore brings back the v of 1 from before the first save and leaves level 0, printed as 0 then
// 1. With one save open, 1 restore is invalidrestore.
TEST_F(ResourceContext, VMOperatorsKeepTheirLevels) {
    const struct {
        const char* name;
        // The loop 0 1 18 makes 19 saves, all of which succeed; the twentieth gives limitcheck.
        // The trailing 0 in vmreclaim_mode shows that the three accepted modes leave nothing on
        // the stack.
        const char* program;
        const char* output;
    } kCases[] = {
        {"save_level", "save pop vmstatus pop pop", "1\n"},
        {"restore_level_zero", "/v 1 def save pop /v 2 def save pop 0 restore v vmstatus pop pop", "0\n1\n"},
        {"restore_level_one", "save pop save pop /w 3 def 1 restore vmstatus pop pop", "1\n"},
        {"restore_level_too_high", "save pop 1 restore", "/invalidrestore\n"},
        {"restore_type", "(x) restore", "/typecheck\n"},
        {"twentieth_save", "0 1 18 { pop save pop } for vmstatus pop pop save", "/limitcheck\n"},
        {"vmreclaim_range", "3 vmreclaim", "/rangecheck\n"},
        {"vmreclaim_mode", "-1 vmreclaim 1 vmreclaim 2 vmreclaim 0", "0\n"},
        {"gcheck_int", "1 gcheck systemdict gcheck 1 dict gcheck", "false\ntrue\nfalse\n"},
        {"shared", "true setshared currentshared currentglobal false setshared", "true\ntrue\n"},
        {"packing", "true setpacking currentpacking false setpacking currentpacking", "false\ntrue\n"},
    };
    for (const auto& theCase : kCases) EXPECT_EQ(run(theCase.program), theCase.output) << theCase.name;
}

// Jobs run as documents run them: the prolog once, each job under _execprocstopped; a job's
// "%%IncludeResource: procset" comment finds the resource before the next object.
TEST_F(ResourceContext, JobsIncludeProcedureSetsTheirCommentsName) {
    const struct {
        const char* name;
        // The comment counts only with a version and a revision after the name, so
        // two_words_ignored runs nothing. In included_once the job sets toolsran to false after
        // the first inclusion; a second run of tools.ps would turn it back to true.
        const char* job;
        const char* output;
    } kCases[] = {
        {"include", "%!PS\n%%IncludeResource: procset Tools 1.0 0\ncurrentdict /toolsran known =\n", "true\n"},
        {"include_then_use", "%%IncludeResource: procset Tools 1.0 0\n/Tools /ProcSet findresource begin 4 twice = end\n", "8\n"},
        {"two_words_ignored", "%%IncludeResource: procset Tools\ncurrentdict /toolsran known =\n", "false\n"},
        {"unknown_set", "%%IncludeResource: procset Nope 1 0\n(went on) =\n", "went on\n"},
        {"last_line", "(before) =\n%%IncludeResource: procset Tools 1.0 0", "before\n"},
        // Included as findresource includes it: the map line's prelude gives the built-in sets their
        // names, the job's operands stay, and a set already there is not run again.
        {"cidinit_between_operands", "1 2\n%%IncludeResource: procset CIDInit 1.0 0\nadd = /CIDInit /ProcSet findresource type =\n",
         "3\ndicttype\n"},
        {"fontsetinit_between_operands", "1 2\n%%IncludeResource: procset FontSetInit 1.0 0\nadd =\n", "3\n"},
        {"colorrendering_between_operands", "1 2\n%%IncludeResource: procset ColorRendering 1.0 0\nadd =\n", "3\n"},
        {"included_once", "%%IncludeResource: procset Tools 1.0 0\n/toolsran false def\n%%IncludeResource: procset Tools 1.0 0\ntoolsran =\n",
         "false\n"},
        {"error_reported", "nosuchname\n", "/undefined in nosuchname\n"},
    };
    for (const auto& theCase : kCases) {
        PSContext theContext;
        setFileRoots(theContext, mFolder.string());
        addEmbeddedResources(theContext);
        ResourceManager::of(theContext).setMapName((mFolder / "test.map").string());
        const JobEnvironment::Scope theJob(theContext.environment());
        Interpreter& theInterp = theContext.interpreter();
        theInterp.beginJob();
        // The prolog has to run before the job is started, and a failure ends the test here, since
        // no later output would mean anything.
        ASSERT_TRUE(runPrologFile(theContext, "prolog.ps")) << theInterp.errorText();
        // Declared before the source, which is given a pointer to these bytes, so the text is
        // destroyed after it.
        const std::string theText = theCase.job;
        StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(theText.data()), theText.size(), StreamMode::Read,
                                   ExtLink::No);
        // Begun a second time because the first beginJob served the prolog; the document's job
        // starts from its own.
        theInterp.beginJob();
        ASSERT_TRUE(startJob(theContext, theSource));
        // The output is taken only after this loop has run the job that startJob set up.
        theInterp.execLoop(0);
        EXPECT_EQ(theContext.takeOutput(), theCase.output) << theCase.name;
    }
    // With neither file roots nor built-in resources the prolog cannot be found, and the call
    // reports that by returning false and leaving a message, not by crashing.
    PSContext theBare;
    EXPECT_FALSE(runPrologFile(theBare, "prolog.ps"));
    EXPECT_EQ(theBare.interpreter().errorText(), "Can't find 'prolog.ps'");
}

}  // namespace
