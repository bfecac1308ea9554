/*
 * Converts colours between the gray, RGB and CMYK device spaces, one colour at a time or a row at
 * a time, with rows rewritten in place. getClrConverter hands out the stages: for a pair of device
 * spaces it fills a slot in the context's ColourJob on the first request and returns the stage in
 * that slot afterwards. DevClrConvert applies plain formulas; DevClrToCMYK leaves them once a
 * black generation or undercolour removal function is set, and DevCMYKToRGB runs them first and
 * then an optional second stage. A row's mDef changes only when the row was converted, and later
 * steps rely on that.
 */
#include "pssrc/colour/DevClrConvert.h"

#include <algorithm>
#include <cmath>

#include "pssrc/colour/CMSColor.h"
#include "pssrc/colour/ColourJob.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"

namespace {

constexpr int kNameDeviceCMYK = 472;
constexpr int kNameDeviceGray = 473;
constexpr int kNameDeviceRGB = 474;
// The rendering intents of the device conversions through profiles: CMYK to RGB as a proof of the
// press shows it (black point compensated), sRGB into the host's RGB profile as measured colour.
constexpr int kCMYKIntent = 1;
constexpr int kAbsoluteColorimetric = 3;

bool isDeviceSpace(ClrSpace inSpace) {
    return inSpace == CS_DeviceGray || inSpace == CS_DeviceRGB || inSpace == CS_DeviceCMYK;
}

// The value may be a sum of two 16-bit inks, up to 131070, so it is capped before the subtraction:
// 40000 + 30000 counts as 65535 and gives 0, where a bare subtraction would wrap round to a light
// value.
uint16_t complement16(int inValue) { return static_cast<uint16_t>(0xFFFF - std::min(inValue, 0xFFFF)); }

// The plain row formulas on 16-bit planes; the same space is left as it is.
void convertRow16(ClrSpace inSource, ClrSpace inTarget, ScanAlClr16& ioRow) {
    uint16_t** p = ioRow.mPlane;
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        // Multiplying the source by 3 gives each ordered pair of device spaces its own case label.
        // The scheme holds for these three spaces only, so callers must not pass any other.
        switch (inSource * 3 + inTarget) {
        case CS_DeviceGray * 3 + CS_DeviceRGB: p[1][x] = p[2][x] = p[0][x]; break;
        case CS_DeviceGray * 3 + CS_DeviceCMYK:
            // Black is taken from plane 0 before the next line clears that plane; the other order
            // would give full black everywhere.
            p[3][x] = complement16(p[0][x]);
            p[0][x] = p[1][x] = p[2][x] = 0;
            break;
        case CS_DeviceRGB * 3 + CS_DeviceGray:
            // The weights are 0.3, 0.59 and 0.11 scaled to add up to exactly 65536, so white
            // (65535 in all three planes) comes out as 65535 and the largest sum still fits in 32
            // unsigned bits.
            p[0][x] = static_cast<uint16_t>((19660u * p[0][x] + 38666u * p[1][x] + 7210u * p[2][x]) >> 16);
            break;
        case CS_DeviceRGB * 3 + CS_DeviceCMYK:
            for (int c = 0; c < 3; ++c) p[c][x] = complement16(p[c][x]);
            p[3][x] = 0;
            break;
        case CS_DeviceCMYK * 3 + CS_DeviceGray: {
            // Black has the full weight of 65536, so the sum can reach about twice the 32-bit
            // range and needs 64 bits. Adding 65535 rounds the ink up, which rounds the gray down
            // as the RGB to gray case does. Full black alone gives an ink of 65535 and a gray of
            // 0; no ink gives 0 and a gray of 65535.
            const uint64_t theInk = (uint64_t{19660} * p[0][x] + uint64_t{38666} * p[1][x] +
                                     uint64_t{7210} * p[2][x] + uint64_t{65536} * p[3][x] + 65535) >> 16;
            p[0][x] = complement16(static_cast<int>(theInk));
            break;
        }
        case CS_DeviceCMYK * 3 + CS_DeviceRGB:
            // Black is added to each ink and the sum is capped in complement16. Plane 3 is only
            // read, so it serves all three components and keeps its old content after the
            // conversion.
            for (int c = 0; c < 3; ++c) p[c][x] = complement16(p[c][x] + p[3][x]);
            break;
        default: return;
        }
    }
}

}  // namespace

DevClrConvert::DevClrConvert(PSContext* inCtx, ClrSpace inSource, ClrSpace inTarget)
    : ClrStage(inCtx, ClrDef(inSource), ClrDef(inTarget)) {}

