/*
 * Builds function objects from PostScript dictionaries and arrays and evaluates them. makeFunction
 * enters makeFunctionAt, which picks a class by object type and FunctionType; stitched functions
 * and arrays call it again for their members, one level deeper. Each constructor runs its build
 * method and keeps the outcome in mError, which makeFunctionAt checks before it hands the object
 * out. The eval methods therefore rely on the sizes and orders that build has checked, and return
 * false when a result cannot be computed.
 */
#include "pssrc/func/FunctionKinds.h"

#include <algorithm>
#include <cmath>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/func/Calculator.h"

namespace {

// The bounds may come in either order. NaN fails the first comparison and so yields the low bound:
// NaN with 0 and 1 gives 0.
double clampTo(double inValue, double inA, double inB) {
    const double theLow = std::min(inA, inB), theHigh = std::max(inA, inB);
    return inValue > theLow ? (inValue < theHigh ? inValue : theHigh) : theLow;
}

// Each output clamped to its Range pair, when a Range was given.
void clampToRange(const std::vector<double>& inRange, int inCount, double* ioValues) {
    // A Range that is present must hold two numbers per output; the build methods check this, and
    // nothing here does.
    if (inRange.empty()) return;
    for (int j = 0; j < inCount; ++j) ioValues[j] = clampTo(ioValues[j], inRange[2 * j], inRange[2 * j + 1]);
}

// Declared ahead because the build methods of StitchFunction and FunctionArray call it for their
// members, while its body needs those classes complete.
PSError makeFunctionAt(PSContext& ioContext, const PSObject& inObject, Ref<PSFunction>& outFunction, int inDepth);

// FunctionType 2: C0 + x^N (C1 - C0) per output.
class ExpFunction : public PSFunction {
public:
    // The number of outputs stays 0 until build has read C0 and C1. A constructor cannot return an
    // error, so it is left in mError.
    ExpFunction(PSContext& ioContext, const PSObject& inDict) : PSFunction(1, 0) {
        mError = build(ioContext, inDict);
    }

    bool eval(const double* inValues, double* outValues) override {
        // With N 2, C0 0 and C1 10, an input of 0.5 gives the factor 0.25 and the output 2.5; an
        // input of 3 under Domain 0 1 is first cut to 1 and gives 10.
        const double x = clampTo(inValues[0], mDomain[0], mDomain[1]);
        const double theFactor = mN == 1.0 ? x : std::pow(x, mN);
        // Domain is not checked against N in build, so 0 with a negative N, or a negative input
        // with a fractional N, is caught here.
        if (!std::isfinite(theFactor)) return false;
        for (int j = 0; j < mOutputs; ++j) outValues[j] = mC0[j] + theFactor * (mC1[j] - mC0[j]);
        clampToRange(mRange, mOutputs, outValues);
        return true;
    }
    bool wantsTable() const override { return false; }
    void getDomain(double outDomain[2]) const override {
        outDomain[0] = mDomain[0];
        outDomain[1] = mDomain[1];
    }

private:
    // C0 or C1: a number (one output) or an array; empty when absent.
    static PSError coefficients(PSContext& ioContext, const PSObject& inDict, const char* inKey,
                                std::vector<double>& outValues) {
        PSObject theValue;
        // A failed lookup is no error here; the empty list tells build to fill in the default. An
        // empty array in the dictionary ends up the same way.
        if (inDict.dictGetByName(ioContext, inKey, theValue) != PSError::noerror) {
            outValues.clear();
            return PSError::noerror;
        }
        if (theValue.isNumber()) {
            outValues.assign(1, theValue.numberValue());
            return PSError::noerror;
        }
        return functionNumbers(ioContext, inDict, inKey, true, kMaxArgs, outValues);
    }

