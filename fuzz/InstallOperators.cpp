// Linked into every interpreter target: the operator table is installed once, before the first input
// makes a context, as the library's entry does for a host.
#include "pssrc/ops/OperatorGroups.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installOperators();
    return 0;
}
