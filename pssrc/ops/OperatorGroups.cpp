/*
 * Gathers the interpreter's operator groups into one static array and hands them to
 * OperatorTable::install in a single call.
 */
#include "pssrc/ops/OperatorGroups.h"

#include "pssrc/base/PSCEExport.h"

// Exported for psrun, which makes its contexts itself.
QPS_EXPORT void installOperators() {
    // Position counts here: the Extra groups stay behind the fixed ones.
    static constexpr const OpGroup* kGroups[] = {
        &kErrorOps,  &kArrayOps,  &kControlOps, &kDeviceOps, &kDictOps,   &kPathOps,       &kArithOps,
        &kFileOps,   &kFontOps,   &kGStateOps,  &kImageOps,  &kMatrixOps, &kMiscOps,       &kStackOps,
        &kStringOps, &kVMOps,     &kParamOps,   &kUserObjectOps, &kInsideOps, &kResourceOps, &kResourceProcOps,
        &kCMapOps,   &kPDFOps,    &kErrorExtraOps, &kFileExtraOps, &kGStateExtraOps};
    OperatorTable::install(kGroups);
}
