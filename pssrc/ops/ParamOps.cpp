// The parameter group: the glyph cache's parameters, the user and system parameters, and the object
// format of binary tokens and object sequences.
#include "pssrc/core/BinaryToken.h"
#include "pssrc/core/SystemParams.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// mark size lower upper: the cache size and the byte limit (lower is not used; reals are truncated, and
// operands that are no numbers change nothing), then everything down to the mark goes.
PSError opSetcacheparams(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    FontCacheParams& theCache = ioInterp.context().fontCacheParams();
    int32_t theCount = 0;
    MV_TRY(theOperands.countToMark(theCount, 0));
    if (theCount >= 3) {
        const int32_t theUpper = truncatedInt(theOperands.top(0));
        const int32_t theSize = truncatedInt(theOperands.top(2));
        if (theOperands.top(0).isNumber() && theOperands.top(2).isNumber()) {
            theCache.byteLimit = theUpper;
            theCache.cacheSize = theSize;
        }
    }
    return theOperands.clearToMark(0);
}

// cachestatus (0), setcachelimit (1), currentcacheparams (2).
PSError opCachestatus(Interpreter& ioInterp, int inSubCode) {
    FontCacheParams& theCache = ioInterp.context().fontCacheParams();
    if (inSubCode == 1) {
        theCache.byteLimit = truncatedInt(ioInterp.operand(0));
        return PSError::noerror;
    }
    if (inSubCode == 2) {
        for (const PSObject& theValue : {PSObject::makeMark(0), PSObject::makeInt(theCache.cacheSize), PSObject::makeInt(0),
                                         PSObject::makeInt(theCache.byteLimit)})
            MV_PUSH(ioInterp, theValue);
        return PSError::noerror;
    }
    for (const int32_t theValue : {theCache.bytesInUse, theCache.cacheSize, theCache.entries, theCache.capacity, theCache.entries,
                                   theCache.capacity, theCache.byteLimit})
        MV_PUSH(ioInterp, PSObject::makeInt(theValue));
    return PSError::noerror;
}

// setuserparams (0), currentuserparams (1), setsystemparams (2), currentsystemparams (3).
PSError opParams(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    UserParams& theParams = theContext.localVM().userParams();
    PSObject theDict;
    switch (inSubCode) {
    case 0: {
        const int16_t theFormat = theParams.objectFormat;
        MV_TRY(theParams.setFromDict(theContext, ioInterp.operand(0)));
        // What the parameters steer: the glyph byte limit, and the object format when it is one.
        theContext.fontCacheParams().byteLimit = theParams.maxFontItem;
        // (only when the dictionary gave one: the binary-token setting stays with any other parameter)
        const int theNewFormat = theParams.objectFormat;
        if (theNewFormat != theFormat)
            ioInterp.setObjectFormat(theNewFormat >= 0 && theNewFormat <= static_cast<int>(ObjectFormat::LowNative) ? theNewFormat : theFormat);
        return PSError::noerror;
    }
    case 1:
        MV_TRY(theParams.toDict(theContext, theDict));
        break;
    case 2: return SystemParams().checkPassword(theContext, ioInterp.operand(0));
    default:
        MV_TRY(SystemParams().toDict(theContext, theContext.fontCacheParams(), theDict));
        break;
    }
    MV_PUSH(ioInterp, theDict);
    return PSError::noerror;
}

// setobjectformat (0): 0 to 4, else rangecheck; 0 makes the bytes 128 to 159 regular characters, 1 to
// 4 make them start binary tokens. currentobjectformat (1).
PSError opObjectformat(Interpreter& ioInterp, int inSubCode) {
    if (inSubCode == 1) {
        MV_PUSH(ioInterp, PSObject::makeInt(objectFormat(ioInterp)));
        return PSError::noerror;
    }
    const int32_t theFormat = truncatedInt(ioInterp.operand(0));
    if (theFormat < 0 || theFormat > static_cast<int>(ObjectFormat::LowNative)) return PSError::rangecheck;
    ioInterp.setObjectFormat(theFormat);
    return PSError::noerror;
}

const OpEntry kEntries[] = {
    {"setcacheparams", nullptr, opSetcacheparams, 0, kOpSystemDict},
    {"cachestatus", &kSpecNone, opCachestatus, 0, kOpSystemDict},
    {"setcachelimit", &kSpecNumber, opCachestatus, 1, kOpSystemDict},
    {"currentcacheparams", &kSpecNone, opCachestatus, 2, kOpSystemDict},
    {"setuserparams", &kSpecDict, opParams, 0, kOpSystemDict},
    {"currentuserparams", &kSpecNone, opParams, 1, kOpSystemDict},
    {"setsystemparams", &kSpecDict, opParams, 2, kOpSystemDict},
    {"currentsystemparams", &kSpecNone, opParams, 3, kOpSystemDict},
    {"setobjectformat", &kSpecNumber, opObjectformat, 0, kOpSystemDict},
    {"currentobjectformat", &kSpecNone, opObjectformat, 1, kOpSystemDict},
};

}  // namespace

const OpGroup kParamOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 10};