    PSError build(PSContext& ioContext, const PSObject& inDict) {
        std::vector<double> theDomain;
        MV_TRY(functionNumbers(ioContext, inDict, "Domain", true, 64, theDomain));
        if (theDomain.size() != 2) return PSError::rangecheck;
        mDomain[0] = theDomain[0];
        mDomain[1] = theDomain[1];
        PSObject theN;
        if (inDict.dictGetByName(ioContext, "N", theN) != PSError::noerror) return PSError::undefined;
        if (!theN.isNumber()) return PSError::typecheck;
        mN = theN.numberValue();
        MV_TRY(coefficients(ioContext, inDict, "C0", mC0));
        MV_TRY(coefficients(ioContext, inDict, "C1", mC1));
        // The missing list takes its length from the other: three numbers in C1 and no C0 give C0
        // as 0 0 0. With both absent there is one output, x to the power N. The order matters,
        // because the C1 default reads the size of C0 after it has been filled.
        if (mC0.empty()) mC0.assign(mC1.empty() ? 1 : mC1.size(), 0.0);
        if (mC1.empty()) mC1.assign(mC0.size(), 1.0);
        if (mC0.size() != mC1.size() || mC0.empty()) return PSError::rangecheck;
        mOutputs = static_cast<int>(mC0.size());
        MV_TRY(functionNumbers(ioContext, inDict, "Range", false, 2 * kMaxArgs, mRange));
        if (!mRange.empty() && mRange.size() != 2 * mC0.size()) return PSError::rangecheck;
        return PSError::noerror;
    }

    double mDomain[2] = {0, 1};
    double mN = 1;
    std::vector<double> mC0, mC1, mRange;
};

// FunctionType 3: one-input functions over the intervals that Bounds cut Domain into.
class StitchFunction : public PSFunction {
public:
    // Also caps the Bounds and Encode arrays that build reads.
    static constexpr size_t kMaxFunctions = 256;

    StitchFunction(PSContext& ioContext, const PSObject& inDict, int inDepth) : PSFunction(1, 0) {
        mError = build(ioContext, inDict, inDepth);
    }

