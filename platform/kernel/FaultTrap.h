// Hardware faults (bad memory accesses, division by zero, illegal instructions) turned into
// structured-exception records for the thread that armed a trap.
//
// While a FaultTrapScope lives, a fault on its thread (SIGSEGV, SIGBUS, SIGFPE, SIGILL raised by the
// fault itself) calls the scope's handler on an alternate signal stack. The handler must not return: it
// reports what it can without allocating or taking locks, and ends the process. Continuing after a fault
// cannot be made sound. Faults on threads without an armed scope, and such signals sent by kill(), go to
// whatever handled them before (or kill the process as they would have).
//
// The signal handlers are installed once, when the first scope is armed. Scopes nest on one thread; the
// innermost one handles. A scope belongs to the thread that made it.
#pragma once

#include <cstdint>

namespace platform::kernel {

// Structured-exception codes, as the system numbers them.
constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionInPageError = 0xC0000006;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;
constexpr uint32_t kExceptionArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kExceptionFltDivideByZero = 0xC000008E;
constexpr uint32_t kExceptionFltInexactResult = 0xC000008F;
constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090;
constexpr uint32_t kExceptionFltOverflow = 0xC0000091;
constexpr uint32_t kExceptionFltUnderflow = 0xC0000093;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
constexpr uint32_t kExceptionIntOverflow = 0xC0000095;
constexpr uint32_t kExceptionPrivInstruction = 0xC0000096;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;
constexpr uint32_t kExceptionDatatypeMisalignment = 0x80000002;

// Access types of an access violation.
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kAccessWrite = 1;
constexpr uint32_t kAccessExecute = 8;

struct FaultRecord {
    uint32_t code = 0;       // structured-exception code
    uintptr_t address = 0;   // the faulting instruction
    uint32_t access = 0;     // access violations: kAccessRead, kAccessWrite or kAccessExecute; else 0
    uintptr_t target = 0;    // access violations: the address accessed; else 0
    int signal = 0;
};

// Called on the faulting thread, inside the signal handler. Must not return.
using FaultHandler = void (*)(const FaultRecord& inFault, void* inContext);

class FaultTrapScope {
public:
    FaultTrapScope(FaultHandler inHandler, void* inContext);
    ~FaultTrapScope();
    FaultTrapScope(const FaultTrapScope&) = delete;
    FaultTrapScope& operator=(const FaultTrapScope&) = delete;

private:
    friend struct FaultTrapAccess;
    FaultHandler mHandler;
    void* mContext;
    FaultTrapScope* mOuter = nullptr;
    uintptr_t mStackLow = 0;  // the lowest address of the thread's stack, 0 when unknown
};

}  // namespace platform::kernel