bool DevClrConvert::deviceSpaceName(PSContext& ioContext, ClrSpace inSpace, PSObject& outName) {
    // outName is left untouched for a space that is not a device space, so callers must look at
    // the result first.
    if (!isDeviceSpace(inSpace)) return false;
    outName = ioContext.systemName(inSpace == CS_DeviceGray  ? kNameDeviceGray
                                   : inSpace == CS_DeviceRGB ? kNameDeviceRGB
                                                             : kNameDeviceCMYK);
    return true;
}

bool DevClrConvert::spaceObject(PSObject& outSpace) const {
    // Names the space the stage converts from, not the one it produces. A stage without a context
    // cannot look the name up and answers false.
    return mCtx && deviceSpaceName(*mCtx, mInput.space(), outSpace);
}

void DevClrConvert::convertComps(ClrSpace inSource, ClrSpace inTarget, const double* inComps, double* outComps) {
    switch (inSource * 3 + inTarget) {
    case CS_DeviceGray * 3 + CS_DeviceRGB: outComps[0] = outComps[1] = outComps[2] = inComps[0]; break;
    case CS_DeviceGray * 3 + CS_DeviceCMYK:
        // black ink alone: four equal inks would print a rich black that RGB shows as black
        outComps[0] = outComps[1] = outComps[2] = 0;
        // Gray 0.25 becomes 0, 0, 0, 0.75.
        outComps[3] = 1 - inComps[0];
        break;
    case CS_DeviceRGB * 3 + CS_DeviceGray: outComps[0] = ClrComp::rgb2gray(inComps); break;
    case CS_DeviceRGB * 3 + CS_DeviceCMYK: {
        const double r = inComps[0], g = inComps[1], b = inComps[2];
        outComps[0] = 1 - r;
        outComps[1] = 1 - g;
        outComps[2] = 1 - b;
        outComps[3] = 0;
        break;
    }
    case CS_DeviceCMYK * 3 + CS_DeviceGray:
        // The weighted inks and black may add up to more than 1, so the sum is capped to keep gray
        // from going negative. With c = 0.5, k = 0.2 and no other ink, gray is 1 - (0.15 + 0.2) =
        // 0.65.
        outComps[0] = 1 - std::min(1.0, 0.3 * inComps[0] + 0.59 * inComps[1] + 0.11 * inComps[2] + inComps[3]);
        break;
    case CS_DeviceCMYK * 3 + CS_DeviceRGB: {
        double theRGB[3];
        ClrComp::cmyk2rgb(inComps, theRGB);
        std::copy(theRGB, theRGB + 3, outComps);
        break;
    }
    default: std::copy(inComps, inComps + ClrDef::numcomp(inSource), outComps); break;
    }
}

void DevClrConvert::convert(const ClrComp& inColour, ClrComp& outColour) const {
    // Four doubles hold the components of the largest device space, CMYK.
    double theComps[4];
    convertComps(mInput.space(), mOutput.space(), inColour.mComp, theComps);
    outColour = ClrComp(mOutput, inColour.mBlend, 0);
    // Building the colour from mOutput sets the output's own flags, so the input's flags are put
    // back afterwards.
    outColour.mDef.mFlags = inColour.mDef.mFlags;
    std::copy(theComps, theComps + mOutput.ncomp(), outColour.mComp);
    // Both masks cover the output's full set of planes, because a device colour sets every
    // component.
    outColour.mMask1 = outColour.mMask2 = mOutput.mMask;
}

void DevClrConvert::convertLine16(ScanAlClr16& ioRow) const {
    if (mInput.space() == mOutput.space()) return;
    // The row is converted in place, so it needs planes for the larger of the two spaces: gray to
    // CMYK needs four although only one holds data on entry. A row without them is left as it was,
    // mDef included.
    if (!rowHasPlanes(ioRow, std::max(mInput.ncomp(), mOutput.ncomp()))) return;
    convertRow16(mInput.space(), mOutput.space(), ioRow);
    ioRow.mDef = mOutput;
}

void DevClrConvert::convertLineD(ScanAlClrD& ioRow) const {
    if (mInput.space() == mOutput.space()) return;
    if (!rowHasPlanes(ioRow, std::max(mInput.ncomp(), mOutput.ncomp()))) return;
    const int theIn = mInput.ncomp(), theOut = mOutput.ncomp();
    double theComps[4], theResult[4];
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        // The pixel is gathered into a local array first, since the results go back into the same
        // planes the inputs came from.
        for (int c = 0; c < theIn; ++c) theComps[c] = ioRow.mPlane[c][x];
        convertComps(mInput.space(), mOutput.space(), theComps, theResult);
        for (int c = 0; c < theOut; ++c) ioRow.mPlane[c][x] = theResult[c];
    }
    ioRow.mDef = mOutput;
}

