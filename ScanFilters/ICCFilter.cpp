#include "ScanFilters/ICCFilter.h"

#include "Graphics/Color/ColorSpace.h"
#include "Graphics/Color/ProfileLookup.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Threads/NamedMutex.h"

#include <algorithm>
#include <cstring>

namespace {

// 16-bit planar Lab as LittleCMS 2 reads it (version 4 encoding), 0xA101A. The rows carry the version 2
// encoding (LabWidenFilter); the samples are re-encoded exactly on the way in (ToVersion4), because
// LittleCMS's own version 2 reader of 16-bit Lab (2.14) mis-reads a* and b* whose two bytes share set
// bits: 0x7FFF, an a* of 0 as LabWidenFilter writes it, reads as -0.5.
constexpr int32_t kPlanarLab16 = COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | BYTES_SH(2) | PLANAR_SH(1);

// Version 2 to version 4: L* 0..0xFF00 to 0..0xFFFF, a* and b* x 257 / 256, rounded.
// The planes lie one after another: L*, then a*, then b*.
void ToVersion4(uint16_t* ioSamples, size_t inCount) {
    for (size_t i = 0; i < inCount; ++i)
        ioSamples[i] = uint16_t(std::min<uint32_t>((ioSamples[i] * 65535u + 32640u) / 65280u, 65535u));
    for (size_t i = inCount; i < 3 * inCount; ++i)
        ioSamples[i] = uint16_t(std::min<uint32_t>((ioSamples[i] * 257u + 128u) >> 8, 65535u));
}

// The channels of the rows a kind of embedded profile comes with (0 for CS_None: any).
int32_t ChannelsOf(ClrSpace inKind) {
    switch (inKind) {
    case CS_None: return 0;
    case CS_DeviceGray: return 1;
    case CS_DeviceCMYK: return 4;
    default: return 3;
    }
}

bool IsKind(const ICCProfile& inProfile, ClrSpace inKind) {
    switch (inKind) {
    case CS_None: return true;
    case CS_DeviceGray: return inProfile.ColorSpace() == cmsSigGrayData;
    case CS_DeviceCMYK: return inProfile.ColorSpace() == cmsSigCmykData;
    default: return inProfile.ColorSpace() == cmsSigRgbData;
    }
}

}  // namespace

ICCFilterBase::ICCFilterBase(ScanFilter* inDownstream) : ScanFilter(inDownstream) {}

ICCFilterBase::~ICCFilterBase() = default;

bool ICCFilterBase::SetWidth8(int32_t inWidth) { return mOut8.Make(ClrDef(CS_DeviceRGB, 3), inWidth); }

bool ICCFilterBase::SetWidth16(int32_t inWidth) { return mOut16.Make(ClrDef(CS_DeviceRGB, 3), inWidth); }

ICCFilter::ICCFilter(ScanFilter* inDownstream) : ICCFilterBase(inDownstream) {}

ICCFilter::~ICCFilter() { DropTransform(); }

void ICCFilter::DropTransform() {
    if (mTransform) cmsDeleteTransform(mTransform);
    mTransform = nullptr;
    mInput.reset();
    mOutput.reset();
    mInputChannels = 0;
    mBits = 0;
    mVersion2Lab = false;
    mError.clear();
}

bool ICCFilter::MakeTransform(ICCProfileRef inInput, int32_t inInputFormat, int32_t inChannels, const char* inRGBName,
                              int32_t inIntent, int inBits, uint32_t inFlags) {
    mInput = std::move(inInput);
    NamedMutex theLock(kLittleCMSMutexName, kLittleCMSMutexTimeout);
    if (!theLock.Lock()) {
        ReportAssertion(__FILE_NAME__, __LINE__, "theLock");
        return false;
    }
    mOutput = GetRGBProfile(inRGBName);
    if (!mOutput && NamesProfileFile(inRGBName)) mError = UnusableProfileText(inRGBName, CS_DeviceRGB);
    if (!mInput) return false;
    const int32_t theOutputFormat = mOutput ? mOutput->GetPlanarFormat(inBits) : -1;
    if (inInputFormat == -1 || theOutputFormat == -1) return false;
    // The rows decide the planes the transform reads and writes: the output row has three, the input
    // rows the channels of their kind.
    if (T_CHANNELS(theOutputFormat) != 3 || T_COLORSPACE(theOutputFormat) != PT_RGB ||
        (inChannels != 0 && int32_t(T_CHANNELS(inInputFormat)) != inChannels))
        return false;
    mTransform = cmsCreateTransformTHR(ColorContext(), mInput->Handle(), cmsUInt32Number(inInputFormat), mOutput->Handle(),
                                       cmsUInt32Number(theOutputFormat), cmsUInt32Number(inIntent), inFlags);
    if (!mTransform) return false;
    mInputChannels = T_CHANNELS(inInputFormat);
    mBits = inBits;
    return true;
}

