/*
 * Converts 4-byte pixels in place between RGB, CMYK and YCbCr, by table, by plain subtraction or
 * through a LittleCMS transform. The YCbCr and Naive functions hand a per-pixel loop to
 * ForEachRow, which steps through the rows. ConvertCMYKToRGB and ConvertRGBToCMYK read the
 * setting, try Transform and run the arithmetic when it answers 0. That order relies on Transform
 * failing before it touches a pixel, since the arithmetic would otherwise convert the same pixels
 * twice. Calls share the tables and the LittleCMS context, while a transform is made and deleted
 * within one call.
 */
#include "Graphics/Color/ColorSpace.h"

#include "Graphics/Color/ICCProfile.h"
#include "Graphics/Color/ProfileLookup.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Threads/NamedMutex.h"
#include "Utilities/Settings/Settings.h"

#include <algorithm>

const char kLittleCMSMutexName[] = "LittleCMSMutex";

namespace {

// The JPEG YCbCr tables, each entry the product truncated toward zero.
struct YCbCrTables {
    int32_t mRedFromCr[256], mGreenFromCb[256], mGreenFromCr[256], mBlueFromCb[256];
    int32_t mYFromR[256], mYFromG[256], mYFromB[256];
    int32_t mCbFromR[256], mCbFromG[256], mCbFromB[256];
    int32_t mCrFromR[256], mCrFromG[256], mCrFromB[256];

