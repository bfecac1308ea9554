/*
 * Finds the calling thread's environment through one thread-local pointer, which each Scope saves
 * and restores, so nested scopes must end in reverse order.
 */
#include "pssrc/base/JobEnvironment.h"

namespace {

thread_local JobEnvironment* tCurrent = nullptr;

JobEnvironment& detached() {
    thread_local JobEnvironment theDetached;
    return theDetached;
}

}  // namespace

JobEnvironment::~JobEnvironment() = default;

void JobEnvironment::charge(size_t) {}
void JobEnvironment::release(size_t) {}
void JobEnvironment::poll() {}
void JobEnvironment::report(const char*) {}

JobEnvironment& JobEnvironment::current() { return tCurrent ? *tCurrent : detached(); }

JobEnvironment::Scope::Scope(JobEnvironment& inEnvironment) : mPrevious(tCurrent) { tCurrent = &inEnvironment; }

JobEnvironment::Scope::~Scope() { tCurrent = mPrevious; }

void pollJobStep() {
    constexpr uint32_t kPollSteps = 4096;
    // One counter serves all callers on the thread, so many short loops together still reach the
    // poll at every 4096th call.
    thread_local uint32_t tSteps = 0;
    pollJobEvery(tSteps, kPollSteps - 1);
}
