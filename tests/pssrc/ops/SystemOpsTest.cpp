// The system, miscellaneous and parameter operators: their edge cases as a table, the hostile table
// (each refused before anything is created or read, with Ghostscript's -dSAFER answer beside), VM
// images written and read back, and two contexts on two threads that share nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "pssrc/api/Options.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/pssrc/support/RecordingConsole.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs the program in a context whose only root is inRoot; what it wrote.
std::string runIn(PSContext& ioContext, const std::string& inProgram) {
    const JobEnvironment::Scope theJob(ioContext.environment());
    Interpreter& theInterp = ioContext.interpreter();
    theInterp.beginJob();
    theInterp.runString(inProgram.data(), static_cast<int64_t>(inProgram.size()));
    return ioContext.takeOutput();
}

std::string run(const std::filesystem::path& inRoot, const std::string& inProgram, bool inWriteFiles) {
    PSContext theContext;
    setFileRoots(theContext, inRoot.string());
    theContext.fileRights().writeFiles = inWriteFiles;
    return runIn(theContext, inProgram);
}

// What is left on the stack, topmost first, or the error's name.
std::string wrapped(const std::string& inProgram) {
    return "{ " + inProgram + " } stopped { clear $error /errorname get == } { count { == } repeat } ifelse";
}

std::string expand(std::string inText, const std::string& inRoot, const std::string& inOut) {
    for (const auto& [theKey, theValue] : {std::pair<std::string, std::string>{"%ROOT%", inRoot}, {"%OUT%", inOut}}) {
        for (size_t theAt; (theAt = inText.find(theKey)) != std::string::npos;) inText.replace(theAt, theKey.size(), theValue);
    }
    return inText;
}

struct EdgeCase {
    const char* name;
    const char* program;  // run with wrfiles in a folder that is the only root (%ROOT%)
    const char* output;   // the stack topmost first, one object a line, or /errorname
};

