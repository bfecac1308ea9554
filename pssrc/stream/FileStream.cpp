/*
 * Serves bytes from a regular file to the stream base class through one buffer window.
 * mBufferStart is the offset of the window's first byte and the descriptor stands just past its
 * last, so the position is worked out without a system call; refill and setPosition both have to
 * keep that true.
 */
#include "pssrc/stream/FileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileStream* FileStream::openRead(PSContext& inContext, const std::string& inPath, ExtLink inLink) {
    const int theFd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (theFd < 0) return nullptr;
    struct stat theInfo {};
    if (::fstat(theFd, &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) {
        ::close(theFd);
        return nullptr;
    }
    return new FileStream(inContext, theFd, inLink);
}

FileStream::FileStream(PSContext& inContext, int inFd, ExtLink inLink)
    : CPSStream(inContext, StreamMode::Read, inLink, "FileStream"), mFd(inFd),
      mBuffer(std::make_unique<uint8_t[]>(kBufferSize)) {
    mCur = mEnd = mBuffer.get();
}

FileStream::~FileStream() { close(); }

void FileStream::close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    mCur = mEnd;
    CPSStream::close();
}

bool FileStream::refill() {
    if (mFd < 0) return false;
    // Adds the old window's length before mEnd is overwritten: after a full first window of 65536
    // bytes the next starts at offset 65536.
    mBufferStart += mEnd - mBuffer.get();
    ssize_t theRead;
    do theRead = ::read(mFd, mBuffer.get(), kBufferSize);
    while (theRead < 0 && errno == EINTR);
    if (theRead < 0) setError();
    mCur = mBuffer.get();
    mEnd = mCur + (theRead > 0 ? theRead : 0);
    return theRead > 0;
}

int64_t FileStream::length() {
    struct stat theInfo {};
    return mFd >= 0 && ::fstat(mFd, &theInfo) == 0 ? theInfo.st_size : 0;
}

int64_t FileStream::position() {
    const int64_t thePosition = mBufferStart + (mCur - mBuffer.get());
    // A pushed-back byte is still to be read, so it counts as unread.
    return mPushed >= 0 ? thePosition - 1 : thePosition;
}

bool FileStream::setPosition(int64_t inPosition) {
    mPushed = -1;
    if (mFd < 0 || inPosition < 0 || ::lseek(mFd, inPosition, SEEK_SET) < 0) return false;
    mBufferStart = inPosition;
    mCur = mEnd = mBuffer.get();
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    return true;
}
