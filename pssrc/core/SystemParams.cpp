/*
 * Reports system parameters and tests the password offered for changing them. Both methods are
 * const and independent of each other: one reduces a password object to C text and compares it
 * with the stored one, the other fills a new dictionary. The reported values come from fixed
 * tables, from the object's members and, for MaxFontCache, from the cache parameters the caller
 * hands in.
 */
#include "pssrc/core/SystemParams.h"

#include <cstdio>
#include <cstring>

#include "pssrc/core/PSContext.h"

PSError SystemParams::checkPassword(PSContext& inContext, const PSObject& inDict) const {
    PSObject thePassword;
    if (inDict.dictGetByName(inContext, "Password", thePassword) != PSError::noerror) return PSError::invalidaccess;
    // The extra byte, zeroed with the rest, ends the text even when a string of the full 40 bytes
    // is copied in.
    char theText[kMaxPassword + 1] = {};
    if (thePassword.isInt()) {
        std::snprintf(theText, sizeof theText, "%d", static_cast<int>(thePassword.mValue.i));
    } else if (thePassword.type() == OT_STRING) {
        if (thePassword.mLen > kMaxPassword) return PSError::invalidaccess;
        if (thePassword.mLen > 0) std::memcpy(theText, thePassword.mValue.bytes, thePassword.mLen);
        // A zero byte inside the string would end the comparison early: bytes a, 0, b have length
        // 3 but strlen 1, so they are refused instead of passing as "a".
        if (std::strlen(theText) != thePassword.mLen) return PSError::invalidaccess;
    } else {
        return PSError::invalidaccess;
    }
    return std::strcmp(theText, mPassword) == 0 ? PSError::noerror : PSError::invalidaccess;
}

PSError SystemParams::toDict(PSContext& inContext, const FontCacheParams& inCache, PSObject& outDict) const {
    MV_TRY(PSObject::newDict(inContext, 10, outDict, "systemparams"));
    static constexpr const char* kZeroes[] = {
        "CurDisplayList", "CurFontCache", "CurFormCache", "CurOutlineCache", "CurPatternCache", "CurScreenStorage",
        "CurSourceList", "CurStoredScreenCache", "CurUPathCache", "MaxDisplayAndSourceList", "MaxDisplayList",
        "MaxFormCache", "MaxImageBuffer", "MaxOutlineCache", "MaxPatternCache", "MaxSourceList",
        "MaxStoredScreenCache", "MaxUPathCache", "PageCount", "Revision", "StartupMode",
    };
    for (const char* theName : kZeroes) outDict.dictPutByName(inContext, theName, PSObject::makeInt(0));
    outDict.dictPutByName(inContext, "BuildTime", PSObject::makeInt(mBuildTime));
    outDict.dictPutByName(inContext, "MaxFontCache", PSObject::makeInt(inCache.cacheSize));
    outDict.dictPutByName(inContext, "MaxScreenStorage", PSObject::makeInt(mCount));
    outDict.dictPutByName(inContext, "ByteOrder", PSObject::makeBool(true));
    outDict.dictPutByName(inContext, "FactoryDefaults", PSObject::makeBool(false));
    const std::pair<const char*, const char*> theTexts[] = {
        {"FontResourceDir", ""}, {"GenericResourceDir", ""}, {"GenericResourcePathSep", "\\"}, {"LicenseID", ""},
        {"PrinterName", ""},     {"RealFormat", mRealFormat}, {"StartJobPassword", ""},     {"SystemParamsPassword", ""},
    };
    // Each text becomes a string object of its own, made in the context.
    for (const auto& [theName, theText] : theTexts)
        outDict.dictPutByName(inContext, theName, PSObject::newStringFrom(inContext, theText, -1));
    return PSError::noerror;
}
