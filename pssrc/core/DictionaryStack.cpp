// The interpreter's dictionary stack: name lookup through it (with the names' cached values), def and
// store, begin and end, and the PDF content operators' dictionary and resources.
#include "pssrc/core/Interpreter.h"

#include <algorithm>

#include "pssrc/core/IndirectRef.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/SystemNames.h"

// A name with a cached value is answered at once; otherwise the stack is searched from the top
// down and the hit is cached. This relies on def, store, begin and end refreshing or clearing
// cached values when the visible definition changes. A null value reads as not cached, so a name
// defined as null is searched for each time.
PSError Interpreter::lookup(const PSObject& inKey, PSObject& outValue) {
    if (inKey.type() == OT_NAME && !inKey.mValue.name->mCached.isNull()) {
        outValue = inKey.mValue.name->mCached;
        return PSError::noerror;
    }
    const ObjStack& theDicts = mContext.dictionaries();
    for (int32_t i = 0; i < theDicts.depth(); ++i) {
        if (theDicts.top(i).dictGet(inKey, outValue) == PSError::noerror) {
            if (inKey.type() == OT_NAME) inKey.mValue.name->mCached = outValue;
            return PSError::noerror;
        }
    }
    return PSError::undefined;
}

// A string key becomes a name first, so that its cached value can follow the change. The top
// dictionary is the first one lookup searches, so the new value can be cached without a search,
// but only once the put has succeeded.
PSError Interpreter::def(const PSObject& inKey, const PSObject& inValue) {
    PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    PSObject& theDict = mContext.dictionaries().top();
    if (!theDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    MV_TRY(theDict.checkStore(inValue));
    const PSError theError = theDict.dictPut(mContext, theKey, inValue);
    if (theError == PSError::noerror && theKey.type() == OT_NAME) theKey.mValue.name->mCached = inValue;
    return theError;
}

// The first dictionary from the top that holds the key takes the value. With the key in top(1) and
// top(2), only top(1) changes, and that is the one lookup finds, so caching inValue is right. If
// that dictionary refuses the write, the error is returned and nothing below is tried.
PSError Interpreter::store(const PSObject& inKey, const PSObject& inValue) {
    PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    ObjStack& theDicts = mContext.dictionaries();
    for (int32_t i = 0; i < theDicts.depth(); ++i) {
        PSObject theOld;
        PSObject& theDict = theDicts.top(i);
        if (theDict.dictGet(theKey, theOld) != PSError::noerror) continue;
        if (!theDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
        MV_TRY(theDict.checkStore(inValue));
        const PSError theError = theDict.dictPut(mContext, theKey, inValue);
        if (theError == PSError::noerror && theKey.type() == OT_NAME) theKey.mValue.name->mCached = inValue;
        return theError;
    }
    return def(theKey, inValue);
}

PSError Interpreter::undefKey(PSObject& ioDict, const PSObject& inKey) {
    if (!ioDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    return ioDict.dictUndef(mContext, inKey);
}

// Both checks come before the write: the inline put takes an error from here as a cue to run the
// operator's handler on the same operands.
PSError Interpreter::dictPut(PSObject& ioDict, const PSObject& inKey, const PSObject& inValue) {
    if (!ioDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    MV_TRY(ioDict.checkStore(inValue));
    PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    return ioDict.dictPut(mContext, theKey, inValue);
}

// Only names in this dictionary can resolve differently once it is pushed or popped, so the others
// keep their cached values.
void Interpreter::forgetKeys(const PSObject& inDict) {
    const int32_t theLength = inDict.dictLength();
    for (int32_t i = 0; i < theLength; ++i) {
        PSObject theKey, theValue;
        if (inDict.dictEntry(i, theKey, theValue) == PSError::noerror && theKey.type() == OT_NAME)
            theKey.mValue.name->mCached.clear();
    }
}

PSError Interpreter::begin(const PSObject& inDict) {
    ObjStack& theDicts = mContext.dictionaries();
    if (theDicts.depth() >= mDictLimit) return PSError::dictstackoverflow;
    // With x cached as 1 from a lower dictionary and defined as 2 in this one, lookup would go on
    // returning 1 without this.
    forgetKeys(inDict);
    if (!theDicts.push(inDict)) return PSError::dictstackoverflow;
    return PSError::noerror;
}

bool Interpreter::setDictStackLimit(int32_t inLimit) {
    const ObjStack& theDicts = mContext.dictionaries();
    if (inLimit > theDicts.limit()) return false;
    // The limit never falls below the current depth or kMaxDictStack; a smaller request still
    // returns true.
    mDictLimit = std::max({inLimit, theDicts.depth(), int32_t{kMaxDictStack}});
    return true;
}

PSError Interpreter::end() {
    ObjStack& theDicts = mContext.dictionaries();
    if (theDicts.depth() <= permanentDicts()) return PSError::dictstackunderflow;
    // Copied before the pop, because forgetKeys needs the dictionary afterwards.
    const PSObject theDict = theDicts.top();
    theDicts.pop();
    forgetKeys(theDict);
    return PSError::noerror;
}

PSError Interpreter::beginPdfOperators() {
    PSObject& thePdf = mWellKnown[static_cast<int>(WellKnown::PDFDict)];
    if (thePdf.isNull()) {
        const bool theGlobal = mContext.globalAllocation();
        mContext.setGlobalAllocation(true);
        PSError theError = PSObject::newDict(mContext, OperatorTable::instance().countMatching(kOpPDFDict), thePdf, "PDF");
        if (theError == PSError::noerror) theError = defineOperators(thePdf, kOpPDFDict);
        mContext.setGlobalAllocation(theGlobal);
        if (theError != PSError::noerror) {
            // A partly filled dictionary is dropped, so that the next call builds it afresh
            // instead of taking it as ready.
            thePdf.clear();
            return theError;
        }
    }
    ObjStack& theDicts = mContext.dictionaries();
    for (int32_t i = 0; i < theDicts.depth(); ++i) {
        if (theDicts.top(i).equals(thePdf)) return PSError::noerror;
    }
    MV_TRY(begin(thePdf));
    // Everything now on the stack counts as permanent, including dictionaries that were below this
    // one.
    mPermanentDicts = theDicts.depth();
    return PSError::noerror;
}

PSError Interpreter::findPdfResource(const PSObject& inCategory, const PSObject& inKey, PSObject& outValue) {
    PDFLink* theLink = mContext.pdfLink();
    if (!theLink) return PSError::undefined;
    MV_TRY(theLink->lookupResource(inCategory, inKey, outValue));
    // The resource may be an indirect reference; an error in resolving it becomes the result.
    return outValue.resolve(mContext);
}

PSError Interpreter::findPdfResource(const char* inCategory, const PSObject& inKey, PSObject& outValue) {
    PSObject theCategory;
    if (!theCategory.makeName(mContext, inCategory, TextStorage::Copy)) return PSError::undefined;
    return findPdfResource(theCategory, inKey, outValue);
}

void Interpreter::clearDictStack() {
    // Popping through end clears the cached names of each dictionary as it goes, and stops at the
    // permanent ones.
    while (end() == PSError::noerror) {
    }
}

void Interpreter::clearNameCache() {
    mContext.names().forEach([](NameRec& inName) {
        inName.mCached.clear();
        return false;
    });
}
