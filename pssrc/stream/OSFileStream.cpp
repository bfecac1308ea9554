/*
 * Buffered reading and writing of one operating-system file, with the choice of stream for a name
 * and access string. openFileOperand tries the standard devices, then openStdStream, and last
 * OSFileStream::open, which gets its descriptor from openJobFile; openHostFile opens a path
 * directly. Reading and writing share one descriptor and so one file offset: the read window and
 * the output buffer never hold bytes together, and startWriting and flush hand over between them.
 * A subfile limits reading to an inclusive byte range, from whose first byte positions are then
 * counted.
 */
#include "pssrc/stream/OSFileStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/PFBFilter.h"

namespace {

// The access as the file was opened, one letter taking a b (untranslated): rb, wb, ab, r+, w+, a+.
const char* accessText(FileAccessMode inMode) {
    // Indexed by the enum's value, so the order has to follow FileAccessMode: ReadUpdate is 3 and
    // gives "r+".
    static constexpr const char* kTexts[] = {"rb", "wb", "ab", "r+", "w+", "a+"};
    return kTexts[static_cast<size_t>(inMode)];
}

// In verbose mode every opened file is told on %stderr: the path opened, then the name asked for.
void tellOpened(PSContext& ioContext, std::string_view inName, const std::string& inPath, FileAccessMode inMode) {
    if (!ioContext.platform().verbose()) return;
    CPSStream& theOut = ioContext.stderrStream();
    const char* theAccess = accessText(inMode);
    theOut.printf("%s: %s (%s)\n", "Opening", inPath.c_str(), theAccess);
    theOut.printf("%s: %.*s (%s)\n", inMode == FileAccessMode::Read || inMode == FileAccessMode::ReadUpdate ? "Reading" : "Writing",
                  static_cast<int>(inName.size()), inName.data(), theAccess);
}

}  // namespace

// openJobFile leaves the descriptor with its caller, so it is closed here if telling or
// construction throws; once the stream exists, its close does that. outStream is set only on
// success.
PSError OSFileStream::open(PSContext& inContext, std::string_view inName, FileAccessMode inMode, ExtLink inLink,
                           OSFileStream*& outStream) {
    OpenedFile theFile;
    MV_TRY(openJobFile(inContext, inName, inMode, theFile));
    try {
        tellOpened(inContext, inName, theFile.path, inMode);
        outStream = new OSFileStream(inContext, theFile.fd, std::move(theFile.path), inMode, true, inLink);
    } catch (...) {
        ::close(theFile.fd);
        throw;
    }
    return PSError::noerror;
}

CPSStream* openFileOperand(PSContext& ioContext, std::string_view inPath, std::string_view inAccess, PSError& outError) {
    outError = PSError::noerror;
    // These four names answer before the access string is parsed, so it is not checked for them.
    if (inPath == "%stdin") return &ioContext.stdinStream();
    if (inPath == "%stdout") return &ioContext.stdoutStream();
    if (inPath == "%stderr") return &ioContext.stderrStream();
    if (inPath == "%null") return &ioContext.nullStream();
    // The precision of "%.*s" is an int, so longer sizes are capped rather than turned negative.
    const int thePathLength = static_cast<int>(std::min<size_t>(inPath.size(), INT_MAX));
    const int theAccessLength = static_cast<int>(std::min<size_t>(inAccess.size(), INT_MAX));
    const auto theRefusal = [&](PSError inError) -> CPSStream* {
        ioContext.message("Cannot open %.*s with access %.*s", thePathLength, inPath.data(), theAccessLength, inAccess.data());
        outError = inError;
        return nullptr;
    };
    FileAccessMode theMode;
    if (const PSError theError = parseFileAccess(inAccess, theMode); theError != PSError::noerror) return theRefusal(theError);
    const bool theWrite = theMode == FileAccessMode::Write || theMode == FileAccessMode::Append;
    const bool theEdit = inPath == "%statementedit" || inPath == "%lineedit";
    if (theEdit && theWrite) {
        ioContext.message("Must read from %.*s", thePathLength, inPath.data());
        return theRefusal(PSError::invalidaccess);
    }
    CPSStream* theStream = nullptr;
    PSError theError = ioContext.openStdStream(inPath, theWrite, theStream);
    // An edited line at the end of the input is an empty stream, not a missing device.
    if (theEdit && theError == PSError::undefinedfilename) return new OwnedTextSource(ioContext, {}, ExtLink::Yes);
    if (theError != PSError::noerror) return theRefusal(theError);
    // No error and no stream means the name is not a device handled there; it goes on to be opened
    // as a file.
    if (theStream) return theStream;
    OSFileStream* theFile = nullptr;
    theError = OSFileStream::open(ioContext, inPath, theMode, ExtLink::Yes, theFile);
    if (theError != PSError::noerror) return theRefusal(theError);
    // A PFB font (any name holding ".pfb") reads as its plain font program; closing it closes the file.
    if (inPath.find(".pfb") != std::string_view::npos && !theWrite) {
        auto* theDecoded = new PFBFilter(*theFile, ExtLink::Yes);
        theDecoded->setClosesSource();
        return theDecoded;
    }
    return theFile;
}

