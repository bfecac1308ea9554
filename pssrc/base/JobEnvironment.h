// What the layers below the interpreter need of the job they work for: the device tolerance of its
// page, the memory account the allocator charges, the output of its reports and the poll that ends
// long work when the job must stop. Each interpreter context owns one. Every call of the host into a
// context makes the context's environment the calling thread's current one for the length of the
// call (Scope), so a host may call one context from several threads in turn, and one thread may serve
// several contexts.
//
// Outside any scope (the graphics library's own use of the rasteriser, tests of the layers below the
// interpreter) the current environment is a detached one of the thread: it holds a tolerance, charges
// nothing, drops reports and never stops the work.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"

class QPS_EXPORT JobEnvironment {
public:
    JobEnvironment() = default;
    virtual ~JobEnvironment();
    JobEnvironment(const JobEnvironment&) = delete;
    JobEnvironment& operator=(const JobEnvironment&) = delete;

    // The epsilon of geometric tests (see DeviceTolerance.h).
    double deviceTolerance = 0;

    // Whether pool blocks are charged to this environment (charge and release are called).
    virtual bool charges() const { return false; }
    // Counts bytes the allocator is about to take; throws (and nothing is taken) past the job's cap.
    virtual void charge(size_t inBytes);
    virtual void release(size_t inBytes);
    // Called now and then by long fills and strokes; throws when the job must end (a stop request, the
    // deadline passed).
    virtual void poll();
    // Charges work done within one call (bytes or objects gone through, about a byte moved each) to
    // the poll: the job is polled once per kWorkPerPoll units, so that no single operator, however
    // costly, keeps a job past its stop or its deadline by more than a slice of that size.
    static constexpr uint64_t kWorkPerPoll = uint64_t{1} << 20;
    void spend(uint64_t inUnits) {
        mWork += inUnits;
        if (mWork >= kWorkPerPoll) {
            mWork = 0;
            poll();
        }
    }
    // One finished message text (STUBBED reports and the like).
    virtual void report(const char* inText);

    // The calling thread's current environment: the innermost scope's, else the thread's detached one.
    static JobEnvironment& current();

    // Makes an environment current on this thread until the scope ends; scopes nest.
    class QPS_EXPORT Scope {
    public:
        explicit Scope(JobEnvironment& inEnvironment);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        JobEnvironment* mPrevious;
    };

private:
    uint64_t mWork = 0;  // units spent since the last poll
};

// Polls the current job on every (inMask + 1)-th call with the same counter (inMask: a power of two
// less one): for loops whose single pass is cheap.
inline void pollJobEvery(uint32_t& ioCounter, uint32_t inMask) {
    if ((++ioCounter & inMask) == 0) JobEnvironment::current().poll();
}

// Polls the current job once per kPollSteps calls on this thread: for the elements of path walks and
// copies, whose steps come as well from one long subpath as from many short ones.
QPS_EXPORT void pollJobStep();
