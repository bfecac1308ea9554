// The CMap operators of the CIDInit procedure set: begincmap ... endcmap build a CMap, stored as the
// CodeMap entry of the dictionary that is current at begincmap, and the blocks between them feed it.
// The CMap being built is that CodeMap (found on the dictionary stack, marked as building), so a CMap
// program that usecmap runs for another CMap builds its own in its own dictionary meanwhile.
#include <cstdint>
#include <iterator>
#include <string>

#include "pssrc/font/CMap.h"
#include "pssrc/font/FontState.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// usecmap runs CMap programs that may usecmap again: deeper than this is a cycle.
constexpr int kMaxUsecmapDepth = 8;

PSError currentCMap(Interpreter& ioInterp, CMap*& outCMap) {
    PSObject theKey, theValue;
    theKey.makeName(ioInterp.context(), "CodeMap", TextStorage::Static);
    if (ioInterp.lookup(theKey, theValue) != PSError::noerror) return PSError::undefined;
    outCMap = CMap::of(theValue);
    return outCMap && outCMap->building ? PSError::noerror : PSError::undefined;
}

const uint8_t* bytesOf(const PSObject& inString) { return inString.mValue.bytes; }

// Takes the 2n or 3n objects above the mark of the block and hands each group to inEach; the objects
// and the mark go whatever the answer.
template <class Each>
PSError endBlock(Interpreter& ioInterp, int inGroup, Each&& inEach) {
    CMap* theCMap = nullptr;
    MV_TRY(currentCMap(ioInterp, theCMap));
    ObjStack& theOperands = ioInterp.operands();
    int32_t theCount = 0;
    MV_TRY(theOperands.countToMark(theCount, 0));
    if (theCount != int64_t{inGroup} * theCMap->announced) return PSError::stackunderflow;
    PSError theResult = PSError::noerror;
    const int32_t theFirst = theOperands.depth() - theCount;
    for (int32_t i = 0; i < theCount && theResult == PSError::noerror; i += inGroup) theResult = inEach(*theCMap, &theOperands.at(theFirst + i));
    theOperands.pop(theCount + 1);
    return theResult;
}

// A code string of 1 to 4 bytes.
bool isCode(const PSObject& inObject) { return inObject.type() == OT_STRING && inObject.mLen >= 1 && inObject.mLen <= 4; }

// begincmap 0, beginrearrangedfont 1 (name, component fonts), endcmap and endrearrangedfont 2.
PSError opCMapBlock(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    PSObject theDict = ioInterp.dictStack().top();
    if (inSubCode == 2) {
        CMap* theCMap = nullptr;
        MV_TRY(currentCMap(ioInterp, theCMap));
        PSObject theValue, theEntry;
        if (theDict.dictGetByName(theContext, "WMode", theValue) == PSError::noerror && theValue.isNumber())
            theCMap->wmode = truncatedInt(theValue) == 1 ? 1 : 0;
        if (theDict.dictGetByName(theContext, "CIDSystemInfo", theValue) == PSError::noerror && theValue.type() == OT_DICT) {
            for (auto [theKey, theText] : {std::pair{"Registry", &theCMap->registry}, std::pair{"Ordering", &theCMap->ordering}}) {
                if (theValue.dictGetByName(theContext, theKey, theEntry) == PSError::noerror && theEntry.type() == OT_STRING)
                    theText->assign(reinterpret_cast<const char*>(theEntry.mValue.bytes), theEntry.mLen);
            }
        }
        theCMap->building = false;
        PSObject theObject = PSObject::makeOfType(OT_EXTOBJ);
        theObject.mValue.ext = theCMap;
        return theDict.dictPutByName(theContext, "CodeMap", theObject);
    }
    // A rearranged font's components must live as long as it: local ones cannot go into a global one.
    if (inSubCode == 1 && theContext.globalAllocation() && !ioInterp.operand(0).isGlobal()) return PSError::invalidaccess;
    auto* theCMap = new CMap(theContext);
    theCMap->building = true;
    if (inSubCode == 1) {
        theCMap->kind = CMap::Kind::RearrangedFont;
        theCMap->fontName = ioInterp.operand(1);
        theCMap->componentFonts = ioInterp.operand(0);
    }
    PSObject theObject = PSObject::makeOfType(OT_EXTOBJ);
    theObject.mValue.ext = theCMap;
    // Held by the dictionary from here on: a failed put leaves it to the save level.
    return theDict.dictPutByName(theContext, "CodeMap", theObject);
}

// begincodespacerange and the other begin operators 0 (count), usefont 1 (font number).
PSError opCMapBegin(Interpreter& ioInterp, int inSubCode) {
    CMap* theCMap = nullptr;
    MV_TRY(currentCMap(ioInterp, theCMap));
    const int32_t theNumber = truncatedInt(ioInterp.operand(0));
    if (inSubCode == 1) {
        theCMap->currentFont = theNumber;
        return PSError::noerror;
    }
    theCMap->announced = theNumber;
    return ioInterp.operands().pushMark(0) ? PSError::noerror : PSError::stackoverflow;
}

