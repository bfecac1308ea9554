#include "pssrc/colour/CMSColor.h"

#include <lcms2.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pssrc/colour/CIEColor.h"
#include "pssrc/colour/ClrChain.h"
#include "pssrc/colour/ColourJob.h"
#include "pssrc/colour/DevClrConvert.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"
#include "SharedCodecs/pdf/MD5.h"

// The library's context of one interpreter context, with the error its handler last recorded.
class CMSJob {
public:
    CMSJob() : mContext(cmsCreateContext(nullptr, this)) {
        if (mContext) cmsSetLogErrorHandlerTHR(mContext, &CMSJob::onError);
    }
    ~CMSJob() {
        if (mContext) cmsDeleteContext(mContext);
    }
    CMSJob(const CMSJob&) = delete;
    CMSJob& operator=(const CMSJob&) = delete;

    cmsContext context() const { return mContext; }
    void clearError() {
        mCode = 0;
        mText[0] = 0;
    }
    // The recorded error as a message of the context.
    void report(PSContext& ioContext) const { ioContext.message("LCMS Error: %x (%s)", mCode, mText); }

private:
    static void onError(cmsContext inContext, cmsUInt32Number inCode, const char* inText) {
        auto* theJob = static_cast<CMSJob*>(cmsGetContextUserData(inContext));
        if (!theJob || theJob->mCode != 0) return;  // the first error of a call tells most
        theJob->mCode = inCode ? inCode : 1;
        std::snprintf(theJob->mText, sizeof theJob->mText, "%s", inText ? inText : "");
    }

    cmsContext mContext;
    uint32_t mCode = 0;
    char mText[200] = "";
};

