// FunctionType 0: outputs interpolated in a table of samples, linearly (Order 1) or along a uniform
// cubic B-spline through the samples (Order 3: smooth, but not through the inner samples).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/filter/DataSources.h"
#include "pssrc/filter/FilterParams.h"
#include "pssrc/func/FunctionKinds.h"

namespace {

// Inputs of a sampled function: a linear one weighs 2^m samples per evaluation, a cubic one 4^m.
constexpr int kMaxLinearInputs = 12;
// Both limits come to the same work: 2^12 and 4^6 are each 4096 samples per evaluation.
constexpr int kMaxCubicInputs = 6;

// The ends may come in either order, and NaN gives the lower one, so a clamped value can be
// converted to an integer.
double clampTo(double inValue, double inA, double inB) {
    const double theLow = std::min(inA, inB), theHigh = std::max(inA, inB);
    return inValue > theLow ? (inValue < theHigh ? inValue : theHigh) : theLow;
}

// Samples along one input with their weights: at most four.
struct Weights {
    int64_t offset[4];
    double weight[4];
    int count = 0;
    // Adding to an offset already present is what keeps the arrays within four entries: a cubic
    // segment makes up to eight contributions, but they fall on samples d - 1 to d + 2 only.
    void add(int64_t inOffset, double inWeight) {
        for (int i = 0; i < count; ++i) {
            if (offset[i] == inOffset) {
                weight[i] += inWeight;
                return;
            }
        }
        offset[count] = inOffset;
        weight[count++] = inWeight;
    }
};

// Starts empty and is usable only once build has returned noerror. After that eval works from the
// stored samples alone: weigh picks the samples and weights along each input, accumulate sums
// their combinations, and the sums are decoded and clamped.
class SampledFunction : public PSFunction {
public:
    explicit SampledFunction(PSContext& ioContext) : PSFunction(0, 0), mCharge(ioContext) {}

    // The order of the steps matters: Domain sets mInputs, which Size is checked against, Range
    // sets mOutputs, which the sample count needs, and the data is read last, when the entries
    // have passed their checks.
    PSError build(PSContext& ioContext, const PSObject& inDict) {
        PSObject theSource;
        if (inDict.dictGetByName(ioContext, "DataSource", theSource) != PSError::noerror) return PSError::undefined;
        PSObject theBits;
        if (inDict.dictGetByName(ioContext, "BitsPerSample", theBits) != PSError::noerror) return PSError::undefined;
        if (!theBits.isInt()) return PSError::typecheck;
        mBits = theBits.mValue.i;
        if (mBits != 1 && mBits != 2 && mBits != 4 && mBits != 8 && mBits != 12 && mBits != 16 && mBits != 24 &&
            mBits != 32)
            return PSError::rangecheck;
        MV_TRY(functionNumbers(ioContext, inDict, "Domain", true, 2 * kMaxArgs, mDomain));
        // The numbers are (low, high) pairs, so an odd count is refused; 2 * kMaxArgs numbers make
        // at most 32 inputs.
        if (mDomain.empty() || mDomain.size() % 2) return PSError::rangecheck;
        mInputs = static_cast<int>(mDomain.size() / 2);
        MV_TRY(readSizes(ioContext, inDict));
        MV_TRY(functionNumbers(ioContext, inDict, "Range", true, 2 * kMaxArgs, mRange));
        if (mRange.empty() || mRange.size() % 2) return PSError::rangecheck;
        mOutputs = static_cast<int>(mRange.size() / 2);
        MV_TRY(functionNumbers(ioContext, inDict, "Encode", false, 2 * kMaxArgs, mEncode));
        if (mEncode.empty()) {
            // Without Encode the domain spans the whole table: an input of 5 samples gets (0, 4).
            for (int i = 0; i < mInputs; ++i) mEncode.insert(mEncode.end(), {0.0, static_cast<double>(mSizes[i] - 1)});
        }
        // weigh reads one Encode pair per input without checking, so the sizes must match; the
        // same holds for Decode and the outputs in eval.
        if (mEncode.size() != mDomain.size()) return PSError::rangecheck;
        MV_TRY(functionNumbers(ioContext, inDict, "Decode", false, 2 * kMaxArgs, mDecode));
        if (mDecode.empty()) mDecode = mRange;
        if (mDecode.size() != mRange.size()) return PSError::rangecheck;
        PSObject theOrder;
        mOrder = 1;
        if (inDict.dictGetByName(ioContext, "Order", theOrder) == PSError::noerror) {
            if (!theOrder.isInt()) return PSError::typecheck;
            if (theOrder.mValue.i != 1 && theOrder.mValue.i != 3) return PSError::rangecheck;
            mOrder = theOrder.mValue.i;
        }
        // Also keeps mInputs within the weights array that eval has on its stack.
        if (mInputs > (mOrder == 3 ? kMaxCubicInputs : kMaxLinearInputs)) return PSError::limitcheck;
        return readSamples(ioContext, theSource);
    }

