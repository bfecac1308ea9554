// Functions of m inputs and n outputs: PostScript procedures run as functions (CalcFunction) and the
// 4096-cell cache over a one-input procedure (CachedCalcFunction) that transfer, black generation and
// undercolour removal use. A procedure runs in the interpreter of its context, so inputs and outputs
// pass through the operand stack (single precision).
//
// Counted (Ref<PSFunction>) and allocated from the pool; used by the thread of its context. The owner
// marks the procedure for VM reclaim through markVM.
#pragma once

#include <cstdint>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"

class PSContext;

// Planes of a row: plane i holds input or output i over columns first..last.
struct PlaneSpan {
    double* planes[64];
    int count;
    int width;
    int first;
    int last;
};

class PSFunction : public RefCounted, public PoolObject {
public:
    static constexpr int kMaxStackArgs = 16;  // inputs and outputs through callOnStack and evalSpans

    int inputs() const { return mInputs; }
    int outputs() const { return mOutputs; }
    // noerror, or what the construction met: such a function is never handed out.
    PSError error() const { return mError; }

    // The top m operands as inputs (the topmost last); the n outputs pushed as reals. False without
    // enough operands (the stack untouched) or when the evaluation fails.
    virtual bool callOnStack(PSContext& ioContext);
    // eval for each column first..last, inputs from planes 0..m-1, outputs to planes 0..n-1.
    virtual void evalSpans(const PlaneSpan& ioSpan);
    // False when the evaluation fails.
    virtual bool eval(const double* inValues, double* outValues) = 0;
    virtual bool wantsTable() const { return true; }
    // The domain of the first input.
    virtual void getDomain(double outDomain[2]) const;
    virtual void markVM(PSContext& ioContext, int inMode) const;

protected:
    PSFunction(int inInputs, int inOutputs) : mInputs(inInputs), mOutputs(inOutputs) {}

    int mInputs;
    int mOutputs;
    PSError mError = PSError::noerror;
};

// A procedure as a function: each input clamped to its domain pair and pushed, the procedure run, n
// results popped and clamped to their range pairs.
class CalcFunction : public PSFunction {
public:
    static constexpr int kMaxPairs = 64;

    // inDomain and inRange hold m and n (low, high) pairs; null means (0, 1) for each. More than 64
    // inputs or outputs is a rangecheck.
    CalcFunction(PSContext& ioContext, int inInputs, int inOutputs, const PSObject& inProcedure,
                 const double* inDomain, const double* inRange);

    bool callOnStack(PSContext& ioContext) override;
    bool eval(const double* inValues, double* outValues) override;
    void getDomain(double outDomain[2]) const override;
    void markVM(PSContext& ioContext, int inMode) const override;

protected:
    // Runs the procedure on what the stack holds; false when it fails or the function is already
    // running (a procedure that reaches itself through a colour conversion).
    bool run();

    PSContext& mCtx;
    PSObject mProcedure;
    double mDomain[2 * kMaxPairs];
    double mRange[2 * kMaxPairs];
    bool mRunning = false;
};

// A one-input, one-output procedure whose results are kept in 4096 cells over its domain: a cell is
// filled by the first input that falls into it.
class CachedCalcFunction : public CalcFunction {
public:
    static constexpr int kCells = 4096;

    CachedCalcFunction(PSContext& ioContext, const PSObject& inProcedure, const double* inDomain,
                       const double* inRange);

    bool eval(const double* inValues, double* outValues) override;
    bool wantsTable() const override { return false; }
    // Empties every cell.
    void reset();
    // Whether the cell of inValue is filled, and its value, without running anything.
    bool lookup(double inValue, double& outValue) const;

private:
    int cellOf(double inValue) const;

    double mScale;
    double mCells[kCells];
    uint64_t mFilled[kCells / 64];
};

// The function a function dictionary or stream describes. No dictionary kind is built yet: every
// object is undefined, with outFunction null.
PSError makeFunction(PSContext& ioContext, const PSObject& inObject, Ref<PSFunction>& outFunction);