namespace {

// Black point compensation: a press's black reaches a display's black (and the other way), as the
// renderers pages are compared with do.
constexpr cmsUInt32Number kTransformFlags = cmsFLAGS_BLACKPOINTCOMPENSATION;
// The library's sixteen-bit XYZ: 1.15 fixed point, up to 1.99997.
constexpr double kXYZMax = 65535.0 / 32768.0;
constexpr const char* kBuiltinNames[3] = {"jqxgray.icc", "srgb.icc", "jqxcmyk.icc"};
constexpr int kSettingOf[3] = {PlatformServices::kGrayProfile, PlatformServices::kRGBProfile,
                               PlatformServices::kCMYKProfile};
constexpr cmsColorSpaceSignature kSignatureOf[3] = {cmsSigGrayData, cmsSigRgbData, cmsSigCmykData};

std::shared_ptr<CMSJob> jobOf(PSContext& ioContext) {
    ColourJob& theJob = ColourJob::of(ioContext);
    if (!theJob.cms) theJob.cms = std::make_shared<CMSJob>();
    return theJob.cms->context() ? theJob.cms : nullptr;
}

uint16_t word(double inValue) { return static_cast<uint16_t>(std::clamp(inValue, 0.0, 65535.0) + 0.5); }

bool fileExists(const std::string& inPath) {
    struct stat theStat;
    return !inPath.empty() && ::stat(inPath.c_str(), &theStat) == 0 && S_ISREG(theStat.st_mode);
}

// The file a host's profile setting names: none for device (any case), standard or an empty setting.
std::string settingFile(const std::string& inSetting) {
    constexpr size_t kMaxPath = 499;
    if (inSetting.empty() || inSetting == "standard" || strcasecmp(inSetting.c_str(), "device") == 0) return {};
    return inSetting.substr(0, kMaxPath);
}

// The adaptation of XYZ from inWhite to D50, in PostScript order: Bradford's, or with inScaled each
// component scaled (what keeps Lab values relative to their white point as they are).
void adaptToD50(const double* inWhite, bool inScaled, double* outMatrix) {
    static constexpr double kB[3][3] = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    static constexpr double kBInv[3][3] = {
        {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
    const cmsCIEXYZ* theD50 = cmsD50_XYZ();
    const double theTarget[3] = {theD50->X, theD50->Y, theD50->Z};
    double theScale[3];
    for (int r = 0; r < 3; ++r) {
        double theSource = 0, theDestination = 0;
        for (int c = 0; c < 3; ++c) {
            theSource += kB[r][c] * inWhite[c];
            theDestination += kB[r][c] * theTarget[c];
        }
        theScale[r] = theSource != 0 ? theDestination / theSource : 1;
    }
    if (inScaled) {
        for (int i = 0; i < 9; ++i) outMatrix[i] = 0;
        for (int i = 0; i < 3; ++i) outMatrix[4 * i] = theTarget[i] / inWhite[i];
        return;
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double theSum = 0;
            for (int k = 0; k < 3; ++k) theSum += kBInv[r][k] * theScale[k] * kB[k][c];
            outMatrix[3 * c + r] = theSum;
        }
    }
}

}  // namespace

// --- CMSProfile -----------------------------------------------------------------------------------

CMSProfile::CMSProfile(std::shared_ptr<CMSJob> inJob, void* inHandle, ClrDef inDef)
    : mJob(std::move(inJob)), mHandle(inHandle), mDef(inDef) {
    const cmsColorSpaceSignature theSpace = cmsGetColorSpace(mHandle);
    mLab = theSpace == cmsSigLabData;
    mFormat = mLab ? TYPE_LabV2_16 : cmsFormatterForColorspaceOfProfile(mHandle, 2, FALSE);
    mDoubleFormat = cmsFormatterForColorspaceOfProfile(mHandle, 0, TRUE);
    const cmsUInt32Number theModel = T_COLORSPACE(mDoubleFormat);
    mInk = theModel == PT_CMY || theModel == PT_CMYK || (theModel >= PT_MCH5 && theModel <= PT_MCH15);
}

CMSProfile::~CMSProfile() { cmsCloseProfile(mHandle); }

bool CMSProfile::sameAs(const CMSProfile& inOther) const {
    uint8_t theIds[2][16];
    cmsHPROFILE theHandles[2] = {mHandle, inOther.mHandle};
    for (int i = 0; i < 2; ++i) {
        if (!cmsMD5computeID(theHandles[i])) return false;
        cmsGetHeaderProfileID(theHandles[i], theIds[i]);
    }
    return std::memcmp(theIds[0], theIds[1], 16) == 0;
}

Ref<CMSProfile> CMSProfile::forDevice(PSContext& ioContext, ClrSpace inSpace) {
    if (inSpace != CS_DeviceGray && inSpace != CS_DeviceRGB && inSpace != CS_DeviceCMYK) return nullptr;
    ColourJob& theColour = ColourJob::of(ioContext);
    if (theColour.profileLooked[inSpace]) return theColour.deviceProfiles[inSpace];
    theColour.profileLooked[inSpace] = true;
    const std::shared_ptr<CMSJob> theJob = jobOf(ioContext);
    if (!theJob) return nullptr;
    const std::string& theSetting = ioContext.platform().profileSetting(kSettingOf[inSpace]);
    if (strcasecmp(theSetting.c_str(), "device") == 0) return nullptr;
    const std::string theHostFile = settingFile(theSetting);
    // A profile of another colour space is refused without a word.
    auto theOpen = [&](cmsHPROFILE inHandle) -> Ref<CMSProfile> {
        if (!inHandle) {
            theJob->report(ioContext);
            return nullptr;
        }
        if (cmsGetColorSpace(inHandle) != kSignatureOf[inSpace]) {
            cmsCloseProfile(inHandle);
            return nullptr;
        }
        return Ref<CMSProfile>(new CMSProfile(theJob, inHandle, ClrDef(inSpace)));
    };
    auto theFromFile = [&](const std::string& inPath) -> Ref<CMSProfile> {
        if (!fileExists(inPath)) return nullptr;
        theJob->clearError();
        return theOpen(cmsOpenProfileFromFileTHR(theJob->context(), inPath.c_str(), "r"));
    };
    Ref<CMSProfile> theProfile;
    if (!theHostFile.empty()) theProfile = theFromFile(theHostFile);
    theColour.profileFromHost[inSpace] = static_cast<bool>(theProfile);
    const char* theName = kBuiltinNames[inSpace];
    if (!theProfile) {
        std::string theFolder;
        if (iccFolder(ioContext.platform().iccFolderOption(), 500, theFolder))
            theProfile = theFromFile(theFolder + "/" + theName);
    }
    EmbeddedFile theFile;
    if (!theProfile && ioContext.findEmbeddedFile(theName, "ColorRendering", theFile)) {
        theJob->clearError();
        theProfile = theOpen(cmsOpenProfileFromMemTHR(theJob->context(), theFile.data, theFile.size));
    }
    theColour.deviceProfiles[inSpace] = theProfile;
    return theProfile;
}

bool CMSProfile::settingUsable(PSContext& ioContext, ClrSpace inSpace, const std::string& inSetting) {
    if (inSpace != CS_DeviceGray && inSpace != CS_DeviceRGB && inSpace != CS_DeviceCMYK) return false;
    const std::string theFile = settingFile(inSetting);
    if (theFile.empty()) return true;
    const std::shared_ptr<CMSJob> theJob = jobOf(ioContext);
    if (!theJob || !fileExists(theFile)) return false;
    theJob->clearError();
    cmsHPROFILE theHandle = cmsOpenProfileFromFileTHR(theJob->context(), theFile.c_str(), "r");
    if (!theHandle) return false;
    const bool theUsable = cmsGetColorSpace(theHandle) == kSignatureOf[inSpace];
    cmsCloseProfile(theHandle);
    return theUsable;
}

bool CMSProfile::isHostFile(PSContext& ioContext, ClrSpace inSpace) {
    if (!forDevice(ioContext, inSpace)) return false;
    return ColourJob::of(ioContext).profileFromHost[inSpace];
}

Ref<CMSProfile> CMSProfile::makeXYZ(PSContext& ioContext) {
    const std::shared_ptr<CMSJob> theJob = jobOf(ioContext);
    if (!theJob) return nullptr;
    theJob->clearError();
    cmsHPROFILE theHandle = cmsCreateXYZProfileTHR(theJob->context());
    if (!theHandle) {
        theJob->report(ioContext);
        return nullptr;
    }
    return Ref<CMSProfile>(new CMSProfile(theJob, theHandle, ClrDef(CS_CIE3, 3)));
}

Ref<CMSProfile> CMSProfile::fromMemory(PSContext& ioContext, const uint8_t* inData, size_t inSize, int inCount) {
    const std::shared_ptr<CMSJob> theJob = jobOf(ioContext);
    if (!theJob || inSize > kMaxBytes) return nullptr;
    theJob->clearError();
    cmsHPROFILE theHandle = cmsOpenProfileFromMemTHR(theJob->context(), inData, static_cast<cmsUInt32Number>(inSize));
    if (!theHandle) {
        theJob->report(ioContext);
        return nullptr;
    }
    if (static_cast<int>(cmsChannelsOf(cmsGetColorSpace(theHandle))) != inCount) {
        ioContext.message("LCMS Error: %x (%s)", 0u, "the profile's colour space does not have N components");
        cmsCloseProfile(theHandle);
        return nullptr;
    }
    return Ref<CMSProfile>(new CMSProfile(theJob, theHandle, ClrDef(CS_ICCBased, inCount)));
}

Ref<CMSProfile> CMSProfile::makeBuiltin(PSContext& ioContext, ClrSpace inSpace) {
    const std::shared_ptr<CMSJob> theJob = jobOf(ioContext);
    if (!theJob) return nullptr;
    if (inSpace == CS_DeviceGray) {
        cmsToneCurve* theCurve = cmsBuildGamma(theJob->context(), 2.2);
        cmsHPROFILE theHandle = theCurve ? cmsCreateGrayProfileTHR(theJob->context(), cmsD50_xyY(), theCurve) : nullptr;
        if (theCurve) cmsFreeToneCurve(theCurve);
        return theHandle ? Ref<CMSProfile>(new CMSProfile(theJob, theHandle, ClrDef(CS_DeviceGray))) : nullptr;
    }
    cmsHPROFILE theHandle = cmsCreate_sRGBProfileTHR(theJob->context());
    return theHandle ? Ref<CMSProfile>(new CMSProfile(theJob, theHandle, ClrDef(CS_DeviceRGB))) : nullptr;
}

namespace {

// What XYZ renders through: the device profile, else the library's own; CMYK without a profile
// renders RGB.
Ref<CMSProfile> outputProfile(PSContext& ioContext, ClrSpace inSpace) {
    if (Ref<CMSProfile> theProfile = CMSProfile::forDevice(ioContext, inSpace)) return theProfile;
    return CMSProfile::makeBuiltin(ioContext, inSpace == CS_DeviceGray ? CS_DeviceGray : CS_DeviceRGB);
}

}  // namespace

// --- CMSColor -------------------------------------------------------------------------------------

CMSColor::CMSColor(PSContext& ioContext, ClrDef inInput, Ref<CMSProfile> inSource, Ref<CMSProfile> inTarget,
                   int inIntent, int inPlace, const double* inAdapt)
    : ClrStage(&ioContext, inInput, inTarget ? inTarget->definition() : ClrDef()),
      mSource(std::move(inSource)),
      mTarget(std::move(inTarget)),
      mIntent(inIntent >= 0 && inIntent <= 3 ? inIntent : INTENT_RELATIVE_COLORIMETRIC),
      mPlace(inPlace),
      mXYZ(inInput.space() == CS_CIE3) {
    mError = PSError::syntaxerror;  // no transform yet
    for (int i = 0; i < kMaxClrComps; ++i) {
        mRanges[2 * i] = 0;
        mRanges[2 * i + 1] = mXYZ ? kXYZMax : 1;
    }
    if (mSource && mSource->isLab()) {
        const double kLab[6] = {0, 100, -128, 127, -128, 127};
        std::copy(kLab, kLab + 6, mRanges);
    }
    if (inAdapt) {
        mAdapt = true;
        std::copy(inAdapt, inAdapt + 9, mAdaptation);
    }
    if (!mSource || !mTarget || mCount < 1 || mCount > kMaxClrComps || mOutput.ncomp() > kMaxClrComps) return;
    CMSJob& theJob = mSource->job();
    theJob.clearError();
    mTransform = cmsCreateTransformTHR(theJob.context(), mSource->handle(), mSource->doubleFormat(), mTarget->handle(),
                                       mTarget->doubleFormat(), static_cast<cmsUInt32Number>(mIntent), kTransformFlags);
    if (!mTransform) {
        theJob.report(ioContext);
        return;
    }
    mError = PSError::noerror;
}

CMSColor::~CMSColor() {
    if (mTransform) cmsDeleteTransform(mTransform);
    if (mTransform16) cmsDeleteTransform(mTransform16);
}

void* CMSColor::transform16() const {
    if (mTried16 || mXYZ) return mTransform16;
    mTried16 = true;
    CMSJob& theJob = mSource->job();
    theJob.clearError();
    mTransform16 = cmsCreateTransformTHR(theJob.context(), mSource->handle(), mSource->format(), mTarget->handle(),
                                         mTarget->format(), static_cast<cmsUInt32Number>(mIntent), kTransformFlags);
    return mTransform16;
}

void CMSColor::setRanges(const double* inPairs) {
    std::copy(inPairs, inPairs + 2 * std::min(mCount, kMaxClrComps), mRanges);
    for (CachedColour& theEntry : mCache) theEntry.used = false;
}

void CMSColor::defaultRanges(int, int inCount, double* outPairs) const {
    for (int i = 0; i < inCount; ++i) {
        const bool theOwn = i < mCount && !mXYZ;
        outPairs[2 * i] = theOwn ? mRanges[2 * i] : 0;
        outPairs[2 * i + 1] = theOwn ? mRanges[2 * i + 1] : 1;
    }
}

void CMSColor::encode(const double* inValues, double* outValues) const {
    if (mXYZ) {
        const double x = inValues[0], y = inValues[1], z = inValues[2];
        const double* m = mAdaptation;
        if (mAdapt) {
            outValues[0] = m[0] * x + m[3] * y + m[6] * z;
            outValues[1] = m[1] * x + m[4] * y + m[7] * z;
            outValues[2] = m[2] * x + m[5] * y + m[8] * z;
        } else {
            std::copy(inValues, inValues + 3, outValues);
        }
        for (int c = 0; c < 3; ++c) outValues[c] = std::clamp(std::isfinite(outValues[c]) ? outValues[c] : 0.0, 0.0, kXYZMax);
        return;
    }
    const double theScale = mSource->isInk() ? 100 : 1;
    for (int c = 0; c < mCount; ++c) {
        const double* thePair = &mRanges[2 * c];
        const double theValue = std::clamp(std::isfinite(inValues[c]) ? inValues[c] : 0.0, std::min(thePair[0], thePair[1]),
                                           std::max(thePair[0], thePair[1]));
        if (mSource->isLab()) {
            outValues[c] = theValue;
        } else {
            const double theWidth = thePair[1] - thePair[0];
            outValues[c] = (theWidth != 0 ? (theValue - thePair[0]) / theWidth : 0) * theScale;
        }
    }
}

void CMSColor::convert(const ClrComp& inColour, ClrComp& outColour) const {
    outColour = ClrComp(mOutput, inColour.mBlend, 0);
    if (!mTransform) return;
    const int theOutCount = mOutput.ncomp();
    outColour.mMask1 = outColour.mMask2 = mOutput.mMask;
    CachedColour* theEntry = nullptr;
    if (mCount <= 4 && theOutCount <= 4) {
        uint64_t theHash = 14695981039346656037ull;
        for (int c = 0; c < mCount; ++c) {
            uint64_t theBits;
            std::memcpy(&theBits, &inColour.mComp[c], sizeof theBits);
            theHash = (theHash ^ theBits) * 1099511628211ull;
        }
        theEntry = &mCache[(theHash ^ (theHash >> 29)) % kCachedColours];
        if (theEntry->used && std::equal(inColour.mComp, inColour.mComp + mCount, theEntry->in)) {
            std::copy(theEntry->out, theEntry->out + theOutCount, outColour.mComp);
            return;
        }
    }
    double theIn[kMaxClrComps], theOut[kMaxClrComps];
    encode(inColour.mComp, theIn);
    cmsDoTransform(mTransform, theIn, theOut, 1);
    const double theScale = mTarget->isInk() ? 0.01 : 1;
    for (int c = 0; c < theOutCount; ++c) outColour.mComp[c] = unitClamp(theOut[c] * theScale);
    if (theEntry) {
        std::copy(inColour.mComp, inColour.mComp + mCount, theEntry->in);
        std::copy(outColour.mComp, outColour.mComp + theOutCount, theEntry->out);
        theEntry->used = true;
    }
}

Ref<ClrStage> CMSColor::makeRelated(PSContext& ioContext, ClrDef inOutput, const PSObject& inOperand, int inIntent,
                                    PSError& outError) const {
    outError = PSError::noerror;
    const ClrSpace theInput = mInput.space(), theOutput = inOutput.space();
    if (theInput == CS_DeviceGray || theInput == CS_DeviceRGB || theInput == CS_DeviceCMYK)
        return getClrConverter(ioContext, mInput, inOutput, outError, &inOperand, inIntent);
    if (mXYZ || theOutput == CS_Lab) return ClrStage::makeRelated(ioContext, inOutput, inOperand, inIntent, outError);
    const bool theDevice = theOutput == CS_DeviceGray || theOutput == CS_DeviceRGB || theOutput == CS_DeviceCMYK;
    Ref<CMSProfile> theTarget =
        theDevice ? CMSProfile::forDevice(ioContext, theOutput) : CMSProfile::forObject(ioContext, inOperand);
    const auto theStage = theTarget ? makeRef<CMSColor>(ioContext, mInput, mSource, std::move(theTarget), inIntent, mPlace)
                                    : Ref<CMSColor>();
    if (!theStage || theStage->error() != PSError::noerror) {
        outError = PSError::rangecheck;
        return nullptr;
    }
    theStage->setRanges(mRanges);
    return Ref<ClrStage>(theStage.get());
}

bool CMSColor::spaceObject(PSObject& outSpace) const {
    return mCtx && mSource && DevClrConvert::deviceSpaceName(*mCtx, mSource->definition().space(), outSpace);
}

namespace {
constexpr int kChunk = 256;
}

void CMSColor::convertLineD(ScanAlClrD& ioRow) const {
    const int theOutCount = mOutput.ncomp();
    if (!mTransform || !rowHasPlanes(ioRow, std::max(mCount, theOutCount))) return;
    std::vector<double> theIn(size_t(kChunk) * mCount), theOut(size_t(kChunk) * theOutCount);
    double theValues[kMaxClrComps];
    const double theScale = mTarget->isInk() ? 0.01 : 1;
    for (int x0 = ioRow.mFirst; x0 <= ioRow.mLast; x0 += kChunk) {
        const int theCount = std::min(kChunk, ioRow.mLast - x0 + 1);
        for (int i = 0; i < theCount; ++i) {
            for (int c = 0; c < mCount; ++c) theValues[c] = ioRow.mPlane[c][x0 + i];
            encode(theValues, &theIn[size_t(i) * mCount]);
        }
        cmsDoTransform(mTransform, theIn.data(), theOut.data(), static_cast<cmsUInt32Number>(theCount));
        for (int i = 0; i < theCount; ++i) {
            for (int c = 0; c < theOutCount; ++c)
                ioRow.mPlane[c][x0 + i] = unitClamp(theOut[size_t(i) * theOutCount + c] * theScale);
        }
    }
    ioRow.mDef = mOutput;
}

void CMSColor::convertLine16(ScanAlClr16& ioRow) const {
    const int theOutCount = mOutput.ncomp();
    if (!mTransform || !rowHasPlanes(ioRow, std::max(mCount, theOutCount))) return;
    void* theTransform16 = transform16();
    if (!theTransform16) {
        // XYZ: through the double transform
        std::vector<double> theIn(size_t(kChunk) * mCount), theOut(size_t(kChunk) * theOutCount);
        double theValues[kMaxClrComps];
        const double theScale = mTarget->isInk() ? 0.01 : 1;
        for (int x0 = ioRow.mFirst; x0 <= ioRow.mLast; x0 += kChunk) {
            const int theCount = std::min(kChunk, ioRow.mLast - x0 + 1);
            for (int i = 0; i < theCount; ++i) {
                for (int c = 0; c < mCount; ++c) {
                    const uint16_t v = ioRow.mPlane[c][x0 + i];
                    theValues[c] = mXYZ ? v / kXYZ16Unit : mRanges[2 * c] + v / 65535.0 * (mRanges[2 * c + 1] - mRanges[2 * c]);
                }
                encode(theValues, &theIn[size_t(i) * mCount]);
            }
            cmsDoTransform(mTransform, theIn.data(), theOut.data(), static_cast<cmsUInt32Number>(theCount));
            for (int i = 0; i < theCount; ++i) {
                for (int c = 0; c < theOutCount; ++c)
                    ioRow.mPlane[c][x0 + i] =
                        static_cast<uint16_t>(unitClamp(theOut[size_t(i) * theOutCount + c] * theScale) * 65535 + 0.5);
            }
        }
        ioRow.mDef = mOutput;
        return;
    }
    std::vector<uint16_t> theIn(size_t(kChunk) * mCount), theOut(size_t(kChunk) * theOutCount);
    const bool theLab = mSource->isLab();
    for (int x0 = ioRow.mFirst; x0 <= ioRow.mLast; x0 += kChunk) {
        const int theCount = std::min(kChunk, ioRow.mLast - x0 + 1);
        for (int i = 0; i < theCount; ++i) {
            uint16_t* theWords = &theIn[size_t(i) * mCount];
            for (int c = 0; c < mCount; ++c) {
                const uint16_t v = ioRow.mPlane[c][x0 + i];
                if (!theLab) {
                    theWords[c] = v;  // sixteen-bit rows already span each component's range
                    continue;
                }
                // version 2 Lab: L 0..100 as 0..0xFF00, a and b -128..127.996 as 0..0xFFFF
                const double theValue = mRanges[2 * c] + v / 65535.0 * (mRanges[2 * c + 1] - mRanges[2 * c]);
                theWords[c] = c == 0 ? word(theValue / 100 * 0xFF00) : word((theValue + 128) * 256);
            }
        }
        cmsDoTransform(theTransform16, theIn.data(), theOut.data(), static_cast<cmsUInt32Number>(theCount));
        for (int i = 0; i < theCount; ++i) {
            for (int c = 0; c < theOutCount; ++c) ioRow.mPlane[c][x0 + i] = theOut[size_t(i) * theOutCount + c];
        }
    }
    ioRow.mDef = mOutput;
}

// --- construction ---------------------------------------------------------------------------------

Ref<ClrStage> makeXYZOutput(PSContext& ioContext, const double* inWhite, bool inScaled, ClrDef inTarget,
                            int inIntent, PSError& outError) {
    outError = PSError::noerror;
    if (inTarget.space() == CS_Lab) return makeRef<ClrStage, ClrConvert>(&ioContext, inWhite);
    ColourJob& theColour = ColourJob::of(ioContext);
    for (const ColourJob::XYZOutput& theOutput : theColour.xyzOutputs) {
        if (std::equal(inWhite, inWhite + 3, theOutput.white) && theOutput.scaled == inScaled &&
            theOutput.target == inTarget && theOutput.intent == inIntent)
            return theOutput.stage;
    }
    const Ref<CMSProfile> theTarget = outputProfile(ioContext, inTarget.space());
    double theAdapt[9];
    adaptToD50(inWhite, inScaled, theAdapt);
    const auto theStage = makeRef<ClrStage, CMSColor>(ioContext, ClrDef(CS_CIE3, 3), CMSProfile::makeXYZ(ioContext),
                                                      theTarget, inIntent, ClrStage::kRenderingPlace, theAdapt);
    if (theStage->error() != PSError::noerror) {
        outError = PSError::rangecheck;
        return nullptr;
    }
    if (theColour.xyzOutputs.size() >= ColourJob::kMaxXYZOutputs) theColour.xyzOutputs.erase(theColour.xyzOutputs.begin());
    theColour.xyzOutputs.push_back({{inWhite[0], inWhite[1], inWhite[2]}, inScaled, inTarget, inIntent, theStage});
    return theStage;
}

namespace {

// Device colours to XYZ (after the plain formulas, when given), then to Lab on the unit cube.
class DeviceToLab final : public ClrStage {
public:
    DeviceToLab(PSContext& ioContext, ClrSpace inSource, Ref<ClrStage> inPlain, Ref<ClrStage> inToXYZ)
        : ClrStage(&ioContext, ClrDef(inSource), ClrDef(CS_Lab, 3)),
          mPlain(std::move(inPlain)),
          mToXYZ(std::move(inToXYZ)),
          mToLab(&ioContext, kD50) {}

