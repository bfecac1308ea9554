// The error group: the errordict procedures of the error names, handleerror and its helpers.
#include <algorithm>

#include "pssrc/core/BinaryToken.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/ExtObject.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

constexpr int32_t kStopMark = 1;

PSObject nameObject(PSContext& inContext, const char* inText, bool inExec) {
    PSObject theName;
    theName.makeName(inContext, inText, TextStorage::Static);
    theName.setExec(inExec);
    return theName;
}

PSObject dollarErrorValue(Interpreter& ioInterp, const char* inKey) {
    PSObject theValue;
    ioInterp.wellKnown(WellKnown::DollarError).dictGet(nameObject(ioInterp.context(), inKey, false), theValue);
    return theValue;
}

void setDollarError(Interpreter& ioInterp, const char* inKey, const PSObject& inValue) {
    PSObject theDict = ioInterp.wellKnown(WellKnown::DollarError);
    ioInterp.dictPut(theDict, nameObject(ioInterp.context(), inKey, false), inValue);
}

// Streams that belong to their caller (a program text being run), not to VM: a copy of their objects
// would outlive them.
bool callerOwned(const PSObject& inObject) {
    return (inObject.type() == OT_TOKEN || inObject.type() == OT_FILE) && inObject.mValue.ext &&
           !(inObject.mValue.ext->flags() & kExtLinked);
}

// A copy of a stack, bottom first (its newest 65535 objects); null when VM is exhausted.
PSObject stackCopy(Interpreter& ioInterp, const ObjStack& inStack) {
    PSObject theArray;
    try {
        const int32_t theCount = std::min(inStack.depth(), 65535);
        if (PSObject::newArray(ioInterp.context(), theCount, theArray) != PSError::noerror) return PSObject();
        for (int32_t i = 0; i < theCount; ++i) {
            const PSObject& theObject = inStack.at(inStack.depth() - theCount + i);
            theArray.mValue.elems[i] = callerOwned(theObject) ? PSObject() : theObject;
        }
    } catch (const PSException&) {
        return PSObject();
    }
    return theArray;
}

bool insideStopped(Interpreter& ioInterp) {
    const ObjStack& theExec = ioInterp.execStack();
    for (int32_t i = 0; i < theExec.depth(); ++i) {
        const PSObject& theEntry = theExec.top(i);
        if (theEntry.type() == OT_MARK && theEntry.mValue.i == kStopMark && theEntry.isExec()) return true;
    }
    return false;
}

// The errordict procedure of error inSubCode; operand 0 is the offending object.
PSError opErrorProc(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    const bool theGlobal = theContext.globalAllocation();
    theContext.setGlobalAllocation(false);
    try {
        setDollarError(ioInterp, "newerror", PSObject::makeBool(true));
        setDollarError(ioInterp, "errorname", nameObject(theContext, psErrorName(static_cast<PSError>(inSubCode)), false));
        setDollarError(ioInterp, "command", ioInterp.operand(0));
        setDollarError(ioInterp, "ostack", stackCopy(ioInterp, ioInterp.operands()));
        setDollarError(ioInterp, "estack", stackCopy(ioInterp, ioInterp.execStack()));
        setDollarError(ioInterp, "dstack", stackCopy(ioInterp, ioInterp.dictStack()));
    } catch (const PSException&) {
        // Out of memory while recording: the error still stops the job.
    }
    theContext.setGlobalAllocation(theGlobal);
    ObjStack& theExec = ioInterp.execStack();
    if (insideStopped(ioInterp)) {
        if (!theExec.push(nameObject(theContext, "stop", true))) ioInterp.abortJob();
        return PSError::noerror;
    }
    // Unhandled: handleerror reports, then the job ends.
    const int32_t theEnd = OperatorTable::instance().find(".endjob", kOpHidden);
    if (!theExec.push(OperatorTable::instance().object(theEnd)) || !theExec.push(nameObject(theContext, "handleerror", true)))
        ioInterp.abortJob();
    return PSError::noerror;
}

// "/name in command" from $error, at most 399 bytes.
std::string reportText(Interpreter& ioInterp) {
    TextSink theText(ioInterp.context(), "report");
    dollarErrorValue(ioInterp, "errorname").print(theText, kPrintElements);
    theText.writeString(" in ");
    dollarErrorValue(ioInterp, "command").print(theText, kPrintReport);
    std::string theReport = theText.take();
    if (theReport.size() > 399) theReport.resize(399);
    return theReport;
}

// A literal name made from the object's text form (at most 200 bytes).
PSObject commandName(PSContext& ioContext, const PSObject& inObject) {
    char theText[201];
    inObject.toText(ioContext, theText, sizeof theText);
    PSObject theName;
    theName.makeName(ioContext, theText, TextStorage::Copy);
    return theName;
}

// The binary report, when $error's binary is true and the object format is not 0: the array
// [/Error errorname command false] as a binary object sequence with tag 250 in the current format on
// the standard output. A command that cannot be written (an operator, a dictionary ...) is given as
// the name of its text form. False when the report is to be text.
bool writeBinaryReport(Interpreter& ioInterp) {
    PSContext& theContext = ioInterp.context();
    const auto theFormat = static_cast<ObjectFormat>(theContext.localVM().userParams().objectFormat);
    const PSObject theBinary = dollarErrorValue(ioInterp, "binary");
    if (theFormat == ObjectFormat::None || !theBinary.isBool() || !theBinary.mValue.i) return false;
    PSObject theItems[4] = {nameObject(theContext, "Error", false), dollarErrorValue(ioInterp, "errorname"),
                            dollarErrorValue(ioInterp, "command"), PSObject::makeBool(false)};
    try {
        for (int theTry = 0; theTry < 2; ++theTry) {
            PSObject theReport;
            if (PSObject::newArrayFrom(theContext, theItems, 4, theReport) != PSError::noerror) return false;
            if (writeBinaryObjectSequence(theContext, theContext.stdoutStream(), &theReport, 1, 250, theFormat) ==
                PSError::noerror)
                return true;
            theItems[2] = commandName(theContext, theItems[2]);
        }
    } catch (const PSException&) {
        // Out of memory: the text report follows.
    }
    return false;
}

