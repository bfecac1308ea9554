// mvgdiplus: the helper program the server decodes and draws pictures through GDI+ with, one picture per
// run (platform/gdiplus/GdiPlusProtocol.h): the requests and the picture's bytes on standard input, the
// replies and their pixels on standard output. Started with privileges it first becomes the unprivileged
// user and group its arguments name, with no supplementary groups, before anything of the library is
// loaded; it never runs as root. The server starts it ahead of need, so the library is started and
// waiting when the picture comes. Every allocation starts zeroed, so a decoder that leaves pixels
// unwritten shows zeros and nothing else. A crash, a hang or an overrun here ends only this process.
#include "platform/gdiplus/GdiPlusProtocol.h"
#include "platform/gdiplus/helper/GdiPlusLibrary.h"

#include <grp.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace gdiplus = platform::gdiplus;
namespace protocol = platform::gdiplus::protocol;

namespace {

bool ReadAll(void* outBuffer, size_t inCount) {
    auto* theBytes = static_cast<uint8_t*>(outBuffer);
    while (inCount > 0) {
        const ssize_t theRead = read(0, theBytes, inCount);
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead <= 0) return false;
        theBytes += theRead, inCount -= size_t(theRead);
    }
    return true;
}

bool WriteAll(const void* inBuffer, size_t inCount) {
    const auto* theBytes = static_cast<const uint8_t*>(inBuffer);
    while (inCount > 0) {
        const ssize_t theWritten = write(1, theBytes, inCount);
        if (theWritten < 0 && errno == EINTR) continue;
        if (theWritten <= 0) return false;
        theBytes += theWritten, inCount -= size_t(theWritten);
    }
    return true;
}

unsigned long long Number(const char* inText) {
    char* theEnd = nullptr;
    const unsigned long long theValue = inText ? std::strtoull(inText, &theEnd, 10) : 0;
    return theEnd && theEnd != inText && *theEnd == 0 ? theValue : 0;
}

