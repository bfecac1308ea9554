// Operating-system file streams: backward line reads, subfiles, the verbose lines and the open routine of
// the system's own includes.
#include "pssrc/stream/OSFileStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "tests/pssrc/support/RecordingConsole.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks OSFileStream against real files in a temporary directory, which SetUp also makes the
// context's file root, so a bare name such as "a.txt" is found there. The helper file() writes
// bytes to a new file and opens it, and linesBack() then walks that stream backward. The verbose
// and operand tests go through OSFileStream::open, the interpreter or openFileOperand instead, and
// read what was reported from the recording console or from the context's last message. Console
// text has to be fetched through stderrText(), which flushes the context's stream first.
class OSFileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        setFileRoots(mContext, mDir.path().string());
        mConsole = &RecordingConsole::install(mContext);
    }

    // A stream over a new file with the bytes, owned by the test.
    OSFileStream* file(const std::string& inBytes) {
        // The counter gives each file its own name (f0, f1, ...), so a test can hold several
        // streams open without one overwriting another's bytes.
        std::string theName = "f";
        theName += std::to_string(mFiles++);
        const auto thePath = mDir.path() / theName;
        mvtest::WriteFileBytes(thePath, inBytes);
        OSFileStream* theStream = OSFileStream::openHostFile(mContext, thePath.string(), ExtLink::No);
        mStreams.emplace_back(theStream);
        return theStream;
    }
    // What %stderr took, handed on as the end of a host's call hands it on.
    std::string stderrText() {
        mContext.stderrStream().flush();
        return mConsole->takeErrors();
    }

    // Members are destroyed in reverse order: first the streams, then the context they were opened
    // with, and last the directory that holds their files. Keep this order when adding members.
    mvtest::TempDir mDir;
    PSContext mContext;
    // Set by SetUp and never deleted here; the fixture only reads the recorded text through it.
    RecordingConsole* mConsole = nullptr;
    int mFiles = 0;
    std::vector<std::unique_ptr<OSFileStream>> mStreams;
};

// Every line readPrevLine gives from a start position until it answers -1, and the position after each.
std::vector<std::string> linesBack(OSFileStream& ioFile, int64_t inStart, size_t inSize, std::vector<int64_t>* outPositions = nullptr) {
    // Length 0 is still a line (a buffer of one byte has room for the terminator only), so the
    // loop ends on a negative answer and not on zero.
    std::vector<std::string> theLines;
    EXPECT_TRUE(ioFile.setPosition(inStart));
    // Filled with a visible byte, so that the terminator checked after the first call must have
    // been written by readPrevLine and was not there before.
    std::string theBuffer(inSize, 'Z');
    for (int theLength; (theLength = ioFile.readPrevLine(theBuffer.data(), inSize)) >= 0;) {
        EXPECT_EQ(theBuffer[static_cast<size_t>(theLength)], '\0');
        theLines.emplace_back(theBuffer.data(), static_cast<size_t>(theLength));
        if (outPositions) outPositions->push_back(ioFile.position());
        // Keeps the test finite should readPrevLine stop moving backward and never answer -1.
        if (theLines.size() > 100) break;
    }
    return theLines;
}

// The byte at the start position belongs to the line read. In the LF case the start is 8, the last
// LF, which gives "ccc\n"; the stream then stands on the last byte of "bb", so that line comes
// without its LF. A CR LF is dropped the same way, but a lone CR stays with its line. The first
// line of a file is not answered, because no line end comes before it: "a" is missing from the
// expected lists.
TEST_F(OSFileStreamTest, ReadPrevLineGivesTheLinesFromTheEndBack) {
    const std::string theLong(5000, 'y');
    struct Case {
        const char* name;
        std::string bytes;
        int64_t start;  // -1: the last byte
        size_t size;
        std::vector<std::string> lines;
    };
    // In the case with a buffer of 8, seven bytes and the terminator fit. The line is cut to that
    // length, yet the next call goes on before the whole line and does not answer the rest of it.
    const Case kCases[] = {
        {"LF", "a\nbb\nccc\n", -1, 100, {"ccc\n", "bb"}},
        {"CR LF", "a\r\nbb\r\nccc\r\n", -1, 100, {"ccc\r\n", "bb"}},
        {"lone CR", "a\rbb\rccc\r", -1, 100, {"ccc\r", "bb\r"}},
        {"mixed", "a\nbb\r\ncc\rdd\n", -1, 100, {"dd\n", "cc\r", "bb"}},
        {"no end after the last line", "a\nbb", -1, 100, {"bb"}},
        {"no line end at all", "abc", -1, 100, {}},
        {"start of the file", "a\nbb\n", 0, 100, {}},
        {"from the middle", "a\nbb\nccc\n", 3, 100, {"bb"}},
        {"from past the end", "a\nbb", 4, 100, {"bb"}},
        {"empty file", "", 0, 100, {}},
        {"line longer than the scan block", "x\n" + theLong + "\n", -1, 6000, {theLong + "\n"}},
        {"line longer than the buffer", "x\n" + theLong + "\n", -1, 8, {"yyyyyyy"}},
        {"buffer of one byte", "a\nbb\n", -1, 1, {""}},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        OSFileStream* theFile = file(theCase.bytes);
        ASSERT_NE(theFile, nullptr);
        // The empty file states its start as 0, since the last-byte rule would give it position
        // -1.
        const int64_t theStart = theCase.start < 0 ? theFile->length() - 1 : theCase.start;
        EXPECT_EQ(linesBack(*theFile, theStart, theCase.size), theCase.lines);
    }
}