// Opens the path without the root checks of openJobFile and without counting it among the job's
// open files. O_NONBLOCK keeps the open from waiting on a FIFO, which the check on the descriptor
// then turns away. Null means it could not be opened or is not a regular file.
OSFileStream* OSFileStream::openHostFile(PSContext& inContext, const std::string& inPath, ExtLink inLink) {
    const int theFd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (theFd < 0) return nullptr;
    struct stat theInfo {};
    if (::fstat(theFd, &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) {
        ::close(theFd);
        return nullptr;
    }
    try {
        tellOpened(inContext, inPath, inPath, FileAccessMode::Read);
        return new OSFileStream(inContext, theFd, inPath, FileAccessMode::Read, false, inLink);
    } catch (...) {
        ::close(theFd);
        throw;
    }
}

// mReadable relies on the enum's order: the update modes come after Read, Write and Append, so
// only plain Write and Append are unreadable. ReadUpdate has the stream mode Read but is writable
// as well.
OSFileStream::OSFileStream(PSContext& inContext, int inFd, std::string inPath, FileAccessMode inMode, bool inCounted,
                           ExtLink inLink)
    : CPSStream(inContext, inMode == FileAccessMode::Read || inMode == FileAccessMode::ReadUpdate ? StreamMode::Read : StreamMode::Write,
                inLink, ""),
      mFd(inFd), mPath(std::move(inPath)), mReadable(inMode == FileAccessMode::Read || inMode >= FileAccessMode::ReadUpdate),
      mWritable(writesFile(inMode)), mCounted(inCounted) {
    // The name printed with the object and in messages.
    setName(mPath.c_str());
    mBuffer = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    inContext.memory().charge(kBufferSize);
    mCur = mEnd = mBuffer.get();
    // Counted as the last step, so an exception earlier in construction leaves the job's count as
    // it was.
    if (mCounted) ++inContext.fileRights().openFiles;
}

OSFileStream::~OSFileStream() { close(); }

// May be called repeatedly: the descriptor, the count and the memory charge are given back only
// while mFd is valid. Pending output is flushed first, since it needs the descriptor.
void OSFileStream::close() {
    if (mFd >= 0) {
        flush();
        ::close(mFd);
        mFd = -1;
        if (mCounted) --context().fileRights().openFiles;
        // The buffers go with the descriptor: a closed stream holds no memory of the job's.
        context().memory().release(kBufferSize + (mOut ? kBufferSize : 0));
        // The buffers are reset after the release above, which looks at mOut to tell whether one
        // or two buffers were charged.
        mBuffer.reset();
        mOut.reset();
        mCur = mEnd = nullptr;
        mOutCount = 0;
    }
    mPushed = -1;
    CPSStream::close();
}

bool OSFileStream::refill() {
    if (mFd < 0 || !mReadable) return false;
    // Pending output has to reach the file before the read; flush also moves mBufferStart past it,
    // so reading goes on behind the written bytes.
    if (mOutCount > 0 && !flush()) return false;
    mBufferStart += mEnd - mBuffer.get();
    mCur = mEnd = mBuffer.get();
    size_t theWanted = kBufferSize;
    if (mSubfile) {
        // mLast is inclusive. For a subfile of bytes 100 to 149, a window starting at 100 may take
        // 50 bytes, and one starting at 150 has none left.
        const int64_t theLeft = mLast + 1 - mBufferStart;
        if (theLeft <= 0) return endOfSubfile();
        theWanted = static_cast<size_t>(std::min<int64_t>(theLeft, kBufferSize));
    }
    ssize_t theRead;
    do theRead = ::read(mFd, mBuffer.get(), theWanted);
    while (theRead < 0 && errno == EINTR);
    mEnd = mCur + (theRead > 0 ? theRead : 0);
    if (theRead < 0) setError();
    else if (theRead == 0 && mSubfile) return endOfSubfile();
    // Reading past the end closes the file, so that a file read through releases its descriptor.
    else if (theRead == 0) close();
    return theRead > 0;
}

bool OSFileStream::endOfSubfile() {
    // The descriptor stays: the subfile may be reset.
    if (mStatus == StreamStatus::Open) mStatus = StreamStatus::Finished;
    return false;
}

// Reads straight into the caller's memory, for use once the window is used up. -1 means nothing
// was tried and the bytes must come through the buffer, as with a pushed-back byte; 0 means the
// end or an error. inCount has to be above 0, because a read of 0 bytes is taken as the end.
int64_t OSFileStream::readDirect(uint8_t* outBuffer, size_t inCount) {
    if (mFd < 0 || !mReadable || mPushed >= 0) return -1;
    if (mOutCount > 0 && !flush()) return 0;
    // The window, all read, moves to the file offset.
    mBufferStart += mEnd - mBuffer.get();
    mCur = mEnd = mBuffer.get();
    if (mSubfile) {
        const int64_t theLeft = mLast + 1 - mBufferStart;
        if (theLeft <= 0) {
            endOfSubfile();
            return 0;
        }
        inCount = static_cast<size_t>(std::min<int64_t>(theLeft, static_cast<int64_t>(inCount)));
    }
    ssize_t theRead;
    do theRead = ::read(mFd, outBuffer, inCount);
    while (theRead < 0 && errno == EINTR);
    if (theRead > 0) {
        // These bytes bypassed the buffer, so the empty window is moved along with the descriptor
        // to keep position right.
        mBufferStart += theRead;
        return theRead;
    }
    if (theRead < 0) setError();
    else if (mSubfile) endOfSubfile();
    else close();
    return 0;
}

bool OSFileStream::startWriting() {
    if (mFd < 0 || !mWritable) return false;
    if (!mOut) {
        // Held in a local until the charge is made: if charging throws, mOut stays null and close
        // does not release a buffer that was never charged.
        auto theOut = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
        context().memory().charge(kBufferSize);
        mOut = std::move(theOut);
    }
    // With output already pending, the offset was settled by an earlier call and new bytes simply
    // follow.
    if (mOutCount == 0) {
        // The next byte goes where reading stopped.
        const int64_t thePosition = position();
        // The descriptor stands at the end of the window, not at the reader's place. With 1000
        // bytes buffered from offset 0 and 10 of them read, it is at 1000 and must go back to 10.
        // setSubfile refuses writable streams, so no subfile shifts the position here.
        if (mCur != mEnd || mPushed >= 0 || mBufferStart != thePosition) {
            if (::lseek(mFd, thePosition, SEEK_SET) < 0) {
                setError();
                return false;
            }
        }
        mPushed = -1;
        mBufferStart = thePosition;
        mCur = mEnd = mBuffer.get();
        mOutStart = thePosition;
    }
    return true;
}

int OSFileStream::putc(int inByte) {
    const auto theByte = static_cast<uint8_t>(inByte);
    return write(&theByte, 1) == 1 ? 0 : -1;
}

// Answers how many bytes were accepted into the buffer, which is fewer than inCount when a flush
// fails; they may reach the file only at a later flush.
size_t OSFileStream::write(const void* inData, size_t inCount) {
    if (inCount == 0) return 0;
    if (!startWriting()) return 0;
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    size_t theDone = 0;
    while (theDone < inCount) {
        // A buffer filled exactly stays pending until another byte comes. After the flush
        // mOutStart is already the offset of that byte, so startWriting need not run again.
        if (mOutCount == kBufferSize && !flush()) return theDone;
        const size_t theCount = std::min(inCount - theDone, kBufferSize - mOutCount);
        std::memcpy(mOut.get() + mOutCount, theBytes + theDone, theCount);
        mOutCount += theCount;
        theDone += theCount;
    }
    return theDone;
}

// Repeats partial writes until all pending bytes are out. With nothing pending it reports only
// whether the stream already has an error.
bool OSFileStream::flush() {
    if (mFd < 0 || mOutCount == 0) return !hasError();
    size_t theDone = 0;
    while (theDone < mOutCount) {
        const ssize_t theWritten = ::write(mFd, mOut.get() + theDone, mOutCount - theDone);
        if (theWritten < 0 && errno == EINTR) continue;
        if (theWritten <= 0) {
            setError();
            // The pending bytes are dropped, so a later flush or close does not try them again.
            mOutCount = 0;
            return false;
        }
        theDone += static_cast<size_t>(theWritten);
    }
    mOutStart += static_cast<int64_t>(mOutCount);
    // The read window has been empty since startWriting, so moving its start here is enough to
    // make it agree with the descriptor.
    mBufferStart = mOutStart;
    mOutCount = 0;
    return !hasError();
}

int64_t OSFileStream::length() {
    if (mFd < 0) return 0;
    if (mSubfile) return mLast - mFirst + 1;
    // Pending bytes have to be in the file before fstat can count them.
    flush();
    struct stat theInfo {};
    return ::fstat(mFd, &theInfo) == 0 ? theInfo.st_size : 0;
}

int64_t OSFileStream::position() {
    if (mOutCount > 0) return mOutStart + static_cast<int64_t>(mOutCount);
    // Counted from the subfile's first byte: with mFirst 100 and 10 bytes read the position is 10,
    // or 9 with a byte pushed back.
    const int64_t thePosition = mBufferStart + (mCur - mBuffer.get()) - mFirst;
    return mPushed >= 0 ? thePosition - 1 : thePosition;
}

bool OSFileStream::setPosition(int64_t inPosition) {
    // The bound on inPosition keeps mFirst + inPosition from overflowing. A position past a
    // subfile's last byte is accepted; the next refill then finds nothing left and finishes the
    // stream.
    if (mFd < 0 || inPosition < 0 || inPosition > INT64_MAX - mFirst || !flush()) return false;
    mPushed = -1;
    if (::lseek(mFd, mFirst + inPosition, SEEK_SET) < 0) return false;
    mBufferStart = mFirst + inPosition;
    mCur = mEnd = mBuffer.get();
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    return true;
}

// The offset just past the last readable byte, in file terms rather than subfile terms; 0 if the
// status cannot be had.
int64_t OSFileStream::readEnd() {
    if (mSubfile) return mLast + 1;
    struct stat theInfo {};
    return ::fstat(mFd, &theInfo) == 0 ? theInfo.st_size : 0;
}

// Takes an offset in the file, not one counted from mFirst as setPosition does. An offset inside
// the window, or exactly at its end, needs no seek, because the descriptor already stands at that
// end.
bool OSFileStream::moveTo(int64_t inOffset) {
    const int64_t theWindow = mEnd - mBuffer.get();
    if (inOffset >= mBufferStart && inOffset <= mBufferStart + theWindow) {
        mCur = mBuffer.get() + (inOffset - mBufferStart);
    } else {
        if (::lseek(mFd, inOffset, SEEK_SET) < 0) return false;
        mBufferStart = inOffset;
        mCur = mEnd = mBuffer.get();
    }
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    return true;
}

// pread leaves the descriptor's offset alone, so the window stays valid while readPrevLine looks
// around. Coming to the end before inCount bytes is a failure.
bool OSFileStream::readAt(int64_t inOffset, uint8_t* outBuffer, size_t inCount) {
    while (inCount > 0) {
        const ssize_t theRead = ::pread(mFd, outBuffer, inCount, inOffset);
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead <= 0) return false;
        outBuffer += theRead;
        inOffset += theRead;
        inCount -= static_cast<size_t>(theRead);
    }
    return true;
}