DevClrToCMYK::DevClrToCMYK(PSContext* inCtx) : DevClrConvert(inCtx, CS_DeviceRGB, CS_DeviceCMYK) {}

bool DevClrToCMYK::setBlackGeneration(const Ref<PSFunction>& inFunction) {
    // Once this or mUCR is non-null, the convert methods switch from the plain formulas to
    // separate(). Setting null references for both switches them back.
    mBG = inFunction;
    return true;
}

bool DevClrToCMYK::setUndercolorRemoval(const Ref<PSFunction>& inFunction) {
    mUCR = inFunction;
    return true;
}

// The copy holds the same function references, but replacing one on the copy leaves the original
// stage as it was.
Ref<ClrStage> DevClrToCMYK::copy() const { return makeRef<ClrStage, DevClrToCMYK>(*this); }

void DevClrToCMYK::markVM(PSContext& ioContext, int inMode) const {
    if (mBG) mBG->markVM(ioContext, inMode);
    if (mUCR) mUCR->markVM(ioContext, inMode);
}

void DevClrToCMYK::separate(const double* inRGB, double* outCMYK) const {
    const Ref<PSFunction> theUCR = mUCR, theBG = mBG;  // held: the procedures may replace them
    double c = 1 - inRGB[0], m = 1 - inRGB[1], y = 1 - inRGB[2];
    // k is the amount of ink common to all three. For RGB 0.2, 0.5, 0.6 the inks are 0.8, 0.5, 0.4
    // and k is 0.4; with both functions returning their input, the result is 0.4, 0.1, 0 and black
    // 0.4.
    const double k = std::min({c, m, y});
    double u = 0, theBlack = 0;
    // A function that is not set or fails to evaluate counts as 0, so with only one of the two set
    // the other has no effect on the result.
    if (theUCR && theUCR->eval(&k, &u)) u = unitClamp(u);
    else u = 0;
    if (theBG && theBG->eval(&k, &theBlack)) theBlack = unitClamp(theBlack);
    else theBlack = 0;
    outCMYK[0] = unitClamp(c - u);
    outCMYK[1] = unitClamp(m - u);
    outCMYK[2] = unitClamp(y - u);
    outCMYK[3] = theBlack;
}

void DevClrToCMYK::convert(const ClrComp& inColour, ClrComp& outColour) const {
    if (!mBG && !mUCR) return DevClrConvert::convert(inColour, outColour);
    // The plain conversion runs first for the definition, blend, flags and masks it sets;
    // separate() then overwrites its four components.
    DevClrConvert::convert(inColour, outColour);
    separate(inColour.mComp, outColour.mComp);
}

void DevClrToCMYK::convertLine16(ScanAlClr16& ioRow) const {
    if (!mBG && !mUCR) return DevClrConvert::convertLine16(ioRow);
    // The row formulas of DevClrConvert know nothing of the two functions, so the row goes to the
    // base class's row conversion instead.
    ClrStage::convertLine16(ioRow);
}

void DevClrToCMYK::convertLineD(ScanAlClrD& ioRow) const {
    if (!mBG && !mUCR) return DevClrConvert::convertLineD(ioRow);
    // Three planes are read but four are written.
    if (!rowHasPlanes(ioRow, 4)) return;
    double theRGB[3], theCMYK[4];
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        for (int c = 0; c < 3; ++c) theRGB[c] = ioRow.mPlane[c][x];
        separate(theRGB, theCMYK);
        for (int c = 0; c < 4; ++c) ioRow.mPlane[c][x] = theCMYK[c];
    }
    ioRow.mDef = mOutput;
}

DevCMYKToRGB::DevCMYKToRGB(PSContext* inCtx, Ref<ClrStage> inToDevice)
    : DevClrConvert(inCtx, CS_DeviceCMYK, CS_DeviceRGB), mToDevice(std::move(inToDevice)) {}

void DevCMYKToRGB::convert(const ClrComp& inColour, ClrComp& outColour) const {
    DevClrConvert::convert(inColour, outColour);
    if (!mToDevice) return;
    // The second stage reads one colour while writing another, so the formula's result is copied
    // before outColour is reused.
    const ClrComp theRGB = outColour;
    mToDevice->convert(theRGB, outColour);
    // The second stage may set flags of its own; those carried over from the caller's colour are
    // restored.
    outColour.mDef.mFlags = theRGB.mDef.mFlags;
}

