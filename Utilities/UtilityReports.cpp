/*
 * Writes assertions and events to standard error and translates errno values into Windows error
 * codes. Static initialisation also registers the assertion report with the block stores, so their
 * failures print in the same form.
 */
#include "Utilities/UtilityReports.h"

#include "Utilities/MemBlockStore.h"
#include "platform/kernel/Win32Error.h"

#include <cerrno>
#include <cstdio>

namespace {

thread_local int32_t tLastError = 0;

// The graphics library's block stores report through the same assertion path.
[[maybe_unused]] const bool gBlockStoreHooked = (SetBlockStoreAssertionHook(&ReportUtilityAssertion), true);

}  // namespace

void ReportUtilityAssertion(const char* inFile, int32_t inLine, const char* inExpression) {
    std::fprintf(stderr, "Assertion Failed in %s line %d (%s)\n", inFile, inLine, inExpression);
}

void ReportUtilityEvent(EventKind inKind, const std::string& inText) {
    // The kind prints as its number, so a warning shows as 2. An embedded null character would end
    // the text early.
    std::fprintf(stderr, "Morvellan event %d: %s\n", static_cast<int>(inKind), inText.c_str());
}

// Several errno values share one code, so the mapping cannot be reversed. Unlisted values, such as
// ENOSPC, become ERROR_WRITE_FAULT.
int32_t Win32ErrorFromErrno(int inErrno) {
    switch (inErrno) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ELOOP: return ERROR_ACCESS_DENIED;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL:
        case ENAMETOOLONG: return ERROR_INVALID_PARAMETER;
        case EIO: return ERROR_READ_FAULT;
        default: return ERROR_WRITE_FAULT;
    }
}

void SetUtilityLastError(int32_t inCode) { tLastError = inCode; }
