// A worker's payload as the server takes it (WorkerProcess::Exchange): a memory file sealed against any
// change is mapped read-only where it is, the stream's bytes are read; a memory file that could still change
// (not sealed, or sealed against all but writing and written after the reply), that holds less than the
// reply says or that is not a memory file is refused, and so is a payload larger than was asked for.
// A stand-in worker (FakeWorker.cc) sends each.
#include "platform/kernel/WorkerProcess.h"
#include "tests/platform/kernel/FakeWorkerProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

namespace kernel = platform::kernel;
namespace fake = mvtest::fakeworker;
using Result = kernel::WorkerProcess::Result;
using namespace std::chrono_literals;

// One exchange with a new stand-in worker; the worker is ended before the payload is looked at.
Result ExchangeWith(fake::Kind inKind, uint64_t inBytes, uint64_t inMost, kernel::WorkerPayload& outPayload) {
    std::unique_ptr<kernel::WorkerProcess> theWorker = kernel::WorkerProcess::Spawn(MV_FAKE_WORKER, {});
    EXPECT_NE(nullptr, theWorker);
    if (!theWorker) return Result::kNotStarted;
    const fake::Request theRequest{fake::kRequestMagic, uint32_t(inKind), inBytes};
    fake::Reply theReply;
    const auto theSize = [](std::span<const uint8_t> inHeader) -> int64_t {
        fake::Reply theHeader;
        std::memcpy(&theHeader, inHeader.data(), sizeof theHeader);
        return theHeader.magic == fake::kReplyMagic && theHeader.bytes < (uint64_t{1} << 40) ? int64_t(theHeader.bytes) : -1;
    };
    return theWorker->Exchange(std::span(reinterpret_cast<const uint8_t*>(&theRequest), sizeof theRequest), {}, -1,
                               std::span(reinterpret_cast<uint8_t*>(&theReply), sizeof theReply), theSize, inMost,
                               kernel::WorkerProcess::Clock::now() + 10s, outPayload);
}

TEST(WorkerPayload, ASealedMemoryFileIsMappedAndTheStreamIsRead) {
    // Sizes of no whole page, one page and several.
    for (const uint64_t theBytes : {uint64_t{1}, uint64_t{4096}, uint64_t{3'000'001}}) {
        for (const fake::Kind theKind : {fake::Kind::kSealed, fake::Kind::kStream}) {
            SCOPED_TRACE(std::to_string(theBytes) + (theKind == fake::Kind::kSealed ? " sealed" : " stream"));
            kernel::WorkerPayload thePayload;
            ASSERT_EQ(Result::kOk, ExchangeWith(theKind, theBytes, theBytes, thePayload));
            EXPECT_EQ(theKind == fake::Kind::kSealed, thePayload.IsMapped());
            // The worker is gone: the mapping holds the bytes all the same, and a move keeps them.
            kernel::WorkerPayload theMoved = std::move(thePayload);
            EXPECT_TRUE(thePayload.empty());
            const std::vector<uint8_t> theWanted = fake::Pattern(theBytes);
            ASSERT_EQ(theBytes, theMoved.size());
            EXPECT_TRUE(std::equal(theWanted.begin(), theWanted.end(), theMoved.Bytes().begin()));
            EXPECT_EQ(theWanted, theMoved.TakeBytes());
            EXPECT_TRUE(theMoved.empty());
        }
    }
}

TEST(WorkerPayload, AMemoryFileThatCouldChangeOrHoldsLessIsRefused) {
    struct Case {
        const char* what;
        fake::Kind kind;
        uint64_t most;  // the payload allowed
    };
    const Case kCases[] = {
        {"not sealed", fake::Kind::kUnsealed, 1 << 20},
        {"written after it was sent", fake::Kind::kChangedAfter, 1 << 20},
        {"shorter than the reply says", fake::Kind::kShort, 1 << 20},
        {"not a memory file", fake::Kind::kNotMemory, 1 << 20},
        {"sealed, but more than was asked for", fake::Kind::kSealed, (1 << 20) - 1},
        {"by the stream, but more than was asked for", fake::Kind::kStream, (1 << 20) - 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        kernel::WorkerPayload thePayload;
        EXPECT_EQ(Result::kFailed, ExchangeWith(c.kind, 1 << 20, c.most, thePayload));
        EXPECT_TRUE(thePayload.empty());
        EXPECT_FALSE(thePayload.IsMapped());
    }
}

}  // namespace