    YCbCrTables() {
        for (int i = 0; i < 256; ++i) {
            // The chroma tables are indexed by the raw byte, so its offset of 128 comes off here:
            // Cr 255 gives 1.402 * 127 = 178.054, stored as 178, and Cr 0 gives -179.456, stored
            // as -179.
            const int c = i - 128;
            mRedFromCr[i] = static_cast<int32_t>(1.402 * c);
            mGreenFromCb[i] = static_cast<int32_t>(0.34414 * c);
            mGreenFromCr[i] = static_cast<int32_t>(0.71414 * c);
            mBlueFromCb[i] = static_cast<int32_t>(1.772 * c);
            mYFromR[i] = static_cast<int32_t>(0.299 * i);
            mYFromG[i] = static_cast<int32_t>(0.587 * i);
            mYFromB[i] = static_cast<int32_t>(0.114 * i);
            // The Cb and Cr products are stored without the offset of 128, which ConvertRGBToYCbCr
            // adds once after summing the three.
            mCbFromR[i] = static_cast<int32_t>(-0.168736 * i);
            mCbFromG[i] = static_cast<int32_t>(-0.331264 * i);
            mCbFromB[i] = static_cast<int32_t>(0.5 * i);
            mCrFromR[i] = static_cast<int32_t>(0.5 * i);
            mCrFromG[i] = static_cast<int32_t>(-0.418688 * i);
            mCrFromB[i] = static_cast<int32_t>(-0.081316 * i);
        }
    }
};

// Built once per process, on the first YCbCr conversion or CMYK transform; never freed.
const YCbCrTables& Tables() {
    // C++ initialises a local static once even when several threads arrive together, so the tables
    // need no lock of their own.
    static const YCbCrTables kTables;
    ColorContext();  // LittleCMS errors are ignored from here on
    return kTables;
}

// Sums of table entries can leave the byte range, so they stay in 32 bits until here: Y 255 with
// Cr 255 gives 255 + 178 = 433, stored as 255.
uint8_t Clamp255(int32_t inValue) { return static_cast<uint8_t>(std::clamp(inValue, 0, 255)); }

// Calls inConvert (row start, pixel count) for every row of a valid picture.
template <typename Convert>
void ForEachRow(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride, Convert inConvert) {
    // An empty or null picture is skipped silently, so Transform still answers 1 for one once its
    // transform is made.
    if (!ioPixels || inPerRow <= 0 || inRows <= 0) return;
    for (int32_t theRow = 0; theRow < inRows; ++theRow) inConvert(ioPixels + theRow * inStride, inPerRow);
}

enum class Direction { CMYKToRGB, RGBToCMYK };

// Both directions share this body; inDirection decides which profile is the input and whether the
// fourth byte is overwritten afterwards. Every return of 0 comes before the first row is
// converted.
int32_t Transform(Direction inDirection, uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride,
                  const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName, const char* inCMYKName,
                  int32_t inIntent) {
    // Called for its side effect: the LittleCMS context exists before the mutex is waited for. The
    // tables are not read here.
    Tables();
    NamedMutex theLock(kLittleCMSMutexName, kLittleCMSMutexTimeout);
    if (!theLock.Lock()) {
        ReportAssertion(__FILE_NAME__, __LINE__, "theLock");
        return 0;  // the conversion falls back to the arithmetic; the transform never runs unlocked
    }

    // Declared after theLock, so the profile references are destroyed before it and an owned
    // profile is closed before the lock object goes.
    ICCProfileRef theCMYK;
    if (inProfile && inProfileSize > 0) {
        theCMYK = ICCProfile::OpenMemory(inProfile, inProfileSize);
        // Embedded bytes may open as a profile of another colour space, which could not describe
        // 4-channel CMYK input; the named profile then takes over.
        if (theCMYK && theCMYK->ColorSpace() != cmsSigCmykData) theCMYK.reset();
    }
    if (!theCMYK) theCMYK = GetCMYKProfile(inCMYKName);
    if (!theCMYK) return 0;
    ICCProfileRef theRGB = GetRGBProfile(inRGBName);
    if (!theRGB) return 0;

    const bool theToRGB = inDirection == Direction::CMYKToRGB;
    cmsHTRANSFORM theTransform = theToRGB
        ? cmsCreateTransformTHR(ColorContext(), theCMYK->Handle(), TYPE_CMYK_8, theRGB->Handle(), TYPE_RGBA_8, inIntent, 0)
        : cmsCreateTransformTHR(ColorContext(), theRGB->Handle(), TYPE_RGBA_8, theCMYK->Handle(), TYPE_CMYK_8, inIntent, 0);
    if (!theTransform) {
        LogEvent("Unable to create ICC transform.", EventType::Error);
        return 0;
    }
    // Rows are converted one by one because the stride may include padding or be negative. Source
    // and destination can be the same row as both formats take 4 bytes per pixel.
    ForEachRow(ioPixels, inPerRow, inRows, inStride, [&](uint8_t* ioRow, int32_t inCount) {
        cmsDoTransform(theTransform, ioRow, ioRow, static_cast<cmsUInt32Number>(inCount));
        // LittleCMS treats the fourth byte of TYPE_RGBA_8 as an extra channel and leaves it
        // unwritten, so without this it would still hold the K of the input.
        if (theToRGB)
            for (int32_t x = 0; x < inCount; ++x) ioRow[4 * x + 3] = 255;
    });
    cmsDeleteTransform(theTransform);
    return 1;
}

}  // namespace

void ConvertYCbCrToRGB(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride) {
    const YCbCrTables& t = Tables();
    ForEachRow(ioPixels, inPerRow, inRows, inStride, [&t](uint8_t* p, int32_t inCount) {
        for (int32_t x = 0; x < inCount; ++x, p += 4) {
            // All three inputs are read before p is overwritten, because each output depends on
            // more than its own byte.
            const int32_t y = p[0], cb = p[1], cr = p[2];
            p[0] = Clamp255(y + t.mRedFromCr[cr]);
            p[1] = Clamp255(y - t.mGreenFromCb[cb] - t.mGreenFromCr[cr]);
            p[2] = Clamp255(y + t.mBlueFromCb[cb]);
            p[3] = static_cast<uint8_t>(255 - p[3]);
        }
    });
}