    bool eval(const double* inValues, double* outValues) override {
        Weights theWeights[kMaxLinearInputs];
        for (int i = 0; i < mInputs; ++i) weigh(i, inValues[i], theWeights[i]);
        // accumulate adds to what is there, so the outputs must start at zero.
        std::fill(outValues, outValues + mOutputs, 0.0);
        accumulate(theWeights, mInputs - 1, 0, 1.0, outValues);
        const double theMax = mBits == 32 ? 4294967295.0 : static_cast<double>((uint64_t{1} << mBits) - 1);
        for (int j = 0; j < mOutputs; ++j) {
            // Maps 0..theMax onto the Decode pair: with 8 bits theMax is 255, so a sum of 51 under
            // Decode (0, 1) becomes 0.2.
            const double theDecoded = mDecode[2 * j] + outValues[j] / theMax * (mDecode[2 * j + 1] - mDecode[2 * j]);
            outValues[j] = clampTo(theDecoded, mRange[2 * j], mRange[2 * j + 1]);
        }
        return true;
    }
    bool wantsTable() const override { return false; }
    void getDomain(double outDomain[2]) const override {
        outDomain[0] = mDomain[0];
        outDomain[1] = mDomain[1];
    }

private:
    // Size: an array of one positive integer per input, or a single number for one input.
    PSError readSizes(PSContext& ioContext, const PSObject& inDict) {
        PSObject theSize;
        if (inDict.dictGetByName(ioContext, "Size", theSize) != PSError::noerror) return PSError::undefined;
        std::vector<double> theSizes;
        if (theSize.isNumber()) {
            theSizes.push_back(theSize.numberValue());
        } else if (theSize.type() == OT_ARRAY || theSize.type() == OT_PACKEDARRAY) {
            MV_TRY(functionNumbers(ioContext, inDict, "Size", true, 2 * kMaxArgs, theSizes));
        } else {
            return PSError::rangecheck;
        }
        if (static_cast<int>(theSizes.size()) != mInputs) return PSError::rangecheck;
        int64_t theCount = 1;
        for (const double theValue : theSizes) {
            // Written as a negated comparison so that NaN is refused as well.
            if (!(theValue >= 1) || theValue != std::trunc(theValue)) return PSError::rangecheck;
            // Tested before the conversion to an integer, and it bounds each factor: the product
            // below is at most 2^22 * 2^22 = 2^44 before it is checked, so it cannot overflow.
            if (theValue > static_cast<double>(kMaxSampleValues)) return PSError::limitcheck;
            mSizes.push_back(static_cast<int64_t>(theValue));
            // The first input varies fastest: sizes 4 and 3 give strides 1 and 4, so sample (2, 1)
            // is number 2 + 4 = 6 of 12.
            mStrides.push_back(theCount);
            theCount *= mSizes.back();
            if (theCount > kMaxSampleValues) return PSError::limitcheck;
        }
        mSampleCount = theCount;
        return PSError::noerror;
    }

    // The samples, BitsPerSample bits each, most significant first, without alignment; data that ends
    // early leaves the rest 0.
    PSError readSamples(PSContext& ioContext, const PSObject& inSource) {
        // At most 2^22 samples of 32 outputs, which 64 bits hold easily before the limit is
        // tested.
        const int64_t theValues = mSampleCount * mOutputs;
        if (theValues > kMaxSampleValues) return PSError::limitcheck;
        // Strings and procedures get a stream of their own, held here (a collection while a procedure
        // runs must not reclaim it); a file lends its own.
        CPSStream* theStream = makeDataSource(ioContext, inSource, StreamMode::Read, ExtLink::No);
        if (!theStream) return PSError::typecheck;
        // Stays null for a file, so the stream of a file is not deleted on return.
        std::unique_ptr<CPSStream> theOwned(inSource.type() == OT_FILE ? nullptr : theStream);
        // The memory is charged before it is allocated.
        mCharge.set(static_cast<size_t>(theValues) * sizeof(double));
        mSamples.assign(static_cast<size_t>(theValues), 0.0);
        StreamBitReader theReader(*theStream);
        for (double& theSample : mSamples) {
            PSError theError = PSError::noerror;
            const uint32_t theValue = theReader.readBits(mBits, theError);
            if (theError != PSError::noerror) break;
            theSample = theValue;
        }
        return PSError::noerror;
    }

