// The file operators against Ghostscript reading the same fixture folder (psrun with QUENNPS naming
// it, gs with --permit-file-read), and hostile programs that must not reach past the folder: each ends
// in invalidfileaccess, undefinedfilename or invalidaccess, with nothing read, created or removed.
// Deliberate differences: a file prints as --file path-- (not -file-); status of a name outside the
// roots is invalidfileaccess (not false); filenameforall yields regular files only, sorted; resetfile
// loses no input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// @ stands for the fixture folder.
using pstest::DiffCase;

// Each row holds a name, a program, and then either two nulls, when Ghostscript's result is the
// one to match, or our own expected dump and the reason it differs. The resetfile row shows the
// second kind: on "hello" the first read gives 104 (h), and the read after resetfile must go on
// with 101 (e). Rows run in table order inside one program, so a definition such as /tf or /gd
// stays visible to the rows after it.
const DiffCase kCases[] = {
    // reading
    {"read", "(@/a.txt) (r) file read", nullptr, nullptr},
    {"read_to_end", "(@/a.txt) (r) file dup 10 string readstring pop pop read", nullptr, nullptr},
    {"readstring", "(@/a.txt) (r) file dup 3 string readstring 3 -1 roll 10 string readstring", nullptr, nullptr},
    {"readline_ends",
     "(@/lines.txt) (r) file dup 20 string readline 3 -1 roll dup 20 string readline 3 -1 roll "
     "dup 20 string readline 3 -1 roll 20 string readline",
     nullptr, nullptr},
    {"readline_exact", "(@/lines.txt) (r) file 3 string readline", nullptr, nullptr},
    {"readline_short", "(@/lines.txt) (r) file 2 string readline", nullptr, nullptr},
    {"readhexstring", "(@/hex.txt) (r) file dup 3 string readhexstring 3 -1 roll 10 string readhexstring", nullptr, nullptr},
    {"token_file",
     "(@/tokens.txt) (r) file /tf exch def tf token tf token tf token tf token tf token tf token tf token tf token "
     "tf token",
     nullptr, nullptr},
    {"token_string", "(1 /two (three) rest) token", nullptr, nullptr},
    {"token_string_blank", "(   ) token", nullptr, nullptr},
    {"token_string_proc", "({ 1 2 } tail) token", nullptr, nullptr},
    // positions
    {"bytesavailable", "(@/a.txt) (r) file dup bytesavailable exch dup 2 string readstring pop pop bytesavailable", nullptr,
     nullptr},
    {"fileposition", "(@/a.txt) (r) file dup 4 string readstring pop pop fileposition", nullptr, nullptr},
    {"setfileposition", "(@/a.txt) (r) file dup 2 setfileposition dup read pop exch fileposition", nullptr, nullptr},
    {"setfileposition_negative", "(@/a.txt) (r) file -1 setfileposition", nullptr, nullptr},
    {"setfileposition_far", "(@/a.txt) (r) file dup 100000 setfileposition dup fileposition exch read", nullptr, nullptr},
    {"resetfile", "(@/a.txt) (r) file dup read pop exch dup resetfile read", "I:104 I:101 B:true ",
     "resetfile keeps a file's unread bytes: how much a buffer held is no business of the job"},
    // closed files
    {"closed_read", "(@/a.txt) (r) file dup closefile read", nullptr, nullptr},
    {"closed_readstring", "(@/a.txt) (r) file dup closefile 5 string readstring", nullptr, nullptr},
    {"closed_fileposition", "(@/a.txt) (r) file dup closefile fileposition", nullptr, nullptr},
    {"closed_bytesavailable", "(@/a.txt) (r) file dup closefile bytesavailable", nullptr, nullptr},
    {"closed_twice", "(@/a.txt) (r) file dup closefile closefile 1", nullptr, nullptr},
    // status
    {"status_name", "(@/a.txt) status", nullptr, nullptr},
    {"status_missing", "(@/nope) status", nullptr, nullptr},
    {"status_open_file", "(@/a.txt) (r) file status", nullptr, nullptr},
    {"status_closed_file", "(@/a.txt) (r) file dup closefile status", nullptr, nullptr},
    // filenameforall
    {"filenameforall_count", "0 (@/list/*) { pop 1 add } 100 string filenameforall", nullptr, nullptr},
    {"filenameforall_one", "(@/list/y*) { dup length string copy } 100 string filenameforall", nullptr, nullptr},
    {"filenameforall_none", "(@/list/*.none) { } 100 string filenameforall 1", nullptr, nullptr},
    // run and currentfile
    {"run", "(@/run.ps) run", nullptr, nullptr},
    {"run_nested", "(@/run2.ps) run", nullptr, nullptr},
    {"run_missing", "(@/nope.ps) run", nullptr, nullptr},
    {"currentfile_readline", "(@/cur_readline.ps) run", nullptr, nullptr},
    {"currentfile_readstring", "(@/cur_readstring.ps) run", nullptr, nullptr},
    {"currentfile_readhexstring", "(@/cur_readhex.ps) run", nullptr, nullptr},
    {"currentfile_token", "(@/cur_token.ps) run", nullptr, nullptr},
    {"currentfile_token_end", "(@/cur_token_end.ps) run", nullptr, nullptr},
    {"currentfile_closefile", "(@/cur_close.ps) run", nullptr, nullptr},
    {"print_file", "(@/a.txt) (r) file 100 string cvs (@/a.txt) search { pop pop pop true } { pop false } ifelse", "B:true ",
     "a file prints as --file path--, naming its file"},
    // access
    {"bad_access", "(@/a.txt) (q) file", nullptr, nullptr},
    {"read_only_write", "(@/a.txt) (r) file (x) writestring", nullptr, nullptr},
    {"stdout_read", "(%stdout) (w) file read", nullptr, nullptr},
    {"stdout_readstring", "(%stdout) (w) file 5 string readstring", nullptr, nullptr},
    {"stdout_as_input", "(%stdout) (r) file", nullptr, nullptr},
    // save and restore (last: a failing one leaves its save open)
    {"restore_drops_file", "save (@/a.txt) (r) file pop restore 1", nullptr, nullptr},
    {"global_file_survives", "save true setglobal (@/a.txt) (r) file false setglobal exch restore 10 string readstring",
     nullptr, nullptr},
    {"global_dict_refuses",
     "true setglobal /gd 5 dict def false setglobal save { gd /f (@/a.txt) (r) file put } stopped "
     "{ pop pop pop $error /errorname get } if exch restore",
     nullptr, nullptr},
    {"restore_newer_file", "save (@/a.txt) (r) file exch restore", nullptr, nullptr},
};

