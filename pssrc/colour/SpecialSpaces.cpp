/*
 * Builds the stages that turn Indexed, Separation and DeviceN colours into the components of a
 * base or alternate space, or straight into device planes. Each of the two make functions checks
 * the operand array, lets setClrSpaceObj install the nested space in the chain, then reads that
 * space's first stage for its component count and ranges and adds its own stage to feed it. The
 * nested space must therefore be installed first. Stages that run a PostScript procedure do so
 * through runProcedure, keep results in mutable caches, and use a running flag to stop the
 * procedure from re-entering its own stage.
 */
#include "pssrc/colour/SpecialSpaces.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "pssrc/colour/ClrChain.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/pixel/ScanAl16.h"

namespace {

// Only an executable array counts. A literal array is not a procedure, and as a tint transform it
// goes to makeFunction instead.
bool isProcedure(const PSObject& inObject) {
    return (inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY) && inObject.isExec();
}

// A base or alternate operand: a name, or an array whose first element is a name.
bool namesSpace(const PSObject& inObject) {
    PSObject theFirst;
    if (inObject.type() == OT_NAME) return true;
    return (inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY) && inObject.mLen > 0 &&
           inObject.get(0, theFirst) == PSError::noerror && theFirst.type() == OT_NAME;
}

// The first stage a base or alternate space installed in the chain.
ClrStage* firstStage(const ClrChain& inChain) { return inChain.stage(inChain.firstActive); }

// Clears the running flag of a stage whatever way its procedure ends.
struct RunningFlag {
    // Refers to the stage's own member, so the stage must outlive this object.
    bool& flag;
    explicit RunningFlag(bool& ioFlag) : flag(ioFlag) { flag = true; }
    ~RunningFlag() { flag = false; }
    // A copy would clear the flag when it is destroyed, while the procedure is still running.
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
};

// Runs a lookup or tint procedure on inInputs (pushed as given) and takes inCount numbers from what it
// leaves above them: stackunderflow when it leaves fewer, typecheck for one that is no number. What else
// it left goes. An error of the procedure itself unwinds as the interpreter's errors do.
PSError runProcedure(PSContext& ioContext, const PSObject& inProcedure, const PSObject* inInputs, int inInputCount,
                     int inCount, double* outValues) {
    ObjStack& theStack = ioContext.operands();
    // Taken before the inputs are pushed, so everything above this depth afterwards is what the
    // procedure left, including inputs it did not consume.
    const int32_t theBase = theStack.depth();
    for (int i = 0; i < inInputCount; ++i) {
        if (!theStack.push(inInputs[i])) {
            // Removes only the inputs already pushed, giving the caller back the stack it had.
            theStack.pop(theStack.depth() - theBase);
            return PSError::stackoverflow;
        }
    }
    const bool theRan = ioContext.interpreter().execute(inProcedure);
    // Negative when the procedure took operands that were there before the call. That is less than
    // inCount, so it is reported as stackunderflow.
    const int32_t theLeft = theStack.depth() - theBase;
    PSError theError = !theRan                ? PSError::undefinedresult
                       : theLeft < inCount ? PSError::stackunderflow
                                           : PSError::noerror;
    for (int c = 0; theError == PSError::noerror && c < inCount; ++c) {
        // The last result is on top, so component 0 lies deepest: with inCount 3 the loop reads
        // top(2), top(1), top(0). Anything extra the procedure left beneath these is ignored.
        const PSObject& theResult = theStack.top(inCount - 1 - c);
        // Values are stored as they are read, so after a typecheck outValues may be partly filled
        // and must not be used.
        if (theResult.isNumber()) outValues[c] = theResult.numberValue();
        else theError = PSError::typecheck;
    }
    // Pops the results and any extras, also after an error. Nothing is popped when the depth fell
    // below the starting point.
    if (theLeft > 0) theStack.pop(theLeft);
    return theError;
}

// --- Indexed -------------------------------------------------------------------------------------

class IndexedColor : public ClrStage {
public:
    // The base stage is used only here: its ranges are copied for 8-bit samples, which matches the
    // byte entries of the lookup table.
    IndexedColor(PSContext& ioContext, ClrDef inBase, const ClrStage& inBaseStage, int inHival)
        : ClrStage(&ioContext, ClrDef(CS_Indexed, 1), inBase), mHival(inHival) {
        inBaseStage.defaultRanges(8, inBase.ncomp(), mRanges);
    }

