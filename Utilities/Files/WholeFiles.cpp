/*
 * Reads, writes, measures and resizes files by name through POSIX calls, and reports a failed read
 * or write as a Windows last error. Functions that open a file go through OpenRegular, which turns
 * away anything but a regular file and leaves the reason in errno; Fail then translates that errno
 * and answers false. The UTF-16 variants first convert the name strictly to UTF-8, so a name that
 * cannot be converted fails before any file is touched.
 */
#include "Utilities/Files/WholeFiles.h"

#include "Utilities/Files/FileHandle.h"
#include "platform/com/Utf16.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>

namespace {

// Takes the errno by value: in "return Fail(errno)" it is read before the caller's FileHandle is
// destroyed, so closing the file cannot replace the reason.
bool Fail(int inErrno) {
    SetLastError(Win32ErrorFromErrno(inErrno));
    return false;
}

// Opens a regular file without blocking on pipes or devices; errno tells why not.
FileHandle OpenRegular(const char* inName, int inFlags, mode_t inMode = 0) {
    if (!inName) {
        errno = EINVAL;
        return FileHandle();
    }
    // Without O_NONBLOCK, opening a pipe for reading would wait for a writer before the type check
    // below could reject it.
    FileHandle theFile(open(inName, inFlags | O_CLOEXEC | O_NONBLOCK, inMode));
    if (!theFile.IsValid()) return theFile;
    struct stat theStat{};
    if (fstat(theFile.Get(), &theStat) != 0) return FileHandle();
    if (!S_ISREG(theStat.st_mode)) {
        errno = S_ISDIR(theStat.st_mode) ? EISDIR : EACCES;
        return FileHandle();
    }
    // The flag was needed for the open alone; the caller gets a descriptor with ordinary blocking
    // behaviour.
    fcntl(theFile.Get(), F_SETFL, fcntl(theFile.Get(), F_GETFL) & ~O_NONBLOCK);
    return theFile;
}

}  // namespace

bool ReadWholeFile(const char* inName, std::unique_ptr<uint8_t[]>& outData, uint64_t& outLength, uint64_t inLimit) {
    outData.reset();
    outLength = 0;
    FileHandle theFile = OpenRegular(inName, O_RDONLY);
    if (!theFile.IsValid()) return Fail(errno);
    struct stat theStat{};
    if (fstat(theFile.Get(), &theStat) != 0) return Fail(errno);
    const auto theSize = static_cast<uint64_t>(theStat.st_size);
    if (theSize > inLimit) return Fail(ENOMEM);  // more than the caller will hold in memory
    // At least one byte is allocated, so an empty file succeeds with a non-null buffer and length
    // 0.
    std::unique_ptr<uint8_t[]> theData(new (std::nothrow) uint8_t[std::max<uint64_t>(theSize, 1)]);
    if (!theData) return Fail(ENOMEM);
    for (uint64_t theDone = 0; theDone < theSize;) {
        // A single call may return less than asked, so the loop continues at theDone; each request
        // is capped at 1 GiB.
        ssize_t theRead = pread(theFile.Get(), theData.get() + theDone, std::min<uint64_t>(theSize - theDone, 1 << 30),
                                static_cast<off_t>(theDone));
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead < 0) return Fail(errno);
        if (theRead == 0) return Fail(EIO);  // the file shrank while it was read
        theDone += static_cast<uint64_t>(theRead);
    }
    // The outputs are filled after the last byte has arrived; every earlier return leaves them
    // null and 0.
    outData = std::move(theData);
    outLength = theSize;
    return true;
}

bool ReadWholeFileW(const char16_t* inName, std::unique_ptr<uint8_t[]>& outData, uint64_t& outLength, uint64_t inLimit) {
    std::optional<std::string> theName = inName ? platform::com::Utf16ToUtf8Strict(inName) : std::nullopt;
    if (!theName) {
        outData.reset();
        outLength = 0;
        return Fail(EINVAL);
    }
    return ReadWholeFile(theName->c_str(), outData, outLength, inLimit);
}

bool ReadFileStartW(const char16_t* inName, uint8_t* outData, size_t inCapacity, size_t& outLength) {
    // Doubles as the read position, so after a read error it holds the count of bytes already
    // stored.
    outLength = 0;
    std::optional<std::string> theName = inName ? platform::com::Utf16ToUtf8Strict(inName) : std::nullopt;
    if (!theName) return Fail(EINVAL);
    FileHandle theFile = OpenRegular(theName->c_str(), O_RDONLY);
    if (!theFile.IsValid()) return Fail(errno);
    while (outLength < inCapacity) {
        const ssize_t theRead = pread(theFile.Get(), outData + outLength, inCapacity - outLength, off_t(outLength));
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead < 0) return Fail(errno);
        if (theRead == 0) break;  // the file is shorter
        outLength += size_t(theRead);
    }
    return true;
}

bool WriteWholeFile(const char* inName, const void* inData, uint64_t inLength) {
    // Opened without O_TRUNC, so opening alone leaves the bytes of an existing file in place.
    FileHandle theFile = OpenRegular(inName, O_WRONLY | O_CREAT, 0666);
    if (!theFile.IsValid() || !WriteFileContents(theFile.Get(), inData, inLength)) return Fail(errno);
    return true;
}

// A file that exists but may not be read by this process also answers false.
bool FileExists(const char* inName) { return OpenRegular(inName, O_RDONLY).IsValid(); }

bool GetFileSizeByName(const char* inName, uint64_t& outSize) {
    outSize = 0;
    struct stat theStat{};
    if (!inName || stat(inName, &theStat) != 0) return Fail(inName ? errno : EINVAL);
    outSize = static_cast<uint64_t>(theStat.st_size);
    return true;
}

bool SetFileLength(const char* inName, uint64_t inLength) {
    // Checked before the open, so a length that off_t cannot hold does not create the file.
    if (inLength > static_cast<uint64_t>(INT64_MAX)) return Fail(EFBIG);
    FileHandle theFile = OpenRegular(inName, O_WRONLY | O_CREAT, 0666);
    if (!theFile.IsValid() || ftruncate(theFile.Get(), static_cast<off_t>(inLength)) != 0) return Fail(errno);
    return true;
}
