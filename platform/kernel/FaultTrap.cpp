#include "platform/kernel/FaultTrap.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform::kernel {

struct FaultTrapAccess {
    static void Call(FaultTrapScope& inScope, const FaultRecord& inFault) { inScope.mHandler(inFault, inScope.mContext); }
    static uintptr_t StackLow(const FaultTrapScope& inScope) { return inScope.mStackLow; }
};

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr uintptr_t kStackGuardReach = 64 * 1024;

struct sigaction gPrevious[NSIG];

// The innermost armed scope of each thread. A thread-specific value rather than a thread_local: the
// handler reads it on any thread, and a dlopened library's thread_local may be allocated on its first
// use in a thread, which a signal handler must not do (the initial-exec model would avoid that, but puts
// the library's whole TLS block in the static area, so a host could no longer dlopen it).
// pthread_getspecific only reads, and answers null on a thread that never armed a scope.
pthread_key_t gInnermostKey;

FaultTrapScope* Innermost() { return static_cast<FaultTrapScope*>(pthread_getspecific(gInnermostKey)); }

// The thread's alternate signal stack, so that a stack overflow can still be reported. Set up at the
// thread's first armed scope unless the thread has one already; dropped when the thread ends.
struct AltStack {
    ~AltStack() {
        if (!mMemory) return;
        stack_t theCurrent{};
        if (sigaltstack(nullptr, &theCurrent) == 0 && theCurrent.ss_sp == mMemory) {
            stack_t theOff{};
            theOff.ss_flags = SS_DISABLE;
            sigaltstack(&theOff, nullptr);
        }
        free(mMemory);
    }
    void* mMemory = nullptr;
};
thread_local AltStack tAltStack;

// The lowest address of the calling thread's stack, 0 when unknown.
uintptr_t StackLow() {
    uintptr_t theLowest = 0;
    pthread_attr_t theAttributes;
    if (pthread_getattr_np(pthread_self(), &theAttributes) == 0) {
        void* theLow = nullptr;
        size_t theSize = 0;
        if (pthread_attr_getstack(&theAttributes, &theLow, &theSize) == 0) theLowest = reinterpret_cast<uintptr_t>(theLow);
        pthread_attr_destroy(&theAttributes);
    }
    return theLowest;
}

// The thread's alternate signal stack, unless it has one.
void PrepareAltStack() {
    stack_t theCurrent{};
    if (tAltStack.mMemory || sigaltstack(nullptr, &theCurrent) != 0 || !(theCurrent.ss_flags & SS_DISABLE)) return;
    size_t theSize = std::max<size_t>(64 * 1024, static_cast<size_t>(SIGSTKSZ));
    tAltStack.mMemory = malloc(theSize);
    if (!tAltStack.mMemory) return;
    stack_t theStack{};
    theStack.ss_sp = tAltStack.mMemory;
    theStack.ss_size = theSize;
    sigaltstack(&theStack, nullptr);
}

uint32_t CodeFor(int inSignal, const siginfo_t& inInfo, uintptr_t inStackLow) {
    switch (inSignal) {
        case SIGSEGV: {
            uintptr_t theTarget = reinterpret_cast<uintptr_t>(inInfo.si_addr);
            if (inStackLow && theTarget < inStackLow + 4096 && theTarget + kStackGuardReach >= inStackLow)
                return kExceptionStackOverflow;
            return kExceptionAccessViolation;
        }
        case SIGBUS: return inInfo.si_code == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
        case SIGILL:
            return inInfo.si_code == ILL_PRVOPC || inInfo.si_code == ILL_PRVREG ? kExceptionPrivInstruction
                                                                                : kExceptionIllegalInstruction;
        case SIGFPE:
            switch (inInfo.si_code) {
                case FPE_INTDIV: return kExceptionIntDivideByZero;
                case FPE_INTOVF: return kExceptionIntOverflow;
                case FPE_FLTDIV: return kExceptionFltDivideByZero;
                case FPE_FLTOVF: return kExceptionFltOverflow;
                case FPE_FLTUND: return kExceptionFltUnderflow;
                case FPE_FLTRES: return kExceptionFltInexactResult;
                case FPE_FLTSUB: return kExceptionArrayBoundsExceeded;
                default: return kExceptionFltInvalidOperation;
            }
    }
    return 0;
}

FaultRecord RecordFor(int inSignal, const siginfo_t& inInfo, const void* inContext, uintptr_t inStackLow) {
    FaultRecord theFault;
    theFault.signal = inSignal;
    theFault.code = CodeFor(inSignal, inInfo, inStackLow);
    theFault.address = reinterpret_cast<uintptr_t>(inInfo.si_addr);
#if defined(__x86_64__)
    const auto* theContext = static_cast<const ucontext_t*>(inContext);
    theFault.address = static_cast<uintptr_t>(theContext->uc_mcontext.gregs[REG_RIP]);
    if (theFault.code == kExceptionAccessViolation) {
        // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        auto theError = static_cast<uint64_t>(theContext->uc_mcontext.gregs[REG_ERR]);
        theFault.access = (theError & 0x10) ? kAccessExecute : (theError & 0x2) ? kAccessWrite : kAccessRead;
    }
#endif
    if (theFault.code == kExceptionAccessViolation) theFault.target = reinterpret_cast<uintptr_t>(inInfo.si_addr);
    return theFault;
}

void OnFault(int inSignal, siginfo_t* inInfo, void* inContext) {
    FaultTrapScope* theScope = Innermost();
    if (theScope && inInfo->si_code > 0) {
        FaultTrapAccess::Call(*theScope, RecordFor(inSignal, *inInfo, inContext, FaultTrapAccess::StackLow(*theScope)));
        _exit(1);  // a handler that returns anyway must not resume the faulting code
    }
    const struct sigaction& thePrevious = gPrevious[inSignal];
    if ((thePrevious.sa_flags & SA_SIGINFO) && thePrevious.sa_sigaction) {
        thePrevious.sa_sigaction(inSignal, inInfo, inContext);
        return;
    }
    if (!(thePrevious.sa_flags & SA_SIGINFO) && thePrevious.sa_handler != SIG_DFL && thePrevious.sa_handler != SIG_IGN) {
        thePrevious.sa_handler(inSignal);
        return;
    }
    // Default action: a real fault recurs on return and kills the process; a sent signal is sent again.
    signal(inSignal, SIG_DFL);
    if (inInfo->si_code <= 0) raise(inSignal);
}

void InstallHandlers() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        pthread_key_create(&gInnermostKey, nullptr);
        for (int theSignal : kSignals) {
            struct sigaction theAction {};
            theAction.sa_sigaction = OnFault;
            theAction.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&theAction.sa_mask);
            sigaction(theSignal, &theAction, &gPrevious[theSignal]);
        }
    });
}

}  // namespace

FaultTrapScope::FaultTrapScope(FaultHandler inHandler, void* inContext) : mHandler(inHandler), mContext(inContext) {
    InstallHandlers();
    mOuter = Innermost();
    mStackLow = mOuter ? mOuter->mStackLow : StackLow();
    PrepareAltStack();
    pthread_setspecific(gInnermostKey, this);
}

FaultTrapScope::~FaultTrapScope() { pthread_setspecific(gInnermostKey, mOuter); }

}  // namespace platform::kernel
