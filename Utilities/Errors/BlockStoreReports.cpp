// The graphics library's block stores report a block they could not allocate through the library's
// assertions; the report is installed when the library loads.
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Channels/MemBlockStore.h"

namespace {

void ReportBlockStoreAssertion(const char* inFile, int32_t inLine, const char* inExpression) {
    ReportAssertion(inFile, inLine, inExpression);
}

[[maybe_unused]] const BlockStoreAssertionHook gPrevious = SetBlockStoreAssertionHook(&ReportBlockStoreAssertion);

}  // namespace
