#include "ImportExport/imagemagick/IMBoundedRead.h"

#include "Utilities/Threads/XmlMem.h"
#include "platform/kernel/LeftRunningWork.h"

#include <magick/MagickCore.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

LeftRunningWork gLeftRunning(kMaxLeftRunning);

// One read: its own record, exception and bytes, owned together so that a read left behind keeps them.
struct ReadJob {
    std::vector<uint8_t> bytes;
    ImageInfo* info = nullptr;
    ExceptionInfo* exception = AcquireExceptionInfo();
    Deadline deadline;
    std::mutex lock;
    std::condition_variable finished;
    Image* images = nullptr;  // guarded by lock
    bool done = false;        // guarded by lock
    bool left = false;        // guarded by lock: the caller went at its deadline

    ~ReadJob() {
        if (images) DestroyImageList(images);
        if (info) DestroyImageInfo(info);
        DestroyExceptionInfo(exception);
    }

    // Coders that report progress stop at the deadline.
    static MagickBooleanType Progress(const char*, const MagickOffsetType, const MagickSizeType, void* inJob) {
        return static_cast<ReadJob*>(inJob)->deadline.Passed() ? MagickFalse : MagickTrue;
    }

    // True when the caller had left: the read then counts among those left running until it ends.
    bool Run() {
        Image* theImages = BlobToImage(info, bytes.data(), bytes.size(), exception);
        XmlMemFreeThread();  // the XML blocks a coder left on this thread
        std::lock_guard theLock(lock);
        images = theImages;
        done = true;
        finished.notify_all();
        return left;
    }
};

}  // namespace

IMReadEnd IMReadBounded(const _ImageInfo* inInfo, std::span<const uint8_t> inBytes, const Deadline& inDeadline,
                        _ExceptionInfo* ioException, _Image*& outImages) {
    outImages = nullptr;
    // Without a deadline the read runs here and is never left running.
    if (inDeadline.Passed() || (inDeadline.IsSet() && !gLeftRunning.WaitForRoom(inDeadline.When())))
        return IMReadEnd::kTimedOut;
    auto theJob = std::make_shared<ReadJob>();
    theJob->info = CloneImageInfo(inInfo);
    theJob->deadline = inDeadline;
    SetImageInfoProgressMonitor(theJob->info, &ReadJob::Progress, theJob.get());
    bool theStarted = false;
    if (inDeadline.IsSet()) {
        try {
            theJob->bytes.assign(inBytes.begin(), inBytes.end());
            SetImageInfoBlob(theJob->info, theJob->bytes.data(), theJob->bytes.size());
            std::thread([theJob]() mutable {
                const bool theLeft = theJob->Run();
                theJob.reset();
                if (theLeft) gLeftRunning.Ended();  // the last of this library's code the thread runs
            }).detach();
            theStarted = true;
        } catch (const std::system_error&) {
            // No thread to spare: the read runs here.
        } catch (const std::bad_alloc&) {
            // No memory for the copy: the read runs here, over the caller's bytes.
        }
    }
    if (!theStarted) {
        SetImageInfoBlob(theJob->info, inBytes.data(), inBytes.size());
        Image* theImages = BlobToImage(theJob->info, inBytes.data(), inBytes.size(), theJob->exception);
        XmlMemFreeThread();
        std::lock_guard theLock(theJob->lock);
        theJob->images = theImages;
        theJob->done = true;
    }
    std::unique_lock theLock(theJob->lock);
    const auto theDone = [&] { return theJob->done; };
    if (!inDeadline.IsSet()) {
        theJob->finished.wait(theLock, theDone);
    } else if (!theJob->finished.wait_until(theLock, inDeadline.When(), theDone)) {
        theJob->left = true;
        gLeftRunning.Leave();
        return IMReadEnd::kTimedOut;
    }
    outImages = std::exchange(theJob->images, nullptr);
    // The pictures outlive the job: their later work reports progress to nobody.
    for (Image* i = outImages; i; i = GetNextImageInList(i)) SetImageProgressMonitor(i, nullptr, nullptr);
    InheritException(ioException, theJob->exception);
    return IMReadEnd::kRead;
}

void IMAwaitLeftReads() {
    constexpr auto kMostWait = std::chrono::minutes(1);
    gLeftRunning.WaitUntilNone(std::chrono::steady_clock::now() + kMostWait);
}