    // One of setTable and setProcedure must be called before the stage converts anything. convert
    // tells the two kinds apart by whether mTable is empty.
    PSError setTable(std::vector<uint8_t> inTable) {
        mTable = std::move(inTable);
        return PSError::noerror;
    }
    void setProcedure(const PSObject& inProcedure) {
        mProcedure = inProcedure;
        // One cell of mOutput.ncomp() values per index from 0 to hival. The cache is not resized
        // afterwards, so a pointer to a cell stays valid while the procedure runs.
        mCache.assign(static_cast<size_t>(mHival + 1) * mOutput.ncomp(), 0);
        mCached.assign(static_cast<size_t>(mHival + 1), false);
    }

    void markVM(PSContext& ioContext, int inMode) const override { mProcedure.mark(ioContext, inMode); }
    // Samples of inBits bits are indexes: 0 .. 2^bits - 1. Rows decoded with these ranges come back as
    // fractions of them (convertLine16).
    void defaultRanges(int inBits, int inCount, double* outPairs) const override {
        // Although const, this call records the sample depth that convertLine16 relies on, so the
        // latest call decides how rows are read. With 4 bits the largest index is 15, and a sample
        // of 7 arrives as 7/15 of 65535, which is 30583, and is turned back into 7.
        mRowMax = std::ldexp(1.0, std::clamp(inBits, 1, 16)) - 1;
        for (int i = 0; i < inCount; ++i) {
            outPairs[2 * i] = 0;
            outPairs[2 * i + 1] = mRowMax;
        }
    }
    void convertLine16(ScanAlClr16& ioRow) const override {
        const int theOut = mOutput.ncomp();
        // Plane 0 holds the index on entry and the first component on return, so at least one
        // plane is needed even before counting the output.
        if (!rowHasPlanes(ioRow, std::max(1, theOut))) return;
        ioRow.mDef = mOutput;
        ClrComp theIndex(mInput, ClrBlend(), 0), theColour;
        for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
            // Rounding is needed because convert truncates. With 3-bit samples, index 3 arrives as
            // 28086, which scales back to 2.99995 and would otherwise select entry 2.
            theIndex.mComp[0] = std::round(ioRow.mPlane[0][x] / 65535.0 * mRowMax);
            convert(theIndex, theColour);
            for (int c = 0; c < theOut; ++c)
                ioRow.mPlane[c][x] = static_cast<uint16_t>(unitClamp(theColour.mComp[c]) * 65535 + 0.5);
        }
    }
    void convert(const ClrComp& inColour, ClrComp& outColour) const override {
        // The colour is complete from here on, so the early return during a nested run still
        // leaves a valid one.
        outColour = ClrComp(mOutput, inColour.mBlend, 0);
        const int theCount = mOutput.ncomp();
        // An index outside 0..hival takes the nearest end; NaN is 0.
        const double theValue = inColour.mComp[0];
        // The limit is applied while the value is still a double, since converting a number too
        // large for int is undefined. An index of 2.9 selects entry 2, and with hival 15 an index
        // of 1e12 selects entry 15.
        const int theIndex = theValue > 0 ? static_cast<int>(std::min<double>(std::trunc(theValue), mHival)) : 0;
        if (!mTable.empty()) {
            for (int c = 0; c < theCount; ++c) {
                const double* thePair = &mRanges[2 * c];
                const uint8_t theByte = mTable[static_cast<size_t>(theIndex) * theCount + c];
                // The byte is spread over the component's range: 51 is a fifth of 255, so it gives
                // 0.2 in a range of 0 to 1 and -60 in a range of -100 to 100.
                outColour.mComp[c] = thePair[0] + theByte / 255.0 * (thePair[1] - thePair[0]);
            }
            return;
        }
        // The procedure writes its results straight into the cache cell; the cell counts as filled
        // only once mCached says so.
        double* theCell = &mCache[static_cast<size_t>(theIndex) * theCount];
        if (!mCached[theIndex]) {
            // A procedure that reaches its own space again while it runs gets the initial colour.
            if (mRunning) return;
            const RunningFlag theFlag(mRunning);
            const PSObject theInput = PSObject::makeInt(theIndex);
            if (const PSError theError = runProcedure(*mCtx, mProcedure, &theInput, 1, theCount, theCell);
                theError != PSError::noerror)
                throw PSException{theError};
            mCached[theIndex] = true;
        }
        std::copy(theCell, theCell + theCount, outColour.mComp);
    }
    int stageIndex() const override { return kIndexedPlace; }

private:

