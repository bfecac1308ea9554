#include "Utilities/Files/FileSource.h"

#include "Utilities/Files/TempFiles.h"
#include "platform/com/Utf16.h"
#include "platform/kernel/Win32Error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

FileSource::~FileSource() { Close(); }

void FileSource::Close() {
    SetData(nullptr, 0);
    if (mView) munmap(mView, mViewBytes);
    mView = nullptr;
    mViewBytes = 0;
    mFile.Close();
}

int32_t FileSource::Fail(const char* inText, int inErrno) {
    Close();
    mErrorText = inText;
    mWinError = inErrno ? Win32ErrorFromErrno(inErrno) : ERROR_INVALID_DATA;
    SetLastError(mWinError);
    return static_cast<unsigned char>(mErrorText[0]);
}

int32_t FileSource::Open(const char* inName) {
    Close();
    mErrorText.clear();
    // Non-blocking, so that naming a pipe cannot stall the caller; only regular files are mapped.
    FileHandle theFile(inName ? open(inName, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1);
    if (!theFile.IsValid()) return Fail("Unable to read file.", inName ? errno : EINVAL);
    struct stat theStat{};
    if (fstat(theFile.Get(), &theStat) != 0 || !S_ISREG(theStat.st_mode))
        return Fail("Unable to read file.", S_ISDIR(theStat.st_mode) ? EISDIR : EACCES);
    return MapHandle(std::move(theFile), Access::ReadOnly);
}

int32_t FileSource::OpenW(const char16_t* inName) {
    std::optional<std::string> theName = inName ? platform::com::Utf16ToUtf8Strict(inName) : std::nullopt;
    if (!theName) {
        Close();
        return Fail("Unable to read file.", EINVAL);
    }
    return Open(theName->c_str());
}

namespace {

// Reads the first inBytes of the file into inView; false when the file ends early (it shrank while it
// was read) or a read fails, with errno telling which (0 for a short file).
bool ReadWhole(int inFile, uint8_t* inView, size_t inBytes) {
    size_t theDone = 0;
    while (theDone < inBytes) {
        const ssize_t theRead = pread(inFile, inView + theDone, inBytes - theDone, static_cast<off_t>(theDone));
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead <= 0) {
            if (theRead == 0) errno = 0;
            return false;
        }
        theDone += static_cast<size_t>(theRead);
    }
    return true;
}

}  // namespace

int32_t FileSource::MapHandle(FileHandle&& inFile, Access inAccess) {
    Close();
    mErrorText.clear();
    mFile = std::move(inFile);
    if (!mFile.IsValid()) return Fail("File handle invalid.", EBADF);
    struct stat theStat{};
    if (fstat(mFile.Get(), &theStat) != 0) return Fail("Unable to get file size.", errno);
    if (theStat.st_size == 0) return Fail("File is empty.", 0);
    if (theStat.st_size < 0 || static_cast<uint64_t>(theStat.st_size) > SIZE_MAX)
        return Fail("Unable to create file mapping.", EFBIG);
    const auto theBytes = static_cast<size_t>(theStat.st_size);
    // Our own temporary files are mapped shared. Any other file is copied into private memory: another
    // process may shorten it at any time, and a mapped page beyond the new end would raise SIGBUS at the
    // reader; a copy turns that into a read error here.
    const bool theShared = inAccess == Access::ReadWrite;
    void* theView = theShared ? mmap(nullptr, theBytes, PROT_READ | PROT_WRITE, MAP_SHARED, mFile.Get(), 0)
                              : mmap(nullptr, theBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (theView == MAP_FAILED) {
        const int theError = errno;
        return Fail(theError == ENODEV || theError == EACCES ? "Unable to create file mapping."
                                                              : "Unable to map view of file.",
                    theError);
    }
    mView = static_cast<uint8_t*>(theView);
    mViewBytes = theBytes;
    if (!theShared) {
        if (!ReadWhole(mFile.Get(), mView, theBytes)) {
            const int theError = errno;
            return Fail("Unable to read file.", theError ? theError : EIO);
        }
        mprotect(mView, theBytes, PROT_READ);
    }
    SetData(mView, theBytes);
    mWinError = 0;
    return 0;
}

int32_t FileSource::CreateTemp(uint64_t inSize) {
    Close();
    mErrorText.clear();
    FileHandle theFile;
    std::string thePath;
    if (!CreateTempFile(DeleteOnClose::Yes, "pmm", theFile, thePath)) return Fail("Unable to create file.", errno);
    if (inSize > static_cast<uint64_t>(INT64_MAX)) return Fail("Unable to expand file.", EFBIG);
    // Reserve the blocks, so that a full disk cannot fault a write into the mapping later.
    if (int theError = inSize ? posix_fallocate(theFile.Get(), 0, static_cast<off_t>(inSize)) : 0; theError != 0)
        return Fail("Unable to expand file.", theError);
    if (ftruncate(theFile.Get(), static_cast<off_t>(inSize)) != 0) return Fail("Unable to set end of file.", errno);
    return MapHandle(std::move(theFile), Access::ReadWrite);
}