// beginusematrix 0 (font number), endusematrix 1 (matrix).
PSError opUseMatrix(Interpreter& ioInterp, int inSubCode) {
    CMap* theCMap = nullptr;
    MV_TRY(currentCMap(ioInterp, theCMap));
    const PSObject& theOperand = ioInterp.operand(0);
    if (inSubCode == 0) {
        if (!theOperand.isNumber()) return PSError::typecheck;
        theCMap->useMatrixFont = truncatedInt(theOperand);
        return PSError::noerror;
    }
    if (theOperand.mLen != 6) return PSError::rangecheck;
    double theSix[6];
    for (int32_t i = 0; i < 6; ++i) {
        PSObject theElement;
        if (theOperand.get(i, theElement) != PSError::noerror || !theElement.isNumber()) return PSError::typecheck;
        theSix[i] = theElement.numberValue();
    }
    QPSMatrix theMatrix;
    theMatrix.set(theSix);
    theCMap->addUseMatrix(theMatrix);
    return PSError::noerror;
}

// endcodespacerange 0, endbfchar 1, endcidchar 2, endnotdefchar 3: pairs.
PSError opCMapEndChars(Interpreter& ioInterp, int inSubCode) {
    return endBlock(ioInterp, 2, [&](CMap& ioCMap, const PSObject* inPair) {
        const PSObject& theCode = inPair[0];
        const PSObject& theValue = inPair[1];
        if (theCode.type() != OT_STRING) return PSError::typecheck;
        if (!isCode(theCode)) return PSError::rangecheck;
        const int theLength = theCode.mLen;
        switch (inSubCode) {
        case 0:
            if (theValue.type() != OT_STRING) return PSError::typecheck;
            if (theValue.mLen != theCode.mLen) return PSError::rangecheck;
            ioCMap.addCodeSpaceRange(bytesOf(theCode), bytesOf(theValue), theLength);
            return PSError::noerror;
        case 1:
            if (theValue.type() != OT_STRING) return PSError::typecheck;
            return ioCMap.addBfMapping(CMap::codeValue(bytesOf(theCode), theLength), theLength,
                                       std::string_view(reinterpret_cast<const char*>(bytesOf(theValue)), theValue.mLen));
        default:
            if (!theValue.isNumber()) return PSError::typecheck;
            if (inSubCode == 2) ioCMap.addCidMapping(bytesOf(theCode), bytesOf(theCode), truncatedInt(theValue), theLength);
            else ioCMap.addNotdefMapping(bytesOf(theCode), bytesOf(theCode), truncatedInt(theValue), theLength);
            return PSError::noerror;
        }
    });
}

// endbfrange 0, endcidrange 1, endnotdefrange 2: triples.
PSError opCMapEndRanges(Interpreter& ioInterp, int inSubCode) {
    return endBlock(ioInterp, 3, [&](CMap& ioCMap, const PSObject* inTriple) {
        const PSObject& theLow = inTriple[0];
        const PSObject& theHigh = inTriple[1];
        const PSObject& theValue = inTriple[2];
        if (theLow.type() != OT_STRING || theHigh.type() != OT_STRING) return PSError::typecheck;
        if (!isCode(theLow) || theHigh.mLen != theLow.mLen) return PSError::rangecheck;
        const int theLength = theLow.mLen;
        if (inSubCode != 0) {
            if (!theValue.isNumber()) return PSError::typecheck;
            if (inSubCode == 1) ioCMap.addCidMapping(bytesOf(theLow), bytesOf(theHigh), truncatedInt(theValue), theLength);
            else ioCMap.addNotdefMapping(bytesOf(theLow), bytesOf(theHigh), truncatedInt(theValue), theLength);
            return PSError::noerror;
        }
        const uint32_t theFirst = CMap::codeValue(bytesOf(theLow), theLength);
        const uint32_t theLast = CMap::codeValue(bytesOf(theHigh), theLength);
        if (theLast < theFirst) return PSError::noerror;
        if (theLast - theFirst >= CMap::kMaxBfRangeCodes) return PSError::limitcheck;
        if (theValue.type() == OT_STRING) {
            std::string theDestination(reinterpret_cast<const char*>(bytesOf(theValue)), theValue.mLen);
            for (uint32_t i = 0; i <= theLast - theFirst; ++i) {
                // Each code's destination is the first's with its last byte raised by i, without carry.
                std::string theBytes = theDestination;
                if (!theBytes.empty()) theBytes.back() = static_cast<char>(static_cast<uint8_t>(theBytes.back()) + i);
                MV_TRY(ioCMap.addBfMapping(theFirst + i, theLength, theBytes));
            }
            return PSError::noerror;
        }
        if (theValue.type() != OT_ARRAY && theValue.type() != OT_PACKEDARRAY) return PSError::typecheck;
        for (int32_t i = 0; i < theValue.mLen && static_cast<uint32_t>(i) <= theLast - theFirst; ++i) {
            PSObject theElement;
            if (theValue.get(i, theElement) != PSError::noerror || theElement.type() != OT_STRING) continue;
            MV_TRY(ioCMap.addBfMapping(theFirst + static_cast<uint32_t>(i), theLength,
                                       std::string_view(reinterpret_cast<const char*>(bytesOf(theElement)), theElement.mLen)));
        }
        return PSError::noerror;
    });
}