    // The largest valid index, so there are mHival + 1 entries.
    int mHival;
    // Low and high ends of each base component, in pairs.
    double mRanges[2 * kMaxClrComps];
    std::vector<uint8_t> mTable;  // (hival + 1) x count bytes
    PSObject mProcedure;
    mutable std::vector<double> mCache;  // a procedure's results per index
    mutable std::vector<bool> mCached;
    // True while the procedure runs, to catch a procedure that converts a colour through this same
    // stage.
    mutable bool mRunning = false;
    mutable double mRowMax = 255;  // the largest index of a row's samples
};

// The lookup bytes of a string or a file: exactly inNeeded of them, or the message and rangecheck.
PSError lookupBytes(PSContext& ioContext, const PSObject& inLookup, size_t inNeeded, std::vector<uint8_t>& outBytes) {
    if (inLookup.type() == OT_STRING) {
        if (!inLookup.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        // A longer string is accepted and its extra bytes are ignored.
        if (inLookup.mLen < inNeeded) {
            ioContext.message("IndexedColor: stringsize is to small (%d) s/b == %d", static_cast<int>(inLookup.mLen),
                              static_cast<int>(inNeeded));
            return PSError::rangecheck;
        }
        // The bytes are copied, so later changes to the string do not alter the table.
        outBytes.assign(inLookup.mValue.bytes, inLookup.mValue.bytes + inNeeded);
        return PSError::noerror;
    }
    // Anything that is not a string is read as a file here; the caller must have checked the type,
    // since mValue.stream has meaning only for a file.
    CPSStream* theStream = inLookup.mValue.stream;
    if (!theStream || theStream->mode() != StreamMode::Read) return PSError::invalidaccess;
    // A positionable file is read from its start whatever was read from it before, while other
    // streams are read from where they stand.
    if (theStream->isPositionable()) theStream->setPosition(0);
    outBytes.resize(inNeeded);
    const size_t theRead = theStream->readBytes(outBytes.data(), inNeeded);
    if (theRead < inNeeded) {
        ioContext.message("IndexedColor: filesize is to small (%d) s/b == %d", static_cast<int>(theRead),
                          static_cast<int>(inNeeded));
        return PSError::rangecheck;
    }
    return PSError::noerror;
}

// --- Separation and DeviceN ------------------------------------------------------------------------

// The colourants of element 1: one name or string, or (DeviceN) an array of them; names' texts.
PSError colourantNames(const PSObject& inOperand, ClrSpace inSpace, std::vector<PSObject>& outNames) {
    PSObject theNames;
    if (inOperand.get(1, theNames) != PSError::noerror) return PSError::rangecheck;
    const auto isName = [](const PSObject& inObject) {
        return inObject.type() == OT_NAME || inObject.type() == OT_STRING;
    };
    // Separation takes a single name or string, so an array here is a typecheck, even with one
    // element.
    if (inSpace == CS_Separation) {
        if (!isName(theNames)) return PSError::typecheck;
        outNames.push_back(theNames);
        return PSError::noerror;
    }
    if (theNames.type() != OT_ARRAY && theNames.type() != OT_PACKEDARRAY) return PSError::typecheck;
    // An empty array is refused, so every space that gets past this point has at least one tint.
    if (theNames.mLen == 0) return PSError::rangecheck;
    if (theNames.mLen > kMaxColourants) return PSError::limitcheck;
    for (int i = 0; i < theNames.mLen; ++i) {
        PSObject theName;
        if (theNames.get(i, theName) != PSError::noerror || !isName(theName)) return PSError::typecheck;
        outNames.push_back(theName);
    }
    return PSError::noerror;
}

// A colourant's text; longer ones than any device colourant are cut (they match none either way).
std::string textOf(const PSObject& inName) {
    char theText[16];
    if (inName.type() == OT_NAME) return std::string(theText, inName.getNameText(theText, sizeof theText));
    return std::string(reinterpret_cast<const char*>(inName.mValue.bytes), std::min<size_t>(inName.mLen, 15));
}

// The special planes are negative so that a test for >= 0 picks out the real plane numbers.
constexpr int kPlaneAll = -1;
constexpr int kPlaneNone = -2;
// The process colourants that DeviceN keeps at most on the device's own planes.
constexpr int kMaxProcessColourants = 7;

// The device plane a colourant paints on a device of inDevice's space: 0..3, kPlaneAll, kPlaneNone,
// or -3 when the device has no such colourant.
int planeOf(std::string_view inName, ClrSpace inDevice) {
    if (inName == "All") return kPlaneAll;
    if (inName == "None") return kPlaneNone;
    static constexpr std::string_view kGray[] = {"Gray"};
    static constexpr std::string_view kRGB[] = {"Red", "Green", "Blue"};
    static constexpr std::string_view kCMYK[] = {"Cyan", "Magenta", "Yellow", "Black"};
    // Any space other than CMYK and RGB is treated as gray, so callers must pass one of the three
    // device spaces.
    const std::string_view* theNames = inDevice == CS_DeviceCMYK ? kCMYK : inDevice == CS_DeviceRGB ? kRGB : kGray;
    const int theCount = inDevice == CS_DeviceCMYK ? 4 : inDevice == CS_DeviceRGB ? 3 : 1;
    for (int i = 0; i < theCount; ++i) {
        // The match is exact and depends on the device: Yellow is plane 2 on a CMYK device and
        // unknown on an RGB one.
        if (theNames[i] == inName) return i;
    }
    return -3;
}

// Tints straight onto the device's own planes. A converted colour carries the planes its colourants
// name (every plane for All) and the planes it knocks out (the device's others: no ink there).
class SeparationColor : public ClrStage {
public:
    SeparationColor(PSContext& ioContext, ClrDef inSpace, ClrDef inDevice, std::vector<int> inPlanes)
        : ClrStage(&ioContext, inSpace, inDevice), mPlanes(std::move(inPlanes)) {
        // Collects one bit per named plane. Cyan and Black set bits 0 and 3, so mNamed is 9, and
        // with an output mask of 15 mKnockOut is 6, the Magenta and Yellow planes. All sets every
        // bit, and further names cannot remove any.
        for (int thePlane : mPlanes) {
            if (thePlane == kPlaneAll) mNamed = kAllPlanes;
            else if (thePlane >= 0) mNamed = static_cast<uint16_t>(mNamed | (1u << thePlane));
        }
        mKnockOut = static_cast<uint16_t>(~mNamed & mOutput.mMask);
    }

    void convert(const ClrComp& inColour, ClrComp& outColour) const override {
        const bool theSubtractive = mOutput.subtractive() != 0;
        const int theCount = mOutput.ncomp();
        outColour = ClrComp(mOutput, inColour.mBlend, 0);
        outColour.mMask1 = mNamed;
        outColour.mMask2 = mKnockOut;
        // Starts each plane without ink, which is 0 on a subtractive device and 1 on an additive
        // one, so planes no colourant names stay blank.
        for (int c = 0; c < theCount; ++c) outColour.mComp[c] = theSubtractive ? 0 : 1;
        for (size_t i = 0; i < mPlanes.size(); ++i) {
            const double theTint = unitClamp(inColour.mComp[i]);
            // A tint is an amount of ink, so on an additive device it is inverted: a tint of 0.3
            // on a gray device gives 0.7.
            const double theValue = theSubtractive ? theTint : 1 - theTint;
            if (mPlanes[i] == kPlaneAll) {
                // All gives the same value to every component and ends the conversion, overriding
                // colourants handled before it and skipping those after it.
                for (int c = 0; c < theCount; ++c) outColour.mComp[c] = theValue;
                return;
            }
            // None is negative and paints nothing. When a colourant is named twice, the later tint
            // replaces the earlier one.
            if (mPlanes[i] >= 0 && mPlanes[i] < theCount) outColour.mComp[mPlanes[i]] = theValue;
        }
    }
    // The output is already in the device's own space, so this stage stands at the device place
    // and no alternate space is installed.
    int stageIndex() const override { return kDevicePlace; }

private:
    static constexpr uint16_t kAllPlanes = 255;
    std::vector<int> mPlanes;
    uint16_t mNamed = 0;
    uint16_t mKnockOut = 0;
};

// The process-colourant stage, or null when a name is not one of the device's colourants.
Ref<ClrStage> makeProcessStage(PSContext& ioContext, ClrDef inSpace, const std::vector<PSObject>& inNames,
                               ClrDef inDevice) {
    const ClrSpace theDevice = inDevice.space();
    if (theDevice != CS_DeviceGray && theDevice != CS_DeviceRGB && theDevice != CS_DeviceCMYK) return nullptr;
    // Having more colourants than the device has components rules this stage out. A null result is
    // not an error: makeSeparationColor then goes on to the tint transform.
    if (static_cast<int>(inNames.size()) > std::min(kMaxProcessColourants, inDevice.ncomp())) return nullptr;
    std::vector<int> thePlanes;
    for (const PSObject& theName : inNames) {
        const int thePlane = planeOf(textOf(theName), theDevice);
        // One unknown name rejects the whole set, since this stage has no way to show a colourant
        // without a plane.
        if (thePlane == -3) return nullptr;
        thePlanes.push_back(thePlane);
    }
    return makeRef<ClrStage, SeparationColor>(ioContext, inSpace, inDevice, std::move(thePlanes));
}

// Tints through the tint transform onto the alternate space: a function, or a procedure run on the
// tints (exactly for a colour; for rows of one colourant through 256 entries filled as they are met).
class TintXColor : public ClrStage {
public:
    static constexpr int kRowEntries = 256;

    TintXColor(PSContext& ioContext, ClrDef inSpace, ClrDef inAlternate, const Ref<PSFunction>& inFunction,
               const PSObject& inProcedure, const double* inRanges)
        : ClrStage(&ioContext, inSpace, inAlternate), mFunction(inFunction), mProcedure(inProcedure) {
        // Copied because the alternate stage that supplied the ranges is not kept.
        std::copy(inRanges, inRanges + 2 * inAlternate.ncomp(), mRanges);
    }

    void markVM(PSContext& ioContext, int inMode) const override {
        if (mFunction) mFunction->markVM(ioContext, inMode);
        mProcedure.mark(ioContext, inMode);
    }
    void convert(const ClrComp& inColour, ClrComp& outColour) const override {
        outColour.init(mOutput, inColour.mBlend);
        double theTints[kMaxClrComps];
        // Tints outside 0 to 1 are limited before the function or procedure sees them.
        for (int i = 0; i < mCount; ++i) theTints[i] = unitClamp(inColour.mComp[i]);
        double theResults[kMaxClrComps];
        // When tint() gives no result, the colour keeps the values that init gave it.
        if (tint(theTints, theResults)) std::copy(theResults, theResults + mOutput.ncomp(), outColour.mComp);
    }
    void convertLine16(ScanAlClr16& ioRow) const override {
        // The table is indexed by a single tint, so it serves only a procedure with one colourant.
        // Functions and several colourants take the base class's row conversion.
        if (mFunction || mCount != 1) return ClrStage::convertLine16(ioRow);
        const int theOut = mOutput.ncomp();
        if (!rowHasPlanes(ioRow, std::max(1, theOut))) return;
        if (mRow.empty()) {
            mRow.assign(static_cast<size_t>(kRowEntries) * theOut, 0);
            mRowFilled.assign(kRowEntries, false);
        }
        ioRow.mDef = mOutput;
        for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
            // Rounds the 16-bit tint to the nearest of 256 steps: 32768 gives (8355840 + 32767) /
            // 65535 = 128, which stands for a tint of 128/255. The largest product, about 16.7
            // million, fits in an int.
            const int theEntry = (ioRow.mPlane[0][x] * (kRowEntries - 1) + 32767) / 65535;
            double* theValues = &mRow[static_cast<size_t>(theEntry) * theOut];
            if (!mRowFilled[theEntry]) {
                const double theTint = static_cast<double>(theEntry) / (kRowEntries - 1);
                if (!tint(&theTint, theValues)) continue;
                // Marked only after tint() succeeds, so an entry whose procedure failed is tried
                // again rather than reused.
                mRowFilled[theEntry] = true;
            }
            for (int c = 0; c < theOut; ++c)
                ioRow.mPlane[c][x] = static_cast<uint16_t>(unitClamp(theValues[c]) * 65535 + 0.5);
        }
    }
    // The initial colour takes the same path as any other, so it is the tint transform's own
    // result.
    void initComp(const ClrComp& inColour, ClrComp& outColour) const override { convert(inColour, outColour); }
    int stageIndex() const override { return kTintPlace; }

private:
    // The alternate's components of the tints; false when a function fails (or the procedure reaches
    // its own space again while it runs). A failing procedure is the operator's error.
    bool tint(const double* inTints, double* outValues) const {
        if (mFunction) return mFunction->eval(inTints, outValues);
        // A procedure that comes back to this stage while it runs would recurse without end.
        if (mRunning) return false;
        const RunningFlag theFlag(mRunning);
        PSObject theInputs[kMaxClrComps];
        for (int i = 0; i < mCount; ++i) theInputs[i] = PSObject::makeReal(inTints[i]);
        const int theOut = mOutput.ncomp();
        // Results are taken in the order of the alternate's components, so the procedure must
        // leave as many numbers as that space has.
        if (const PSError theError = runProcedure(*mCtx, mProcedure, theInputs, mCount, theOut, outValues);
            theError != PSError::noerror)
            throw PSException{theError};
        for (int c = 0; c < theOut; ++c) {
            // The ends are sorted because std::clamp is undefined when the low bound exceeds the
            // high one. In a range of 0 to 1 a procedure's 1.2 becomes 1. Function results return
            // earlier and do not pass through this limit.
            const double theLow = std::min(mRanges[2 * c], mRanges[2 * c + 1]);
            const double theHigh = std::max(mRanges[2 * c], mRanges[2 * c + 1]);
            outValues[c] = std::clamp(outValues[c], theLow, theHigh);
        }
        return true;
    }

    Ref<PSFunction> mFunction;  // null for a procedure
    PSObject mProcedure;
    double mRanges[2 * kMaxClrComps];  // the alternate's component ranges
    // Holds 256 groups of output components, allocated on the first row that needs them.
    mutable std::vector<double> mRow;  // a one-colourant procedure's entries for rows
    mutable std::vector<bool> mRowFilled;
    mutable bool mRunning = false;
};