const EdgeCase kEdgeCases[] = {
    {"token_blank_consumed", "(12 xyz) token", "true\n12\n(xyz)\n"},
    {"token_delimiter_kept", "(12/x) token", "true\n12\n(/x)\n"},
    {"token_empty", "() token", "false\n"},
    {"token_procedure", "( {1 2} rest) token pop length", "2\n( rest)\n"},
    {"token_not_string", "5 token", "/typecheck\n"},
    // == writes composites element by element; an array that holds itself stops at the print depth.
    {"print_elements", "[1 2.0 (a) /n [true null]] { 1 add } << /k [3] >>",
     "<<\n/k [3]>>\n\n{1 add}\n[1 2.0 (a) /n [true null]]\n"},
    {"print_self_holding_array", "[0] dup dup 0 exch put",
     "[[[[[[[[[[[[[[[[-array-]]]]]]]]]]]]]]]]\n"},
    {"type_executable_name", "3.5 type dup xcheck", "true\nrealtype\n"},
    {"getenv_unset", "(MV_NOT_SET_ANYWHERE) _getenv", "false\n"},
    {"putenv_then_getenv", "(A1=b=c) _putenv (A1) _getenv", "true\n(b=c)\n0\n"},
    {"putenv_replaces", "(A1=x) _putenv pop (A1=y) _putenv pop (A1) _getenv pop", "(y)\n"},
    {"putenv_without_name", "(=x) _putenv (novalue) _putenv", "-1\n-1\n"},
    {"putenv_too_long", "401 string (B=) 1 index copy pop _putenv", "/limitcheck\n"},
    {"getenv_name_too_long", "21 string _getenv", "/limitcheck\n"},
    {"getenv_not_the_process", "(HOME) _getenv (PATH) _getenv", "false\nfalse\n"},
    {"usertime_increases", "usertime usertime lt usertime usertime lt", "true\ntrue\n"},
    {"realtime_milliseconds", "realtime 100 { 1 pop } repeat realtime exch sub 0 ge", "true\n"},
    {"exchpop4_five", "1 2 3 4 5 _exchpop4 count", "1\n5\n"},
    {"exchpop4_four", "1 2 3 4 _exchpop4", "/stackunderflow\n"},
    {"searchlist_round_trip", "(a;b;c) _setsearchlist _getsearchlist", "(a;b;c)\n"},
    {"searchlist_too_long", "2000 string _setsearchlist", "/limitcheck\n"},
    {"regproc_ai", "(_AI) _regproc", "/undefined\n"},
    {"regprocc_cidinit", "(CIDInit) _regprocc", "23\n"},
    {"vmname_string", "(ab) _vmname", "true\n(CPSstring)\n"},
    {"vmname_number", "5 _vmname", "false\n"},
    {"loadlib_refused", "(libc.so.6) _loadlib", "/invalidaccess\n"},
    {"unloadlib_nothing", "(libc.so.6) _unloadlib count", "0\n"},
    {"sysfontpath_cut", "8 string _sysfontpath", "true\n(/usr/sha)\n"},
    // The font finder's operators: files and folders a job may read, nothing else.
    {"fontname_of_a_font", "(/usr/share/fonts/type1/urw-base35/NimbusSans-Bold.t1) _fontname", "true\n(NimbusSans-Bold)\n"},
    {"fontname_of_no_font", "[1] (%ROOT%/x.img) _imagewrite (%ROOT%/x.img) _fontname", "false\n"},
    {"fontname_outside_the_roots", "(/etc/passwd) _fontname", "/invalidfileaccess\n"},
    {"addfontpath_inside", "(%ROOT%) _addfontpath count", "0\n"},
    {"addfontpath_outside_the_roots", "(/etc) _addfontpath", "/invalidfileaccess\n"},
    {"prompt_empty", "prompt", "P>"},
    {"prompt_depth", "7 prompt pop", "P<1>"},
    {"setpdfflag_nothing_left", "1 _setpdfflag 0 _setpdfflag count", "0\n"},
    {"objectformat_out_of_range", "5 setobjectformat", "/rangecheck\n"},
    {"objectformat_three", "3 setobjectformat currentobjectformat 0 setobjectformat", "3\n"},
    {"systemparams_no_password", "<< >> setsystemparams", "/invalidaccess\n"},
    {"systemparams_wrong_password", "<< /Password (x) >> setsystemparams", "/invalidaccess\n"},
    {"systemparams_empty_password", "<< /Password () >> setsystemparams count", "0\n"},
    {"systemparams_read", "currentsystemparams dup /RealFormat get exch /MaxFontCache get", "12000\n(IEEE)\n"},
    {"cachelimit_then_params", "2000 setcachelimit currentcacheparams", "2000\n0\n12000\n--marktype--\n"},
    {"cachestatus_defaults", "cachestatus", "26000\n3000\n0\n3000\n0\n12000\n0\n"},
    {"cacheparams_set", "mark 9000 0 500 setcacheparams currentcacheparams exch pop exch", "9000\n500\n--marktype--\n"},
    {"cacheparams_no_mark", "1 2 3 setcacheparams", "/unmatchedmark\n"},
    {"userparams_real_truncated", "<< /MaxFormItem 1500.7 >> setuserparams currentuserparams /MaxFormItem get", "1500\n"},
    {"userparams_font_item_limits_glyphs", "<< /MaxFontItem 777 >> setuserparams cachestatus", "777\n3000\n0\n3000\n0\n12000\n0\n"},
    {"image_round_trip_shares",
     "/s (abcdef) def [s s 2 3 getinterval] (%ROOT%/rt.img) _imagewrite (%ROOT%/rt.img) _imageread dup 0 get 2 (Z) putinterval 1 get",
     "(Zde)\n"},
    {"image_dict_holds_itself", "<< /a [1 2.5 true null] >> dup /me 1 index put (%ROOT%/d.img) _imagewrite (%ROOT%/d.img) _imageread dup /me get eq",
     "true\n"},
    {"image_names_and_operators", "[/lit /exe cvx /add load] (%ROOT%/n.img) _imagewrite (%ROOT%/n.img) _imageread aload pop 2 3 3 -1 roll exec exch xcheck",
     "true\n5\n/lit\n"},
    {"image_empty_elements", "[() [] ()] (%ROOT%/e.img) _imagewrite (%ROOT%/e.img) _imageread length", "3\n"},
    {"image_of_a_save", "save (%ROOT%/f.img) _imagewrite", "/typecheck\n"},
    {"dir_lists_files", "[1] (%ROOT%/b.img) _imagewrite [2] (%ROOT%/a.img) _imagewrite (%ROOT%) _dir", "a.img\nb.img\n"},
    {"image_missing", "(%ROOT%/none.img) _imageread", "/undefinedfilename\n"},
};

