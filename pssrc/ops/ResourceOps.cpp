// The resource operators and the procedures of the built-in resource categories.
//
// findresource and its kin look the category up in the directory (loading it through the Category
// category when it is missing), begin its implementation dictionary and run the category's procedure,
// which finds that dictionary on top of the dictionary stack; a begin mark under the procedure takes
// the dictionary off again. A failing procedure takes it off itself and gives the category back on
// top of its operands, so that the resource operator's own operands come back.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "pssrc/base/WildPattern.h"
#include "pssrc/core/LoopFrames.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/FileAccess.h"

namespace {

// Tells the begin mark from other marks on the execution stack. opResource pushes a mark with this
// value and failed() looks for the same value, so the two must agree.
constexpr int32_t kBeginMark = 4;

// The procedures by sub-code.
enum ResourceProc { kFind, kStatus, kForAll, kDefine, kUndefine, kFileName };
// Indexed by ResourceProc, so the order here must follow the enum. An operator reaches its name in
// two steps: undefineresource has sub-code 4, kOperatorProcs[4] is kUndefine, and that picks
// "UndefineResource".
constexpr const char* kProcedureNames[] = {"FindResource", "ResourceStatus", "ResourceForAll", "DefineResource",
                                           "UndefineResource", "ResourceFileName"};
// The resource operators' sub-codes name the procedure they run.
constexpr ResourceProc kOperatorProcs[] = {kDefine, kFind, kStatus, kForAll, kUndefine};

// --- resource operators ------------------------------------------------------------------------

PSError opResource(Interpreter& ioInterp, int inSubCode) {
    // None of the category's own work happens in this call: it leaves the procedure on the
    // execution stack, to run after the operator has returned. Only the category operand is
    // examined here; the operands below it are left for the procedure to check.
    PSContext& theContext = ioInterp.context();
    PSObject theCategory = ioInterp.operand(0);
    // A category given as a string is turned into a name first, so that (Font) and /Font reach the
    // same implementation. Anything that is neither is a typecheck.
    if (theCategory.type() == OT_STRING) theCategory = PSObject::nameFromString(theContext, theCategory);
    if (theCategory.type() != OT_NAME) return PSError::typecheck;
    ResourceManager& theManager = ResourceManager::of(theContext);
    PSObject theImpl;
    if (!theManager.lookupCategory(theCategory, theImpl)) {
        // The category's implementation is a Category instance: found through its own procedure, with
        // the name as an object (never as program text).
        PSObject theLoaded;
        // The loaded object itself is not used. The second lookup is what fills theImpl, so a load
        // that succeeds without registering the category still ends as undefined, and so does
        // every error of the load.
        if (theManager.findCategoryResource(theCategory, theManager.name("Category"), theLoaded, true) != PSError::noerror ||
            !theManager.lookupCategory(theCategory, theImpl))
            return PSError::undefined;
    }
    // The procedure is fetched by name from the implementation dictionary, so a category made by a
    // program can supply its own. One that lacks the entry gives undefined before either stack has
    // been touched.
    PSObject theProcedure;
    if (theImpl.dictGet(theManager.name(kProcedureNames[kOperatorProcs[inSubCode]]), theProcedure) != PSError::noerror) {
        theContext.message("Could not retrieve resource operator\n");
        return PSError::undefined;
    }
    // Room for both pushes is made before begin, so that a full execution stack is reported while
    // the dictionary stack is still as it was. Reserving after begin would leave the
    // implementation dictionary behind on that error.
    ObjStack& theExec = ioInterp.execStack();
    if (theExec.reserve(2) != PSError::noerror) return PSError::execstackoverflow;
    MV_TRY(ioInterp.begin(theImpl));
    // The mark goes in first and so lies under the procedure: it comes up only when the procedure
    // is finished. It is made executable because failed() accepts only an executable mark as the
    // one pushed here.
    PSObject theEnd = PSObject::makeMark(kBeginMark);
    theEnd.setExec(true);
    theExec.push(theEnd);
    theExec.push(theProcedure);
    return PSError::noerror;
}

// --- the categories' procedures ----------------------------------------------------------------

// The implementation dictionary the procedure runs for.
PSObject implOnTop(Interpreter& ioInterp) {
    // With an empty dictionary stack this is a default object, which is no dictionary. The helpers
    // that take it test for OT_DICT before they look anything up in it.
    const ObjStack& theDicts = ioInterp.context().dictionaries();
    return theDicts.depth() > 0 ? theDicts.top() : PSObject();
}

// A failing procedure called by a resource operator takes the implementation dictionary off and
// gives the category back above its operands.
PSError failed(Interpreter& ioInterp, const PSObject& inImpl, PSError inError) {
    // Whether a resource operator made the call is read off the execution stack: its begin mark is
    // then on top. Without that mark the procedure was reached in another way, and both the
    // dictionary stack and the operands are left alone.
    ObjStack& theExec = ioInterp.execStack();
    if (theExec.depth() > 0 && theExec.top().type() == OT_MARK && theExec.top().mValue.i == kBeginMark && theExec.top().isExec()) {
        // The mark has to go together with the dictionary. If it stayed, it would run later and
        // take a second dictionary off the stack.
        theExec.pop();
        ioInterp.end();
        // inImpl is the caller's own object, so the category can still be read from it after end
        // has taken the dictionary off the stack. If it has no Category entry, only the error is
        // passed on.
        PSObject theCategory;
        if (inImpl.type() == OT_DICT && inImpl.dictGet(ResourceManager::of(ioInterp.context()).name("Category"), theCategory) == PSError::noerror)
            ioInterp.prependArg(theCategory);
    }
    // The error comes back unchanged, so a caller can write return failed(...) in one step. It
    // must go through here just once for each failure.
    return inError;
}

// Only strings are converted; a key of another type, such as an integer, is used as it is. Lookups
// and definitions both go through this, so (A) and /A mean the same instance.
PSObject keyAsName(PSContext& ioContext, const PSObject& inKey) {
    return inKey.type() == OT_STRING ? PSObject::nameFromString(ioContext, inKey) : inKey;
}

// The keys of a dictionary, as text, that match the pattern.
void addMatchingKeys(const PSObject& inDict, const WildPattern& inPattern, std::vector<std::string>& ioNames) {
    if (inDict.type() != OT_DICT) return;
    // The walk goes over the capacity, not the number of entries, so slots without an entry turn
    // up on the way. They are skipped, as are keys that cannot be written as text, since a
    // template has nothing to match there.
    for (int32_t i = 0; i < inDict.dictCapacity(); ++i) {
        PSObject theKey, theValue;
        std::string theText;
        if (inDict.dictEntry(i, theKey, theValue) != PSError::noerror || !ResourceManager::keyText(theKey, theText)) continue;
        if (inPattern.match(theText.c_str())) ioNames.push_back(std::move(theText));
    }
}

// The dictionary of instances stored under inWhich, or a default object when the implementation is
// no dictionary or lacks the entry. Callers test the result's type and so treat a missing
// dictionary as one without instances.
PSObject instances(ResourceManager& ioManager, const PSObject& inImpl, const char* inWhich) {
    PSObject theDict;
    if (inImpl.type() != OT_DICT || inImpl.dictGet(ioManager.name(inWhich), theDict) != PSError::noerror) return PSObject();
    return theDict;
}

// ResourceForAll's operands: scratch (0), procedure (1), template (2).
PSError enumerate(Interpreter& ioInterp, std::vector<std::string> inNames) {
    // A name defined in several places (local, global, the map) is one instance: it comes once.
    std::unordered_set<std::string> theSeen;
    // insert answers false in second for a name already in the set, and that name is erased. The
    // first of each is kept: A, B, A becomes A, B.
    std::erase_if(inNames, [&](const std::string& inName) { return !theSeen.insert(inName).second; });
    // The list is complete before the frame is pushed, so resources that the procedure defines
    // while it is being run add no names to this enumeration.
    return pushNameEnumFrame(ioInterp, ioInterp.operand(1), ioInterp.operand(0), std::move(inNames), "resourceforall");
}

// Reads the template and scratch as strings without testing their types, and so relies on
// kSpecForAll having asked for strings in those two places. It checks access only: the template
// must be readable and the scratch writable, as each name is delivered in it.
PSError checkForAllOperands(Interpreter& ioInterp, WildPattern& outPattern) {
    const PSObject& theScratch = ioInterp.operand(0);
    const PSObject& theTemplate = ioInterp.operand(2);
    if (!theTemplate.checkAccess(Access::ReadOnly) || !theScratch.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    // The length is passed along with the bytes because a PostScript string carries its length and
    // need not end in a zero byte.
    outPattern.compile(reinterpret_cast<const char*>(theTemplate.mValue.bytes), theTemplate.mLen);
    return PSError::noerror;
}

// ResourceForAll over a category's instances (the local ones too in local VM mode) and the names
// inMore adds that match the pattern.
using MoreNames = std::function<void(const WildPattern& inPattern, std::vector<std::string>& ioNames)>;
// Names are gathered from up to three sources without regard to duplicates, which enumerate
// removes at the end. Every error leaves through failed(), so a caller returns the result as it is
// and must not pass it through failed() again.
PSError forAllInstances(Interpreter& ioInterp, ResourceManager& ioManager, const PSObject& inImpl, const MoreNames& inMore = {}) {
    WildPattern thePattern;
    if (const PSError theError = checkForAllOperands(ioInterp, thePattern); theError != PSError::noerror)
        return failed(ioInterp, inImpl, theError);
    std::vector<std::string> theNames;
    // In global allocation mode the local instances are left out. A category without such a
    // dictionary adds nothing, since addMatchingKeys ignores anything that is no dictionary.
    if (!ioInterp.context().globalAllocation()) addMatchingKeys(instances(ioManager, inImpl, "LocalResInstances"), thePattern, theNames);
    addMatchingKeys(instances(ioManager, inImpl, "GlobalResInstances"), thePattern, theNames);
    // An empty function is the default and calling one would throw, hence the test. inMore must do
    // its own matching against the pattern, as nothing filters the names after it.
    if (inMore) inMore(thePattern, theNames);
    const PSError theError = enumerate(ioInterp, std::move(theNames));
    return theError == PSError::noerror ? theError : failed(ioInterp, inImpl, theError);
}

// Pushes the three results of a successful status query with the boolean last, so that it is on
// top: a status of 2 and a size of -1 leave 2 -1 true. A resource that is not found gets a lone
// false from the caller instead.
PSError pushStatus(Interpreter& ioInterp, int32_t inStatus, int32_t inSize) {
    MV_PUSH(ioInterp, PSObject::makeInt(inStatus));
    MV_PUSH(ioInterp, PSObject::makeInt(inSize));
    MV_PUSH(ioInterp, PSObject::makeBool(true));
    return PSError::noerror;
}

// UndefineResource of the generic and Font categories.
PSError undefineInstance(Interpreter& ioInterp, ResourceManager& ioManager, const PSObject& inImpl, const PSObject& inKey) {
    // What dictUndef answers is not looked at, so undefining a key that no dictionary holds ends
    // without an error.
    PSContext& theContext = ioInterp.context();
    PSObject theLocal = instances(ioManager, inImpl, "LocalResInstances");
    PSObject theGlobal = instances(ioManager, inImpl, "GlobalResInstances");
    if (theLocal.type() == OT_DICT) theLocal.dictUndef(theContext, inKey);
    if (theGlobal.type() != OT_DICT) return PSError::noerror;
    // In global mode the key leaves both dictionaries. In local mode the global one is not
    // changed.
    if (theContext.globalAllocation()) {
        theGlobal.dictUndef(theContext, inKey);
        return PSError::noerror;
    }
    // In local VM the global instance shows through again.
    PSObject theValue;
    // Example in local mode: a key that is X locally and Y globally loses X above and then gets Y
    // as its local entry. A key with no global instance simply stays undefined.
    if (theLocal.type() == OT_DICT && theGlobal.dictGet(inKey, theValue) == PSError::noerror) theLocal.dictPut(theContext, inKey, theValue);
    return PSError::noerror;
}

// ResourceFileName: the map line's fourth word found on the search path, copied into the scratch.
PSError resourceFileName(Interpreter& ioInterp, ResourceManager& ioManager, const PSObject& inImpl) {
    const PSObject& theScratch = ioInterp.operand(0);
    if (theScratch.type() != OT_STRING || !theScratch.checkAccess(Access::Unlimited)) return PSError::typecheck;
    std::string theCategory, theKey;
    MapLine theLine;
    // The test for at least four words also guards the read of words[3] below, and a shorter line
    // counts as no file at all.
    if (!ioManager.categoryText(inImpl, theCategory) || !ResourceManager::keyText(ioInterp.operand(1), theKey) ||
        ioManager.findMapLine(theKey, theCategory, theLine) < 4)
        return PSError::undefined;
    std::string thePath(theLine.words[3]);
    struct stat theInfo;
    std::string theFound;
    // A file that the search does not find is no error here: the path is then answered as the map
    // line gives it.
    if (findJobFile(ioInterp.context(), thePath, theFound, theInfo) == PSError::noerror) thePath = theFound;
    constexpr size_t kMaxPath = 500;
    // The path is cut to the smallest of the three lengths. One of 600 bytes yields 500 in a
    // scratch of 1000 bytes, and 80 in a scratch of 80.
    const size_t theLength = std::min({thePath.size(), kMaxPath, static_cast<size_t>(theScratch.mLen)});
    std::memcpy(theScratch.mValue.bytes, thePath.data(), theLength);
    // The string pushed is the scratch cut to the bytes just written. No terminating zero is
    // added, so its length is the only sign of where the path ends.
    MV_PUSH(ioInterp, theScratch.withLength(static_cast<int32_t>(theLength)));
    return PSError::noerror;
}

// One body serves every category of the generic kinds: which category it works for comes only from
// the dictionary on top of the dictionary stack. That is read once at the start, because failed()
// takes it off again.
PSError genericProc(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    ResourceManager& theManager = ResourceManager::of(theContext);
    const PSObject theImpl = implOnTop(ioInterp);
    switch (inSubCode) {
    case kFind: {
        const PSObject theKey = keyAsName(theContext, ioInterp.operand(0));
        PSObject theValue;
        if (theManager.findOrLoadResource(theImpl, theKey, theValue) != ResourceStatus::InVM) {
            // A resource file that defines nothing leaves the resource as missing as no file at all.
            std::string theKeyText, theCategory;
            ResourceManager::keyText(theKey, theKeyText);
            theManager.categoryText(theImpl, theCategory);
            // Both texts come from the program and may be of any length, so each is cut before it
            // goes into the message.
            theKeyText.resize(std::min(theKeyText.size(), ResourceManager::kMessageCut));
            theCategory.resize(std::min(theCategory.size(), ResourceManager::kMessageCut));
            theContext.message("Could not find resource %s, Category %s", theKeyText.c_str(), theCategory.c_str());
            return failed(ioInterp, theImpl, PSError::undefinedresource);
        }
        MV_PUSH(ioInterp, theValue);
        return PSError::noerror;
    }
    case kStatus: {
        const PSObject theKey = keyAsName(theContext, ioInterp.operand(0));
        PSObject theValue;
        // The order matters: an instance already in VM answers 1 0, and only without one is a file
        // looked for. A file gives status 2, available but not loaded, with -1 as PostScript's
        // value for an unknown size.
        if (theManager.findResourceInstance(theImpl, theKey, theValue)) return pushStatus(ioInterp, 1, 0);
        if (theManager.resourceFileFor(theImpl, theKey)) return pushStatus(ioInterp, 2, -1);
        MV_PUSH(ioInterp, PSObject::makeBool(false));
        return PSError::noerror;
    }
    case kForAll:
        // and the instances the map's lines name
        return forAllInstances(ioInterp, theManager, theImpl, [&](const WildPattern& inPattern, std::vector<std::string>& ioNames) {
            std::string theCategory;
            // As with the local instances, the map's names are offered only in local mode. The
            // captures by reference hold because forAllInstances calls this function before it
            // returns.
            if (theContext.globalAllocation() || !theManager.categoryText(theImpl, theCategory)) return;
            for (const MapLine& theLine : theManager.mapLines()) {
                // On a map line the first word is the category and the second the instance's name.
                // Testing the word count first keeps both reads within the line; shorter lines are
                // passed over.
                if (theLine.words.size() < 3 || theLine.words[0] != theCategory) continue;
                const std::string theName(theLine.words[1]);
                if (inPattern.match(theName.c_str())) ioNames.push_back(theName);
            }
        });
    case kDefine: {
        PSObject theImplCopy = theImpl;
        PSObject theCategory;
        theImpl.dictGet(theManager.name("Category"), theCategory);
        const PSObject& theInstance = ioInterp.operand(0);
        const PSObject theKey = keyAsName(theContext, ioInterp.operand(1));
        // The manager gets its own copy of the implementation object, while theImpl stays as it
        // was for failed().
        if (const PSError theError = theManager.defineResourceInstance(theCategory, theImplCopy, theKey, theInstance);
            theError != PSError::noerror)
            return failed(ioInterp, theImpl, theError);
        if (inSubCode == kDefine && theImpl.type() == OT_DICT) {
            MV_PUSH(ioInterp, theInstance);
        }
        return PSError::noerror;
    }
    case kUndefine: return undefineInstance(ioInterp, theManager, theImpl, ioInterp.operand(0));
    case kFileName: {
        const PSError theError = resourceFileName(ioInterp, theManager, theImpl);
        return theError == PSError::noerror ? theError : failed(ioInterp, theImpl, theError);
    }
    default: return PSError::undefined;
    }
}

// IdiomSet's DefineResource: as the generic one (idiom recognition reads the instances afresh each
// time, so nothing else needs telling).
PSError idiomSetDefine(Interpreter& ioInterp, int) { return genericProc(ioInterp, kDefine); }

// FindResource, ResourceStatus and ResourceForAll of a fixed category over its one dictionary of
// instances (a null one holds none); a key it lacks is inMissing.
PSError lookInInstances(Interpreter& ioInterp, int inSubCode, const PSObject& inImpl, const PSObject& inInstances,
                        PSError inMissing) {
    // Enumeration is handled first because its operands differ: here operand 0 is the scratch
    // string, whereas for the other two sub-codes it is the key.
    if (inSubCode == kForAll) {
        WildPattern thePattern;
        if (const PSError theError = checkForAllOperands(ioInterp, thePattern); theError != PSError::noerror)
            return failed(ioInterp, inImpl, theError);
        std::vector<std::string> theNames;
        addMatchingKeys(inInstances, thePattern, theNames);
        const PSError theError = enumerate(ioInterp, std::move(theNames));
        return theError == PSError::noerror ? theError : failed(ioInterp, inImpl, theError);
    }
    PSObject theValue;
    // The type is tested before the lookup, so a category without a dictionary of instances finds
    // nothing instead of failing on the lookup itself.
    const bool theFound =
        inInstances.type() == OT_DICT &&
        inInstances.dictGet(keyAsName(ioInterp.context(), ioInterp.operand(0)), theValue) == PSError::noerror;
    if (inSubCode == kStatus) {
        // A fixed category's instances report status 0, where the generic and Font procedures
        // answer 1 for an instance in VM.
        if (theFound) return pushStatus(ioInterp, 0, 0);
        MV_PUSH(ioInterp, PSObject::makeBool(false));
        return PSError::noerror;
    }
    if (!theFound) return failed(ioInterp, inImpl, inMissing);
    MV_PUSH(ioInterp, theValue);
    return PSError::noerror;
}

// Instances of a fixed category come from its global dictionary alone, whatever the allocation
// mode. Nothing is loaded for a missing one, and defining a new one is refused with invalidaccess.
PSError fixedProc(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    ResourceManager& theManager = ResourceManager::of(theContext);
    const PSObject theImpl = implOnTop(ioInterp);
    const PSObject theGlobal = instances(theManager, theImpl, "GlobalResInstances");
    switch (inSubCode) {
    case kFind:
    case kStatus:
    case kForAll: return lookInInstances(ioInterp, inSubCode, theImpl, theGlobal, PSError::undefinedresource);
    case kDefine: return failed(ioInterp, theImpl, PSError::invalidaccess);
    default: return PSError::noerror;
    }
}

// The largest FID a font may carry as it is; others get kDefaultFID.
constexpr int32_t kDefaultFID = 20;

// The font dictionary is completed first, then checked, and only then captured or defined. Errors
// are returned plainly, without failed(): fontProc passes them through it, and doing so here as
// well would handle one failure twice.
PSError defineFont(Interpreter& ioInterp, ResourceManager& ioManager, const PSObject& inImpl) {
    PSContext& theContext = ioInterp.context();
    PSObject theFont = ioInterp.operand(0);
    if (theFont.type() != OT_DICT) return PSError::typecheck;
    PSObject theKey = keyAsName(theContext, ioInterp.operand(1));
    PSObject theFID;
    // An integer FID of -1 or more is kept: 25 stays 25. A missing one, one of another type, or -2
    // is replaced by 20.
    if (theFont.dictGet(ioManager.name("FID"), theFID) != PSError::noerror || !theFID.isInt() || theFID.mValue.i < -1)
        theFont.dictPut(theContext, ioManager.name("FID"), PSObject::makeInt(kDefaultFID));
    // While a particular font is being requested, the program's own choice of name gives way. If A
    // was asked for and the program defines its font as B, both FontName and the key become A, so
    // that the request finds it.
    if (const PSObject* theRequested = ioManager.requestedFont()) {
        theFont.dictPut(theContext, ioManager.name("FontName"), *theRequested);
        theKey = *theRequested;
    }
    const FontResourceHooks* theHooks = ioManager.fontHooks();
    // The table of hooks may be absent and so may each function in it, hence both tests. A font
    // the check refuses is neither captured nor defined.
    if (theHooks && theHooks->checkFont) {
        MV_TRY(theHooks->checkFont(theContext, theFont));
    }
    // A captured font goes to the manager and does not become an instance of the category. It is
    // still pushed, so the program that defined it sees the usual result and carries on.
    if (ioManager.capturingFonts()) {
        ioManager.captureFont(theFont);
        MV_PUSH(ioInterp, theFont);
        return PSError::noerror;
    }
    // Comes after the request has had its say, so the recent font is recorded under the same key
    // as the instance defined below.
    ioManager.setRecentFont(theKey, theFont);
    PSObject theCategory = ioManager.name("Font");
    PSObject theImpl = inImpl;
    MV_TRY(ioManager.defineResourceInstance(theCategory, theImpl, theKey, theFont));
    MV_PUSH(ioInterp, theFont);
    return PSError::noerror;
}

// Each query asks VM first and turns to the font layer's hooks only for what is missing there.
// Without hooks, fonts already defined still work; finding any other is invalidfont.
PSError fontProc(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    ResourceManager& theManager = ResourceManager::of(theContext);
    const PSObject theImpl = implOnTop(ioInterp);
    const FontResourceHooks* theHooks = theManager.fontHooks();
    switch (inSubCode) {
    case kFind: {
        const PSObject theKey = keyAsName(theContext, ioInterp.operand(0));
        PSObject theFont;
        if (theManager.findResourceInstance(theImpl, theKey, theFont)) {
            MV_PUSH(ioInterp, theFont);
            return PSError::noerror;
        }
        if (!theHooks || !theHooks->findFont) return failed(ioInterp, theImpl, PSError::invalidfont);
        // Has to be a named local: it lives until this case is left and so covers the findFont
        // call. A temporary would be gone before the call began.
        const ResourceManager::FontCapture theLoadDefines(theManager, false);
        if (const PSError theError = theHooks->findFont(theContext, theKey, theFont); theError != PSError::noerror)
            return failed(ioInterp, theImpl, theError);
        MV_PUSH(ioInterp, theFont);
        return PSError::noerror;
    }
    case kStatus: {
        const PSObject theKey = keyAsName(theContext, ioInterp.operand(0));
        PSObject theFont;
        if (theManager.findResourceInstance(theImpl, theKey, theFont)) return pushStatus(ioInterp, 1, 0);
        std::string theName;
        int32_t theStatus = 0, theSize = 0;
        // The conditions run from left to right, so the hook is asked only when it exists and the
        // key has a text form. If any of them fails, the answer is a lone false.
        if (theHooks && theHooks->fontStatus && ResourceManager::keyText(theKey, theName) &&
            theHooks->fontStatus(theContext, theName, theStatus, theSize))
            return pushStatus(ioInterp, theStatus, theSize);
        MV_PUSH(ioInterp, PSObject::makeBool(false));
        return PSError::noerror;
    }
    case kForAll:
        // and the fonts the font layer knows outside VM
        return forAllInstances(ioInterp, theManager, theImpl, [&](const WildPattern& inPattern, std::vector<std::string>& ioNames) {
            if (!theHooks || !theHooks->fontNames) return;
            std::vector<std::string> theOutside;
            // The hook delivers all its names unfiltered and the pattern is applied here. Unlike
            // the map's names in genericProc, these are added in global mode too.
            theHooks->fontNames(theContext, theOutside);
            for (std::string& theName : theOutside) {
                if (inPattern.match(theName.c_str())) ioNames.push_back(std::move(theName));
            }
        });
    case kDefine: {
        // This is the one place where defineFont's errors meet failed(), so the implementation
        // dictionary comes off exactly once.
        const PSError theError = defineFont(ioInterp, theManager, theImpl);
        return theError == PSError::noerror ? theError : failed(ioInterp, theImpl, theError);
    }
    case kUndefine: return undefineInstance(ioInterp, theManager, theImpl, ioInterp.operand(0));
    // Of the six sub-codes only kFileName is left for this branch.
    default: {
        const PSError theError = resourceFileName(ioInterp, theManager, theImpl);
        return theError == PSError::noerror ? theError : failed(ioInterp, theImpl, theError);
    }
    }
}

// Without a font set dictionary every sub-code fails with undefined, enumeration and status
// included.
PSError fontSetProc(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    ResourceManager& theManager = ResourceManager::of(theContext);
    const PSObject theImpl = implOnTop(ioInterp);
    if (theManager.fontSets().type() != OT_DICT) return failed(ioInterp, theImpl, PSError::undefined);
    const FontResourceHooks* theHooks = theManager.fontHooks();
    // Runs before the sub-code is looked at, so that sets known only to the font layer can be
    // listed before find, status and enumeration search the instances.
    if (theHooks && theHooks->listFontSets) theHooks->listFontSets(theContext);
    switch (inSubCode) {
    case kFind:
    case kStatus: {
        const PSObject theKey = keyAsName(theContext, ioInterp.operand(0));
        PSObject theValue;
        const bool theFound = theManager.findResourceInstance(theImpl, theKey, theValue);
        if (inSubCode == kStatus) {
            // A set still known only by its file's name counts as found here; asking for the
            // status does not load it.
            if (theFound) return pushStatus(ioInterp, 0, 0);
            MV_PUSH(ioInterp, PSObject::makeBool(false));
            return PSError::noerror;
        }
        if (!theFound) return failed(ioInterp, theImpl, PSError::undefined);
        // A set the map lists is known by its file's name until it is first found: loaded then.
        if (theValue.type() == OT_STRING && theHooks && theHooks->loadFontSet) {
            PSObject theSet;
            // Three outcomes: a loaded set replaces the file name, undefined leaves the value as
            // it was found, and any other error ends the search.
            const PSError theError = theHooks->loadFontSet(theContext, theKey, theSet);
            if (theError == PSError::noerror) theValue = theSet;
            else if (theError != PSError::undefined) return failed(ioInterp, theImpl, theError);
        }
        MV_PUSH(ioInterp, theValue);
        return PSError::noerror;
    }
    case kForAll: return forAllInstances(ioInterp, theManager, theImpl);
    // As any category's: a set made in local VM is a local instance, which the restore of its save takes back.
    case kDefine: return genericProc(ioInterp, kDefine);
    case kUndefine: return undefineInstance(ioInterp, theManager, theImpl, ioInterp.operand(0));
    default: return PSError::noerror;
    }
}

// The types run from the top operand down: the scratch string, the procedure and the template.
// checkForAllOperands reads bytes from the first and last without testing them again.
constexpr OpSpec kSpecForAll{3, {OT_STRING, OT_NULL, OT_STRING}};
constexpr OpSpec kSpecFileName{2, {OT_STRING, OT_NULL}};

// The numbers are indexes into kOperatorProcs, not ResourceProc values: defineresource has 0,
// which stands for kDefine, itself 3. Each entry asks for a single operand, the category, and
// leaves the rest to the specifications of the procedures below.
const OpEntry kOperatorEntries[] = {
    {"defineresource", &kSpecAny, opResource, 0, kOpSystemDict},
    {"findresource", &kSpecAny, opResource, 1, kOpSystemDict},
    {"resourcestatus", &kSpecAny, opResource, 2, kOpSystemDict},
    {"resourceforall", &kSpecAny, opResource, 3, kOpSystemDict},
    {"undefineresource", &kSpecAny, opResource, 4, kOpSystemDict},
};

// IdiomSet shares the generic procedures except DefineResource, whose generic entry names
// kResGeneric alone. With kGenericKinds there, an IdiomSet dictionary would match two entries of
// the same name.
constexpr uint32_t kGenericKinds = kResGeneric | kResIdiomSet;

// The procedures of the built-in categories; each implementation dictionary takes those whose flags
// hold its kind.
const OpEntry kProcEntries[] = {
    {"FindResource", &kSpecAny, fixedProc, kFind, kResFixed},
    {"ResourceStatus", &kSpecAny, fixedProc, kStatus, kResFixed},
    {"ResourceForAll", &kSpecForAll, fixedProc, kForAll, kResFixed},
    {"DefineResource", &kSpecAny2, fixedProc, kDefine, kResFixed},
    {"UndefineResource", &kSpecAny, fixedProc, kUndefine, kResFixed},
    {"ResourceFileName", &kSpecFileName, fixedProc, kFileName, kResFixed},
    {"FindResource", &kSpecAny, genericProc, kFind, kGenericKinds},
    {"ResourceStatus", &kSpecAny, genericProc, kStatus, kGenericKinds},
    {"ResourceForAll", &kSpecForAll, genericProc, kForAll, kGenericKinds},
    {"DefineResource", &kSpecAny2, genericProc, kDefine, kResGeneric},
    {"UndefineResource", &kSpecAny, genericProc, kUndefine, kGenericKinds},
    {"ResourceFileName", &kSpecFileName, genericProc, kFileName, kGenericKinds},
    {"DefineResource", &kSpecAny2, idiomSetDefine, kDefine, kResIdiomSet},
    {"FindResource", &kSpecAny, fontProc, kFind, kResFont},
    {"ResourceStatus", &kSpecAny, fontProc, kStatus, kResFont},
    {"ResourceForAll", &kSpecForAll, fontProc, kForAll, kResFont},
    {"DefineResource", &kSpecAny2, fontProc, kDefine, kResFont},
    {"UndefineResource", &kSpecAny, fontProc, kUndefine, kResFont},
    {"ResourceFileName", &kSpecFileName, fontProc, kFileName, kResFont},
    {"FindResource", &kSpecAny, fontSetProc, kFind, kResFontSet},
    {"ResourceStatus", &kSpecAny, fontSetProc, kStatus, kResFontSet},
    {"ResourceForAll", &kSpecForAll, fontSetProc, kForAll, kResFontSet},
    {"DefineResource", &kSpecAny2, fontSetProc, kDefine, kResFontSet},
    {"UndefineResource", &kSpecAny, fontSetProc, kUndefine, kResFontSet},
    {"ResourceFileName", &kSpecFileName, fontSetProc, kFileName, kResFontSet},
};
// Six entries each for the fixed, generic, Font and FontSet kinds and one for IdiomSet. An added
// or removed entry stops the build until this number is changed, and the 25 written out in
// kResourceProcOps has to change with it.
static_assert(std::size(kProcEntries) == 25);

}  // namespace

// The tables have internal linkage; these two groups are how the rest of the program reaches them.
// The entry counts are computed from the tables and follow any change to them.
const OpGroup kResourceOps{kOperatorEntries, static_cast<int32_t>(std::size(kOperatorEntries)), 5};
const OpGroup kResourceProcOps{kProcEntries, static_cast<int32_t>(std::size(kProcEntries)), 25};