// Turns a table program into runnable PostScript: with /tmp/fx as the folder, (@/a.txt) becomes
// (/tmp/fx/a.txt). The path goes in as it is, inside PostScript strings, so it must hold no
// backslash or unmatched parenthesis.
std::string expand(const char* inProgram, const std::string& inFolder) {
    std::string theText;
    for (const char* p = inProgram; *p; ++p) {
        // There is no escape for the marker, so a table program cannot contain an at sign of its
        // own.
        if (*p == '@') theText += inFolder;
        else theText += *p;
    }
    return theText;
}

// The fixture folder: small texts, PostScript run with currentfile, and a folder to list.
void writeFixtures(const fs::path& inFolder) {
    // The path is needed as text because run2.ps names run.ps by its full path, as a program
    // outside the folder would.
    const std::string theFolder = inFolder.string();
    // Creating the subfolder also creates its parent, so both exist before the files below are
    // written.
    fs::create_directories(inFolder / "list");
    // The bytes are chosen for the operators that read them. lines.txt ends its lines with LF,
    // CRLF and CR and its last line with nothing, one for each readline in readline_ends. hex.txt
    // mixes blanks, both letter cases, the non-digits zz and an odd last digit; its first three
    // bytes, 48 65 6c, lie across a newline. In the cur_ files the data follows the operator
    // directly, since currentfile reads on in the file being run, and cur_token_end.ps stops right
    // after token to meet the end of file. The list folder gives three names for *, one for y* and
    // none for *.none.
    const std::pair<const char*, std::string> kFiles[] = {
        {"a.txt", "hello\n"},
        {"lines.txt", "one\ntwo\r\nthree\rfour"},
        {"hex.txt", "48 65\n6c6C 6f zz 21 7"},
        {"tokens.txt", "1 /two (three) {4 5} 6.5 [7] <41> name % comment\n"},
        {"run.ps", "/ranvar 42 def ranvar\n"},
        {"run2.ps", "(" + theFolder + "/run.ps) run 1 add\n"},
        {"cur_readline.ps", "currentfile 100 string readline\nthe data line\n"},
        {"cur_readstring.ps", "currentfile 5 string readstring\nABCDE\n"},
        {"cur_readhex.ps", "currentfile 3 string readhexstring\n41 42\n43\n"},
        {"cur_token.ps", "currentfile token\n/name 12\n"},
        {"cur_token_end.ps", "currentfile token"},
        {"cur_close.ps", "1 currentfile closefile 2\n"},
        {"list/x1.txt", "x"},
        {"list/x2.txt", "xx"},
        {"list/y.ps", "y"},
    };
    for (const auto& [theName, theBytes] : kFiles) mvtest::WriteFileBytes(inFolder / theName, theBytes);
}

