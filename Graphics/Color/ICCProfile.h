// An ICC profile opened with LittleCMS, and the in-memory profiles the colour filters build.
//
// All profiles and transforms of the library live in one LittleCMS context of its own (ColorContext),
// whose errors are ignored (a failure shows as a null result), so the library neither sees nor changes
// the error handling of other LittleCMS users in the process. A profile handle is used by one thread at a
// time; the context itself may be used by any thread.
#pragma once

#include "Utilities/Threads/ResourceCache.h"

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The library's LittleCMS context, made on first use and kept for the life of the process.
cmsContext ColorContext();

// True when the bytes hold an ICC profile header ('acsp' signature, a declared size that is at least a
// header and a tag count and lies within the bytes, a tag table that fits in it). Checked before a
// named file is opened or handed out for embedding.
bool IsICCProfileData(const uint8_t* inData, size_t inSize);

// A profile handle, closed when the profile is destroyed. Usable as a cached resource.
class ICCProfile : public CachedResource {
public:
    explicit ICCProfile(cmsHPROFILE inHandle) : mHandle(inHandle) {}
    ~ICCProfile() override { Close(); }
    ICCProfile(const ICCProfile&) = delete;
    ICCProfile& operator=(const ICCProfile&) = delete;

    // Null when LittleCMS cannot open the profile. The bytes are copied; the caller keeps its own.
    static std::unique_ptr<ICCProfile> OpenMemory(const void* inData, size_t inSize);
    // Null when the file is not a regular file, cannot be read or does not hold an ICC profile.
    static std::unique_ptr<ICCProfile> OpenFile(const char* inPath);

    // Closes the handle; 1 when there was none or it closed, 0 when LittleCMS reported a failure.
    int32_t Close();

    cmsHPROFILE Handle() const { return mHandle; }
    cmsColorSpaceSignature ColorSpace() const;
    cmsProfileClassSignature DeviceClass() const;
    // LittleCMS's product name: manufacturer and model, else the description. Empty when it has none.
    std::string ProductName() const;

    // The LittleCMS planar format of the profile's colour space for 8 or 16 bits per sample: CMYK
    // 0x61021, gray 0x31009, RGB 0x41019 (8 bits; one more for 16 bits); -1 for any other space or
    // depth.
    int32_t GetPlanarFormat(int inBitsPerSample) const;

private:
    cmsHPROFILE mHandle;
};

// A profile as the profile look-ups hand it out: either owned (closed when the reference ends) or
// borrowed from the calling thread's cache of built-in profiles (which outlives every use on that
// thread and is left alone). Move-only; used on the thread that got it.
class ICCProfileRef {
public:
    ICCProfileRef() = default;
    ICCProfileRef(std::unique_ptr<ICCProfile> inOwned) : mOwned(std::move(inOwned)), mProfile(mOwned.get()) {}
    static ICCProfileRef Borrowed(ICCProfile* inCached) {
        ICCProfileRef theRef;
        theRef.mProfile = inCached;
        return theRef;
    }

    ICCProfile* get() const { return mProfile; }
    ICCProfile* operator->() const { return mProfile; }
    ICCProfile& operator*() const { return *mProfile; }
    explicit operator bool() const { return mProfile != nullptr; }
    friend bool operator==(const ICCProfileRef& inRef, std::nullptr_t) { return inRef.mProfile == nullptr; }
    bool IsOwned() const { return mOwned != nullptr; }
    void reset() { *this = ICCProfileRef(); }

private:
    std::unique_ptr<ICCProfile> mOwned;
    ICCProfile* mProfile = nullptr;
};

// A CIE Lab profile (version 2 encoding) whose white point is that of a 6504 K black body.
std::unique_ptr<ICCProfile> NewLabProfile();
// A gray profile: a 256-entry tone curve of the gamma and the white point of a 6501 K black body. Null
// for a gamma that is not a positive number.
std::unique_ptr<ICCProfile> NewGrayProfile(double inGamma);