    void convert(const ClrComp& inColour, ClrComp& outColour) const override {
        ClrComp theColour = inColour, theXYZ;
        if (mPlain) mPlain->convert(inColour, theColour);
        mToXYZ->convert(theColour, theXYZ);
        mToLab.convert(theXYZ, outColour);
    }
    int stageIndex() const override { return kDevicePlace; }

private:
    static constexpr double kD50[3] = {0.9642, 1.0, 0.8249};
    Ref<ClrStage> mPlain;
    Ref<ClrStage> mToXYZ;
    ClrConvert mToLab;
};

}  // namespace

Ref<ClrStage> makeDeviceToLab(PSContext& ioContext, ClrSpace inSource, PSError& outError) {
    outError = PSError::noerror;
    if (inSource != CS_DeviceGray && inSource != CS_DeviceRGB && inSource != CS_DeviceCMYK) {
        outError = PSError::rangecheck;
        return nullptr;
    }
    Ref<ClrStage>& theHeld = ColourJob::of(ioContext).deviceToLab[inSource];
    if (theHeld) return theHeld;
    Ref<CMSProfile> theSource = CMSProfile::forDevice(ioContext, inSource);
    Ref<ClrStage> thePlain;
    if (!theSource && inSource == CS_DeviceCMYK) {
        // CMYK without a profile: its RGB by the plain formulas, then sRGB
        thePlain = getClrConverter(ioContext, ClrDef(CS_DeviceCMYK), ClrDef(CS_DeviceRGB), outError);
        theSource = CMSProfile::makeBuiltin(ioContext, CS_DeviceRGB);
    } else if (!theSource) {
        theSource = CMSProfile::makeBuiltin(ioContext, inSource);
    }
    const ClrDef theInput(thePlain ? CS_DeviceRGB : inSource);
    const auto theToXYZ = makeRef<ClrStage, CMSColor>(ioContext, theInput, theSource, CMSProfile::makeXYZ(ioContext),
                                                      INTENT_RELATIVE_COLORIMETRIC, ClrStage::kDevicePlace);
    if (theToXYZ->error() != PSError::noerror) {
        outError = PSError::rangecheck;
        return nullptr;
    }
    theHeld = makeRef<ClrStage, DeviceToLab>(ioContext, inSource, thePlain, theToXYZ);
    return theHeld;
}

namespace {

// The profile data of an ICCBased dictionary's DataSource (a string or a file read to its end); false
// when there is none or it is larger than a profile may be.
bool readProfileData(PSContext& ioContext, const PSObject& inParams, std::vector<uint8_t>& outData) {
    PSObject theSource;
    if (inParams.dictGetByName(ioContext, "DataSource", theSource) != PSError::noerror) return false;
    if (theSource.type() == OT_STRING) {
        outData.assign(theSource.mValue.bytes, theSource.mValue.bytes + theSource.mLen);
        return true;
    }
    if (theSource.type() != OT_FILE || !theSource.mValue.stream) return false;
    uint8_t theBuffer[4096];
    for (;;) {
        const size_t theRead = theSource.mValue.stream->readBytes(theBuffer, sizeof theBuffer);
        if (theRead == 0) return true;
        if (outData.size() + theRead > CMSProfile::kMaxBytes) {
            ioContext.message("Allocation error creating ICCBased profile");
            return false;
        }
        outData.insert(outData.end(), theBuffer, theBuffer + theRead);
    }
}

}  // namespace

namespace {

// The Range of an ICCBased dictionary when it gives 2 x inCount finite numbers.
bool iccRanges(PSContext& ioContext, const PSObject& inParams, int inCount, double* outRanges) {
    PSObject theValue;
    if (inParams.dictGetByName(ioContext, "Range", theValue) != PSError::noerror ||
        (theValue.type() != OT_ARRAY && theValue.type() != OT_PACKEDARRAY) || theValue.mLen != 2 * inCount)
        return false;
    for (int i = 0; i < 2 * inCount; ++i) {
        PSObject theNumber;
        if (theValue.get(i, theNumber) != PSError::noerror || !theNumber.isNumber() ||
            !std::isfinite(theNumber.numberValue()))
            return false;
        outRanges[i] = theNumber.numberValue();
    }
    return true;
}

template <typename Entry>
void keepBounded(std::vector<Entry>& ioEntries, size_t inLimit, Entry inEntry) {
    if (ioEntries.size() >= inLimit) ioEntries.erase(ioEntries.begin());
    ioEntries.push_back(std::move(inEntry));
}

// The profile of ICCBased data, opened once per context for the same bytes and component count.
Ref<CMSProfile> iccProfile(PSContext& ioContext, const std::vector<uint8_t>& inData, const uint8_t* inDigest, int inCount) {
    ColourJob& theColour = ColourJob::of(ioContext);
    for (const ColourJob::ICCProfile& theEntry : theColour.iccProfiles) {
        if (theEntry.size == inData.size() && theEntry.count == inCount && std::memcmp(theEntry.digest, inDigest, 16) == 0)
            return theEntry.profile;
    }
    Ref<CMSProfile> theProfile = CMSProfile::fromMemory(ioContext, inData.data(), inData.size(), inCount);
    if (!theProfile) return nullptr;
    ColourJob::ICCProfile theEntry{{}, inData.size(), inCount, theProfile};
    std::memcpy(theEntry.digest, inDigest, 16);
    keepBounded(theColour.iccProfiles, ColourJob::kMaxICCProfiles, std::move(theEntry));
    return theProfile;
}

// The stage of an ICCBased profile towards inTarget, made anew; null when it cannot be used.
Ref<ClrStage> buildICCBased(PSContext& ioContext, const Ref<CMSProfile>& inSource, const ColourJob::ICCKey& inKey,
                            const Ref<CMSProfile>& inTarget) {
    // The device's own profile passes colours as they are; gray reaches an ink device as black ink
    // alone, as device gray does: both as the plain device conversion.
    const cmsColorSpaceSignature theSpace = cmsGetColorSpace(inSource->handle());
    if (inSource->sameAs(*inTarget) || (theSpace == cmsSigGrayData && inKey.target.space() == CS_DeviceCMYK)) {
        PSError theError = PSError::noerror;
        return getClrConverter(ioContext, ClrDef(ClrDef::devClrType(inKey.count)), inKey.target, theError);
    }
    const auto theStage = makeRef<CMSColor>(ioContext, ClrDef(CS_ICCBased, inKey.count), inSource, inTarget,
                                            inKey.intent, ClrStage::kDevicePlace);
    if (theStage->error() != PSError::noerror) return nullptr;
    if (inKey.ranged) {
        theStage->setRanges(inKey.ranges);
    } else if (!inSource->isLab()) {
        double theRanges[2 * kMaxClrComps];
        for (int i = 0; i < inKey.count; ++i) {
            theRanges[2 * i] = 0;
            theRanges[2 * i + 1] = 1;
        }
        theStage->setRanges(theRanges);
    }
    return Ref<ClrStage>(theStage.get());
}

}  // namespace

Ref<ClrStage> makeICCBased(PSContext& ioContext, const PSObject& inOperand, ClrDef inTarget, int inIntent) {
    PSObject theParams, theValue;
    if (!iccParameters(inOperand, theParams)) return nullptr;
    const int theCount = clrDefOfObj(ioContext, inOperand).ncomp();
    if (theCount < 1 || theCount > kMaxClrComps) return nullptr;
    ColourJob& theColour = ColourJob::of(ioContext);
    if (theParams.dictGetByName(ioContext, "Implementation", theValue) == PSError::noerror && theValue.isInt()) {
        for (const ColourJob::ICCStage& theEntry : theColour.iccStages) {
            if (theEntry.id == theValue.intValue() && theEntry.stage->outputDef() == inTarget &&
                theEntry.stage->inputDef().ncomp() == theCount)
                return theEntry.stage;
        }
    }
    const Ref<CMSProfile> theTarget = CMSProfile::forDevice(ioContext, inTarget.space());
    if (!theTarget) return nullptr;
    std::vector<uint8_t> theData;
    if (!readProfileData(ioContext, theParams, theData)) return nullptr;
    ColourJob::ICCKey theKey;
    MD5Digest(theData.data(), theData.size(), theKey.digest);
    theKey.size = theData.size();
    theKey.count = theCount;
    theKey.ranged = iccRanges(ioContext, theParams, theCount, theKey.ranges);
    theKey.target = inTarget;
    theKey.intent = inIntent;
    // A dictionary read afresh (each `cs` of a PDF page names its space through the resources again)
    // finds the stage its profile made before.
    Ref<ClrStage> theStage;
    int32_t theId = 0;
    for (const ColourJob::ICCStage& theEntry : theColour.iccStages) {
        if (theEntry.key == theKey) {
            theStage = theEntry.stage;
            theId = theEntry.id;
        }
    }
    if (!theStage) {
        const Ref<CMSProfile> theSource = iccProfile(ioContext, theData, theKey.digest, theCount);
        if (!theSource) return nullptr;
        theStage = buildICCBased(ioContext, theSource, theKey, theTarget);
        if (!theStage) return nullptr;
        theId = ++theColour.lastICCId;
        keepBounded(theColour.iccStages, ColourJob::kMaxICCStages, ColourJob::ICCStage{theId, theKey, theStage});
    }
    theParams.dictPutByName(ioContext, "Implementation", PSObject::makeInt(theId));
    return theStage;
}

namespace {

// inCount finite numbers of the array under inKey in inDict; false when it is missing or not so.
bool calNumbers(PSContext& ioContext, const PSObject& inDict, const char* inKey, int inCount, double* outValues) {
    PSObject theArray;
    if (inDict.dictGetByName(ioContext, inKey, theArray) != PSError::noerror ||
        (theArray.type() != OT_ARRAY && theArray.type() != OT_PACKEDARRAY) || theArray.mLen != inCount)
        return false;
    for (int i = 0; i < inCount; ++i) {
        PSObject theNumber;
        if (theArray.get(i, theNumber) != PSError::noerror || !theNumber.isNumber()) return false;
        outValues[i] = theNumber.numberValue();
        if (!std::isfinite(outValues[i])) return false;
    }
    return true;
}

// The chromaticity of an XYZ triple, with its Y; false when the components add up to nothing.
bool chromaticity(const double* inXYZ, cmsCIExyY& outXYY) {
    const double theSum = inXYZ[0] + inXYZ[1] + inXYZ[2];
    if (!(theSum > 0) || !(inXYZ[1] > 0)) return false;
    outXYY = {inXYZ[0] / theSum, inXYZ[1] / theSum, inXYZ[1]};
    return true;
}

}  // namespace

Ref<CMSProfile> CMSProfile::forObject(PSContext& ioContext, const PSObject& inOperand) {
    const std::shared_ptr<CMSJob> theJob = jobOf(ioContext);
    if (!theJob) return nullptr;
    PSObject theParams;
    if (iccParameters(inOperand, theParams)) {
        const int theCount = clrDefOfObj(ioContext, inOperand).ncomp();
        std::vector<uint8_t> theData;
        if (theCount < 1 || !readProfileData(ioContext, theParams, theData)) return nullptr;
        uint8_t theDigest[16];
        MD5Digest(theData.data(), theData.size(), theDigest);
        return iccProfile(ioContext, theData, theDigest, theCount);
    }
    if (clrSpaceOfObj(inOperand) != CS_CalRGB || inOperand.mLen < 2 || inOperand.get(1, theParams) != PSError::noerror ||
        theParams.type() != OT_DICT)
        return nullptr;
    double theWhite[3], theMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, theGamma[3] = {1, 1, 1};
    if (!calNumbers(ioContext, theParams, "WhitePoint", 3, theWhite)) return nullptr;
    cmsCIExyY theWhiteXYY;
    cmsCIExyYTRIPLE thePrimaries;
    PSObject theValue;
    if ((theParams.dictGetByName(ioContext, "Matrix", theValue) == PSError::noerror &&
         !calNumbers(ioContext, theParams, "Matrix", 9, theMatrix)) ||
        (theParams.dictGetByName(ioContext, "Gamma", theValue) == PSError::noerror &&
         !calNumbers(ioContext, theParams, "Gamma", 3, theGamma)) ||
        !chromaticity(theWhite, theWhiteXYY) || !chromaticity(theMatrix, thePrimaries.Red) ||
        !chromaticity(theMatrix + 3, thePrimaries.Green) || !chromaticity(theMatrix + 6, thePrimaries.Blue))
        return nullptr;
    theWhiteXYY.Y = 1;
    cmsToneCurve* theCurves[3] = {};
    bool theGood = true;
    for (int i = 0; i < 3 && theGood; ++i) {
        theGood = theGamma[i] > 0 && theGamma[i] < 100;
        if (theGood) theCurves[i] = cmsBuildGamma(theJob->context(), theGamma[i]);
        theGood = theGood && theCurves[i];
    }
    theJob->clearError();
    cmsHPROFILE theHandle = theGood ? cmsCreateRGBProfileTHR(theJob->context(), &theWhiteXYY, &thePrimaries, theCurves)
                                    : nullptr;
    for (cmsToneCurve* theCurve : theCurves) {
        if (theCurve) cmsFreeToneCurve(theCurve);
    }
    if (!theHandle) {
        if (theGood) theJob->report(ioContext);
        return nullptr;
    }
    return Ref<CMSProfile>(new CMSProfile(theJob, theHandle, ClrDef(CS_CalRGB, 3)));
}

Ref<ClrStage> makeToSpaceObject(PSContext& ioContext, ClrSpace inSource, const PSObject& inTarget, int inIntent,
                                PSError& outError) {
    outError = PSError::noerror;
    Ref<CMSProfile> theSource = CMSProfile::forDevice(ioContext, inSource);
    if (!theSource && inSource != CS_DeviceCMYK) theSource = CMSProfile::makeBuiltin(ioContext, inSource);
    const Ref<CMSProfile> theTarget = CMSProfile::forObject(ioContext, inTarget);
    if (!theSource || !theTarget) {
        outError = PSError::rangecheck;
        return nullptr;
    }
    const auto theStage = makeRef<ClrStage, CMSColor>(ioContext, ClrDef(inSource), std::move(theSource), theTarget,
                                                      inIntent, ClrStage::kDevicePlace);
    if (theStage->error() != PSError::noerror) {
        outError = PSError::rangecheck;
        return nullptr;
    }
    return theStage;
}
