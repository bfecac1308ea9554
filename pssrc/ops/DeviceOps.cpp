// The device group: the page device's parameters (setdeviceparams, currentdevparams), the page
// procedures and the page-device dictionary (setpagedevice, currentpagedevice) and the null device.
// The host fixes the device; a PageSize request sizes the page only where the page device's owner
// takes it (a host that fixed no size, before the page in hand is marked); a grestore or restore
// brings back the size the page had when the state was saved.
#include <cmath>
#include <iterator>

#include "pssrc/device/PageDevice.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

PageDevice* pageDeviceOf(Interpreter& ioInterp) { return ioInterp.context().pageDevice(); }

// A two-number array read as integers (reals truncated).
PSError readPair(const PSObject& inValue, DevParamPair& outPair) {
    if (inValue.type() != OT_ARRAY && inValue.type() != OT_PACKEDARRAY) return PSError::typecheck;
    if (!inValue.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    if (inValue.mLen < 2) return PSError::rangecheck;
    PSObject x, y;
    inValue.get(0, x);
    inValue.get(1, y);
    if (!x.isNumber() || !y.isNumber()) return PSError::typecheck;
    outPair = {truncatedInt(x), truncatedInt(y)};
    return PSError::noerror;
}

PSError readTwoNumbers(const PSObject& inValue, double& outX, double& outY) {
    if (inValue.type() != OT_ARRAY && inValue.type() != OT_PACKEDARRAY) return PSError::typecheck;
    if (!inValue.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    if (inValue.mLen < 2) return PSError::rangecheck;
    PSObject x, y;
    inValue.get(0, x);
    inValue.get(1, y);
    if (!x.isNumber() || !y.isNumber()) return PSError::typecheck;
    outX = x.numberValue();
    outY = y.numberValue();
    return PSError::noerror;
}

bool isName(PSContext& ioContext, const PSObject& inValue, const char* inText) {
    PSObject theName;
    return inValue.type() == OT_NAME && theName.makeName(ioContext, inText, TextStorage::Static) && inValue.equals(theName);
}

// Applies the entries of the dictionary that it names; the values take effect at the next
// installation. The first entry that cannot be read ends it with its error.
PSError opSetdeviceparams(Interpreter& ioInterp, int) {
    PageDevice* thePage = pageDeviceOf(ioInterp);
    if (!thePage) return PSError::undefined;
    PSContext& theContext = ioInterp.context();
    const PSObject& theDict = ioInterp.operand(0);
    struct PairKey {
        const char* name;
        DevParamPair PageDevice::*pair;
    };
    static constexpr PairKey kPairs[] = {
        {"PageDevUL", &PageDevice::pageDevUL},       {"PageDevLL", &PageDevice::pageDevLL},
        {"PageDevLR", &PageDevice::pageDevLR},       {"PageDevXAxis", &PageDevice::pageDevXAxis},
        {"PageDevYAxis", &PageDevice::pageDevYAxis}, {"HWResolution", &PageDevice::hwResolution},
        {"PageDevSize", &PageDevice::pageDevSize},   {"PageDevSubsample", &PageDevice::pageDevSubsample},
    };
    PSObject theValue;
    for (const PairKey& theKey : kPairs) {
        if (theDict.dictGetByName(theContext, theKey.name, theValue) != PSError::noerror) continue;
        MV_TRY(readPair(theValue, thePage->*theKey.pair));
    }
    if (theDict.dictGetByName(theContext, "Orientation", theValue) == PSError::noerror) {
        if (!theValue.isNumber()) return PSError::typecheck;
        const int32_t theTurns = truncatedInt(theValue);
        if (theTurns < 0 || theTurns > 3) return PSError::rangecheck;
        thePage->rotation = static_cast<uint8_t>(theTurns);
    }
    if (theDict.dictGetByName(theContext, "DefaultHalftone", theValue) == PSError::noerror) {
        if (!theValue.isNumber()) return PSError::typecheck;
        thePage->setHalftoneMode(truncatedInt(theValue));
    }
    for (const bool theUpper : {false, true}) {
        if (theDict.dictGetByName(theContext, theUpper ? "PageUserUR" : "PageUserLL", theValue) != PSError::noerror) continue;
        double x = 0, y = 0;
        MV_TRY(readTwoNumbers(theValue, x, y));
        thePage->userPageBox[theUpper ? 1 : 0] = x;
        thePage->userPageBox[theUpper ? 3 : 2] = y;
        thePage->geometrySource = PageDevice::GeometrySource::PageSize;
    }
    if (theDict.dictGetByName(theContext, "OutputColorSpace", theValue) == PSError::noerror) {
        if (theValue.type() != OT_NAME) return PSError::typecheck;
        thePage->outputColorModel = isName(theContext, theValue, "DeviceRGB")    ? CS_DeviceRGB
                                    : isName(theContext, theValue, "DeviceCMYK") ? CS_DeviceCMYK
                                                                                  : CS_DeviceGray;
    }
    return PSError::noerror;
}

PSError pairArray(PSContext& ioContext, double inX, double inY, PSObject& outArray) {
    MV_TRY(PSObject::newArray(ioContext, 2, outArray));
    const bool theWhole = inX == static_cast<int32_t>(inX) && inY == static_cast<int32_t>(inY);
    outArray.mValue.elems[0] = theWhole ? PSObject::makeInt(static_cast<int32_t>(inX)) : PSObject::makeReal(inX);
    outArray.mValue.elems[1] = theWhole ? PSObject::makeInt(static_cast<int32_t>(inY)) : PSObject::makeReal(inY);
    return PSError::noerror;
}

PSError opCurrentdevparams(Interpreter& ioInterp, int) {
    PageDevice* thePage = pageDeviceOf(ioInterp);
    if (!thePage) return PSError::undefined;
    PSContext& theContext = ioInterp.context();
    PSObject theDict;
    MV_TRY(PSObject::newDict(theContext, 100, theDict));
    const std::pair<const char*, const DevParamPair*> thePairs[] = {
        {"PageDevUL", &thePage->pageDevUL},       {"PageDevLL", &thePage->pageDevLL},
        {"PageDevLR", &thePage->pageDevLR},       {"PageDevXAxis", &thePage->pageDevXAxis},
        {"PageDevYAxis", &thePage->pageDevYAxis},
    };
    PSObject theArray;
    for (const auto& [theName, thePair] : thePairs) {
        MV_TRY(pairArray(theContext, thePair->x, thePair->y, theArray));
        theDict.dictPutByName(theContext, theName, theArray);
    }
    const double* b = thePage->userPageBox;
    for (const bool theUpper : {false, true}) {
        MV_TRY(PSObject::newArray(theContext, 2, theArray));
        theArray.mValue.elems[0] = PSObject::makeReal(theUpper ? b[1] : b[0]);
        theArray.mValue.elems[1] = PSObject::makeReal(theUpper ? b[3] : b[2]);
        theDict.dictPutByName(theContext, theUpper ? "PageUserUR" : "PageUserLL", theArray);
    }
    MV_PUSH(ioInterp, theDict);
    return PSError::noerror;
}

// Takes BeginPage, EndPage and Install into the current graphics state and hands a PageSize request
// to the page device's owner (every other key is ignored: the host sets the page), puts the graphics
// state back on the installed device as a fresh page's, and runs a BeginPage procedure given here at
// once. A PageSize that is no array is typecheck; one that is not two positive numbers is
// configurationerror, as a device refuses it.
PSError opSetpagedevice(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    const PSObject theDict = ioInterp.operand(0);
    PSObject theSize;
    if (theDict.dictGetByName(theContext, "PageSize", theSize) == PSError::noerror) {
        if (theSize.type() != OT_ARRAY && theSize.type() != OT_PACKEDARRAY) return PSError::typecheck;
        double theRequest[2];
        if (readTwoNumbers(theSize, theRequest[0], theRequest[1]) != PSError::noerror || !(theRequest[0] > 0) ||
            !(theRequest[1] > 0) || !std::isfinite(theRequest[0]) || !std::isfinite(theRequest[1]))
            return PSError::configurationerror;
        if (PageDevice* thePage = theContext.pageDevice()) thePage->requestPageSize(theRequest);
    }
    GStateStack& theStack = GStateStack::of(theContext);
    if (PageDevice* thePage = theContext.pageDevice(); thePage && thePage->device()) {
        theContext.setDevice(thePage->device());
        theStack.current().refreshDevice();
    }
    GraphicsState& theState = theStack.current();
    PSObject theValue;
    if (theDict.dictGetByName(theContext, "EndPage", theValue) == PSError::noerror) theState.endPage = theValue;
    if (theDict.dictGetByName(theContext, "Install", theValue) == PSError::noerror) theState.install = theValue;
    if (theDict.dictGetByName(theContext, "BeginPage", theValue) == PSError::noerror) {
        theState.beginPage = theValue;
        theStack.runBeginPage(ioInterp);
    }
    return PSError::noerror;
}

PSError opCurrentpagedevice(Interpreter& ioInterp, int) {
    PageDevice* thePage = pageDeviceOf(ioInterp);
    if (!thePage) return PSError::undefined;
    PSContext& theContext = ioInterp.context();
    PSObject theDict;
    MV_TRY(PSObject::newDict(theContext, 10, theDict));
    static constexpr const char* kModels[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
    static constexpr const char* kGray[] = {"Gray"};
    static constexpr const char* kRGB[] = {"Red", "Green", "Blue"};
    static constexpr const char* kCMYK[] = {"Cyan", "Magenta", "Yellow", "Black"};
    const int theModel = thePage->outputColorModel >= CS_DeviceGray && thePage->outputColorModel <= CS_DeviceCMYK
                             ? thePage->outputColorModel
                             : CS_DeviceGray;
    const char* const* theNames = theModel == CS_DeviceRGB ? kRGB : theModel == CS_DeviceCMYK ? kCMYK : kGray;
    const int theCount = theModel == CS_DeviceRGB ? 3 : theModel == CS_DeviceCMYK ? 4 : 1;
    PSObject theName;
    if (!theName.makeName(theContext, kModels[theModel], TextStorage::Static)) return PSError::VMerror;
    theDict.dictPutByName(theContext, "ProcessColorModel", theName);
    theDict.dictPutByName(theContext, "MaxSeparations", PSObject::makeInt(thePage->componentCount));
    PSObject theColorants;
    MV_TRY(PSObject::newArray(theContext, theCount, theColorants));
    for (int i = 0; i < theCount; ++i) {
        if (!theColorants.mValue.elems[i].makeName(theContext, theNames[i], TextStorage::Static)) return PSError::VMerror;
    }
    theDict.dictPutByName(theContext, "SeparationColorNames", theColorants);
    const bool theSeparations = thePage->options & PageDevice::kSeparations;
    theDict.dictPutByName(theContext, "Separations", PSObject::makeBool(theSeparations));
    theDict.dictPutByName(theContext, "UseCIEColor", PSObject::makeBool(thePage->options & PageDevice::kUseCIEColor));
    theDict.dictPutByName(theContext, "Trapping", PSObject::makeBool(thePage->options & PageDevice::kTrapping));
    PSObject theOrder = theColorants;
    if (!theSeparations) {
        MV_TRY(PSObject::newArray(theContext, 0, theOrder));
    }
    theDict.dictPutByName(theContext, "SeparationOrder", theOrder);
    PSObject theDetails;
    MV_TRY(PSObject::newDict(theContext, 1, theDetails));
    theDict.dictPutByName(theContext, "TrapDetails", theDetails);
    double theSize[2];
    thePage->pageSizeInPoints(theSize);
    PSObject thePageSize;
    MV_TRY(PSObject::newArray(theContext, 2, thePageSize));
    thePageSize.mValue.elems[0] = PSObject::makeReal(theSize[0]);
    thePageSize.mValue.elems[1] = PSObject::makeReal(theSize[1]);
    theDict.dictPutByName(theContext, "PageSize", thePageSize);
    MV_PUSH(ioInterp, theDict);
    return PSError::noerror;
}

// The current graphics state paints nothing from here on (the states below keep their devices); the
// CTM and the clip stay as they are.
PSError opNulldevice(Interpreter& ioInterp, int) {
    PageDevice* thePage = pageDeviceOf(ioInterp);
    if (!thePage) return PSError::undefined;
    GStateStack::of(ioInterp.context());  // built now, so that it keeps the devices of the open saves
    ioInterp.context().setDevice(&thePage->nullDevice());
    return PSError::noerror;
}

const OpEntry kEntries[] = {
    {"setdeviceparams", &kSpecDict, opSetdeviceparams, 0, kOpSystemDict},
    {"setpagedevice", &kSpecDict, opSetpagedevice, 0, kOpSystemDict},
    {"currentpagedevice", &kSpecNone, opCurrentpagedevice, 0, kOpSystemDict},
    {"currentdevparams", &kSpecNone, opCurrentdevparams, 0, kOpSystemDict},
    {"nulldevice", &kSpecNone, opNulldevice, 0, kOpSystemDict},
};

}  // namespace

const OpGroup kDeviceOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 5};
