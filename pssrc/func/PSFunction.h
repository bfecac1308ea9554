// Functions of m inputs and n outputs: PostScript procedures run as functions (CalcFunction), the
// 4096-cell cache over a one-input procedure (CachedCalcFunction) that transfer, black generation and
// undercolour removal use, the lazily filled table over a one-input function (FunctionTable), and the
// function dictionaries (makeFunction: sampled, exponential, stitching and calculator kinds, and
// arrays of functions). A procedure runs in the interpreter of its context, so inputs and outputs
// pass through the operand stack (single precision); the dictionary kinds run nothing.
//
// Counted (Ref<PSFunction>) and allocated from the pool; used by the thread of its context. The owner
// marks the procedure for VM reclaim through markVM.
#pragma once

#include <cstdint>
#include <vector>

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
    static constexpr int kMaxArgs = 32;       // inputs and outputs of a dictionary kind (a colour's components)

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
    // The Domain pair of the first input ((0, 1) for a kind without one).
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

// A one-input function tabulated over the Domain of its source into N cells: a cell is filled by the
// first input that falls into it (cell = (x - low) * (N - 1) / (high - low) + 0.5, truncated), or all
// at once by fillAll. Keeps its source until fillAll.
class FunctionTable : public PSFunction {
public:
    static constexpr int kMaxEntries = 65536;

    // rangecheck for a source of more than one input, N outside 2..kMaxEntries or a bad source.
    FunctionTable(const Ref<PSFunction>& inSource, int inEntries);

    // Evaluates every cell; false at the first failure of the source (the table is then not to be used).
    // The source is let go either way.
    bool fillAll();
    bool eval(const double* inValues, double* outValues) override;
    void evalSpans(const PlaneSpan& ioSpan) override;
    void getDomain(double outDomain[2]) const override;
    void markVM(PSContext& ioContext, int inMode) const override;

private:
    int cellOf(double inValue) const;

    Ref<PSFunction> mSource;
    int mEntries;
    double mDomain[2];
    double mScale;
    std::vector<bool> mFilled;
    std::vector<double> mValues;  // N x n
};

// The function a function dictionary describes (FunctionType 0 sampled, 2 exponential, 3 stitching,
// 4 calculator), or an array of them (their inputs and outputs side by side). A sampled or calculator
// function reads its data from DataSource (a string or a file, read from its start when it can be
// positioned). A calculator program is scanned as one procedure of calculator operators and run by its
// own evaluator, never by the interpreter. Nothing else is a function: undefined. The limits are
// errors: more than kMaxArgs inputs or outputs, sample tables over kMaxSampleValues values, cubic
// nets over 4096 cells, stitching or arrays nested over kMaxNesting.
inline constexpr int64_t kMaxSampleValues = int64_t{1} << 22;
inline constexpr int kMaxNesting = 8;
PSError makeFunction(PSContext& ioContext, const PSObject& inObject, Ref<PSFunction>& outFunction);