    // With Domain 0 1, Bounds 0.5 and Encode 0 1 1 0, an input of 0.75 falls in interval 1, whose
    // scale is -2, so the second function gets 0.25 * -2 + 1 = 0.5. Inputs outside Domain get the
    // encoded value of the nearer end, the same as clamping them first.
    bool eval(const double* inValues, double* outValues) override {
        const size_t k = mFunctions.size();
        const double x = inValues[0];
        double theInput;
        size_t i = 0;
        if (!(x >= mBounds[0])) {  // below Domain, or NaN
            theInput = mEncode[0];
        } else if (x > mBounds[k]) {
            i = k - 1;
            theInput = mEncode[2 * k - 1];
        } else {
            // An input on an inner bound belongs to the interval below it.
            while (i + 1 < k && x > mBounds[i + 1]) ++i;
            theInput = (x - mBounds[i]) * mScales[i] + mEncode[2 * i];
        }
        if (!mFunctions[i]->eval(&theInput, outValues)) return false;
        clampToRange(mRange, mOutputs, outValues);
        return true;
    }
    void getDomain(double outDomain[2]) const override {
        outDomain[0] = mBounds.front();
        outDomain[1] = mBounds.back();
    }
    // A container has to pass this call on, since its members may hold VM objects of their own.
    // ExpFunction and CalculatorFunction keep only plain numbers and instructions, so they do not
    // override it.
    void markVM(PSContext& ioContext, int inMode) const override {
        for (const Ref<PSFunction>& theFunction : mFunctions) theFunction->markVM(ioContext, inMode);
    }

private:
    PSError build(PSContext& ioContext, const PSObject& inDict, int inDepth) {
        std::vector<double> theDomain;
        MV_TRY(functionNumbers(ioContext, inDict, "Domain", true, 64, theDomain));
        // Unlike ExpFunction, the order matters here, because Domain supplies the outer ends of
        // the sorted bounds. Equal ends are accepted, and the negated test also refuses NaN.
        if (theDomain.size() != 2 || !(theDomain[0] <= theDomain[1])) return PSError::rangecheck;
        PSObject theFunctions;
        if (inDict.dictGetByName(ioContext, "Functions", theFunctions) != PSError::noerror) return PSError::undefined;
        if (theFunctions.type() != OT_ARRAY && theFunctions.type() != OT_PACKEDARRAY) return PSError::typecheck;
        const size_t k = theFunctions.mLen;
        if (k == 0) return PSError::rangecheck;
        if (k > kMaxFunctions) return PSError::limitcheck;
        for (size_t i = 0; i < k; ++i) {
            PSObject theElement;
            theFunctions.get(static_cast<int32_t>(i), theElement);
            Ref<PSFunction> theFunction;
            MV_TRY(makeFunctionAt(ioContext, theElement, theFunction, inDepth + 1));
            // eval hands each member the address of a single double, so a member that read more
            // inputs would run past it.
            if (theFunction->inputs() != 1) return PSError::rangecheck;
            // The first member sets the number of outputs and the others must match it, because
            // whichever one is chosen fills the same output array and is clamped by the same
            // Range.
            if (i == 0) mOutputs = theFunction->outputs();
            if (theFunction->outputs() != mOutputs) return PSError::rangecheck;
            mFunctions.push_back(theFunction);
        }
        std::vector<double> theBounds;
        MV_TRY(functionNumbers(ioContext, inDict, "Bounds", true, kMaxFunctions, theBounds));
        // k intervals have k - 1 inner bounds; a single function still needs a Bounds array, an
        // empty one.
        if (theBounds.size() != k - 1) return PSError::typecheck;
        MV_TRY(functionNumbers(ioContext, inDict, "Encode", true, 2 * kMaxFunctions, mEncode));
        if (mEncode.size() != 2 * k) return PSError::rangecheck;
        MV_TRY(functionNumbers(ioContext, inDict, "Range", false, 2 * kMaxArgs, mRange));
        if (!mRange.empty() && mRange.size() != 2 * static_cast<size_t>(mOutputs)) return PSError::typecheck;
        // With the Domain ends added, interval i runs from mBounds[i] to mBounds[i + 1] for every
        // i, so eval needs no special case for the first and last.
        mBounds.push_back(theDomain[0]);
        mBounds.insert(mBounds.end(), theBounds.begin(), theBounds.end());
        mBounds.push_back(theDomain[1]);
        for (size_t i = 0; i < k; ++i) {
            if (!(mBounds[i] <= mBounds[i + 1])) return PSError::rangecheck;
            const double theWidth = mBounds[i + 1] - mBounds[i];
            // A zero-width interval gets scale 0 instead of a division by zero, so its function
            // receives the start of its Encode pair.
            mScales.push_back(theWidth > 0 ? (mEncode[2 * i + 1] - mEncode[2 * i]) / theWidth : 0);
        }
        return PSError::noerror;
    }

    std::vector<Ref<PSFunction>> mFunctions;
    std::vector<double> mBounds;  // Domain[0], Bounds ..., Domain[1]
    std::vector<double> mEncode;
    std::vector<double> mScales;
    std::vector<double> mRange;
};

// An array of functions: each member takes its own slice of the inputs and gives its own of the outputs.
class FunctionArray : public PSFunction {
public:
    FunctionArray(PSContext& ioContext, const PSObject& inArray, int inDepth) : PSFunction(0, 0) {
        mError = build(ioContext, inArray, inDepth);
    }