// The tint transform of inCount tints onto the alternate stage's inputs: a function object, or null
// for a procedure.
PSError makeTintFunction(PSContext& ioContext, const PSObject& inTint, int inCount, const ClrStage& inAlternate,
                         Ref<PSFunction>& outFunction) {
    // Success with outFunction still null tells the caller that the transform must be run as a
    // procedure.
    if (isProcedure(inTint)) return PSError::noerror;
    const int theOutputs = inAlternate.inputDef().ncomp();
    if (const PSError theError = makeFunction(ioContext, inTint, outFunction); theError != PSError::noerror)
        return theError == PSError::undefined && inTint.type() != OT_DICT ? PSError::typecheck : theError;
    // The function must take one input per colourant and give one output per component of the
    // alternate, because convert passes arrays of just these sizes.
    if (outFunction->inputs() != inCount || outFunction->outputs() != theOutputs) return PSError::rangecheck;
    return PSError::noerror;
}

}  // namespace

PSError makeIndexedColor(PSContext& ioContext, const PSObject& inOperand, ClrDef inOutput,
                         const PSObject& inRendering, int inIntent, ClrChain& ioChain,
                         const ClrSpaceOptions& inOptions) {
    if (inOperand.type() != OT_ARRAY && inOperand.type() != OT_PACKEDARRAY) return PSError::typecheck;
    // With the length known to be 4, the three get calls below stay inside the array.
    if (inOperand.mLen != 4) return PSError::rangecheck;
    PSObject theBase, theHival, theLookup;
    inOperand.get(1, theBase);
    inOperand.get(2, theHival);
    inOperand.get(3, theLookup);
    if (!namesSpace(theBase)) {
        ioContext.message("IndexedColor: base color array is wrong format");
        return PSError::typecheck;
    }
    const ClrDef theBaseDef = clrDefOfObj(ioContext, theBase);
    // An Indexed or Pattern base is refused. Separation and DeviceN are let through and build
    // their own stages in the nested call.
    switch (theBaseDef.space()) {
    case CS_None: return PSError::undefined;
    case CS_Indexed:
    case CS_Pattern: return PSError::typecheck;
    default: break;
    }
    ClrSpaceOptions theOptions = inOptions;
    // The nesting level is raised on a copy, so the nested call sees one more level while the
    // caller's options keep theirs.
    ++theOptions.depth;
    // The base goes in first because its stage supplies the component count and ranges used below.
    // The checks of hival and the lookup come later, so their errors return with the chain already
    // changed.
    MV_TRY(setClrSpaceObj(ioContext, theBaseDef, theBase, inOutput, inRendering, inIntent, ioChain, theOptions));
    const ClrStage* theBaseStage = firstStage(ioChain);
    if (!theBaseStage) return PSError::undefined;
    if (!theHival.isNumber()) {
        ioContext.message("IndexedColor: hival is wrong format");
        return PSError::typecheck;
    }
    // A fractional hival is cut toward zero: 3.7 counts as 3, and -0.5 counts as 0 and is
    // accepted.
    const double theHigh = std::trunc(theHival.numberValue());
    if (theHigh > kMaxHival) {
        ioContext.message("IndexedColor: hival is to big (%d) s/b <= 4096",
                          static_cast<int>(std::min<double>(theHigh, 2147483647.0)));
        return PSError::rangecheck;
    }
    // Written as a negation so that NaN, which fails every comparison, is refused along with
    // negative values.
    if (!(theHigh >= 0)) return PSError::rangecheck;
    const ClrDef theBaseInput = theBaseStage->inputDef();
    const auto theStage = makeRef<IndexedColor>(ioContext, theBaseInput, *theBaseStage, static_cast<int>(theHigh));
    // One byte per component for each index from 0 to hival: hival 255 over a three-component base
    // needs 256 x 3 = 768 bytes.
    const size_t theNeeded = static_cast<size_t>(theHigh + 1) * theBaseInput.ncomp();
    if (isProcedure(theLookup)) {
        theStage->setProcedure(theLookup);
    } else if (theLookup.type() == OT_STRING || theLookup.type() == OT_FILE) {
        std::vector<uint8_t> theBytes;
        MV_TRY(lookupBytes(ioContext, theLookup, theNeeded, theBytes));
        theStage->setTable(std::move(theBytes));
    } else {
        return PSError::typecheck;
    }
    // Installed last, once the stage has its table or procedure, so the chain does not receive one
    // that cannot convert.
    ioChain.setStage(theStage.get());
    return PSError::noerror;
}

