/*
 * Connects a context's standard files to descriptors: text the job writes goes out unbuffered
 * through one shared helper, and input comes as a new stream that fills a small buffer on demand.
 * A descriptor of -1 stands for a missing channel: writes to it vanish and reads from it end at
 * once, so callers need no checks of their own. makeConsole picks the console, whose streams
 * either own their descriptor or borrow it.
 */
#include "pssrc/core/StdioConsole.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A write may take only part of the text, so the loop goes on from there: of 10 bytes with 6
// taken, 4 are sent next. An interrupted call is repeated; any other failure drops the rest
// without a report.
void writeAll(int inFd, const char* inText, size_t inLength) {
    while (inFd >= 0 && inLength > 0) {
        const ssize_t theWritten = ::write(inFd, inText, inLength);
        if (theWritten < 0 && errno == EINTR) continue;
        if (theWritten <= 0) return;
        inText += theWritten;
        inLength -= static_cast<size_t>(theWritten);
    }
}

}  // namespace

ConsoleStream::ConsoleStream(PSContext& inContext, int inFd, bool inOwned, StreamMode inMode, const char* inTag)
    : CPSStream(inContext, inMode, ExtLink::No, inTag), mFd(inFd), mOwned(inOwned) {
    mCur = mEnd = mBuffer;
}

ConsoleStream::~ConsoleStream() { close(); }

void ConsoleStream::close() {
    // mFd becomes -1 below so that the destructor's later call cannot close a number the process
    // has since reused.
    if (mOwned && mFd >= 0) ::close(mFd);
    mFd = -1;
    mCur = mEnd;
    CPSStream::close();
}

bool ConsoleStream::refill() {
    if (mFd < 0 || mMode != StreamMode::Read) return false;
    ssize_t theRead;
    do theRead = ::read(mFd, mBuffer, sizeof mBuffer);
    while (theRead < 0 && errno == EINTR);
    if (theRead < 0) setError();
    mCur = mBuffer;
    // End of input (0) and failure (-1) both leave an empty window; only a failure sets the error
    // state.
    mEnd = mBuffer + (theRead > 0 ? theRead : 0);
    return theRead > 0;
}

int ConsoleStream::putc(int inByte) {
    const char theByte = static_cast<char>(inByte);
    return static_cast<int>(write(&theByte, 1));
}

size_t ConsoleStream::write(const void* inData, size_t inCount) {
    if (mMode != StreamMode::Write) return 0;
    writeAll(mFd, static_cast<const char*>(inData), inCount);
    mBytesWritten += inCount;
    return inCount;
}

CPSStream* StdioConsole::openStdin(PSContext& inContext) {
    return new ConsoleStream(inContext, -1, false, StreamMode::Read, "%stdin");
}

WinConsole::WinConsole() : mFd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

WinConsole::~WinConsole() {
    if (mFd >= 0) ::close(mFd);
}

CPSStream* WinConsole::openStdin(PSContext& inContext) {
    // A descriptor of its own, so that the stream outlives a console replaced under it.
    const int theFd = mFd >= 0 ? ::fcntl(mFd, F_DUPFD_CLOEXEC, 0) : -1;
    // Without a terminal, or when the duplication fails, the stream gets -1: it reads as empty and
    // has nothing to close.
    return new ConsoleStream(inContext, theFd, theFd >= 0, StreamMode::Read, "%stdin");
}

void WinConsole::deliver(const char* inText, size_t inLength) { writeAll(mFd, inText, inLength); }

CPSStream* OSConsole::openStdin(PSContext& inContext) {
    // Borrowed, so closing the stream leaves the process's standard input open.
    return new ConsoleStream(inContext, STDIN_FILENO, false, StreamMode::Read, "%stdin");
}

void OSConsole::deliver(const char* inText, size_t inLength) { writeAll(STDOUT_FILENO, inText, inLength); }

void OSConsole::deliverError(const char* inText, size_t inLength) { writeAll(STDERR_FILENO, inText, inLength); }

FileConsole::~FileConsole() {
    if (mFd >= 0) ::close(mFd);
}

void FileConsole::deliver(const char* inText, size_t inLength) { writeAll(mFd, inText, inLength); }

std::unique_ptr<StdioConsole> makeConsole(ConsoleMode inMode, const char* inFile) {
    switch (inMode) {
    case ConsoleMode::Window: return std::make_unique<WinConsole>();
    case ConsoleMode::Process: return std::make_unique<OSConsole>();
    case ConsoleMode::File: {
        // O_APPEND puts each write at the file's current end and keeps earlier contents. A null
        // name counts as a failed open.
        const int theFd = inFile ? ::open(inFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
        if (theFd >= 0) return std::make_unique<FileConsole>(theFd);
        break;
    }
    case ConsoleMode::Null: break;
    }
    return std::make_unique<NullConsole>();
}
