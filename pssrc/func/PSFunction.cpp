/*
 * Evaluates functions by running PostScript procedures on the operand stack, and keeps results in
 * cells so that a procedure need not run again for a nearby input. The default stack and row calls
 * both go through eval. CalcFunction pushes clamped inputs, runs its procedure and collects what
 * lies above the starting depth. CachedCalcFunction and FunctionTable fill a cell after a
 * successful evaluation and answer from it afterwards. Because a procedure may release or re-enter
 * the function that runs it, the procedure kinds hold themselves while running and refuse a nested
 * run.
 */
#include "pssrc/func/PSFunction.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"

namespace {

// Within the pair (low, high), whichever way round it is given; NaN is the low end.
double clampToPair(double inValue, const double* inPair) {
    const double theLow = std::min(inPair[0], inPair[1]), theHigh = std::max(inPair[0], inPair[1]);
    return inValue > theLow ? (inValue < theHigh ? inValue : theHigh) : theLow;
}

void fillPairs(double* outPairs, int inCount, const double* inPairs) {
    for (int i = 0; i < inCount; ++i) {
        outPairs[2 * i] = inPairs ? inPairs[2 * i] : 0;
        outPairs[2 * i + 1] = inPairs ? inPairs[2 * i + 1] : 1;
    }
}

// Holds a counted object while a procedure it runs could make its holders let go of it.
class KeepAlive {
public:
    // An object without holders is not counted here, and the null pointer tells the destructor
    // that there is nothing to drop.
    explicit KeepAlive(const RefCounted& inObject) : mObject(inObject.holders() > 0 ? &inObject : nullptr) {
        if (mObject) mObject->keep();
    }
    ~KeepAlive() {
        if (mObject) mObject->drop();
    }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    const RefCounted* mObject;
};

}  // namespace

bool PSFunction::callOnStack(PSContext& ioContext) {
    if (mInputs > kMaxStackArgs || mOutputs > kMaxStackArgs) return false;
    ObjStack& theStack = ioContext.operands();
    if (theStack.depth() < mInputs) return false;
    double theIn[kMaxStackArgs], theOut[kMaxStackArgs];
    // Operands are read from the deepest input up: with two inputs, input 0 is top(1) and input 1
    // is top(0).
    for (int i = 0; i < mInputs; ++i) theIn[i] = theStack.top(mInputs - 1 - i).numberValue();
    // The inputs go before the evaluation, so a failing eval leaves the stack without them.
    theStack.pop(mInputs);
    if (!eval(theIn, theOut)) return false;
    for (int i = 0; i < mOutputs; ++i) theStack.pushReal(theOut[i]);  // one that does not fit is dropped
    return true;
}

void PSFunction::evalSpans(const PlaneSpan& ioSpan) {
    if (mInputs > kMaxStackArgs || mOutputs > kMaxStackArgs) return;
    double theIn[kMaxStackArgs], theOut[kMaxStackArgs];
    for (int x = ioSpan.first; x <= ioSpan.last; ++x) {
        // Inputs and outputs share the planes, so a column is read in full before its outputs are
        // written. A column whose evaluation fails keeps its inputs.
        for (int i = 0; i < mInputs; ++i) theIn[i] = ioSpan.planes[i][x];
        if (!eval(theIn, theOut)) continue;
        for (int i = 0; i < mOutputs; ++i) ioSpan.planes[i][x] = theOut[i];
    }
}

void PSFunction::getDomain(double outDomain[2]) const {
    outDomain[0] = 0;
    outDomain[1] = 1;
}

void PSFunction::markVM(PSContext&, int) const {}

CalcFunction::CalcFunction(PSContext& ioContext, int inInputs, int inOutputs, const PSObject& inProcedure,
                           const double* inDomain, const double* inRange)
    : PSFunction(inInputs, inOutputs), mCtx(ioContext), mProcedure(inProcedure) {
    if (inInputs < 0 || inInputs > kMaxPairs || inOutputs < 0 || inOutputs > kMaxPairs) {
        mError = PSError::rangecheck;
        // The counts must be zero before fillPairs runs, since mDomain and mRange have room for
        // kMaxPairs pairs only. The null procedure makes run and eval refuse from then on.
        mInputs = mOutputs = 0;
        mProcedure = PSObject();
    }
    fillPairs(mDomain, mInputs, inDomain);
    fillPairs(mRange, mOutputs, inRange);
}