// name usecmap: the named CMap resource's mappings become the current CMap's. The name object itself
// goes to findresource, whatever its text.
PSError opUsecmap(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    CMap* theCMap = nullptr;
    MV_TRY(currentCMap(ioInterp, theCMap));
    int& theNesting = FontState::of(theContext).usecmapDepth();
    if (theNesting >= kMaxUsecmapDepth) return PSError::limitcheck;
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& ioDepth) : depth(ioDepth) { ++depth; }
        ~DepthGuard() { --depth; }
    } theGuard(theNesting);
    ObjStack& theOperands = ioInterp.operands();
    const int32_t theDepth = theOperands.depth();
    PSObject theCategory, theFind;
    theCategory.makeName(theContext, "CMap", TextStorage::Static);
    theFind.makeName(theContext, "findresource", TextStorage::Static);
    theFind.setExec(true);
    MV_PUSH(ioInterp, ioInterp.operand(0));
    MV_PUSH(ioInterp, theCategory);
    const bool theRan = ioInterp.executeStopped(theFind);
    // Whatever the resource's program left or took, the stack goes back to what it was.
    const bool theOne = theRan && theOperands.depth() == theDepth + 1;
    const PSObject theResult = theOne ? theOperands.top() : PSObject();
    if (theOperands.depth() > theDepth) theOperands.pop(theOperands.depth() - theDepth);
    if (!theOne || theResult.type() != OT_DICT) return PSError::undefined;
    PSObject theCodeMap;
    if (theResult.dictGetByName(theContext, "CodeMap", theCodeMap) != PSError::noerror) return PSError::undefined;
    const CMap* theOther = CMap::of(theCodeMap);
    if (!theOther) return PSError::typecheck;
    // The program run may have begun another CMap in another dictionary: the one set aside is ours.
    if (theOther != theCMap) theCMap->copyMappings(*theOther);
    return PSError::noerror;
}

constexpr uint32_t kCIDInit = 0x800;
constexpr OpSpec kSpecArrayName{2, {OT_ARRAY, OT_NAME}};
constexpr OpSpec kSpecName{1, {OT_NAME}};

const OpEntry kEntries[] = {
    {"begincmap", &kSpecNone, opCMapBlock, 0, kCIDInit},
    {"beginrearrangedfont", &kSpecArrayName, opCMapBlock, 1, kCIDInit},
    {"endcmap", &kSpecNone, opCMapBlock, 2, kCIDInit},
    {"endrearrangedfont", &kSpecNone, opCMapBlock, 2, kCIDInit},
    {"usefont", &kSpecNumber, opCMapBegin, 1, kCIDInit},
    {"usecmap", &kSpecName, opUsecmap, 1, kCIDInit},
    {"begincodespacerange", &kSpecNumber, opCMapBegin, 0, kCIDInit},
    {"beginbfchar", &kSpecNumber, opCMapBegin, 0, kCIDInit},
    {"beginbfrange", &kSpecNumber, opCMapBegin, 0, kCIDInit},
    {"begincidchar", &kSpecNumber, opCMapBegin, 0, kCIDInit},
    {"begincidrange", &kSpecNumber, opCMapBegin, 0, kCIDInit},
    {"beginnotdefchar", &kSpecNumber, opCMapBegin, 0, kCIDInit},
    {"beginnotdefrange", &kSpecNumber, opCMapBegin, 0, kCIDInit},
    {"beginusematrix", &kSpecAny, opUseMatrix, 0, kCIDInit},
    {"endusematrix", &kSpecArray, opUseMatrix, 1, kCIDInit},
    {"endcodespacerange", &kSpecNone, opCMapEndChars, 0, kCIDInit},
    {"endbfchar", &kSpecNone, opCMapEndChars, 1, kCIDInit},
    {"endcidchar", &kSpecNone, opCMapEndChars, 2, kCIDInit},
    {"endnotdefchar", &kSpecNone, opCMapEndChars, 3, kCIDInit},
    {"endbfrange", &kSpecNone, opCMapEndRanges, 0, kCIDInit},
    {"endcidrange", &kSpecNone, opCMapEndRanges, 1, kCIDInit},
    {"endnotdefrange", &kSpecNone, opCMapEndRanges, 2, kCIDInit},
};
static_assert(std::size(kEntries) == 22);

}  // namespace

const OpGroup kCMapOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 22};