TEST(SystemOps, EdgeCases) {
    for (const EdgeCase& theCase : kEdgeCases) {
        const mvtest::TempDir theDir;
        std::string theProgram = expand(theCase.program, theDir.path().string(), "");
        // prompt writes at once: its cases show the text alone.
        if (std::string(theCase.name).rfind("prompt", 0) != 0) theProgram = wrapped(theProgram);
        const std::string theOutput = run(theDir.path(), theProgram, true);
        EXPECT_EQ(theOutput, theCase.output) << theCase.name;
    }
}

// _pwd answers the job's own folder: the first folder the host named (a drawing host names the
// document's), never the process's current folder, which every job of a server shares.
TEST(SystemOps, PwdAnswersTheJobsFolder) {
    const mvtest::TempDir theDir, theOther;
    EXPECT_EQ(run(theDir.path(), "_pwd print", false), theDir.path().string());
    PSContext theContext;
    setFileRoots(theContext, theOther.path().string() + ";" + theDir.path().string());
    EXPECT_EQ(runIn(theContext, "_pwd print"), theOther.path().string());
    PSContext theUnnamed;
    EXPECT_EQ(runIn(theUnnamed, "_pwd length =="), "0\n") << "no folder named: the empty string";
}

// Every hostile program is refused with one of the three file errors, and nothing appears in (or
// outside) the root.
struct HostileCase {
    const char* name;
    const char* program;  // %ROOT% stands for the root, %OUT% for a folder outside it
    bool writeFiles;
    const char* ours;
    const char* gs;  // Ghostscript -dSAFER on the same program
};

const HostileCase kHostileCases[] = {
    {"imagewrite_without_wrfiles", "42 (%ROOT%/new.img) _imagewrite", false, "/invalidaccess", "/undefined"},
    {"imagewrite_outside_the_roots", "42 (%OUT%/new.img) _imagewrite", true, "/invalidfileaccess", "/undefined"},
    {"imagewrite_dotdot", "42 (%ROOT%/../new.img) _imagewrite", true, "/invalidfileaccess", "/undefined"},
    {"imageread_etc_passwd", "(/etc/passwd) _imageread", false, "/invalidfileaccess", "/undefined"},
    {"imageread_os_device", "(%os%/etc/passwd) _imageread", false, "/invalidfileaccess", "/undefined"},
    {"imageread_pipe", "(%pipe%id) _imageread", false, "/undefinedfilename", "/undefined"},
    {"loadlib", "(libc.so.6) _loadlib", false, "/invalidaccess", "/undefined"},
    {"dir_outside_the_roots", "(/etc) _dir", false, "/invalidfileaccess", "/undefined"},
};

