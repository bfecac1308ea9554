// The exception made from a hardware fault (a structured exception) on a thread inside an automation
// call, and the sentences that describe it for the fatal report.
//
// Plain data: no allocation, so it may be built and described inside a crash handler.
#pragma once

#include <cstdint>

namespace platform::kernel {
struct FaultRecord;
}

class SException {
public:
    SException() = default;
    // The translation of a fault: code and faulting instruction; for an access violation the access type,
    // the read flag and the address accessed; base 0 and no text yet.
    explicit SException(const platform::kernel::FaultRecord& inFault);

    // Writes the description sentence into mText and returns mText.
    const char* Describe();
    // Describe, then "System Error caught at line %ld of %s. Base at 0x%08lx." behind it when both fit in
    // 255 characters (else the description alone). Returns mText.
    const char* AddLocation(const char* inFile, int32_t inLine);

    uint32_t mCode = 0;       // structured-exception code (0xC0000005 access violation, ...)
    uintptr_t mAddress = 0;   // the faulting instruction (addresses keep their 64 bits here)
    int32_t mRead = 0;        // 1 for an access violation that read
    uint32_t mAccess = 0;     // access violations: 0 read, 1 write, 8 execute
    uintptr_t mTarget = 0;    // access violations: the address accessed
    uintptr_t mBase = 0;      // printed as the base address; always 0
    char mText[256] = {};
};
