/*
 * Writes a block over the start of an open file while holding a write lock on the range it covers.
 * The lock goes on before the first byte and comes off after the cut to length.
 */
#include "Utilities/Files/FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace {

bool LockStart(int inFile, uint64_t inLength, short inType) {
    if (inLength == 0) return true;  // a length of 0 would lock the whole file
    struct flock theLock{};
    theLock.l_type = inType;
    theLock.l_whence = SEEK_SET;
    theLock.l_len = static_cast<off_t>(inLength);
    return fcntl(inFile, F_SETLK, &theLock) == 0;
}

}  // namespace

bool WriteFileContents(int inFile, const void* inData, uint64_t inLength) {
    if ((!inData && inLength > 0) || inLength > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    if (!LockStart(inFile, inLength, F_WRLCK)) return false;
    const auto* theData = static_cast<const uint8_t*>(inData);
    bool theDone = true;
    for (uint64_t theWritten = 0; theDone && theWritten < inLength;) {
        ssize_t thePiece = pwrite(inFile, theData + theWritten, std::min<uint64_t>(inLength - theWritten, 1 << 30),
                                  static_cast<off_t>(theWritten));
        if (thePiece < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so EIO stands in for it. A short count is no failure: the
        // loop goes on from theWritten.
        if (thePiece == 0) errno = EIO;
        theDone = thePiece > 0;
        if (theDone) theWritten += static_cast<uint64_t>(thePiece);
    }
    theDone = theDone && ftruncate(inFile, static_cast<off_t>(inLength)) == 0;
    // Unlocking calls fcntl, which may overwrite errno, so the caller's reason is kept across it.
    const int theError = errno;
    LockStart(inFile, inLength, F_UNLCK);
    errno = theError;
    return theDone;
}