// Started as root, the process becomes the user and group given, keeps no supplementary group and can
// never gain privileges again; false when any of it fails (or the user given is root).
bool DropPrivileges(uid_t inUser, gid_t inGroup) {
    if (getuid() == 0 || geteuid() == 0) {
        if (inUser == 0 || setgroups(0, nullptr) != 0 || setresgid(inGroup, inGroup, inGroup) != 0 ||
            setresuid(inUser, inUser, inUser) != 0)
            return false;
    }
    if (getuid() == 0 || geteuid() == 0 || getgid() == 0 || getegid() == 0 || setuid(0) == 0) return false;
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

// The address space from now on: inBytes, and at most inCeiling ever (never more than the most a
// helper may have).
void LimitMemory(uint64_t inBytes, uint64_t inCeiling) {
    if (inBytes == 0) return;
    const uint64_t theCeiling = std::min(inCeiling, protocol::kMostMemory);
    const rlimit theMemory{rlim_t(std::min(inBytes, theCeiling)), rlim_t(theCeiling)};
    setrlimit(RLIMIT_AS, &theMemory);
}

// Reads the picture and selects the frame asked for, filling in the reply's description of it.
gdiplus::Status Open(gdiplus::LibraryImage& ioImage, std::span<const uint8_t> inBytes, const protocol::Request& inRequest,
                     protocol::Reply& ioReply) {
    if (gdiplus::Status theStatus = ioImage.Load(inBytes); theStatus != gdiplus::kOk) return theStatus;
    const gdiplus::RawFormat theFormat = ioImage.Format();
    if (inRequest.frame > 0) {
        if (theFormat == gdiplus::RawFormat::kOther) return gdiplus::kInvalidParameter;
        const auto theDimension =
            theFormat == gdiplus::RawFormat::kTIFF ? gdiplus::FrameDimension::kPage : gdiplus::FrameDimension::kTime;
        if (gdiplus::Status theStatus = ioImage.SelectFrame(theDimension, inRequest.frame); theStatus != gdiplus::kOk)
            return theStatus;
    }
    ioReply.format = uint32_t(theFormat);
    ioReply.hasAlpha = ioImage.MayHaveAlpha() ? 1 : 0;
    ioReply.width = ioImage.Width();
    ioReply.height = ioImage.Height();
    ioReply.horizontalResolution = ioImage.HorizontalResolution();
    ioReply.verticalResolution = ioImage.VerticalResolution();
    return gdiplus::kOk;
}

// The pixels the request asks for, into outPixels; the reply says how many bytes.
gdiplus::Status Render(const gdiplus::LibraryImage& inImage, const protocol::Request& inRequest, protocol::Reply& ioReply,
                       std::vector<uint8_t>& outPixels) {
    if (inRequest.command == protocol::Command::kDecode) {
        // A metafile has no pixels of its own; one too large is not decoded.
        if (!inImage.IsBitmap() || uint64_t(ioReply.width) * ioReply.height > inRequest.maxPixels) return gdiplus::kOk;
        outPixels.assign(size_t(ioReply.width) * ioReply.height * 4, 0);
        const gdiplus::Status theStatus = inImage.ReadPixels(outPixels.data());
        if (theStatus == gdiplus::kOk) ioReply.pixelBytes = outPixels.size();
        return theStatus;
    }
    const int32_t theWidth = inRequest.surfaceWidth, theHeight = inRequest.surfaceHeight;
    if (theWidth <= 0 || theHeight <= 0 || uint64_t(theWidth) * uint64_t(theHeight) > inRequest.maxPixels)
        return gdiplus::kInvalidParameter;
    outPixels.assign(size_t(theWidth) * size_t(theHeight) * 4, 0);
    const gdiplus::Matrix theMatrix{inRequest.matrix[0], inRequest.matrix[1], inRequest.matrix[2],
                                    inRequest.matrix[3], inRequest.matrix[4], inRequest.matrix[5]};
    const gdiplus::Status theStatus =
        inImage.DrawInto(outPixels.data(), theWidth, theHeight, theMatrix, inRequest.drawWidth, inRequest.drawHeight);
    if (theStatus == gdiplus::kOk) ioReply.pixelBytes = outPixels.size();
    return theStatus;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != protocol::kArgumentCount ||
        !DropPrivileges(uid_t(Number(argv[protocol::kUserArgument])), gid_t(Number(argv[protocol::kGroupArgument]))))
        return 3;
    LimitMemory(protocol::kStartMemory, protocol::kMostMemory);
    const rlimit theNoCore{0, 0};
    setrlimit(RLIMIT_CORE, &theNoCore);
    mallopt(M_PERTURB, 0xFF);  // fills what malloc hands out with 0xFF ^ 0xFF

    protocol::Reply theStart;
    theStart.status = gdiplus::StartLibrary() ? gdiplus::kOk : gdiplus::kNotStarted;
    if (!WriteAll(&theStart, sizeof theStart) || theStart.status != gdiplus::kOk) return 2;

    protocol::Request theRequest;
    if (!ReadAll(&theRequest, sizeof theRequest) || theRequest.magic != protocol::kRequestMagic ||
        theRequest.byteCount > uint64_t(INT32_MAX))
        return 2;
    LimitMemory(theRequest.memoryLimit, theRequest.memoryLimit);
    std::vector<uint8_t> theBytes(size_t(theRequest.byteCount));
    if (!ReadAll(theBytes.data(), theBytes.size())) return 2;

    gdiplus::LibraryImage theImage;
    protocol::Reply thePicture;
    thePicture.status = Open(theImage, theBytes, theRequest, thePicture);
    // The picture's requests, the first with its bytes, until the server closes its end.
    for (;;) {
        protocol::Reply theReply = thePicture;
        std::vector<uint8_t> thePixels;
        if (theReply.status == gdiplus::kOk) theReply.status = Render(theImage, theRequest, theReply, thePixels);
        if (theReply.status != gdiplus::kOk) theReply.pixelBytes = 0;
        if (!WriteAll(&theReply, sizeof theReply)) return 2;
        if (theReply.pixelBytes > 0 && !WriteAll(thePixels.data(), thePixels.size())) return 2;
        if (!ReadAll(&theRequest, sizeof theRequest)) break;
        if (theRequest.magic != protocol::kRequestMagic || theRequest.byteCount != 0) return 2;
        LimitMemory(theRequest.memoryLimit, theRequest.memoryLimit);
    }
    // The library's own teardown is not waited for: what was asked is answered.
    _exit(0);
}
