// The miscellaneous and system group as far as it is built: token, type and the clocks.
#include <chrono>
#include <ctime>

#include "pssrc/core/StringDataSource.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// token: the next token of a file (the token and true), or the first of a string (the rest, the token
// and true); false alone when there is none.
PSError opToken(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    const PSObject& theSource = ioInterp.operand(0);
    if (theSource.type() != OT_FILE && theSource.type() != OT_STRING) return PSError::typecheck;
    if (!theSource.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    PSObject theObject;
    bool theExecute = false;
    if (theSource.type() == OT_FILE) {
        CPSStream* theStream = theSource.mValue.stream;
        if (!theStream) return PSError::ioerror;
        if (theStream->mode() != StreamMode::Read) return PSError::invalidaccess;
        PSObject theToken = PSObject::makeToken(theStream);
        if (const PSError theError = theToken.nextToken(theObject, theExecute); theError != PSError::noerror) return theError;
        const bool theFound = !(theToken.mLen == 1 && theObject.isNull() && !theExecute);
        if (ioInterp.operands().reserve(2) != PSError::noerror) return PSError::stackoverflow;
        if (theFound) ioInterp.push(theObject);
        ioInterp.push(PSObject::makeBool(theFound));
        return PSError::noerror;
    }
    StringDataSource theText(theContext, theSource, StreamMode::Read, ExtLink::No);
    PSObject theToken = PSObject::makeToken(&theText);
    if (const PSError theError = theToken.nextToken(theObject, theExecute); theError != PSError::noerror) return theError;
    const bool theFound = !(theToken.mLen == 1 && theObject.isNull() && !theExecute);
    if (ioInterp.operands().reserve(3) != PSError::noerror) return PSError::stackoverflow;
    if (theFound) {
        ioInterp.push(theText.remainder());
        ioInterp.push(theObject);
    }
    ioInterp.push(PSObject::makeBool(theFound));
    return PSError::noerror;
}

PSError opType(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    theOperands.top() = theOperands.top().typeName(ioInterp.context());
    return PSError::noerror;
}

// usertime (0: the calling thread's processor time) and realtime (1), in milliseconds.
PSError opClock(Interpreter& ioInterp, int inSubCode) {
    int64_t theMilliseconds;
    if (inSubCode == 0) {
        timespec theTime{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &theTime);
        theMilliseconds = int64_t{theTime.tv_sec} * 1000 + theTime.tv_nsec / 1'000'000;
    } else {
        theMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    }
    MV_PUSH(ioInterp, PSObject::makeInt(static_cast<int32_t>(theMilliseconds & 0x7FFFFFFF)));
    return PSError::noerror;
}

constexpr OpSpec kSpecAny{1, {OT_NULL}};

const OpEntry kEntries[] = {
    {"token", &kSpecAny, opToken, 0, kOpSystemDict},
    {"type", nullptr, opType, 0, kOpSystemDict},
    {"usertime", nullptr, opClock, 0, kOpSystemDict},
    {"realtime", nullptr, opClock, 1, kOpSystemDict},
};
constexpr int16_t kRows[] = {1, 2, 8, 9};
static_assert(std::size(kRows) == std::size(kEntries));

}  // namespace

const OpGroup kMiscOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 34, kRows};