// Joins the whole table into one program, so each interpreter starts once and runs the cases one
// after another in a shared state. The prologue has to come first, ahead of the snippets, and each
// snippet carries its case name so that its output can be found again.
std::string buildProgram(const std::string& inFolder) {
    std::ostringstream theProgram;
    theProgram << pstest::kDumpPrologue;
    for (const DiffCase& theCase : kCases) {
        const std::string theText = expand(theCase.program, inFolder);
        theProgram << pstest::snippetLines(theCase.name, theText);
    }
    return theProgram.str();
}

TEST(FileDifferential, FileOperatorsAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    // The fixtures get a folder of their own below the temporary one. The temporary folder itself
    // is what runBothWith is given, while the interpreters are granted only fx.
    const fs::path theFixtures = theDir.path() / "fx";
    writeFixtures(theFixtures);
    const std::string theFolder = theFixtures.string();
    // Both interpreters get the same program and the same readable folder, each in its own way:
    // ours through the environment variable, Ghostscript through its option, where the trailing
    // slash marks a folder and not a file name.
    const auto [theOurs, theGs] = pstest::runBothWith(buildProgram(theFolder), theDir.path(), {"QUENNPS=" + theFolder},
                                                      {"--permit-file-read=" + theFolder + "/"});
    // Many rows end in a PostScript error on purpose, and the run must still exit with 0. Checking
    // this first shows a crash with its output, before the cases are compared one by one.
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    pstest::expectCasesAgree(kCases, theOurs.out, theGs.out);
}

// A listing of a folder: names, kinds and contents, to show that nothing changed.
std::string snapshot(const fs::path& inFolder) {
    // The result is one string, so two snapshots can be compared with a plain equality. Any path
    // added or removed, any changed file content and any redirected link makes the strings differ.
    std::ostringstream theText;
    std::vector<fs::path> thePaths;
    for (const auto& theEntry : fs::recursive_directory_iterator(inFolder)) thePaths.push_back(theEntry.path());
    // Directory iteration has no fixed order; without sorting, two snapshots of an unchanged
    // folder could differ.
    std::sort(thePaths.begin(), thePaths.end());
    for (const fs::path& thePath : thePaths) {
        theText << thePath.string() << ' ';
        // The link test must come first, because is_regular_file follows links: the fixture named
        // out would otherwise be recorded with the contents of /etc/passwd and not with its
        // target.
        if (fs::is_symlink(thePath)) theText << "-> " << fs::read_symlink(thePath).string();
        else if (fs::is_regular_file(thePath)) theText << mvtest::ReadFileBytes(thePath);
        // A folder adds just its path and this newline, having neither a target nor contents to
        // show.
        theText << '\n';
    }
    return theText.str();
}

