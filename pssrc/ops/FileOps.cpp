// The file group as far as it is built: the print family on the standard output, flush, and
// writeobject and printobject, which write binary object sequences.
#include "pssrc/core/BinaryToken.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// = (0), == (1), print (2), stack (3), flush (4).
PSError opWrite(Interpreter& ioInterp, int inSubCode) {
    CPSStream& theOut = ioInterp.context().stdoutStream();
    ObjStack& theOperands = ioInterp.operands();
    if (inSubCode == 3) {
        theOperands.printAll(theOut, kPrintText);
        return PSError::noerror;
    }
    if (inSubCode == 4) return PSError::noerror;
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    const PSObject& theTop = theOperands.top();
    if (inSubCode == 2) {
        if (theTop.type() != OT_STRING) return PSError::typecheck;
        if (!theTop.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        theOut.write(theTop.mValue.bytes, theTop.mLen);
    } else {
        theTop.print(theOut, inSubCode == 0 ? kPrintText : kPrintReport);
        theOut.putc('\n');
    }
    theOperands.pop();
    return PSError::noerror;
}

// writeobject (0: file object tag) and printobject (1: object tag, to the standard output): the object
// as the one top-level object of a binary object sequence in the current format, the tag (0 to 255,
// else rangecheck) in its record. undefined while the format is 0.
PSError opWriteobject(Interpreter& ioInterp, int inSubCode) {
    const int32_t theTag = truncatedInt(ioInterp.operand(0));
    if (theTag < 0 || theTag > 255) return PSError::rangecheck;
    const auto theFormat = static_cast<ObjectFormat>(objectFormat(ioInterp));
    if (theFormat == ObjectFormat::None) return PSError::undefined;
    CPSStream* theStream = &ioInterp.context().stdoutStream();
    if (inSubCode == 0) {
        const PSObject& theFile = ioInterp.operand(2);
        theStream = theFile.mValue.stream;
        if (!theStream || theStream->status() == StreamStatus::Closed) return PSError::ioerror;
        if (!theFile.checkAccess(Access::Unlimited) || theStream->mode() != StreamMode::Write) return PSError::invalidaccess;
    }
    return writeBinaryObjectSequence(ioInterp.context(), *theStream, &ioInterp.operand(1), 1, static_cast<uint8_t>(theTag),
                                     theFormat);
}

constexpr OpSpec kSpecWriteobject{3, {OT_NUMBER, OT_NULL, OT_FILE}};
constexpr OpSpec kSpecPrintobject{2, {OT_NUMBER, OT_NULL}};

const OpEntry kEntries[] = {
    {"print", nullptr, opWrite, 2, kOpSystemDict},
    {"=", nullptr, opWrite, 0, kOpSystemDict},
    {"==", nullptr, opWrite, 1, kOpSystemDict},
    {"flush", nullptr, opWrite, 4, kOpSystemDict},
    {"writeobject", &kSpecWriteobject, opWriteobject, 0, kOpSystemDict},
    {"printobject", &kSpecPrintobject, opWriteobject, 1, kOpSystemDict},
};
constexpr int16_t kRows[] = {15, 16, 17, 27, 30, 31};
static_assert(std::size(kRows) == std::size(kEntries));

const OpEntry kExtraEntries[] = {
    {"stack", nullptr, opWrite, 3, kOpSystemDict},
};

}  // namespace

const OpGroup kFileOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 33, kRows};
const OpGroup kFileExtraOps{kExtraEntries, static_cast<int32_t>(std::size(kExtraEntries)), 1};