void DevCMYKToRGB::convertLine16(ScanAlClr16& ioRow) const {
    DevClrConvert::convertLine16(ioRow);
    // When the row lacked planes, the first step left it in CMYK. The test of mDef keeps the
    // second stage from treating those inks as RGB.
    if (mToDevice && ioRow.mDef.space() == CS_DeviceRGB) mToDevice->convertLine16(ioRow);
}

void DevCMYKToRGB::convertLineD(ScanAlClrD& ioRow) const {
    DevClrConvert::convertLineD(ioRow);
    if (mToDevice && ioRow.mDef.space() == CS_DeviceRGB) mToDevice->convertLineD(ioRow);
}

Ref<ClrStage> DevClrConvert::makeRelated(PSContext& ioContext, ClrDef inOutput, const PSObject& inOperand,
                                         int inIntent, PSError& outError) const {
    // Starts again from this stage's input space, so the new stage replaces this one rather than
    // following it.
    return getClrConverter(ioContext, mInput, inOutput, outError, &inOperand, inIntent);
}

namespace {

// CMYK to RGB: through the device profiles when both exist, else by the formula (then into the host's
// own RGB profile, when it named one).
Ref<ClrStage> makeCMYKToRGB(PSContext& ioContext) {
    const Ref<CMSProfile> theCMYK = CMSProfile::forDevice(ioContext, CS_DeviceCMYK);
    const Ref<CMSProfile> theRGB = CMSProfile::forDevice(ioContext, CS_DeviceRGB);
    if (theCMYK && theRGB) {
        const auto theStage = makeRef<ClrStage, CMSColor>(ioContext, ClrDef(CS_DeviceCMYK), theCMYK, theRGB,
                                                          kCMYKIntent, ClrStage::kDevicePlace);
        // A profile stage that reports an error is dropped and the formula is used instead; no
        // error reaches the caller.
        if (theStage->error() == PSError::noerror) return theStage;
    }
    Ref<ClrStage> theToDevice;
    // Only a profile the host named itself leads to the second stage. With any other RGB profile
    // the formula's values are the final ones.
    if (theRGB && CMSProfile::isHostFile(ioContext, CS_DeviceRGB)) {
        theToDevice = makeRef<ClrStage, CMSColor>(ioContext, ClrDef(CS_DeviceRGB),
                                                  CMSProfile::makeBuiltin(ioContext, CS_DeviceRGB), theRGB,
                                                  kAbsoluteColorimetric, ClrStage::kRenderingPlace);
        // Without a working second stage the formula's RGB is still usable, so the failure only
        // removes that step.
        if (theToDevice->error() != PSError::noerror) theToDevice.reset();
    }
    return makeRef<ClrStage, DevCMYKToRGB>(&ioContext, theToDevice);
}

}  // namespace

Ref<ClrStage> getClrConverter(PSContext& ioContext, ClrDef inSource, ClrDef inTarget, PSError& outError,
                              const PSObject* inTargetObject, int inIntent) {
    outError = PSError::noerror;
    // The comparison with CS_Lab relies on the order of the ClrSpace values: spaces that need an
    // object to describe them come after it. Without inTargetObject such a target falls through to
    // the rangecheck below.
    if (isDeviceSpace(inSource.space()) && inTarget.space() > CS_Lab && inTarget.space() != CS_None && inTargetObject)
        return makeToSpaceObject(ioContext, inSource.space(), *inTargetObject, inIntent, outError);
    if (isDeviceSpace(inSource.space()) && inTarget.space() == CS_Lab)
        return makeDeviceToLab(ioContext, inSource.space(), outError);
    if (!isDeviceSpace(inSource.space()) || !isDeviceSpace(inTarget.space())) {
        outError = PSError::rangecheck;
        return nullptr;
    }
    // This is a reference to the slot, so the assignments below also store the stage for later
    // requests. inIntent plays no part in the key or in the stage; CMYK to RGB uses kCMYKIntent
    // whatever the caller asks for.
    Ref<ClrStage>& theStage = ColourJob::of(ioContext).deviceStages[inSource.space()][inTarget.space()];
    if (!theStage) {
        if (inSource.space() == CS_DeviceRGB && inTarget.space() == CS_DeviceCMYK)
            theStage = makeRef<ClrStage, DevClrToCMYK>(&ioContext);
        else if (inSource.space() == CS_DeviceCMYK && inTarget.space() == CS_DeviceRGB)
            theStage = makeCMYKToRGB(ioContext);
        else
            theStage = makeRef<ClrStage, DevClrConvert>(&ioContext, inSource.space(), inTarget.space());
    }
    return theStage;
}
