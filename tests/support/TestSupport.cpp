/*
 * Gives tests temporary folders, environment variables that are put back, whole-file reads and
 * writes, and runs of other programs. A run passes everything through files in the caller's
 * folder: input goes into stdin.txt, while output and errors land in out.txt and err.txt and are
 * read back once the child has ended. Runs that share a folder overwrite these files, so they must
 * follow one another.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace mvtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mvtest-XXXXXX").string();
    // mkdtemp replaces the six X in the string itself, so pattern must be writable and holds the
    // real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempDir::~TempDir() {
    // With an error_code, remove_all reports file system errors there instead of throwing; an
    // exception leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

ScopedEnv::ScopedEnv(std::string inName, const std::optional<std::string>& inValue) : mName(std::move(inName)) {
    // Read before the change below. For a variable that was not set mPrevious stays empty, and the
    // destructor then removes the variable rather than leaving it with an empty value.
    if (const char* old = std::getenv(mName.c_str())) mPrevious = old;
    if (inValue) setenv(mName.c_str(), inValue->c_str(), 1);
    else unsetenv(mName.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (mPrevious) setenv(mName.c_str(), mPrevious->c_str(), 1);
    else unsetenv(mName.c_str());
}

std::string ReadFileBytes(const std::filesystem::path& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& inPath, const std::string& inBytes) {
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out.write(inBytes.data(), static_cast<std::streamsize>(inBytes.size()));
}

namespace {

ProgramRun RunProgramOnce(const std::string& inProgram, const std::vector<std::string>& inArguments,
                          const std::filesystem::path& inFolder, std::string_view inInput) {
    std::vector<std::string> theWords{inProgram};
    theWords.insert(theWords.end(), inArguments.begin(), inArguments.end());
    std::vector<char*> theArgv;
    // These pointers lead into theWords, which must not change from here until the child is
    // started.
    for (std::string& theWord : theWords) theArgv.push_back(theWord.data());
    theArgv.push_back(nullptr);
    // Without input the child reads end of file at once, instead of waiting on the test program's
    // own standard input.
    const std::string theIn = inInput.empty() ? "/dev/null" : (inFolder / "stdin.txt").string();
    if (!inInput.empty()) WriteFileBytes(theIn, std::string(inInput));
    const std::string theOut = (inFolder / "out.txt").string();
    const std::string theErr = (inFolder / "err.txt").string();
    posix_spawn_file_actions_t theActions;
    posix_spawn_file_actions_init(&theActions);
    posix_spawn_file_actions_addopen(&theActions, 0, theIn.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&theActions, 1, theOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&theActions, 2, theErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t thePid = 0;
    ProgramRun theRun;
    // posix_spawn does not search PATH, so the program has to be named by its path.
    const int theSpawn = posix_spawn(&thePid, theArgv[0], &theActions, nullptr, theArgv.data(), environ);
    posix_spawn_file_actions_destroy(&theActions);
    if (theSpawn != 0) {
        theRun.err = "cannot start " + inProgram;
        return theRun;
    }
    int theStatus = 0;
    waitpid(thePid, &theStatus, 0);
    // A child ended by a signal is given the shell's form of exit code, so it never looks like
    // success: signal 11 gives 139.
    theRun.exitCode = WIFEXITED(theStatus) ? WEXITSTATUS(theStatus) : 128 + WTERMSIG(theStatus);
    theRun.out = ReadFileBytes(theOut);
    theRun.err = ReadFileBytes(theErr);
    return theRun;
}

}  // namespace

ProgramRun RunProgram(const std::string& inProgram, const std::vector<std::string>& inArguments,
                      const std::filesystem::path& inFolder, std::string_view inInput) {
    // In a sanitizer build the leak check at a program's exit stops every thread from a helper thread of
    // its own; that helper very rarely faults by itself ("Tracer caught signal 11") after the program has
    // done its work. It is no leak and says nothing of the program, so such a run is made again.
    ProgramRun theRun = RunProgramOnce(inProgram, inArguments, inFolder, inInput);
    // At most three runs are made, and only the last one is answered. Each run truncates the
    // output files of the one before, but whatever else the program did happens again.
    for (int theRetry = 0; theRetry < 2 && theRun.exitCode != 0 &&
                           theRun.err.find("LeakSanitizer has encountered a fatal error") != std::string::npos;
         ++theRetry)
        theRun = RunProgramOnce(inProgram, inArguments, inFolder, inInput);
    return theRun;
}

}  // namespace mvtest
