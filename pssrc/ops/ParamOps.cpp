// The object format and the operators that write binary object sequences: setobjectformat,
// currentobjectformat, writeobject and printobject.
#include "pssrc/core/BinaryToken.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

int16_t& objectFormat(Interpreter& ioInterp) { return ioInterp.context().localVM().userParams().objectFormat; }

// setobjectformat (0): 0 to 4, else rangecheck; 0 makes the bytes 128 to 159 regular characters, 1 to
// 4 make them start binary tokens. currentobjectformat (1).
PSError opObjectformat(Interpreter& ioInterp, int inSubCode) {
    if (inSubCode == 1) {
        MV_PUSH(ioInterp, PSObject::makeInt(objectFormat(ioInterp)));
        return PSError::noerror;
    }
    const int32_t theFormat = truncatedInt(ioInterp.operand(0));
    if (theFormat < 0 || theFormat > static_cast<int>(ObjectFormat::LowNative)) return PSError::rangecheck;
    objectFormat(ioInterp) = static_cast<int16_t>(theFormat);
    ioInterp.context().setBinaryTokens(theFormat != 0);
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
    {"setobjectformat", &kSpecNumber, opObjectformat, 0, kOpSystemDict},
    {"currentobjectformat", &kSpecNone, opObjectformat, 1, kOpSystemDict},
    {"writeobject", &kSpecWriteobject, opWriteobject, 0, kOpSystemDict},
    {"printobject", &kSpecPrintobject, opWriteobject, 1, kOpSystemDict},
};

}  // namespace

const OpGroup kObjectFormatOps{kEntries, static_cast<int32_t>(std::size(kEntries))};