bool CalcFunction::run() {
    if (mProcedure.isNull() || mRunning) return false;
    mRunning = true;
    // Clears the flag on every way out of run, after the interpreter has returned; the object must
    // still exist then, which is why callers hold a KeepAlive.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } theReset{mRunning};
    return mCtx.interpreter().execute(mProcedure);
}

bool CalcFunction::callOnStack(PSContext&) {
    const KeepAlive theKeep(*this);
    return run();
}

bool CalcFunction::eval(const double* inValues, double* outValues) {
    // Checked before anything is pushed, so a refused nested call leaves the operands of the outer
    // one as they were.
    if (mProcedure.isNull() || mRunning) return false;
    if (mInputs > kMaxStackArgs || mOutputs > kMaxStackArgs) return false;
    const KeepAlive theKeep(*this);
    ObjStack& theStack = mCtx.operands();
    const int32_t theBase = theStack.depth();
    for (int i = 0; i < mInputs; ++i) {
        if (!theStack.pushReal(clampToPair(inValues[i], &mDomain[2 * i]))) {
            // A push that fails partway takes back the inputs already pushed.
            theStack.pop(theStack.depth() - theBase);
            return false;
        }
    }
    const bool theRan = run();
    // The results are what the procedure left above the operands it was given; anything else it left
    // goes, so that the operator whose colour is converted finds its own operands.
    const int32_t theLeft = theStack.depth() - theBase;
    // Extra values are allowed and the topmost mOutputs count: with one output and three values
    // left, top(0) is the result and all three are popped below.
    bool theGood = theRan && theLeft >= mOutputs;
    for (int i = 0; theGood && i < mOutputs; ++i) {
        const PSObject& theResult = theStack.top(mOutputs - 1 - i);
        // The first result that is not a number ends the loop, and outValues may then be partly
        // written.
        theGood = theResult.isNumber();
        if (theGood) outValues[i] = clampToPair(theResult.numberValue(), &mRange[2 * i]);
    }
    if (theLeft > 0) theStack.pop(theLeft);
    return theGood;
}

void CalcFunction::getDomain(double outDomain[2]) const {
    if (mInputs == 0) return PSFunction::getDomain(outDomain);
    outDomain[0] = mDomain[0];
    outDomain[1] = mDomain[1];
}

void CalcFunction::markVM(PSContext& ioContext, int inMode) const { mProcedure.mark(ioContext, inMode); }

CachedCalcFunction::CachedCalcFunction(PSContext& ioContext, const PSObject& inProcedure, const double* inDomain,
                                       const double* inRange)
    : CalcFunction(ioContext, 1, 1, inProcedure, inDomain, inRange) {
    const double theWidth = mDomain[1] - mDomain[0];
    // Domain (0, 1) gives a scale of 4095; a domain of no width gives 0, which sends every input
    // to cell 0.
    mScale = theWidth != 0 ? (kCells - 1) / theWidth : 0;
    reset();
}

// Only the bits are cleared. A value in mCells means nothing until its bit is set, so lookup must
// test the bit first.
void CachedCalcFunction::reset() { std::memset(mFilled, 0, sizeof mFilled); }

int CachedCalcFunction::cellOf(double inValue) const {
    // Truncates without rounding: over (0, 1) an input of 0.5 gives 2047.5 and so cell 2047.
    const double theCell = (clampToPair(inValue, mDomain) - mDomain[0]) * mScale;
    return std::clamp(static_cast<int>(theCell), 0, kCells - 1);
}

bool CachedCalcFunction::lookup(double inValue, double& outValue) const {
    const int theCell = cellOf(inValue);
    // One bit per cell in 64-bit words: cell 130 is bit 2 of word 2.
    if (!(mFilled[theCell / 64] >> (theCell % 64) & 1)) return false;
    outValue = mCells[theCell];
    return true;
}

