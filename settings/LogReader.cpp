#include "settings/LogReader.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxHeader = 4096;

// An open file descriptor, closed on destruction.
class OpenFile {
public:
    explicit OpenFile(const std::string& inPath) : mFd(open(inPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~OpenFile() {
        if (mFd >= 0) close(mFd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // The length of a regular file; 0 for anything else.
    uint64_t Size() const {
        struct stat theStat {};
        if (mFd < 0 || fstat(mFd, &theStat) != 0 || !S_ISREG(theStat.st_mode)) return 0;
        return static_cast<uint64_t>(theStat.st_size);
    }

    // Up to inCount bytes from inOffset (fewer when the file ends sooner).
    std::string Read(uint64_t inOffset, size_t inCount) const {
        std::string theBytes(inCount, '\0');
        size_t theDone = 0;
        while (theDone < inCount) {
            const ssize_t theRead = pread(mFd, theBytes.data() + theDone, inCount - theDone,
                                          static_cast<off_t>(inOffset + theDone));
            if (theRead <= 0) break;
            theDone += static_cast<size_t>(theRead);
        }
        theBytes.resize(theDone);
        return theBytes;
    }

private:
    int mFd;
};

}  // namespace

LogRead ReadNewLogText(const std::string& inPath, uint64_t& ioBytesRead, size_t inMaxBytes) {
    LogRead theResult;
    OpenFile theFile(inPath);
    const uint64_t theSize = theFile.Size();
    if (ioBytesRead > theSize) {
        theResult.shrank = true;
        ioBytesRead = 0;
    }
    if (theSize == ioBytesRead) return theResult;

    // The stretch [theStart, theEnd): the whole file on a first read, else from the last byte read before
    // to the byte before the last.
    const bool isFirst = ioBytesRead == 0;
    const uint64_t theStart = isFirst ? 0 : ioBytesRead - 1;
    const uint64_t theEnd = isFirst ? theSize : theSize - 1;
    ioBytesRead = theSize;
    std::string theBytes;
    if (theEnd - theStart <= inMaxBytes) {
        theBytes = theFile.Read(theStart, static_cast<size_t>(theEnd - theStart));
    } else {
        if (isFirst) {
            theBytes = theFile.Read(0, kMaxHeader);
            theBytes.resize(std::min(theBytes.size(), theBytes.find('\n')));
        }
        theBytes += '\n';
        const std::string theTail = theFile.Read(theEnd - inMaxBytes, inMaxBytes);
        const size_t theLineStart = theTail.find('\n');
        if (theLineStart != std::string::npos) theBytes.append(theTail, theLineStart + 1);
    }
    std::erase(theBytes, '\r');
    theResult.text = std::move(theBytes);
    return theResult;
}
