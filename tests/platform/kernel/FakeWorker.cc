// A stand-in worker program for the payload tests (WorkerPayloadTest.cpp): it starts as every worker does
// and answers each request with a payload of the request's size, sent as the request's kind asks: sound,
// or in a shared memory file that is not sealed, that is changed after it is sent, that holds less than the
// reply says, or that is no memory file at all.
#include "platform/kernel/WorkerSide.h"
#include "tests/platform/kernel/FakeWorkerProtocol.h"

#include <sys/mman.h>

#include <vector>

namespace {

namespace worker = platform::kernel::worker;
using namespace mvtest::fakeworker;

// A memory file holding the bytes, with the seals given.
int MemoryFile(const std::vector<uint8_t>& inBytes, int inSeals) {
    const int theFile = memfd_create("payload", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (theFile < 0 || ftruncate(theFile, off_t(inBytes.size())) != 0 ||
        pwrite(theFile, inBytes.data(), inBytes.size(), 0) != ssize_t(inBytes.size()) ||
        (inSeals != 0 && fcntl(theFile, F_ADD_SEALS, inSeals) != 0))
        _exit(2);
    return theFile;
}

// The reply's header with the descriptor.
bool SendWith(const Reply& inReply, int inDescriptor) {
    return worker::SendWithDescriptor(1, &inReply, sizeof inReply, inDescriptor, 0) == ssize_t(sizeof inReply);
}

bool Answer(const Request& inRequest) {
    const std::vector<uint8_t> theBytes = Pattern(inRequest.bytes);
    const Reply theReply{kReplyMagic, 0, inRequest.bytes};
    constexpr int kAllSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    switch (Kind(inRequest.kind)) {
        case Kind::kSealed: return worker::SendReply(&theReply, sizeof theReply, {std::span<const uint8_t>(theBytes)});
        case Kind::kStream: return worker::WriteAll(&theReply, sizeof theReply) && worker::WriteAll(theBytes.data(), theBytes.size());
        case Kind::kUnsealed: return SendWith(theReply, MemoryFile(theBytes, 0));
        case Kind::kChangedAfter: {
            // Sealed against every change but writing, and written once the reply is sent.
            const int theFile = MemoryFile(theBytes, F_SEAL_SHRINK | F_SEAL_GROW);
            const bool theSent = SendWith(theReply, theFile);
            const std::vector<uint8_t> theOther(theBytes.size(), 0xEE);
            return theSent && pwrite(theFile, theOther.data(), theOther.size(), 0) == ssize_t(theOther.size());
        }
        case Kind::kShort: {
            const std::vector<uint8_t> theFewer(theBytes.begin(), theBytes.end() - 1);
            return SendWith(theReply, MemoryFile(theFewer, kAllSeals));
        }
        case Kind::kNotMemory: {
            int theEnds[2];
            return pipe(theEnds) == 0 && SendWith(theReply, theEnds[0]);
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!worker::BecomeWorker(argc, argv) || !worker::SayHello(true)) return 3;
    for (;;) {
        Request theRequest;
        int theDescriptor = -1;
        if (!worker::ReadHeader(&theRequest, sizeof theRequest, theDescriptor)) return 0;
        if (theRequest.magic != kRequestMagic || !Answer(theRequest)) return 2;
    }
}
