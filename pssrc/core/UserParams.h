// The user parameters that save levels carry.
#pragma once

#include <cstdint>

#include "pssrc/core/PSError.h"

struct PSObject;
class PSContext;

enum UserParamFlag : uint16_t {
    kUserPacking = 0x1,
    kUserGlobalAlloc = 0x2,
    kUserIdiomRecognition = 0x20,
    kUserAccurateScreens = 0x40,
    kUserBinaryTokens = 0x80,  // the scanner reads bytes 128-159 as binary tokens (setobjectformat)
};

struct UserParams {
    uint16_t flags = kUserIdiomRecognition | kUserBinaryTokens;
    int16_t maxFontItem = 26000;
    int16_t minFontCompress = 12000;
    int16_t maxUPathItem = 1000;
    int16_t maxFormItem = 1000;
    int16_t maxPatternItem = 1000;
    int16_t maxScreenItem = 10000;
    int16_t vmReclaim = -2;
    int16_t objectFormat = 0;
    int32_t maxLocalVM = 65535;
    int32_t vmThreshold = 0x300000;

    // Stores one parameter by its name object: 0, undefined for a name that is no user parameter, or
    // limitcheck (the parameter unchanged) for a value a 16-bit field cannot hold.
    PSError set(const PSObject& inName, int32_t inValue);
    // Every entry of a dictionary whose key is a name and whose value a number (a real truncated);
    // other entries, and values a parameter cannot hold, are passed over. MaxOpStack and MaxDictStack
    // set the operand and dictionary stacks' own limits, which save and restore leave alone.
    // typecheck unless inDict is a dictionary.
    PSError setFromDict(PSContext& ioContext, const PSObject& inDict);
    // A new dictionary of the parameters (currentuserparams); MaxOpStack, MaxDictStack and
    // MaxExecStack are the stacks' limits, the depths at which their overflow errors come (no parameter
    // changes the execution stack's).
    PSError toDict(PSContext& inContext, PSObject& outDict) const;
};