bool CachedCalcFunction::eval(const double* inValues, double* outValues) {
    if (lookup(inValues[0], outValues[0])) return true;
    // The base eval lets go of its own hold when it returns, but the cell is written after that,
    // so a hold is needed here too.
    const KeepAlive theKeep(*this);
    // A failure leaves the cell empty, and the next input that falls into it runs the procedure
    // again.
    if (!CalcFunction::eval(inValues, outValues)) return false;
    const int theCell = cellOf(inValues[0]);
    mCells[theCell] = outValues[0];
    mFilled[theCell / 64] |= uint64_t{1} << (theCell % 64);
    return true;
}

FunctionTable::FunctionTable(const Ref<PSFunction>& inSource, int inEntries)
    : PSFunction(inSource ? inSource->inputs() : 0, inSource ? inSource->outputs() : 0),
      mSource(inSource),
      mEntries(inEntries) {
    // At least two entries keep the divisor in fillAll from being zero, and the kMaxArgs limit
    // lets one entry fit the local array of evalSpans.
    if (!inSource || inSource->error() != PSError::noerror || mInputs != 1 || mOutputs < 1 || mOutputs > kMaxArgs ||
        inEntries < 2 || inEntries > kMaxEntries) {
        mError = PSError::rangecheck;
        mSource.reset();
        mInputs = mOutputs = 0;
        mDomain[0] = 0;
        mDomain[1] = 1;
        mScale = 0;
        return;
    }
    inSource->getDomain(mDomain);
    const double theWidth = mDomain[1] - mDomain[0];
    mScale = theWidth != 0 ? (inEntries - 1) / theWidth : 0;
    mFilled.assign(static_cast<size_t>(inEntries), false);
    mValues.assign(static_cast<size_t>(inEntries) * mOutputs, 0);
}

int FunctionTable::cellOf(double inValue) const {
    // The added 0.5 rounds to the nearest entry: with 5 entries over (0, 1), 0.3 gives 1.7 and
    // cell 1, while 0.4 gives 2.1 and cell 2.
    const double theCell = (clampToPair(inValue, mDomain) - std::min(mDomain[0], mDomain[1])) * mScale + 0.5;
    return std::clamp(static_cast<int>(theCell), 0, mEntries - 1);
}

bool FunctionTable::fillAll() {
    if (!mSource) return mError == PSError::noerror;
    // Moving the reference to a local lets go of the source on success and on failure alike.
    const Ref<PSFunction> theSource = std::move(mSource);
    const double theStep = (mDomain[1] - mDomain[0]) / (mEntries - 1);
    for (int k = 0; k < mEntries; ++k) {
        const double theInput = mDomain[0] + k * theStep;
        if (!theSource->eval(&theInput, &mValues[static_cast<size_t>(k) * mOutputs])) return false;
        mFilled[k] = true;
    }
    return true;
}

bool FunctionTable::eval(const double* inValues, double* outValues) {
    if (mError != PSError::noerror) return false;
    const int theCell = cellOf(inValues[0]);
    double* theEntry = &mValues[static_cast<size_t>(theCell) * mOutputs];
    if (!mFilled[theCell]) {
        // The source sees the input itself, not the middle of the cell. A failure leaves the cell
        // unfilled, whatever was written to the entry.
        if (!mSource || !mSource->eval(inValues, theEntry)) return false;
        mFilled[theCell] = true;
    }
    std::copy(theEntry, theEntry + mOutputs, outValues);
    return true;
}

void FunctionTable::evalSpans(const PlaneSpan& ioSpan) {
    if (mOutputs > ioSpan.count && ioSpan.count > 0) return;
    double theOut[kMaxArgs];
    for (int x = ioSpan.first; x <= ioSpan.last; ++x) {
        // The input is copied because output 0 goes to the same plane.
        const double theIn = ioSpan.planes[0][x];
        if (!eval(&theIn, theOut)) continue;
        for (int i = 0; i < mOutputs; ++i) ioSpan.planes[i][x] = theOut[i];
    }
}

void FunctionTable::getDomain(double outDomain[2]) const {
    outDomain[0] = mDomain[0];
    outDomain[1] = mDomain[1];
}

void FunctionTable::markVM(PSContext& ioContext, int inMode) const {
    // After fillAll no source is left, and the stored numbers need no marking.
    if (mSource) mSource->markVM(ioContext, inMode);
}