PSError makeSeparationColor(PSContext& ioContext, ClrDef inSpace, const PSObject& inOperand, ClrDef inOutput,
                            const PSObject& inRendering, int inIntent, ClrChain& ioChain,
                            const ClrSpaceOptions& inOptions) {
    if (inOperand.type() != OT_ARRAY && inOperand.type() != OT_PACKEDARRAY) return PSError::typecheck;
    const bool theDeviceN = inSpace.space() == CS_DeviceN;
    // DeviceN may carry a fifth element. It is accepted here but not read.
    if (inOperand.mLen != 4 && !(theDeviceN && inOperand.mLen == 5)) return PSError::rangecheck;
    std::vector<PSObject> theNames;
    MV_TRY(colourantNames(inOperand, inSpace.space(), theNames));
    // The component count comes from the names actually found, not from inSpace.
    const ClrDef theSpace(inSpace.space(), static_cast<int>(theNames.size()));
    PSObject theAlternate, theTint;
    inOperand.get(2, theAlternate);
    inOperand.get(3, theTint);
    // The transform's type is checked before the process colourants are tried, so a wrong operand
    // is an error even where the transform would not be used.
    if (!isProcedure(theTint) && theTint.type() != OT_DICT && theTint.type() != OT_ARRAY &&
        theTint.type() != OT_PACKEDARRAY)
        return PSError::typecheck;
    if (inOptions.processSpots) {
        // When every colourant belongs to the device, this stage is all that gets installed; the
        // alternate space and tint transform are neither checked further nor used.
        if (const Ref<ClrStage> theStage = makeProcessStage(ioContext, theSpace, theNames, inOutput)) {
            ioChain.setStage(theStage.get());
            return PSError::noerror;
        }
    }
    if (!namesSpace(theAlternate)) return PSError::typecheck;
    const ClrDef theAlternateDef = clrDefOfObj(ioContext, theAlternate);
    // The alternate must be a space that needs no lookup or tint transform of its own, so the
    // special spaces are refused.
    switch (theAlternateDef.space()) {
    case CS_None: return PSError::undefined;
    case CS_Indexed:
    case CS_Separation:
    case CS_DeviceN:
    case CS_Pattern: return PSError::rangecheck;
    default: break;
    }
    ClrSpaceOptions theOptions = inOptions;
    ++theOptions.depth;
    MV_TRY(setClrSpaceObj(ioContext, theAlternateDef, theAlternate, inOutput, inRendering,
                          inIntent, ioChain, theOptions));
    const ClrStage* theAlternateStage = firstStage(ioChain);
    if (!theAlternateStage) return PSError::undefined;
    Ref<PSFunction> theFunction;
    // Needs the installed alternate stage, whose input count the function's outputs are checked
    // against.
    MV_TRY(makeTintFunction(ioContext, theTint, theSpace.ncomp(), *theAlternateStage, theFunction));
    double theRanges[2 * kMaxClrComps];
    theAlternateStage->defaultRanges(8, theAlternateStage->inputDef().ncomp(), theRanges);
    // The stage gets either the function or the procedure, never both: when there is a function,
    // an empty object takes the procedure's place.
    const auto theStage = makeRef<ClrStage, TintXColor>(ioContext, theSpace, theAlternateStage->inputDef(), theFunction,
                                                        theFunction ? PSObject() : theTint, theRanges);
    ioChain.setStage(theStage.get());
    return PSError::noerror;
}