TEST(SystemOps, HostileProgramsAreRefused) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    for (const HostileCase& theCase : kHostileCases) {
        const mvtest::TempDir theRoot, theOut, theGsDir;
        const std::string theProgram = expand(std::string("{ ") + theCase.program + " } stopped { $error /errorname get == } if",
                                              theRoot.path().string(), theOut.path().string());
        std::string theOurs = run(theRoot.path(), theProgram, theCase.writeFiles);
        if (!theOurs.empty() && theOurs.back() == '\n') theOurs.pop_back();
        EXPECT_EQ(theOurs, theCase.ours) << theCase.name;
        EXPECT_TRUE(std::filesystem::is_empty(theRoot.path()) && std::filesystem::is_empty(theOut.path())) << theCase.name;

        const auto theFile = theGsDir.path() / "program.ps";
        mvtest::WriteFileBytes(theFile, theProgram);
        const mvtest::ProgramRun theGs =
            mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dNODISPLAY", "-dSAFER", "-dBATCH", "-dNOPAUSE", theFile.string()},
                               theGsDir.path());
        EXPECT_EQ(theGs.out.substr(0, theGs.out.find('\n')), theCase.gs) << theCase.name;
        EXPECT_TRUE(std::filesystem::is_empty(theRoot.path()) && std::filesystem::is_empty(theOut.path())) << theCase.name;
    }
}

// A job's _putenv stays in its context: a context made afterwards takes its options from the process,
// so a job cannot grant the next one the right to write.
TEST(SystemOps, PutenvGrantsNoRightsToTheNextContext) {
    const mvtest::TempDir theRoot;
    const char* theBefore = std::getenv("QUENNPSRC");
    const std::string theSaved = theBefore ? theBefore : "";
    {
        PSContext theFirst;
        EXPECT_EQ(runIn(theFirst, "(QUENNPSRC=wrfiles=true) _putenv == (QUENNPS=/) _putenv =="), "0\n0\n");
    }
    const char* theAfter = std::getenv("QUENNPSRC");
    EXPECT_EQ(theAfter ? theAfter : "", theSaved);
    PSContext theNext;
    std::string theIccFolder;
    getStringOption({}, optionList(), "iccfolder", theIccFolder);
    setFileRoots(theNext, theRoot.path().string(), theIccFolder);
    getBoolOption(optionList(), "wrfiles", theNext.fileRights().writeFiles);
    applyHostOptions(theNext, theRoot.path().string());
    const std::string theProgram =
        "{ 42 (" + (theRoot.path() / "new.img").string() + ") _imagewrite } stopped { $error /errorname get == } if";
    EXPECT_EQ(runIn(theNext, theProgram), "/invalidaccess\n");
    EXPECT_TRUE(std::filesystem::is_empty(theRoot.path()));
}

// file and run read a file the job's folders lack from the host's embedded files (the verbose option
// says so on %stderr); a file found nowhere is refused with a message naming it and its access. A file
// in the folders comes first.
TEST(SystemOps, FileAndRunFallBackToTheEmbeddedFiles) {
    mvtest::TempDir theDir;
    const std::filesystem::path theEmpty = theDir.path() / "empty";
    const std::filesystem::path theOwn = theDir.path() / "own";
    std::filesystem::create_directories(theEmpty);
    std::filesystem::create_directories(theOwn);
    mvtest::WriteFileBytes(theOwn / "resource.map", "% the folder's own\n");
    for (const bool theVerbose : {true, false}) {
        PSContext theContext;
        setFileRoots(theContext, theEmpty.string());
        addEmbeddedResources(theContext);
        theContext.platform().setVerbose(theVerbose);
        RecordingConsole& theConsole = RecordingConsole::install(theContext);
        EXPECT_EQ(runIn(theContext, "(resource.map) (r) file 1 string readstring pop print (fontsub.map) (r) file closefile"), "%");
        theContext.stderrStream().flush();  // as the end of a host's call does
        EXPECT_EQ(theConsole.takeErrors(),
                  theVerbose ? "Mapped: resource.map\nMapped: fontsub.map\n" : "");
        // The verbose option echoes messages on %stdout.
        EXPECT_EQ(runIn(theContext, "{ (nosuch.ps) run } stopped { $error /errorname get == } if"),
                  std::string(theVerbose ? "Cannot open nosuch.ps with access r\n" : "") + "/undefinedfilename\n");
        EXPECT_EQ(theContext.lastMessage(), "Cannot open nosuch.ps with access r");
    }
    PSContext theFolder;
    setFileRoots(theFolder, theOwn.string());
    addEmbeddedResources(theFolder);
    EXPECT_EQ(runIn(theFolder, "(resource.map) (r) file 20 string readstring pop print"), "% the folder's own\n");
}

