// Pages per second with 1, 2, 4 and 8 contexts at once, one per thread: every thread opens the PDF
// file in a context of its own and renders its pages into memory (RGB, anti-aliased, each row copied
// out with getScanLine), then opens it again in a new context, as a server's worker takes one document
// after another. The pages of a round (PAGES per thread times the threads) are taken one at a time
// from a shared count, as a server's workers take jobs from one queue: a thread that runs slower
// (its core shared with another program, a page fault that waited) does fewer pages, instead of the
// others waiting for it at the end of the round. The workers are started once and serve
// every round, as a server's do (a thread that ends hands its heap back to the system, and the next
// one faults it in again). Prints, per thread count, the pages done, the wall time, the pages per
// second and the speed-up over one thread; beside them, of the rendering threads alone, the processor
// time per page (it grows with the threads when they contend: memory bandwidth, shared cache lines,
// page faults), the waits per page (voluntary context switches: locks, sleeping page faults), the page
// faults per page (on a virtual machine each is taken one at a time for the whole machine, so with 8
// threads faulting each waits for the others) and the machine's ceiling: the speed-up of arithmetic
// alone (no memory, no locks) on as many threads, run right after. On a machine others load, or whose
// cores share their units, the ceiling is below the thread count, and the pages' speed-up is to be
// read against it.
//   pdfthreads_bench FILE DPI [PAGES per thread (default 100)] [THREAD COUNTS (default 1 2 4 8)]
#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/QuennPSContext.h"

namespace {

// What the calling thread has used so far (the idle workers' waits at the barriers are not counted).
struct Usage {
    double cpuSeconds = 0;
    long waits = 0;
    long faults = 0;
};

Usage threadUsage() {
    rusage theUsage{};
    getrusage(RUSAGE_THREAD, &theUsage);
    auto seconds = [](const timeval& inTime) { return double(inTime.tv_sec) + inTime.tv_usec * 1e-6; };
    return {seconds(theUsage.ru_utime) + seconds(theUsage.ru_stime), theUsage.ru_nvcsw, theUsage.ru_minflt};
}

// Threads started once that run each round's work together: the first n of them, n given per round.
class Workers {
public:
    explicit Workers(int inCount) : mStart(inCount + 1), mEnd(inCount + 1) {
        for (int i = 0; i < inCount; ++i) mThreads.emplace_back([this, i] { serve(i); });
    }
    ~Workers() {
        mClosing = true;
        mStart.arrive_and_wait();
        for (std::thread& theThread : mThreads) theThread.join();
    }

    // Seconds for inThreads workers each doing inWork at once.
    double seconds(int inThreads, const std::function<void()>& inWork) {
        mWork = &inWork;
        mActive = inThreads;
        const auto theStart = std::chrono::steady_clock::now();
        mStart.arrive_and_wait();
        mEnd.arrive_and_wait();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - theStart).count();
    }

private:
    void serve(int inIndex) {
        for (;;) {
            mStart.arrive_and_wait();
            if (mClosing) return;
            if (inIndex < mActive) (*mWork)();
            mEnd.arrive_and_wait();
        }
    }

    std::barrier<> mStart, mEnd;
    std::vector<std::thread> mThreads;
    const std::function<void()>* mWork = nullptr;  // set before the start barrier, read after it
    int mActive = 0;
    bool mClosing = false;
};

// A fixed amount of arithmetic held in registers.
void arithmeticOnly() {
    uint64_t x = 88172645463325252u;
    for (int i = 0; i < 200000000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    volatile uint64_t theSink = x;
    (void)theSink;
}

// The pages one context renders of the document, each taken from ioPagesLeft before it is drawn.
int renderDocument(const std::string& inData, double inDpi, std::atomic<int>& ioPagesLeft) {
    QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(inData.data()), inData.size(), QPS_BC_None,
                              nullptr, 0);
    GetEmbeddedPSResources(
        [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
            QuennPSContext::addEmbeddedFiles(inContext, inTable, inCount);
            return 1;
        },
        &theContext);
    theContext.setDelivery(QPS_PT_RGB, 0, 8);
    double theWhite[4] = {1, 1, 1, 1};
    theContext.setInitialBackdrop(1.0, theWhite);
    QuennPSPageDevSetup theSetup;
    theSetup.width = static_cast<int32_t>(8.5 * inDpi + 0.5);
    theSetup.height = static_cast<int32_t>(11 * inDpi + 0.5);
    theSetup.xResolution = theSetup.yResolution = inDpi;
    theSetup.antiAliasLevel = 7;
    theContext.setBufferMem(static_cast<int32_t>(int64_t(theSetup.width) * theSetup.height * 8));
    if (!theContext.setPageDeviceInfo(theSetup)) return 0;
    std::vector<unsigned char> theRow(size_t(theSetup.width) * 3);
    int thePages = 0;
    while (ioPagesLeft.fetch_sub(1) > 0) {
        if (theContext.getPage(0) != QPS_PageDone) {
            ++ioPagesLeft;  // the document has no more pages: the next context takes this one
            break;
        }
        ++thePages;
        for (int y = 0; y < theSetup.height; ++y) theContext.getScanLine(y, 0, theSetup.width - 1, theRow.data());
    }
    return thePages;
}