bool ICCFilter::InitGray(const char* inRGBName, int32_t inIntent, double inGamma, int inBits) {
    DropTransform();
    ICCProfileRef theInput = NewGrayProfile(inGamma);
    const int32_t theFormat = theInput ? theInput->GetPlanarFormat(inBits) : -1;
    return MakeTransform(std::move(theInput), theFormat, 1, inRGBName, inIntent, inBits);
}

bool ICCFilter::InitEmbedded(const uint8_t* inProfile, size_t inProfileSize, ClrSpace inKind, const char* inRGBName,
                             int32_t inIntent, int inBits) {
    DropTransform();
    ICCProfileRef theInput = ICCProfile::OpenMemory(inProfile, inProfileSize);
    if (theInput && !IsKind(*theInput, inKind)) theInput.reset();  // no transform; the RGB name is still checked
    const int32_t theFormat = theInput ? theInput->GetPlanarFormat(inBits) : -1;
    return MakeTransform(std::move(theInput), theFormat, ChannelsOf(inKind), inRGBName, inIntent, inBits);
}

bool ICCFilter::InitCMYK(const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName, const char* inCMYKName,
                         int32_t inIntent, int inBits) {
    DropTransform();
    // The CMYK profile the call names must stand even where an embedded one is used.
    mError = NamedProfileProblem(inCMYKName, CS_DeviceCMYK);
    if (!mError.empty()) return false;
    ICCProfileRef theInput = GetCMYKProfileFromData(inProfile, inProfileSize, inCMYKName);
    const int32_t theFormat = theInput ? theInput->GetPlanarFormat(inBits) : -1;
    return MakeTransform(std::move(theInput), theFormat, 4, inRGBName, inIntent, inBits);
}

bool ICCFilter::InitLab(const char* inRGBName, int32_t inIntent) {
    DropTransform();
    // Evaluated in full for every pixel: LittleCMS's precalculated table on Lab input (33 points on each
    // axis, 8 units of a* and b* apart) misses more than two levels on one in-gamut colour in nine.
    mVersion2Lab = MakeTransform(NewLabProfile(), kPlanarLab16, 3, inRGBName, inIntent, 16, cmsFLAGS_NOOPTIMIZE);
    return mVersion2Lab;
}

template <typename Sample, typename Row, typename OutRow>
int32_t ICCFilter::Convert(Row& inRow, FilterRow<OutRow>& ioOut) {
    if (!mTransform || mBits != int(8 * sizeof(Sample))) {
        if (mTransform) ReportAssertion(__FILE_NAME__, __LINE__, "the row has the transform's sample depth");
        return 0;
    }
    if (!ioOut || !HasPlanes(inRow, mInputChannels) || !ioOut.TakeCover(inRow)) return 0;
    OutRow& theOut = *ioOut.get();
    const int32_t theFirst = inRow.mFirst;
    const size_t theColumns = size_t(CoveredColumns(inRow));
    const size_t thePlaneBytes = theColumns * sizeof(Sample);
    if (mInScratch.size() < thePlaneBytes * size_t(mInputChannels)) mInScratch.resize(thePlaneBytes * size_t(mInputChannels));
    if (mOutScratch.size() < thePlaneBytes * 3) mOutScratch.resize(thePlaneBytes * 3);
    if (theColumns > 0) {
        for (int32_t c = 0; c < mInputChannels; ++c)
            std::memcpy(mInScratch.data() + size_t(c) * thePlaneBytes, inRow.mPlane[c] + theFirst, thePlaneBytes);
        if (mVersion2Lab) ToVersion4(reinterpret_cast<uint16_t*>(mInScratch.data()), theColumns);
        cmsDoTransform(mTransform, mInScratch.data(), mOutScratch.data(), cmsUInt32Number(theColumns));
        for (int c = 0; c < 3; ++c)
            std::memcpy(theOut.mPlane[c] + theFirst, mOutScratch.data() + size_t(c) * thePlaneBytes, thePlaneBytes);
    }
    return 1;
}

RowFlow ICCFilter::PutRowClr8(ScanAlClr8* inRow) {
    if (!inRow || !Convert<uint8_t>(*inRow, mOut8)) return RowFlow::Stop;
    ScanAlClr8& theOut = *mOut8.get();
    if (CoveredColumns(*inRow) > 0)
        std::memcpy(theOut.mData + inRow->mFirst, inRow->mData + inRow->mFirst, size_t(CoveredColumns(*inRow)));
    return GetDownstream() ? GetDownstream()->PutRowClr8(&theOut) : RowFlow::Stop;
}

RowFlow ICCFilter::PutRowClr16(ScanAlClr16* inRow) {
    if (!inRow || !Convert<uint16_t>(*inRow, mOut16)) return RowFlow::Stop;
    ScanAlClr16& theOut = *mOut16.get();
    const int32_t theEnd = inRow->mFirst + CoveredColumns(*inRow);
    for (int32_t x = inRow->mFirst; x < theEnd; ++x) SetAlpha16(theOut, x, inRow->mAlpha2[x]);
    return GetDownstream() ? GetDownstream()->PutRowClr16(&theOut) : RowFlow::Stop;
}
