// The system parameters: read-only here (setsystemparams checks the password and changes nothing).
#pragma once

#include <cstdint>

#include "pssrc/core/PSObject.h"

// The parameters of the glyph cache that the cache operators and the user parameter MaxFontItem read
// and set (one set per context; the cache itself keeps its glyphs elsewhere).
struct FontCacheParams {
    int32_t byteLimit = 26000;  // the largest glyph raster cached (MaxFontItem)
    int32_t cacheSize = 12000;  // reported and set; limits nothing
    int32_t capacity = 3000;    // glyph slots
    int32_t bytesInUse = 0;
    int32_t entries = 0;
};

class QPS_EXPORT SystemParams {
public:
    static constexpr int kMaxPassword = 40;

    // noerror when the dictionary's "Password" (an integer or a string of at most kMaxPassword bytes)
    // equals the system password (empty); invalidaccess otherwise, a missing one too.
    PSError checkPassword(PSContext& inContext, const PSObject& inDict) const;
    // A new dictionary of every system parameter; MaxFontCache is the glyph cache's size.
    PSError toDict(PSContext& inContext, const FontCacheParams& inCache, PSObject& outDict) const;

private:
    const char* mPassword = "";
    const char* mRealFormat = "IEEE";
    int32_t mBuildTime = 0;
    int32_t mCount = 0;
};
