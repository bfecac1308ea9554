// ICC colour through the colour-management library: profiles (CMSProfile) and the stage that converts
// between two of them (CMSColor). Used for ICCBased spaces and for CIE XYZ on to the device's space.
//
// Each context has its own library context (ColourJob::cms): its own error handler and error text, its
// device profiles, so contexts on different threads share nothing. Device profiles come from the host's
// settings ("device": none; "standard" or empty: the built-in profile; else a file), then the built-in
// "srgb.icc", "jqxgray.icc" and "jqxcmyk.icc", looked for in the ICC folder (the option iccfolder, else
// the system's) and among the embedded files of "ColorRendering"; without them RGB and gray use the
// library's own sRGB and sRGB-curve gray, and CMYK has none (RGB is then separated by the plain
// formulas).
//
// Counted; a stage is used by the thread of its context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pssrc/colour/ClrStage.h"

class CMSJob;

class CMSProfile : public RefCounted, public PoolObject {
public:
    ~CMSProfile() override;
    CMSProfile(const CMSProfile&) = delete;
    CMSProfile& operator=(const CMSProfile&) = delete;

    // The largest profile data read from a page.
    static constexpr size_t kMaxBytes = size_t{16} << 20;

    // The device profile of a device space (gray, RGB, CMYK), shared per context; null without one.
    static Ref<CMSProfile> forDevice(PSContext& ioContext, ClrSpace inSpace);
    // The library's own sRGB, or for gray its gray of gamma 2.2 (D50).
    static Ref<CMSProfile> makeBuiltin(PSContext& ioContext, ClrSpace inSpace);
    // The XYZ identity (CIE XYZ relative to D50).
    static Ref<CMSProfile> makeXYZ(PSContext& ioContext);
    // A profile of inCount components from memory; null (the library's error reported) when it does not
    // open or its colour space has another count.
    static Ref<CMSProfile> fromMemory(PSContext& ioContext, const uint8_t* inData, size_t inSize, int inCount);
    // The profile of a colour-space operand other than the device spaces: ICCBased (its stream's
    // profile) or CalRGB (a display profile of its WhitePoint, Matrix and Gamma); null for another
    // operand or one that makes no profile.
    static Ref<CMSProfile> forObject(PSContext& ioContext, const PSObject& inOperand);
    // Whether the device profile of inSpace is a file the host named (not the built-in one).
    static bool isHostFile(PSContext& ioContext, ClrSpace inSpace);
    // Whether a host's profile setting can stand as the device profile of inSpace: a setting that names
    // no file (device, standard, empty), or a file that opens as a profile of that space.
    static bool settingUsable(PSContext& ioContext, ClrSpace inSpace, const std::string& inSetting);

    void* handle() const { return mHandle; }
    // The library's pixel formats: 16-bit, and double (ink spaces in percent, Lab and XYZ as they are).
    uint32_t format() const { return mFormat; }
    uint32_t doubleFormat() const { return mDoubleFormat; }
    bool isInk() const { return mInk; }
    const ClrDef& definition() const { return mDef; }
    bool isLab() const { return mLab; }
    CMSJob& job() const { return *mJob; }
    // Whether both hold the same profile (by the digest of their contents).
    bool sameAs(const CMSProfile& inOther) const;

private:
    CMSProfile(std::shared_ptr<CMSJob> inJob, void* inHandle, ClrDef inDef);

    std::shared_ptr<CMSJob> mJob;
    void* mHandle;
    uint32_t mFormat = 0;
    uint32_t mDoubleFormat = 0;
    ClrDef mDef;
    bool mLab = false;
    bool mInk = false;
};