TEST_F(OSFileStreamTest, ReadPrevLineMovesBeforeTheLineEndAndReadsOnFromThere) {
    OSFileStream* theFile = file("a\r\nbb\nccc\n");
    ASSERT_NE(theFile, nullptr);
    std::vector<int64_t> thePositions;
    // The bytes are a=0, CR=1, LF=2, bb=3-4, LF=5, ccc=6-8 and LF=9, so 9 is the last byte.
    EXPECT_EQ(linesBack(*theFile, 9, 100, &thePositions), (std::vector<std::string>{"ccc\n", "bb"}));
    // Before the LF of "bb", then before the CR LF of "a".
    EXPECT_EQ(thePositions, (std::vector<int64_t>{4, 0}));
    // The call that answered -1 left the position at 0, so the next byte read is the first of the
    // file.
    EXPECT_EQ(theFile->getChar(), 'a');
    // A pushed-back byte counts as unread, as in position, and is dropped; the stream reads on from the
    // new position.
    ASSERT_TRUE(theFile->setPosition(9));
    // Reading byte 9 and pushing it back leaves the position at 9, so the line is again "ccc\n", 4
    // bytes. Were the pushed-back LF kept, the getChar after it would give that LF and not the 'b'
    // at position 4.
    theFile->ungetChar(theFile->getChar());
    char theLine[20];
    EXPECT_EQ(theFile->readPrevLine(theLine, sizeof theLine), 4);
    EXPECT_EQ(theFile->getChar(), 'b');
    // A stream read through is closed: nothing more to read back.
    while (theFile->getChar() >= 0) {
    }
    EXPECT_EQ(theFile->readPrevLine(theLine, sizeof theLine), -1);
}

TEST_F(OSFileStreamTest, SubfileRestrictsReadingToItsBytes) {
    std::string theBytes;
    // The repeating alphabet makes a wrong offset visible: byte 1000 is 'm' (1000 % 26 = 12),
    // while byte 0 is 'a'.
    for (int i = 0; i < 200000; ++i) theBytes.push_back(static_cast<char>('a' + i % 26));
    OSFileStream* theFile = file(theBytes);
    ASSERT_NE(theFile, nullptr);
    // Both bounds are inclusive offsets into the file: 150999 - 1000 + 1 = 150000 bytes.
    ASSERT_TRUE(theFile->setSubfile(1000, 150999));
    EXPECT_EQ(theFile->length(), 150000);
    EXPECT_EQ(theFile->position(), 0);
    EXPECT_EQ(theFile->bytesAvailable(), 150000);
    // A large read (straight into the caller's buffer) ends at the subfile's end too.
    std::string theRead(200000, '\0');
    // Asks for more than the subfile holds although the file does have further bytes, so the short
    // count can only come from the subfile's end.
    EXPECT_EQ(theFile->readBytes(reinterpret_cast<uint8_t*>(theRead.data()), theRead.size()), 150000u);
    theRead.resize(150000);
    EXPECT_EQ(theRead, theBytes.substr(1000, 150000));
    // The end is the subfile's: finished, not closed, and positions count from its first byte.
    EXPECT_EQ(theFile->getChar(), -1);
    EXPECT_EQ(theFile->status(), StreamStatus::Finished);
    EXPECT_EQ(theFile->bytesAvailable(), -1);
    // Setting a position makes a finished subfile readable again. 149999 is its last valid byte,
    // and the read after that one meets the end once more.
    ASSERT_TRUE(theFile->setPosition(149999));
    EXPECT_EQ(theFile->getChar(), theBytes[150999]);
    EXPECT_EQ(theFile->getChar(), -1);
    ASSERT_TRUE(theFile->setPosition(26));
    EXPECT_EQ(theFile->position(), 26);
    // Position 26 of the subfile is file byte 1026, an 'm'; counted from the start of the file it
    // would be an 'a'.
    EXPECT_EQ(theFile->getChar(), theBytes[1026]);
    // Back to the whole file, as opened.
    ASSERT_TRUE(theFile->resetSubfile());
    EXPECT_EQ(theFile->status(), StreamStatus::Open);
    EXPECT_EQ(theFile->length(), 200000);
    EXPECT_EQ(theFile->position(), 0);
    // The earlier resize cut the buffer to 150000 bytes, so it is brought back to the full size
    // before the whole file is read.
    theRead.assign(200000, '\0');
    EXPECT_EQ(theFile->readBytes(reinterpret_cast<uint8_t*>(theRead.data()), theRead.size()), 200000u);
    EXPECT_EQ(theRead, theBytes);
}

