// mvgdiplus: the helper program the server decodes and draws pictures through GDI+ with, one picture per
// run (platform/gdiplus/GdiPlusProtocol.h): the requests and the picture's bytes on standard input, the
// replies and their pixels on standard output. Started with privileges it first becomes the unprivileged
// user and group its arguments name, with no supplementary groups, before anything of the library is
// loaded; it never runs as root. Once the library has started it can make no process or thread more, so
// nothing a picture runs outlives it. The server starts it ahead of need, so the library is started and
// waiting when the picture comes. Every allocation starts zeroed, so a decoder that leaves pixels
// unwritten shows zeros and nothing else. A crash, a hang or an overrun here ends only this process.
#include "platform/gdiplus/GdiPlusProtocol.h"
#include "platform/gdiplus/helper/GdiPlusLibrary.h"
#include "platform/kernel/WorkerSide.h"

#include <malloc.h>

#include <algorithm>
#include <vector>

namespace gdiplus = platform::gdiplus;
namespace protocol = platform::gdiplus::protocol;

namespace {

using platform::kernel::worker::ReadAll;
using platform::kernel::worker::WriteAll;

// The address space from now on: inBytes, and at most inCeiling ever (never more than the most a
// helper may have).
void LimitMemory(uint64_t inBytes, uint64_t inCeiling) {
    platform::kernel::worker::LimitMemory(inBytes, std::min(inCeiling, protocol::kMostMemory));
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
    if (!platform::kernel::worker::BecomeWorker(argc, argv)) return 3;
    LimitMemory(protocol::kStartMemory, protocol::kMostMemory);
    mallopt(M_PERTURB, 0xFF);  // fills what malloc hands out with 0xFF ^ 0xFF

    const bool theStarted = gdiplus::StartLibrary();
    if (!platform::kernel::worker::SayHello(theStarted) || !theStarted) return 2;
    // What the picture runs can leave no process behind: the library's start is over.
    platform::kernel::worker::NoMoreProcesses();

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