void ConvertRGBToYCbCr(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride) {
    const YCbCrTables& t = Tables();
    ForEachRow(ioPixels, inPerRow, inRows, inStride, [&t](uint8_t* p, int32_t inCount) {
        for (int32_t x = 0; x < inCount; ++x, p += 4) {
            const int32_t r = p[0], g = p[1], b = p[2];
            // Pure red (255, 0, 0) gives Y 76, Cb -43 + 128 = 85 and Cr 127 + 128 = 255. Each
            // product was truncated separately, so white gives 76 + 149 + 29 = 254.
            p[0] = Clamp255(t.mYFromR[r] + t.mYFromG[g] + t.mYFromB[b]);
            p[1] = Clamp255(t.mCbFromR[r] + t.mCbFromG[g] + t.mCbFromB[b] + 128);
            p[2] = Clamp255(t.mCrFromR[r] + t.mCrFromG[g] + t.mCrFromB[b] + 128);
            p[3] = static_cast<uint8_t>(255 - p[3]);
        }
    });
}

void NaiveCMYKToRGB(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride) {
    ForEachRow(ioPixels, inPerRow, inRows, inStride, [](uint8_t* p, int32_t inCount) {
        for (int32_t x = 0; x < inCount; ++x, p += 4) {
            // With K 55, a is 200: C 50 leaves red 150, while M 220 gives -20, which is clamped to
            // 0.
            const int32_t a = 255 - p[3];
            p[0] = Clamp255(a - p[0]);
            p[1] = Clamp255(a - p[1]);
            p[2] = Clamp255(a - p[2]);
            p[3] = 255;
        }
    });
}

void NaiveRGBToCMYK(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride) {
    ForEachRow(ioPixels, inPerRow, inRows, inStride, [](uint8_t* p, int32_t inCount) {
        for (int32_t x = 0; x < inCount; ++x, p += 4) {
            p[0] = static_cast<uint8_t>(255 - p[0]);
            p[1] = static_cast<uint8_t>(255 - p[1]);
            p[2] = static_cast<uint8_t>(255 - p[2]);
            p[3] = 0;
        }
    });
}

int32_t TransformCMYKToRGB(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride,
                           const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName,
                           const char* inCMYKName, int32_t inIntent) {
    return Transform(Direction::CMYKToRGB, ioPixels, inPerRow, inRows, inStride, inProfile, inProfileSize, inRGBName,
                     inCMYKName, inIntent);
}

int32_t TransformRGBToCMYK(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride,
                           const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName,
                           const char* inCMYKName, int32_t inIntent) {
    return Transform(Direction::RGBToCMYK, ioPixels, inPerRow, inRows, inStride, inProfile, inProfileSize, inRGBName,
                     inCMYKName, inIntent);
}

std::string NamedTransformProblem(const char* inRGBName, const char* inCMYKName) {
    if (ReadSetting(Setting::LittleCMS) == 0) return {};
    // The CMYK name is checked first, in the order Transform looks the profiles up, so its message
    // wins when both names have a problem.
    std::string theProblem = NamedProfileProblem(inCMYKName, CS_DeviceCMYK);
    return theProblem.empty() ? NamedProfileProblem(inRGBName, CS_DeviceRGB) : theProblem;
}

void ConvertCMYKToRGB(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride,
                      const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName,
                      const char* inCMYKName, int32_t inIntent) {
    // The setting is tested first, so no mutex is taken and no profile opened when it is off.
    if (ReadSetting(Setting::LittleCMS) != 0 &&
        TransformCMYKToRGB(ioPixels, inPerRow, inRows, inStride, inProfile, inProfileSize, inRGBName, inCMYKName, inIntent))
        return;
    NaiveCMYKToRGB(ioPixels, inPerRow, inRows, inStride);
}

void ConvertRGBToCMYK(uint8_t* ioPixels, int32_t inPerRow, int32_t inRows, ptrdiff_t inStride,
                      const uint8_t* inProfile, size_t inProfileSize, const char* inRGBName,
                      const char* inCMYKName, int32_t inIntent) {
    if (ReadSetting(Setting::LittleCMS) != 0 &&
        TransformRGBToCMYK(ioPixels, inPerRow, inRows, inStride, inProfile, inProfileSize, inRGBName, inCMYKName, inIntent))
        return;
    NaiveRGBToCMYK(ioPixels, inPerRow, inRows, inStride);
}