TEST(SystemOps, ImageFilesBeginWithTheSignature) {
    const mvtest::TempDir theDir;
    EXPECT_EQ(run(theDir.path(), "[(a) 1] (" + (theDir.path() / "s.img").string() + ") _imagewrite", true), "");
    std::ifstream theFile(theDir.path() / "s.img", std::ios::binary);
    const std::string theBytes((std::istreambuf_iterator<char>(theFile)), std::istreambuf_iterator<char>());
    ASSERT_GE(theBytes.size(), 4u);
    EXPECT_EQ(theBytes.substr(0, 4), std::string("\xED\xDE\xAD\x0B", 4));
    // Anything else is no image: a text, the signature alone, an image cut short.
    std::string theRead = "(";
    theRead.append((theDir.path() / "bad.img").string()).append(") _imageread");
    for (const std::string& theBad : {std::string("not an image"), theBytes.substr(0, 4), theBytes.substr(0, theBytes.size() - 1)}) {
        mvtest::WriteFileBytes(theDir.path() / "bad.img", theBad);
        EXPECT_EQ(run(theDir.path(), wrapped(theRead), false), "/syntaxerror\n") << theBad.size();
    }
}

// Two contexts on two threads with their own search texts and variables: each sees only its own.
TEST(SystemOps, ContextsOnTwoThreadsShareNothing) {
    const mvtest::TempDir theDir;
    std::string theResults[2];
    auto theJob = [&theDir, &theResults](int inWhich) {
        PSContext theContext;
        setFileRoots(theContext, theDir.path().string());
        const std::string theName = std::to_string(inWhich);
        std::string theProgram = "(list" + theName + ") _setsearchlist (V=" + theName + ") _putenv pop "
                                 "0 0 1 500 { pop _getsearchlist (list" + theName + ") eq (V) _getenv pop (" + theName +
                                 ") eq and usertime pop { 1 add } if } for =";
        theResults[inWhich] = runIn(theContext, theProgram);
    };
    std::thread theFirst(theJob, 0), theSecond(theJob, 1);
    theFirst.join();
    theSecond.join();
    EXPECT_EQ(theResults[0], "501\n");
    EXPECT_EQ(theResults[1], "501\n");
}

}  // namespace

namespace {

// A handle stands for a live stream: _execfilestopped runs it inside stopped, _fileFILE gives a file
// over it; a handle of a stream gone, an unknown one or a number that is no integer name nothing.
TEST(SystemOps, HandlesStandForLiveStreamsOnly) {
    PSContext theContext;
    auto* theSource = new OwnedTextSource(theContext, "3 4 add nosuch", ExtLink::No);
    const std::string theHandle = std::to_string(theContext.platform().handles().add(*theSource));
    EXPECT_EQ(runIn(theContext, theHandle + " _fileFILE type == " + theHandle + " _execfilestopped count { == } repeat"),
              "filetype\ntrue\n7\n");
    delete theSource;
    for (const std::string& theProgram :
         {theHandle + " _fileFILE", theHandle + " _execfilestopped", std::string("0 _fileFILE"), std::string("1.0 _fileFILE")}) {
        EXPECT_EQ(runIn(theContext, "clear " + wrapped(theProgram)), "/undefinedfilename\n") << theProgram;
    }
}

}  // namespace