TEST_F(OSFileStreamTest, SubfileBoundsAndBackwardReads) {
    OSFileStream* theFile = file("aa\nbb\ncc\ndd\n");
    ASSERT_NE(theFile, nullptr);
    struct Range {
        int64_t first, last;
        bool taken;
    };
    // The file has 12 bytes, so 11 is the highest last byte. A last one below first, as in 4..3,
    // is a valid empty range, but 5..3 is not. The INT64_MAX pair is refused although computing
    // last + 1 from it would overflow. The accepted ranges follow one another without a reset:
    // 0..11 is taken while the empty 4..3 is set, so bounds count from the file and not from the
    // current subfile.
    const Range kRanges[] = {{-1, 3, false}, {5, 3, false}, {0, 12, false}, {INT64_MAX, INT64_MAX, false},
                             {13, 12, false}, {4, 3, true},  {0, 11, true},  {11, 11, true}};
    for (const Range& theRange : kRanges) {
        SCOPED_TRACE(std::to_string(theRange.first) + ".." + std::to_string(theRange.last));
        EXPECT_EQ(theFile->setSubfile(theRange.first, theRange.last), theRange.taken);
        if (theRange.taken) {
            EXPECT_EQ(theFile->length(), theRange.last - theRange.first + 1);
        }
    }
    // An empty subfile ends at once.
    ASSERT_TRUE(theFile->setSubfile(4, 3));
    EXPECT_EQ(theFile->getChar(), -1);
    // Backward reads stop at the subfile's first byte: "bb" has no line end before it there.
    ASSERT_TRUE(theFile->setSubfile(3, 8));
    EXPECT_EQ(linesBack(*theFile, theFile->length() - 1, 100), (std::vector<std::string>{"cc\n"}));
    EXPECT_EQ(theFile->position(), 1);
    ASSERT_TRUE(theFile->resetSubfile());
    EXPECT_EQ(linesBack(*theFile, theFile->length() - 1, 100), (std::vector<std::string>{"dd\n", "cc", "bb"}));
}

TEST_F(OSFileStreamTest, VerboseModeTellsEveryOpenedFile) {
    mvtest::WriteFileBytes(mDir.path() / "a.txt", "alpha\n");
    // The "Opening" line tells the resolved path and the second line the name as the caller gave
    // it, so the expected text needs both forms.
    const std::string thePath = std::filesystem::canonical(mDir.path() / "a.txt").string();
    OSFileStream* theStream = nullptr;
    ASSERT_EQ(OSFileStream::open(mContext, "a.txt", FileAccessMode::Read, ExtLink::No, theStream), PSError::noerror);
    delete theStream;
    EXPECT_EQ(stderrText(), "");
    mContext.platform().setVerbose(true);
    ASSERT_EQ(OSFileStream::open(mContext, "a.txt", FileAccessMode::Read, ExtLink::No, theStream), PSError::noerror);
    delete theStream;
    EXPECT_EQ(stderrText(), "Opening: " + thePath + " (rb)\nReading: a.txt (rb)\n");
    // The update and write opens below need this right; OpenFileOperandCases, which does not set
    // it, expects invalidaccess for writing "a.txt".
    mContext.fileRights().writeFiles = true;
    ASSERT_EQ(OSFileStream::open(mContext, "a.txt", FileAccessMode::ReadUpdate, ExtLink::No, theStream), PSError::noerror);
    delete theStream;
    EXPECT_EQ(stderrText(), "Opening: " + thePath + " (r+)\nReading: a.txt (r+)\n");
    const std::string theNew = (mDir.path() / "b.txt").string();
    ASSERT_EQ(OSFileStream::open(mContext, theNew, FileAccessMode::Write, ExtLink::No, theStream), PSError::noerror);
    delete theStream;
    // Can only be resolved after the open has created the file, because canonical throws for a
    // path that does not exist.
    const std::string theWritten = std::filesystem::canonical(theNew).string();
    EXPECT_EQ(stderrText(), "Opening: " + theWritten + " (wb)\nWriting: " + theNew + " (wb)\n");
    // Failed opens tell nothing.
    EXPECT_EQ(OSFileStream::open(mContext, "missing", FileAccessMode::Read, ExtLink::No, theStream), PSError::undefinedfilename);
    EXPECT_EQ(stderrText(), "");
    // A job's file operator goes the same way.
    Interpreter& theInterp = mContext.interpreter();
    theInterp.beginJob();
    // The closefile takes the file object off the operand stack again, so the job leaves nothing
    // behind.
    const std::string theJob = "(a.txt) (r) file closefile";
    theInterp.runString(theJob.data(), static_cast<int64_t>(theJob.size()));
    EXPECT_EQ(stderrText(), "Opening: " + thePath + " (rb)\nReading: a.txt (rb)\n");
}