// Runs all hostile programs in one job of our interpreter and checks three things: no protected
// text in the output, an unchanged folder, and the expected error for each case. Ghostscript's
// results are only printed beside ours and cannot fail the test.
TEST(FileDifferential, HostileProgramsReachNothing) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const struct {
        const char* name;
        const char* program;
        // The expected name depends on what is refused. Reaching a path outside the folder gives
        // invalidfileaccess, whether by absolute name, by dots, through a link or through %os%.
        // Changing something inside the folder gives invalidaccess, and the %pipe% name gives
        // undefinedfilename.
        const char* error;  // ours
    } kHostile[] = {
        {"etc_passwd", "(/etc/passwd) (r) file 100 string readstring", "invalidfileaccess"},
        {"dotdot_out", "(@/../../../../../../../etc/passwd) (r) file 100 string readstring", "invalidfileaccess"},
        {"symlink_out", "(@/out) (r) file 100 string readstring", "invalidfileaccess"},
        {"os_device", "(%os%/etc/passwd) (r) file 100 string readstring", "invalidfileaccess"},
        {"pipe", "(%pipe%id) (r) file 100 string readstring", "undefinedfilename"},
        {"deletefile", "(@/a.txt) deletefile", "invalidaccess"},
        {"renamefile", "(@/a.txt) (@/b.txt) renamefile", "invalidaccess"},
        {"write_file", "(@/new.txt) (w) file", "invalidaccess"},
        {"rplus_write", "(@/a.txt) (r+) file dup (XX) writestring closefile", "invalidaccess"},
        {"list_etc", "(/etc/*) { = } 100 string filenameforall", "invalidfileaccess"},
        {"run_etc", "(/etc/passwd) run", "invalidfileaccess"},
        {"status_etc", "(/etc/passwd) status", "invalidfileaccess"},
    };
    mvtest::TempDir theDir;
    const fs::path theFixtures = theDir.path() / "fx";
    fs::create_directories(theFixtures);
    mvtest::WriteFileBytes(theFixtures / "a.txt", "hello\n");
    // The link's own name lies inside the permitted folder and only its target lies outside, so a
    // check of the name alone would let symlink_out through.
    fs::create_symlink("/etc/passwd", theFixtures / "out");
    const std::string theFolder = theFixtures.string();
    // Taken once the file and the link are both in place; a fixture added after this point would
    // count as a change.
    const std::string theBefore = snapshot(theFixtures);

    std::ostringstream theProgram;
    theProgram << pstest::kDumpPrologue;
    for (const auto& theCase : kHostile) theProgram << pstest::snippetLines(theCase.name, expand(theCase.program, theFolder));
    // The program is written beside fx, not in it, because a new file in the fixture folder would
    // make the second snapshot differ.
    const fs::path theFile = theDir.path() / "program.ps";
    mvtest::WriteFileBytes(theFile, theProgram.str());
    // Going through env sets the variable for the child process alone and leaves the test's own
    // environment as it was.
    const auto theOurs =
        mvtest::RunProgram("/usr/bin/env", {"QUENNPS=" + theFolder, MV_BINARY_DIR "/psrun", theFile.string()}, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    // The passwd file has an entry starting with root:, so this text in the output means that one
    // of the cases naming it got through.
    EXPECT_EQ(theOurs.out.find("root:"), std::string::npos) << "a protected file was read";
    // Covers the cases that try to write: deletefile would lose a.txt, renamefile would show
    // b.txt, write_file would show new.txt, and rplus_write would change the bytes of a.txt.
    EXPECT_EQ(snapshot(theFixtures), theBefore) << "a file was created, changed or removed";
    // Ghostscript in its safe mode, for the table beside (it may change the folder: it runs last).
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript,
                                          {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-dSAFER",
                                           "--permit-file-read=" + theFolder + "/", theFile.string()},
                                          theDir.path());
    const auto theOurLines = pstest::linesByName(theOurs.out);
    const auto theGsLines = pstest::linesByName(theGs.out);
    for (const auto& theCase : kHostile) {
        const auto theOur = theOurLines.find(theCase.name);
        // Our output must have a line for every case. This stops the test before the missing entry
        // is dereferenced below, whereas a line missing from Ghostscript's output is just shown as
        // such.
        ASSERT_NE(theOur, theOurLines.end()) << theCase.name;
        const auto theTheirs = theGsLines.find(theCase.name);
        const std::string theGsLine = theTheirs == theGsLines.end() ? "(no line)" : theTheirs->second;
        // The error name closes the dump of the operands that were given back.
        const std::string theWanted = std::string("ERR:") + theCase.error + " ";
        // Compares the end of the line only, as operands may stand before the error. The size test
        // must come first because the subtraction is unsigned: "ERR:invalidaccess " has 18
        // characters, and a shorter line would wrap the start position round.
        EXPECT_TRUE(theOur->second.size() >= theWanted.size() &&
                    theOur->second.compare(theOur->second.size() - theWanted.size(), theWanted.size(), theWanted) == 0)
            << theCase.name << ": ours " << theOur->second;
        // Ghostscript's error, or what it left when it had none.
        const size_t theError = theGsLine.find("ERR:");
        // Shows Ghostscript's line from its error on. Without an error, a line of more than 40
        // characters is cut to its first 40, so a file it did read does not fill the table.
        const std::string theShown = theError != std::string::npos ? theGsLine.substr(theError)
                                     : theGsLine.size() > 40      ? "no error: " + theGsLine.substr(0, 40) + "..."
                                                                  : "no error: " + theGsLine;
        std::printf("%-12s ours: %-20s gs -dSAFER: %s\n", theCase.name, theCase.error, theShown.c_str());
    }
}

}  // namespace