    // The samples input i weighs for input value x, and their weights.
    void weigh(int i, double x, Weights& outWeights) const {
        const int64_t theLast = mSizes[i] - 1;
        double e = clampTo(x, mDomain[2 * i], mDomain[2 * i + 1]);
        const double theWidth = mDomain[2 * i + 1] - mDomain[2 * i];
        // Example: Domain (0, 1), Encode (0, 4) and x = 0.3 give e = 1.2, so d = 1 and f = 0.2. A
        // domain of no width takes the first Encode value instead of dividing by zero.
        e = theWidth != 0 ? mEncode[2 * i] + (e - mDomain[2 * i]) * (mEncode[2 * i + 1] - mEncode[2 * i]) / theWidth
                          : mEncode[2 * i];
        // Encode may point outside the table; this brings e back to 0..theLast, so every offset
        // made below exists.
        e = clampTo(e, 0, static_cast<double>(theLast));
        const int64_t d = std::min<int64_t>(static_cast<int64_t>(e), theLast);
        const double f = e - static_cast<double>(d);
        const int64_t theStride = mStrides[i];
        outWeights.count = 0;
        // The last sample has no neighbour at d + 1. An input of a single sample always ends here.
        if (d == theLast) {
            outWeights.add(d * theStride, 1);
            return;
        }
        if (mOrder == 1) {
            // With f = 0.2 sample d weighs 0.8 and the next one 0.2.
            outWeights.add(d * theStride, 1 - f);
            outWeights.add((d + 1) * theStride, f);
            return;
        }
        // The Bezier form of the B-spline segment from sample d to d + 1: the knots at the ends (a sample
        // itself at the first and the last), the thirds between.
        const double g = 1 - f;
        // The cubic Bernstein weights, which sum to 1: at f = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
        const double theB[4] = {g * g * g, 3 * f * g * g, 3 * f * f * g, f * f * f};
        const auto addKnot = [&](int64_t inSample, double inWeight) {
            // An end knot is the sample itself, which also keeps the offsets below from reaching
            // sample -1 or theLast + 1.
            if (inSample == 0 || inSample == theLast) {
                outWeights.add(inSample * theStride, inWeight);
                return;
            }
            outWeights.add((inSample - 1) * theStride, inWeight / 6);
            outWeights.add(inSample * theStride, inWeight * 4 / 6);
            outWeights.add((inSample + 1) * theStride, inWeight / 6);
        };
        addKnot(d, theB[0]);
        // The inner control points lie one and two thirds of the way from d to d + 1. Between
        // inner knots at f = 0.5 the merged weights are 1/48, 23/48, 23/48 and 1/48.
        outWeights.add(d * theStride, theB[1] * 2 / 3 + theB[2] / 3);
        outWeights.add((d + 1) * theStride, theB[1] / 3 + theB[2] * 2 / 3);
        addKnot(d + 1, theB[3]);
    }

    // Adds the weighted samples along inputs inInput down to 0 from inOffset into ioOut.
    void accumulate(const Weights* inWeights, int inInput, int64_t inOffset, double inWeight, double* ioOut) const {
        // Each input has added its offset by now, so inOffset is the number of one sample and
        // inWeight the product of its weights.
        if (inInput < 0) {
            const double* theSample = &mSamples[static_cast<size_t>(inOffset) * mOutputs];
            for (int j = 0; j < mOutputs; ++j) ioOut[j] += inWeight * theSample[j];
            return;
        }
        const Weights& theWeights = inWeights[inInput];
        for (int k = 0; k < theWeights.count; ++k) {
            // Skipping a zero weight saves the whole subtree under it, as when an input falls
            // exactly on a sample in linear order.
            if (theWeights.weight[k] == 0) continue;
            accumulate(inWeights, inInput - 1, inOffset + theWeights.offset[k], inWeight * theWeights.weight[k], ioOut);
        }
    }

    MemoryCharge mCharge;
    int mBits = 8;
    int mOrder = 1;
    // Low and high alternate: one pair per input in mDomain and mEncode, one per output in mRange
    // and mDecode.
    std::vector<double> mDomain, mRange, mEncode, mDecode;
    // A stride counts samples, not values; accumulate multiplies by mOutputs at the end.
    std::vector<int64_t> mSizes, mStrides;
    int64_t mSampleCount = 0;
    std::vector<double> mSamples;  // sample-major: the n outputs of one sample together
};

}  // namespace

PSError makeSampledFunction(PSContext& ioContext, const PSObject& inDict, Ref<PSFunction>& outFunction) {
    const auto theFunction = makeRef<SampledFunction>(ioContext);
    MV_TRY(theFunction->build(ioContext, inDict));
    // Assigned only after build has succeeded, so a failure leaves the caller's reference as it
    // was.
    outFunction = Ref<PSFunction>(theFunction.get());
    return PSError::noerror;
}
