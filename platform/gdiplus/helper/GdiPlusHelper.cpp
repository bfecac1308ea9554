// mvgdiplus: the helper program the server decodes and draws pictures through GDI+ with, one request per
// run (platform/gdiplus/GdiPlusProtocol.h): the request and the picture's bytes on standard input, the
// reply and its pixels on standard output. Its one argument is the most memory (address space, in bytes)
// the process may take. Every allocation starts zeroed, so a decoder that leaves pixels unwritten shows
// zeros and nothing else. A crash, a hang or an overrun here ends only this process.
#include "platform/gdiplus/GdiPlusProtocol.h"
#include "platform/gdiplus/helper/GdiPlusLibrary.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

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

void LimitMemory(const char* inBytes) {
    char* theEnd = nullptr;
    const unsigned long long theLimit = inBytes ? std::strtoull(inBytes, &theEnd, 10) : 0;
    if (theLimit > 0 && theEnd && *theEnd == 0) {
        const rlimit theMemory{rlim_t(theLimit), rlim_t(theLimit)};
        setrlimit(RLIMIT_AS, &theMemory);
    }
    const rlimit theNoCore{0, 0};
    setrlimit(RLIMIT_CORE, &theNoCore);
    mallopt(M_PERTURB, 0xFF);  // fills what malloc hands out with 0xFF ^ 0xFF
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
    LimitMemory(argc > 1 ? argv[1] : nullptr);
    protocol::Request theRequest;
    if (!ReadAll(&theRequest, sizeof theRequest) || theRequest.magic != protocol::kRequestMagic ||
        theRequest.byteCount > uint64_t(INT32_MAX))
        return 2;
    std::vector<uint8_t> theBytes(size_t(theRequest.byteCount));
    if (!ReadAll(theBytes.data(), theBytes.size())) return 2;

    protocol::Reply theReply;
    std::vector<uint8_t> thePixels;
    if (!gdiplus::StartLibrary()) {
        theReply.status = gdiplus::kNotStarted;
    } else if (theRequest.command != protocol::Command::kStart) {
        gdiplus::LibraryImage theImage;
        theReply.status = Open(theImage, theBytes, theRequest, theReply);
        if (theReply.status == gdiplus::kOk)
            theReply.status = Render(theImage, theRequest, theReply, thePixels);
        if (theReply.status != gdiplus::kOk) theReply.pixelBytes = 0;
    }
    if (!WriteAll(&theReply, sizeof theReply)) return 2;
    if (theReply.pixelBytes > 0 && !WriteAll(thePixels.data(), thePixels.size())) return 2;
    // The library's own teardown is not waited for: what was asked is answered.
    _exit(0);
}