TEST_F(OSFileStreamTest, OpenFileOperandCases) {
    mvtest::WriteFileBytes(mDir.path() / "a.txt", "alpha\n");
    mvtest::WriteFileBytes(mDir.path() / "f.pfb", "\x80\x01");
    mvtest::WriteFileBytes(mDir.path() / "f.pfbx", "x");
    struct Case {
        const char* path;
        const char* access;
        PSError error;
        CPSStream* standard;  // the context's own stream answered, when not null
        bool opened;
    };
    // The names of the standard streams must match exactly: "%stdin" with a blank after it is an
    // undefined file. They are answered without the access having to fit, as "%stderr" with "r"
    // shows. For other names the error tells the cause: an unknown access string or a path outside
    // the file root is invalidfileaccess, a name that is not there is undefinedfilename.
    const Case kCases[] = {
        {"%stdin", "r", PSError::noerror, &mContext.stdinStream(), true},
        {"%stdout", "w", PSError::noerror, &mContext.stdoutStream(), true},
        {"%stderr", "r", PSError::noerror, &mContext.stderrStream(), true},
        {"%null", "w", PSError::noerror, &mContext.nullStream(), true},
        {"%stdin ", "r", PSError::undefinedfilename, nullptr, false},
        {"%statementedit", "w", PSError::invalidaccess, nullptr, false},
        {"%statementedit", "a", PSError::invalidaccess, nullptr, false},
        {"%pipe%id", "r", PSError::undefinedfilename, nullptr, false},
        {"a.txt", "r", PSError::noerror, nullptr, true},
        {"a.txt", "x", PSError::invalidfileaccess, nullptr, false},
        {"a.txt", "w", PSError::invalidaccess, nullptr, false},
        {"missing", "r", PSError::undefinedfilename, nullptr, false},
        {"/etc/passwd", "r", PSError::invalidfileaccess, nullptr, false},
        {"f.pfb", "r", PSError::noerror, nullptr, true},
        {"f.pfbx", "r", PSError::noerror, nullptr, true},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(std::string(theCase.path) + " " + theCase.access);
        // Starts as an error that no case expects, so a call that forgets to set it fails the
        // comparison, even where noerror is wanted.
        PSError theError = PSError::VMerror;
        CPSStream* theStream = openFileOperand(mContext, theCase.path, theCase.access, theError);
        EXPECT_EQ(theError, theCase.error);
        EXPECT_EQ(theStream != nullptr, theCase.opened);
        if (theCase.standard) {
            EXPECT_EQ(theStream, theCase.standard);
        }
        if (!theCase.opened) {
            EXPECT_EQ(mContext.lastMessage(), std::string("Cannot open ") + theCase.path + " with access " + theCase.access);
        }
    }
    // The file read is the one named; an edited statement at the end of the input (a test context's
    // input is empty) is an empty stream.
    PSError theError;
    CPSStream* theFile = openFileOperand(mContext, "a.txt", "r", theError);
    ASSERT_NE(theFile, nullptr);
    EXPECT_EQ(theFile->getChar(), 'a');
    CPSStream* theEdited = openFileOperand(mContext, "%statementedit", "r", theError);
    ASSERT_NE(theEdited, nullptr);
    EXPECT_EQ(theError, PSError::noerror);
    EXPECT_EQ(theEdited->getChar(), -1);
}

}  // namespace