class CMSColor : public ClrStage {
public:
    // From inSource (the colours of definition inInput) to inTarget at place inPlace. inAdapt, when given,
    // is a 3 x 3 matrix (PostScript order) applied to XYZ before the library sees it. The stage's error
    // is 21 when the transform cannot be made.
    CMSColor(PSContext& ioContext, ClrDef inInput, Ref<CMSProfile> inSource, Ref<CMSProfile> inTarget, int inIntent,
             int inPlace, const double* inAdapt = nullptr);
    ~CMSColor() override;
    CMSColor(const CMSColor&) = delete;
    CMSColor& operator=(const CMSColor&) = delete;

    // The decode ranges of the input components (ICCBased's Range; XYZ 0..1.99997).
    void setRanges(const double* inPairs);

    void defaultRanges(int inBits, int inCount, double* outPairs) const override;
    void convert(const ClrComp& inColour, ClrComp& outColour) const override;
    void convertLine16(ScanAlClr16& ioRow) const override;
    void convertLineD(ScanAlClrD& ioRow) const override;
    int stageIndex() const override { return mPlace; }
    // DeviceGray, DeviceRGB or DeviceCMYK when the source profile is that device's.
    bool spaceObject(PSObject& outSpace) const override;
    // Device colours: the device conversion towards inOutput; other colours: from the same source
    // profile to inOutput's (the device's, or the operand's ICCBased or CalRGB profile).
    Ref<ClrStage> makeRelated(PSContext& ioContext, ClrDef inOutput, const PSObject& inOperand, int inIntent,
                              PSError& outError) const override;

private:
    // Single colours recently converted (a page sets the same few colours again and again), by the
    // bits of their components.
    struct CachedColour {
        double in[4];
        double out[4];
        bool used = false;
    };
    static constexpr int kCachedColours = 64;

    // One colour's input values (as the page gives them) to the library's double encoding.
    void encode(const double* inValues, double* outValues) const;
    // The sixteen-bit transform of 16-bit rows (not for XYZ, whose 16-bit grid is too coarse), made on
    // first use; null when it cannot be made.
    void* transform16() const;

    Ref<CMSProfile> mSource;
    Ref<CMSProfile> mTarget;
    void* mTransform = nullptr;
    mutable void* mTransform16 = nullptr;
    mutable bool mTried16 = false;
    int mIntent;
    int mPlace;
    bool mXYZ;
    bool mAdapt = false;
    double mAdaptation[9] = {};
    double mRanges[2 * kMaxClrComps];
    mutable CachedColour mCache[kCachedColours];
};

// CIE XYZ relative to the white point inWhite on to inTarget's space through the colour-management
// output, adapted to D50 first (Bradford's adaptation; with inScaled each component scaled, which keeps
// Lab values relative to their white as they are), kept per context for each white point, target and
// intent; its output may be RGB where inTarget has no profile. Null with outError set when none can
// be made.
Ref<ClrStage> makeXYZOutput(PSContext& ioContext, const double* inWhite, bool inScaled, ClrDef inTarget,
                            int inIntent, PSError& outError);

// Device colours (gray, RGB, CMYK) for a device that works in Lab: through the device profile (the
// library's own sRGB for gray and RGB without one) to XYZ under D50, then ClrConvert; kept per context
// for each source. Null with outError set when none can be made.
Ref<ClrStage> makeDeviceToLab(PSContext& ioContext, ClrSpace inSource, PSError& outError);

// Device colours of inSource (gray, RGB, CMYK) to the space of inTarget (ICCBased or CalRGB), from the
// device profile (the library's own for gray and RGB without one) to the operand's. Null with outError
// set when either profile is missing or the transform cannot be made.
Ref<ClrStage> makeToSpaceObject(PSContext& ioContext, ClrSpace inSource, const PSObject& inTarget, int inIntent,
                                PSError& outError);

// The stage of an ICCBased operand towards inTarget, made once per dictionary (the id in its
// "Implementation" entry finds it again); null when its profile cannot be used (the caller then uses
// the Alternate space).
Ref<ClrStage> makeICCBased(PSContext& ioContext, const PSObject& inOperand, ClrDef inTarget, int inIntent);
