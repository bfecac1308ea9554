/*
 * Opens, checks, describes and builds ICC profiles through LittleCMS. Profiles from memory, from a
 * file or built from a white point all pass through Wrap, which turns a null handle into a null
 * pointer, so callers have one failure to test. OpenFile checks the header with IsICCProfileData
 * before it hands the bytes to OpenMemory. The handles are made in the one context that
 * ColorContext creates on first use.
 */
#include "Graphics/Color/ICCProfile.h"

#include "Utilities/Files/FileSource.h"

#include <cmath>

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kTagEntrySize = 12;

// Assembled byte by byte, so neither the host's byte order nor alignment matters: 00 00 02 0C
// reads as 524. The casts keep the top byte from being shifted into the sign bit of an int.
uint32_t ReadBigEndian32(const uint8_t* inBytes) {
    return uint32_t(inBytes[0]) << 24 | uint32_t(inBytes[1]) << 16 | uint32_t(inBytes[2]) << 8 | inBytes[3];
}

// LittleCMS's errors are ignored: a failure shows as a null result.
void IgnoreError(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

cmsContext ColorContext() {
    static const cmsContext kContext = [] {
        cmsContext theContext = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(theContext, IgnoreError);
        return theContext;
    }();
    return kContext;
}

bool IsICCProfileData(const uint8_t* inData, size_t inSize) {
    // This must come first: the reads at offsets 36 and 128 below rely on at least 132 bytes.
    if (!inData || inSize < kHeaderSize + 4) return false;
    if (ReadBigEndian32(inData + 36) != 0x61637370) return false;  // 'acsp'
    const uint64_t theDeclared = ReadBigEndian32(inData);
    if (theDeclared < kHeaderSize + 4 || theDeclared > inSize) return false;
    const uint64_t theTags = ReadBigEndian32(inData + kHeaderSize);
    // Ten tags need 128 + 4 + 120 = 252 bytes. The count is held in 64 bits, so a huge one cannot
    // wrap round and pass.
    return kHeaderSize + 4 + theTags * kTagEntrySize <= theDeclared;
}

namespace {

std::unique_ptr<ICCProfile> Wrap(cmsHPROFILE inHandle) {
    return inHandle ? std::make_unique<ICCProfile>(inHandle) : nullptr;
}

}  // namespace

std::unique_ptr<ICCProfile> ICCProfile::OpenMemory(const void* inData, size_t inSize) {
    // LittleCMS takes a 32-bit size, so a larger one is refused rather than cut short by the cast.
    if (!inData || inSize == 0 || inSize > UINT32_MAX) return nullptr;
    return Wrap(cmsOpenProfileFromMemTHR(ColorContext(), inData, static_cast<cmsUInt32Number>(inSize)));
}

std::unique_ptr<ICCProfile> ICCProfile::OpenFile(const char* inPath) {
    if (!inPath || !*inPath) return nullptr;
    // Mapped, not read through a stream: only a regular file opens (a pipe or device never blocks the
    // caller), and only the profile's declared bytes are handed over once its header checks out.
    FileSource theFile;
    if (theFile.Open(inPath) != 0 || !IsICCProfileData(theFile.GetData(), theFile.GetSize())) return nullptr;
    return OpenMemory(theFile.GetData(), ReadBigEndian32(theFile.GetData()));
}

int32_t ICCProfile::Close() {
    if (!mHandle) return 1;
    const cmsBool theClosed = cmsCloseProfile(mHandle);
    // Cleared even when closing failed, so that the destructor's call of Close does not close the
    // handle again.
    mHandle = nullptr;
    return theClosed ? 1 : 0;
}

cmsColorSpaceSignature ICCProfile::ColorSpace() const {
    return mHandle ? cmsGetColorSpace(mHandle) : cmsColorSpaceSignature(0);
}

cmsProfileClassSignature ICCProfile::DeviceClass() const {
    return mHandle ? cmsGetDeviceClass(mHandle) : cmsProfileClassSignature(0);
}

std::string ICCProfile::ProductName() const {
    if (!mHandle) return {};
    auto theInfo = [this](cmsInfoType inInfo) {
        // Zeroed so that a text LittleCMS does not supply reads as empty; longer texts are cut to
        // 255 characters.
        char theText[256] = {};
        cmsGetProfileInfoASCII(mHandle, inInfo, cmsNoLanguage, cmsNoCountry, theText, sizeof theText);
        return std::string(theText);
    };
    std::string theName = theInfo(cmsInfoManufacturer);
    const std::string theModel = theInfo(cmsInfoModel);
    if (!theModel.empty()) theName += theName.empty() ? theModel : " " + theModel;
    return theName.empty() ? theInfo(cmsInfoDescription) : theName;
}

int32_t ICCProfile::GetPlanarFormat(int inBitsPerSample) const {
    if (inBitsPerSample != 8 && inBitsPerSample != 16) return -1;
    // The bytes per sample sit in the lowest bits of a LittleCMS format, so adding 1 turns one
    // byte into two: gray 0x31009 becomes 0x3100A.
    const int32_t theDepth = inBitsPerSample == 16 ? 1 : 0;
    switch (ColorSpace()) {
    case cmsSigCmykData: return int32_t(TYPE_CMYK_8_PLANAR) + theDepth;
    case cmsSigGrayData: return int32_t(COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | PLANAR_SH(1)) + theDepth;
    case cmsSigRgbData: return int32_t(TYPE_RGB_8_PLANAR) + theDepth;
    default: return -1;
    }
}

std::unique_ptr<ICCProfile> NewLabProfile() {
    cmsCIExyY theWhite;
    if (!cmsWhitePointFromTemp(&theWhite, 6504)) return nullptr;
    return Wrap(cmsCreateLab2ProfileTHR(ColorContext(), &theWhite));
}

std::unique_ptr<ICCProfile> NewGrayProfile(double inGamma) {
    cmsCIExyY theWhite;
    if (!std::isfinite(inGamma) || inGamma <= 0 || !cmsWhitePointFromTemp(&theWhite, 6501)) return nullptr;
    cmsUInt16Number theTable[256];
    for (int i = 0; i < 256; ++i)
        theTable[i] = static_cast<cmsUInt16Number>(std::floor(std::pow(i / 255.0, inGamma) * 65535 + 0.5));
    cmsToneCurve* theCurve = cmsBuildTabulatedToneCurve16(ColorContext(), 256, theTable);
    if (!theCurve) return nullptr;
    cmsHPROFILE theHandle = cmsCreateGrayProfileTHR(ColorContext(), &theWhite, theCurve);
    // The profile holds its own copy of the curve, so this one is freed whether or not the profile
    // was made.
    cmsFreeToneCurve(theCurve);
    return Wrap(theHandle);
}