    // Offsets advance by each member's own counts: after a member with 1 input and 3 outputs, the
    // next reads from inValues + 1 and writes from outValues + 3. The order of mMembers is thus
    // the layout of both arrays.
    bool eval(const double* inValues, double* outValues) override {
        int theIn = 0, theOut = 0;
        for (const Ref<PSFunction>& theMember : mMembers) {
            if (!theMember->eval(inValues + theIn, outValues + theOut)) return false;
            theIn += theMember->inputs();
            theOut += theMember->outputs();
        }
        return true;
    }
    // Reports the first member's domain only. front() is valid because build refuses an empty
    // array.
    void getDomain(double outDomain[2]) const override { mMembers.front()->getDomain(outDomain); }
    void markVM(PSContext& ioContext, int inMode) const override {
        for (const Ref<PSFunction>& theMember : mMembers) theMember->markVM(ioContext, inMode);
    }

private:
    PSError build(PSContext& ioContext, const PSObject& inArray, int inDepth) {
        if (inArray.mLen == 0) return PSError::rangecheck;
        if (inArray.mLen > kMaxArgs) return PSError::limitcheck;
        for (int i = 0; i < inArray.mLen; ++i) {
            PSObject theElement;
            inArray.get(i, theElement);
            Ref<PSFunction> theMember;
            MV_TRY(makeFunctionAt(ioContext, theElement, theMember, inDepth + 1));
            mInputs += theMember->inputs();
            mOutputs += theMember->outputs();
            // Tested after each member, so the totals never grow far past the limit before the
            // build stops.
            if (mInputs > kMaxArgs || mOutputs > kMaxArgs) return PSError::limitcheck;
            mMembers.push_back(theMember);
        }
        return PSError::noerror;
    }

    std::vector<Ref<PSFunction>> mMembers;
};

// FunctionType 4: the program of DataSource run by the calculator's own evaluator.
class CalculatorFunction : public PSFunction {
public:
    CalculatorFunction(PSContext& ioContext, const PSObject& inDict) : PSFunction(0, 0) {
        mError = build(ioContext, inDict);
    }

    bool eval(const double* inValues, double* outValues) override {
        // The fixed buffer is large enough because build reads at most 2 * kMaxArgs numbers from
        // Domain, two per input.
        double theInputs[kMaxArgs];
        for (int i = 0; i < mInputs; ++i) theInputs[i] = clampTo(inValues[i], mDomain[2 * i], mDomain[2 * i + 1]);
        if (!mProgram.run(theInputs, mInputs, outValues, mOutputs)) return false;
        clampToRange(mRange, mOutputs, outValues);
        return true;
    }
    // Only the first input's pair is reported, however many inputs there are.
    void getDomain(double outDomain[2]) const override {
        outDomain[0] = mDomain[0];
        outDomain[1] = mDomain[1];
    }

private:
    PSError build(PSContext& ioContext, const PSObject& inDict) {
        MV_TRY(functionNumbers(ioContext, inDict, "Domain", true, 2 * kMaxArgs, mDomain));
        // Range is required here, unlike in the other types, because nothing else tells the number
        // of outputs: Domain with 4 numbers and Range with 6 make a function of 2 inputs and 3
        // outputs.
        MV_TRY(functionNumbers(ioContext, inDict, "Range", true, 2 * kMaxArgs, mRange));
        if (mDomain.empty() || mDomain.size() % 2 || mRange.empty() || mRange.size() % 2) return PSError::rangecheck;
        mInputs = static_cast<int>(mDomain.size() / 2);
        mOutputs = static_cast<int>(mRange.size() / 2);
        std::vector<uint8_t> theText;
        MV_TRY(readProgram(ioContext, inDict, theText));
        return mProgram.compile(theText.data(), theText.size());
    }