// Pages until ioPagesLeft runs out, the document opened again in a new context each time its pages run out.
int renderPages(const std::string& inData, double inDpi, std::atomic<int>& ioPagesLeft) {
    int theDone = 0;
    while (ioPagesLeft > 0) {
        const int thePages = renderDocument(inData, inDpi, ioPagesLeft);
        if (thePages == 0) break;
        theDone += thePages;
    }
    return theDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pdfthreads_bench FILE DPI [PAGES per thread] [THREAD COUNTS]\n");
        return 2;
    }
    std::ifstream theFile(argv[1], std::ios::binary);
    const std::string theData((std::istreambuf_iterator<char>(theFile)), std::istreambuf_iterator<char>());
    const double theDpi = std::atof(argv[2]);
    const int thePages = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;
    std::vector<int> theCounts;
    for (int i = 4; i < argc; ++i) theCounts.push_back(std::max(1, std::atoi(argv[i])));
    if (theCounts.empty()) theCounts = {1, 2, 4, 8};
    if (theData.empty() || !(theDpi >= 9 && theDpi <= 1200)) {
        std::fprintf(stderr, "pdfthreads_bench: no data in %s, or a resolution outside 9..1200\n", argv[1]);
        return 2;
    }
    // The process's first documents set up what later contexts find ready (resources, the font list,
    // page memory kept from earlier pages, each worker's heap grown to what its documents need): one
    // untimed round of as many pages on every worker first, so that every count times the steady state
    // of a server that has been running.
    const int theMost = *std::max_element(theCounts.begin(), theCounts.end());
    Workers theWorkers(theMost);
    std::atomic<bool> theWarm{true};
    std::atomic<int> theWarmPages{theMost * thePages};
    theWorkers.seconds(theMost, [&] {
        if (renderPages(theData, theDpi, theWarmPages) == 0) theWarm = false;
    });
    if (!theWarm) return 1;
    std::printf("%8s %8s %10s %10s %9s %12s %11s %12s %8s\n", "threads", "pages", "wall s", "pages/s", "speed-up",
                "cpu ms/page", "waits/page", "faults/page", "ceiling");
    double theOneThread = 0, theOneArithmetic = 0;
    for (const int theThreads : theCounts) {
        std::atomic<int> theDone{0}, thePagesLeft{theThreads * thePages};
        std::mutex theLock;
        Usage theUsed;  // the rendering threads' together
        const double theSeconds = theWorkers.seconds(theThreads, [&] {
            const Usage theBefore = threadUsage();
            theDone += renderPages(theData, theDpi, thePagesLeft);
            const Usage theAfter = threadUsage();
            const std::lock_guard theGuard(theLock);
            theUsed.cpuSeconds += theAfter.cpuSeconds - theBefore.cpuSeconds;
            theUsed.waits += theAfter.waits - theBefore.waits;
            theUsed.faults += theAfter.faults - theBefore.faults;
        });
        const double theArithmetic = theThreads / theWorkers.seconds(theThreads, arithmeticOnly);
        const double theRate = theDone / theSeconds;
        if (theThreads == 1) {
            theOneThread = theRate;
            theOneArithmetic = theArithmetic;
        }
        std::printf("%8d %8d %10.2f %10.1f %9.2f %12.2f %11.2f %12.2f %8.2f\n", theThreads, theDone.load(), theSeconds,
                    theRate, theOneThread > 0 ? theRate / theOneThread : 0.0,
                    1000 * theUsed.cpuSeconds / theDone, double(theUsed.waits) / theDone, double(theUsed.faults) / theDone,
                    theArithmetic / theOneArithmetic);
        if (theDone == 0) return 1;
    }
    return 0;
}
