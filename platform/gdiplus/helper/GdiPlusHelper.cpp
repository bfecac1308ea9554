// mvgdiplus: the helper program the server decodes and draws pictures through GDI+ with, pictures one
// after another (platform/gdiplus/GdiPlusProtocol.h): the requests and the picture's bytes on standard
// input, the replies on standard output and their pixels in sealed shared-memory files sent with them.
// Started with privileges it first becomes the unprivileged user and group its arguments name, with no
// supplementary groups, before anything of the library is loaded; it never runs as root. Once the library
// has started it can make no process or thread more, so nothing a picture runs outlives it. The server
// starts it ahead of need, so the library is started and waiting when the first picture comes, and gives
// it the next only after a picture that went cleanly (kEnd): a picture the library refused or failed
// ends the helper here too. Each picture has its own cap on the address space, under a fixed ceiling; the
// helper ends after protocol::kMostPictures, or after a picture that left the heap larger than kMostHeap.
// Every allocation starts zeroed (the server starts it without the allocator's per-thread cache, whose
// blocks would go out as they were freed), so a decoder that leaves pixels unwritten shows zeros and
// nothing of an earlier picture. A crash, a hang or an overrun here ends only this process.
#include "platform/gdiplus/GdiPlusProtocol.h"
#include "platform/gdiplus/helper/GdiPlusLibrary.h"
#include "platform/kernel/WorkerSide.h"

#include <malloc.h>

#include <algorithm>
#include <span>
#include <vector>

namespace gdiplus = platform::gdiplus;
namespace protocol = platform::gdiplus::protocol;

namespace {

namespace worker = platform::kernel::worker;

// Allocations below kHeapAllocation come from the heap, whose free memory stays mapped from one picture to
// the next up to kKeptMemory (the next picture's buffers are found warm); larger ones are mapped afresh. A
// picture that leaves the heap larger than kMostHeap (grown in pieces it cannot give back) is the
// helper's last.
constexpr size_t kHeapAllocation = size_t{32} << 20;
constexpr size_t kKeptMemory = size_t{64} << 20;
constexpr size_t kMostHeap = size_t{256} << 20;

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

// The pixels the request asks for, into outPixels (of the earlier requests, reused); the reply says how many
// bytes.
gdiplus::Status Render(const gdiplus::LibraryImage& inImage, const protocol::Request& inRequest, protocol::Reply& ioReply,
                       std::vector<uint8_t>& outPixels) {
    if (inRequest.command == protocol::Command::kDecode) {
        // A metafile has no pixels of its own; one too large is not decoded.
        if (!inImage.IsBitmap() || uint64_t(ioReply.width) * ioReply.height > inRequest.maxPixels) return gdiplus::kOk;
        outPixels.resize(size_t(ioReply.width) * ioReply.height * 4);
        const gdiplus::Status theStatus = inImage.ReadPixels(outPixels.data());
        if (theStatus != gdiplus::kOk) return theStatus;
        ioReply.pixelBytes = outPixels.size();
        // A palette's pixels (which may have alpha) that are all opaque are an opaque picture.
        bool theOpaque = true;
        for (size_t i = 3; i < outPixels.size() && theOpaque; i += 4) theOpaque = outPixels[i] == 255;
        if (theOpaque) ioReply.hasAlpha = 0;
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

// One picture: its first request and bytes, its draws, then kEnd, answered once the picture is let go (0);
// 2 at a failure, and the helper ends.
int Picture() {
    protocol::Request theRequest;
    if (!worker::ReadAll(&theRequest, sizeof theRequest) || theRequest.magic != protocol::kRequestMagic ||
        theRequest.command == protocol::Command::kEnd || theRequest.byteCount > uint64_t(INT32_MAX))
        return 2;
    // The picture's own cap, under the ceiling set at the start.
    worker::LimitMemory(theRequest.memoryLimit > 0 ? theRequest.memoryLimit : protocol::kStartMemory,
                        protocol::kMostMemory);
    {
        std::vector<uint8_t> theBytes(size_t(theRequest.byteCount));
        if (!worker::ReadAll(theBytes.data(), theBytes.size())) return 2;
        gdiplus::LibraryImage theImage;
        protocol::Reply thePicture;
        thePicture.status = Open(theImage, theBytes, theRequest, thePicture);
        std::vector<uint8_t> thePixels;
        for (;;) {
            protocol::Reply theReply = thePicture;
            if (theReply.status == gdiplus::kOk) theReply.status = Render(theImage, theRequest, theReply, thePixels);
            if (theReply.status != gdiplus::kOk) theReply.pixelBytes = 0;
            if (!worker::SendReply(&theReply, sizeof theReply,
                                   {std::span<const uint8_t>(thePixels.data(), size_t(theReply.pixelBytes))}))
                return 2;
            // What the library refused or failed may have damaged its state: no other picture meets it.
            if (theReply.status != gdiplus::kOk) return 2;
            if (!worker::ReadAll(&theRequest, sizeof theRequest) || theRequest.magic != protocol::kRequestMagic ||
                theRequest.byteCount != 0)
                return 2;
            if (theRequest.command == protocol::Command::kEnd) break;
            if (theRequest.command != protocol::Command::kDraw) return 2;
        }
    }
    // The picture is let go: the library has disposed of all it held of it.
    const protocol::Reply theEnded;
    if (!worker::SendReply(&theEnded, sizeof theEnded, {})) return 2;
    const struct mallinfo2 theHeap = mallinfo2();
    return theHeap.arena + theHeap.hblkhd > kMostHeap ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!worker::BecomeWorker(argc, argv)) return 3;
    worker::LimitMemory(protocol::kStartMemory, protocol::kMostMemory);
    mallopt(M_PERTURB, 0xFF);  // fills what malloc hands out with 0xFF ^ 0xFF
    mallopt(M_MMAP_THRESHOLD, int(kHeapAllocation));
    mallopt(M_TRIM_THRESHOLD, int(kKeptMemory));

    const bool theStarted = gdiplus::StartLibrary();
    if (!worker::SayHello(theStarted) || !theStarted) return 2;
    // Pictures one after another; what a picture runs can leave no process behind.
    worker::ServeJobs(Picture, protocol::kMostPictures);
}
