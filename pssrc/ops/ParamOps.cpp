// The parameter group as far as it is built: the object format of binary tokens and object sequences.
#include "pssrc/core/BinaryToken.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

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
    {"setobjectformat", &kSpecNumber, opObjectformat, 0, kOpSystemDict},
    {"currentobjectformat", &kSpecNone, opObjectformat, 1, kOpSystemDict},
};
constexpr int16_t kRows[] = {8, 9};
static_assert(std::size(kRows) == std::size(kEntries));

}  // namespace

const OpGroup kParamOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 10, kRows};
