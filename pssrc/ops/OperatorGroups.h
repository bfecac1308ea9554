// The operator groups of the interpreter, and their installation as the process-wide operator table.
#pragma once

#include "pssrc/core/Operator.h"

// The groups in registration order, each owning a fixed range of operator indices.
extern const OpGroup kErrorOps, kArrayOps, kControlOps, kDeviceOps, kDictOps, kPathOps, kArithOps, kFileOps, kFontOps,
    kGStateOps, kImageOps, kMatrixOps, kMiscOps, kStackOps, kStringOps, kVMOps, kParamOps, kUserObjectOps, kInsideOps,
    kResourceOps, kResourceProcOps, kCMapOps, kPDFOps;
// Operators of this interpreter's own, registered after the fixed groups so that they move none of their
// indices.
extern const OpGroup kErrorExtraOps, kFileExtraOps, kGStateExtraOps;

// Installs every group, in its fixed order, as the operator table (OperatorTable::install): called before
// the first context of the process is made; any thread, any number of times.
void installOperators();
