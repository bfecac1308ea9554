#include "pssrc/stream/OSFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pssrc/core/PSContext.h"

PSError OSFileStream::open(PSContext& inContext, std::string_view inName, FileAccessMode inMode, ExtLink inLink,
                           OSFileStream*& outStream) {
    OpenedFile theFile;
    if (const PSError theError = openJobFile(inContext, inName, inMode, theFile); theError != PSError::noerror) return theError;
    try {
        outStream = new OSFileStream(inContext, theFile.fd, std::move(theFile.path), inMode, true, inLink);
    } catch (...) {
        ::close(theFile.fd);
        throw;
    }
    return PSError::noerror;
}

OSFileStream* OSFileStream::openHostFile(PSContext& inContext, const std::string& inPath, ExtLink inLink) {
    const int theFd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (theFd < 0) return nullptr;
    struct stat theInfo {};
    if (::fstat(theFd, &theInfo) != 0 || !S_ISREG(theInfo.st_mode)) {
        ::close(theFd);
        return nullptr;
    }
    try {
        return new OSFileStream(inContext, theFd, inPath, FileAccessMode::Read, false, inLink);
    } catch (...) {
        ::close(theFd);
        throw;
    }
}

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
    if (mCounted) ++inContext.fileRights().openFiles;
}

OSFileStream::~OSFileStream() { close(); }

void OSFileStream::close() {
    if (mFd >= 0) {
        flush();
        ::close(mFd);
        mFd = -1;
        if (mCounted) --context().fileRights().openFiles;
        // The buffers go with the descriptor: a closed stream holds no memory of the job's.
        context().memory().release(kBufferSize + (mOut ? kBufferSize : 0));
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
    if (mOutCount > 0 && !flush()) return false;
    mBufferStart += mEnd - mBuffer.get();
    ssize_t theRead;
    do theRead = ::read(mFd, mBuffer.get(), kBufferSize);
    while (theRead < 0 && errno == EINTR);
    mCur = mBuffer.get();
    mEnd = mCur + (theRead > 0 ? theRead : 0);
    if (theRead < 0) setError();
    // Reading past the end closes the file, so that a file read through releases its descriptor.
    else if (theRead == 0) close();
    return theRead > 0;
}

int64_t OSFileStream::readDirect(uint8_t* outBuffer, size_t inCount) {
    if (mFd < 0 || !mReadable || mPushed >= 0) return -1;
    if (mOutCount > 0 && !flush()) return 0;
    // The window, all read, moves to the file offset.
    mBufferStart += mEnd - mBuffer.get();
    mCur = mEnd = mBuffer.get();
    ssize_t theRead;
    do theRead = ::read(mFd, outBuffer, inCount);
    while (theRead < 0 && errno == EINTR);
    if (theRead > 0) {
        mBufferStart += theRead;
        return theRead;
    }
    if (theRead < 0) setError();
    else close();
    return 0;
}

bool OSFileStream::startWriting() {
    if (mFd < 0 || !mWritable) return false;
    if (!mOut) {
        auto theOut = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
        context().memory().charge(kBufferSize);
        mOut = std::move(theOut);
    }
    if (mOutCount == 0) {
        // The next byte goes where reading stopped.
        const int64_t thePosition = position();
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

size_t OSFileStream::write(const void* inData, size_t inCount) {
    if (inCount == 0) return 0;
    if (!startWriting()) return 0;
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    size_t theDone = 0;
    while (theDone < inCount) {
        if (mOutCount == kBufferSize && !flush()) return theDone;
        const size_t theCount = std::min(inCount - theDone, kBufferSize - mOutCount);
        std::memcpy(mOut.get() + mOutCount, theBytes + theDone, theCount);
        mOutCount += theCount;
        theDone += theCount;
    }
    return theDone;
}

bool OSFileStream::flush() {
    if (mFd < 0 || mOutCount == 0) return !hasError();
    size_t theDone = 0;
    while (theDone < mOutCount) {
        const ssize_t theWritten = ::write(mFd, mOut.get() + theDone, mOutCount - theDone);
        if (theWritten < 0 && errno == EINTR) continue;
        if (theWritten <= 0) {
            setError();
            mOutCount = 0;
            return false;
        }
        theDone += static_cast<size_t>(theWritten);
    }
    mOutStart += static_cast<int64_t>(mOutCount);
    mBufferStart = mOutStart;
    mOutCount = 0;
    return !hasError();
}

int64_t OSFileStream::length() {
    if (mFd < 0) return 0;
    flush();
    struct stat theInfo {};
    return ::fstat(mFd, &theInfo) == 0 ? theInfo.st_size : 0;
}

int64_t OSFileStream::position() {
    if (mOutCount > 0) return mOutStart + static_cast<int64_t>(mOutCount);
    const int64_t thePosition = mBufferStart + (mCur - mBuffer.get());
    return mPushed >= 0 ? thePosition - 1 : thePosition;
}

bool OSFileStream::setPosition(int64_t inPosition) {
    if (mFd < 0 || inPosition < 0 || !flush()) return false;
    mPushed = -1;
    if (::lseek(mFd, inPosition, SEEK_SET) < 0) return false;
    mBufferStart = inPosition;
    mCur = mEnd = mBuffer.get();
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    return true;
}
