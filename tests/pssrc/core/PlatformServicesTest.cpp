// What a context keeps of the system: consoles, standard devices, stream handles, the clock, folders.
#include <gtest/gtest.h>

#include <string>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "tests/pssrc/support/RecordingConsole.h"
#include "tests/support/TestSupport.h"

namespace {

// The kind of the console that comes back shows what was really made: a file mode without a usable
// path and a mode outside the enumeration both end as the null console, so makeConsole hands back
// a console in each of these cases and its caller needs no null check.
TEST(PlatformServices, ConsolesByMode) {
    const mvtest::TempDir theDir;
    struct Case {
        ConsoleMode mode;
        std::string file;
        ConsoleMode kind;
    };
    const Case theCases[] = {
        {ConsoleMode::Null, "", ConsoleMode::Null},
        {ConsoleMode::Process, "", ConsoleMode::Process},
        {ConsoleMode::File, (theDir.path() / "console.txt").string(), ConsoleMode::File},
        {ConsoleMode::File, (theDir.path() / "missing" / "console.txt").string(), ConsoleMode::Null},  // cannot be opened
        {ConsoleMode::File, "", ConsoleMode::Null},
        {static_cast<ConsoleMode>(7), "", ConsoleMode::Null},
    };
    for (const Case& theCase : theCases) {
        EXPECT_EQ(makeConsole(theCase.mode, theCase.file.empty() ? nullptr : theCase.file.c_str())->kind(), theCase.kind)
            << static_cast<int>(theCase.mode) << " " << theCase.file;
    }
    // A file console appends what the job wrote; its input is empty.
    PSContext theContext;
    auto theConsole = makeConsole(ConsoleMode::File, (theDir.path() / "console.txt").string().c_str());
    theConsole->deliver("ab", 2);
    theConsole->deliver("c\n", 2);
    theContext.platform().setConsole(std::move(theConsole));
    // The file is read while the context still holds the console, so the bytes must have reached
    // it without waiting for the console to be destroyed.
    EXPECT_EQ(mvtest::ReadFileBytes(theDir.path() / "console.txt"), "abc\n");
    EXPECT_EQ(theContext.stdinStream().getChar(), -1);
}

TEST(PlatformServices, StandardDevicesByNameAndDirection) {
    PSContext theContext;
    RecordingConsole& theConsole = RecordingConsole::install(theContext);
    struct Case {
        const char* name;
        bool write;
        PSError error;
        bool stream;
    };
    const Case theCases[] = {
        {"%stdin", false, PSError::noerror, true},        {"%stdin", true, PSError::invalidfileaccess, true},
        {"%stdout", true, PSError::noerror, true},        {"%stdout", false, PSError::invalidfileaccess, true},
        {"%stderr", true, PSError::noerror, true},        {"%null", true, PSError::noerror, true},
        {"%lineedit", true, PSError::undefinedfilename, false},  // "Must read from"
        {"%statementedit", false, PSError::undefinedfilename, false},  // the null console's input is empty
        {"%pipe%id", false, PSError::noerror, false},     {"a.ps", false, PSError::noerror, false},
    };
    for (const Case& theCase : theCases) {
        // The pointer starts as null in each round, so a stream left from the case before cannot
        // pass for a result.
        CPSStream* theStream = nullptr;
        EXPECT_EQ(theContext.openStdStream(theCase.name, theCase.write, theStream), theCase.error) << theCase.name;
        // The error and the stream are separate answers. A standard device opened in the wrong
        // direction reports invalidfileaccess and still hands out its stream, while a name that is
        // no standard device, such as a.ps, gives noerror and no stream. A caller has to look at
        // both.
        EXPECT_EQ(theStream != nullptr, theCase.stream) << theCase.name;
    }
    CPSStream* theFirst = nullptr;
    CPSStream* theSecond = nullptr;
    theContext.openStdStream("%stdin", false, theFirst);
    theContext.openStdStream("%stdin", false, theSecond);
    // Opening the same device again gives the same stream object, so both users share one read
    // position.
    EXPECT_EQ(theFirst, theSecond);
    EXPECT_EQ(theContext.takeOutput(), "");
    // The message waits in the stream until this flush. The comparison after it also shows that
    // none of the other cases, %statementedit included, wrote a message.
    theContext.stderrStream().flush();
    EXPECT_EQ(theConsole.takeErrors(), "Must read from %lineedit\n");
}

// What a job writes to %stderr reaches the console's error channel as it comes, in pieces of 4 KB (a
// longer write at once) and what waits at flush, never a piece per write; never its output; none of
// it is held against the memory cap, and the null console drops it.
TEST(PlatformServices, StandardErrorGoesToTheConsoleAsItComes) {
    PSJobLimits theLimits;
    theLimits.memoryCap = int64_t{16} << 20;
    PSContext theContext(theLimits);
    RecordingConsole& theConsole = RecordingConsole::install(theContext);
    const JobEnvironment::Scope theJob(theContext.environment());
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    const auto run = [&](const char* inProgram) { theInterp.runString(inProgram, -1); };
    // The codes 10 and 98 are a newline and the letter b. The seven bytes of the three writes are
    // far below one piece, so nothing arrives until flushfile sends them together.
    run("/e (%stderr) (w) file def e (whole) writestring e 10 write e 98 write");
    EXPECT_EQ(theConsole.takeErrors(), "");
    run("e flushfile");
    EXPECT_EQ(theConsole.takeErrors(), "whole\nb");
    EXPECT_EQ(theConsole.takeErrorPieces(), 1);
    // A thousand short lines, two writes each: 4 KB pieces.
    std::string theLines;
    for (int i = 0; i < 1000; ++i) theLines += "line\n";
    run("1000 { e (line) writestring e 10 write } repeat");
    const std::string theFirst = theConsole.takeErrors();
    // The pieces end at a write and not exactly at 4096 bytes: 819 lines make 4095, and the next
    // "line" brings the text to 4099, which goes out whole. The bound of 5 allows for that
    // overshoot. The other 901 of the 5000 bytes wait for the flush.
    EXPECT_GE(theFirst.size(), TextSink::kDrainSize);
    EXPECT_LT(theFirst.size(), TextSink::kDrainSize + 5);
    EXPECT_EQ(theFirst, theLines.substr(0, theFirst.size()));
    EXPECT_EQ(theConsole.takeErrorPieces(), 1);
    run("e flushfile");
    EXPECT_EQ(theConsole.takeErrors(), theLines.substr(theFirst.size()));
    // 32 MB under the 16 MB cap.
    run("/s 65535 string def 512 { e s writestring } repeat");
    // The job writes one string of 65535 bytes 512 times, 33553920 bytes in all, so text kept on
    // the job's account would pass the cap and fail it.
    EXPECT_FALSE(theInterp.failed()) << theInterp.errorText();
    EXPECT_EQ(theConsole.takeErrors().size(), size_t{512} * 65535);
    EXPECT_EQ(theConsole.takeOutput(), "");
    // The recording console is replaced here, so theConsole is not used after this line.
    theContext.platform().setConsole(makeConsole(ConsoleMode::Null, nullptr));
    run("512 { e s writestring } repeat (done) print");
    EXPECT_FALSE(theInterp.failed()) << theInterp.errorText();
    // Ordinary output can still be taken from the context under the null console, and none of the
    // error text has strayed into it.
    EXPECT_EQ(theContext.takeOutput(), "done");
}

TEST(PlatformServices, HandlesFindLiveStreamsOnly) {
    PSContext theContext;
    HandleTable& theHandles = theContext.platform().handles();
    // The stream is made on the heap so that it can be deleted while its handle is still
    // registered. The table does not own it: deletion takes the entry out, and a later find gives
    // null instead of a dangling pointer.
    auto* theStream = new StringDataSource(theContext, reinterpret_cast<const uint8_t*>("x"), 1, StreamMode::Read, ExtLink::No);
    const int32_t theHandle = theHandles.add(*theStream);
    EXPECT_GT(theHandle, 0);
    EXPECT_EQ(theHandles.find(theHandle), theStream);
    // A number not yet given out and 0 both find nothing, which leaves 0 free to mean failure in
    // add.
    EXPECT_EQ(theHandles.find(theHandle + 1), nullptr);
    EXPECT_EQ(theHandles.find(0), nullptr);
    delete theStream;
    EXPECT_EQ(theHandles.find(theHandle), nullptr);
    // Handles are never used twice, and the table is bounded.
    StringDataSource theOther(theContext, reinterpret_cast<const uint8_t*>("y"), 1, StreamMode::Read, ExtLink::No);
    EXPECT_GT(theHandles.add(theOther), theHandle);
    // Counting starts at 1 because theOther was already added once above, so the loop fills the
    // table to exactly kMaxHandles entries. One stream may be registered many times, each time
    // with its own handle. The deleted stream no longer takes a place, or the last add in the loop
    // would fail.
    for (size_t i = 1; i < HandleTable::kMaxHandles; ++i) EXPECT_GT(theHandles.add(theOther), 0);
    EXPECT_EQ(theHandles.add(theOther), 0);
}

TEST(PlatformServices, ClockFoldersAndPaths) {
    PlatformServices theServices;
    const int64_t theFirst = theServices.elapsedMillis();
    const int64_t theSecond = theServices.elapsedMillis();
    // Two calls in the same millisecond must still differ, so the clock moves on by itself: after
    // 5, the next answer is at least 6. Code may rely on the values to tell calls apart.
    EXPECT_GT(theSecond, theFirst);  // within one tick too

    struct PathCase {
        const char* path;
        bool absolute;
    };
    // Windows forms count as absolute along with a leading slash, but a drive letter needs a
    // separator after it: "c:" alone is relative.
    for (const PathCase& theCase : {PathCase{"/usr", true}, PathCase{"\\\\server\\share", true}, PathCase{"c:/x", true},
                                    PathCase{"c:\\x", true}, PathCase{"c:", false}, PathCase{"a.ps", false}, PathCase{"", false}}) {
        EXPECT_EQ(isAbsolutePath(theCase.path), theCase.absolute) << theCase.path;
    }
    std::string theFolder;
    // An empty setting selects the default folder, and a given one is used as it stands.
    EXPECT_TRUE(iccFolder("", 100, theFolder));
    EXPECT_EQ(theFolder, "/usr/share/color/icc");
    EXPECT_TRUE(iccFolder("/opt/icc", 100, theFolder));
    EXPECT_EQ(theFolder, "/opt/icc");
    theFolder.clear();
    // A path of exactly 100 characters is already too long for a limit of 100. The result is
    // emptied beforehand because it still holds the previous folder, so finding it empty shows
    // that the failed call stored nothing.
    EXPECT_FALSE(iccFolder(std::string(100, 'a'), 100, theFolder));  // too long: no fall-back
    EXPECT_EQ(theFolder, "");
    EXPECT_EQ(fontsFolder(), "/usr/share/fonts");
}

}  // namespace