    // The bytes of DataSource: a string, or what a file holds up to the end of its first procedure (the
    // file may go on with the rest of a job); over the program limit is a limitcheck (the compiler's).
    static PSError readProgram(PSContext& ioContext, const PSObject& inDict, std::vector<uint8_t>& outText) {
        PSObject theSource;
        if (inDict.dictGetByName(ioContext, "DataSource", theSource) != PSError::noerror) return PSError::undefined;
        if (theSource.type() == OT_STRING) {
            if (!theSource.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
            // A string is taken whole, so anything but white space or comments after its procedure
            // becomes a syntaxerror in compile.
            outText.assign(theSource.mValue.bytes, theSource.mValue.bytes + theSource.mLen);
            return PSError::noerror;
        }
        if (theSource.type() != OT_FILE || !theSource.mValue.stream) return PSError::typecheck;
        CPSStream& theStream = *theSource.mValue.stream;
        if (theStream.mode() != StreamMode::Read) return PSError::invalidaccess;
        int theOpen = 0;
        bool theComment = false;
        // The size is tested before a byte is taken from the stream. Reading can thus reach
        // kMaxText + 1 bytes and no more, which is just enough for compile to answer limitcheck.
        for (int theByte; outText.size() <= CalculatorProgram::kMaxText && (theByte = theStream.getChar()) >= 0;) {
            outText.push_back(static_cast<uint8_t>(theByte));
            // Braces inside a comment must not be counted, or reading would stop too early or run
            // on into the rest of the file.
            if (theComment) {
                theComment = theByte != '\n' && theByte != '\r';
            } else if (theByte == '%') {
                theComment = true;
            } else if (theByte == '{') {
                ++theOpen;
            } else if (theByte == '}' && --theOpen <= 0) {
                // Reading ends right after the closing brace, leaving the stream at the byte that
                // follows. A "}" before any "{" brings the count to -1 and stops as well; compile
                // then refuses the text.
                break;
            }
        }
        // Reaching the end of the file with braces still open is no error here; compile finds the
        // missing "}" and returns syntaxerror.
        return PSError::noerror;
    }

    std::vector<double> mDomain, mRange;
    CalculatorProgram mProgram;
};

PSError makeFunctionAt(PSContext& ioContext, const PSObject& inObject, Ref<PSFunction>& outFunction, int inDepth) {
    // Cleared first and set only on the last step, so after an error the caller holds no function,
    // not even a half-built one.
    outFunction.reset();
    // Besides bounding the native stack, this ends the recursion for an array that contains
    // itself, which would otherwise never finish.
    if (inDepth > kMaxNesting) return PSError::limitcheck;
    Ref<PSFunction> theFunction;
    if (inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY) {
        theFunction = makeRef<PSFunction, FunctionArray>(ioContext, inObject, inDepth);
    } else if (inObject.type() == OT_DICT) {
        if (!inObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        PSObject theType;
        if (inObject.dictGetByName(ioContext, "FunctionType", theType) != PSError::noerror) return PSError::undefined;
        if (!theType.isInt()) return PSError::typecheck;
        switch (theType.mValue.i) {
        case 0: {
            MV_TRY(makeSampledFunction(ioContext, inObject, theFunction));
            break;
        }
        case 2: theFunction = makeRef<PSFunction, ExpFunction>(ioContext, inObject); break;
        case 3: theFunction = makeRef<PSFunction, StitchFunction>(ioContext, inObject, inDepth); break;
        case 4: theFunction = makeRef<PSFunction, CalculatorFunction>(ioContext, inObject); break;
        default: return PSError::undefined;
        }
    } else {
        return PSError::undefined;
    }
    // The object exists even when its build failed; returning here drops the only reference to it.
    if (theFunction->error() != PSError::noerror) return theFunction->error();
    outFunction = theFunction;
    return PSError::noerror;
}

}  // namespace

// The list is cleared first, so an absent optional key gives an empty list and no error. A key
// that is present must be an array of numbers within inMax, even when optional. After a typecheck
// on an element, the numbers before it remain in outNumbers.
PSError functionNumbers(PSContext& ioContext, const PSObject& inDict, const char* inKey, bool inRequired,
                        size_t inMax, std::vector<double>& outNumbers) {
    outNumbers.clear();
    PSObject theArray;
    if (inDict.dictGetByName(ioContext, inKey, theArray) != PSError::noerror)
        return inRequired ? PSError::undefined : PSError::noerror;
    if (theArray.type() != OT_ARRAY && theArray.type() != OT_PACKEDARRAY) return PSError::typecheck;
    if (theArray.mLen > inMax) return PSError::rangecheck;
    for (int i = 0; i < theArray.mLen; ++i) {
        PSObject theElement;
        theArray.get(i, theElement);
        if (!theElement.isNumber()) return PSError::typecheck;
        outNumbers.push_back(theElement.numberValue());
    }
    return PSError::noerror;
}

// The outermost object is level 0; members of arrays and stitched functions count up from there.
PSError makeFunction(PSContext& ioContext, const PSObject& inObject, Ref<PSFunction>& outFunction) {
    return makeFunctionAt(ioContext, inObject, outFunction, 0);
}
