// What the payload tests and their stand-in worker (FakeWorker.cc) say to each other.
#pragma once

#include <cstdint>
#include <vector>

namespace mvtest::fakeworker {

constexpr uint32_t kRequestMagic = 0x4B414652;  // "RFAK"
constexpr uint32_t kReplyMagic = 0x4B414641;    // "AFAK"

// How the payload comes back.
enum class Kind : uint32_t {
    kSealed,        // in a memory file sealed against any change (as the workers send it)
    kStream,        // through the socket
    kUnsealed,      // in a memory file without seals
    kChangedAfter,  // in a memory file not sealed against writing, written after the reply is sent
    kShort,         // in a sealed memory file one byte shorter than the reply says
    kNotMemory,     // with a pipe's descriptor in place of a memory file
};

struct Request {
    uint32_t magic = kRequestMagic;
    uint32_t kind = 0;
    uint64_t bytes = 0;  // the payload's size
};

struct Reply {
    uint32_t magic = kReplyMagic;
    uint32_t unused = 0;
    uint64_t bytes = 0;
};

// The payload's bytes: a pattern that tells each place from the next.
inline std::vector<uint8_t> Pattern(uint64_t inBytes) {
    std::vector<uint8_t> theBytes(inBytes);
    for (uint64_t i = 0; i < inBytes; ++i) theBytes[i] = uint8_t(i * 7 + i / 251);
    return theBytes;
}

}  // namespace mvtest::fakeworker