// The built-in report (errordict's handleerror): "/name in command" on the standard output, or the
// binary report.
PSError opReport(Interpreter& ioInterp, int) {
    PSObject theNew = dollarErrorValue(ioInterp, "newerror");
    if (!theNew.isBool() || !theNew.mValue.i) return PSError::noerror;
    if (writeBinaryReport(ioInterp)) {
        setDollarError(ioInterp, "newerror", PSObject::makeBool(false));
        return PSError::noerror;
    }
    const std::string theReport = reportText(ioInterp);
    ErrorReport thePrinted = ErrorReport::Pending;
    try {
        ioInterp.context().stdoutStream().printf("%s\n", theReport.c_str());
        thePrinted = ErrorReport::Printed;
    } catch (const PSException&) {
        // The output is at the memory cap (the error is likely that): the report stays the job's error text.
    }
    ioInterp.setErrorText(theReport, thePrinted);
    setDollarError(ioInterp, "newerror", PSObject::makeBool(false));
    return PSError::noerror;
}

// handleerror (0): runs the user's handler with the built-in one in place; _resthandleerror (1) puts
// the user's back; _clrerror (2).
PSError opHandleError(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    PSObject theErrorDict = ioInterp.wellKnown(WellKnown::ErrorDict);
    const PSObject theKey = nameObject(theContext, "handleerror", false);
    switch (inSubCode) {
    case 0: {
        PSObject theRest, theUser;
        theErrorDict.dictGet(nameObject(theContext, "_resthandleerror", false), theRest);
        theErrorDict.dictGet(theKey, theUser);
        ObjStack& theExec = ioInterp.execStack();
        if (theExec.reserve(2) != PSError::noerror) return PSError::execstackoverflow;
        theExec.push(theRest);
        theExec.push(theUser);
        ioInterp.setWellKnown(WellKnown::UserHandleError, theUser);
        return ioInterp.dictPut(theErrorDict, theKey, ioInterp.wellKnown(WellKnown::BuiltinHandleError));
    }
    case 1: return ioInterp.dictPut(theErrorDict, theKey, ioInterp.wellKnown(WellKnown::UserHandleError));
    default: setDollarError(ioInterp, "newerror", PSObject::makeBool(false)); return PSError::noerror;
    }
}

// Ends the job after an unhandled error (whatever handleerror did).
PSError opEndJob(Interpreter& ioInterp, int) {
    if (!ioInterp.failed()) ioInterp.setErrorText(reportText(ioInterp));
    ioInterp.abortJob();
}

#define MV_ERROR_ENTRY(name) {#name, &kSpecAny, opErrorProc, static_cast<int32_t>(PSError::name), kOpErrorDict}

const OpEntry kEntries[] = {
    MV_ERROR_ENTRY(noerror),
    MV_ERROR_ENTRY(configurationerror),
    MV_ERROR_ENTRY(dictfull),
    MV_ERROR_ENTRY(dictstackoverflow),
    MV_ERROR_ENTRY(dictstackunderflow),
    MV_ERROR_ENTRY(execstackoverflow),
    {"handleerror", &kSpecNone, opReport, 0, kOpErrorDict},
    MV_ERROR_ENTRY(interrupt),
    MV_ERROR_ENTRY(invalidaccess),
    MV_ERROR_ENTRY(invalidcontext),
    MV_ERROR_ENTRY(invalidexit),
    MV_ERROR_ENTRY(invalidfileaccess),
    MV_ERROR_ENTRY(invalidfont),
    MV_ERROR_ENTRY(invalidid),
    MV_ERROR_ENTRY(invalidrestore),
    MV_ERROR_ENTRY(ioerror),
    MV_ERROR_ENTRY(limitcheck),
    MV_ERROR_ENTRY(nocurrentpoint),
    MV_ERROR_ENTRY(rangecheck),
    MV_ERROR_ENTRY(stackoverflow),
    MV_ERROR_ENTRY(stackunderflow),
    MV_ERROR_ENTRY(syntaxerror),
    MV_ERROR_ENTRY(timeout),
    MV_ERROR_ENTRY(typecheck),
    MV_ERROR_ENTRY(undefined),
    MV_ERROR_ENTRY(undefinedfilename),
    MV_ERROR_ENTRY(undefinedresource),
    MV_ERROR_ENTRY(undefinedresult),
    MV_ERROR_ENTRY(unmatchedmark),
    MV_ERROR_ENTRY(unregistered),
    MV_ERROR_ENTRY(VMerror),
    {"handleerror", &kSpecNone, opHandleError, 0, kOpSystemDict},
    {"_resthandleerror", &kSpecNone, opHandleError, 1, kOpErrorDict},
    {"_pdferror", &kSpecNone, opReport, 0, kOpSystemDict},
    {"_clrerror", &kSpecNone, opHandleError, 2, kOpSystemDict},
};

const OpEntry kExtraEntries[] = {
    {".endjob", &kSpecNone, opEndJob, 0, kOpHidden},
};

}  // namespace

const OpGroup kErrorOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 35};
const OpGroup kErrorExtraOps{kExtraEntries, static_cast<int32_t>(std::size(kExtraEntries)), 1};