// Reads lines backwards. In "ab\ncd\nef" at position 7, the LF at 5 is found, "ef" is answered and
// the position becomes 4; the next call answers "cd" and moves to 1. The call after that finds no
// line end before it and answers -1. A failed read also answers -1 but sets the error.
int OSFileStream::readPrevLine(char* outLine, size_t inSize) {
    if (mFd < 0 || !mReadable || inSize == 0 || !flush()) return -1;
    // The start is the stream's position: a pushed-back byte counts as unread.
    const int64_t theStart = mBufferStart + (mCur - mBuffer.get()) - (mPushed >= 0 ? 1 : 0);
    mPushed = -1;
    const int64_t theEnd = readEnd();
    // The nearest line end before the start, scanned back a block at a time (no further than the
    // subfile's first byte); bytes past the end are none.
    constexpr int64_t kBlock = 4096;
    uint8_t theBlock[kBlock];
    int64_t theLineEnd = -1;
    uint8_t theLineEndByte = 0;
    const auto theFailure = [this] {
        setError();
        return -1;
    };
    int64_t theScan = std::min(theStart, theEnd);
    // A CR LF that ends at the start ends the line asked for: the scan begins before it.
    uint8_t thePair[2];
    if (theStart < theEnd && theStart > mFirst && readAt(theStart - 1, thePair, 2) && thePair[0] == '\r' && thePair[1] == '\n')
        --theScan;
    for (; theScan > mFirst && theLineEnd < 0;) {
        // From offset 10000 in a whole file the blocks start at 5904, 1808 and 0, the last one
        // being shorter.
        const int64_t theFrom = std::max(mFirst, theScan - kBlock);
        if (!readAt(theFrom, theBlock, static_cast<size_t>(theScan - theFrom))) return theFailure();
        for (int64_t i = theScan - theFrom - 1; i >= 0; --i) {
            if (theBlock[i] == '\n' || theBlock[i] == '\r') {
                theLineEnd = theFrom + i;
                theLineEndByte = theBlock[i];
                break;
            }
        }
        theScan = theFrom;
    }
    if (theLineEnd < 0) return -1;
    // The line: from after that line end to the start, byte included while it lies inside the data.
    const int64_t theLength = std::min(std::min(theStart + 1, theEnd) - (theLineEnd + 1),
                                       static_cast<int64_t>(std::min<size_t>(inSize - 1, INT_MAX)));
    if (theLength > 0 && !readAt(theLineEnd + 1, reinterpret_cast<uint8_t*>(outLine), static_cast<size_t>(theLength)))
        return theFailure();
    // The length is at most inSize - 1, leaving room for this zero. It is not negative, as the
    // line end found lies before both theStart and theEnd. A longer line loses its tail, but the
    // move below still passes all of it.
    outLine[theLength] = '\0';
    // Before the line end: a CR LF is passed as a whole, a lone CR is where the next call starts.
    int64_t theNext = theLineEnd;
    if (theLineEndByte == '\n') {
        --theNext;
        uint8_t thePrevious = 0;
        if (theNext >= mFirst && readAt(theNext, &thePrevious, 1) && thePrevious == '\r') --theNext;
    }
    // A line end at the very first byte would put theNext before the data, so it is held at
    // mFirst.
    if (!moveTo(std::max(theNext, mFirst))) return theFailure();
    return static_cast<int>(theLength);
}

// Both bounds are inclusive and lie inside the file; inLast equal to inFirst - 1 makes an empty
// subfile, whose length is 0. mFirst has to be set before setPosition, which adds it, and which
// also drops buffered bytes from outside the range.
bool OSFileStream::setSubfile(int64_t inFirst, int64_t inLast) {
    if (mFd < 0 || mWritable || inFirst < 0 || inLast < inFirst - 1) return false;
    struct stat theInfo {};
    if (::fstat(mFd, &theInfo) != 0 || inLast >= theInfo.st_size) return false;
    mSubfile = true;
    mFirst = inFirst;
    mLast = inLast;
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    return setPosition(0);
}

// Goes back to the whole file at byte 0. It needs the descriptor, which the end of a subfile keeps
// but the end of a whole file closes.
bool OSFileStream::resetSubfile() {
    if (mFd < 0) return false;
    mSubfile = false;
    mFirst = 0;
    mLast = -1;
    // Set whatever the status was, while setPosition reopens only a finished stream.
    mStatus = StreamStatus::Open;
    return setPosition(0);
}
